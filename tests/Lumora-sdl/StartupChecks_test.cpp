// Start-up checks: a preset path that is a file.
#include "StartupChecks.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using lumora::test::TempDir;

namespace {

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
