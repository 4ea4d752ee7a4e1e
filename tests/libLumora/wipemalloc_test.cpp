// Zero-filled plain and aligned allocation, failure reporting and the assertions.
#include "wipemalloc.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

// Failed huge requests must come back as null here, also under AddressSanitizer.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

bool allZero(const void* p, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

} // namespace

TEST(WipeMalloc, ReturnsZeroedBlocks)
{
    for (size_t size : {1u, 7u, 64u, 100000u}) {
        SCOPED_TRACE(size);
        void* p = wipemalloc(size);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(allZero(p, size));
        std::memset(p, 0xAB, size);
        wipefree(p);
    }
    wipefree(nullptr);
}

TEST(WipeMalloc, FailureReportsSizeAndReturnsNull)
{
    const size_t huge = SIZE_MAX / 2;
    testing::internal::CaptureStdout();
    void* p = wipemalloc(huge);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(out, "wipemalloc() failed to allocate " + std::to_string(huge) + " bytes\n");
}

// The block starts at the first multiple of align at least 8 bytes after the raw block,
// whose address sits in the 8 bytes before it.
TEST(WipeAlignedAlloc, AlignsZeroesAndRecordsRawBlock)
{
    struct Case {
        size_t align, size;
    };
    const Case cases[] = {{16, 32}, {16, 16}, {16, 0}, {1, 5}, {2, 6}, {8, 8}, {32, 64}, {64, 4096}, {4096, 8192}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "align " << c.align << " size " << c.size);
        void* p = wipe_aligned_alloc(c.align, c.size);
        ASSERT_NE(p, nullptr);
        const auto address = reinterpret_cast<uintptr_t>(p);
        EXPECT_EQ(address % c.align, 0u);
        EXPECT_TRUE(allZero(p, c.size));
        std::memset(p, 0xCD, c.size); // the whole block is ours (ASan checks)
        uintptr_t raw;
        std::memcpy(&raw, static_cast<char*>(p) - 8, sizeof raw);
        EXPECT_GE(address - raw, 8u);
        EXPECT_LT(address - raw, 8u + c.align);
        wipe_aligned_free(p);
    }
    wipe_aligned_free(nullptr);
}

TEST(WipeAlignedAlloc, OversizedRequestReportsAndReturnsNull)
{
    for (size_t size : {SIZE_MAX & ~size_t(15), SIZE_MAX / 2 & ~size_t(15)}) {
        SCOPED_TRACE(size);
        testing::internal::CaptureStdout();
        void* p = wipe_aligned_alloc(16, size);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(out, "wipe_aligned_alloc() failed to allocate " + std::to_string(size) + " bytes\n");
    }
}

#ifndef NDEBUG
TEST(WipeAlignedAllocDeathTest, BadAlignmentOrSizeStops)
{
    EXPECT_DEATH(wipe_aligned_alloc(24, 48), "\\(align & \\(align-1\\)\\) == 0");
    EXPECT_DEATH(wipe_aligned_alloc(16, 40), "\\(size % align\\) == 0");
}
#endif
