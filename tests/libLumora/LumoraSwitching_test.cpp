// Switching and host commands with the callback recorder: sequential wrap, the shuffle
// history, random picks that fail, playlist edits and the position, ratings, the preset
// menu's pages and the search.
#include "support/EngineHarness.hpp"
#include "support/FakeClock.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace lumora::test;

namespace {

class EngineSwitching : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        clock = std::make_unique<FakeClock>();
        engine = std::make_unique<EngineProbe>(testSettings(), Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
        std::srand(7);
    }
    void TearDown() override
    {
        engine.reset();
        clock.reset();
        EngineTest::TearDown();
    }
    // n test presets named "p0".."p<n-1>".
    void fill(int n) { urls = addTestPresets(*engine, folder, n); }
    std::string shown() { return engine->active() ? engine->active()->name() : std::string(); }

    PresetFolder folder;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<EngineProbe> engine;
    std::vector<std::string> urls;
};

} // namespace

TEST_F(EngineSwitching, NextAndPreviousWrap)
{
    fill(4);
    struct Case {
        size_t from; // 4: nothing shown (start-up)
        bool next;
        size_t to;
    } cases[] = {
        {4, true, 0}, {4, false, 3}, {3, true, 0}, {0, false, 3}, {1, true, 2}, {2, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + (c.next ? " next" : " previous"));
        engine->selectPresetPosition(static_cast<unsigned>(c.from));
        engine->switched.clear();
        if (c.next)
            engine->selectNext(true);
        else
            engine->selectPrevious(true);
        EXPECT_EQ(engine->cursor(), c.to);
        ASSERT_EQ(engine->switched.size(), 1u);
        EXPECT_EQ(engine->switched[0].index, c.to);
        EXPECT_TRUE(engine->switched[0].hardCut);
        EXPECT_EQ(shown(), urls[c.to]);
        EXPECT_EQ(engine->rend().m_presetName, urls[c.to]);
        EXPECT_EQ(engine->rend().currentPipe, &engine->active()->pipeline());
    }
    // A soft step keeps the preset on screen and cross-fades to the next one.
    engine->selectNext(false);
    EXPECT_EQ(engine->incoming()->name(), urls[2]);
    EXPECT_EQ(engine->rend().currentPipe, &engine->incoming()->pipeline());
    EXPECT_TRUE(engine->keeper().IsSmoothing());
    // A hard cut ends the transition; the incoming preset stays stored, not drawn.
    engine->selectNext(true);
    EXPECT_FALSE(engine->keeper().IsSmoothing());
    EXPECT_EQ(shown(), urls[3]);
    EXPECT_EQ(engine->rend().currentPipe, &engine->active()->pipeline());
}

TEST_F(EngineSwitching, ShuffleUndoAndRedo)
{
    fill(8);
    engine->settings().shuffleEnabled = true;
    // The start-up position (the playlist size) is never restored.
    engine->selectRandom(true);
    ASSERT_EQ(engine->history(), std::vector<int>{8});
    const size_t first = engine->cursor();
    engine->selectPrevious(true);
    EXPECT_EQ(engine->cursor(), first == 0 ? 7u : first - 1); // a sequential step back
    EXPECT_TRUE(engine->history().empty());

    engine->selectRandom(true);
    const size_t a = engine->cursor();
    engine->selectRandom(true);
    const size_t b = engine->cursor();
    engine->selectPrevious(true); // undo: back to a
    EXPECT_EQ(engine->cursor(), a);
    EXPECT_EQ(engine->future(), std::vector<int>{static_cast<int>(b)});
    engine->selectNext(true); // redo: forward to b
    EXPECT_EQ(engine->cursor(), b);
    EXPECT_EQ(shown(), urls[b]);
    EXPECT_TRUE(engine->future().empty());

    // A redo target that fails: taken off the stack, reported, replaced by a random pick.
    engine->selectPrevious(true);
    ASSERT_EQ(engine->cursor(), a);
    TestPresetLog::setFailing(urls[b]);
    engine->failed.clear();
    engine->selectNext(true);
    ASSERT_GE(engine->failed.size(), 1u);
    EXPECT_EQ(engine->failed[0].index, b);
    EXPECT_TRUE(engine->future().empty());
    EXPECT_NE(engine->cursor(), b);
    EXPECT_EQ(shown(), urls[engine->cursor()]);

    // Stale history after the playlist shrank: ignored, the step is sequential.
    engine->history() = {6};
    engine->clearPlaylist();
    fill(3);
    engine->selectPresetPosition(1);
    testing::internal::CaptureStderr();
    engine->selectPrevious(true);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("history entry 6"), std::string::npos);
    EXPECT_EQ(engine->cursor(), 0u);
}

TEST_F(EngineSwitching, AllTenRandomPicksFail)
{
    fill(3);
    engine->selectPreset(1, true);
    for (const std::string& url : urls)
        TestPresetLog::setFailing(url);
    engine->failed.clear();
    engine->switched.clear();
    testing::internal::CaptureStderr();
    engine->selectRandom(false);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(engine->failed.size(), 10u);
    for (const EngineProbe::Failed& f : engine->failed) {
        EXPECT_FALSE(f.hardCut);
        EXPECT_EQ(f.message, "fake error");
    }
    EXPECT_NE(errors.find("problem allocating target preset: "), std::string::npos);
    EXPECT_TRUE(engine->switched.empty());
    EXPECT_EQ(shown(), urls[1]);
    EXPECT_EQ(engine->incoming(), nullptr);
    EXPECT_EQ(engine->cursor(), 1u); // back on the preset shown
    EXPECT_EQ(engine->rend().m_presetName, urls[1]);
}

TEST_F(EngineSwitching, PlaylistEditsKeepThePositionOnItsPreset)
{
    struct Case {
        const char* what;
        size_t start; // 5: nothing shown
        int remove;   // index removed, or -1
        int insert;   // index inserted at, or -1
        size_t end;
    } cases[] = {
        {"remove before", 3, 1, -1, 2}, {"remove the shown one", 3, 3, -1, 4}, {"remove after", 3, 4, -1, 3},
        {"remove with none shown", 5, 0, -1, 4}, {"insert before", 3, -1, 0, 4}, {"insert at", 3, -1, 3, 4},
        {"insert after", 3, -1, 4, 3}, {"insert with none shown", 5, -1, 2, 6}, {"insert at the end", 3, -1, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine->clearPlaylist();
        EXPECT_EQ(engine->cursor(), 0u);
        fill(5);
        engine->selectPresetPosition(static_cast<unsigned>(c.start));
        if (c.remove >= 0)
            engine->removePreset(static_cast<unsigned>(c.remove));
        if (c.insert >= 0)
            engine->insertPresetURL(static_cast<unsigned>(c.insert), urls[0], "new", {3, 3});
        EXPECT_EQ(engine->cursor(), c.end);
    }
    engine->clearPlaylist();
    fill(1);
    engine->selectPresetPosition(0);
    engine->removePreset(0);
    EXPECT_EQ(engine->cursor(), 0u);
    engine->addPresetURL(urls[0], "again", {3, 3});
    EXPECT_EQ(engine->cursor(), 1u); // still nothing shown
}

// Indices from a host are checked: a message, no switch, no change.
TEST_F(EngineSwitching, HostIndicesOutOfRangeAreRefused)
{
    fill(3);
    engine->selectPreset(1, true);
    engine->switched.clear();
    testing::internal::CaptureStderr();
    engine->selectPreset(3, true);
    engine->selectPresetByName("nothing", true);
    engine->selectPresetPosition(9);
    engine->removePreset(7);
    engine->insertPresetURL(4, urls[0], "x", {3, 3});
    engine->changePresetRating(5, 4, RATING_HARD_CUT);
    engine->changePresetRating(0, 4, static_cast<PresetRatingType>(2));
    engine->changePresetName(3, "x");
    EXPECT_EQ(engine->getPresetName(3), "");
    EXPECT_EQ(engine->getPresetURL(3), "");
    EXPECT_EQ(engine->getPresetRating(3, RATING_SOFT_CUT), 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("selectPreset: no playlist entry 3"), std::string::npos);
    EXPECT_NE(errors.find("no playlist entry named \"nothing\""), std::string::npos);
    EXPECT_TRUE(engine->switched.empty());
    EXPECT_TRUE(engine->rated.empty());
    EXPECT_EQ(engine->getPlaylistSize(), 3u);
    EXPECT_EQ(engine->cursor(), 1u);
    EXPECT_EQ(shown(), urls[1]);
}

TEST_F(EngineSwitching, RatingsNamesAndQueries)
{
    fill(3);
    unsigned int index = 99;
    EXPECT_FALSE(engine->selectedPresetIndex(index));
    EXPECT_EQ(index, 99u);
    engine->selectPresetByName("p2");
    EXPECT_TRUE(engine->selectedPresetIndex(index));
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(engine->getPresetIndex("p1"), 1u);
    EXPECT_EQ(engine->getPresetIndex("none"), 3u);

    engine->changePresetRating(1, 3, RATING_SOFT_CUT); // unchanged value: still told
    engine->changePresetRating(1, 5, RATING_HARD_CUT);
    ASSERT_EQ(engine->rated.size(), 2u);
    EXPECT_EQ(engine->rated[1].rating, 5);
    EXPECT_EQ(engine->rated[1].type, RATING_HARD_CUT);
    EXPECT_EQ(engine->getPresetRating(1, RATING_HARD_CUT), 5);

    engine->changePresetName(0, "renamed");
    EXPECT_EQ(engine->getPresetName(0), "renamed");
    EXPECT_EQ(engine->getPresetURL(0), urls[0]);
    int x = 0, y = 0;
    engine->getMeshSize(&x, &y);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 12);

    testing::internal::CaptureStdout();
    engine->changeBeatSensitivity(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Changed beat sensitivity to 1.05\n");
    EXPECT_FLOAT_EQ(engine->settings().beatSensitivity, 1.05f);
    EXPECT_FLOAT_EQ(engine->beat().beatSensitivity, 1.0f); // until the next reset

    testing::internal::CaptureStdout();
    engine->reloadPreset();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Reloaded preset\n");
    EXPECT_EQ(engine->cursor(), 2u);
    testing::internal::CaptureStdout();
    engine->loadNextSlow();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Transitioning to next preset\n");
    EXPECT_EQ(engine->settings().smoothPresetDuration, 20);
    EXPECT_EQ(engine->incoming()->name(), urls[0]);
}

TEST_F(EngineSwitching, MenuPagesFollowThePosition)
{
    fill(25);
    engine->rend().showmenu = true;
    struct Case {
        size_t position; // 25: nothing shown
        int first, last;
    } cases[] = {{13, 10, 19}, {23, 20, 24}, {25, 0, 9}, {0, 0, 9}, {10, 10, 19}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        engine->selectPresetPosition(static_cast<unsigned>(c.position));
        engine->populatePresetMenu();
        const std::vector<Renderer::preset>& list = engine->rend().m_presetList;
        ASSERT_EQ(list.size(), static_cast<size_t>(c.last - c.first + 1));
        EXPECT_EQ(list.front().id, c.first);
        EXPECT_EQ(list.back().id, c.last);
        EXPECT_EQ(list.front().name, "p" + std::to_string(c.first));
        EXPECT_EQ(engine->rend().m_activePresetID, static_cast<int>(c.position));
    }
    // Hidden, the menu is left as it is.
    engine->rend().showmenu = false;
    engine->selectPresetPosition(0);
    engine->populatePresetMenu();
    EXPECT_EQ(engine->rend().m_presetList.front().id, 10);
}

TEST_F(EngineSwitching, SearchListsHitsAndSwitchesToTheFirst)
{
    fill(25); // p0 .. p24
    engine->rend().showmenu = true;
    engine->toggleSearchText();
    ASSERT_TRUE(engine->rend().showsearch);
    EXPECT_TRUE(engine->isTextInputActive(true));
    EXPECT_FALSE(engine->isTextInputActive(false));

    // One character: the page listing stays, and its first entry is shown.
    engine->setSearchText("p");
    EXPECT_EQ(engine->rend().m_presetList.front().id, 0);
    EXPECT_EQ(engine->cursor(), 0u);
    EXPECT_EQ(shown(), urls[0]);

    // Two: the first ten hits, numbered from 1; the first is shown.
    engine->resetSearchText();
    engine->setSearchText("p1");
    EXPECT_TRUE(engine->isTextInputActive(false));
    const std::vector<Renderer::preset>& list = engine->rend().m_presetList;
    ASSERT_EQ(list.size(), 10u); // p1, p10 .. p19 (eleven hits)
    EXPECT_EQ(list[0].name, "p1");
    EXPECT_EQ(list[0].id, 1);
    EXPECT_EQ(list[9].name, "p18");
    EXPECT_EQ(list[9].id, 10);
    EXPECT_EQ(engine->getSearchIndex("p12"), 4);
    EXPECT_EQ(engine->getSearchIndex("p19"), 0);
    EXPECT_EQ(engine->rend().m_activePresetID, 1);
    EXPECT_EQ(engine->cursor(), 1u);

    // The walk goes round the hits; always hard cuts.
    engine->selectPrevious(false);
    EXPECT_EQ(engine->rend().m_activePresetID, 10);
    EXPECT_EQ(shown(), urls[18]);
    engine->selectNext(false);
    EXPECT_EQ(engine->rend().m_activePresetID, 1);
    EXPECT_EQ(shown(), urls[1]);
    EXPECT_EQ(engine->incoming(), nullptr);

    // A stored position beyond the hits (a page index) is brought into the list first.
    engine->rend().m_activePresetID = 13;
    engine->selectNext(true);
    EXPECT_EQ(engine->rend().m_activePresetID, 1);
    engine->rend().m_activePresetID = 13;
    engine->selectPrevious(true);
    EXPECT_EQ(engine->rend().m_activePresetID, 9);
    EXPECT_EQ(shown(), urls[17]);

    // Nothing matches: an empty list and no switch.
    engine->switched.clear();
    engine->setSearchText("x");
    EXPECT_TRUE(engine->rend().m_presetList.empty());
    EXPECT_TRUE(engine->switched.empty());
    EXPECT_EQ(engine->getSearchIndex("p1"), 0);

    // Back to one character ("p1" after deleting), then empty: the position's page.
    engine->deleteSearchText();
    EXPECT_EQ(engine->rend().m_presetList.size(), 10u);
    EXPECT_EQ(shown(), urls[1]);
    engine->resetSearchText();
    EXPECT_EQ(engine->rend().m_presetList.front().id, 0);
    EXPECT_EQ(shown(), urls[0]);
}
