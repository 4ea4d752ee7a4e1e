// Lumora::Settings: defaults, the configuration keys, the refused values, the writer and
// the settings text.
#include "ConfigFile.hpp"
#include "Lumora.hpp"

#include "support/TempDir.hpp"
#include "support/TextConfig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Settings = Lumora::Settings;

namespace {

using lumora::test::TextConfig;

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string, not an error.
std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Compares field by field with non-fatal checks, so one run reports all differences. Floats must
// match exactly. A field added to Settings has to be added here too, or the defaults and
// round-trip tests will not notice it.
void expectSameSettings(const Settings& a, const Settings& b)
{
    EXPECT_EQ(a.meshX, b.meshX);
    EXPECT_EQ(a.meshY, b.meshY);
    EXPECT_EQ(a.fps, b.fps);
    EXPECT_EQ(a.textureSize, b.textureSize);
    EXPECT_EQ(a.windowWidth, b.windowWidth);
    EXPECT_EQ(a.windowHeight, b.windowHeight);
    EXPECT_EQ(a.presetPath, b.presetPath);
    EXPECT_EQ(a.titleFont, b.titleFont);
    EXPECT_EQ(a.menuFont, b.menuFont);
    EXPECT_EQ(a.dataDir, b.dataDir);
    EXPECT_EQ(a.smoothPresetDuration, b.smoothPresetDuration);
    EXPECT_EQ(a.presetDuration, b.presetDuration);
    EXPECT_EQ(a.hardCutsEnabled, b.hardCutsEnabled);
    EXPECT_EQ(a.hardCutDuration, b.hardCutDuration);
    EXPECT_EQ(a.hardCutSensitivity, b.hardCutSensitivity);
    EXPECT_EQ(a.beatSensitivity, b.beatSensitivity);
    EXPECT_EQ(a.aspectCorrection, b.aspectCorrection);
    EXPECT_EQ(a.easterEggParameter, b.easterEggParameter);
    EXPECT_EQ(a.shuffleEnabled, b.shuffleEnabled);
    EXPECT_EQ(a.softCutRatingsEnabled, b.softCutRatingsEnabled);
    EXPECT_EQ(a.wantToWrite, b.wantToWrite);
    EXPECT_EQ(a.concatFilename, b.concatFilename);
    EXPECT_EQ(a.defaultAudioDevice, b.defaultAudioDevice);
}

// The text of a default Settings: 22 keys in alphabetical order, flags as 1 or 0, and an empty
// string leaving a space after the equals sign. dataDir has no key. The recording line that
// settingsText appends is not part of it.
const char kDefaultText[] =
    "Aspect Correction = 1\n"
    "Beat Sensitivity = 1\n"
    "Concat filename = concat.txt\n"
    "Default Audio Device = Microphone\n"
    "Easter Egg Parameter = 0\n"
    "FPS = 60\n"
    "Hard Cut Duration = 60\n"
    "Hard Cut Sensitivity = 2\n"
    "Hard Cuts Enabled = 1\n"
    "Menu Font = \n"
    "Mesh X = 32\n"
    "Mesh Y = 24\n"
    "Preset Duration = 15\n"
    "Preset Path = \n"
    "Shuffle Enabled = 1\n"
    "Smooth Preset Duration = 10\n"
    "Soft Cut Ratings Enabled = 0\n"
    "Texture Size = 512\n"
    "Title Font = \n"
    "Want to Write = 0\n"
    "Window Height = 512\n"
    "Window Width = 512\n";

} // namespace

// An empty configuration makes every key fall back, which exposes the reader's own defaults.
// dataDir is set beforehand to show that the reader leaves it alone.
TEST(Settings, FileDefaultsDifferFromRecordDefaults)
{
    Settings file;
    file.dataDir = "kept";
    Lumora::readSettingsFrom(TextConfig(""), file);

    Settings expected; // Settings() except the four places where the file differs
    expected.dataDir = "kept";
    expected.fps = 35;
    expected.hardCutsEnabled = false;
    expected.hardCutSensitivity = 1.0f;
    expected.presetPath = "../Resources/presets";
    expected.titleFont = "../Resources/fonts/Vera.ttf";
    expected.menuFont = "../Resources/fonts/VeraMono.ttf";
    expectSameSettings(file, expected);

    // Pins the record's side of the difference as well; otherwise both sets of defaults could
    // drift together, since the expectation above starts from Settings().
    const Settings record;
    EXPECT_EQ(record.fps, 60);
    EXPECT_TRUE(record.hardCutsEnabled);
    EXPECT_EQ(record.hardCutSensitivity, 2.0f);
    EXPECT_TRUE(record.presetPath.empty() && record.titleFont.empty() &&
                record.menuFont.empty() && record.dataDir.empty());
}

TEST(Settings, FixtureMapsOntoFields)
{
    // The separator, comment sign and end marker are spelled out here, while the write tests below
    // use the constructor's defaults.
    const ConfigFile cf(std::string(LUMORA_TEST_DATA) + "/config/edge_cases.inp", "=", "#",
                        "EndConfigFile");
    Settings s;
    // Captures stderr because refused values are reported there; an empty capture shows that this
    // fixture's values are all taken without a warning.
    testing::internal::CaptureStderr();
    Lumora::readSettingsFrom(cf, s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(s.meshX, 40);
    EXPECT_EQ(s.meshY, 24);
    EXPECT_EQ(s.textureSize, 256);
    EXPECT_EQ(s.fps, 30);
    EXPECT_EQ(s.windowWidth, 640);
    EXPECT_EQ(s.windowHeight, 48);
    EXPECT_EQ(s.smoothPresetDuration, 10);
    EXPECT_EQ(s.presetDuration, 15);
    // A value may run over several lines; the line break and the indentation of the next line stay
    // in it. The menu font below shows that blanks before the break stay too.
    EXPECT_EQ(s.presetPath, "/a\n  b");
    EXPECT_EQ(s.titleFont, "/c");
    EXPECT_EQ(s.menuFont, "/e   \n  f");
    EXPECT_FALSE(s.shuffleEnabled);       // None
    EXPECT_TRUE(s.hardCutsEnabled);       // off is not a false word
    EXPECT_TRUE(s.wantToWrite);           // "false." neither
    EXPECT_FALSE(s.aspectCorrection);     // f
    EXPECT_FALSE(s.softCutRatingsEnabled);
    EXPECT_EQ(s.easterEggParameter, 0.0f);
    // 0.01 has no exact binary form, hence the tolerant comparison; 0 and 2.5 are exact and use
    // plain equality.
    EXPECT_FLOAT_EQ(s.hardCutSensitivity, 0.01f);
    EXPECT_EQ(s.hardCutDuration, 45);
    EXPECT_EQ(s.beatSensitivity, 2.5f);
    EXPECT_EQ(s.concatFilename, "frames.txt");
}

// The transition key is only a fallback for the preset key. The preset key wins in either order,
// and also when its value is 0, so presence decides and not the value; with neither key the result
// is 10.
TEST(Settings, SmoothTransitionDurationAlias)
{
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"Smooth Transition Duration = 7\n", 7},
        {"Smooth Preset Duration = 3\nSmooth Transition Duration = 7\n", 3},
        {"Smooth Transition Duration = 7\nSmooth Preset Duration = 3\n", 3},
        {"Smooth Preset Duration = 0\nSmooth Transition Duration = 7\n", 0},
        {"", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Settings s;
        Lumora::readSettingsFrom(TextConfig(c.text), s);
        EXPECT_EQ(s.smoothPresetDuration, c.expected);
    }
}

// Each row sets one key and expects a replacement value and a warning. Out-of-range and negative
// values go back to the default, but an odd Mesh X is rounded up: 33 gives 34 and 511 gives 512,
// still within the limit. A number too large for int reads as 2147483647 and a word as 0, and both
// then fail the range check. A bad value from the transition key is reported under the preset
// key's name.
TEST(Settings, RefusesValuesThatBreakTheEngine)
{
    const struct {
        const char* text;
        // A pointer to member lets one loop check a different field for each row.
        int Settings::*field;
        int expected;
        // Searched for as a substring: some rows give the full line to pin the wording, the others
        // only the part that varies.
        const char* warning;
    } cases[] = {
        {"Mesh X = 1", &Settings::meshX, 32,
         "[Lumora] config: \"Mesh X\" = 1 is outside 2..512; using 32 instead\n"},
        {"Mesh X = -4", &Settings::meshX, 32, "\"Mesh X\" = -4 is outside 2..512"},
        {"Mesh X = 514", &Settings::meshX, 32, "\"Mesh X\" = 514 is outside 2..512"},
        {"Mesh X = 99999999999", &Settings::meshX, 32,
         "\"Mesh X\" = 2147483647 is outside 2..512"},
        {"Mesh X = 33", &Settings::meshX, 34,
         "[Lumora] config: \"Mesh X\" = 33 is odd and the warp mesh needs an even width; "
         "using 34 instead\n"},
        {"Mesh X = 511", &Settings::meshX, 512, "\"Mesh X\" = 511 is odd"},
        {"Mesh Y = 0", &Settings::meshY, 24, "\"Mesh Y\" = 0 is outside 2..512; using 24"},
        {"Mesh Y = 513", &Settings::meshY, 24, "\"Mesh Y\" = 513 is outside 2..512"},
        {"Window Width = 0", &Settings::windowWidth, 512,
         "[Lumora] config: \"Window Width\" = 0 is outside 1..16384; using 512 instead\n"},
        {"Window Width = -640", &Settings::windowWidth, 512, "\"Window Width\" = -640"},
        {"Window Height = 16385", &Settings::windowHeight, 512, "\"Window Height\" = 16385"},
        {"Window Height = tall", &Settings::windowHeight, 512, "\"Window Height\" = 0"},
        {"Smooth Preset Duration = -1", &Settings::smoothPresetDuration, 10,
         "[Lumora] config: \"Smooth Preset Duration\" = -1 is negative; using 10 instead\n"},
        {"Smooth Transition Duration = -3", &Settings::smoothPresetDuration, 10,
         "\"Smooth Preset Duration\" = -3 is negative"},
        {"Preset Duration = -15", &Settings::presetDuration, 15,
         "\"Preset Duration\" = -15 is negative; using 15"},
        {"Hard Cut Duration = -60", &Settings::hardCutDuration, 60,
         "\"Hard Cut Duration\" = -60 is negative; using 60"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Settings s;
        testing::internal::CaptureStderr();
        Lumora::readSettingsFrom(TextConfig(c.text), s);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.*c.field, c.expected);
        EXPECT_NE(err.find(c.warning), std::string::npos) << err;
        // One newline means one warning: the keys absent from the text must fall back silently.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// Both ends of each range belong to it: 2 and 512 for the mesh, 1 and 16384 for the window, and 0
// for the durations.
TEST(Settings, AcceptsValuesAtTheBounds)
{
    const char* texts[] = {
        "Mesh X = 2\nMesh Y = 2\nWindow Width = 1\nWindow Height = 16384\n"
        "Smooth Preset Duration = 0\nPreset Duration = 0\nHard Cut Duration = 0\n",
        "Mesh X = 512\nMesh Y = 512\nWindow Width = 16384\nWindow Height = 1\n",
        "Mesh Y = 25\n", // odd row counts are fine
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Kept in a variable because it is read twice, by readSettingsFrom and again for the
        // expected values below.
        TextConfig cf(text);
        Settings s;
        testing::internal::CaptureStderr();
        Lumora::readSettingsFrom(cf, s);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // Reads the raw value from the same text, with the default as fallback, so a replaced
        // value would show as a difference. In the last text only Mesh Y is present, and the other
        // fields must equal their defaults.
        EXPECT_EQ(s.meshX, cf.read<int>("Mesh X", 32));
        EXPECT_EQ(s.meshY, cf.read<int>("Mesh Y", 24));
        EXPECT_EQ(s.windowWidth, cf.read<int>("Window Width", 512));
        EXPECT_EQ(s.windowHeight, cf.read<int>("Window Height", 512));
        EXPECT_EQ(s.presetDuration, cf.read<int>("Preset Duration", 15));
    }
}

// The last line is computed from the window size and fps at three bytes per pixel, with 1000 bytes
// to a KB: 512 x 512 x 3 = 786432 bytes, or 786.432KB, and times 60 that is 47185.92, printed with
// six significant digits as 47185.9.
TEST(Settings, SettingsTextKeyOrderAndDataRate)
{
    Settings s;
    EXPECT_EQ(Lumora::settingsText(s),
              std::string(kDefaultText) + "Recording will use ~47185.9KB/s at 786.432KB / frame\n");

    // In the wrapping row only the pixel count is 32 bits wide: -2147483648 x 3 = -6442450944
    // bytes, which prints as -6.44245e+06KB. These sizes are assigned directly, so the reader's
    // limit of 16384 does not apply.
    const struct {
        int width, height, fps;
        const char* line;
    } rates[] = {
        {640, 360, 35, "Recording will use ~24192KB/s at 691.2KB / frame\n"},
        {16384, 16384, 60, "Recording will use ~4.83184e+07KB/s at 805306KB / frame\n"},
        // The pixel count is a 32-bit product: 2^31 wraps negative.
        {65536, 32768, 1, "Recording will use ~-6.44245e+06KB/s at -6.44245e+06KB / frame\n"},
    };
    for (const auto& r : rates) {
        SCOPED_TRACE(r.line);
        s.windowWidth = r.width;
        s.windowHeight = r.height;
        s.fps = r.fps;
        const std::string text = Lumora::settingsText(s);
        // Fatal on purpose: with a shorter text the unsigned subtraction below would wrap and
        // substr would throw.
        ASSERT_GE(text.size(), std::string(r.line).size());
        EXPECT_EQ(text.substr(text.size() - std::string(r.line).size()), r.line);
    }
}

// The writer drops comments but keeps keys it does not know, such as Custom Host Key. The
// transition key stays beside the newly added preset key, which is harmless because the preset key
// wins on reading.
TEST(Settings, WriteConfigKeepsOnlyKeyLinesAndReadsBack)
{
    const lumora::test::TempDir dir("lumora-config");
    const fs::path file = dir.path() / "config.inp";
    // Works on a copy, since writeConfig rewrites the file in place and the fixture is shared test
    // data.
    fs::copy_file(std::string(LUMORA_TEST_DATA) + "/config/long_commented.inp", file);
    const auto oldSize = fs::file_size(file);

    Settings s;
    Lumora::readSettingsFrom(ConfigFile(file.string()), s);
    EXPECT_EQ(s.smoothPresetDuration, 5); // from the older key name
    s.meshX = 64;
    s.fps = 45;
    s.beatSensitivity = 1.0f;
    s.presetPath = "/p";
    s.dataDir = "not written";

    ASSERT_TRUE(Lumora::writeConfig(file.string(), s));
    const std::string text = slurp(file);
    // The result must be shorter than the original, so this also covers the case where old text
    // could remain behind the new end.
    EXPECT_LT(text.size(), oldSize);
    EXPECT_EQ(text,
              "Aspect Correction = 0\n"
              "Beat Sensitivity = 1\n"
              "Concat filename = list.txt\n"
              "Custom Host Key = kept by the writer\n"
              "Default Audio Device = Monitor\n"
              "Easter Egg Parameter = 1.5\n"
              "FPS = 45\n"
              "Hard Cut Duration = 20\n"
              "Hard Cut Sensitivity = 3.25\n"
              "Hard Cuts Enabled = 1\n"
              "Menu Font = /usr/share/fonts/menu.ttf\n"
              "Mesh X = 64\n"
              "Mesh Y = 36\n"
              "Preset Duration = 30\n"
              "Preset Path = /p\n"
              "Shuffle Enabled = 0\n"
              "Smooth Preset Duration = 5\n"
              "Smooth Transition Duration = 5\n"
              "Soft Cut Ratings Enabled = 1\n"
              "Texture Size = 1024\n"
              "Title Font = /usr/share/fonts/title.ttf\n"
              "Want to Write = 0\n"
              "Window Height = 600\n"
              "Window Width = 800\n");

    Settings back;
    // dataDir is neither written nor read, so it is copied by hand; without this the full
    // comparison below would fail on it.
    back.dataDir = s.dataDir;
    testing::internal::CaptureStderr();
    Lumora::readSettingsFrom(ConfigFile(file.string()), back);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expectSameSettings(back, s);

    // A second write over the shorter file is stable.
    ASSERT_TRUE(Lumora::writeConfig(file.string(), s));
    // Writing what was just read must give the same bytes, with no key doubled or lost.
    EXPECT_EQ(slurp(file), text);
}

// Uses try and catch instead of EXPECT_THROW because the exception's filename is checked too. FAIL
// ends the test if nothing is thrown. The last check makes sure the attempt left no empty file
// behind.
TEST(Settings, WriteConfigOnMissingFileThrowsAndCreatesNothing)
{
    const lumora::test::TempDir dir("lumora-config");
    const fs::path file = dir.path() / "config.inp";
    try {
        Lumora::writeConfig(file.string(), Settings());
        FAIL() << "no exception";
    } catch (const ConfigFile::file_not_found& e) {
        EXPECT_EQ(e.filename, file.string());
    }
    EXPECT_FALSE(fs::exists(file));
}

// The write runs in a child process, so giving up root does not affect the other tests. The child
// exits with 0 when writeConfig returns false, 1 when it reports success and 3 when root could not
// be dropped; only 0 passes. The group is changed before the user because after setuid the process
// may no longer change its group.
TEST(Settings, WriteConfigOnReadOnlyFileReturnsFalse)
{
    const lumora::test::TempDir dir("lumora-config");
    const fs::path file = dir.path() / "config.inp";
    fs::copy_file(std::string(LUMORA_TEST_DATA) + "/config/long_commented.inp", file);
    // Replaces the whole mode, leaving no write bit. Group and others keep read access because the
    // child may run as a different user from the file's owner.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = slurp(file);

    // Root writes through file modes, so the child gives up root before trying.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                std::_Exit(3);
            std::_Exit(Lumora::writeConfig(file.string(), Settings()) ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
    // The parent checks the file itself: a refused write must leave every byte in place, not a
    // truncated file.
    EXPECT_EQ(slurp(file), before);
}
