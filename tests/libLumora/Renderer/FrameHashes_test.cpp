// Every shipped preset and the idle preset drawn for 60 frames with fixed audio and time,
// as the engine draws them (pass 1, then pass 2 into the window), at two small window
// sizes: the hash of each frame's window read-back and of the main texture must equal the
// recorded ones, so a change in how frames are drawn cannot change what they show.
// LUMORA_UPDATE_FRAME_HASHES=1 rewrites the recorded hashes (review the diff).
#include "PCM.hpp"
#include "Renderer/BeatDetect.hpp"
#include "Renderer/Renderer.hpp"
#include "Renderer/TextureManager.hpp"
#include "SwirlixPresetFactory/IdlePresets.hpp"
#include "SwirlixPresetFactory/SwirlixPresetFactory.hpp"

#include "support/GlContext.hpp"
#include "support/ShippedPresets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

// Sets both the number of frames drawn and the divisor of context.progress, so changing it alters
// the progress value given to every frame after the first, not just the number of lines. The
// recorded files must then be written again.
constexpr int kFrames = 60;
// A mesh height that is a multiple of 4 keeps the evaluator's row padding out of the picture.
constexpr int kGx = 32;
constexpr int kGy = 24;

// Each byte is mixed in before the multiplication, so the result depends on byte order as well as
// byte values. The unsigned product wraps modulo 2^64, and an empty vector returns the starting
// constant. Changing either constant invalidates every recorded hash.
uint64_t fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t b : bytes) {
        hash ^= b;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string hex(uint64_t value)
{
    // Sixteen digits plus the terminator. Zero padding keeps the width fixed: 255 becomes
    // 00000000000000ff.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

struct PresetFile {
    std::string name; // as written in the hash file
    std::string url;
};

// The order of this list is the order of the lines in the hash file. check() compares by position,
// so the idle preset must stay last unless the files are recorded again.
std::vector<PresetFile> presetsToDraw()
{
    std::vector<PresetFile> presets;
    for (const fs::path& file : lumora::test::textPresetFiles())
        presets.push_back({file.filename().string(), file.string()});
    presets.push_back({"idle", "idle://" + IdlePresets::IDLE_PRESET_NAME});
    return presets;
}

std::vector<uint8_t> readMainTexture(const Renderer& renderer)
{
    const Texture* main = renderer.textureManager->getMainTexture();
    std::vector<uint8_t> texels(static_cast<size_t>(main->width) * main->height * 3);
    // Rows of 3-byte texels need not end on a multiple of 4. At width 211 a row takes 633 bytes,
    // and an alignment of 4 would make GL step 636 bytes per row and write past the end of the
    // vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, main->texID);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

// "<preset>\t<frame>\t<window hash>\t<main texture hash>" lines of one preset's frames.
std::vector<std::string> drawPreset(const PresetFile& file, int width, int height)
{
    // Reseeding for each preset keeps its rand() sequence independent of how many numbers the
    // presets before it drew.
    std::srand(20240611);
    const std::string folder = (fs::path(LUMORA_SOURCE_DIR) / "presets").string();
    SwirlixPresetFactory factory(kGx, kGy);
    // The detector is given the address of pcm and the renderer that of music, so they are
    // declared in this order and destroyed in reverse. Building them anew for each preset keeps
    // sound and picture history from leaking into the next one.
    PCM pcm;
    BeatDetect music(&pcm);
    Renderer renderer(width, height, kGx, kGy, &music, folder, "", "", folder);
    std::unique_ptr<Preset> preset = factory.allocate(file.url, file.name);
    if (!preset) {
        ADD_FAILURE() << file.name << " did not load";
        return {};
    }
    renderer.setPresetName(file.name);
    renderer.SetPipeline(preset->pipeline());
    renderer.reset(width, height);

    PipelineContext context;
    context.fps = 30;
    context.presetStartTime = 0.0f;
    std::vector<float> samples(2 * 735);
    std::vector<std::string> lines;
    for (int frame = 0; frame < kFrames; ++frame) {
        lumora::test::swellingChord(frame, samples);
        pcm.addPCMfloat_2ch(samples.data(), samples.size());
        music.detectFromSamples();
        // Time comes from the frame number, not a clock, so runs repeat exactly: frame 45 has time
        // 1.5 and progress 0.75. The new samples go into pcm before detection, and detection runs
        // before the preset is evaluated with its results.
        context.time = static_cast<float>(frame) / 30.0f;
        context.frame = frame;
        context.progress = static_cast<float>(frame) / kFrames;
        preset->Render(music, context);

        // As the front end does: clear the window, then the engine's two passes.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer.RenderFrameOnlyPass1(preset->pipeline(), context);
        renderer.RenderFrameOnlyPass2(preset->pipeline(), context, 0, 0, 0);

        std::vector<uint8_t> window(static_cast<size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, window.data());
        lines.push_back(file.name + "\t" + std::to_string(frame) + "\t" + hex(fnv1a(window)) + "\t" +
                        hex(fnv1a(readMainTexture(renderer))));
    }
    // GL keeps an error flag set until it is read, so one check after the loop can report an error
    // raised in an earlier frame.
    EXPECT_EQ(glErrors(), "") << file.name;
    return lines;
}

// Skipping lines that start with # drops the heading check() writes. A file that cannot be opened
// gives an empty list, which check() reports as missing hashes.
std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

// Reads index + 1 tab-separated pieces and keeps the last one, so index 1 of a hash line is its
// frame number. An index past the end returns the last piece, because a getline on an exhausted
// stream leaves part unchanged.
std::string field(const std::string& line, int index)
{
    std::istringstream in(line);
    std::string part;
    for (int i = 0; i <= index && std::getline(in, part, '\t'); ++i) {
    }
    return part;
}

// Subclasses choose the window size and GL profile; check() does the drawing, recording and
// comparing for all of them.
class FrameHashes : public GlTest {
protected:
    // The tag and window size name the file, for example core33_240x176.txt. The tag is not
    // derived from profile(), so each test must pass the one that fits its fixture.
    void check(const std::string& tag)
    {
        const int width = contextWidth(), height = contextHeight();
        const std::string path = std::string(LUMORA_TEST_DATA) + "/frame-hashes/" + tag + "_" + std::to_string(width) +
                                 "x" + std::to_string(height) + ".txt";
        std::vector<std::string> actual;
        for (const PresetFile& file : presetsToDraw()) {
            const std::vector<std::string> lines = drawPreset(file, width, height);
            actual.insert(actual.end(), lines.begin(), lines.end());
        }

        // Only the presence of the variable counts, so even a value of 0 rewrites the file. This
        // branch returns before the comparison, so changed hashes cannot fail an update run.
        if (std::getenv("LUMORA_UPDATE_FRAME_HASHES") != nullptr) {
            fs::create_directories(fs::path(path).parent_path());
            std::ofstream out(path);
            out << "# preset, frame, FNV-1a 64 of the window read back as RGBA, of the main texture as RGB\n";
            for (const std::string& line : actual)
                out << line << "\n";
            return;
        }

        const std::vector<std::string> expected = readLines(path);
        ASSERT_FALSE(expected.empty()) << "no hashes in " << path << " (record them with LUMORA_UPDATE_FRAME_HASHES=1)";
        // Must stop the test on a mismatch: the loop below indexes expected with positions taken
        // from actual.
        ASSERT_EQ(actual.size(), expected.size()) << path;
        // One report per preset: its first frame that differs.
        std::string reported;
        // Whole lines are compared, so a changed preset name or order also counts as a difference.
        // Remembering one name is enough because a preset's lines are adjacent: if frames 12 to 59
        // differ, only frame 12 is reported.
        for (size_t i = 0; i < actual.size(); ++i) {
            const std::string preset = field(expected[i], 0);
            if (actual[i] == expected[i] || preset == reported)
                continue;
            reported = preset;
            ADD_FAILURE() << preset << ", frame " << field(expected[i], 1) << ": window "
                          << (field(actual[i], 2) == field(expected[i], 2) ? "same" : "differs") << ", main texture "
                          << (field(actual[i], 3) == field(expected[i], 3) ? "same" : "differs");
        }
    }
};

class FrameHashesMultipleOf16 : public FrameHashes {
protected:
    int contextWidth() const override { return 240; }
    int contextHeight() const override { return 176; }
};

class FrameHashesOddSize : public FrameHashes {
protected:
    // With odd sizes, rows of 3-byte texels do not end on a 4-byte boundary and halving the size
    // leaves a remainder, cases the 240 by 176 window does not reach.
    int contextWidth() const override { return 211; }
    int contextHeight() const override { return 163; }
};

class FrameHashesOddSizeGl21 : public FrameHashesOddSize {
protected:
    // Same window size as the parent class but another GL profile, with hashes kept apart under
    // the gl21 tag, so the two profiles need not match each other bit for bit.
    GlProfile profile() const override { return GlProfile::Compat21; }
};

} // namespace

TEST_F(FrameHashesMultipleOf16, EveryPresetDrawsTheRecordedFrames)
{
    check("core33");
}

TEST_F(FrameHashesOddSize, EveryPresetDrawsTheRecordedFrames)
{
    check("core33");
}

TEST_F(FrameHashesOddSizeGl21, EveryPresetDrawsTheRecordedFrames)
{
    check("gl21");
}
