// ConfigFile: parsing rules, conversions and the writer's format.
#include "ConfigFile.hpp"

#include "support/TempDir.hpp"
#include "support/TextConfig.hpp"
#include "support/WatchedChild.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

// The tables in FixtureCases and BooleanWords depend on the exact bytes of this file, including
// its CRLF line ends and trailing blanks, so an editor that normalises white space would break
// them.
const std::string kFixture = std::string(LUMORA_TEST_DATA) + "/config/edge_cases.inp";

using lumora::test::TextConfig;

// Stands for a missing key. It differs from the empty string, so a key with an empty value, such
// as "Bool empty", can be told from one that was not read.
const char kAbsent[] = "<absent>";

std::string raw(const ConfigFile& cf, const std::string& key)
{
    // The marker goes in as the default, so it comes back only when the lookup finds no key.
    return cf.read<std::string>(key, kAbsent);
}

} // namespace

TEST(ConfigFile, FixtureCases)
{
    // The strings after the path are the delimiter, the comment sign and the sentry that ends
    // reading.
    const ConfigFile cf(kFixture, "=", "#", "EndConfigFile");
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"Mesh X", "40"},              // trailing comment cut; case variants are other keys
        {"mesh x", "7"},
        {"MESH X", "8"},
        {"Mesh Y", kAbsent},           // commented out, and after the sentry
        {"Texture Size", "256"},       // no blanks around "="
        {"FPS", "30"},                 // last duplicate wins
        {"Preset Path", "/a\n  b"},    // continuation line
        {"Title Font", "/c"},          // a blank line ends the value
        {"Menu Font", "/e   \n  f"},   // comment-only line adds only its leading blanks
        {"Value with", "two = delimiters"},
        {"Bool empty", ""},
        {"Window Width", "640"},       // CR of a CRLF line trimmed away
        {"Beat Sensitivity", "2.5"},
        {"Concat filename", "frames.txt"},
        {"Default Audio Device", "USB\r\n  Mic"}, // inner CR of a continued CRLF value stays
        {"Preset Duration", kAbsent},  // after the sentry line
        {"d", kAbsent},
        {"", kAbsent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(raw(cf, c.key), c.value);
    }

    // The default is chosen to differ from the expected value wherever a key should be found: 0
    // against 40 here. For the absent "Mesh Y" the default 24 itself must come back.
    EXPECT_EQ(cf.read<int>("Mesh X", 0), 40);
    EXPECT_EQ(cf.read<int>("Mesh Y", 24), 24);
    EXPECT_EQ(cf.read<int>("Window Height", 0), 48);      // longest numeric prefix
    EXPECT_EQ(cf.read<int>("Hard Cut Duration", 0), 45);
    // The default 9 shows that the key was found: a missing key would give 9, while text without a
    // number gives 0.
    EXPECT_EQ(cf.read<float>("Easter Egg Parameter", 9.0f), 0.0f); // no number reads as 0
    EXPECT_FLOAT_EQ(cf.read<float>("Hard Cut Sensitivity", 0.0f), 0.01f);
}

TEST(ConfigFile, BooleanWords)
{
    const ConfigFile cf(kFixture, "=", "#", "EndConfigFile");
    // The false words match in any case but only as a whole: "false." with its dot reads as true,
    // and so do "off" and an empty value.
    const struct {
        const char* key;
        bool expected;
    } cases[] = {
        {"Bool no", false},   {"Bool None", false}, {"Bool f", false},
        {"Bool 0", false},    {"Bool NO", false},   {"Bool n", false},
        {"Bool FaLsE", false}, {"Bool off", true},  {"Bool false.", true},
        {"Bool empty", true}, {"Bool yes", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(cf.keyExists(c.key));
        // The default is the opposite of the expected result, so a read that falls back on it
        // fails. "Bool empty" expects true and passes false as the default.
        EXPECT_EQ(cf.read<bool>(c.key, !c.expected), c.expected);
    }
    // Both defaults are tried, since a fixed result for an absent key would satisfy one of them.
    EXPECT_TRUE(cf.read<bool>("Bool absent", true));
    EXPECT_FALSE(cf.read<bool>("Bool absent", false));
}

// Documents whose point is where they end, or what comes first.
TEST(ConfigFile, SmallDocuments)
{
    // A sentry drops the whole line it stands on, not just the text after it: in "sentry ends a
    // value" the "  b" before it is lost too and the value stays "/a".
    const struct {
        const char* name;
        const char* text;
        const char* key;
        const char* value;
    } cases[] = {
        {"no final newline", "Mesh X = 40", "Mesh X", "40"},
        {"continuation at end of input", "Preset Path = /a\n  b", "Preset Path", "/a\n  b"},
        {"sentry line stops", "EndConfigFile\nMesh X = 40\n", "Mesh X", kAbsent},
        {"sentry inside a key line stops", "Mesh X = 40 EndConfigFile\n", "Mesh X", kAbsent},
        {"sentry in a comment is ignored", "Mesh X = 4 # EndConfigFile\nMesh Y = 3\n",
         "Mesh Y", "3"},
        {"sentry ends a value", "Preset Path = /a\n  b EndConfigFile\nMesh X = 40\n",
         "Preset Path", "/a"},
        {"after a sentry in a continuation", "Preset Path = /a\n  b EndConfigFile\nMesh X = 40\n",
         "Mesh X", kAbsent},
        {"key line ends a value", "Preset Path = /a\nMesh X=40", "Preset Path", "/a"},
        {"blank-only line ends a value", "Preset Path = /a\n \t \nx\n", "Preset Path", "/a"},
        {"CR-only line ends a value", "Preset Path = /a\r\n\r\n  b\r\n", "Preset Path", "/a"},
        {"empty key", " = v\n", "", "v"},
        {"line without delimiter skipped", "junk\nMesh X = 1\n", "junk", kAbsent},
        {"empty input", "", "Mesh X", kAbsent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary config lives until the comparison is done, and raw returns its own string,
        // so nothing refers to a destroyed object.
        EXPECT_EQ(raw(TextConfig(c.text), c.key), c.value);
    }
}

TEST(ConfigFile, MissingFileThrowsWithItsName)
{
    const std::string path = std::string(LUMORA_TEST_DATA) + "/config/no such file.inp";
    try {
        ConfigFile cf(path, "=", "#", "EndConfigFile");
        // Reached only if the constructor returns. An exception of another type is not caught here
        // and fails the test through the framework.
        FAIL() << "no exception";
    } catch (const ConfigFile::file_not_found& e) {
        EXPECT_EQ(e.filename, path);
    }
}

// A FIFO named config.inp would block the open, a link to /dev/zero would be read until
// memory runs out: each is refused like a missing file, with the reason on standard
// error. In a child under a time limit and a memory cap, so a working trap fails.
TEST(ConfigFile, WhatIsNoRegularFileIsRefusedWithItsReason)
{
    lumora::test::TempDir dir("configtrap");
    const std::filesystem::path fifo = dir.path() / "fifo.inp", zero = dir.path() / "zero.inp",
                                folder = dir.path() / "folder.inp";
    // Must succeed before going on: a path that does not exist would raise the same exception and
    // hide whether FIFOs are refused.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", zero);
    std::filesystem::create_directory(folder);
    const lumora::test::ChildRun run = lumora::test::runWatched(
        [&] {
            int refused = 0;
            for (const auto& path : {fifo, zero, folder}) {
                try {
                    ConfigFile cf(path.string(), "=", "#", "EndConfigFile");
                } catch (const ConfigFile::file_not_found& e) {
                    // Adds 1 only if the exception carries the path as given; for the link that is
                    // its own path, not /dev/zero.
                    refused += e.filename == path.string();
                }
            }
            // The child reports through its return value: 0 only when all three paths were refused
            // under their own names.
            return refused == 3 ? 0 : 1;
        },
        std::chrono::seconds(10), size_t(1) << 30);
    // Checked first, because a killed child has no result or complete error text to compare. The
    // limits are 10 seconds and 1 GiB (1 << 30 bytes).
    ASSERT_TRUE(run.finished) << "an open blocked; killed at the time limit";
    EXPECT_TRUE(run.succeeded()) << run.errors;
    // The whole text is compared, so the lines must come in the loop's order and any other output
    // on standard error fails the test.
    EXPECT_EQ(run.errors, "[ConfigFile] cannot read " + fifo.string() + ": not a regular file\n"
                          "[ConfigFile] cannot read " + zero.string() + ": not a regular file\n"
                          "[ConfigFile] cannot read " + folder.string() + ": it is a folder\n");
}

TEST(ConfigFile, TrimAndConversions)
{
    const struct {
        const char* in;
        const char* out;
    } trims[] = {
        {" \t\n\v\f\rkey x\r\n", "key x"}, {"\r", ""}, {" \t ", ""}, {"", ""}, {"a", "a"},
    };
    for (const auto& t : trims) {
        SCOPED_TRACE(t.in);
        // trim changes its argument in place, so it needs a modifiable copy of the table's text.
        std::string s = t.in;
        ConfigFile::trim(s);
        EXPECT_EQ(s, t.out);
    }

    EXPECT_EQ(ConfigFile::T_as_string(-5), "-5");
    EXPECT_EQ(ConfigFile::T_as_string(1.0f), "1");
    EXPECT_EQ(ConfigFile::T_as_string(0.01f), "0.01");
    EXPECT_EQ(ConfigFile::T_as_string(1e20f), "1e+20");
    EXPECT_EQ(ConfigFile::T_as_string(true), "1");
    EXPECT_EQ(ConfigFile::T_as_string(false), "0");
    // The conversion keeps outer blanks; it is add that trims, as the next test shows with "  text
    // ".
    EXPECT_EQ(ConfigFile::T_as_string(std::string(" as is ")), " as is ");

    // Reading stops at the first character that does not fit the type: "3.75" gives 3 as an int,
    // and "0x10" gives 0 because the decimal read ends at the x.
    const struct {
        const char* text;
        int asInt;
        float asFloat;
    } numbers[] = {
        {"48abc", 48, 48.0f}, {"  -7 ", -7, -7.0f}, {"3.75", 3, 3.75f}, {"", 0, 0.0f},
        {"abc", 0, 0.0f},     {"+12", 12, 12.0f},   {"0x10", 0, 0.0f},
    };
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.text);
        EXPECT_EQ(ConfigFile::string_as_T<int>(n.text), n.asInt);
        EXPECT_EQ(ConfigFile::string_as_T<float>(n.text), n.asFloat);
    }
}

TEST(ConfigFile, AddRemoveAndWriterFormat)
{
    // Neither the heading nor z, which follows the sentry, may turn up in the written text below.
    TextConfig cf("# heading\nb = 2\nEndConfigFile\nz = 9\n");
    cf.add("  a  ", 1.5f);  // key and value trimmed
    cf.add("c", std::string("  text  "));
    cf.add("b", true);      // replaces
    cf.add("B", 7);         // another key: upper case sorts first
    EXPECT_TRUE(cf.keyExists("a"));
    // Lookups take the key as it is given: it was stored as "a", so the untrimmed spelling finds
    // nothing.
    EXPECT_FALSE(cf.keyExists("  a  "));
    EXPECT_EQ(raw(cf, "c"), "text");

    std::ostringstream out;
    out << cf;
    EXPECT_EQ(out.str(), "B = 7\na = 1.5\nb = 1\nc = text\n");

    cf.remove("b");
    // Removing an absent key must leave the other entries alone and raise no error.
    cf.remove("not there");
    EXPECT_FALSE(cf.keyExists("b"));
    // A fresh stream is needed, since the first still holds the earlier text.
    std::ostringstream again;
    again << cf;
    EXPECT_EQ(again.str(), "B = 7\na = 1.5\nc = text\n");
}
