// The real SDLLumora program, headless: started in a folder of its own with SDL's
// offscreen video driver and disk, missing or no audio, stopped with SIGTERM.
#include "support/ChildProcess.hpp"
#include "support/TempDir.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using lumora::test::ChildProcess;
using lumora::test::readFile;
using lumora::test::TempDir;
using namespace std::chrono_literals;

namespace {

// Fixture that runs the real program as a child process. A test writes config.inp into dir, builds
// the child's variables with environment(), and passes them to runFor(), which leaves the captured
// text in output and errors. expectNormalQuit() then judges the wait status and reads errors, so a
// test that starts ChildProcess itself has to fill errors first.
class ProgramTest : public ::testing::Test {
protected:
    // Config for a small window (or one of w x h), presets from the repository.
    void writeConfig(const std::string& extra = "", int w = 320, int h = 180)
    {
        // extra goes in just before the end marker, so it can repeat a key set above it. Tests
        // that pass a second Preset Path or FPS depend on the later line winning.
        dir.file("config.inp", "Preset Path = " LUMORA_SOURCE_DIR "/presets\n"
                               "Window Width = " + std::to_string(w) + "\nWindow Height = " + std::to_string(h) +
                                   "\nFPS = 30\nMesh X = 32\nMesh Y = 18\nPreset Duration = 2\n"
                                   "Smooth Preset Duration = 1\n" + extra + "EndConfigFile\n");
    }

    ChildProcess::Environment environment(const char* audioDriver)
    {
        // The sanitizer settings are the base because expectNormalQuit() tells a sanitizer's exit
        // by its kSanitizerStatus. PWD is set to agree with the working folder that the child is
        // started in.
        ChildProcess::Environment env = lumora::test::sanitizerEnvironment();
        env["PWD"] = dir.path().string();
        env["SDL_VIDEODRIVER"] = "offscreen";
        env["SDL_AUDIODRIVER"] = std::string(audioDriver);
        return env;
    }

    // Runs the program for `seconds`, then SIGTERM; returns its wait status.
    int runFor(ChildProcess::Environment env, std::chrono::milliseconds duration)
    {
        // The child's output goes to a folder apart from dir, so it does not mix with the files
        // the program reads and writes there. Each run gets a new one.
        out = std::make_unique<TempDir>("sdl-out");
        ChildProcess program({LUMORA_SDL_PROGRAM}, dir.path().string(), env, out->path().string());
        std::this_thread::sleep_for(duration);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(program.running()) << "ended early:\n" << program.errors();
        auto status = program.stop(SIGTERM, 60s);
        // Read after the stop, so that what the program prints while quitting is included, and
        // copied into the fixture because the ChildProcess ends with this function.
        output = program.output();
        errors = program.errors();
        EXPECT_TRUE(status.has_value()) << "did not stop on SIGTERM";
        // A wait status of -1 does not count as a normal exit: its low seven bits are all set, so
        // WIFEXITED is false and expectNormalQuit() fails too.
        return status.value_or(-1);
    }

    void expectNormalQuit(int status)
    {
        // WEXITSTATUS means something only after a normal exit, hence the fatal check first. It
        // leaves just this helper; the calling test goes on with its own checks.
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << errors;
        EXPECT_NE(WEXITSTATUS(status), lumora::test::kSanitizerStatus) << errors;
        // A quit on SIGTERM ends with status 1, while a start that fails ends with 2 (see
        // VideoThatCannotStartEndsWithAMessage).
        EXPECT_EQ(WEXITSTATUS(status), 1) << errors;
        // The texts are searched as well as the status, since a sanitizer can print a report and
        // let the program continue to its usual exit.
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
    }

    // GoogleTest builds a new fixture for each test, so tests never share this folder. The cases
    // looped over inside one test do share it and must clear what the previous case left.
    TempDir dir{"sdl-run"};
    std::unique_ptr<TempDir> out;
    std::string output, errors;
};

TEST_F(ProgramTest, RunsOnCapturedAudioAndQuitsOnSigterm)
{
    writeConfig();
    const std::string audio = (dir.path() / "in.raw").string();
    // Raw 32-bit float stereo at 44100 Hz, the layout the disk driver hands over as captured
    // sound. Thirty seconds outlast the four-second run, so the input does not run dry.
    const std::string sox = "sox -n -r 44100 -c 2 -e floating-point -b 32 -t raw '" + audio +
                            "' synth 30 sine 220 sine 330 tremolo 3 > /dev/null 2>&1";
    ASSERT_EQ(std::system(sox.c_str()), 0) << "sox could not make the test audio";
    auto env = environment("disk");
    env["SDL_DISKAUDIOFILEIN"] = audio;
    // 2048 frames at 44100 Hz last 2048 / 44100 = 0.0464 s, hence 46 ms per buffer.
    env["SDL_DISKAUDIODELAY"] = "46"; // about real time for 2048-frame buffers

    expectNormalQuit(runFor(env, 4s));
    EXPECT_NE(output.find("WIDTH = 320\n"), std::string::npos) << output;
    EXPECT_NE(output.find("fps: 30\n"), std::string::npos) << output;
    EXPECT_NE(errors.find("Opened audio capture device"), std::string::npos) << errors;
    // Without this check the test would also pass if the program opened the device and then fell
    // back to generated sound.
    EXPECT_EQ(errors.find("simulated audio"), std::string::npos) << errors;
    // Two-second presets from the shipped folder: the playlist moves on and the window
    // title follows.
    EXPECT_NE(errors.find("Displaying preset: "), std::string::npos) << errors;
}

TEST_F(ProgramTest, WithoutAudioRunsOnGeneratedAudio)
{
    writeConfig();
    // SDL knows no audio driver of this name, so audio fails before any device is opened. The
    // video driver is still offscreen, so the rest starts as usual.
    expectNormalQuit(runFor(environment("no-such-driver"), 3s));
    EXPECT_NE(output.find("WIDTH = 320\n"), std::string::npos) << output;
    EXPECT_NE(output.find("fps: 30\n"), std::string::npos) << output;
    EXPECT_NE(errors.find("simulated audio"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("not the configured"), std::string::npos) << "the window has the configured size";
}

TEST_F(ProgramTest, DeviceThatFailsToOpenFallsBackToGeneratedAudio)
{
    writeConfig();
    auto env = environment("disk");
    // Here the driver itself is valid and only its input file is absent, so the failure comes
    // later than with an unknown driver: when the capture device is opened.
    env["SDL_DISKAUDIOFILEIN"] = (dir.path() / "missing.raw").string();
    expectNormalQuit(runFor(env, 3s));
    EXPECT_NE(errors.find("Failed to open audio capture device"), std::string::npos) << errors;
    EXPECT_NE(errors.find("simulated audio"), std::string::npos) << errors;
}

TEST_F(ProgramTest, WithoutConfigurationUsesBuiltInSettings)
{
    // No writeConfig() call, so the folder holds no config.inp. The 640 and 60 expected below
    // differ from the 320 and 30 that writeConfig() would give, which shows where the values came
    // from.
    expectNormalQuit(runFor(environment("dummy"), 3s));
    EXPECT_NE(errors.find("Config file not found, using built-in settings"), std::string::npos) << errors;
    EXPECT_NE(output.find("WIDTH = 640\n"), std::string::npos) << output;
    EXPECT_NE(output.find("fps: 60\n"), std::string::npos) << output;
    EXPECT_EQ(errors.find("not the configured"), std::string::npos) << errors;
}

TEST_F(ProgramTest, VideoThatCannotStartEndsWithAMessage)
{
    // The two cases fail at different stages: an unknown video driver stops SDL_Init, while a
    // missing EGL library is noticed only when the window is created. The message has to name the
    // right stage.
    struct Case {
        const char* variable;
        const char* value;
        const char* message;
    } cases[] = {
        {"SDL_VIDEODRIVER", "no-such-driver", "SDLLumora cannot start: SDL_Init"},
        {"SDL_VIDEO_EGL_DRIVER", "/no-such-folder/libEGL.so", "SDLLumora cannot start: SDL_CreateWindow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        out = std::make_unique<TempDir>("sdl-out");
        auto env = environment("dummy");
        // Replaces the offscreen entry from environment() in the first case and adds a variable in
        // the second.
        env[c.variable] = c.value;
        ChildProcess program({LUMORA_SDL_PROGRAM}, dir.path().string(), env, out->path().string());
        // wait() sends no signal: the program has to end by itself, so runFor(), which expects it
        // to be still running, does not fit here.
        const auto status = program.wait(60s);
        ASSERT_TRUE(status.has_value());
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 2);
        EXPECT_NE(program.errors().find(c.message), std::string::npos) << program.errors();
    }
}

TEST_F(ProgramTest, StartUpSaysWhatIsWrongWithItsFiles)
{
    const std::string config = (dir.path() / "config.inp").string();
    struct Case {
        const char* name;
        // Run inside the loop, after the old config.inp is removed, because the cases need that
        // same path once as a folder and once as a file.
        std::function<void()> setUp;
        std::vector<std::string> said;
        std::string unsaid;
    } cases[] = {
        {"config.inp is a folder", [&] { fs::create_directory(config); },
         {"Ignoring " + config + ": it is a folder", "Config file cannot be read, using built-in settings"},
         "Config file not found"},
        // No data folder is configured: the texture scan looks at no folder of its own.
        {"preset path is a file", [&] { writeConfig("Preset Path = " + config + "\n"); },
         {"The preset path " + config + " is a file, not a folder of presets"}, "scan error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all takes away a file or a whole folder. Without it the second case could not
        // write config.inp over the folder made by the first.
        fs::remove_all(config);
        c.setUp();
        expectNormalQuit(runFor(environment("dummy"), 2s));
        for (const std::string& said : c.said)
            EXPECT_NE(errors.find(said), std::string::npos) << errors;
        EXPECT_EQ(errors.find(c.unsaid), std::string::npos) << errors;
    }
}

// What the start-up says about the preset folder, said once: the playlist scan and the
// texture scans of every renderer size change (the engine's own, the window's) all walk it.
TEST_F(ProgramTest, StartUpSaysEachPresetFolderProblemOnce)
{
    const fs::path presets = dir.path() / "presets";
    const std::string missing = (dir.path() / "nowhere").string();
    struct Case {
        const char* name;
        std::string presetPath;
        std::function<void()> setUp;
        std::string said;
    } cases[] = {
        {"missing folder", missing, [] {},
         missing + "  scan error: ENOENT error. The path \"" + missing +
             " \" probably does not exist. \"man open\" for more info.\n"},
        // Met by the texture scans only, as an image name.
        {"FIFO named as an image", presets.string(),
         [&] {
             // Opening a FIFO for reading normally blocks until a writer appears, and nothing
             // writes to this one, so the program has to recognise it by its type and skip it
             // without opening it.
             fs::create_directories(presets);
             ASSERT_EQ(mkfifo((presets / "pipe.png").c_str(), 0644), 0);
         },
         "Skipping \"" + (presets / "pipe.png").string() + "\": it is a FIFO, not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(presets);
        c.setUp();
        writeConfig("Preset Path = " + c.presetPath + "\n");
        expectNormalQuit(runFor(environment("dummy"), 2s));
        const size_t first = errors.find(c.said);
        // Fatal, because the next search starts at first + 1: with npos that wraps to 0 and would
        // search the whole text again.
        ASSERT_NE(first, std::string::npos) << errors;
        EXPECT_EQ(errors.find(c.said, first + 1), std::string::npos) << "said more than once:\n" << errors;
    }
}

// Pixels as three bytes each without padding, so rgb holds w * h * 3 values. After a failed decode
// it is empty.
struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
};

Image decode(const fs::path& path)
{
    Image image;
    int n = 0;
    // The final 3 makes stb_image convert to RGB whatever the file holds; n receives the file's
    // own channel count and is not used.
    uint8_t* data = stbi_load(path.c_str(), &image.w, &image.h, &n, 3);
    if (data) {
        // The size_t cast comes first so that the product is not computed in int. The pixels are
        // copied because stb_image's buffer is freed next.
        image.rgb.assign(data, data + size_t(image.w) * image.h * 3);
        stbi_image_free(data);
    }
    return image;
}

// The recording folder of a run that made exactly one.
fs::path onlyRecording(const fs::path& work)
{
    std::vector<fs::path> recordings;
    // The iterator throws if the program made no recordings folder, which fails the test. With an
    // empty folder the result is an empty path, so callers check for that before using it.
    for (const auto& entry : fs::directory_iterator(work / "recordings"))
        recordings.push_back(entry.path());
    EXPECT_EQ(recordings.size(), 1u);
    return recordings.empty() ? fs::path() : recordings[0];
}

// The frame images of a recording in frame order.
std::vector<fs::path> framesInOrder(const fs::path& recording)
{
    // Sorted by number, since by name frame_10 would come before frame_9 if the counts are not
    // padded.
    std::vector<std::pair<long, fs::path>> numbered;
    for (const auto& entry : fs::directory_iterator(recording / "frames")) {
        const std::string name = entry.path().stem().string(); // frame_<count>
        // For the stem frame_12 the underscore is at 5, so the text from 6 on, "12", gives 12. A
        // name without a number makes stol throw.
        numbered.emplace_back(std::stol(name.substr(name.find('_') + 1)), entry.path());
    }
    std::sort(numbered.begin(), numbered.end());
    std::vector<fs::path> frames;
    for (auto& n : numbered)
        frames.push_back(n.second);
    return frames;
}

long litValues(const std::vector<uint8_t>& rgb)
{
    // Counts colour values, not pixels: one white pixel adds three. The limits that callers
    // compare with have to be read the same way.
    return std::count_if(rgb.begin(), rgb.end(), [](uint8_t v) { return v > 16; });
}

TEST_F(ProgramTest, AConfiguredSizeBeyondTheScreenRecordsAtTheWindowsSize)
{
    // The window is made at display 0's usable bounds and cannot grow past them: that is
    // the size the program must draw and record at, not the configured one.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_VideoInit(nullptr), 0) << SDL_GetError();
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
    SDL_VideoQuit();
    // The test means something only if the configured size exceeds the usable area in both
    // directions.
    ASSERT_TRUE(usable.w < 2000 && usable.h < 1200) << usable.w << "x" << usable.h;

    writeConfig("Want to Write = 1\n", 2000, 1200);
    expectNormalQuit(runFor(environment("no-such-driver"), 3s));
    const std::string used = std::to_string(usable.w) + "x" + std::to_string(usable.h);
    const std::string said = "The window is " + used + ", not the configured 2000x1200: drawing at " + used + "\n";
    const size_t at = errors.find(said);
    EXPECT_NE(at, std::string::npos) << errors;
    EXPECT_EQ(errors.find("not the configured", at + said.size()), std::string::npos) << "said once:\n" << errors;
    const fs::path rec = onlyRecording(dir.path());
    ASSERT_FALSE(rec.empty());
    const std::vector<fs::path> frames = framesInOrder(rec);
    ASSERT_FALSE(frames.empty());
    const Image first = decode(frames.front());
    EXPECT_EQ(first.w, usable.w);
    EXPECT_EQ(first.h, usable.h);
    // More than one value in a hundred must be lit. An area of 1024 x 768 has 2359296 values, so
    // it would need more than 23592.
    EXPECT_GT(litValues(first.rgb), long(first.rgb.size()) / 100) << "the first frame is (nearly) black";
}

// Under a file-size limit (a shell's ulimit -f), with SIGXFSZ at its default action: the
// write past the limit fails as on a full disk, the recording stops with one message, its
// list stays whole and encodes, and the program goes on.
TEST_F(ProgramTest, AFileSizeLimitStopsTheRecordingAndTheProgramGoesOn)
{
    // 32 x 32 frames (3090 bytes) fit below the limit; the frame list (43 bytes a frame)
    // and the program's output grow past it within seconds.
    const unsigned long long limit = 8192;
    writeConfig("Want to Write = 1\nFPS = 60\n", 32, 32);
    out = std::make_unique<TempDir>("sdl-out");
    // Started directly instead of through runFor(), which takes no file-size limit and stops after
    // a fixed time rather than on a message.
    ChildProcess program({LUMORA_SDL_PROGRAM}, dir.path().string(), environment("no-such-driver"),
                         out->path().string(), limit);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Ends on the message, on an early end of the program or at the deadline, so a failure cannot
    // hang the test; the checks below tell which it was.
    while (program.running() && program.errors().find("recording stopped") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(1s); // frames go on after the recording stopped
    ASSERT_TRUE(program.running()) << "ended under the limit:\n" << program.errors();
    const auto status = program.stop(SIGTERM, 60s);
    ASSERT_TRUE(status.has_value()) << "did not stop on SIGTERM";
    // expectNormalQuit() searches this field, which runFor() would otherwise have filled.
    errors = program.errors();
    expectNormalQuit(*status);

    size_t messages = 0;
    for (size_t at = errors.find("recording stopped"); at != std::string::npos;
         at = errors.find("recording stopped", at + 1))
        ++messages;
    EXPECT_EQ(messages, 1u) << errors;
    EXPECT_NE(errors.find("[Lumora] recording stopped: cannot write the frame list "), std::string::npos) << errors;
    EXPECT_NE(errors.find("concat.txt: File too large\n"), std::string::npos) << errors;

    // Whole entries in frame order, each naming a whole image.
    const fs::path rec = onlyRecording(dir.path());
    ASSERT_FALSE(rec.empty());
    const std::string list = readFile((rec / "concat.txt").string());
    EXPECT_LE(list.size(), limit);
    // Fatal, because back() on an empty string is undefined.
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back(), '\n');
    std::istringstream lines(list);
    std::string file, duration;
    int listed = 0, previous = -1;
    while (std::getline(lines, file)) {
        ASSERT_TRUE(std::getline(lines, duration)) << "the list ends inside an entry";
        ASSERT_EQ(file.rfind("file frames/frame_", 0), 0u) << file;
        ASSERT_TRUE(std::regex_match(duration, std::regex("duration [0-9]+\\.[0-9]{5}"))) << duration;
        // Dropping "file " leaves a path relative to the recording folder. A whole image has 18 +
        // 32 * 32 * 3 = 3090 bytes; a shorter one would have been cut off.
        EXPECT_EQ(fs::file_size(rec / file.substr(5)), 18u + 32u * 32u * 3u) << file;
        // "file frames/frame_" is 18 characters long, so the number starts there, and stoi stops
        // at the first character that is not a digit.
        const int frame = std::stoi(file.substr(18));
        // The first entry may have any number; from then on a gap or a repeat fails.
        if (previous >= 0) {
            EXPECT_EQ(frame, previous + 1);
        }
        previous = frame;
        ++listed;
    }
    // At 43 bytes an entry the limit leaves room for about 8192 / 43 = 190 entries, so 100 leaves
    // a margin and still shows that the list grew until the limit stopped it.
    EXPECT_GT(listed, 100);

    if (std::system("command -v ffmpeg > /dev/null 2>&1") != 0)
        return; // the list checks above are what matters; encoding needs the real encoder
    const std::string log = (out->path() / "ffmpeg.log").string();
    const std::string encode = "sh '" + (rec / "encode.command").string() + "' > '" + log + "' 2>&1";
    EXPECT_EQ(std::system(encode.c_str()), 0) << readFile(log);
    // The first 10 characters, "recording_", are dropped to name the video. It is looked for in
    // the recording folder although the script was started from elsewhere.
    EXPECT_TRUE(fs::exists(rec / (rec.filename().string().substr(10) + ".mp4"))) << readFile(log);
}

TEST_F(ProgramTest, RecordingFromTheConfigurationWritesDecodableFrames)
{
    // The space in the list's name tests the quoting in the script: unquoted, it would reach
    // ffmpeg as two arguments.
    writeConfig("Want to Write = 1\nConcat filename = frame list.txt\n");
    const fs::path bin = dir.path() / "bin";
    fs::create_directories(bin);
    {
        std::ofstream fake(bin / "ffmpeg");
        fake << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > ffmpeg.args\n";
    }
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    auto env = environment("no-such-driver");
    expectNormalQuit(runFor(env, 4s));

    const fs::path rec = onlyRecording(dir.path());
    ASSERT_FALSE(rec.empty());
    EXPECT_EQ(rec.filename().string().rfind("recording_", 0), 0u);

    // The frame list names every image, and every image is listed.
    std::ifstream list(rec / "frame list.txt");
    ASSERT_TRUE(list.is_open());
    std::vector<std::string> listed;
    std::string line;
    while (std::getline(list, line)) {
        ASSERT_EQ(line.rfind("file frames/frame_", 0), 0u) << line;
        // Stored as "frames/<name>", the form also built for the files on disk, so the two lists
        // can be compared directly.
        listed.push_back(line.substr(5));
        ASSERT_TRUE(std::getline(list, line));
        ASSERT_TRUE(std::regex_match(line, std::regex("duration [0-9]+\\.[0-9]{5}"))) << line;
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(rec / "frames"))
        files.push_back("frames/" + entry.path().filename().string());
    std::sort(listed.begin(), listed.end());
    std::sort(files.begin(), files.end());
    // With both sides sorted, equality also rules out an image listed twice.
    EXPECT_EQ(listed, files);
    ASSERT_GE(files.size(), 10u);

    // Every frame whole, decodable, not all black; the picture changes over time.
    std::vector<uint8_t> first, last;
    for (const auto& name : files) {
        SCOPED_TRACE(name);
        // 18 + 320 * 180 * 3 = 172818 bytes.
        EXPECT_EQ(fs::file_size(rec / name), 18u + 320u * 180u * 3u);
        const Image image = decode(rec / name);
        ASSERT_EQ(image.w, 320);
        ASSERT_EQ(image.h, 180);
        if (first.empty())
            first = image.rgb;
        last = image.rgb;
    }
    // The bound is 57600 / 20 = 2880 of the image's 172800 colour values, under two percent.
    EXPECT_GT(litValues(last), 320 * 180 / 20) << "the last frame is (nearly) black";
    EXPECT_NE(first, last) << "the picture does not change";

    // The script is executable, starts with /bin/sh and runs ffmpeg on the quoted list.
    const fs::path script = rec / "encode.command";
    struct stat st {};
    ASSERT_EQ(stat(script.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
    EXPECT_EQ(readFile(script.string()).rfind("#!/bin/sh\n", 0), 0u);
    const std::string run = "PATH='" + bin.string() + "':/usr/bin:/bin '" + script.string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0);
    std::istringstream args(readFile((rec / "ffmpeg.args").string()));
    std::vector<std::string> argv;
    while (std::getline(args, line))
        argv.push_back(line);
    // Index 5 below needs at least six arguments. The program name is not among them, because "$@"
    // leaves it out.
    ASSERT_GE(argv.size(), 6u);
    EXPECT_EQ(argv[4], "-i");
    EXPECT_EQ(argv[5], "frame list.txt");
    EXPECT_EQ(argv.back(), rec.filename().string().substr(10) + ".mp4");
}

} // namespace
