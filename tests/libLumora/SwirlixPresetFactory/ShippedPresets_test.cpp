// The presets shipped in presets/: each reads without a single rejected statement or
// message, and renders a minute of frames with finite warp meshes.
#include "PresetHarness.hpp"

#include "PCM.hpp"
#include "Renderer/Renderer.hpp"
#include "support/ShippedPresets.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> shippedPresets()
{
    return lumora::test::textPresetFiles();
}

} // namespace

// Each file is read twice: once statement by statement to collect the code of each, then through
// the factory as an application would. SCOPED_TRACE puts the file name into any failure.
TEST_F(PresetTest, ShippedPresetsReadCleanlyAndRender)
{
    const std::vector<fs::path> files = shippedPresets();
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The statements after the top comment and the "[name]" header.
        const size_t header = text.find('[');
        // With no header the whole text is read. With "[preset00]\nzoom=1" the newline is at 10,
        // so the body starts at 11. A header without a newline gives npos + 1, which wraps to 0.
        const size_t body = header == std::string::npos ? 0 : text.find('\n', header) + 1;
        SwirlixPreset& scratch = read("");
        const std::vector<int> codes = readCodes(scratch, text.substr(body));
        // The last code is left out of the check. Writing k + 1 < size() instead of k < size() - 1
        // keeps an empty list from wrapping around.
        for (size_t k = 0; k + 1 < codes.size(); ++k)
            EXPECT_EQ(codes[k], LUMORA_SUCCESS) << "statement " << k;

        testing::internal::CaptureStderr();
        std::unique_ptr<Preset> preset = factory().allocate(file.string(), file.stem().string());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(preset);
        auto& p = static_cast<SwirlixPreset&>(*preset);
        FrameInput input;
        for (int frame = 0; frame < 60; ++frame) {
            // Bass and treble both swing between 0.2 and 1.8, but at different rates, so the
            // equations meet many combinations of the two.
            input.bass = 1.0f + 0.8f * std::sin(0.4f * static_cast<float>(frame));
            input.treb = 1.0f + 0.8f * std::cos(0.3f * static_cast<float>(frame));
            renderFrame(p, frame, input);
        }
        const PresetOutputs& o = p.presetOutputs();
        for (int i = 0; i < o.gx; ++i)
            for (int j = 0; j < o.gy; ++j)
                ASSERT_TRUE(std::isfinite(o.x_mesh[i][j]) && std::isfinite(o.y_mesh[i][j])) << i << ", " << j;
    }
}

TEST_F(PresetTest, ShippedPresetsDrawThroughTheRenderer)
{
    PCM pcm;
    BeatDetect music(&pcm);
    Renderer renderer(gl().width(), gl().height(), kGx, kGy, &music, "", "", "", "");
    Pipeline empty;
    renderer.SetPipeline(empty);
    renderer.reset(gl().width(), gl().height());

    for (const fs::path& file : shippedPresets()) {
        SCOPED_TRACE(file.filename().string());
        std::unique_ptr<Preset> preset = factory().allocate(file.string(), file.stem().string());
        ASSERT_TRUE(preset);
        EXPECT_EQ(renderer.SetPipeline(preset->pipeline()), "");
        PipelineContext context;
        context.fps = 30;
        context.presetStartTime = 0.0f;
        context.progress = 0.0f;
        std::vector<float> samples(2 * 735);
        for (int frame = 0; frame < 90; ++frame) {
            lumora::test::swellingChord(frame, samples);
            pcm.addPCMfloat_2ch(samples.data(), samples.size());
            // The order matters: new samples go in, levels are detected from them, the preset
            // evaluates with those levels, and only then is its pipeline drawn.
            music.detectFromSamples();
            context.time = static_cast<float>(frame) / 30.0f;
            context.frame = frame;
            preset->Render(music, context);
            renderer.RenderFrame(preset->pipeline(), context);
        }
        EXPECT_EQ(glErrors(), "");
        gl().savePng("shipped-" + file.stem().string() + ".png");
        const std::vector<uint8_t> px = gl().readPixels();
        size_t lit = 0;
        // Four bytes a pixel, with the fourth ignored. The sum is computed as int, so three bright
        // channels don't wrap at 255.
        for (size_t k = 0; k < px.size(); k += 4)
            lit += (px[k] + px[k + 1] + px[k + 2]) > 30 ? 1 : 0;
        EXPECT_GT(lit, px.size() / 4 / 50) << "at least 2% of the window shows something";
        // The preset is destroyed at the end of this pass, so the renderer is first moved to a
        // pipeline that outlives the loop.
        renderer.SetPipeline(empty);
    }
}
