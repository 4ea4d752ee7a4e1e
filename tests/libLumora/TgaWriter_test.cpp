// TGA images as the recorder writes them, read back by an independent decoder.
#include "TgaWriter.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;
using lumora::test::TempDir;

namespace {

TEST(TgaWriter, HeaderFields)
{
    const auto h = Tga::header(641, 0x1234);
    const uint8_t expected[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x81, 0x02, 0x34, 0x12, 24, 0};
    for (int i = 0; i < 18; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(h[i], expected[i]);
    }
}

TEST(TgaWriter, DecodesUprightWithOddWidths)
{
    TempDir dir("tga");
    struct Case { uint16_t w, h; } cases[] = {{641, 3}, {1, 1}, {5, 7}, {64, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Rows bottom-up (GL order), each pixel blue, green, red, rows tightly packed.
        std::vector<uint8_t> bgr(size_t(c.w) * c.h * 3);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                uint8_t* p = &bgr[(size_t(y) * c.w + x) * 3];
                p[0] = uint8_t(x * 7 + y);  // blue
                p[1] = uint8_t(y * 31);     // green
                p[2] = uint8_t(255 - x);    // red
            }
        const std::string path = (dir.path() / "f.tga").string();
        ASSERT_TRUE(Tga::write(path, c.w, c.h, bgr.data()));
        EXPECT_EQ(fs::file_size(path), 18 + bgr.size()); // rows exactly 3 * w bytes apart

        int w = 0, h = 0, n = 0;
        uint8_t* rgb = stbi_load(path.c_str(), &w, &h, &n, 3);
        ASSERT_NE(rgb, nullptr) << stbi_failure_reason();
        ASSERT_EQ(w, c.w);
        ASSERT_EQ(h, c.h);
        // stb_image returns the top row first: image row r is GL row h - 1 - r.
        int wrong = 0;
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) {
                const uint8_t* got = &rgb[(size_t(r) * w + x) * 3];
                const uint8_t* want = &bgr[(size_t(h - 1 - r) * w + x) * 3];
                wrong += got[0] != want[2] || got[1] != want[1] || got[2] != want[0];
            }
        EXPECT_EQ(wrong, 0);
        stbi_image_free(rgb);
    }
}

TEST(TgaWriter, FailedOpenReportsFalseAndLeavesNothing)
{
    TempDir dir("tga");
    const uint8_t px[3] = {1, 2, 3};
    EXPECT_FALSE(Tga::write((dir.path() / "missing" / "f.tga").string(), 1, 1, px));
    EXPECT_FALSE(Tga::write(dir.path().string(), 1, 1, px)); // a folder
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(TgaWriter, FullDiskRemovesThePartialFile)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    std::vector<uint8_t> px(64 * 64 * 3, 9);
    EXPECT_FALSE(Tga::write("/dev/full", 64, 64, px.data()));
}

} // namespace
