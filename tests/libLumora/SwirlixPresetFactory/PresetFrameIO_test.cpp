// Mesh allocation: layout (aligned, padded rows), odd widths, bad and overflowing sizes,
// copy and release.
#include "SwirlixPresetFactory/PresetFrameIO.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

// Requests too large for the machine must fail with null here, also under ASan.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

TEST(AllocMesh, RowsArePaddedAlignedAndZero)
{
    struct Case {
        size_t gx, gy, padded;
    };
    const Case cases[] = {{32, 24, 24}, {32, 25, 28}, {33, 25, 28}, {1, 1, 4}, {3, 7, 8}, {2, 4, 4}, {129, 97, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gx << " x " << c.gy);
        float** mesh = alloc_mesh(c.gx, c.gy);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(mesh) % 16, 0u);
        for (size_t x = 0; x < c.gx; ++x) {
            EXPECT_EQ(mesh[x], mesh[0] + x * c.padded) << "row " << x;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(mesh[x]) % 16, 0u) << "row " << x;
            for (size_t y = 0; y < c.padded; ++y)
                ASSERT_EQ(mesh[x][y], 0.0f);
            for (size_t y = 0; y < c.gy; ++y)
                mesh[x][y] = static_cast<float>(x * 1000 + y); // ASan checks every cell is ours
        }
        for (size_t x = 0; x < c.gx; ++x)
            for (size_t y = 0; y < c.gy; ++y)
                ASSERT_EQ(mesh[x][y], static_cast<float>(x * 1000 + y));
        EXPECT_EQ(free_mesh(mesh), nullptr);
    }
}

TEST(AllocMesh, SecondRowOf32By25StartsAfter112Bytes)
{
    float** mesh = alloc_mesh(32, 25);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(reinterpret_cast<char*>(mesh[1]) - reinterpret_cast<char*>(mesh[0]), 112);
    free_mesh(mesh);
}

// Sizes are computed in size_t with overflow checks; a bad or impossible size
// gives null (nothing leaks: LSan checks the half that did succeed is released).
TEST(AllocMesh, ZeroOverflowingAndImpossibleSizesGiveNull)
{
    struct Case {
        const char* what;
        size_t gx, gy;
    };
    const Case cases[] = {
        {"no columns", 0, 5},
        {"no rows", 5, 0},
        {"negative width converted", static_cast<size_t>(-4), 8},
        {"negative height converted", 8, static_cast<size_t>(-2)},
        {"pointer array overflows", SIZE_MAX / 8 + 1, 4},
        {"row padding overflows", 2, SIZE_MAX - 1},
        {"float block overflows", size_t(1) << 33, size_t(1) << 33},
        {"too large for the machine", size_t(1) << 20, size_t(1) << 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        float** mesh = alloc_mesh(c.gx, c.gy);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(mesh, nullptr);
        free_mesh(mesh);
    }
}

TEST(CopyMesh, CopiesEveryRow)
{
    const size_t gx = 5, gy = 7;
    float** src = alloc_mesh(gx, gy);
    float** dst = alloc_mesh(gx, gy);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    for (size_t x = 0; x < gx; ++x)
        for (size_t y = 0; y < gy; ++y)
            src[x][y] = 0.5f * x - 0.25f * y;
    copy_mesh(dst, src, gx, gy);
    for (size_t x = 0; x < gx; ++x)
        for (size_t y = 0; y < gy; ++y)
            EXPECT_EQ(dst[x][y], src[x][y]);
    EXPECT_EQ(free_mesh(src), nullptr);
    EXPECT_EQ(free_mesh(dst), nullptr);
    EXPECT_EQ(free_mesh(nullptr), nullptr);
}
