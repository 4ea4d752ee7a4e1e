// One frame's cross-fade of the outgoing and the incoming preset's pipelines.
#include "PipelineMerger.hpp"

#include "Renderer/PerPixelMesh.hpp"
#include "Renderer/RenderItem.hpp"

#include <vector>

namespace {

// Where one side's warp sends each vertex of a gx x gy mesh, row-major.
class SideWarp {
public:
    // identity: the mesh's identity points and contexts, built once per merge.
    SideWarp(const Pipeline& side, const PerPixelMesh& identity) : side_(side)
    {
        staticMesh_ = side.staticPerPixel && side.x_mesh != nullptr && side.y_mesh != nullptr &&
                      side.gx >= identity.width && side.gy >= identity.height;
        if (staticMesh_)
            return;
        // A side whose warp is not precomputed gives it through its PerPixel, as the
        // renderer would ask it; a static mesh too small for the frame falls back to the
        // identity warp, as it does in the renderer.
        points_ = identity.p_original;
        if (side.staticPerPixel)
            return;
        Pipeline& warping = const_cast<Pipeline&>(side);
        for (std::size_t k = 0; k < points_.size(); ++k)
            points_[k] = warping.PerPixel(identity.p_original[k], identity.identity[k]);
    }

    float x(int column, int row, int width) const
    {
        return staticMesh_ ? side_.x_mesh[column][row] : points_[static_cast<std::size_t>(row) * width + column].x;
    }
    float y(int column, int row, int width) const
    {
        return staticMesh_ ? side_.y_mesh[column][row] : points_[static_cast<std::size_t>(row) * width + column].y;
    }

private:
    const Pipeline& side_;
    bool staticMesh_ = false;
    std::vector<PixelPoint> points_;
};

void blendMeshes(const Pipeline& a, const Pipeline& b, Pipeline& out, float ratio)
{
    const int gx = out.gx;
    const int gy = out.gy;
    if (a.staticPerPixel && b.staticPerPixel && a.gx >= gx && a.gy >= gy && b.gx >= gx && b.gy >= gy &&
        a.x_mesh && a.y_mesh && b.x_mesh && b.y_mesh) {
        for (int c = 0; c < gx; ++c) {
            for (int k = 0; k < gy; ++k) {
                out.x_mesh[c][k] = b.x_mesh[c][k] * ratio + a.x_mesh[c][k] * (1.0f - ratio);
                out.y_mesh[c][k] = b.y_mesh[c][k] * ratio + a.y_mesh[c][k] * (1.0f - ratio);
            }
        }
        return;
    }
    if (gx < 2 || gy < 2)
        return;
    const PerPixelMesh identity(gx, gy);
    const SideWarp warpA(a, identity);
    const SideWarp warpB(b, identity);
    for (int c = 0; c < gx; ++c) {
        for (int k = 0; k < gy; ++k) {
            out.x_mesh[c][k] = warpB.x(c, k, gx) * ratio + warpA.x(c, k, gx) * (1.0f - ratio);
            out.y_mesh[c][k] = warpB.y(c, k, gx) * ratio + warpA.y(c, k, gx) * (1.0f - ratio);
        }
    }
}

void appendFaded(const RenderItemList& items, float alpha, RenderItemList& out)
{
    for (RenderItem* item : items) {
        if (item == nullptr)
            continue;
        item->masterAlpha = alpha;
        out.push_back(item);
    }
}

} // namespace

void PipelineMerger::mergePipelines(const Pipeline& a, const Pipeline& b, Pipeline& out,
                                    RenderItemMatcher::MatchResults&, RenderItemMergeFunction&, float ratio)
{
    const Pipeline& dominant = ratio < 0.5f ? a : b;

    out.textureWrap = dominant.textureWrap;
    out.screenDecay = a.screenDecay + (b.screenDecay - a.screenDecay) * ratio;

    out.drawables.clear();
    out.compositeDrawables.clear();
    appendFaded(a.drawables, 1.0f - ratio, out.drawables);
    appendFaded(b.drawables, ratio, out.drawables);
    if (ratio >= 0.5f)
        appendFaded(b.compositeDrawables, 2.0f * ratio - 1.0f, out.compositeDrawables);
    else
        appendFaded(a.compositeDrawables, 1.0f - 2.0f * ratio, out.compositeDrawables);

    // Only a pipeline prepared with meshes takes the blended warp.
    if (out.staticPerPixel && out.x_mesh != nullptr && out.y_mesh != nullptr)
        blendMeshes(a, b, out, ratio);

    out.warpShader = dominant.warpShader;
    out.warpShaderFilename = dominant.warpShaderFilename;
    out.compositeShader = dominant.compositeShader;
    out.compositeShaderFilename = dominant.compositeShaderFilename;
    for (int i = 0; i < 32; ++i)
        out.q[i] = dominant.q[i];
    // The blur ranges belong with the q values and shaders that read them; a fresh
    // pipeline's 1.0 would turn every blur white.
    out.blur1n = dominant.blur1n;
    out.blur2n = dominant.blur2n;
    out.blur3n = dominant.blur3n;
    out.blur1x = dominant.blur1x;
    out.blur2x = dominant.blur2x;
    out.blur3x = dominant.blur3x;
    out.blur1ed = dominant.blur1ed;
}

void PipelineMerger::restoreMasterAlpha(Pipeline& out)
{
    for (RenderItem* item : out.drawables)
        if (item != nullptr)
            item->masterAlpha = 1.0f;
    for (RenderItem* item : out.compositeDrawables)
        if (item != nullptr)
            item->masterAlpha = 1.0f;
    out.drawables.clear();
    out.compositeDrawables.clear();
}
