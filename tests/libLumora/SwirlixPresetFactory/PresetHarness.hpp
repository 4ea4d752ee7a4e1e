// Shared by the preset tests: a GL context (render items need one), the process-wide
// tables through a factory, presets read from text, and frames rendered with fixed audio
// levels and timing.
#pragma once

#include "Renderer/BeatDetect.hpp"
#include "Renderer/PipelineContext.hpp"
#include "SwirlixPresetFactory/CustomShape.hpp"
#include "SwirlixPresetFactory/CustomWave.hpp"
#include "SwirlixPresetFactory/InitCond.hpp"
#include "SwirlixPresetFactory/Param.hpp"
#include "SwirlixPresetFactory/Parser.hpp"
#include "SwirlixPresetFactory/PresetFrameIO.hpp"
#include "SwirlixPresetFactory/SwirlixPreset.hpp"
#include "SwirlixPresetFactory/SwirlixPresetFactory.hpp"

#include "support/GlContext.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace lumora::test {

// Fixed audio levels and timing for one frame.
struct FrameInput {
    float bass = 1.0f, mid = 1.0f, treb = 1.0f;
    float bass_att = 1.0f, mid_att = 1.0f, treb_att = 1.0f;
    float sensitivity = 1.0f;
    int fps = 30;
};

class PresetTest : public GlTest {
protected:
    static constexpr int kGx = 32;
    static constexpr int kGy = 24;

    void SetUp() override
    {
        GlTest::SetUp();
        factory_ = std::make_unique<SwirlixPresetFactory>(kGx, kGy);
    }
    void TearDown() override
    {
        presets_.clear();
        outputs_.clear();
        factory_.reset();
        GlTest::TearDown();
    }

    SwirlixPresetFactory& factory() { return *factory_; }

    // A preset read from text over outputs of its own (kept until the test ends).
    SwirlixPreset& read(const std::string& text, int gx = kGx, int gy = kGy)
    {
        outputs_.emplace_back(SwirlixPresetFactory::createPresetOutputs(gx, gy));
        resetPresetOutputs(outputs_.back().get());
        std::istringstream in(text);
        presets_.emplace_back(new SwirlixPreset(nullptr, in, "test", *outputs_.back()));
        return *presets_.back();
    }

    // Renders frame `frame` at `frame / fps` seconds.
    static void renderFrame(SwirlixPreset& preset, int frame, const FrameInput& input = FrameInput())
    {
        BeatDetect music(nullptr);
        music.beatSensitivity = input.sensitivity;
        music.bass = input.bass;
        music.mid = input.mid;
        music.treb = input.treb;
        music.bass_att = input.bass_att;
        music.mid_att = input.mid_att;
        music.treb_att = input.treb_att;
        PipelineContext context;
        context.fps = input.fps;
        context.time = static_cast<float>(frame) / static_cast<float>(input.fps);
        context.presetStartTime = 0.0f;
        context.frame = frame;
        context.progress = 0.0f;
        preset.Render(music, context);
    }

    // The value of a preset variable (built-in or user), NaN when there is none.
    static float value(SwirlixPreset& preset, const std::string& name, int i = -1, int j = -1)
    {
        Param* p = preset.builtinParams.find_builtin_param(name);
        if (!p) {
            auto user = preset.user_param_tree.find(name);
            if (user == preset.user_param_tree.end())
                return std::nanf("");
            p = user->second;
        }
        return p->eval(i, j);
    }

    // Every result of reading text into preset statement by statement, the final
    // LUMORA_FAILURE included.
    static std::vector<int> readCodes(SwirlixPreset& preset, const std::string& text)
    {
        Parser::reset();
        std::istringstream in(text);
        std::vector<int> codes;
        int code;
        do {
            code = Parser::parse_line(in, &preset);
            codes.push_back(code);
        } while (code != LUMORA_FAILURE && codes.size() < 100000);
        return codes;
    }

    template <class Object>
    static float objectValue(Object& object, const std::string& name)
    {
        auto p = object.param_tree.find(name);
        return p == object.param_tree.end() ? std::nanf("") : p->second->eval(-1, -1);
    }

private:
    std::unique_ptr<SwirlixPresetFactory> factory_;
    std::vector<std::unique_ptr<PresetOutputs>> outputs_;
    std::vector<std::unique_ptr<SwirlixPreset>> presets_; // destroyed before their outputs
};

} // namespace lumora::test
