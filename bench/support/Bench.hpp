// Minimal timing for benchmarks that compare our code with a reference in the same run.
// Each figure is printed as a "FIGURE: <what> vs <reference>: <ratio>x" line; the bench
// script collects those lines into the closing table.
#pragma once

#include <functional>
#include <string>

namespace bench {

// Seconds per call of `body`: repeats it in batches of at least `minBatchSeconds` and
// returns the fastest batch's time per call (least disturbed by the rest of the machine).
double secondsPerCall(const std::function<void()>& body, double minBatchSeconds = 0.05, int batches = 7);

// Prints "FIGURE: <what> vs <reference>: <ours/reference>x (<goal>)" and the raw times.
void figure(const std::string& what, const std::string& reference, double oursSeconds,
            double referenceSeconds, const std::string& goal = "");

// Keeps the optimiser from discarding a computed value.
void keep(const void* p);

} // namespace bench
