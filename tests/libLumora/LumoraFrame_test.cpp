// The frame driver against a fake clock: automatic soft changes, promotion of the
// incoming preset, beat-triggered hard cuts, the preset lock, the measured fps, failed
// automatic changes, and a folder where every other preset is broken.
#include "support/EngineHarness.hpp"
#include "support/FakeClock.hpp"

#include "PCM.hpp"
#include "Renderer/Border.hpp"
#include "Renderer/Pipeline.hpp"
#include "Renderer/RenderItem.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <regex>

using namespace lumora::test;

namespace {

using EngineFrame = EngineTest;

// Renders of one preset, in order.
std::vector<PresetEvent> rendersOf(const std::string& url)
{
    std::vector<PresetEvent> out;
    for (const PresetEvent& e : TestPresetLog::events("render")) {
        if (e.url == url)
            out.push_back(e);
    }
    return out;
}

void feed(Lumora& engine, float amplitude)
{
    std::vector<float> samples(2048);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * std::sin(0.05f * static_cast<float>(i));
    engine.pcm()->addPCMfloat(samples.data(), samples.size());
}

using Pixel = std::array<int, 3>;

Pixel centrePixel(const GlContext& gl)
{
    const std::vector<uint8_t> rgba = gl.readPixels();
    const size_t at = (static_cast<size_t>(gl.height() / 2) * gl.width() + gl.width() / 2) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2]};
}

// The colour of the test preset's full-screen border, in 8-bit levels.
Pixel borderColour(Preset& preset)
{
    const auto* border = static_cast<const Border*>(preset.pipeline().drawables.at(0));
    auto level = [](float v) { return static_cast<int>(std::lround(v * 255.0f)); };
    return {level(border->outer_r), level(border->outer_g), level(border->outer_b)};
}

void expectNear(const Pixel& actual, const Pixel& expected, double tolerance)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c;
}

size_t countMatches(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST_F(EngineFrame, SoftChangeWhenTheDurationIsUpThenPromotionPastRatioOne)
{
    FakeClock clock;
    Lumora::Settings s = testSettings();
    s.presetDuration = 5;
    s.smoothPresetDuration = 2;
    PresetFolder folder;
    EngineProbe engine(s, Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
    const std::vector<std::string> urls = addTestPresets(engine, folder, 3);
    engine.selectPreset(0, true);
    engine.switched.clear();

    clock.advanceMs(4999);
    engine.renderFrame();
    EXPECT_TRUE(engine.switched.empty());
    expectNear(centrePixel(gl()), borderColour(*engine.active()), 1);

    // The first frame whose progress reaches 1 starts the change, and the same frame
    // already cross-fades: the incoming preset renders on the worker at ratio 0.
    clock.advanceMs(1);
    engine.renderFrame();
    EXPECT_FLOAT_EQ(engine.context().progress, 1.0f);
    ASSERT_EQ(engine.switched.size(), 1u);
    EXPECT_FALSE(engine.switched[0].hardCut);
    EXPECT_EQ(engine.switched[0].index, 1u);
    ASSERT_NE(engine.incoming(), nullptr);
    EXPECT_EQ(engine.incoming()->name(), urls[1]);
    EXPECT_TRUE(engine.keeper().IsSmoothing());
    std::vector<PresetEvent> renders = rendersOf(urls[1]);
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_NE(renders[0].thread, std::this_thread::get_id());
    EXPECT_EQ(renders[0].context.frame, 1);
    EXPECT_FLOAT_EQ(renders[0].context.time, 5.0f);
    EXPECT_FLOAT_EQ(renders[0].context.presetStartTime, 5.0f);
    EXPECT_FLOAT_EQ(renders[0].context.progress, 0.0f);
    EXPECT_EQ(renders[0].context.fps, 60);
    // The outgoing preset goes on rendering on the main thread.
    const std::vector<PresetEvent> outgoing = rendersOf(urls[0]);
    ASSERT_FALSE(outgoing.empty());
    EXPECT_EQ(outgoing.back().thread, std::this_thread::get_id());
    EXPECT_FLOAT_EQ(outgoing.back().context.progress, 1.0f);

    // Ratio 0.5: both borders drawn, the outgoing at alpha 0.5 under the incoming at 0.5;
    // the presets' items are back at full alpha after the frame.
    clock.advanceMs(1000);
    engine.renderFrame();
    const Pixel a = borderColour(*engine.active());
    const Pixel b = borderColour(*engine.incoming());
    Pixel expected;
    for (int c = 0; c < 3; ++c)
        expected[c] = static_cast<int>(std::lround(0.5 * b[c] + 0.25 * a[c]));
    expectNear(centrePixel(gl()), expected, 2);
    EXPECT_FLOAT_EQ(engine.incoming()->pipeline().drawables[0]->masterAlpha, 1.0f);
    EXPECT_FLOAT_EQ(engine.active()->pipeline().drawables[0]->masterAlpha, 1.0f);

    // Exactly 1: still cross-fading.
    clock.advanceMs(1000);
    engine.renderFrame();
    ASSERT_NE(engine.incoming(), nullptr);
    renders = rendersOf(urls[1]);
    ASSERT_EQ(renders.size(), 3u);
    EXPECT_EQ(renders[2].context.frame, 3);
    EXPECT_FLOAT_EQ(renders[2].context.time, 7.0f);
    EXPECT_NEAR(renders[2].context.progress, 2.0 / 5, 1e-6);

    // Past 1: the incoming preset is the one on screen, with its own timing, rendered
    // by the main thread.
    clock.advanceMs(1);
    engine.renderFrame();
    EXPECT_EQ(engine.incoming(), nullptr);
    ASSERT_NE(engine.active(), nullptr);
    EXPECT_EQ(engine.active()->name(), urls[1]);
    EXPECT_FALSE(engine.keeper().IsSmoothing());
    expectNear(centrePixel(gl()), borderColour(*engine.active()), 1);
    renders = rendersOf(urls[1]);
    ASSERT_EQ(renders.size(), 4u);
    EXPECT_EQ(renders[3].thread, std::this_thread::get_id());
    EXPECT_EQ(renders[3].context.frame, 4);
    EXPECT_FLOAT_EQ(renders[3].context.presetStartTime, 5.0f);
    // The context was filled before the promotion, while the transition still ran.
    EXPECT_FLOAT_EQ(renders[3].context.progress, 1.0f);
    clock.advanceMs(999);
    engine.renderFrame();
    renders = rendersOf(urls[1]);
    ASSERT_EQ(renders.size(), 5u);
    EXPECT_EQ(renders[4].context.frame, 5);
    EXPECT_NEAR(renders[4].context.progress, 3.0 / 5, 1e-6);
    EXPECT_EQ(glErrors(), "");
}

// A host that draws the two passes itself gets the merged pipeline during a transition
// and null otherwise; the end call restores the items and counts the frame.
TEST_F(EngineFrame, SeparatePassesForAHost)
{
    FakeClock clock;
    PresetFolder folder;
    EngineProbe engine(testSettings(), Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
    addTestPresets(engine, folder, 2);
    engine.selectPreset(0, true);

    Pipeline target;
    EXPECT_EQ(engine.renderFrameOnlyPass1(&target), nullptr);
    engine.renderFrameOnlyPass2(nullptr, 0, 0, 0);
    engine.renderFrameEndOnSeparatePasses(nullptr);
    EXPECT_EQ(engine.frames(), 1);

    engine.selectNext(false);
    clock.advanceMs(500);
    Pipeline merged;
    ASSERT_EQ(engine.renderFrameOnlyPass1(&merged), &merged);
    EXPECT_EQ(merged.drawables.size(), 2u); // both borders
    EXPECT_TRUE(merged.staticPerPixel);
    engine.renderFrameOnlyPass2(&merged, 0, 0, 0);
    engine.renderFrameEndOnSeparatePasses(&merged);
    EXPECT_TRUE(merged.drawables.empty());
    EXPECT_FLOAT_EQ(engine.incoming()->pipeline().drawables[0]->masterAlpha, 1.0f);
    EXPECT_EQ(engine.frames(), 2);
    EXPECT_TRUE(pictureShows(gl()));

    testing::internal::CaptureStdout();
    engine.toggleFPS();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "current fps: 0.0\n");
    EXPECT_TRUE(engine.rend().showfps);
    EXPECT_EQ(glErrors(), "");
}

TEST_F(EngineFrame, HardCutOnALoudJumpOnlyStrictlyAfterTheHardCutDuration)
{
    struct Case {
        int elapsedMs;
        float sensitivity;
        bool locked;
        bool cuts;
    } cases[] = {
        {5000, 2.0f, false, false}, // the duration itself is not enough
        {5001, 2.0f, false, true},
        {5001, 1000.0f, false, false}, // the jump (at most 100) is below the sensitivity
        {5001, 2.0f, true, false},  // the lock stops beats too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsedMs);
        SCOPED_TRACE(c.sensitivity);
        FakeClock clock;
        Lumora::Settings s = testSettings();
        s.presetDuration = 60;
        s.hardCutsEnabled = true;
        s.hardCutDuration = 5;
        s.hardCutSensitivity = c.sensitivity;
        PresetFolder folder;
        EngineProbe engine(s, Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
        addTestPresets(engine, folder, 2);
        engine.setPresetLock(c.locked);
        for (int i = 0; i < 5; ++i) {
            feed(engine, 0.0f);
            engine.renderFrame();
        }
        clock.advanceMs(c.elapsedMs);
        feed(engine, 1.0f);
        engine.renderFrame();
        EXPECT_GT(engine.beat().vol - engine.beat().vol_old, 2.0f);
        EXPECT_EQ(engine.switched.size(), c.cuts ? 1u : 0u);
        if (c.cuts) {
            EXPECT_TRUE(engine.switched[0].hardCut);
            EXPECT_EQ(engine.cursor(), 0u);
            EXPECT_EQ(engine.incoming(), nullptr);
        }
    }
}

TEST_F(EngineFrame, PresetLockStopsTimedChangesButNotCommands)
{
    FakeClock clock;
    PresetFolder folder;
    EngineProbe engine(testSettings(), Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
    addTestPresets(engine, folder, 2);
    testing::internal::CaptureStdout();
    engine.setPresetLock(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Preset Locked");
    EXPECT_EQ(engine.rend().m_toastMessage, "Preset Locked");
    clock.advanceSeconds(100);
    engine.renderFrame();
    EXPECT_TRUE(engine.switched.empty());
    engine.selectNext(true);
    EXPECT_EQ(engine.switched.size(), 1u);
    engine.setPresetLock(false);
    EXPECT_EQ(engine.rend().m_toastMessage, "Unlocked");
    EXPECT_FALSE(engine.isPresetLocked());
}

TEST_F(EngineFrame, FpsMeasuredEveryHundredFrames)
{
    FakeClock clock;
    EngineProbe engine(testSettings(), Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
    for (int i = 1; i <= 100; ++i) {
        clock.advanceMs(10);
        engine.renderFrame();
        if (i == 99) {
            EXPECT_EQ(engine.getFPS(), 0.0f);
        }
    }
    // The first interval counts from the time keeper's start.
    EXPECT_FLOAT_EQ(engine.getFPS(), 99999.99f / 1000.0f);
    for (int i = 0; i < 100; ++i) {
        clock.advanceMs(20);
        engine.renderFrame();
    }
    EXPECT_FLOAT_EQ(engine.getFPS(), 99999.99f / 2000.0f);
    // A stopped clock keeps the last measurement instead of dividing by zero.
    for (int i = 0; i < 100; ++i)
        engine.renderFrame();
    EXPECT_FLOAT_EQ(engine.getFPS(), 99999.99f / 2000.0f);
    EXPECT_EQ(engine.getOutstandingFrames(), 1);
}

// A change that finds nothing that loads waits a whole interval before it tries again,
// instead of loading in every frame; the preset on screen keeps counting its frames,
// start time and progress meanwhile.
TEST_F(EngineFrame, FailedAutomaticChangeWaitsForTheNextInterval)
{
    for (bool shuffle : {false, true}) {
        SCOPED_TRACE(shuffle);
        FakeClock clock;
        Lumora::Settings s = testSettings();
        s.presetDuration = 5;
        s.shuffleEnabled = shuffle;
        PresetFolder folder;
        EngineProbe engine(s, Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
        for (const std::string& url : addTestPresets(engine, folder, 3))
            TestPresetLog::setFailing(url);
        testing::internal::CaptureStderr();
        for (int i = 0; i < 40; ++i) {
            clock.advanceMs(125);
            engine.renderFrame();
        }
        // Frame 40 reached 5 s and found nothing to change to.
        const size_t failures = engine.failed.size();
        EXPECT_EQ(failures, shuffle ? 10u : 11u);
        const int failedFrame = engine.context().frame;
        for (int i = 1; i <= 10; ++i) {
            clock.advanceMs(100);
            engine.renderFrame();
            EXPECT_EQ(engine.context().frame, failedFrame + i);
        }
        EXPECT_EQ(engine.failed.size(), failures);
        EXPECT_EQ(engine.context().presetStartTime, 0.0f);
        EXPECT_FLOAT_EQ(engine.context().progress, 6.0f / 5.0f);
        clock.advanceMs(4100);
        engine.renderFrame();
        EXPECT_EQ(engine.failed.size(), 2 * failures);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(engine.presetPositionValid()); // back where it was: nothing shown
    }
}

// Every other file of the folder is no preset (compiled or text): the picture never goes
// black, and each failed load is reported once, through the callback and on standard
// error.
TEST_F(EngineFrame, FolderWithBrokenPresetsKeepsThePicture)
{
    for (bool shuffle : {false, true}) {
        SCOPED_TRACE(shuffle);
        FakeClock clock;
        PresetFolder folder;
        std::vector<std::string> vanishing;
        for (int i = 0; i < 3; ++i) {
            folder.addPreset("a" + std::to_string(i));
            folder.addBroken("b" + std::to_string(i));
            folder.addTextPreset("t" + std::to_string(i), 0.3f * i, 0.8f, 0.2f);
            vanishing.push_back(folder.addTextPreset("broken" + std::to_string(i), 1, 1, 1));
        }
        Lumora::Settings s = testSettings();
        s.presetPath = folder.path();
        s.presetDuration = 1;
        s.smoothPresetDuration = 1;
        s.shuffleEnabled = shuffle;
        EngineProbe engine(s, 0);
        ASSERT_EQ(engine.getPlaylistSize(), 12u);
        for (const std::string& path : vanishing)
            std::filesystem::remove(path); // gone since the scan: cannot be read

        testing::internal::CaptureStderr();
        int blackFrames = 0;
        for (int frame = 0; frame < 200; ++frame) {
            clock.advanceMs(250);
            if (frame % 7 == 3)
                engine.selectNext(frame % 2 == 0);
            engine.renderFrame();
            if (!pictureShows(gl()))
                ++blackFrames;
        }
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(blackFrames, 0);
        EXPECT_GT(engine.failed.size(), 5u);
        EXPECT_GT(engine.switched.size(), 20u);
        EXPECT_EQ(countMatches(errors, "Could not switch to current preset: "), engine.failed.size());
        for (const EngineProbe::Failed& f : engine.failed) {
            EXPECT_EQ(f.message, "fake error");
            EXPECT_NE(engine.getPresetName(f.index).find('b'), std::string::npos) << f.index;
            // The report names the file and why it could not be made.
            EXPECT_NE(errors.find("Could not switch to current preset: " + engine.getPresetURL(f.index)),
                      std::string::npos)
                << engine.getPresetURL(f.index);
        }
        EXPECT_NE(errors.find("problem allocating target preset: "), std::string::npos) << errors;
        for (const EngineProbe::Switched& sw : engine.switched)
            EXPECT_EQ(engine.getPresetName(static_cast<unsigned>(sw.index)).find('b'), std::string::npos);
        EXPECT_EQ(glErrors(), "");
    }
}

// The shipped presets through the engine: scanned, cross-faded on the worker with their
// translated shaders, every frame showing a picture.
TEST_F(EngineFrame, ShippedPresetsPlayWithTransitions)
{
    FakeClock clock;
    Lumora::Settings s = testSettings();
    s.presetPath = std::string(LUMORA_SOURCE_DIR) + "/presets";
    s.presetDuration = 2;
    s.smoothPresetDuration = 1;
    EngineProbe engine(s, 0);
    ASSERT_GE(engine.getPlaylistSize(), 3u);
    // Until every preset has been switched to: the ones with shaders must keep them.
    testing::internal::CaptureStderr();
    int blackFrames = 0;
    for (int frame = 0; frame < 2000 && engine.switched.size() <= engine.getPlaylistSize(); ++frame) {
        clock.advanceMs(250);
        engine.renderFrame();
        if (!pictureShows(gl()))
            ++blackFrames;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(blackFrames, 0);
    EXPECT_TRUE(engine.failed.empty());
    EXPECT_GT(engine.switched.size(), engine.getPlaylistSize());
    for (const EngineProbe::Switched& sw : engine.switched)
        EXPECT_FALSE(sw.hardCut);
    EXPECT_EQ(err.find("problem setting pipeline"), std::string::npos) << err;
    EXPECT_EQ(err.find("HLSL(step"), std::string::npos) << err;
    EXPECT_EQ(glErrors(), "");
}
