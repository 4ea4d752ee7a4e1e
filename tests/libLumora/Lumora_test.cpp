// The engine's life: both constructors and what they take from a file or a record, the
// reset family, a new renderer at run time, reading settings into a running engine and
// the destruction order with a transition under way.
#include "ConfigFile.hpp"
#include "support/EngineHarness.hpp"
#include "support/FakeClock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

using namespace lumora::test;

namespace {

using EngineLife = EngineTest;

} // namespace

// Builds engines from a settings record or a configuration file, changes them while they run, and
// compares the copies of a value held by the settings, the renderer, the beat detector and the
// preset contexts, which need not agree. Flags of 0 let the constructor scan the preset folder;
// other tests switch that off and fill the playlist by hand where they need one. A cursor equal to
// the playlist size means that no entry is shown. Preset folders and fake clocks are declared
// before the engine so that they outlive it.
TEST_F(EngineLife, RecordConstructorRunsAt640By360AndKeepsItsOwnRecordingDefaults)
{
    PresetFolder folder;
    folder.addPreset("a");
    Lumora::Settings s = testSettings();
    // The values set from here on differ from what the engine is expected to end up with or from
    // its defaults, so the checks can tell a setting that was taken from one that was ignored.
    s.windowWidth = 1000;
    s.windowHeight = 700;
    s.presetPath = folder.path();
    s.wantToWrite = true;
    s.concatFilename = "frames.lst";
    s.defaultAudioDevice = "Line In";
    s.aspectCorrection = false;
    s.beatSensitivity = 2.5f;
    EngineProbe engine(s, 0);

    EXPECT_EQ(engine.settings().windowWidth, 640);
    EXPECT_EQ(engine.settings().windowHeight, 360);
    EXPECT_EQ(engine.rend().vw, 640);
    EXPECT_EQ(engine.rend().vh, 360);
    EXPECT_EQ(engine.rend().texsizeX, 624);
    EXPECT_FALSE(engine.settings().wantToWrite);
    EXPECT_EQ(engine.settings().concatFilename, "concat.txt");
    EXPECT_EQ(engine.settings().defaultAudioDevice, "Microphone");
    // Stored, but the renderer keeps its own flag.
    EXPECT_FALSE(engine.settings().aspectCorrection);
    EXPECT_TRUE(engine.rend().correction);
    EXPECT_FLOAT_EQ(engine.beat().beatSensitivity, 2.5f);

    // The folder was scanned; no entry is shown yet.
    EXPECT_EQ(engine.getPlaylistSize(), 1u);
    EXPECT_EQ(engine.cursor(), 1u);
    EXPECT_FALSE(engine.presetPositionValid());
    // The only playlist entry is called "a", so this name belongs to what the renderer shows
    // before any entry is selected.
    EXPECT_EQ(engine.rend().m_presetName, "Quenby & Talvik - Feedback (Lumora idle HDR mix)");
    EXPECT_EQ(engine.context().fps, 60);
    EXPECT_EQ(engine.context2().fps, 60);
}

TEST_F(EngineLife, FlagBitZeroLeavesThePlaylistEmpty)
{
    PresetFolder folder;
    folder.addPreset("a");
    folder.addPreset("b");
    Lumora::Settings s = testSettings();
    // The path holds two presets, so an empty playlist below is due to the flag and not to an
    // empty folder.
    s.presetPath = folder.path();
    EngineProbe engine(s, Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
    EXPECT_EQ(engine.getPlaylistSize(), 0u);
    EXPECT_EQ(engine.cursor(), 0u);
    engine.selectNext(true); // nothing to switch to
    EXPECT_TRUE(engine.switched.empty());
}

TEST_F(EngineLife, FileConstructorReadsTheFileAndAppliesAspectCorrection)
{
    PresetFolder folder;
    folder.addPreset("x");
    TempDir dir;
    const std::string config = dir.file("config.inp", "Mesh X = 20\nMesh Y = 10\nFPS = 50\n"
                                                      "Window Width = 320\nWindow Height = 200\n"
                                                      "Aspect Correction = no\nBeat Sensitivity = 3\n"
                                                      "Preset Path = " + folder.path() + "\n")
                                   .string();
    // Capture starts before the constructor prints, and the inner block destroys the engine before
    // the text is collected.
    testing::internal::CaptureStdout();
    {
        EngineProbe engine(config, 0);
        EXPECT_EQ(engine.settings().meshX, 20);
        EXPECT_EQ(engine.settings().fps, 50);
        // Unlike the record constructor, this one takes the window size it is given.
        EXPECT_EQ(engine.settings().windowWidth, 320);
        EXPECT_EQ(engine.rend().vw, 320);
        EXPECT_EQ(engine.rend().vh, 200);
        EXPECT_EQ(engine.rend().mesh.width, 20);
        // Here the setting reaches the renderer, while the record constructor only stores it.
        EXPECT_FALSE(engine.rend().correction);
        EXPECT_FLOAT_EQ(engine.beat().beatSensitivity, 3.0f);
        EXPECT_EQ(engine.context().fps, 50);
        EXPECT_EQ(engine.getPlaylistSize(), 1u);
        // Defaults of the file, not of the record.
        EXPECT_FALSE(engine.settings().hardCutsEnabled);
        EXPECT_FLOAT_EQ(engine.settings().hardCutSensitivity, 1.0f);
        EXPECT_EQ(engine.getSettings(), Lumora::settingsText(engine.settings()));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[Lumora] config file: " + config + "\n"), std::string::npos);
    EXPECT_NE(out.find("\nCompiled APIs:\n"), std::string::npos);
}

TEST_F(EngineLife, MissingFileThrowsAndLeavesNothingBehind)
{
    // A constructor that throws gets no destructor call; only the bases and members already built
    // are unwound.
    EXPECT_THROW(EngineProbe("/nonexistent/config.inp", 0), ConfigFile::file_not_found);
}

TEST_F(EngineLife, ResetsAndTitle)
{
    FakeClock clock;
    EngineProbe engine(testSettings(), Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
    for (int i = 0; i < 3; ++i)
        engine.renderFrame();
    EXPECT_EQ(engine.frames(), 3);
    // This changes the stored setting alone; the beat detector takes the value over at the reset.
    engine.settings().beatSensitivity = 4.0f;
    engine.Lumora_reset();
    EXPECT_EQ(engine.frames(), 0);
    EXPECT_FLOAT_EQ(engine.beat().beatSensitivity, 4.0f);

    testing::internal::CaptureStderr();
    engine.Lumora_resetGL(0, 100); // refused: drawing goes on at the last size
    EXPECT_NE(testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
    EXPECT_EQ(engine.rend().vw, 640);
    engine.Lumora_resetGL(400, 300);
    EXPECT_EQ(engine.rend().vw, 400);
    EXPECT_EQ(engine.settings().windowHeight, 300);

    engine.Lumora_setTitle("Night Drive");
    EXPECT_EQ(engine.rend().title, "Night Drive");
    EXPECT_EQ(engine.rend().drawtitle, 1);
    // Cleared by hand as a marker: if setting the same title again counted as a change, the flag
    // would go back to 1.
    engine.rend().drawtitle = 0;
    engine.Lumora_setTitle("Night Drive");
    EXPECT_EQ(engine.rend().drawtitle, 0);
    engine.renderFrame();
    EXPECT_EQ(glErrors(), "");
}

// A size beyond what GL can draw is brought to its limits, with a message, and frames go
// on at the size the renderer really has.
TEST_F(EngineLife, ResizeBeyondTheGLLimitsIsClampedWithAMessage)
{
    GLint maxTexture = 0;
    GLint maxViewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
    const int limitX = std::min(maxTexture, maxViewport[0]);
    const int limitY = std::min(maxTexture, maxViewport[1]);

    FakeClock clock;
    PresetFolder folder;
    EngineProbe engine(testSettings(), Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
    addTestPresets(engine, folder, 1);
    engine.selectNext(true); // a border: lit at the window's left and bottom edges
    // One side at a time, so the textures stay small. The context's framebuffer holds the
    // lower-left corner of the window; shown upside down, a tall image puts there what
    // pass 1 could not draw, so only wide sizes are looked at.
    struct Case { int w, h, wantW, wantH; bool looked; };
    const Case cases[] = {{limitX + 3616, 100, limitX, 100, true}, {100, limitY + 3616, 100, limitY, false},
                          {limitX, 120, limitX, 120, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        testing::internal::CaptureStderr();
        engine.Lumora_resetGL(c.w, c.h);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.w != c.wantW || c.h != c.wantH) {
            EXPECT_NE(err.find(std::to_string(c.w) + " x " + std::to_string(c.h)), std::string::npos) << err;
            EXPECT_NE(err.find("GL limit"), std::string::npos) << err;
        } else {
            EXPECT_EQ(err.find("GL limit"), std::string::npos) << err;
        }
        EXPECT_EQ(engine.rend().vw, c.wantW);
        EXPECT_EQ(engine.rend().vh, c.wantH);
        EXPECT_EQ(engine.settings().windowWidth, c.wantW);
        EXPECT_EQ(engine.settings().windowHeight, c.wantH);
        clock.advanceMs(20);
        engine.renderFrame();
        EXPECT_EQ(glErrors(), "");
        if (c.looked) {
            EXPECT_TRUE(pictureShows(gl()));
        }
    }
}

// The playlist scan and the texture scans of every renderer size change walk the same
// preset folder: a missing one is said once, not at every walk. Once the folder has been
// found, its going missing again is news and is said again.
TEST_F(EngineLife, AMissingPresetFolderIsSaidOnceWhileItIsMissing)
{
    TempDir dir;
    const std::string folder = (dir.path() / "presets").string();
    const std::string said = folder + "  scan error: ENOENT error. The path \"" + folder +
                             " \" probably does not exist. \"man open\" for more info.\n";
    Lumora::Settings s = testSettings();
    s.presetPath = folder;
    testing::internal::CaptureStderr();
    EngineProbe engine(s, 0);
    engine.Lumora_resetGL(320, 200);
    engine.Lumora_resetTextures();
    engine.changeTextureSize(256);
    engine.Lumora_resetGL(640, 360);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), said);

    std::filesystem::create_directory(folder);
    testing::internal::CaptureStderr();
    engine.Lumora_resetGL(320, 200);
    std::filesystem::remove(folder);
    engine.Lumora_resetGL(640, 360);
    engine.Lumora_resetGL(320, 200);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
}

// The renderer calls the engine's console hook after every composite output; a renderer
// made at run time is wired the same way.
TEST_F(EngineLife, RendererReachesTheConsoleHook)
{
    EngineProbe engine(testSettings(), Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
    EXPECT_TRUE(static_cast<bool>(engine.rend().refreshConsole));
    int calls = 0;
    // Replaces the engine's own hook with a counter, so two frames must give two calls. The last
    // check asks only whether the new renderer has a hook, not which one.
    engine.rend().refreshConsole = [&] { ++calls; };
    engine.renderFrame();
    engine.renderFrame();
    EXPECT_EQ(calls, 2);
    engine.changeTextureSize(1024);
    EXPECT_TRUE(static_cast<bool>(engine.rend().refreshConsole));
}

TEST_F(EngineLife, NewTextureSizeKeepsPipelineLockTitleAndMenu)
{
    PresetFolder folder;
    EngineProbe engine(testSettings(), Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
    addTestPresets(engine, folder, 12);
    // The menu shows pages of ten, so position 11 of 12 presets falls on the second page, which
    // holds entries 10 and 11. That gives the two list entries expected after the change.
    engine.selectPreset(11, true);
    engine.setPresetLock(true);
    engine.Lumora_setTitle("Title");
    engine.rend().showmenu = true;
    engine.populatePresetMenu();
    // The touch adds one waveform to the renderer, which must be carried over too.
    engine.touch(0.5f, 0.5f, 1, 1);
    // Kept for its address alone; it must not be dereferenced once the renderer has been replaced.
    const Renderer* before = &engine.rend();

    engine.changeTextureSize(256);
    EXPECT_NE(&engine.rend(), before);
    EXPECT_EQ(engine.settings().textureSize, 256);
    // The active preset is not replaced, so the new renderer has to point at that preset's
    // existing pipeline.
    EXPECT_EQ(engine.rend().currentPipe, &engine.active()->pipeline());
    EXPECT_EQ(engine.rend().texsizeX, 624); // sized, ready to draw
    EXPECT_TRUE(engine.isPresetLocked());
    EXPECT_EQ(engine.rend().title, "Title");
    EXPECT_TRUE(engine.rend().showmenu);
    ASSERT_EQ(engine.rend().m_presetList.size(), 2u);
    EXPECT_EQ(engine.rend().m_presetList[1].id, 11);
    EXPECT_EQ(engine.rend().m_presetName, engine.active()->name());
    EXPECT_EQ(engine.rend().waveformList.size(), 1u);

    engine.renderFrame();
    EXPECT_TRUE(pictureShows(gl()));
    EXPECT_EQ(glErrors(), "");
}

TEST_F(EngineLife, ReadSettingsRebuildsTheRunningEngine)
{
    PresetFolder folder;
    folder.addPreset("a");
    folder.addPreset("b");
    EngineProbe engine(testSettings(), 0); // no folder yet
    // One frame is drawn first, so the settings arrive at an engine already in use.
    engine.renderFrame();
    EXPECT_EQ(engine.getPlaylistSize(), 0u);

    Lumora::Settings s = testSettings();
    s.meshX = 24;
    s.meshY = 18;
    s.fps = 30;
    s.windowWidth = 320;
    s.windowHeight = 240;
    s.presetPath = folder.path();
    s.aspectCorrection = false;
    s.wantToWrite = true; // not taken from a record
    engine.readSettings(s);

    EXPECT_EQ(engine.rend().mesh.width, 24);
    // A running engine takes the record's window size, although the record constructor does not.
    EXPECT_EQ(engine.rend().vw, 320);
    EXPECT_EQ(engine.rend().vh, 240);
    EXPECT_EQ(engine.context().fps, 30);
    EXPECT_FALSE(engine.settings().aspectCorrection);
    EXPECT_FALSE(engine.settings().wantToWrite);
    EXPECT_EQ(engine.getPlaylistSize(), 2u); // the record's folder scanned
    EXPECT_EQ(engine.cursor(), 2u);

    // From the position past the end (2 of 2), the next step wraps to entry 0.
    engine.selectNext(true);
    EXPECT_EQ(engine.cursor(), 0u);
    engine.renderFrame();
    EXPECT_TRUE(pictureShows(gl()));
    EXPECT_EQ(glErrors(), "");
}

// The worker stops first; then the incoming preset, then the one on screen, and only
// then the factory that made them closes the library.
TEST_F(EngineLife, DestroyedMidTransitionInOrder)
{
    FakeClock clock;
    PresetFolder folder;
    std::vector<std::string> urls;
    {
        EngineProbe engine(testSettings(), Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
        urls = addTestPresets(engine, folder, 2);
        // The hard cut puts preset 0 on screen; the soft one then loads preset 1 beside it, so two
        // presets are alive when the engine is destroyed.
        engine.selectPreset(0, true);
        engine.selectPreset(1, false);
        clock.advanceMs(500);
        engine.renderFrame();
        ASSERT_TRUE(engine.keeper().IsSmoothing());
        ASSERT_NE(engine.incoming(), nullptr);
        // Cleared as the last step of the block, so the log holds nothing but what the destructor
        // causes.
        TestPresetLog::clear();
    }
    const std::vector<PresetEvent> events = TestPresetLog::events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].what + " " + events[0].url, "destroy " + urls[1]);
    EXPECT_EQ(events[1].what + " " + events[1].url, "destroy " + urls[0]);
    // The presets' destructors are code inside the library, so closing it any earlier would leave
    // them calling unmapped memory.
    EXPECT_EQ(events[2].what, "unload");
}
