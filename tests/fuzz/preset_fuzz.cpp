// Fuzzes the preset reader: any text read into a preset (tokenizer, continuation, line
// parser, expression parser, values, waves and shapes, shader lines), then two frames
// evaluated and every custom wave drawn through its per-point equations. Render items
// need GL, so one headless context serves the whole run.
#include "Renderer/RenderContext.hpp"
#include "SwirlixPresetFactory/CustomWave.hpp"
#include "SwirlixPresetFactory/PresetFrameIO.hpp"
#include "SwirlixPresetFactory/SwirlixPreset.hpp"
#include "SwirlixPresetFactory/SwirlixPresetFactory.hpp"
#include "Renderer/BeatDetect.hpp"
#include "support/GlContext.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

struct Session {
    lumora::test::GlContext gl{lumora::test::GlProfile::Core33, 64, 64};
    SwirlixPresetFactory factory{16, 12};
    PresetOutputs* outputs = SwirlixPresetFactory::createPresetOutputs(16, 12);
    ~Session() { delete outputs; }
};

Session* session = nullptr;

// At exit, while the context still exists: the shared tables go with the factory.
void endSession()
{
    delete session;
    session = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!session) {
        session = new Session();
        std::atexit(endSession);
    }

    PresetOutputs& outputs = *session->outputs;
    resetPresetOutputs(&outputs);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    SwirlixPreset preset(nullptr, in, "fuzz", outputs);

    BeatDetect music(nullptr);
    music.bass = music.mid = music.treb = 1.0f;
    PipelineContext context;
    context.fps = 30;
    context.presetStartTime = 0.0f;
    context.progress = 0.5f;
    for (int frame = 0; frame < 2; ++frame) {
        context.time = 0.5f * static_cast<float>(frame);
        context.frame = frame;
        preset.Render(music, context);
    }
    RenderContext rc;
    rc.beatDetect = &music;
    for (CustomWave* wave : preset.customWaves)
        wave->Draw(rc);
    outputs.drawables.clear();
    outputs.compositeDrawables.clear();
    return 0;
}
