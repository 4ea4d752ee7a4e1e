// One soft-transition frame (merge of two pipelines into a fresh one, then the whole frame
// drawn) against the two pipelines each drawn alone, at 1280 x 720 with a 64 x 48 mesh.
#include "PCM.hpp"
#include "PipelineMerger.hpp"
#include "Renderer/BeatDetect.hpp"
#include "Renderer/Border.hpp"
#include "Renderer/Renderer.hpp"
#include "Renderer/Shape.hpp"
#include "support/Bench.hpp"
#include "support/GlContext.hpp"

#include <cmath>
#include <memory>
#include <vector>

using lumora::test::GlContext;
using lumora::test::GlProfile;

namespace {

constexpr int kW = 1280;
constexpr int kH = 720;
constexpr int kGX = 64;
constexpr int kGY = 48;

// A preset's pipeline as text presets fill it: a precomputed swirl warp, four shapes and
// a border.
class PresetLike {
public:
    // phase shifts the warp waves and red sets the colour balance, so two instances with different
    // arguments differ in both mesh and drawables.
    PresetLike(float phase, float red)
    {
        pipeline.screenDecay = 0.96f;
        // Must precede the loops below, which write x_mesh and y_mesh for exactly this grid size.
        pipeline.setStaticPerPixel(kGX, kGY);
        for (int c = 0; c < kGX; ++c)
            for (int k = 0; k < kGY; ++k) {
                // x runs from 0 at c = 0 to 1 at c = 63, while y runs downwards from 1 at k = 0 to
                // 0 at k = 47. The waves then move each coordinate by at most 0.01.
                const float x = c / float(kGX - 1), y = 1.0f - k / float(kGY - 1);
                pipeline.x_mesh[c][k] = x + 0.01f * std::sin(phase + 6.0f * y);
                pipeline.y_mesh[c][k] = y + 0.01f * std::cos(phase + 6.0f * x);
            }
        // The shapes get 5, 6, 7 and 8 sides and stand at x = 0.2, 0.4, 0.6 and 0.8. With a radius
        // of 0.3 neighbours overlap, so their blending is part of the drawing.
        for (int i = 0; i < 4; ++i) {
            shapes.push_back(std::make_unique<Shape>());
            Shape& s = *shapes.back();
            s.sides = 5 + i;
            s.x = 0.2f + 0.2f * i;
            s.y = 0.5f;
            s.radius = 0.3f;
            s.r = red;
            s.b = 1.0f - red;
            s.a = 0.6f;
            s.a2 = 0.2f;
            s.border_a = 0.5f;
            // The pipeline receives a plain pointer while shapes keeps ownership. Each Shape is
            // allocated on its own, so its address survives when the vector grows.
            pipeline.drawables.push_back(&s);
        }
        border.outer_size = 0.02f;
        border.outer_r = red;
        border.outer_a = 1.0f;
        // Points at a member of this object, so the PresetLike must stay in place for as long as
        // its pipeline is used.
        pipeline.drawables.push_back(&border);
    }

    // The drawables are declared before the pipeline, so they are destroyed after it and its
    // pointers do not outlive them.
    std::vector<std::unique_ptr<Shape>> shapes;
    Border border;
    Pipeline pipeline;
};

} // namespace

int main()
{
    GlContext gl(GlProfile::Core33, kW, kH);
    PCM pcm;
    BeatDetect music(&pcm);
    {
        Renderer renderer(kW, kH, kGX, kGY, &music, "", "", "", "");
        PresetLike outgoing(0.0f, 1.0f), incoming(1.5f, 0.0f);
        renderer.SetPipeline(incoming.pipeline);
        renderer.reset(kW, kH);
        PipelineContext context;
        context.fps = 60;
        context.time = 0.0f;
        context.presetStartTime = 0.0f;
        context.frame = 0;
        context.progress = 0.0f;
        // No matcher runs in this benchmark, so every merge works from this default-constructed
        // result.
        RenderItemMatcher::MatchResults results;
        MasterRenderItemMerge merger;

        // One call draws both pipelines, so the reference is the cost of two whole frames against
        // one merged frame.
        const double ref = bench::secondsPerCall(
            [&] {
                context.time += 1.0f / 60.0f;
                renderer.RenderFrame(outgoing.pipeline, context);
                renderer.RenderFrame(incoming.pipeline, context);
                glFinish();
            },
            0.2, 5);
        float ratio = 0.0f;
        const double ours = bench::secondsPerCall(
            [&] {
                context.time += 1.0f / 60.0f;
                // Sweeps the blend in steps of 0.01 until it reaches or slightly passes 1, then
                // starts again at 0, so the timing covers the whole transition.
                ratio = ratio >= 1.0f ? 0.0f : ratio + 0.01f;
                // Built anew on each call, so setting up its mesh counts towards the transition
                // frame.
                Pipeline merged;
                merged.setStaticPerPixel(kGX, kGY);
                PipelineMerger::mergePipelines(outgoing.pipeline, incoming.pipeline, merged, results, merger, ratio);
                renderer.RenderFrame(merged, context);
                // The next call merges the same two pipelines again, so the alpha is restored now,
                // once the frame that needs the merged values has been drawn.
                PipelineMerger::restoreMasterAlpha(merged);
                glFinish();
            },
            0.2, 5);
        bench::figure("merged transition frame 1280x720", "the two pipelines drawn alone", ours, ref);
    }
    return 0;
}
