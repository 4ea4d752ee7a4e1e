// Noise tables against an independent reference (tests/data/noise/make_reference.py) and
// the texel layout of the uploaded noise textures.
#include "Renderer/PerlinNoise.hpp"
#include "Renderer/TextureManager.hpp"
#include "support/GlContext.hpp"

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Every line of the reference file holds a kind, the arguments and the expected value. Kinds 1, 2
// and 3 pick the overload of noise with that many integers; whatever else comes first is read as
// two floats for InterpolatedNoise.
TEST(PerlinNoise, LatticeHashMatchesReference)
{
    std::ifstream in(std::string(LUMORA_TEST_DATA) + "/noise/lattice_hash.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        SCOPED_TRACE(line);
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        double expected = 0;
        float actual = 0;
        if (kind == "1") {
            int n;
            fields >> n >> expected;
            actual = PerlinNoise::noise(n);
        } else if (kind == "2") {
            int x, y;
            fields >> x >> y >> expected;
            actual = PerlinNoise::noise(x, y);
        } else if (kind == "3") {
            int x, y, z;
            fields >> x >> y >> z >> expected;
            actual = PerlinNoise::noise(x, y, z);
        } else {
            float x, y;
            fields >> x >> y >> expected;
            actual = PerlinNoise::InterpolatedNoise(x, y);
        }
        // Checked once the branch has read its fields: a blank or cut-off line leaves the stream
        // failed and stops the test here, before a half-read value is compared.
        ASSERT_FALSE(fields.fail());
        // Floats near 0.6 lie about 6e-8 apart, so 1e-9 accepts just the same float there.
        // Interpolation does more arithmetic and gets 2e-6.
        EXPECT_NEAR(actual, expected, kind == "i" ? 2e-6 : 1e-9);
        ++checked;
    }
    // A file that opens but is empty would otherwise pass without one comparison.
    EXPECT_GT(checked, 0);
    // About 0.6409, fixed here so that one absolute value does not depend on the data file.
    EXPECT_FLOAT_EQ(PerlinNoise::noise(0), 1376312589.0f / 2147483648.0f);
}

TEST(PerlinNoise, TablesFollowTheirDefinitions)
{
    auto noise = std::make_unique<PerlinNoise>();
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 256; ++y) {
            // Equality is exact because table and test should get the value from the same function
            // with the same arguments. The checks that follow read different channels, so a table
            // that filled channel 0 alone would fail.
            EXPECT_EQ(noise->noise_lq[x][y][0], PerlinNoise::noise(x, y));
            EXPECT_EQ(noise->noise_lq[x][y][1], noise->noise_lq[x][y][0]);
            EXPECT_EQ(noise->noise_hq[x][y][2], noise->noise_hq[x][y][0]);
            EXPECT_EQ(noise->noise_mq[x][y][0], PerlinNoise::InterpolatedNoise(float(x) * 0.5f, float(y) * 0.5f));
            EXPECT_EQ(noise->noise_hq[x][y][1],
                      PerlinNoise::InterpolatedNoise(float(x) * 0.33333334f, float(y) * 0.33333334f));
            // Fractions 0 pick the lattice sample itself.
            if (x % 2 == 0 && y % 2 == 0) {
                // Example: x = 6, y = 4 scales by 0.5 to exactly (3, 2), so the entry must equal
                // noise_lq[3][2] bit for bit.
                EXPECT_EQ(noise->noise_mq[x][y][0], noise->noise_lq[x / 2][y / 2][0]) << x << "," << y;
            }
            if (x % 3 == 0 && y % 3 == 0) {
                // Unlike 0.5, one third has no exact float, so this comparison has a tolerance:
                // entry (9, 6) against noise_lq[3][2].
                EXPECT_NEAR(noise->noise_hq[x][y][0], noise->noise_lq[x / 3][y / 3][0], 1e-4) << x << "," << y;
            }
        }
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 32; ++y) {
            // The strides differ, so swapped indices show up: entry [1][2] is noise(4, 32), not
            // noise(8, 16).
            EXPECT_EQ(noise->noise_lq_lite[x][y][1], PerlinNoise::noise(4 * x, 16 * y));
            for (int z = 0; z < 32; ++z) {
                EXPECT_EQ(noise->noise_lq_vol[x][y][z][2], PerlinNoise::noise(x, y, z));
                // Both volume tables hold the same lattice samples, which is why the two 3D
                // texture cases below share one formula.
                EXPECT_EQ(noise->noise_hq_vol[x][y][z][0], noise->noise_lq_vol[x][y][z][0]);
            }
        }
}

class NoiseTextures : public lumora::test::GlTest {};

TEST_F(NoiseTextures, UploadLayoutAndSamplers)
{
    TextureManager manager("", 64, 64);
    struct Case {
        const char* key;
        GLenum target;
        int size;
        // A plain function pointer is enough because the lambdas below capture nothing. The 2D
        // cases ignore the slice, which stays 0 for them.
        float (*expected)(int slice, int row, int column);
    };
    const Case cases[] = {
        // 2D: the first table index runs from row to row, the second along a row.
        {"noise_lq_lite", GL_TEXTURE_2D, 32, [](int, int r, int c) { return PerlinNoise::noise(4 * r, 16 * c); }},
        {"noise_lq", GL_TEXTURE_2D, 256, [](int, int r, int c) { return PerlinNoise::noise(r, c); }},
        {"noise_mq", GL_TEXTURE_2D, 256,
         [](int, int r, int c) { return PerlinNoise::InterpolatedNoise(float(r) * 0.5f, float(c) * 0.5f); }},
        // 3D: slice, row, column are the first, second and third index.
        {"noisevol_lq", GL_TEXTURE_3D, 32, [](int s, int r, int c) { return PerlinNoise::noise(s, r, c); }},
        {"noisevol_hq", GL_TEXTURE_3D, 32, [](int s, int r, int c) { return PerlinNoise::noise(s, r, c); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const Texture* texture = manager.getTextures().at(c.key);
        EXPECT_EQ(texture->type, c.target);
        EXPECT_EQ(texture->width, c.size);
        EXPECT_EQ(texture->height, texture->width);
        EXPECT_FALSE(texture->userTexture);
        // Fatal on failure, since samplers[0] is read next.
        ASSERT_EQ(texture->samplers.size(), 1u);
        EXPECT_EQ(texture->samplers[0]->wrap_mode, GL_REPEAT);
        EXPECT_EQ(texture->samplers[0]->filter_mode, GL_LINEAR);

        const int slices = c.target == GL_TEXTURE_3D ? c.size : 1;
        std::vector<float> texels(size_t(c.size) * size_t(c.size) * size_t(slices) * 4);
        glBindTexture(c.target, texture->texID);
        // Four floats make a 16-byte texel, so the default pack alignment adds no padding between
        // rows and the index below can assume tight packing.
        glGetTexImage(c.target, 0, GL_RGBA, GL_FLOAT, texels.data());
        glBindTexture(c.target, 0);
        int bad = 0;
        for (int s = 0; s < slices; ++s)
            for (int r = 0; r < c.size; ++r)
                for (int col = 0; col < c.size; ++col) {
                    // Example in a 32-wide volume: slice 1, row 2, column 3 starts at ((1 * 32 +
                    // 2) * 32 + 3) * 4 = 4364.
                    const float* t = &texels[((size_t(s) * size_t(c.size) + size_t(r)) * size_t(c.size) + size_t(col)) * 4];
                    // Stored at 8 bits per channel: within half a step (the cubic may overshoot, clamped).
                    const float want = std::fmin(std::fmax(c.expected(s, r, col), 0.0f), 1.0f);
                    // Red may be off by about 0.00206, but green and blue must equal it exactly
                    // and alpha must be 1. Just the first five bad texels are printed, while the
                    // counter goes on, so a wrong layout does not flood the log.
                    if (std::fabs(t[0] - want) > 0.5f / 255 + 1e-4f || t[1] != t[0] || t[2] != t[0] || t[3] != 1.0f)
                        if (bad++ < 5)
                            ADD_FAILURE() << "texel " << s << "/" << r << "/" << col << ": " << t[0] << " want " << want;
                }
        EXPECT_EQ(bad, 0);
    }
}

} // namespace
