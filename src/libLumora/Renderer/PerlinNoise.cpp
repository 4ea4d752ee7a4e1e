// Fills the noise tables the noise textures are uploaded from.
#include "Renderer/PerlinNoise.hpp"

#include <cstring>
#include <vector>

namespace {

// The 2D lattice over [-1, kLatticeEnd) on both axes, computed once: InterpolatedNoise
// reads 16 lattice values per call and neighbouring calls share most of them.
constexpr int kLatticeEnd = 131; // noise_mq reaches lattice 127 + 2
// Coordinates start at -1, so both indices are shifted by one into a 132 x 132 table.
struct Lattice {
    std::vector<float> values;
    Lattice() : values(size_t(kLatticeEnd + 1) * size_t(kLatticeEnd + 1))
    {
        for (int x = -1; x < kLatticeEnd; ++x)
            for (int y = -1; y < kLatticeEnd; ++y)
                values[size_t(x + 1) * size_t(kLatticeEnd + 1) + size_t(y + 1)] = PerlinNoise::noise(x, y);
    }
    // No range check: x and y must lie in -1 .. 130.
    float at(int x, int y) const { return values[size_t(x + 1) * size_t(kLatticeEnd + 1) + size_t(y + 1)]; }

    // The same arithmetic as PerlinNoise::InterpolatedNoise, on cached lattice values.
    float interpolated(float x, float y) const
    {
        // The cast truncates towards zero, which matches the lattice cell only for non-negative
        // coordinates.
        const int ix = static_cast<int>(x);
        const float fx = x - static_cast<float>(ix);
        const int iy = static_cast<int>(y);
        const float fy = y - static_cast<float>(iy);
        float rows[4];
        // Interpolates along x in the four rows around the point, then once along y through the
        // four results.
        for (int r = -1; r <= 2; ++r)
            rows[r + 1] = PerlinNoise::cubic_interp(at(ix - 1, iy + r), at(ix, iy + r), at(ix + 1, iy + r),
                                                    at(ix + 2, iy + r), fx);
        return PerlinNoise::cubic_interp(rows[0], rows[1], rows[2], rows[3], fy);
    }
};

} // namespace

PerlinNoise::PerlinNoise()
{
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 256; ++y) {
            const float value = noise(x, y);
            noise_lq[x][y][0] = noise_lq[x][y][1] = noise_lq[x][y][2] = value;
        }

    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 32; ++y) {
            // The strides differ per axis, so the samples reach lattice x = 124 and y = 496. They
            // are hashed directly because the cached lattice ends at 130.
            const float value = noise(4 * x, 16 * y);
            noise_lq_lite[x][y][0] = noise_lq_lite[x][y][1] = noise_lq_lite[x][y][2] = value;
        }

    // Shared by the two interpolated tables below and freed when the constructor returns.
    const Lattice lattice;
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 256; ++y) {
            // The last texel sits at 127.5 and reads lattice points up to 129, inside the table.
            // Where both indices are even the fractions are 0 and the lattice value comes back
            // unchanged: texel (6, 4) is lattice point (3, 2).
            const float value = lattice.interpolated(static_cast<float>(x) * 0.5f, static_cast<float>(y) * 0.5f);
            noise_mq[x][y][0] = noise_mq[x][y][1] = noise_mq[x][y][2] = value;
        }

    const float third = 0.33333334f;
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 256; ++y) {
            // The last texel lands at about 85, so this table covers a smaller stretch of the
            // lattice and changes more slowly from texel to texel.
            const float value = lattice.interpolated(static_cast<float>(x) * third, static_cast<float>(y) * third);
            noise_hq[x][y][0] = noise_hq[x][y][1] = noise_hq[x][y][2] = value;
        }

    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 32; ++y)
            for (int z = 0; z < 32; ++z) {
                const float value = noise(x, y, z);
                noise_lq_vol[x][y][z][0] = noise_lq_vol[x][y][z][1] = noise_lq_vol[x][y][z][2] = value;
            }

    // The same values as the low-quality volume.
    std::memcpy(noise_hq_vol, noise_lq_vol, sizeof noise_hq_vol);
}

// Hashes its 16 lattice values afresh on each call, so it needs no table and is not bound to the
// range of Lattice.
float PerlinNoise::InterpolatedNoise(float x, float y)
{
    const int integer_X = static_cast<int>(x);
    const float fractional_X = x - static_cast<float>(integer_X);
    const int integer_Y = static_cast<int>(y);
    const float fractional_Y = y - static_cast<float>(integer_Y);

    float rows[4];
    for (int r = -1; r <= 2; ++r) {
        const int row = integer_Y + r;
        rows[r + 1] = cubic_interp(noise(integer_X - 1, row), noise(integer_X, row), noise(integer_X + 1, row),
                                   noise(integer_X + 2, row), fractional_X);
    }
    // The cubic can overshoot its samples, so the result may leave [0, 1): samples 0, 0.9, 0.9, 0
    // give 1.125 halfway.
    return cubic_interp(rows[0], rows[1], rows[2], rows[3], fractional_Y);
}
