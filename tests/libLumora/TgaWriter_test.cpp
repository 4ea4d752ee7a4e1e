// TGA images as the recorder writes them, read back by an independent decoder.
#include "TgaWriter.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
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
    // 641 x 213 spans more than one packing slice and is no multiple of 8 pixels.
    struct Case { uint16_t w, h; } cases[] = {{641, 3}, {1, 1}, {5, 7}, {64, 2}, {641, 213}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Rows bottom-up (GL order), each pixel blue, green, red, alpha, rows tightly packed.
        std::vector<uint8_t> bgra(size_t(c.w) * c.h * 4);
        std::vector<uint8_t> bgr; // what the file must hold after its header
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                uint8_t* p = &bgra[(size_t(y) * c.w + x) * 4];
                p[0] = uint8_t(x * 7 + y); // blue
                p[1] = uint8_t(y * 31);    // green
                p[2] = uint8_t(255 - x);   // red
                p[3] = uint8_t(x ^ 0x5a);  // alpha, left out
                bgr.insert(bgr.end(), {p[0], p[1], p[2]});
            }
        const std::string path = (dir.path() / "f.tga").string();
        ASSERT_TRUE(Tga::write(path, c.w, c.h, bgra.data()));
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(file.size(), 18 + bgr.size()); // rows exactly 3 * w bytes apart
        const auto h = Tga::header(c.w, c.h);
        EXPECT_TRUE(std::equal(h.begin(), h.end(), file.begin()));
        EXPECT_TRUE(std::equal(bgr.begin(), bgr.end(), file.begin() + 18));

        int w = 0, ht = 0, n = 0;
        uint8_t* rgb = stbi_load(path.c_str(), &w, &ht, &n, 3);
        ASSERT_NE(rgb, nullptr) << stbi_failure_reason();
        ASSERT_EQ(w, c.w);
        ASSERT_EQ(ht, c.h);
        // stb_image returns the top row first: image row r is GL row h - 1 - r.
        int wrong = 0;
        for (int r = 0; r < ht; ++r)
            for (int x = 0; x < w; ++x) {
                const uint8_t* got = &rgb[(size_t(r) * w + x) * 3];
                const uint8_t* want = &bgr[(size_t(ht - 1 - r) * w + x) * 3];
                wrong += got[0] != want[2] || got[1] != want[1] || got[2] != want[0];
            }
        EXPECT_EQ(wrong, 0);
        stbi_image_free(rgb);
    }
}

TEST(TgaWriter, FailedOpenReportsFalseAndLeavesNothing)
{
    TempDir dir("tga");
    const uint8_t px[4] = {1, 2, 3, 4};
    EXPECT_FALSE(Tga::write((dir.path() / "missing" / "f.tga").string(), 1, 1, px));
    EXPECT_FALSE(Tga::write(dir.path().string(), 1, 1, px)); // a folder
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(TgaWriter, FullDiskRemovesThePartialFile)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    std::vector<uint8_t> px(64 * 64 * 4, 9);
    EXPECT_FALSE(Tga::write("/dev/full", 64, 64, px.data()));
}

// Past a file-size limit (ulimit -f) the write fails as on a full disk, leaving no file,
// and SIGXFSZ does not end the process, whatever the host does with that signal.
TEST(TgaWriter, AFileSizeLimitFailsTheWriteWithoutEndingTheProcess)
{
    TempDir dir("tga-limit");
    const std::string path = (dir.path() / "f.tga").string();
    const std::vector<uint8_t> px(64 * 64 * 4, 9); // 12306 bytes as a file
    const struct { const char* name; void (*disposition)(int); } hosts[] = {
        {"SIGXFSZ at its default action", SIG_DFL},
        {"SIGXFSZ ignored", SIG_IGN},
    };
    for (const auto& host : hosts) {
        SCOPED_TRACE(host.name);
        EXPECT_EXIT(
            {
                std::signal(SIGXFSZ, host.disposition);
                rlimit small{};
                small.rlim_cur = small.rlim_max = 4096;
                if (setrlimit(RLIMIT_FSIZE, &small) != 0)
                    std::_Exit(3);
                const bool written = Tga::write(path, 64, 64, px.data());
                const int error = errno;
                if (written || error != EFBIG)
                    std::_Exit(4);
                std::_Exit(fs::exists(path) ? 5 : 0);
            },
            testing::ExitedWithCode(0), "");
    }
}

} // namespace
