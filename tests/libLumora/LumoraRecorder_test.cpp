// The engine's frame recorder: frames read back from the framebuffer into TGA images
// (decoded by stb_image: channel order, odd widths, orientation), the frame list and
// script of a recording, folders that cannot be made, and stopping with every frame
// written.
#include "support/EngineHarness.hpp"
#include "support/ChildProcess.hpp"
#include "support/FakeClock.hpp"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace lumora::test;

namespace {

// Runs a real engine in a temporary working directory and checks what its recordings leave on
// disk. The subclass exposes the recording folder, the open frame list and the frame counter; the
// fixture enters the directory before it builds the engine, because the folder name is relative. A
// test starts a recording by toggling or through the settings, produces frames with writeToFile or
// renderFrame, and toggles again to stop. Image files are read after that second toggle, since it
// waits for the writers.
class RecorderEngine : public EngineProbe {
public:
    using EngineProbe::EngineProbe;
    const std::string& folder() const { return _recordingDir; }
    bool listOpen() const { return _concatFile != nullptr; }
    // Images are named by this counter, so a test that calls writeToFile without renderFrame must
    // advance it or its frames would share one name.
    void nextFrame() { ++count; }
};

// An odd width: rows of 3 * 641 bytes are not 4-byte aligned.
class Recorder : public EngineTest {
protected:
    int contextWidth() const override { return 641; }
    int contextHeight() const override { return 360; }
    void SetUp() override
    {
        EngineTest::SetUp();
        before = fs::current_path();
        fs::current_path(work.path());
        // Changing directory does not update PWD, so it is set to match by hand.
        setenv("PWD", work.path().c_str(), 1);
        engine = std::make_unique<RecorderEngine>(testSettings(), Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
        // The record constructor starts at 640 by 360; the odd width needs this resize.
        engine->Lumora_resetGL(641, 360);
    }
    void TearDown() override
    {
        // The engine goes while the base fixture is still set up and its working directory is
        // still current.
        engine.reset();
        fs::current_path(before);
        EngineTest::TearDown();
    }
    // Left half red, right half blue, the bottom 10 rows green.
    void drawPattern()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, 641, 360);
        glEnable(GL_SCISSOR_TEST);
        // GL counts rows from the bottom, so y 0 to 9 is the bottom band. Green comes last because
        // it overwrites both halves; 320 + 321 columns make 641.
        const struct { int x, y, w, h; float r, g, b; } parts[] = {
            {0, 0, 320, 360, 1, 0, 0}, {320, 0, 321, 360, 0, 0, 1}, {0, 0, 641, 10, 0, 1, 0}};
        for (const auto& p : parts) {
            glScissor(p.x, p.y, p.w, p.h);
            glClearColor(p.r, p.g, p.b, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        // Scissor state stays in the context and would clip later drawing.
        glDisable(GL_SCISSOR_TEST);
    }

    TempDir work{"lumora-recorder"};
    fs::path before;
    std::unique_ptr<RecorderEngine> engine;
};

TEST_F(Recorder, ThreeFramesMakeAWholeRecording)
{
    engine->settings().concatFilename = "frames.lst";
    engine->toggleRecording();
    ASSERT_TRUE(engine->settings().wantToWrite);
    const fs::path folder = work.path() / engine->folder();
    EXPECT_EQ(engine->folder().rfind("recordings/recording_", 0), 0u);
    drawPattern();
    for (int i = 0; i < 3; ++i) {
        engine->nextFrame();
        engine->writeToFile();
    }
    engine->toggleRecording(); // waits for the writers
    EXPECT_FALSE(engine->settings().wantToWrite);
    EXPECT_FALSE(engine->listOpen());

    std::ifstream list(folder / "frames.lst");
    std::vector<std::string> lines;
    for (std::string line; std::getline(list, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u);
    int images = 0;
    for (const auto& entry : fs::directory_iterator(folder / "frames")) {
        ++images;
        SCOPED_TRACE(entry.path().string());
        // An 18-byte TGA header plus 692280 bytes of pixels. Rows padded to 4 bytes would take
        // 1924 bytes instead of 1923 and add 360 to the size.
        EXPECT_EQ(fs::file_size(entry.path()), 18u + 641u * 360u * 3u);
        int w = 0, h = 0, n = 0;
        uint8_t* rgb = stbi_load(entry.path().c_str(), &w, &h, &n, 3);
        ASSERT_NE(rgb, nullptr);
        ASSERT_EQ(w, 641);
        ASSERT_EQ(h, 360);
        // stb_image gives the top row first: the green band is at the bottom.
        auto at = [&](int x, int yFromTop) { return rgb + (size_t(yFromTop) * w + x) * 3; };
        // The probes sit on the edges: column 319 is the last red one and 320 the first blue, and
        // row 350 from the top is the first green one (360 - 10). Skewed rows, swapped channels or
        // a flipped image would miss these colours.
        const struct { int x, y; uint8_t r, g, b; } probes[] = {
            {5, 5, 255, 0, 0}, {319, 300, 255, 0, 0}, {320, 5, 0, 0, 255}, {640, 200, 0, 0, 255},
            {5, 355, 0, 255, 0}, {640, 350, 0, 255, 0},
        };
        for (const auto& p : probes) {
            const uint8_t* px = at(p.x, p.y);
            EXPECT_EQ(px[0], p.r) << p.x << "," << p.y;
            EXPECT_EQ(px[1], p.g) << p.x << "," << p.y;
            EXPECT_EQ(px[2], p.b) << p.x << "," << p.y;
        }
        stbi_image_free(rgb);
    }
    EXPECT_EQ(images, 3);
    struct stat st {};
    ASSERT_EQ(stat((folder / "encode.command").c_str(), &st), 0);
    // The mask compares the owner and group bits and ignores those for others.
    EXPECT_EQ(st.st_mode & 0770, 0770u);
    std::ifstream script(folder / "encode.command");
    std::string first, second, third;
    std::getline(script, first);
    std::getline(script, second);
    std::getline(script, third);
    EXPECT_EQ(first, "#!/bin/sh");
    EXPECT_EQ(second, "cd '" + work.path().string() + "/" + engine->folder() + "'");
    EXPECT_NE(third.find(" -i 'frames.lst' "), std::string::npos) << third;
}

TEST_F(Recorder, FramesFromTheFrameDriverAreNamedByTheFrameCount)
{
    engine->toggleRecording();
    for (int i = 0; i < 4; ++i)
        engine->renderFrame();
    engine->toggleRecording();
    const fs::path frames = work.path() / engine->folder() / "frames";
    // The first frame after construction (count 0) is never recorded.
    for (int k = 1; k < 4; ++k)
        EXPECT_TRUE(fs::exists(frames / ("frame_" + std::to_string(k) + ".tga"))) << k;
    EXPECT_FALSE(fs::exists(frames / "frame_0.tga"));
}

// Each recorded frame is the composited window image as the frame left it, not the
// pass-1 image that shares the back buffer's corner before pass 2 draws over it.
TEST_F(Recorder, RecordedFramesAreTheWindowTheFrameShowed)
{
    engine->toggleRecording();
    std::vector<std::vector<uint8_t>> windows;
    for (int i = 0; i < 4; ++i) {
        engine->renderFrame();
        windows.push_back(gl().readPixels());
    }
    engine->toggleRecording();
    const fs::path frames = work.path() / engine->folder() / "frames";
    for (int k = 1; k < 4; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        int w = 0, h = 0, n = 0;
        uint8_t* rgb = stbi_load((frames / ("frame_" + std::to_string(k) + ".tga")).c_str(), &w, &h, &n, 3);
        ASSERT_NE(rgb, nullptr);
        ASSERT_EQ(w, 641);
        ASSERT_EQ(h, 360);
        const std::vector<uint8_t>& window = windows[static_cast<size_t>(k)];
        size_t lit = 0, differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* recorded = rgb + (static_cast<size_t>(h - 1 - y) * w + x) * 3; // top row first
                const uint8_t* shown = &window[(static_cast<size_t>(y) * w + x) * 4];
                differ += recorded[0] != shown[0] || recorded[1] != shown[1] || recorded[2] != shown[2];
                lit += shown[0] + shown[1] + shown[2] > 30;
            }
        stbi_image_free(rgb);
        EXPECT_EQ(differ, 0u);
        EXPECT_GT(lit, 1000u) << "the frame shows something";
    }
}

TEST_F(Recorder, RecordingsInOneSecondGetTheirOwnFolders)
{
    // Two recordings without frames, started back to back, so a name made from the time in seconds
    // alone would usually collide.
    engine->toggleRecording();
    const std::string first = engine->folder();
    engine->toggleRecording();
    engine->toggleRecording();
    const std::string second = engine->folder();
    engine->toggleRecording();
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::is_directory(work.path() / first / "frames"));
    EXPECT_TRUE(fs::is_directory(work.path() / second / "frames"));
}

TEST_F(Recorder, SwitchedOnByTheSettingsStartsWithTheFirstFrame)
{
    // Setting the flag directly bypasses toggleRecording, so renderFrame has to open the folder
    // and the list itself.
    engine->settings().wantToWrite = true; // as "Want to Write" in the configuration file
    engine->renderFrame();
    engine->renderFrame();
    EXPECT_TRUE(engine->listOpen());
    engine->toggleRecording();
    EXPECT_TRUE(fs::exists(work.path() / engine->folder() / "frames" / "frame_1.tga"));
}

// The first frame of a recording is listed with its time on screen, as every later one:
// from the frame before it to its own, whether the settings switched recording on before
// the first frame or the key did between two frames.
TEST_F(Recorder, TheFirstFrameListedLastsAsLongAsItWasShown)
{
    lumora::test::FakeClock clock;
    struct Case {
        const char* name;
        bool fromSettings;
        int keyAtMs; // when the key switches recording on, in the 25 ms before a frame
    } cases[] = {{"settings", true, 0}, {"key", false, 10}, {"key just before a frame", false, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_unique<RecorderEngine>(testSettings(), Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
        engine->Lumora_resetGL(64, 36);
        engine->settings().wantToWrite = c.fromSettings;
        for (int i = 0; i < 6; ++i) {
            if (i == 3 && !c.fromSettings) {
                clock.advanceMs(c.keyAtMs);
                engine->toggleRecording();
                clock.advanceMs(25 - c.keyAtMs);
            } else {
                clock.advanceMs(25);
            }
            engine->renderFrame();
        }
        engine->toggleRecording();
        ASSERT_FALSE(engine->settings().wantToWrite);

        std::istringstream list(lumora::test::readFile((work.path() / engine->folder() / "concat.txt").string()));
        std::vector<std::string> durations;
        for (std::string file, duration; std::getline(list, file) && std::getline(list, duration);)
            durations.push_back(duration);
        // The settings record frames 1 to 5 (never frame 0), the key frames 3 to 5.
        EXPECT_EQ(durations, std::vector<std::string>(c.fromSettings ? 5 : 3, "duration 0.02500"));
    }
}

TEST_F(Recorder, AFolderThatCannotBeMadeSwitchesRecordingOff)
{
    // The temporary stream closes at the end of the statement. A plain file with the folder's name
    // then blocks creating anything below it.
    std::ofstream(work.path() / "recordings") << "a file where the folder should be";
    engine->toggleRecording();
    EXPECT_FALSE(engine->settings().wantToWrite);
    EXPECT_FALSE(engine->listOpen());
    engine->settings().wantToWrite = true;
    engine->renderFrame();
    engine->renderFrame(); // tries once, then stays off
    EXPECT_FALSE(engine->settings().wantToWrite);
}

// Files may grow only to `bytes` while the object lives (writes past it fail with EFBIG,
// as on a full disk). SIGXFSZ is ignored for the test's own files under the limit (the
// captured standard error); the recorder's writes need no such help (TgaWriter and
// FrameList tests).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit small = old_;
        small.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
    bool ok_ = false;
};

TEST_F(Recorder, AFullDiskStopsTheRecordingAndWhatWasWrittenStaysPlayable)
{
    struct Case {
        const char* name;
        rlim_t limit;
        int side;     // frames of side x side pixels ...
        int grownAt;  // ... until this frame, from which they are grownSide wide
        int grownSide;
    } cases[] = {
        // The frames outgrow the space left; the list has room.
        {"images", 2000, 16, 10, 32},
        // The list outgrows it, part way through an entry; the 210-byte frames fit.
        {"list", 1000, 8, 0, 8},
    };
    lumora::test::FakeClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->settings().windowWidth = engine->settings().windowHeight = c.side;
        engine->toggleRecording();
        ASSERT_TRUE(engine->settings().wantToWrite);
        const fs::path folder = work.path() / engine->folder();
        const int firstFrame = engine->frames() + 1;
        const int frames = 60;
        testing::internal::CaptureStderr();
        {
            FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.ok());
            for (int i = 1; i <= frames && engine->settings().wantToWrite; ++i) {
                if (i == c.grownAt)
                    engine->settings().windowWidth = engine->settings().windowHeight = c.grownSide;
                clock.advanceMs(20);
                engine->nextFrame();
                engine->writeToFile();
            }
            if (engine->settings().wantToWrite)
                engine->toggleRecording();
        }
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(engine->settings().wantToWrite);
        EXPECT_FALSE(engine->listOpen());

        // One message, saying that recording stopped.
        size_t messages = 0;
        for (size_t at = errors.find("[Lumora]"); at != std::string::npos; at = errors.find("[Lumora]", at + 1))
            ++messages;
        EXPECT_EQ(messages, 1u) << errors;
        EXPECT_NE(errors.find("recording stopped"), std::string::npos) << errors;

        // The list is whole entries naming whole images, from the first recorded frame on,
        // and lasts from the start of the recording to its last listed frame.
        const std::string list = lumora::test::readFile((folder / "concat.txt").string());
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.back(), '\n');
        std::istringstream lines(list);
        std::string file, duration;
        int listed = 0, last = 0;
        double total = 0;
        while (std::getline(lines, file)) {
            ASSERT_TRUE(std::getline(lines, duration)) << "the list ends inside an entry";
            ASSERT_EQ(file.rfind("file frames/frame_", 0), 0u) << file;
            ASSERT_EQ(duration.rfind("duration ", 0), 0u) << duration;
            const fs::path image = folder / file.substr(5);
            ASSERT_TRUE(fs::exists(image)) << image;
            const int side = fs::file_size(image) == 18u + c.side * c.side * 3u ? c.side : c.grownSide;
            EXPECT_EQ(fs::file_size(image), 18u + side * side * 3u);
            last = std::stoi(file.substr(18));
            EXPECT_EQ(last, firstFrame + listed);
            total += std::stod(duration.substr(9));
            ++listed;
        }
        EXPECT_GT(listed, 5);
        EXPECT_LT(listed, frames);
        EXPECT_NEAR(total, (last - firstFrame + 1) * 0.020, 1e-4);
    }
}

TEST_F(Recorder, AFrameListNameWithAPathIsRefused)
{
    // Taken relative to the recording's folder, this name would land in recordings/outside.txt,
    // the path checked below. The default name is used instead.
    engine->settings().concatFilename = "../outside.txt";
    engine->toggleRecording();
    EXPECT_TRUE(fs::exists(work.path() / engine->folder() / "concat.txt"));
    EXPECT_FALSE(fs::exists(work.path() / "recordings" / "outside.txt"));
    engine->toggleRecording();
}

} // namespace
