/*
 * Forks a test body into a child whose standard error goes to a temporary file, then polls for its
 * end until the time limit. The parent reads that file back once the child has been reaped, then
 * deletes it. If mkstemp or fork fails, the test fails and a default ChildRun comes back, which
 * does not count as succeeded.
 */
#include "support/WatchedChild.hpp"

#include "support/ChildProcess.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMORA_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LUMORA_TEST_SANITIZED 1
#endif
#endif

namespace lumora::test {

bool ChildRun::succeeded() const
{
    // A crash also sets finished, so WIFEXITED has to rule out death by a signal.
    return finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ChildRun runWatched(const std::function<int()>& body, std::chrono::milliseconds limit, std::size_t memoryLimit)
{
    ChildRun run;
    char errPath[] = "/tmp/lumora-child-XXXXXX";
    const int errFd = mkstemp(errPath);
    if (errFd < 0) {
        ADD_FAILURE() << "mkstemp failed: " << std::strerror(errno);
        return run;
    }
    // Output still buffered here would be copied into the child and written a second time by its
    // own flush.
    std::fflush(nullptr);
    std::cout.flush();
    std::cerr.flush();
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        close(errFd);
        unlink(errPath);
        return run;
    }
    if (pid == 0) {
        dup2(errFd, 2);
#ifndef LUMORA_TEST_SANITIZED
        if (memoryLimit > 0) {
            const struct rlimit cap = {memoryLimit, memoryLimit};
            setrlimit(RLIMIT_AS, &cap);
        }
#else
        (void)memoryLimit;
#endif
        // Stays 1 if body throws a std::exception, so such a run does not succeed.
        int result = 1;
        try {
            result = body();
        } catch (const std::exception& e) {
            std::cerr << "exception: " << e.what() << std::endl;
        }
        std::fflush(nullptr);
        std::cerr.flush();
        // Skips the exit handlers and static destructors inherited from the test program.
        _exit(result);
    }
    close(errFd);
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            run.finished = true;
            run.status = status;
            break;
        }
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            // Reaps the killed child; run.status stays -1 because this status is not copied.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.errors = readFile(errPath);
    unlink(errPath);
    return run;
}

} // namespace lumora::test
