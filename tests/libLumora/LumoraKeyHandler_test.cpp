// The engine's key commands: key-up and the modifier change nothing, guarded keys wait
// while the search is typed, menu pages wrap, beat sensitivity is clamped with its
// toast, ratings stay in bounds, Return and Escape keep the shuffle setting.
#include "support/EngineHarness.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace lumora::test;

namespace {

// The engine's switch attempts, successful or failed, as (index, hard cut) pairs.
class KeyEngine : public EngineProbe {
public:
    using EngineProbe::EngineProbe;
    // Taking an int lets the tables mix plain characters such as 'h' with the KEYCODE constants.
    void press(int code) { key_handler(EVENT_KEYDOWN, static_cast<LumoraKeycode>(code), MODIFIER_NONE); }
    // Successful switches come first and failed ones after them, so the list is in order of time
    // only as long as one of the two kinds is present. Tests that index into it rely on that.
    std::vector<std::pair<size_t, bool>> attempts() const
    {
        std::vector<std::pair<size_t, bool>> all;
        for (const auto& s : switched)
            all.push_back({s.index, s.hardCut});
        for (const auto& f : failed)
            all.push_back({f.index, f.hardCut});
        return all;
    }
    void clearAttempts()
    {
        switched.clear();
        failed.clear();
    }
};

class KeyHandler : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine = std::make_unique<KeyEngine>(testSettings(), Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
    }
    void TearDown() override
    {
        // The engine goes before the base fixture is torn down, the reverse of SetUp, so it does
        // not outlive what the base provides.
        engine.reset();
        EngineTest::TearDown();
    }
    void fill(int n) { addTestPresets(*engine, folder, n); }

    PresetFolder folder;
    std::unique_ptr<KeyEngine> engine;
};

TEST_F(KeyHandler, KeyUpDoesNothing)
{
    fill(3);
    engine->key_handler(EVENT_KEYUP, static_cast<LumoraKeycode>('n'), MODIFIER_NONE);
    engine->key_handler(EVENT_KEYUP, KEYCODE_F1, MODIFIER_NONE);
    EXPECT_TRUE(engine->attempts().empty());
    EXPECT_FALSE(engine->rend().showhelp);
    // The same key pressed down does act, which shows that the checks above passed because of the
    // key-up and not because F1 is without effect.
    engine->press(KEYCODE_F1);
    EXPECT_TRUE(engine->rend().showhelp);
}

TEST_F(KeyHandler, GuardedKeysWaitWhileTheSearchIsShown)
{
    fill(3);
    // Typing: the search box shown with two characters.
    engine->rend().showsearch = true;
    engine->rend().m_searchText = "pr";
    ASSERT_TRUE(engine->isTextInputActive(true));

    // The member pointer lets one loop watch a different renderer flag per key; acts tells whether
    // the press must flip it while the search is typed.
    struct Case { int code; bool Renderer::*flag; bool acts; } cases[] = {
        {KEYCODE_F1, &Renderer::showhelp, false}, {'h', &Renderer::showhelp, false},
        {KEYCODE_F3, &Renderer::showpreset, false}, {KEYCODE_F4, &Renderer::showstats, false},
        {KEYCODE_F5, &Renderer::showfps, false}, {'m', &Renderer::showmenu, false},
        {'M', &Renderer::showmenu, false}, {'H', &Renderer::showmenu, false},
        {KEYCODE_F2, &Renderer::showtitle, true}, {'a', &Renderer::correction, true},
        {'s', &Renderer::studio, true}, {KEYCODE_F9, &Renderer::studio, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Taken afresh for each key, since the flags carry over between cases: 's' flips studio,
        // and F9 then has to flip it back.
        const bool before = engine->rend().*c.flag;
        engine->press(c.code);
        EXPECT_EQ(engine->rend().*c.flag != before, c.acts);
    }

    const bool locked = engine->isPresetLocked();
    const bool shuffle = engine->settings().shuffleEnabled;
    // The attempts reveal a switch key that got through; the lock and the shuffle setting, saved
    // above, reveal keys that change a setting instead.
    for (int code : {'n', 'N', 'r', 'R', 'l', 'y'})
        engine->press(code);
    EXPECT_TRUE(engine->attempts().empty()) << "a guarded switch key acted";
    EXPECT_EQ(engine->isPresetLocked(), locked);
    EXPECT_EQ(engine->settings().shuffleEnabled, shuffle);

    engine->press('p'); // not guarded
    engine->press('P');
    // Both presses must have been recorded before they are indexed. The lower-case key asks for a
    // hard cut, the capital for a soft one.
    ASSERT_EQ(engine->attempts().size(), 2u);
    EXPECT_TRUE(engine->attempts()[0].second);
    EXPECT_FALSE(engine->attempts()[1].second);
}

TEST_F(KeyHandler, MenuPagesWrap)
{
    fill(20);
    engine->rend().showmenu = true;
    // A page moves by 5 within the entries 0 to 19. 14 + 5 = 19 is still inside, while 15 + 5 = 20
    // goes to the first entry. 3 - 5 is below 0 and lands on the last entry, 19, not on 18 as
    // counting on around the end would give.
    struct Case { unsigned from; int code; int to; } cases[] = {
        {14, KEYCODE_PAGEDOWN, 19}, {15, KEYCODE_PAGEDOWN, 0}, {3, KEYCODE_PAGEUP, 19},
        {5, KEYCODE_PAGEUP, 0}, {12, KEYCODE_PAGEUP, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.code));
        engine->selectPresetPosition(c.from);
        engine->rend().showmenu = true;
        // Choosing the starting entry is itself a switch, so it is dropped before the key under
        // test is pressed.
        engine->clearAttempts();
        engine->press(c.code);
        ASSERT_EQ(engine->attempts().size(), 1u);
        EXPECT_EQ(engine->attempts()[0].first, static_cast<size_t>(c.to));
        EXPECT_TRUE(engine->attempts()[0].second);
    }

    // Not while the menu is hidden, nor while a search is typed.
    engine->clearAttempts();
    engine->rend().showmenu = false;
    engine->press(KEYCODE_PAGEDOWN);
    engine->rend().showmenu = true;
    engine->rend().showsearch = true;
    engine->rend().m_searchText = "pr";
    engine->press(KEYCODE_PAGEUP);
    EXPECT_TRUE(engine->attempts().empty());
}

TEST_F(KeyHandler, BeatSensitivityIsClampedWithAToast)
{
    // A press changes the value by 0.01 and then clamps it to 0 to 5: 4.995 would become 5.005 and
    // ends at 5, and 0.005 would become -0.005 and ends at 0. At the limit the toast still shows
    // the value.
    struct Case { float from; int code; float to; const char* toast; } cases[] = {
        {4.995f, KEYCODE_UP, 5.0f, "Beat Sensitivity: 5.00"},
        {5.0f, KEYCODE_UP, 5.0f, "Beat Sensitivity: 5.00"},
        {1.0f, KEYCODE_UP, 1.01f, "Beat Sensitivity: 1.01"},
        {0.005f, KEYCODE_DOWN, 0.0f, "Beat Sensitivity: 0.00"},
        {1.0f, KEYCODE_DOWN, 0.99f, "Beat Sensitivity: 0.99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toast);
        engine->beat().beatSensitivity = c.from;
        engine->press(c.code);
        EXPECT_FLOAT_EQ(engine->beat().beatSensitivity, c.to);
        EXPECT_EQ(engine->rend().m_toastMessage, c.toast);
    }
    // With the menu shown the arrows walk the playlist instead.
    fill(3);
    engine->rend().showmenu = true;
    engine->beat().beatSensitivity = 1.0f;
    engine->press(KEYCODE_DOWN);
    // Compared exactly, because the value must be untouched; the arrow shows up as one switch
    // attempt instead.
    EXPECT_EQ(engine->beat().beatSensitivity, 1.0f);
    EXPECT_EQ(engine->attempts().size(), 1u);
}

TEST_F(KeyHandler, RatingsStayWithinBounds)
{
    fill(3);
    // No entry shown (the idle preset after start-up): nothing.
    engine->press(KEYCODE_RATING_UP);
    EXPECT_TRUE(engine->rated.empty());

    // The rating keys work on the entry shown, so one has to be selected before the table runs.
    engine->selectPresetPosition(1);
    // Ratings run from 1 to 6. A press at the limit leaves the rating alone and must not report a
    // change either, so 6 with a key up gives 6 and an empty rated list.
    struct Case { int rating, code, after; bool changed; } cases[] = {
        {5, KEYCODE_RATING_UP, 6, true}, {6, KEYCODE_RATING_UP, 6, false},
        {6, KEYCODE_RATING_UP_ALT, 6, false}, {3, KEYCODE_RATING_UP_ALT, 4, true},
        {2, KEYCODE_RATING_DOWN, 1, true}, {1, KEYCODE_RATING_DOWN, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rating) + " " + std::to_string(c.code));
        engine->changePresetRating(1, c.rating, RATING_HARD_CUT);
        // Emptied after the starting rating is set, so that the count below belongs to the key
        // press alone.
        engine->rated.clear();
        engine->press(c.code);
        EXPECT_EQ(engine->getPresetRating(1, RATING_HARD_CUT), c.after);
        EXPECT_EQ(engine->rated.size(), c.changed ? 1u : 0u);
    }
}

TEST_F(KeyHandler, SearchKeepsTheShuffleSetting)
{
    fill(3);
    engine->settings().shuffleEnabled = true;
    // The first Return opens search and menu and turns shuffle off for the time of the search; the
    // second closes the search and puts the earlier setting back.
    engine->press(KEYCODE_RETURN);
    EXPECT_TRUE(engine->rend().showsearch);
    EXPECT_TRUE(engine->rend().showmenu);
    EXPECT_FALSE(engine->settings().shuffleEnabled);
    engine->press(KEYCODE_RETURN);
    EXPECT_FALSE(engine->rend().showsearch);
    EXPECT_TRUE(engine->settings().shuffleEnabled);

    // Escape without a search shown leaves shuffle alone.
    engine->rend().shuffletrack = false;
    engine->press(KEYCODE_ESCAPE);
    EXPECT_TRUE(engine->settings().shuffleEnabled);
    // With the search shown it restores the setting from before the search.
    engine->press(KEYCODE_RETURN);
    engine->press(KEYCODE_ESCAPE);
    EXPECT_TRUE(engine->settings().shuffleEnabled);
    // Escape closes the menu together with the search.
    EXPECT_FALSE(engine->rend().showsearch);
    EXPECT_FALSE(engine->rend().showmenu);

    engine->press('y');
    EXPECT_FALSE(engine->settings().shuffleEnabled);
    EXPECT_EQ(engine->rend().m_toastMessage, "Shuffle Disabled");
    engine->press('y');
    EXPECT_EQ(engine->rend().m_toastMessage, "Shuffle Enabled");
}

TEST_F(KeyHandler, HomeAndEndInTheMenu)
{
    fill(5);
    engine->rend().showmenu = true;
    // End, then Home: with five presets the attempts must be entry 4 followed by entry 0.
    engine->press(KEYCODE_END);
    engine->press(KEYCODE_HOME);
    ASSERT_EQ(engine->attempts().size(), 2u);
    EXPECT_EQ(engine->attempts()[0].first, 4u);
    EXPECT_EQ(engine->attempts()[1].first, 0u);

    // While typing they choose among the search results by name.
    engine->rend().showsearch = true;
    engine->rend().m_searchText = "p3";
    // The search text was written straight into the renderer, so the result list has to be rebuilt
    // by hand before the keys can use it.
    engine->populatePresetMenu();
    ASSERT_EQ(engine->rend().m_presetList.size(), 1u);
    engine->clearAttempts();
    engine->press(KEYCODE_END);
    ASSERT_EQ(engine->attempts().size(), 1u);
    // The index is the one in the playlist: the single hit stands at position 0 of the result list
    // but is preset 3.
    EXPECT_EQ(engine->attempts()[0].first, 3u);

    // A search that found nothing: nothing happens.
    engine->rend().m_searchText = "no such preset";
    engine->populatePresetMenu();
    ASSERT_TRUE(engine->rend().m_presetList.empty());
    engine->clearAttempts();
    // With an empty list there is no first or last result to take, so both keys must leave before
    // reading one.
    engine->press(KEYCODE_HOME);
    engine->press(KEYCODE_END);
    EXPECT_TRUE(engine->attempts().empty());
}

TEST_F(KeyHandler, RoundFloatCutsTwoDecimals)
{
    // Further decimals are dropped, not rounded: 0.999 gives "0.99" and 123.456 gives "123.45". As
    // a float, 1.01 lies slightly below 1.01 and must still read "1.01", so cutting the exact
    // binary value would give the wrong text. Missing decimals are filled up, as in "5.00".
    struct Case { float x; const char* text; } cases[] = {
        {1.01f, "1.01"}, {5.0f, "5.00"}, {0.0f, "0.00"}, {0.999f, "0.99"}, {-1.5f, "-1.50"}, {123.456f, "123.45"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(engine->round_float(c.x), c.text);
    }
}

} // namespace
