// Texture manager construction over a folder of images (scan, decode, upload, plus the
// generated main, blur and noise textures) against decoding the same files with
// stb_image alone. The GL context comes from the tests' headless harness.
#include "Renderer/TextureManager.hpp"
#include "support/Bench.hpp"
#include "support/GlContext.hpp"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kImages = 24;
constexpr int kSide = 256;

// Photographic-ish content: smooth shapes with some grain, so the codecs work as usual.
std::vector<uint8_t> picture(int seed, int channels)
{
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * size_t(channels));
    // A xorshift generator stays at zero once it gets there, so the start value must be nonzero.
    // Seeding by image number gives the same pictures on every run.
    uint32_t state = 2463534242u + uint32_t(seed);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int grain = int(state & 15);
            uint8_t* p = &pixels[(size_t(y) * kSide + size_t(x)) * size_t(channels)];
            p[0] = uint8_t((x * (seed + 1) + grain) & 255);
            p[1] = uint8_t(((x + y) / 2 + seed * 9 + grain) & 255);
            // The difference can be negative; the mask wraps it into a byte, so -10 becomes 246.
            p[2] = uint8_t((y * 3 - x + grain) & 255);
            // Alpha falls from 255 along the top and left edges to 1 in the far corner, where 255
            // * 255 >> 8 is 254.
            if (channels == 4)
                p[3] = uint8_t(255 - ((x * y) >> 8));
        }
    return pixels;
}

} // namespace

int main()
{
    // mkdtemp replaces the X characters in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "texbench-XXXXXX").string();
    const fs::path dir = mkdtemp(pattern.data());
    std::vector<fs::path> files;
    for (int i = 0; i < kImages; ++i) {
        // Every third image has alpha, and odd numbers are written as JPEG, even ones as PNG.
        const int channels = i % 3 == 0 ? 4 : 3;
        const std::vector<uint8_t> pixels = picture(i, channels);
        fs::path file = dir / ("tex" + std::to_string(i) + (i % 2 ? ".jpg" : ".png"));
        // JPEG gets its own three-channel picture: image 3, for instance, has four channels in
        // pixels, which would not match the 3 passed here.
        const bool ok = i % 2 ? stbi_write_jpg(file.c_str(), kSide, kSide, 3, picture(i, 3).data(), 90)
                              : stbi_write_png(file.c_str(), kSide, kSide, channels, pixels.data(), kSide * channels);
        if (!ok) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
        files.push_back(file);
    }

    lumora::test::GlContext context(lumora::test::GlProfile::Core33, 64, 64);

    const double reference = bench::secondsPerCall(
        [&] {
            for (const fs::path& file : files) {
                // Reading the file is part of the timed work, as it is for the manager's folder
                // scan.
                std::ifstream in(file, std::ios::binary);
                std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                int w, h, c;
                // The final 0 asks for the file's own channel count, so no conversion is added to
                // the decoding time.
                stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &c, 0);
                bench::keep(pixels);
                stbi_image_free(pixels);
            }
        },
        0.3, 5);
    size_t registered = 0;
    const double ours = bench::secondsPerCall(
        [&] {
            // Built and destroyed in each call, so the figure includes teardown. glFinish makes
            // the uploads complete within the measured time.
            TextureManager manager(dir.string(), 1264, 704, dir.string());
            registered = manager.getTextures().size();
            glFinish();
        },
        0.3, 5);
    std::printf("  %zu textures registered per construction\n", registered);
    bench::figure("TextureManager construction over " + std::to_string(kImages) + " images",
                  "stb_image decoding alone", ours, reference, "<= 1.3x");
    fs::remove_all(dir);
    return 0;
}
