// Preset inputs: the per-vertex input meshes and the frame's levels and timing.
#include "SwirlixPresetFactory/PresetFrameIO.hpp"

#include <cassert>
#include <cmath>

#include "Renderer/BeatDetect.hpp"
#include "SwirlixPresetFactory/PresetMeshGrid.hpp"

using presetgrid::GridStep;
using presetgrid::newMesh;

PresetInputs::PresetInputs()
{
    fps = 0;
    time = 0.0f;
    presetStartTime = 0.0f;
    frame = 0;
    progress = 0.0f;
}

PresetInputs::~PresetInputs()
{
    for (float*** mesh : {&x_mesh, &y_mesh, &rad_mesh, &theta_mesh, &origtheta, &origrad, &origx, &origy})
        *mesh = free_mesh(*mesh);
}

// Sizes the eight meshes and computes the identity values that resetMesh later copies back. A
// repeated call frees the earlier meshes first, so the size may change between calls.
void PresetInputs::Initialize(int gx_, int gy_)
{
    // GridStep divides by gx - 1 and gy - 1, so a single column or row would divide by zero.
    assert(gx_ >= 2 && gy_ >= 2 && "the mesh needs two columns and two rows");
    gx = gx_;
    gy = gy_;
    frame = 1;
    progress = 0.0f;
    x_per_pixel = y_per_pixel = rad_per_pixel = ang_per_pixel = 0.0f;
    for (float*** mesh : {&x_mesh, &y_mesh, &rad_mesh, &theta_mesh, &origtheta, &origrad, &origx, &origy}) {
        free_mesh(*mesh);
        *mesh = newMesh(gx, gy);
    }
    const GridStep step(gx, gy);
    for (int i = 0; i < gx; ++i) {
        for (int j = 0; j < gy; ++j) {
            const float fx = step.fx(i), fy = step.fy(j);
            const double cxd = 2.0 * fx - 1.0, cyd = 2.0 * fy - 1.0;
            origx[i][j] = fx;
            origy[i][j] = fy;
            // Radius and angle are taken from the mesh centre, and 0.7071067 (about 1/sqrt(2))
            // brings the corners to radius 1. Vertex (0, 0) has fx 0 and fy 1, so cxd is -1 and
            // cyd is 1: the radius is 1.41421 * 0.7071067, about 1, and the angle is atan2(1, -1),
            // about 2.356.
            origrad[i][j] = static_cast<float>(std::hypot(cxd, cyd) * 0.7071067);
            origtheta[i][j] = static_cast<float>(std::atan2(cyd, cxd));
        }
    }
}

void PresetInputs::update(const BeatDetect& music, const PipelineContext& context)
{
    const float k = music.beatSensitivity;
    bass = music.bass * k;
    mid = music.mid * k;
    treb = music.treb * k;
    bass_att = music.bass_att * k;
    mid_att = music.mid_att * k;
    treb_att = music.treb_att * k;
    fps = context.fps;
    time = context.time;
    frame = context.frame;
    progress = context.progress;
}

// Initialize must have run, since the sizes and both sets of meshes come from it. Copying the
// stored originals avoids repeating the hypot and atan2 work.
void PresetInputs::resetMesh()
{
    assert(x_mesh);
    assert(y_mesh);
    assert(rad_mesh);
    assert(theta_mesh);
    copy_mesh(x_mesh, origx, static_cast<size_t>(gx), static_cast<size_t>(gy));
    copy_mesh(y_mesh, origy, static_cast<size_t>(gx), static_cast<size_t>(gy));
    copy_mesh(rad_mesh, origrad, static_cast<size_t>(gx), static_cast<size_t>(gy));
    copy_mesh(theta_mesh, origtheta, static_cast<size_t>(gx), static_cast<size_t>(gy));
}

