// The transition worker under load (run under TSan): a long run with transitions every
// few frames, and two engines whose workers never wait on each other.
#include "support/EngineHarness.hpp"
#include "support/FakeClock.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace lumora::test;

namespace {

using EngineThread = EngineTest;

size_t workerRenders(std::thread::id main, std::set<std::thread::id>* workers = nullptr)
{
    size_t n = 0;
    for (const PresetEvent& e : TestPresetLog::events("render")) {
        if (e.thread != main) {
            ++n;
            if (workers)
                workers->insert(e.thread);
        }
    }
    return n;
}

} // namespace

// Every frame of a transition hands the incoming preset to the worker exactly once; the
// worker renders it with the second context, never the main thread's. Compiled test
// presets report their renders; text presets are in the mix for the race checks.
TEST_F(EngineThread, ThousandFramesWithTransitionsEveryFewFrames)
{
    FakeClock clock;
    Lumora::Settings s = testSettings();
    s.presetDuration = 1; // automatic changes too
    s.smoothPresetDuration = 1;
    s.shuffleEnabled = true;
    PresetFolder folder;
    EngineProbe engine(s, Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
    addTestPresets(engine, folder, 5);
    // Text presets too: their evaluation on the worker beside another on the main thread.
    for (int i = 0; i < 3; ++i) {
        const std::string name = "t" + std::to_string(i);
        engine.addPresetURL(folder.addTextPreset(name, 0.2f, 0.3f * i, 0.9f), name, {3, 3});
    }

    const std::thread::id main = std::this_thread::get_id();
    size_t mergedFrames = 0;
    size_t before = 0;
    for (int frame = 0; frame < 1000; ++frame) {
        clock.advanceMs(200); // five frames a transition, a new one every seventh
        if (frame % 7 == 0)
            engine.selectNext(false);
        engine.renderFrame();
        const size_t after = workerRenders(main);
        const bool merged = engine.keeper().IsSmoothing();
        const bool compiled = merged && engine.incoming()->name().find(".so") != std::string::npos;
        EXPECT_EQ(after - before, compiled ? 1u : 0u) << "frame " << frame;
        if (merged) {
            ++mergedFrames;
            EXPECT_EQ(engine.context2().frame, engine.keeper().PresetFrameB());
        }
        before = after;
    }
    std::set<std::thread::id> workers;
    workerRenders(main, &workers);
    EXPECT_EQ(workers.size(), 1u);
    EXPECT_GT(mergedFrames, 500u);
    size_t textSwitches = 0;
    for (const EngineProbe::Switched& sw : engine.switched)
        textSwitches += sw.index >= 5;
    EXPECT_GT(textSwitches, 20u);
    EXPECT_EQ(glErrors(), "");
}

TEST_F(EngineThread, TwoEnginesKeepTheirOwnWorkers)
{
    FakeClock clock;
    Lumora::Settings s = testSettings();
    s.smoothPresetDuration = 1;
    PresetFolder folder;
    EngineProbe first(s, Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
    EngineProbe second(s, Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
    addTestPresets(first, folder, 3);
    for (int i = 0; i < 3; ++i)
        second.addPresetURL(folder.addPreset("q" + std::to_string(i)), "q" + std::to_string(i), {3, 3});

    const std::thread::id main = std::this_thread::get_id();
    std::map<std::string, std::set<std::thread::id>> threadsByPreset;
    for (int frame = 0; frame < 200; ++frame) {
        clock.advanceMs(100);
        if (frame % 5 == 0) {
            first.selectNext(false);
            second.selectNext(false);
        }
        first.renderFrame();
        second.renderFrame();
    }
    for (const PresetEvent& e : TestPresetLog::events("render")) {
        if (e.thread != main)
            threadsByPreset[e.url.substr(e.url.rfind('/') + 1, 1)].insert(e.thread);
    }
    ASSERT_EQ(threadsByPreset["p"].size(), 1u);
    ASSERT_EQ(threadsByPreset["q"].size(), 1u);
    EXPECT_NE(*threadsByPreset["p"].begin(), *threadsByPreset["q"].begin());
}
