// Runs a piece of a test in a forked child under a time limit, for faults that hang (an
// open that blocks) or eat memory (a read that never ends): the test then fails instead
// of stalling the suite or the machine.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace lumora::test {

struct ChildRun {
    bool finished = false; // false: still running at the time limit, so it was killed
    int status = -1;       // the wait status when it finished
    std::string errors;    // what the child wrote to standard error

    // Finished and exited with status 0.
    bool succeeded() const;
};

// Forks, runs `body` in the child and exits with its result; waits at most `limit`, then
// kills it. With memoryLimit > 0 the child's address space is capped at that many bytes
// (left out under sanitizers, whose shadow memory needs far more), so a runaway read ends
// in a failed allocation instead of taking the machine's memory.
ChildRun runWatched(const std::function<int()>& body, std::chrono::milliseconds limit, std::size_t memoryLimit = 0);

} // namespace lumora::test
