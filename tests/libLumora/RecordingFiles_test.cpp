// Files of a recording: shell quoting (checked by a real shell), the frame-list name,
// the script, the folder naming and frame durations.
#include "RecordingFiles.hpp"
#include "TgaWriter.hpp"

#include "support/ChildProcess.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using lumora::test::TempDir;

namespace {

// What a shell command prints on standard output.
std::string outputOf(const std::string& command)
{
    std::string out;
    // If the pipe cannot be opened the result is empty. The command's exit status is not reported,
    // so callers judge by the text alone.
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, n);
        pclose(pipe);
    }
    return out;
}

// What /bin/sh makes of `word` as one argument of printf.
std::string shellSees(const std::string& word)
{
    // The bar marks where the argument ends. printf repeats its format for further arguments, so a
    // word that fell apart shows: an unquoted "with space" would give "with|space|".
    return outputOf("printf '%s|' " + word);
}

TEST(RecordingFiles, ShellQuotingSurvivesAShell)
{
    // Unquoted, these would be split, expanded, run as commands or end the command early. The
    // single quotes matter most, since they would close a single-quoted word.
    const char* texts[] = {"plain", "with space", "it's", "'", "''", "$(touch /tmp/x)", "`id`",
                           "a\"b", "back\\slash", "semi;colon & amp | pipe", "*?[glob]", "",
                           "new\nline", "~user", "-n"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        EXPECT_EQ(shellSees(Recording::shellQuote(t)), std::string(t) + "|");
    }
}

TEST(RecordingFiles, FrameListNameMustBePlain)
{
    // A name with a slash could lead out of the recording folder, and "." and ".." are folders
    // themselves; these, the empty name and one with a line break fall back to concat.txt. Three
    // dots are an ordinary file name and stay.
    struct Case { std::string setting, name; } cases[] = {
        {"concat.txt", "concat.txt"}, {"frames.lst", "frames.lst"}, {"my list.txt", "my list.txt"},
        {"it's.txt", "it's.txt"}, {"", "concat.txt"}, {".", "concat.txt"}, {"..", "concat.txt"},
        {"../escape.txt", "concat.txt"}, {"/etc/passwd", "concat.txt"}, {"sub/list", "concat.txt"},
        {"line\nbreak", "concat.txt"}, {"...", "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(Recording::frameListName(c.setting), c.name);
    }
}

TEST(RecordingFiles, ScriptText)
{
    // The script changes into the folder first, so the list and the video are named relative to
    // it. Base and recording folder are joined and quoted as one word. The pad filter rounds up to
    // even sizes: 641 gives ceil(320.5) * 2 = 642.
    EXPECT_EQ(Recording::encodeScript("/home/a b", "recordings/recording_2024-01-02_03_04_05/",
                                      "frames.lst", "2024-01-02_03_04_05"),
              "#!/bin/sh\ncd '/home/a b/recordings/recording_2024-01-02_03_04_05/'\n"
              "ffmpeg -f concat -safe 0 -i 'frames.lst' -y -vf 'pad=ceil(iw/2)*2:ceil(ih/2)*2' -c:v libx264 "
              "-movflags faststart "
              "-preset slow -pix_fmt yuv420p -b:v 200M -r 60 2024-01-02_03_04_05.mp4\n");
}

TEST(RecordingFiles, ScriptRunsWithHostileNames)
{
    // A fake ffmpeg records its arguments; the folder and list names carry shell syntax.
    TempDir dir("rec-script");
    const fs::path bin = dir.path() / "bin";
    fs::create_directories(bin);
    {
        // The inner block closes the file before it is run: buffered text is then written, and
        // Linux refuses to execute a file still open for writing.
        std::ofstream fake(bin / "ffmpeg");
        // The first line written is the working folder, then one line per argument, so argument n
        // is found at lines[n].
        fake << "#!/bin/sh\npwd > ffmpeg.args\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> ffmpeg.args; done\n";
    }
    // A file made by ofstream has no execute permission, and the shell would not run the fake
    // without it.
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    const std::string work = (dir.path() / "it's $(id) dir").string();
    const std::string recording = "recordings/recording_X/";
    fs::create_directories(work + "/" + recording);
    const std::string list = "list; rm -rf ~ 'x'";
    const fs::path script = work + "/" + recording + "encode.command";
    {
        std::ofstream out(script);
        out << Recording::encodeScript(work, recording, list, "X");
    }
    // The fake's folder comes first in PATH, so it is found before an installed ffmpeg. The
    // script's path holds a single quote and needs shellQuote.
    const std::string command = "PATH='" + bin.string() + "':/usr/bin:/bin sh " +
                                Recording::shellQuote(script.string()) + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    // The fake writes to a relative path, so the file is here only if the script's cd reached this
    // folder.
    std::ifstream args(work + "/" + recording + "ffmpeg.args");
    std::vector<std::string> lines;
    for (std::string line; std::getline(args, line);)
        lines.push_back(line);
    // Guards the fixed indices up to 6 below.
    ASSERT_GE(lines.size(), 7u);
    // Both sides are resolved, so a symbolic link in the temporary path makes no difference.
    EXPECT_EQ(fs::canonical(lines[0]), fs::canonical(work + "/" + recording));
    EXPECT_EQ(lines[1], "-f");
    EXPECT_EQ(lines[5], "-i");
    // The list name arrives as one argument, with its semicolon, spaces and quotes intact.
    EXPECT_EQ(lines[6], list);
    EXPECT_EQ(lines.back(), "X.mp4");
}

bool onPath(const char* program)
{
    // The name goes into the command unquoted, so it must be a plain word.
    return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

TEST(RecordingFiles, ScriptEncodesFramesOfEverySizeWithARealFfmpeg)
{
    if (!onPath("ffmpeg") || !onPath("ffprobe"))
        GTEST_SKIP() << "needs ffmpeg and ffprobe";
    // The 4:2:0 video needs even sizes: an odd width or height gains one column or row.
    struct Case { uint16_t w, h; const char* video; } cases[] = {
        {641, 361, "642,362"}, {640, 360, "640,360"}, {1, 1, "2,2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        TempDir dir("rec-ffmpeg");
        const std::string recording = "recordings/recording_X/";
        const fs::path folder = dir.path() / recording;
        fs::create_directories(folder / "frames");
        // Four bytes per pixel; the cast comes first so that the whole product is computed as
        // size_t. 641 x 361 needs 925604 bytes.
        std::vector<uint8_t> bgra(size_t(c.w) * c.h * 4, 0x80);
        std::string list;
        for (int i = 1; i <= 3; ++i) {
            // The same relative name serves for writing the image and for the list, because ffmpeg
            // resolves list entries against the list's own folder.
            const std::string name = "frames/frame_" + std::to_string(i) + ".tga";
            ASSERT_TRUE(Tga::write((folder / name).string(), c.w, c.h, bgra.data()));
            list += Recording::frameListEntry(name, 0.05);
        }
        // The temporary streams close at the end of their statements, so both files are complete
        // before the shell starts.
        std::ofstream(folder / "concat.txt") << list;
        std::ofstream(folder / "encode.command") << Recording::encodeScript(dir.path().string(), recording,
                                                                            "concat.txt", "X");
        const std::string log = (dir.path() / "ffmpeg.log").string();
        ASSERT_EQ(std::system(("sh " + Recording::shellQuote((folder / "encode.command").string()) + " > " +
                               Recording::shellQuote(log) + " 2>&1")
                                  .c_str()),
                  0)
            << lumora::test::readFile(log);
        // Three frames of 0.05 s at 60 frames per second.
        EXPECT_EQ(outputOf("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                           "stream=width,height,nb_read_frames -of csv=p=0 " +
                           Recording::shellQuote((folder / "X.mp4").string())),
                  std::string(c.video) + ",9\n");
    }
}

TEST(RecordingFiles, FoldersAreMadeWithParentsAndNeverShared)
{
    TempDir dir("rec-dirs");
    // Neither "deep" nor "recordings" exists yet, so the call has to make both.
    const std::string root = (dir.path() / "deep" / "recordings").string();
    std::string stamp = "2024-01-02_03_04_05";
    const std::string first = Recording::makeRecordingDir(root, stamp);
    EXPECT_EQ(first, root + "/recording_2024-01-02_03_04_05/");
    EXPECT_EQ(stamp, "2024-01-02_03_04_05");
    EXPECT_TRUE(fs::is_directory(first));

    // The stamp is also an output: when the folder is taken, the suffix goes into both the path
    // and the stamp, so the two keep matching.
    std::string again = "2024-01-02_03_04_05";
    EXPECT_EQ(Recording::makeRecordingDir(root, again), root + "/recording_2024-01-02_03_04_05_2/");
    EXPECT_EQ(again, "2024-01-02_03_04_05_2");
    // Starting again from the bare stamp, the search passes the taken _2 and ends at _3.
    std::string third = "2024-01-02_03_04_05";
    EXPECT_EQ(Recording::makeRecordingDir(root, third), root + "/recording_2024-01-02_03_04_05_3/");

    // A root below a plain file cannot be made.
    const fs::path plain = dir.file("plain", "x");
    std::string s = "S";
    // Failure is reported as an empty path.
    EXPECT_EQ(Recording::makeRecordingDir((plain / "recordings").string(), s), "");
}

TEST(RecordingFiles, FrameDurationUsesTheWholeDifference)
{
    // In two rows the microseconds run backwards and must borrow from the seconds: 10.99 to 11.006
    // is 1 - 0.984 = 0.016, and 10.9 to 12.1 is 2 - 0.8 = 1.2.
    struct Case { timeval last, now; double seconds; } cases[] = {
        {{10, 500000}, {10, 516667}, 0.016667},
        {{10, 990000}, {11, 6000}, 0.016},
        {{10, 0}, {13, 250000}, 3.25}, // longer than a second
        {{10, 900000}, {12, 100000}, 1.2},
        {{10, 5}, {10, 5}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The tolerance is far below one microsecond, so an error of a single timeval unit fails.
        EXPECT_NEAR(Recording::frameDuration(c.last, c.now), c.seconds, 1e-9);
    }
    // Durations are written with five decimals, rounded: 0.0166667 becomes 0.01667.
    EXPECT_EQ(Recording::frameListEntry("frames/frame_12.tga", 0.0166667),
              "file frames/frame_12.tga\nduration 0.01667\n");
}

} // namespace
