// The shipped presets that carry shaders: read by the preset factory, evaluated, and drawn
// by the renderer with their own translated warp and composite programs in the 3.30 and
// 1.20 dialects.
#include "PCM.hpp"
#include "Renderer/BeatDetect.hpp"
#include "Renderer/Renderer.hpp"
#include "Renderer/StaticGlShaders.hpp"
#include "SwirlixPresetFactory/SwirlixPresetFactory.hpp"

#include "libLumora/Renderer/shader-translator/TranslatorTestSupport.hpp"
#include "support/GlContext.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Both tests run the same body under different GL profiles: run() holds every check, and a derived
// fixture changes nothing but profile(). Each preset goes from the factory to a fresh Renderer,
// gets its programs compiled, then plays thirty frames of made-up sound before the pixels are read
// back.
class ShippedPresetShaders : public lumora::test::GlTest {
protected:
    void run();
};

class ShippedPresetShadersGl21 : public ShippedPresetShaders {
protected:
    lumora::test::GlProfile profile() const override { return lumora::test::GlProfile::Compat21; }
};

TEST_F(ShippedPresetShaders, LoadAndRenderWithTheirShadersIn330)
{
    run();
}

TEST_F(ShippedPresetShadersGl21, LoadAndRenderWithTheirShadersIn120)
{
    run();
}

void ShippedPresetShaders::run()
{
    const fs::path folder = fs::path(LUMORA_SOURCE_DIR) / "presets";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".swrl" || extension == ".lmra")
            files.push_back(entry.path());
    }
    // directory_iterator gives no fixed order, so sorting keeps runs and their traces comparable.
    std::sort(files.begin(), files.end());
    // Drops nine characters, the length of "#version ", so that the rest can go into the PNG names
    // and the two profiles do not overwrite each other's pictures.
    const std::string dialect = StaticGlShaders::Get()->VersionHeader().substr(9);

    SwirlixPresetFactory factory(32, 24);
    int withShaders = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::unique_ptr<Preset> preset = factory.allocate(file.string());
        ASSERT_NE(preset, nullptr);
        Pipeline& pipeline = preset->pipeline();
        // Noted before SetPipeline, because these two flags are what the loaded flags are compared
        // with afterwards. A preset with just one of the programs must load that one and report
        // the other as not loaded.
        const bool warp = !pipeline.warpShader.programSource.empty();
        const bool comp = !pipeline.compositeShader.programSource.empty();
        if (!warp && !comp)
            continue;
        ++withShaders;

        PCM pcm;
        BeatDetect music(&pcm);
        PipelineContext context;
        context.fps = 30;
        context.presetStartTime = 0.0f;
        context.progress = 0.0f;

        Renderer renderer(256, 256, 32, 24, &music, folder.string(), "", "", "");
        renderer.reset(256, 256);
        // The capture spans SetPipeline alone, so whatever it prints to stderr becomes the message
        // of the checks below. GoogleTest allows one stderr capture at a time, so each start needs
        // its matching get.
        testing::internal::CaptureStderr();
        const std::string problem = renderer.SetPipeline(pipeline);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(problem, "") << log;
        EXPECT_EQ(renderer.shaderEngine.presetWarpShaderLoaded, warp) << log;
        EXPECT_EQ(renderer.shaderEngine.presetCompShaderLoaded, comp) << log;
        // What Mesa compiled is valid GLSL for glslang too.
        for (PresentShaderType type : {PresentWarpShader, PresentCompositeShader}) {
            // Translation works on a copy, which leaves the pipeline's own shader as it was for
            // the frames drawn below.
            Shader copy = type == PresentWarpShader ? pipeline.warpShader : pipeline.compositeShader;
            std::string glsl, glslangLog;
            if (copy.programSource.empty())
                continue;
            ASSERT_TRUE(renderer.shaderEngine.translatePresetShader(type, copy, file.string(), glsl));
            EXPECT_TRUE(translatortest::GlslangAccepts(glsl, "frag", &glslangLog)) << glslangLog;
        }

        // A second of two tones, beating, as the waveforms and the levels see it.
        std::vector<float> samples(2 * 1470);
        for (int frame = 0; frame < 30; ++frame) {
            // At 44100 Hz a thirtieth of a second is 1470 samples, so i counts left and right
            // pairs and the buffer holds 2940 floats.
            for (size_t i = 0; i < samples.size() / 2; ++i) {
                // Time runs on across frames, so the tones have no jump at a buffer's edge: frame
                // 1 with i = 0 gives 1470 / 44100, or 1/30 s.
                const double t = (frame * 1470 + i) / 44100.0;
                const double beat = 0.5 + 0.5 * std::sin(2 * M_PI * 2 * t);
                samples[2 * i] = static_cast<float>(0.6 * beat * std::sin(2 * M_PI * 110 * t));
                samples[2 * i + 1] = static_cast<float>(0.4 * std::sin(2 * M_PI * 660 * t));
            }
            // The order matters: samples go in first, detection reads them, the preset computes
            // its frame from the result, and the renderer draws that. The size passed is the count
            // of floats, not of pairs.
            pcm.addPCMfloat_2ch(samples.data(), samples.size());
            music.detectFromSamples();
            context.frame = frame;
            context.time = frame / 30.0f;
            preset->Render(music, context);
            renderer.RenderFrame(pipeline, context);
        }
        EXPECT_EQ(lumora::test::glErrors(), "");
        const std::vector<uint8_t> pixels = gl().readPixels();
        int lit = 0;
        // Four bytes make a pixel. It counts as lit when its brightest colour channel is above 16
        // of 255; the fourth byte is ignored.
        for (size_t i = 0; i < pixels.size(); i += 4)
            lit += std::max({pixels[i], pixels[i + 1], pixels[i + 2]}) > 16 ? 1 : 0;
        EXPECT_GT(lit, 1000) << "something shows after a second";
        gl().savePng("shipped_" + file.stem().string() + "_" + dialect + ".png");
    }
    // Without this, a folder in which no preset carries a shader would pass with nothing tested.
    EXPECT_GE(withShaders, 3);
}

} // namespace
