// Configuration lookup: the working folder's file, a copy of the data folder's, none, a
// copy that cannot be made, files it cannot use (with the reason), and PWD unset.
#include "ConfigLookup.hpp"

#include "support/TempDir.hpp"
#include "support/WatchedChild.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using lumora::test::TempDir;

namespace {

// Checks which path the lookup returns and what it leaves on disk. Each test builds a working and
// a data folder, points PWD at the first and passes the second as the argument, then compares the
// returned path and often the file's bytes, read back through this helper. PWD is process-wide and
// is not restored, so each test sets or unsets it before its lookup.
std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ConfigLookup, WorkingFolderFileWinsOverTheDataFolder)
{
    TempDir work("cfg-work"), data("cfg-data");
    work.file("config.inp", "FPS = 30\n");
    data.file("config.inp", "FPS = 90\n");
    setenv("PWD", work.path().c_str(), 1);
    EXPECT_EQ(getConfigFilePath(data.path().string()), (work.path() / "config.inp").string());
    EXPECT_EQ(slurp(work.path() / "config.inp"), "FPS = 30\n");
}

TEST(ConfigLookup, DataFolderFileIsCopiedByteForByte)
{
    TempDir work("cfg-work"), data("cfg-data");
    // A carriage return, a blank line, text after the end marker, bytes outside plain text and no
    // final newline: a copy made line by line or through the parser would change some of these.
    const std::string text = "Mesh X = 48\r\n# comment\n\nEndConfigFile\n\x01\xff";
    data.file("config.inp", text);
    setenv("PWD", work.path().c_str(), 1);
    EXPECT_EQ(getConfigFilePath(data.path().string()), (work.path() / "config.inp").string());
    EXPECT_EQ(slurp(work.path() / "config.inp"), text);
}

// Zero bytes copied must count as success. Streaming an empty rdbuf() into an ofstream sets
// failbit, so a copy checked that way would look failed and give the data folder's path.
TEST(ConfigLookup, EmptyDataFileIsCopiedToo)
{
    TempDir work("cfg-work"), data("cfg-data");
    data.file("config.inp", "");
    setenv("PWD", work.path().c_str(), 1);
    EXPECT_EQ(getConfigFilePath(data.path().string()), (work.path() / "config.inp").string());
    EXPECT_TRUE(fs::is_regular_file(work.path() / "config.inp"));
}

TEST(ConfigLookup, NoFileAnywhereGivesEmpty)
{
    TempDir work("cfg-work"), data("cfg-data");
    setenv("PWD", work.path().c_str(), 1);
    EXPECT_EQ(getConfigFilePath(data.path().string()), "");
    EXPECT_FALSE(fs::exists(work.path() / "config.inp"));
}

TEST(ConfigLookup, FailedCopyUsesTheDataFolderFile)
{
    // Root may write anywhere, so the copy is made impossible by the paths themselves:
    // a "config.inp" folder in the one case, a working folder below a plain file in the
    // other.
    TempDir work("cfg-work"), data("cfg-data");
    data.file("config.inp", "FPS = 90\n");
    const std::string dataFile = (data.path() / "config.inp").string();

    // The name exists here but is a folder, so existence alone must not make it the configuration.
    fs::create_directory(work.path() / "config.inp");
    setenv("PWD", work.path().c_str(), 1);
    EXPECT_EQ(getConfigFilePath(data.path().string()), dataFile);

    const fs::path plain = work.file("plain", "x");
    setenv("PWD", (plain / "below").c_str(), 1);
    EXPECT_EQ(getConfigFilePath(data.path().string()), dataFile);
}

// A FIFO named config.inp in the working folder: the lookup neither blocks reading it nor
// copying the data folder's file onto it, and takes the data folder's file where it is.
// In a child under a time limit, so a lookup that blocks fails the test.
TEST(ConfigLookup, FifoInTheWorkingFolderIsPassedOver)
{
    TempDir work("cfg-work"), data("cfg-data");
    data.file("config.inp", "FPS = 90\n");
    ASSERT_EQ(mkfifo((work.path() / "config.inp").c_str(), 0644), 0);
    setenv("PWD", work.path().c_str(), 1);
    const std::string dataFile = (data.path() / "config.inp").string();
    const lumora::test::ChildRun run = lumora::test::runWatched(
        [&] { return getConfigFilePath(data.path().string()) == dataFile ? 0 : 1; }, std::chrono::seconds(10));
    ASSERT_TRUE(run.finished) << "the lookup blocked; killed at the time limit";
    EXPECT_TRUE(run.succeeded()) << run.errors;
    EXPECT_NE(run.errors.find("Ignoring " + (work.path() / "config.inp").string() + ": not a regular file"),
              std::string::npos)
        << run.errors;
}

TEST(ConfigLookup, ConfigFileProblemGivesTheReason)
{
    TempDir dir("cfg-problem");
    const fs::path file = dir.file("config.inp", "FPS = 30\n");
    fs::create_directory(dir.path() / "folder.inp");
    ASSERT_EQ(mkfifo((dir.path() / "fifo.inp").c_str(), 0644), 0);
    struct Case {
        fs::path path;
        std::string problem;
    } cases[] = {
        {file, ""},
        {dir.path() / "missing.inp", ""},
        {dir.path() / "no such folder" / "config.inp", ""},
        {file / "config.inp", ""}, // below a plain file: there is none
        {dir.path() / "folder.inp", "it is a folder"},
        {dir.path() / "fifo.inp", "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(configFileProblem(c.path.string()), c.problem);
    }
}

// A working folder's config.inp that its user may not read is no missing file: the
// lookup says it cannot use it and why. Root reads through file modes, so the child gives
// up root first.
TEST(ConfigLookup, AnUnreadableFileIsReportedWithTheReason)
{
    TempDir work("cfg-work"), data("cfg-data");
    const fs::path file = work.file("config.inp", "FPS = 30\n");
    fs::permissions(file, fs::perms::none);
    setenv("PWD", work.path().c_str(), 1);
    const lumora::test::ChildRun run = lumora::test::runWatched(
        [&] {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                return 3;
            if (configFileProblem(file.string()) != "Permission denied")
                return 4;
            return getConfigFilePath(data.path().string()).empty() ? 0 : 5;
        },
        std::chrono::seconds(10));
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.succeeded()) << run.status << run.errors;
    EXPECT_NE(run.errors.find("Ignoring " + file.string() + ": Permission denied"), std::string::npos) << run.errors;
}

TEST(ConfigLookup, UnsetPwdFallsBackToTheWorkingDirectory)
{
    TempDir work("cfg-work"), data("cfg-data");
    work.file("config.inp", "FPS = 30\n");
    // The working directory belongs to the whole process, so it is put back before the result is
    // checked.
    const fs::path before = fs::current_path();
    ASSERT_EQ(chdir(work.path().c_str()), 0);
    unsetenv("PWD");
    const std::string found = getConfigFilePath(data.path().string());
    ASSERT_EQ(chdir(before.c_str()), 0);
    // Both sides are resolved first, since the current directory may be reported without the
    // symbolic links that the temporary path contains.
    EXPECT_EQ(fs::canonical(found), fs::canonical(work.path() / "config.inp"));
}

} // namespace
