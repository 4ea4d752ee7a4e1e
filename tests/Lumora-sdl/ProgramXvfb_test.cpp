// The visualizer as a person sees it: started by the run script (what `make run` runs
// after building) on an X server of its own, its window photographed from the screen.
#include "support/ChildProcess.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using lumora::test::ChildProcess;
using lumora::test::TempDir;
using namespace std::chrono_literals;

namespace {

bool onPath(const char* program)
{
    // `command -v` exits with 0 only if the shell can resolve the name, so the exit status alone
    // answers the question and the output is discarded.
    return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

// A display number no X server uses now.
int freeDisplay()
{
    // Starting from the process id spreads test processes running side by side over different
    // numbers: pid 12345 starts at 100 + 45 = 145. Either a lock file or a socket marks a number
    // as taken.
    for (int n = 100 + getpid() % 300; n < 1000; ++n)
        if (!fs::exists("/tmp/.X" + std::to_string(n) + "-lock") &&
            !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
            return n;
    // The caller's check for a number above 0 turns this into a test failure.
    return -1;
}

// A loaded machine can make import fail now and then; a few tries ride that out.
std::vector<uint8_t> screenshot(const std::string& display, const fs::path& png, int& w, int& h)
{
    const std::string command = "DISPLAY=" + display + " import -window root '" + png.string() + "' 2> /dev/null";
    std::vector<uint8_t> rgb;
    bool taken = false;
    for (int attempt = 0; attempt < 5 && !taken; ++attempt) {
        // A zero exit status is not enough: the picture must also be on disk before it is decoded.
        taken = std::system(command.c_str()) == 0 && fs::exists(png);
        if (!taken)
            std::this_thread::sleep_for(500ms);
    }
    // An empty vector is the failure signal, here and when decoding fails; w and h then hold no
    // usable size.
    if (!taken)
        return rgb;
    int n = 0;
    // Asking for 3 channels gives RGB bytes whatever the PNG holds; n only receives the file's own
    // channel count.
    uint8_t* data = stbi_load(png.c_str(), &w, &h, &n, 3);
    if (data) {
        rgb.assign(data, data + size_t(w) * h * 3);
        stbi_image_free(data);
    }
    return rgb;
}

TEST(ProgramXvfb, RunScriptShowsAMovingPicture)
{
    if (!onPath("Xvfb") || !onPath("import"))
        GTEST_SKIP() << "needs Xvfb and ImageMagick's import";
    TempDir dir("sdl-xvfb");
    const int number = freeDisplay();
    ASSERT_GT(number, 0);
    const std::string display = ":" + std::to_string(number);

    ChildProcess::Environment none;
    ChildProcess xvfb({"/usr/bin/Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                      dir.path().string(), none, dir.path().string());
    // The socket appears once the server is set up to take connections, so the program is not
    // started before it; the wait ends after about 100 * 100 ms = 10 s.
    const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int i = 0; i < 100 && !fs::exists(socket); ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(fs::exists(socket)) << "Xvfb did not start";

    TempDir out("sdl-xvfb-out");
    ChildProcess::Environment env = lumora::test::sanitizerEnvironment();
    env["DISPLAY"] = display;
    env["SDL_VIDEODRIVER"] = std::nullopt;
    ChildProcess program({"/bin/bash", LUMORA_SOURCE_DIR "/scripts/run.sh", LUMORA_BUILD_DIR,
                          (dir.path() / "run").string()},
                         dir.path().string(), env, out.path().string());

    std::this_thread::sleep_for(5s);
    ASSERT_TRUE(program.running()) << program.errors();
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const auto first = screenshot(display, dir.path() / "first.png", w1, h1);
    std::this_thread::sleep_for(1s);
    const auto second = screenshot(display, dir.path() / "second.png", w2, h2);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    ASSERT_EQ(w1, 1280);
    ASSERT_EQ(h1, 800);

    long lit = 0, changed = 0;
    // The counts are of colour bytes, not pixels. At 1280x800 there are 3,072,000, so more than
    // 153,600 must be lit and more than 30,720 must differ between the two shots.
    for (size_t i = 0; i < first.size(); ++i) {
        lit += second[i] > 16;
        changed += std::abs(int(first[i]) - int(second[i])) > 8;
    }
    EXPECT_GT(lit, long(first.size()) / 20) << "the screen is (nearly) black";
    EXPECT_GT(changed, long(first.size()) / 100) << "the picture does not move";
    // Keep the pictures for a person to look at (the folder may not be there yet in a
    // fresh build).
    fs::create_directories(fs::path(LUMORA_BUILD_DIR) / "test-output");
    fs::copy_file(dir.path() / "second.png", fs::path(LUMORA_BUILD_DIR) / "test-output" / "sdllumora_xvfb.png",
                  fs::copy_options::overwrite_existing);

    // The run must end by exiting with status 1; death by the signal itself fails the WIFEXITED
    // check. The X server is stopped only afterwards, so the display outlasts the program's
    // shutdown.
    const auto status = program.stop(SIGTERM, 60s);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status)) << program.errors();
    EXPECT_EQ(WEXITSTATUS(*status), 1) << program.errors();
    xvfb.stop(SIGTERM, 10s);
}

} // namespace
