// Fuzzes the preset reader: any text read into a preset (tokenizer, continuation, line
// parser, expression parser, values, waves and shapes, shader lines), then two frames
// evaluated and every custom wave drawn through its per-point equations. Render items
// need GL, so one headless context serves the whole run. The text is read a second time
// and evaluated with the per-pixel program forced cell by cell: both must leave the same
// meshes and variables (any NaN matching any NaN), or the run aborts.
#include "Renderer/RenderContext.hpp"
#include "SwirlixPresetFactory/CustomWave.hpp"
#include "SwirlixPresetFactory/PresetFrameIO.hpp"
#include "SwirlixPresetFactory/SwirlixPreset.hpp"
#include "SwirlixPresetFactory/SwirlixPresetFactory.hpp"
#include "Renderer/BeatDetect.hpp"
#include "support/GlContext.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "SwirlixPresetFactory/Param.hpp"

namespace {

struct Session {
    lumora::test::GlContext gl{lumora::test::GlProfile::Core33, 64, 64};
    SwirlixPresetFactory factory{16, 12};
    PresetOutputs* outputs = SwirlixPresetFactory::createPresetOutputs(16, 12);
    PresetOutputs* cellOutputs = SwirlixPresetFactory::createPresetOutputs(16, 12);
    ~Session()
    {
        delete outputs;
        delete cellOutputs;
    }
};

Session* session = nullptr;

// At exit, while the context still exists: the shared tables go with the factory.
void endSession()
{
    delete session;
    session = nullptr;
}

// The per-cell meshes and every variable with its mesh flag after a frame.
std::vector<float> snapshot(SwirlixPreset& p)
{
    const PresetOutputs& o = p.presetOutputs();
    std::vector<float> s;
    for (float** mesh : {o.zoom_mesh, o.zoomexp_mesh, o.rot_mesh, o.warp_mesh, o.sx_mesh, o.sy_mesh, o.dx_mesh,
                         o.dy_mesh, o.cx_mesh, o.cy_mesh})
        for (int i = 0; i < o.gx; ++i)
            s.insert(s.end(), mesh[i], mesh[i] + (o.gy + 3) / 4 * 4);
    for (const auto* params : {&p.builtinParams.builtin_param_tree, &p.user_param_tree})
        for (const auto& entry : *params) {
            s.push_back(entry.second->eval(-1, -1));
            s.push_back(static_cast<float>(entry.second->matrix_flag));
        }
    return s;
}

void requireSame(const std::vector<float>& a, const std::vector<float>& b, int frame)
{
    bool same = a.size() == b.size();
    for (size_t k = 0; same && k < a.size(); ++k)
        same = std::memcmp(&a[k], &b[k], sizeof(float)) == 0 || (std::isnan(a[k]) && std::isnan(b[k]));
    if (!same) {
        std::fprintf(stderr, "frame %d: the per-pixel program a column at a time and cell by cell differ\n", frame);
        std::abort();
    }
}

PipelineContext frameContext(int frame)
{
    PipelineContext context;
    context.fps = 30;
    context.presetStartTime = 0.0f;
    context.progress = 0.5f;
    context.time = 0.5f * static_cast<float>(frame);
    context.frame = frame;
    return context;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!session) {
        session = new Session();
        std::atexit(endSession);
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
    PresetOutputs& outputs = *session->outputs;
    resetPresetOutputs(&outputs);
    std::istringstream in(text);
    std::srand(1); // init equations run while the text is read and may draw random numbers
    SwirlixPreset preset(nullptr, in, "fuzz", outputs);
    resetPresetOutputs(session->cellOutputs);
    std::istringstream again(text);
    std::srand(1);
    SwirlixPreset cells(nullptr, again, "fuzz", *session->cellOutputs);
    cells.per_pixel_cell_by_cell = true;

    BeatDetect music(nullptr);
    music.bass = music.mid = music.treb = 1.0f;
    for (int frame = 0; frame < 2; ++frame) {
        const PipelineContext context = frameContext(frame);
        std::srand(static_cast<unsigned>(frame + 1)); // the same draws for both
        preset.Render(music, context);
        std::srand(static_cast<unsigned>(frame + 1));
        cells.Render(music, context);
        requireSame(snapshot(preset), snapshot(cells), frame);
    }
    RenderContext rc;
    rc.beatDetect = &music;
    for (CustomWave* wave : preset.customWaves)
        wave->Draw(rc);
    for (PresetOutputs* o : {&outputs, session->cellOutputs}) {
        o->drawables.clear();
        o->compositeDrawables.clear();
    }
    return 0;
}
