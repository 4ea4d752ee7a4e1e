// A program started by a test in a folder of its own, with its own environment and its
// output captured in files: for tests of the real SDLLumora executable.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lumora::test {

class ChildProcess {
public:
    // Environment changes on top of the test's own: a value sets, nullopt removes.
    using Environment = std::map<std::string, std::optional<std::string>>;

    // Starts argv[0] (a path) with `argv` in `workDir`, standard output into
    // outputDir/stdout.txt and standard error into outputDir/stderr.txt. With
    // `fileSizeLimit`, the child runs as under a shell's `ulimit -f`: no file of it may
    // grow past that many bytes (its output files neither), and SIGXFSZ has its default
    // action, whatever this process does with it. A start that fails fails the test and
    // leaves the object not running.
    ChildProcess(const std::vector<std::string>& argv, const std::string& workDir, const Environment& environment,
                 const std::string& outputDir, std::optional<unsigned long long> fileSizeLimit = std::nullopt);
    // Kills a child still running (SIGKILL) and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // False once the child has ended (and been reaped).
    bool running();
    // Waits up to `timeout` for the child to end; its wait status, or nullopt when it is
    // still running.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // Sends `signal`, then waits as `wait` does.
    std::optional<int> stop(int signal, std::chrono::milliseconds timeout);

    std::string output() const;
    std::string errors() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string outputDir_;
};

// Sanitizer settings for a child built with sanitizers: the project's leak suppressions,
// and a report exits with kSanitizerStatus, which no normal end of the program uses
// (ASan's own default, 1, is the status of a normal quit of SDLLumora).
constexpr int kSanitizerStatus = 86;
ChildProcess::Environment sanitizerEnvironment();

// The whole content of a file ("" when it cannot be read).
std::string readFile(const std::string& path);

} // namespace lumora::test
