// The directory walk over a temporary tree: order, extension matching, skipped entries,
// links and the error report.
#include "FileScanner.hpp"

#include "ScanReports.hpp"
#include "support/OrdinaryUser.hpp"
#include "support/TempDir.hpp"
#include "support/WatchedChild.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The scanned folder, its paths as text the way the scanner reports them.
class Tree {
public:
    std::string path(const std::string& relative = "") const
    {
        // The root is returned as it is because joining a path with an empty name adds a separator
        // at the end: "/x/scan" / "" gives "/x/scan/", which would no longer match the text handed
        // to the scanner.
        return relative.empty() ? dir_.path().string() : (dir_.path() / relative).string();
    }
    void file(const std::string& relative) const { dir_.file(relative); }

private:
    lumora::test::TempDir dir_{"scan"};
};

using Found = std::vector<std::pair<std::string, std::string>>;

// The callback gets the path and the name by reference; emplace_back copies both, so the list
// stays valid after the walk. The order of the calls is kept, and the tests compare it.
Found scanAll(FileScanner& scanner)
{
    Found found;
    scanner.scan([&](std::string& path, std::string& name) { found.emplace_back(path, name); });
    return found;
}

TEST(FileScanner, WalksInByteOrderAndMatchesExtensions)
{
    Tree tree;
    tree.file("b.swrl");
    tree.file("A.swrl");
    tree.file("a/x.lmra");
    tree.file("Deep Blue.SWRL");
    tree.file("notes.txt");
    tree.file("a.swrl.bak");
    tree.file("__MACOSX/hidden.swrl");
    tree.file("c/__MACOSX.swrl");
    tree.file("target/linked.lmra");
    fs::create_symlink(tree.path("target/linked.lmra"), tree.path("link.swrl"));
    fs::create_directory_symlink(tree.path("target"), tree.path("dirlink"));

    FileScanner scanner({tree.path()}, {".swrl", ".lmra"});
    const std::string r = tree.path() + "/";
    const Found expected{
        {r + "A.swrl", "A"},
        {r + "Deep Blue.SWRL", "Deep Blue"},
        {r + "a/x.lmra", "x"},
        {r + "a.swrl.bak", "a.bak"},
        {r + "b.swrl", "b"},
        {r + "dirlink/linked.lmra", "linked"},
        {r + "link.swrl", "link"},
        // target itself was walked through dirlink, where the walk met it first
    };
    EXPECT_EQ(scanAll(scanner), expected);
}

TEST(FileScanner, RootsAreWalkedInNameOrderAndMissingRootsYieldNothing)
{
    // The walk sorts its roots with the same byte-wise comparison as directory entries.
    Tree tree;
    tree.file("r2/a.png");
    tree.file("r1/z.png");
    // The roots are given out of order, with the missing one in the middle: r1 must still come
    // first, and the failed root must not end the walk.
    FileScanner scanner({tree.path("r2"), tree.path("missing"), tree.path("r1")}, {".png"});
    const Found expected{{tree.path("r1/z.png"), "z"}, {tree.path("r2/a.png"), "a"}};
    testing::internal::CaptureStderr();
    EXPECT_EQ(scanAll(scanner), expected);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(tree.path("missing") + "  scan error: ENOENT error."), std::string::npos) << log;
}

// A link back up and a second way into a folder: each real folder is walked once, where
// the walk first meets it (b through a/side, before b itself), so nothing is listed twice.
TEST(FileScanner, LinkLoopsAreWalkedOnceAndDanglingLinksSkipped)
{
    Tree tree;
    tree.file("a/x.png");
    tree.file("b/y.png");
    fs::create_directory_symlink(tree.path(), tree.path("a/up"));   // back to the root
    fs::create_directory_symlink(tree.path("b"), tree.path("a/side")); // a second way into b
    fs::create_symlink(tree.path("gone.png"), tree.path("dangling.png"));
    FileScanner scanner({tree.path()}, {".png"});
    const Found expected{{tree.path("a/side/y.png"), "y"}, {tree.path("a/x.png"), "x"}};
    EXPECT_EQ(scanAll(scanner), expected);
}

// A "diamond" of links: each of 21 levels links twice (a, b) to the next. Every real
// directory is walked once, where the walk first meets it, so each preset is listed once
// and the top-level entries L01..L20 (already walked) add nothing; remembering only the
// directories on the current path would walk the last level 2^20 times. In a child under
// a time limit, so a walk that explodes fails the test instead of stalling it.
TEST(FileScanner, LinkDiamondsAreWalkedOncePerDirectory)
{
    constexpr int kLevels = 20;
    Tree tree;
    auto level = [](int k) { return std::string(k < 10 ? "L0" : "L") + std::to_string(k); };
    for (int k = 0; k <= kLevels; ++k) {
        tree.file(level(k) + "/p" + std::to_string(k) + ".swrl");
        if (k < kLevels) {
            for (const char* link : {"a", "b"})
                fs::create_directory_symlink("../" + level(k + 1), tree.path(level(k) + "/" + link));
        }
    }
    Found expected;
    for (int k = kLevels; k >= 0; --k) {
        std::string path = tree.path(level(0)) + "/";
        for (int depth = 0; depth < k; ++depth)
            path += "a/";
        expected.emplace_back(path + "p" + std::to_string(k) + ".swrl", "p" + std::to_string(k));
    }
    const lumora::test::ChildRun run = lumora::test::runWatched(
        [&] {
            FileScanner scanner({tree.path()}, {".swrl"});
            std::size_t listed = 0;
            scanner.scan([&](std::string& path, std::string& name) {
                if (++listed <= 40)
                    std::cerr << path << "|" << name << "\n";
            });
            std::cerr << "listed " << listed << "\n";
            return 0;
        },
        std::chrono::seconds(10));
    ASSERT_TRUE(run.finished) << "the scan ran past the time limit";
    ASSERT_TRUE(run.succeeded()) << run.errors;
    std::string want;
    for (const auto& [path, name] : expected)
        want += path + "|" + name + "\n";
    EXPECT_EQ(run.errors, want + "listed " + std::to_string(expected.size()) + "\n");
}

// What a preset folder can hold under a preset's name that is no file to read: each is
// skipped with one line naming it and why, and the walk goes on. A FIFO is never opened
// (the open would wait for a writer): the walk runs in a child under a time limit. The
// child runs as an ordinary user, so that the locked folder is unreadable also when the
// tests run as root. Names that no scan would take (no accepted extension, __MACOSX)
// stay silent.
TEST(FileScanner, EntriesThatCannotBeTakenAreNamedWithTheReason)
{
    Tree tree;
    tree.file("a.swrl");
    tree.file("locked/inner.swrl");
    tree.file("z.lmra");
    ASSERT_EQ(mkfifo(tree.path("x.swrl").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(tree.path("pipe").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(tree.path("esc\x1b[2J.swrl").c_str(), 0644), 0);
    fs::create_directory(tree.path("__MACOSX"));
    ASSERT_EQ(mkfifo(tree.path("__MACOSX/p.swrl").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", tree.path("zero.swrl"));
    fs::create_symlink("/dev/zero", tree.path("zero"));
    fs::create_symlink(tree.path("gone.swrl"), tree.path("dangling.swrl"));
    fs::permissions(tree.path("locked"), fs::perms::none);

    const lumora::test::ChildRun run = lumora::test::runWatched(
        [&] {
            if (!lumora::test::becomeOrdinaryUser())
                return 3;
            FileScanner scanner({tree.path()}, {".swrl", ".lmra"});
            scanner.scan(
                [](std::string& path, std::string& name) { std::cerr << "found " << path << "|" << name << "\n"; });
            return 0;
        },
        std::chrono::seconds(10));
    fs::permissions(tree.path("locked"), fs::perms::owner_all); // for the clean-up
    ASSERT_TRUE(run.finished) << "the scan blocked; killed at the time limit";
    ASSERT_TRUE(run.succeeded()) << run.status << "\n" << run.errors;
    const std::string r = tree.path() + "/";
    EXPECT_EQ(run.errors, "found " + r + "a.swrl|a\n"
                          "Skipping \"" + r + "dangling.swrl\": the link cannot be followed: "
                          "No such file or directory\n"
                          "Skipping \"" + r + "esc\\x1b[2J.swrl\": it is a FIFO, not a regular file\n"
                          "Skipping \"" + r + "locked\": the folder cannot be read: Permission denied\n"
                          "Skipping \"" + r + "x.swrl\": it is a FIFO, not a regular file\n"
                          "found " + r + "z.lmra|z\n"
                          "Skipping \"" + r + "zero.swrl\": it links to a device, not a regular file\n");
}

// The playlist scan and the texture scans walk one folder with different extensions and
// share what they have said: each problem is said once however often it is met; a
// scanner of its own says it at every scan.
TEST(FileScanner, ScansSharingReportsSayEachProblemOnce)
{
    Tree tree;
    tree.file("a.swrl");
    ASSERT_EQ(mkfifo(tree.path("x.swrl").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(tree.path("x.png").c_str(), 0644), 0);
    const std::string missing = tree.path("missing");
    const std::string missingSaid = missing + "  scan error: ENOENT error. The path \"" + missing +
                                    " \" probably does not exist. \"man open\" for more info.\n";
    const std::string fifoSaid = "\": it is a FIFO, not a regular file\n";
    const auto reports = std::make_shared<ScanReports>();
    FileScanner presets({tree.path(), missing}, {".swrl"}, reports);
    FileScanner images({tree.path(), missing}, {".png"}, reports);
    testing::internal::CaptureStderr();
    for (int walk = 0; walk < 2; ++walk) {
        EXPECT_EQ(scanAll(presets), (Found{{tree.path("a.swrl"), "a"}}));
        EXPECT_TRUE(scanAll(images).empty());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Skipping \"" + tree.path("x.swrl") + fifoSaid + missingSaid + "Skipping \"" + tree.path("x.png") +
                  fifoSaid);

    FileScanner alone({tree.path()}, {".png"});
    testing::internal::CaptureStderr();
    scanAll(alone);
    scanAll(alone);
    const std::string said = "Skipping \"" + tree.path("x.png") + fifoSaid;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), said + said);
}

TEST(FileScanner, ExtensionMatchesTable)
{
    FileScanner scanner({}, {".jpg", ".png", ""});
    FileScanner strict({}, {".jpg", ".png"});
    struct Case {
        const char* file;
        const char* withEmpty;
        const char* strict;
    };
    // Case is ignored, and the match is cut out wherever it stands: "x.jpgfoo.png" loses ".jpg"
    // and becomes "xfoo.png". In "a.png.jpg" the first listed extension wins although ".png"
    // stands earlier. The empty extension accepts "readme" uncut, while an empty result means no
    // match.
    const Case cases[] = {
        {"a.JPG", "a", "a"},
        {"a.png.jpg", "a.png", "a.png"},
        {"x.jpgfoo.png", "xfoo.png", "xfoo.png"},
        {"readme", "readme", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(scanner.extensionMatches(c.file), c.withEmpty);
        EXPECT_EQ(strict.extensionMatches(c.file), c.strict);
    }
    EXPECT_FALSE(strict.isValidFilename("x/__MACOSX/y"));
    EXPECT_TRUE(strict.isValidFilename("x/MACOSX/y"));
}

TEST(FileScanner, EmptyRootIsSkippedNotFatal)
{
    // An empty preset path must not lose the textures of the other roots.
    Tree tree;
    tree.file("t/a.png");
    FileScanner scanner({"", tree.path("t")}, {".png"});
    testing::internal::CaptureStderr();
    const Found expected{{tree.path("t/a.png"), "a"}};
    EXPECT_EQ(scanAll(scanner), expected);
    // Unlike a missing root, an empty one leaves no message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    FileScanner onlyEmpty({""}, {".png"});
    EXPECT_TRUE(scanAll(onlyEmpty).empty());
}

TEST(FileScanner, UnopenableWalkIsReported)
{
    FileScanner scanner({"/tmp"}, {".png"});
    const std::pair<int, const char*> reports[] = {
        {ENOENT, "d  scan error: ENOENT error. The path \"d \" probably does not exist. \"man open\" for more info.\n"},
        {EACCES, "d  scan error: permissions issue reading the specified preset directory.\n"},
        {ENOTDIR, "d  scan error: directory specified is not a directory! Trying to continue...\n"},
        {ENFILE, "d  scan error: Your system has reached its open file limit. Trying to continue...\n"},
        {EMFILE, "d  scan error: too many files in use by Lumora! Bailing!\n"},
        {EIO, "d  scan error: "},
    };
    for (const auto& report : reports) {
        SCOPED_TRACE(report.second);
        testing::internal::CaptureStderr();
        // The handler picks its text from errno, so errno is set last, after the capture has
        // started, because calls in between could change it. EIO has no text of its own: just the
        // prefix comes out, without a newline.
        errno = report.first;
        scanner.handleDirectoryError("d ");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), report.second);
    }
}

TEST(FileScanner, GenericWalkerSkipsDotNames)
{
    Tree tree;
    tree.file("sub/a.png");
    tree.file(".hidden/b.png");
    tree.file(".c.png");
    tree.file("d.png");
    FileScanner scanner({}, {".png"});
    Found found;
    scanner.scanGeneric([&](std::string& path, std::string& name) { found.emplace_back(path, name); },
                        tree.path().c_str());
    // Sorted here so that the test does not depend on the order in which this walker reports
    // entries. The .hidden folder is not entered, so b.png is missing although its own name has no
    // leading dot.
    std::sort(found.begin(), found.end());
    const Found expected{{tree.path("d.png"), "d"}, {tree.path("sub/a.png"), "a"}};
    EXPECT_EQ(found, expected);
}

} // namespace
