// Start-up checks: why a configuration file cannot be read, and a preset path that is a
// file.
#include "StartupChecks.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using lumora::test::TempDir;

namespace {

TEST(StartupChecks, ConfigFileProblemGivesTheReason)
{
    TempDir dir("startup-checks");
    const fs::path file = dir.file("config.inp", "FPS = 30\n");
    fs::create_directory(dir.path() / "folder.inp");
    struct Case {
        fs::path path;
        std::string problem;
    } cases[] = {
        {file, ""},
        {dir.path() / "missing.inp", ""},
        {dir.path() / "no such folder" / "config.inp", ""},
        {file / "config.inp", ""}, // below a plain file: there is none
        {dir.path() / "folder.inp", "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(configFileProblem(c.path.string()), c.problem);
    }

    // Root reads through file modes, so the child gives up root before looking.
    fs::permissions(file, fs::perms::none);
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                std::_Exit(3);
            std::_Exit(configFileProblem(file.string()) == "Permission denied" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(StartupChecks, APresetPathThatIsAFileIsReportedWhenNothingPlays)
{
    TempDir dir("startup-checks");
    const fs::path file = dir.file("notes.txt", "not a preset\n");
    struct Case {
        std::string path;
        unsigned int playlist;
        bool reported;
    } cases[] = {
        {file.string(), 0, true},
        {file.string(), 1, false}, // a preset file plays as a playlist of one
        {dir.path().string(), 0, false}, // an empty folder
        {(dir.path() / "missing").string(), 0, false}, // the scan says so
        {"", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string problem = presetPathProblem(c.path, c.playlist);
        EXPECT_EQ(!problem.empty(), c.reported) << problem;
        if (c.reported) {
            EXPECT_NE(problem.find(c.path + " is a file, not a folder"), std::string::npos) << problem;
        }
    }
}

} // namespace
