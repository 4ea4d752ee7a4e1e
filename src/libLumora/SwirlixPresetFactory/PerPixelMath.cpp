// The warp mesh: where each vertex of the previous frame is sampled from, computed from
// the ten per-cell warp variables (zoom, zoomexp, rot, warp, sx, sy, dx, dy, cx, cy).
//
// For a vertex at centred position (X, Y) in -1..1 with radius R:
//   z = 1 / zoom^(zoomexp^(2R - 1))              zoom about the centre
//   u = X z / 2 + 0.5, v = Y z / 2 + 0.5          back to texture space
//   x = (u - cx) / sx + cx, y = (v - cy) / sy + cy  stretch about (cx, cy)
//   + 0.0035 warp (sin + cos of animated spatial waves)
//   rotation by rot about (cx, cy), then the shift -dx, -dy.
// The SSE form runs four rows of a column at once over the padded rows (padding cells are
// computed from whatever they hold and never read); the C form is its scalar reference.
#include "SwirlixPresetFactory/PresetFrameIO.hpp"

#include <cmath>
#include <xmmintrin.h>

namespace {

size_t paddedRows(int gy) { return (static_cast<size_t>(gy) + 3) / 4 * 4; }

// Applies f to each lane of v.
template <typename F>
__m128 perLane(__m128 v, F f)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    for (float& x : lanes)
        x = f(x);
    return _mm_load_ps(lanes);
}

// n / d as the reciprocal estimate refined by one Newton step: within rounding of the
// exact quotient.
__m128 divide(__m128 n, __m128 d)
{
    const __m128 r = _mm_rcp_ps(d);
    const __m128 q = _mm_mul_ps(n, r);
    return _mm_add_ps(q, _mm_mul_ps(_mm_sub_ps(n, _mm_mul_ps(d, q)), r));
}

bool allEqual(__m128 v, float value) { return _mm_movemask_ps(_mm_cmpeq_ps(v, _mm_set1_ps(value))) == 0xF; }

} // namespace

PresetOutputs::WarpFrame PresetOutputs::warpFrame(const PipelineContext& context) const
{
    WarpFrame f;
    f.t = fWarpAnimSpeed * context.time;
    f.s = 1.0f / fWarpScale;
    f.a = 11.68f + 4.0f * std::cos(f.t * 1.413f + 10.0f);
    f.b = 8.77f + 3.0f * std::cos(f.t * 1.113f + 7.0f);
    f.c = 10.54f + 3.0f * std::cos(f.t * 1.233f + 3.0f);
    f.d = 11.49f + 4.0f * std::cos(f.t * 0.933f + 5.0f);
    return f;
}

void PresetOutputs::PerPixelMath_c(const PipelineContext& context)
{
    const WarpFrame f = warpFrame(context);
    for (int i = 0; i < gx; ++i) {
        for (int j = 0; j < gy; ++j) {
            const float X = orig_x[i][j], Y = orig_y[i][j], R = rad_mesh[i][j];
            const float cellZoom = zoom_mesh[i][j];
            const float cellCx = cx_mesh[i][j], cellCy = cy_mesh[i][j];
            const float z =
                cellZoom == 1.0f ? 1.0f : 1.0f / std::pow(cellZoom, std::pow(zoomexp_mesh[i][j], R * 2.0f - 1.0f));
            const float u = X * z * 0.5f + 0.5f;
            const float v = Y * z * 0.5f + 0.5f;
            float x = (u - cellCx) / sx_mesh[i][j] + cellCx;
            float y = (v - cellCy) / sy_mesh[i][j] + cellCy;
            const float cellWarp = warp_mesh[i][j];
            if (cellWarp != 0.0f) {
                const float w = 0.0035f * cellWarp;
                x += w * (std::sin(0.333f * f.t + f.s * (X * f.a - Y * f.d)) +
                          std::cos(0.753f * f.t + f.s * (Y * f.c - X * f.b)));
                y += w * (std::sin(0.825f * f.t + f.s * (X * f.a + Y * f.d)) +
                          std::cos(0.375f * f.t - f.s * (Y * f.b + X * f.c)));
            }
            const float cellRot = rot_mesh[i][j];
            if (cellRot != 0.0f) {
                const float cr = std::cos(cellRot), sr = std::sin(cellRot);
                const float x0 = x - cellCx, y0 = y - cellCy;
                x = cellCx + x0 * cr - y0 * sr;
                y = cellCy + x0 * sr + y0 * cr;
            }
            x_mesh[i][j] = x - dx_mesh[i][j];
            y_mesh[i][j] = y - dy_mesh[i][j];
        }
    }
}

void PresetOutputs::PerPixelMath_sse(const PipelineContext& context)
{
    const WarpFrame f = warpFrame(context);
    const size_t rows = paddedRows(gy);
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    const __m128 a = _mm_set1_ps(f.a), b = _mm_set1_ps(f.b), c = _mm_set1_ps(f.c), d = _mm_set1_ps(f.d);
    const __m128 s = _mm_set1_ps(f.s);
    const __m128 t333 = _mm_set1_ps(0.333f * f.t), t753 = _mm_set1_ps(0.753f * f.t);
    const __m128 t825 = _mm_set1_ps(0.825f * f.t), t375 = _mm_set1_ps(0.375f * f.t);
    const __m128 warpFactor = _mm_set1_ps(0.0035f);
    for (int i = 0; i < gx; ++i) {
        for (size_t j = 0; j < rows; j += 4) {
            const __m128 X = _mm_load_ps(&orig_x[i][j]);
            const __m128 Y = _mm_load_ps(&orig_y[i][j]);
            const __m128 cellZoom = _mm_load_ps(&zoom_mesh[i][j]);
            const __m128 cellCx = _mm_load_ps(&cx_mesh[i][j]);
            const __m128 cellCy = _mm_load_ps(&cy_mesh[i][j]);

            __m128 z = one;
            if (!allEqual(cellZoom, 1.0f)) {
                alignas(16) float zoomLanes[4], expLanes[4], radLanes[4], power[4];
                _mm_store_ps(zoomLanes, cellZoom);
                _mm_store_ps(expLanes, _mm_load_ps(&zoomexp_mesh[i][j]));
                _mm_store_ps(radLanes, _mm_load_ps(&rad_mesh[i][j]));
                for (int k = 0; k < 4; ++k)
                    power[k] = std::pow(zoomLanes[k], std::pow(expLanes[k], radLanes[k] * 2.0f - 1.0f));
                z = _mm_rcp_ps(_mm_load_ps(power));
            }
            const __m128 u = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(X, z), half), half);
            const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(Y, z), half), half);
            __m128 x = _mm_add_ps(divide(_mm_sub_ps(u, cellCx), _mm_load_ps(&sx_mesh[i][j])), cellCx);
            __m128 y = _mm_add_ps(divide(_mm_sub_ps(v, cellCy), _mm_load_ps(&sy_mesh[i][j])), cellCy);

            const __m128 cellWarp = _mm_load_ps(&warp_mesh[i][j]);
            if (!allEqual(cellWarp, 0.0f)) {
                const __m128 w = _mm_mul_ps(warpFactor, cellWarp);
                const __m128 xa = _mm_mul_ps(X, a), yd = _mm_mul_ps(Y, d);
                const __m128 sinX = perLane(_mm_add_ps(t333, _mm_mul_ps(s, _mm_sub_ps(xa, yd))),
                                            [](float q) { return std::sin(q); });
                const __m128 cosX = perLane(
                    _mm_add_ps(t753, _mm_mul_ps(s, _mm_sub_ps(_mm_mul_ps(Y, c), _mm_mul_ps(X, b)))),
                    [](float q) { return std::cos(q); });
                const __m128 sinY = perLane(_mm_add_ps(t825, _mm_mul_ps(s, _mm_add_ps(xa, yd))),
                                            [](float q) { return std::sin(q); });
                const __m128 cosY = perLane(
                    _mm_sub_ps(t375, _mm_mul_ps(s, _mm_add_ps(_mm_mul_ps(Y, b), _mm_mul_ps(X, c)))),
                    [](float q) { return std::cos(q); });
                x = _mm_add_ps(x, _mm_mul_ps(w, _mm_add_ps(sinX, cosX)));
                y = _mm_add_ps(y, _mm_mul_ps(w, _mm_add_ps(sinY, cosY)));
            }

            const __m128 cellRot = _mm_load_ps(&rot_mesh[i][j]);
            if (!allEqual(cellRot, 0.0f)) {
                const __m128 cr = perLane(cellRot, [](float q) { return std::cos(q); });
                const __m128 sr = perLane(cellRot, [](float q) { return std::sin(q); });
                const __m128 x0 = _mm_sub_ps(x, cellCx), y0 = _mm_sub_ps(y, cellCy);
                x = _mm_sub_ps(_mm_add_ps(cellCx, _mm_mul_ps(x0, cr)), _mm_mul_ps(y0, sr));
                y = _mm_add_ps(_mm_add_ps(cellCy, _mm_mul_ps(x0, sr)), _mm_mul_ps(y0, cr));
            }

            _mm_store_ps(&x_mesh[i][j], _mm_sub_ps(x, _mm_load_ps(&dx_mesh[i][j])));
            _mm_store_ps(&y_mesh[i][j], _mm_sub_ps(y, _mm_load_ps(&dy_mesh[i][j])));
        }
    }
}
