// Start-up rules: built-in mesh rows, frame rate from refresh rates, the loop's frame
// budget, window fitting and the help text.
#include "StartupSettings.hpp"

#include <gtest/gtest.h>

namespace {

// The expected rows fit 64 columns of square cells, 64 * height / width with the fraction dropped:
// 1024x768 gives 64 * 768 / 1024 = 48. A square drawable gives 64 rows.
TEST(StartupSettings, MeshRowsFollowTheDrawable)
{
    struct Case { int w, h, rows; } cases[] = {
        {2560, 1440, 36}, {1024, 768, 48}, {1920, 1200, 40}, {640, 360, 36},
        {1000, 1000, 64}, {1366, 768, 35}, // 35.98... truncates
    };
    for (const auto& c : cases) {
        // A failed EXPECT does not end the loop, so the trace names the size that failed.
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(builtInMeshRows(c.w, c.h), c.rows);
    }
}

TEST(StartupSettings, FpsIsTheBestRefreshRateButAtLeastSixty)
{
    // An empty list and a list of zeros both fall back to 60, and 144 wins from the middle of its
    // list, so the order of the rates does not matter.
    struct Case { std::vector<int> rates; int fps; } cases[] = {
        {{50}, 60}, {{120}, 120}, {{60, 144, 75}, 144}, {{}, 60}, {{0, 0}, 60}, {{59}, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rates.size());
        EXPECT_EQ(fpsFromRefreshRates(c.rates), c.fps);
    }
}

TEST(StartupSettings, FrameBudgetCountsFpsZeroOrLessAsSixty)
{
    // The budget is 1000 / fps in whole milliseconds, fraction dropped: 35 gives 28.57, so 28.
    // Above 1000 fps nothing is left, hence 0 for 2000.
    struct Case { int fps, ms; } cases[] = {{0, 16}, {-5, 16}, {60, 16}, {35, 28}, {120, 8}, {1, 1000}, {2000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        EXPECT_EQ(frameBudgetMs(c.fps), c.ms);
    }
}

TEST(StartupSettings, WindowFittingHasThreeBranches)
{
    // Each half is truncated before the subtraction. For 641 in 1024 that gives 512 - 320 = 192,
    // while halving the difference, 383 / 2, would give 191. The odd sizes in the second row tell
    // the two apart.
    struct Case { int w, h, drawW, drawH; WindowFit fit; } cases[] = {
        // smaller: that size, centred (halves truncated)
        {640, 360, 2560, 1440, {true, 960, 540, 640, 360}},
        {641, 361, 1024, 768, {true, 512 - 320, 384 - 180, 641, 361}},
        // smaller in one dimension only still counts as smaller
        {2560, 100, 2560, 1440, {true, 0, 670, 2560, 100}},
        // larger: the drawable at the origin
        {4000, 3000, 1920, 1080, {true, 0, 0, 1920, 1080}},
        // equal: unchanged
        {1920, 1080, 1920, 1080, {false, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const WindowFit fit = fitWindow(c.w, c.h, c.drawW, c.drawH);
        EXPECT_EQ(fit.change, c.fit.change);
        EXPECT_EQ(fit.x, c.fit.x);
        EXPECT_EQ(fit.y, c.fit.y);
        EXPECT_EQ(fit.w, c.fit.w);
        EXPECT_EQ(fit.h, c.fit.h);
    }
}

TEST(StartupSettings, BuiltInSettingsChangeOnlyTheirFields)
{
    const Lumora::Settings s = builtInSettings(2560, 1440, 120, "/opt/lumora/");
    // An untouched record supplies the expected values below, so a changed default does not break
    // this test.
    const Lumora::Settings d;
    EXPECT_EQ(s.meshX, 64);
    EXPECT_EQ(s.meshY, 36);
    EXPECT_EQ(s.fps, 120);
    EXPECT_EQ(s.windowWidth, 2560);
    EXPECT_EQ(s.windowHeight, 1440);
    // The directory is passed with its trailing slash, and the expected paths contain exactly one
    // slash at the join.
    EXPECT_EQ(s.presetPath, "/opt/lumora/presets");
    EXPECT_EQ(s.titleFont, "/opt/lumora/fonts/Vera.ttf");
    EXPECT_EQ(s.menuFont, "/opt/lumora/fonts/Vera.ttf");
    EXPECT_EQ(s.smoothPresetDuration, 3);
    EXPECT_EQ(s.presetDuration, 22);
    EXPECT_FALSE(s.hardCutsEnabled);
    EXPECT_EQ(s.hardCutDuration, 60);
    EXPECT_EQ(s.hardCutSensitivity, 1.0f);
    EXPECT_EQ(s.beatSensitivity, 1.0f);
    EXPECT_TRUE(s.aspectCorrection);
    EXPECT_TRUE(s.shuffleEnabled);
    EXPECT_TRUE(s.softCutRatingsEnabled);
    // the rest keep the record's defaults
    EXPECT_EQ(s.textureSize, d.textureSize);
    EXPECT_EQ(s.easterEggParameter, d.easterEggParameter);
    EXPECT_EQ(s.wantToWrite, d.wantToWrite);
    EXPECT_EQ(s.dataDir, d.dataDir);
    EXPECT_EQ(s.concatFilename, "concat.txt");
    EXPECT_EQ(s.defaultAudioDevice, "Microphone");
}

TEST(StartupSettings, HelpTextEndsWithTheSixModifierLines)
{
    const std::string text = helpText();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test: 0
    // on a match, npos otherwise.
    EXPECT_EQ(text.rfind("\nF1: This help menu\n", 0), 0u);
    EXPECT_NE(text.find("Left Click: Drop Random Waveform on Screen\nRight Click: Remove Random "
                        "Waveform\nCTRL+Right Click: Remove All Random Waveforms\n"),
              std::string::npos);
    const std::string tail = "CTRL+I: Audio Input (listen to next device)\nCTRL+M: Change Monitor\n"
                             "CTRL+S: Stretch Monitors\nCTRL+F: Fullscreen\nCTRL+Q: Quit";
    // This must stop the test on failure: with a shorter text the unsigned subtraction below would
    // wrap, and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    // The comparison runs to the last character, so a newline after the final entry would fail.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

} // namespace
