// A fake wall clock for the engine, installed through the exported time hook: time stands
// still until a test moves it, so timing-driven behaviour is deterministic.
#pragma once

#include "Clock.hpp"

#include <cstdint>

namespace lumora::test {

class FakeClock {
public:
    // Installs the hook at `startSeconds` (a large value, as a real clock would read).
    explicit FakeClock(int64_t startSeconds = 1700000000)
    {
        nowMicros() = startSeconds * 1000000;
        plumora_gettimeofday = &FakeClock::read;
    }
    ~FakeClock() { plumora_gettimeofday = nullptr; }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void advanceMs(int64_t ms) { nowMicros() += ms * 1000; }
    void advanceSeconds(double s) { nowMicros() += static_cast<int64_t>(s * 1e6); }

private:
    static int64_t& nowMicros()
    {
        static int64_t micros = 0;
        return micros;
    }
    static int read(struct timeval* tv, void*)
    {
        tv->tv_sec = static_cast<time_t>(nowMicros() / 1000000);
        tv->tv_usec = static_cast<suseconds_t>(nowMicros() % 1000000);
        return 0;
    }
};

} // namespace lumora::test
