// Every packing kernel the processor runs against a per-pixel reference, at counts
// around the kernels' eight-pixel steps and at frame sizes.
#include "PixelPacking.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> quadruples(std::size_t count)
{
    std::vector<uint8_t> bgra(count * 4);
    uint32_t x = 12345;
    for (auto& b : bgra) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 23);
    }
    return bgra;
}

TEST(PixelPacking, EveryKernelMatchesThePerPixelReference)
{
    const std::size_t counts[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 23, 25, 31, 33, 641, 641 * 3, 1280 * 720 + 5};
    constexpr uint8_t kGuard = 0xA5;
    const auto kernels = Pixels::packers();
    ASSERT_FALSE(kernels.empty());
    EXPECT_STREQ(kernels.front().name, "portable");
    for (const auto& kernel : kernels)
        for (std::size_t count : counts) {
            SCOPED_TRACE(std::string(kernel.name) + " " + std::to_string(count) + " pixels");
            const std::vector<uint8_t> bgra = quadruples(count);
            std::vector<uint8_t> want;
            for (std::size_t i = 0; i < count; ++i)
                want.insert(want.end(), {bgra[4 * i], bgra[4 * i + 1], bgra[4 * i + 2]});
            // A guard after the output catches a store past its end.
            std::vector<uint8_t> got(count * 3 + 32, kGuard);
            kernel.pack(bgra.data(), got.data(), count);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
            EXPECT_EQ(std::count(got.begin() + long(count * 3), got.end(), kGuard), 32);
        }
}

} // namespace
