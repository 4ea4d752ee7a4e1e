// Preset outputs: the per-cell meshes and the render lists. The warp math is in
// PerPixelMath.cpp.
#include "SwirlixPresetFactory/PresetFrameIO.hpp"

#include <cassert>
#include <cmath>

#include "SwirlixPresetFactory/CustomShape.hpp"
#include "SwirlixPresetFactory/CustomWave.hpp"
#include "SwirlixPresetFactory/PresetMeshGrid.hpp"

using presetgrid::GridStep;
using presetgrid::newMesh;

PresetOutputs::PresetOutputs() = default;

PresetOutputs::~PresetOutputs()
{
    // Destruction relies on Initialize having run: the assertion uses gx, which is 0 until the
    // mesh size is set.
    assert(this->gx > 0 && "outputs destroyed before Initialize");
    for (float*** mesh : {&zoom_mesh, &zoomexp_mesh, &rot_mesh, &sx_mesh, &sy_mesh, &dx_mesh, &dy_mesh,
                          &cx_mesh, &cy_mesh, &warp_mesh, &orig_x, &orig_y, &rad_mesh})
        *mesh = free_mesh(*mesh);
    // These lists hold borrowed pointers, some of them to this object's own members, so they are
    // emptied and nothing in them is deleted.
    customWaves.clear();
    customShapes.clear();
    drawables.clear();
    compositeDrawables.clear();
}

void PresetOutputs::Initialize(int gx_, int gy_)
{
    assert(gx_ > 0);
    assert(gx_ >= 2 && gy_ >= 2 && "the mesh needs two columns and two rows");
    setStaticPerPixel(gx_, gy_);
    assert(x_mesh && y_mesh && "mesh allocation");
    for (float*** mesh : {&zoom_mesh, &zoomexp_mesh, &rot_mesh, &sx_mesh, &sy_mesh, &dx_mesh, &dy_mesh,
                          &cx_mesh, &cy_mesh, &warp_mesh, &orig_x, &orig_y, &rad_mesh}) {
        // On the first call every pointer is null, which free_mesh ignores.
        free_mesh(*mesh);
        *mesh = newMesh(gx, gy);
    }
    // The warp math runs over whole groups of four rows and takes its shortcuts per group,
    // so the padding cells (never written afterwards) hold neutral values: zoom, zoomexp,
    // sx and sy 1, the rest 0 as allocated.
    const int paddedRows = (gy + 3) / 4 * 4;
    // This rounding must match the one in alloc_mesh. With gy = 30, paddedRows is 32, so rows 30
    // and 31 of each column are set to 1; with gy = 32 the inner loop does nothing.
    for (float** mesh : {zoom_mesh, zoomexp_mesh, sx_mesh, sy_mesh})
        for (int i = 0; i < gx; ++i)
            for (int j = gy; j < paddedRows; ++j)
                mesh[i][j] = 1.0f;
    // Positions 0..1 become -1..1: the top left vertex has fx = 0 and fy = 1, giving orig_x = -1,
    // orig_y = 1 and a radius of about 1.414. The radius is computed in double and rounded once at
    // the end.
    const GridStep step(gx, gy);
    for (int i = 0; i < gx; ++i) {
        for (int j = 0; j < gy; ++j) {
            const float fx = step.fx(i), fy = step.fy(j);
            orig_x[i][j] = 2.0f * fx - 1.0f;
            orig_y[i][j] = 2.0f * fy - 1.0f;
            rad_mesh[i][j] = static_cast<float>(std::hypot(2.0 * fx - 1.0, 2.0 * fy - 1.0));
        }
    }
}

void PresetOutputs::Render(const BeatDetect&, const PipelineContext& context)
{
    PerPixelMath_sse(context);
    buildRenderLists();
}

void PresetOutputs::PerPixelMath(const PipelineContext& context) { PerPixelMath_sse(context); }

void PresetOutputs::buildRenderLists()
{
    // The list is rebuilt from empty each frame because the enabled flags and the b switches can
    // change between frames. It keeps raw pointers to the preset's shapes and waves, so it is
    // valid only while they live.
    drawables.clear();
    drawables.push_back(&mv);
    for (CustomShape* shape : customShapes)
        if (shape->enabled)
            drawables.push_back(shape);
    for (CustomWave* wave : customWaves)
        if (wave->enabled)
            drawables.push_back(wave);
    // This is the member wave; the loop variable of the same name above hides it only inside that
    // loop.
    drawables.push_back(&wave);
    if (bDarkenCenter)
        drawables.push_back(&darkenCenter);
    drawables.push_back(&border);

    compositeDrawables.clear();
    compositeDrawables.push_back(&videoEcho);
    if (bBrighten)
        compositeDrawables.push_back(&brighten);
    if (bDarken)
        compositeDrawables.push_back(&darken);
    if (bSolarize)
        compositeDrawables.push_back(&solarize);
    if (bInvert)
        compositeDrawables.push_back(&invert);
}
