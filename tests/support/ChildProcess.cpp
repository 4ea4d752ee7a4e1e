/*
 * Forks and execs a program for a test, then follows it through its pid and wait status. The
 * constructor prepares environment, arguments and output paths in the parent; the child only
 * redirects its streams, applies the optional size limit and execs. `running` is where an ended
 * child is normally reaped and its status stored, and `wait`, `stop` and the destructor all go
 * through it. Output is read back from the files the child writes.
 */
#include "support/ChildProcess.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace lumora::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& workDir,
                           const Environment& environment, const std::string& outputDir,
                           std::optional<unsigned long long> fileSizeLimit)
    : outputDir_(outputDir)
{
    // Everything the child needs is built before fork: only async-signal-safe calls follow.
    std::map<std::string, std::string> env;
    // Splits at the first '=', so "A=b=c" gives key "A" and value "b=c"; an entry without '=' is
    // dropped.
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq)
            env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    for (const auto& [key, value] : environment) {
        if (value)
            env[key] = *value;
        else
            env.erase(key);
    }
    std::vector<std::string> envText;
    for (const auto& [key, value] : env)
        envText.push_back(key + "=" + value);
    // These arrays point into the strings of `envText` and `argCopy`, so both must be complete
    // before any pointer is taken: a later push_back could move the strings.
    std::vector<char*> envp, args;
    for (auto& s : envText)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& s : argCopy)
        args.push_back(s.data());
    args.push_back(nullptr);
    const std::string out = outputDir + "/stdout.txt";
    const std::string err = outputDir + "/stderr.txt";

    pid_ = fork();
    if (pid_ < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        return;
    }
    if (pid_ == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        // A failed setup step shows up as exit code 127, like a failed exec. `_exit` skips the
        // atexit handlers and stdio flushing inherited from the test process.
        if (o < 0 || e < 0 || in < 0 || chdir(workDir.c_str()) != 0)
            _exit(127);
        dup2(o, 1);
        dup2(e, 2);
        dup2(in, 0);
        if (fileSizeLimit) {
            // An ignored or blocked signal stays so across exec: reset it, so that the
            // child meets the limit as a program started from a shell does.
            struct sigaction deflt {};
            deflt.sa_handler = SIG_DFL;
            sigemptyset(&deflt.sa_mask);
            sigset_t xfsz;
            sigemptyset(&xfsz);
            sigaddset(&xfsz, SIGXFSZ);
            rlimit limit{};
            // Lowering the hard limit too keeps an unprivileged child from raising it again.
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(*fileSizeLimit);
            if (sigaction(SIGXFSZ, &deflt, nullptr) != 0 || sigprocmask(SIG_UNBLOCK, &xfsz, nullptr) != 0 ||
                setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(127);
        }
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
}

ChildProcess::~ChildProcess()
{
    if (running()) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

bool ChildProcess::running()
{
    // After the reap the system may reuse the pid, so a stored status ends all further calls on
    // it. The pid test also covers a failed fork, where kill with -1 would signal every process it
    // may reach.
    if (pid_ <= 0 || status_)
        return false;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        status_ = status;
        return false;
    }
    return r == 0;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The child is checked before the deadline, so even a zero timeout returns the status of one
    // that has already ended.
    while (running()) {
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // This is the raw status from waitpid: exit code 1 arrives as 256 on Linux, so decode it with
    // WIFEXITED and WEXITSTATUS.
    return status_;
}

std::optional<int> ChildProcess::stop(int signal, std::chrono::milliseconds timeout)
{
    if (running())
        kill(pid_, signal);
    return wait(timeout);
}

std::string ChildProcess::output() const
{
    // Read afresh on each call, so a child still running yields what it has written so far.
    return readFile(outputDir_ + "/stdout.txt");
}

std::string ChildProcess::errors() const
{
    return readFile(outputDir_ + "/stderr.txt");
}

ChildProcess::Environment sanitizerEnvironment()
{
    // The leading colon lets this be appended to each option list, giving ":exitcode=86".
    const std::string exit = ":exitcode=" + std::to_string(kSanitizerStatus);
    ChildProcess::Environment env;
    // intercept_tls_get_addr=0 for the same reason as the suite's own options (tests/CMakeLists.txt).
    env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0" + exit;
    env["LSAN_OPTIONS"] = "suppressions=" LUMORA_SOURCE_DIR "/tests/sanitizers/lsan.supp:print_suppressions=0" + exit;
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1" + exit;
    return env;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace lumora::test
