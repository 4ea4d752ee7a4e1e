// CPU noise tables for the six noise textures: an integer lattice hash, partly smoothed
// with bicubic interpolation. Grey values stored three times (RGB). About 3 MB: make it
// on the heap, upload, destroy.
#pragma once

#include <cstdint>

class PerlinNoise {
public:
    // Fills all six tables.
    PerlinNoise();
    virtual ~PerlinNoise() = default;

    float noise_lq[256][256][3];          // lattice noise, one value per texel
    float noise_lq_lite[32][32][3];       // lattice noise at a coarse stride
    float noise_mq[256][256][3];          // interpolated at half-texel steps
    float noise_hq[256][256][3];          // interpolated at third-texel steps
    float noise_lq_vol[32][32][32][3];    // volume lattice noise
    float noise_hq_vol[32][32][32][3];    // the same values as noise_lq_vol

    // The lattice hash in [0, 1). Computed in uint32 so that overflow wraps defined.
    static inline float noise(int n)
    {
        uint32_t u = static_cast<uint32_t>(n);
        u = (u << 13) ^ u;
        const uint32_t v = (u * (u * u * 15731u + 789221u) + 1376312589u) & 0x7fffffffu;
        return static_cast<float>(static_cast<double>(v) / 2147483648.0);
    }
    static inline float noise(int x, int y)
    {
        return noise(static_cast<int>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y) * 57u));
    }
    static inline float noise(int x, int y, int z)
    {
        return noise(static_cast<int>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y) * 57u +
                                      static_cast<uint32_t>(z) * 141u));
    }

    // Cubic between the samples b (x = 0) and c (x = 1).
    static inline float cubic_interp(float a, float b, float c, float d, float x)
    {
        const float p = (d - c) - (a - b);
        const float q = (a - b) - p;
        const float r = c - a;
        const double x1 = x;
        const double x2 = x1 * x1;
        const double x3 = x2 * x1;
        return static_cast<float>(p * x3 + q * x2 + r * x1 + b);
    }

    // Bicubic interpolation of the 2D lattice noise (non-negative coordinates).
    static float InterpolatedNoise(float x, float y);
};
