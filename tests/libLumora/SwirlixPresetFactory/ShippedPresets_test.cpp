// The presets shipped in presets/: each reads without a single rejected statement or
// message, and renders a minute of frames with finite warp meshes.
#include "PresetHarness.hpp"

#include "PCM.hpp"
#include "Renderer/Renderer.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

// Runs the preset files found in the source tree's presets folder through two checks. The first
// reads each file's statements for their codes, loads the file through the factory with stderr
// captured, then renders sixty frames and checks the final meshes. The second feeds generated
// sound through PCM and BeatDetect, draws with the real Renderer and looks at the pixels. The list
// is sorted because directory order is unspecified, which keeps runs repeatable.
std::vector<fs::path> shippedPresets()
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(LUMORA_SOURCE_DIR) / "presets")) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".swrl" || ext == ".lmra")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TEST_F(PresetTest, ShippedPresetsReadCleanlyAndRender)
{
    const std::vector<fs::path> files = shippedPresets();
    // With no files the loop below would check nothing and still pass.
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        // Binary mode keeps carriage returns, so the reader meets the line ends as stored.
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The statements after the top comment and the "[name]" header.
        const size_t header = text.find('[');
        // parse_line does not skip a header, so it is cut off here. If no line end follows the
        // header, npos + 1 wraps to 0 and the whole text is read.
        const size_t body = header == std::string::npos ? 0 : text.find('\n', header) + 1;
        SwirlixPreset& scratch = read("");
        const std::vector<int> codes = readCodes(scratch, text.substr(body));
        // The last code is the LUMORA_FAILURE that ends every reading, so it is left out.
        for (size_t k = 0; k + 1 < codes.size(); ++k)
            EXPECT_EQ(codes[k], LUMORA_SUCCESS) << "statement " << k;

        testing::internal::CaptureStderr();
        std::unique_ptr<Preset> preset = factory().allocate(file.string(), file.stem().string());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(preset);
        auto& p = static_cast<SwirlixPreset&>(*preset);
        FrameInput input;
        for (int frame = 0; frame < 60; ++frame) {
            // Swings between 0.2 and 1.8, out of step with treb, so equations see changing levels.
            input.bass = 1.0f + 0.8f * std::sin(0.4f * static_cast<float>(frame));
            input.treb = 1.0f + 0.8f * std::cos(0.3f * static_cast<float>(frame));
            renderFrame(p, frame, input);
        }
        // These are the meshes of the last frame; a NaN or infinity from an earlier one shows here
        // if it persisted.
        const PresetOutputs& o = p.presetOutputs();
        for (int i = 0; i < o.gx; ++i)
            for (int j = 0; j < o.gy; ++j)
                ASSERT_TRUE(std::isfinite(o.x_mesh[i][j]) && std::isfinite(o.y_mesh[i][j])) << i << ", " << j;
    }
}

TEST_F(PresetTest, ShippedPresetsDrawThroughTheRenderer)
{
    PCM pcm;
    // Declared after pcm and before renderer, so each object outlives the one given its address.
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
        // 735 stereo pairs are 1/30 second at 22050 samples per second, matching fps.
        std::vector<float> samples(2 * 735);
        for (int frame = 0; frame < 90; ++frame) {
            // A chord whose loudness swells, so the levels move.
            const float swell = 0.3f + 0.25f * std::sin(0.2f * static_cast<float>(frame));
            for (size_t k = 0; k < samples.size() / 2; ++k) {
                // Time runs on across frames, so the tones have no jump: frame 1 starts at
                // 735/22050, the same 1/30 second as context.time.
                const float t = static_cast<float>(frame * 735 + static_cast<int>(k)) / 22050.0f;
                samples[2 * k] = swell * (std::sin(6.2832f * 110.0f * t) + 0.5f * std::sin(6.2832f * 1760.0f * t));
                samples[2 * k + 1] = swell * std::sin(6.2832f * 220.0f * t + 1.0f);
            }
            pcm.addPCMfloat_2ch(samples.data(), samples.size());
            // Levels must be detected after the samples arrive and before Render uses them;
            // RenderFrame then draws what Render computed.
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
        for (size_t k = 0; k < px.size(); k += 4)
            lit += (px[k] + px[k + 1] + px[k + 2]) > 30 ? 1 : 0;
        // For a 100 by 100 window this asks for more than 200 lit pixels.
        EXPECT_GT(lit, px.size() / 4 / 50) << "at least 2% of the window shows something";
        // The preset is destroyed at the end of this pass, so the renderer is moved off its
        // pipeline first.
        renderer.SetPipeline(empty);
    }
}
