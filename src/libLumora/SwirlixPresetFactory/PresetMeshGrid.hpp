// Helpers shared by the preset inputs and outputs: mesh allocation that must succeed and
// the identity grid positions.
#pragma once

#include <cassert>

#include "SwirlixPresetFactory/PresetFrameIO.hpp"

namespace presetgrid {

// A mesh the caller's size checks already allowed; running out of memory here is fatal.
inline float** newMesh(int gx, int gy)
{
    float** mesh = alloc_mesh(static_cast<size_t>(gx), static_cast<size_t>(gy));
    assert(mesh && "mesh allocation");
    return mesh;
}

// The identity position of vertex (i, j): x from 0 (left) to 1, y from 1 (top) to 0,
// in single precision as the renderer's mesh computes it.
struct GridStep {
    GridStep(int gx, int gy) : sx(1.0f / static_cast<float>(gx - 1)), sy(1.0f / static_cast<float>(gy - 1)) {}
    float fx(int i) const { return static_cast<float>(i) * sx; }
    float fy(int j) const { return 1.0f - static_cast<float>(j) * sy; }
    float sx, sy;
};
} // namespace presetgrid
