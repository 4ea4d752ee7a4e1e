/*
 * Times a callable and prints how it compares with a reference. secondsPerCall first finds a call
 * count that makes a batch long enough, then keeps the fastest of several batches of that size.
 * Callers pass two such results to figure, and call keep inside the timed body so that its results
 * count as used.
 */
#include "support/Bench.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace bench {

double secondsPerCall(const std::function<void()>& body, double minBatchSeconds, int batches)
{
    using clock = std::chrono::steady_clock;
    body(); // warm caches and lazily built tables
    long calls = 1;
    for (;;) {
        auto start = clock::now();
        for (long i = 0; i < calls; ++i)
            body();
        double elapsed = std::chrono::duration<double>(clock::now() - start).count();
        // The count doubles until a batch is long enough: a 1 ms body with a 0.05 s minimum ends
        // at 64 calls.
        if (elapsed >= minBatchSeconds)
            break;
        calls *= 2;
    }
    double best = 1e300;
    for (int b = 0; b < batches; ++b) {
        auto start = clock::now();
        for (long i = 0; i < calls; ++i)
            body();
        best = std::min(best, std::chrono::duration<double>(clock::now() - start).count() / calls);
    }
    return best;
}

static std::string humanTime(double seconds)
{
    char text[32];
    if (seconds < 1e-6)
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    else if (seconds < 1e-3)
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    return text;
}

void figure(const std::string& what, const std::string& reference, double oursSeconds,
            double referenceSeconds, const std::string& goal)
{
    // A reference time of zero prints a ratio of 0 instead of dividing by it.
    const double ratio = referenceSeconds > 0 ? oursSeconds / referenceSeconds : 0.0;
    std::printf("  %s: %s, %s: %s\n", what.c_str(), humanTime(oursSeconds).c_str(), reference.c_str(),
                humanTime(referenceSeconds).c_str());
    std::printf("FIGURE: %s vs %s: %.2fx%s%s%s\n", what.c_str(), reference.c_str(), ratio,
                goal.empty() ? "" : " (goal ", goal.c_str(), goal.empty() ? "" : ")");
    std::fflush(stdout);
}

void keep(const void* p)
{
    // Emits no instruction, but the memory clobber makes the compiler assume that the data behind
    // p is read here.
    asm volatile("" : : "g"(p) : "memory");
}

} // namespace bench
