// Text presets per frame and per load: evaluateFrame of a per-pixel-heavy preset at two
// mesh sizes against the same equations written by hand in C++ (checked bit-identical
// first), the SSE warp mesh against its scalar form, and reading and parsing the shipped
// presets against reading their bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "Renderer/BeatDetect.hpp"
#include "SwirlixPresetFactory/PresetFrameIO.hpp"
#include "SwirlixPresetFactory/SwirlixPreset.hpp"
#include "SwirlixPresetFactory/SwirlixPresetFactory.hpp"
#include "support/Bench.hpp"
#include "support/GlContext.hpp"

namespace fs = std::filesystem;

namespace {

// The per-pixel-heavy preset: eight per-pixel equations over the warp variables.
std::string heavyText()
{
    std::ifstream in(fs::path(LUMORA_SOURCE_DIR) / "bench" / "presets" / "Per-Pixel Heavy.swrl", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The preset's frame by hand over its own meshes: the per-frame scalars into the ten
// per-cell meshes, then the eight equations in the parser's operand order.
void frameByHand(PresetOutputs& o, const PresetInputs& in)
{
    // Takes the same inputs object as the preset, so both versions see the same time and bass.
    const float t = in.time, b = in.bass;
    // Refills the meshes on every call because some equations below update a cell from its own old
    // value. Without this, zoom, rot and warp would drift further with each timed call.
    for (int i = 0; i < o.gx; ++i) {
        for (int j = 0; j < o.gy; ++j) {
            o.cx_mesh[i][j] = o.cx;
            o.cy_mesh[i][j] = o.cy;
            o.sx_mesh[i][j] = o.sx;
            o.sy_mesh[i][j] = o.sy;
            o.dx_mesh[i][j] = o.dx;
            o.dy_mesh[i][j] = o.dy;
            o.zoom_mesh[i][j] = o.zoom;
            o.zoomexp_mesh[i][j] = o.zoomexp;
            o.rot_mesh[i][j] = o.rot;
            o.warp_mesh[i][j] = o.warp;
        }
    }
    for (int i = 0; i < o.gx; ++i) {
        for (int j = 0; j < o.gy; ++j) {
            const float r = in.origrad[i][j], a = in.origtheta[i][j], x = in.origx[i][j], y = in.origy[i][j];
            o.zoom_mesh[i][j] = o.zoom_mesh[i][j] + sinf(r * 10.0f + t) * 0.05f;
            o.rot_mesh[i][j] = o.rot_mesh[i][j] + cosf(a * 3.0f - t * 0.5f) * 0.02f;
            // Overwrites the cell, so the per-frame dx does not matter here. Float products depend
            // on their grouping, and reordering these factors could break the exact match that
            // timeFrames demands.
            o.dx_mesh[i][j] = powf(r, 1.5f) * 0.01f * sinf(t + y * 6.0f);
            o.dy_mesh[i][j] = cosf(x * 5.0f + t) * 0.01f * b;
            // The comparison is strict: a warp of 1 becomes 1.1 at r = 0.7 but 0.9 at exactly r =
            // 0.5.
            o.warp_mesh[i][j] = r > 0.5f ? o.warp_mesh[i][j] * 1.1f : o.warp_mesh[i][j] * 0.9f;
            o.cx_mesh[i][j] = 0.5f + sinf(t * 0.3f + x) * 0.1f;
            // fabsf-style magnitude is required because powf of a negative base with exponent 0.5
            // is NaN. A sine of -0.25 gives 0.5, and so 1.01.
            o.sx_mesh[i][j] = 1.0f + powf(std::fabs(sinf(a * 2.0f)), 0.5f) * 0.02f;
            // Reads the sx value written just above, so it must stay after it. With sx 1.01, bass
            // 1.3 and r 0.5 the result is 1.0165.
            o.sy_mesh[i][j] = o.sx_mesh[i][j] + 0.01f * b * r;
        }
    }
}

// The heavy preset on a mesh of the given size, with fixed inputs. The preset is built on
// *outputs, so outputs is declared first and destroyed after it.
struct Heavy {
    Heavy(int gx, int gy) : outputs(SwirlixPresetFactory::createPresetOutputs(gx, gy))
    {
        resetPresetOutputs(outputs.get());
        std::istringstream text(heavyText());
        preset = std::make_unique<SwirlixPreset>(nullptr, text, "heavy", *outputs);
        // Set by hand, as there is no PCM behind this BeatDetect. A value other than zero keeps
        // the bass terms of dy and sy from vanishing.
        music.bass = 1.3f;
        context.fps = 60;
        context.presetStartTime = 0.0f;
        context.frame = 1;
        context.progress = 0.0f;
        context.time = 1.25f;
        // Comes last because it takes its values from music and context, which must be filled by
        // then.
        preset->presetInputs().update(music, context);
    }
    std::unique_ptr<PresetOutputs> outputs;
    std::unique_ptr<SwirlixPreset> preset;
    BeatDetect music{nullptr};
    PipelineContext context;
};

// The ten per-cell meshes of o.
std::vector<float> meshes(const PresetOutputs& o)
{
    // A flat copy that stays valid when the meshes are overwritten. The fixed mesh order lets two
    // snapshots be compared element by element; at 64x36 each holds 10 * 2304 = 23040 floats.
    std::vector<float> all;
    for (float** m : {o.zoom_mesh, o.zoomexp_mesh, o.rot_mesh, o.warp_mesh, o.sx_mesh, o.sy_mesh, o.dx_mesh,
                      o.dy_mesh, o.cx_mesh, o.cy_mesh})
        for (int i = 0; i < o.gx; ++i)
            all.insert(all.end(), m[i], m[i] + o.gy);
    return all;
}

// Per frame: ours (evaluateFrame) and the hand-written frame; false when they disagree.
bool timeFrames(int gx, int gy, double* ours, double* byHand)
{
    Heavy scene(gx, gy);
    // Must run before frameByHand, which starts from the per-frame scalars in the same outputs and
    // then overwrites the meshes; hence the snapshot in between.
    scene.preset->evaluateFrame();
    const std::vector<float> expected = meshes(*scene.outputs);
    frameByHand(*scene.outputs, scene.preset->presetInputs());
    // An exact comparison without tolerance; a NaN in any cell also counts as disagreement, since
    // it never equals itself.
    if (meshes(*scene.outputs) != expected) {
        std::printf("evaluateFrame and the hand-written frame disagree at %dx%d\n", gx, gy);
        return false;
    }
    // The two alternate, so a change in the machine's load hits both; the best round of each counts.
    *ours = *byHand = 1e300;
    for (int round = 0; round < 5; ++round) {
        *ours = std::min(*ours, bench::secondsPerCall([&] {
            scene.preset->evaluateFrame();
            bench::keep(scene.outputs->sy_mesh[gx - 1]);
        }, 0.05, 3));
        *byHand = std::min(*byHand, bench::secondsPerCall([&] {
            frameByHand(*scene.outputs, scene.preset->presetInputs());
            bench::keep(scene.outputs->sy_mesh[gx - 1]);
        }, 0.05, 3));
    }
    return true;
}

} // namespace

int main()
{
    lumora::test::GlContext gl(lumora::test::GlProfile::Core33, 64, 64);
    // Used only for the parsing figure further down; Heavy creates its own outputs for each mesh
    // size.
    SwirlixPresetFactory factory(64, 36);

    double small = 0, smallHand = 0, large = 0, largeHand = 0;
    if (!timeFrames(64, 36, &small, &smallHand) || !timeFrames(128, 96, &large, &largeHand))
        return 1;
    bench::figure("evaluateFrame 64x36, 8 per-pixel equations", "the same equations in C++", small, smallHand,
                  "<= 1.2x");
    bench::figure("evaluateFrame 128x96, 8 per-pixel equations", "the same equations in C++", large, largeHand,
                  "<= 1.2x");
    // 128x96 has 12288 cells against 2304, about 5.33 times as many, so a cost linear in cells
    // takes 5.33 times as long and gives a ratio of 1.
    bench::figure("evaluateFrame per cell at 128x96", "per cell at 64x36", large / (128 * 96), small / (64 * 36),
                  "about 1x: linear in cells");

    {
        Heavy scene(64, 36);
        scene.preset->evaluateFrame();
        PresetOutputs& o = *scene.outputs;
        // Set after evaluateFrame so that the evaluation cannot replace them; both forms then run
        // on the same outputs and context.
        o.fWarpAnimSpeed = 1.0f;
        o.fWarpScale = 1.0f;
        const double sse = bench::secondsPerCall([&] {
            o.PerPixelMath_sse(scene.context);
            bench::keep(o.x_mesh[63]);
        });
        const double scalar = bench::secondsPerCall([&] {
            o.PerPixelMath_c(scene.context);
            bench::keep(o.x_mesh[63]);
        });
        bench::figure("warp mesh 64x36, PerPixelMath_sse", "PerPixelMath_c", sse, scalar, "< 1x");
    }

    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(LUMORA_SOURCE_DIR) / "presets"))
        if (entry.path().extension() == ".swrl" || entry.path().extension() == ".lmra")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    // With no files both loops below would time nothing, and their ratio would mean nothing.
    if (files.empty()) {
        std::printf("no shipped presets found\n");
        return 1;
    }
    const double parse = bench::secondsPerCall([&] {
        for (const fs::path& file : files) {
            // The preset is destroyed at the end of each iteration, so the figure includes freeing
            // it as well as loading it.
            std::unique_ptr<Preset> preset = factory.allocate(file.string());
            bench::keep(preset.get());
        }
    });
    const double bytes = bench::secondsPerCall([&] {
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            // The extra parentheses around the first iterator keep this from being parsed as a
            // function declaration.
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            bench::keep(text.data());
        }
    });
    std::printf("  %zu shipped presets\n", files.size());
    bench::figure("reading and parsing the shipped presets", "reading their bytes", parse, bytes);
    return 0;
}
