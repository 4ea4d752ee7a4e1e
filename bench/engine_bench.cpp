// The engine's frame. A soft-transition frame (the incoming preset evaluated
// on the worker while the main thread evaluates the other, then the merge and drawing)
// against doing the same work one piece after the other: both presets' Render and one
// frame's drawing. Then what the engine itself adds to a frame (timers, beat detection,
// the change checks) against one renderer frame.
#include "Lumora.hpp"
#include "PCM.hpp"
#include "PipelineMerger.hpp"
#include "Preset.hpp"
#include "Renderer/BeatDetect.hpp"
#include "Renderer/Pipeline.hpp"
#include "Renderer/PipelineContext.hpp"
#include "Renderer/RenderItemMatcher.hpp"
#include "Renderer/RenderItemMergeFunction.hpp"
#include "Renderer/Renderer.hpp"
#include "TimeKeeper.hpp"
#include "support/Bench.hpp"
#include "support/FakeClock.hpp"
#include "support/GlContext.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using lumora::test::GlContext;
using lumora::test::GlProfile;

namespace {

// Transition frames at the size an engine made from a record draws at.
constexpr int kW = 640;
constexpr int kH = 360;
constexpr int kFrameW = 1280;
constexpr int kFrameH = 720;

// The engine with its parts in reach of the benchmark.
class BenchEngine : public Lumora {
public:
    using Lumora::Lumora;
    Renderer& rend() { return *renderer; }
    Preset& active() { return *m_activePreset; }
    Preset& incoming() { return *m_activePreset2; }
    const BeatDetect& music() { return *beatDetect; }
    const PipelineContext& context() { return *_pipelineContext; }
    bool smoothing() { return timeKeeper->IsSmoothing(); }
    RenderItemMatcher& matcher() { return *_matcher; }
    MasterRenderItemMerge& merger() { return *_merger; }
};

// One frame's worth of captured audio (44100 Hz at 60 frames per second).
class Audio {
public:
    Audio() : samples_(2 * 735)
    {
        for (size_t i = 0; i < samples_.size(); ++i)
            samples_[i] = 0.5f * std::sin(0.03f * static_cast<float>(i)) * static_cast<float>(std::rand() % 100) / 100;
    }
    void feed(PCM& pcm) { pcm.addPCMfloat_2ch(samples_.data(), samples_.size()); }

private:
    std::vector<float> samples_;
};

std::string linkPreset(const fs::path& dir, const std::string& name)
{
    const fs::path link = dir / name;
    fs::create_symlink(LUMORA_BENCH_PRESET, link);
    return link.string();
}

Lumora::Settings benchSettings()
{
    Lumora::Settings s;
    s.meshX = 48;
    s.meshY = 36;
    s.presetDuration = 60;
    s.smoothPresetDuration = 1000; // one transition for the whole run (the clock stands still)
    s.hardCutsEnabled = false;
    s.shuffleEnabled = false;
    return s;
}

void drawFrame(Renderer& renderer, const Pipeline& pipeline, const PipelineContext& context)
{
    renderer.RenderFrameOnlyPass1(pipeline, context);
    renderer.RenderFrameOnlyPass2(pipeline, context, 0, 0, 0);
    glFinish();
}

} // namespace

int main()
{
    // A clock that stands still: no timed change interrupts the measurement.
    lumora::test::FakeClock clock;
    GlContext gl(GlProfile::Core33, kFrameW, kFrameH);
    char pattern[] = "/tmp/lumora-engine-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    Audio audio;

    {
        BenchEngine engine(benchSettings(), Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
        engine.Lumora_resetGL(kW, kH);
        engine.addPresetURL(linkPreset(dir, "busy-a.so"), "a", {3, 3});
        engine.addPresetURL(linkPreset(dir, "busy-b.so"), "b", {3, 3});
        engine.selectPreset(0, true);
        engine.selectNext(false);
        if (!engine.smoothing()) {
            std::fprintf(stderr, "no transition started\n");
            return 1;
        }

        const double transition = bench::secondsPerCall(
            [&] {
                audio.feed(*engine.pcm());
                engine.renderFrame();
                glFinish();
            },
            0.3, 7);

        PipelineContext context = engine.context();
        const double renderA = bench::secondsPerCall([&] { engine.active().Render(engine.music(), context); });
        const double renderB = bench::secondsPerCall([&] { engine.incoming().Render(engine.music(), context); });
        Pipeline merged;
        merged.setStaticPerPixel(48, 36);
        PipelineMerger::mergePipelines(engine.active().pipeline(), engine.incoming().pipeline(), merged,
                                       engine.matcher().matchResults(), engine.merger(), 0.5f);
        const double draw = bench::secondsPerCall([&] { drawFrame(engine.rend(), merged, context); }, 0.3, 7);
        PipelineMerger::restoreMasterAlpha(merged);

        std::printf("  Render of each preset: %.2f ms, %.2f ms; drawing: %.2f ms\n", renderA * 1e3, renderB * 1e3,
                    draw * 1e3);
        bench::figure("soft-transition frame", "both presets' Render + one frame's drawing", transition,
                      renderA + renderB + draw, "<= 0.65x");
    }

    {
        BenchEngine engine(benchSettings(), Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
        engine.Lumora_resetGL(kFrameW, kFrameH);
        engine.addPresetURL(linkPreset(dir, "cheap-a.so"), "a", {3, 3});
        engine.selectPreset(0, true);
        PipelineContext context = engine.context();
        const double rendererFrame = bench::secondsPerCall(
            [&] { drawFrame(engine.rend(), engine.active().pipeline(), context); }, 0.3, 7);

        // The engine's own part of a frame is a few microseconds, far below the noise of
        // GL timings: with the renderer's textures taken away its passes draw nothing, and
        // the engine's frame is compared with the same Render and renderer calls made
        // directly.
        Renderer& renderer = engine.rend();
        TextureManager* textures = renderer.textureManager;
        renderer.textureManager = nullptr;
        const double frame = bench::secondsPerCall([&] {
            audio.feed(*engine.pcm());
            engine.renderFrame();
        });
        const double direct = bench::secondsPerCall([&] {
            audio.feed(*engine.pcm());
            engine.active().Render(engine.music(), context);
            renderer.RenderFrameOnlyPass1(engine.active().pipeline(), context);
            renderer.RenderFrameOnlyPass2(engine.active().pipeline(), context, 0, 0, 0);
        });
        renderer.textureManager = textures;

        std::printf("  engine frame without drawing %.2f us, the same Render and renderer calls alone %.2f us\n",
                    frame * 1e6, direct * 1e6);
        bench::figure("engine overhead per frame", "one renderer frame at 1280x720", std::max(frame - direct, 0.0),
                      rendererFrame, "<= 0.05x");
    }

    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
