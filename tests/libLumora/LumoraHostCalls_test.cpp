// Host calls made in a state they do not fit: each is reported on standard error and the
// engine goes on drawing. Every row runs in a child process (this program started again
// on the same test, told the row through the environment), so a row that crashes fails
// alone and shows how it ended.
#include "Renderer/Pipeline.hpp"
#include "support/ChildProcess.hpp"
#include "support/EngineHarness.hpp"
#include "support/FakeClock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>

using namespace lumora::test;
using namespace std::chrono_literals;

namespace {

const char kRowVariable[] = "LUMORA_HOST_CALL_ROW";

struct HostCall {
    const char* name;
    bool inTransition; // a soft transition runs when the call is made
    const char* message; // what standard error must say
    void (*call)(EngineProbe& engine, const TempDir& dir, const GlContext& gl);
};

const HostCall kCalls[] = {
    {"evaluateSecondPreset outside a transition", false, "evaluateSecondPreset: no incoming preset",
     [](EngineProbe& engine, const TempDir&, const GlContext&) { engine.evaluateSecondPreset(); }},
    {"renderFrameOnlyPass1 without a target in a transition", true,
     "renderFrameOnlyPass1: a transition frame needs a pipeline to merge into",
     [](EngineProbe& engine, const TempDir&, const GlContext& gl) {
         EXPECT_EQ(engine.renderFrameOnlyPass1(nullptr), nullptr);
         engine.renderFrameOnlyPass2(nullptr, 0, 0, 0);
         engine.renderFrameEndOnSeparatePasses(nullptr);
         EXPECT_TRUE(pictureShows(gl)); // the preset on screen, drawn alone
     }},
    {"renderFrameOnlyPass2 with a pipeline outside a transition", false,
     "renderFrameOnlyPass2: a merged pipeline exists only during a transition",
     [](EngineProbe& engine, const TempDir&, const GlContext&) {
         Pipeline stray;
         engine.renderFrameOnlyPass2(&stray, 0, 0, 0);
     }},
    {"readConfig on a running engine", false, "readConfig: the engine is already initialised",
     [](EngineProbe& engine, const TempDir& dir, const GlContext&) {
         const std::string path = dir.file("config.inp", "Mesh X = 20\nFPS = 50\n").string();
         engine.readConfig(path);
         EXPECT_EQ(engine.settings().meshX, 16); // nothing read
         EXPECT_EQ(engine.context().fps, 60);
     }},
};

class EngineHostCalls : public EngineTest {
protected:
    // The child's side: the engine on a preset that draws, the call, three more frames.
    void runRow(const HostCall& row)
    {
        FakeClock clock;
        PresetFolder folder;
        TempDir dir("host-call");
        EngineProbe engine(testSettings(), Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
        addTestPresets(engine, folder, 2);
        engine.selectNext(true);
        clock.advanceMs(20);
        engine.renderFrame();
        if (row.inTransition) {
            engine.selectNext(false);
            ASSERT_NE(engine.incoming(), nullptr);
        }
        clock.advanceMs(20);
        row.call(engine, dir, gl());
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            clock.advanceMs(20);
            engine.renderFrame();
            EXPECT_EQ(glErrors(), "");
            EXPECT_TRUE(pictureShows(gl()));
        }
    }
};

std::string describe(int status)
{
    if (WIFSIGNALED(status))
        return std::string("ended by signal ") + strsignal(WTERMSIG(status));
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    return "wait status " + std::to_string(status);
}

} // namespace

TEST_F(EngineHostCalls, EachCallIsReportedAndFramesGoOn)
{
    if (const char* which = std::getenv(kRowVariable)) {
        for (const HostCall& row : kCalls) {
            if (row.name == std::string(which))
                return runRow(row);
        }
        FAIL() << "no row " << which;
    }

    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = std::string("--gtest_filter=") +
                               testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
                               testing::UnitTest::GetInstance()->current_test_info()->name();
    for (const HostCall& row : kCalls) {
        SCOPED_TRACE(row.name);
        TempDir out("host-call-out");
        ChildProcess::Environment env = sanitizerEnvironment();
        env[kRowVariable] = std::string(row.name);
        ChildProcess child({self, filter}, out.path().string(), env, out.path().string());
        const std::optional<int> status = child.wait(120s);
        ASSERT_TRUE(status.has_value()) << "still running";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << describe(*status) << "\n" << child.output() << child.errors();
        EXPECT_NE(child.errors().find(row.message), std::string::npos) << child.errors();
    }
}
