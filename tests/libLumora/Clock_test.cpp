// The replaceable wall clock: the host's hook makes time deterministic; getTicks
// measures in wrapping 32-bit milliseconds.
#include "Clock.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The tests set this, and the hook hands it out on each read until it is changed; time stands
// still between reads.
timeval fakeNow{};
void* lastTz = nullptr;
int fakeCalls = 0;

// The odd return value lets a test see that the hook's own result reaches the caller.
int fakeClock(struct timeval* tv, void* tz)
{
    *tv = fakeNow;
    lastTz = tz;
    ++fakeCalls;
    return 42;
}

// Installs the fake clock for one test and removes it afterwards.
class FakeClock : public testing::Test {
protected:
    void SetUp() override
    {
        fakeNow = {};
        fakeCalls = 0;
        plumora_gettimeofday = fakeClock;
    }
    // The hook is a global pointer. Left installed, it would feed fake time to later tests, and
    // the system clock test asserts that it is null.
    void TearDown() override { plumora_gettimeofday = nullptr; }
};

} // namespace

TEST_F(FakeClock, HookAnswersEveryClockRead)
{
    fakeNow = {1700000000, 250000};
    timeval tv{};
    int zone = 0;
    EXPECT_EQ(lumora_gettimeofday(&tv, &zone), 42);
    EXPECT_EQ(tv.tv_sec, 1700000000);
    EXPECT_EQ(tv.tv_usec, 250000);
    EXPECT_EQ(lastTz, &zone);

    const timeval now = GetCurrentTime();
    EXPECT_EQ(now.tv_sec, 1700000000);
    EXPECT_EQ(now.tv_usec, 250000);
    EXPECT_EQ(lastTz, nullptr);

    const timeval start{1699999998, 750000};
    // From 1699999998.75 to 1700000000.25 is 1.5 s. The microsecond part is negative here, so it
    // has to borrow from the seconds.
    EXPECT_EQ(getTicks(&start), 1500u);
    // One hook call for each of the three reads above: the direct one, GetCurrentTime and
    // getTicks.
    EXPECT_EQ(fakeCalls, 3);
}

TEST_F(FakeClock, TicksWrapAndTruncateTowardZero)
{
    struct Case {
        const char* what;
        timeval now, start;
        uint32_t ticks;
    };
    // In the third row the seconds give 1000 ms and the microseconds -998.5, truncated to -998, so
    // 2; rounding down would give 1. One second backwards is 2^32 - 1000, and 5,000,000,000 ms
    // less 2^32 leaves 705032704.
    const Case cases[] = {
        {"1.5 s", {100, 200000}, {98, 700000}, 1500},
        {"same instant", {5, 5}, {5, 5}, 0},
        {"microseconds truncate toward zero", {10, 0}, {9, 998500}, 2},
        {"below a millisecond", {3, 999}, {3, 0}, 0},
        {"start in the future wraps", {10, 0}, {11, 0}, 4294966296u},
        {"seconds wrap in 32 bits", {5000000, 0}, {0, 0}, 705032704u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakeNow = c.now;
        EXPECT_EQ(getTicks(&c.start), c.ticks);
    }
}

TEST(Clock, WithoutHookReadsTheSystemClock)
{
    ASSERT_EQ(plumora_gettimeofday, nullptr);
    timeval system{}, ours{};
    gettimeofday(&system, nullptr);
    EXPECT_EQ(lumora_gettimeofday(&ours, nullptr), 0);
    EXPECT_LE(ours.tv_sec - system.tv_sec, 1);
    // The system clock is read first, so the second reading may be equal or have just passed into
    // the next second.
    EXPECT_GE(ours.tv_sec, system.tv_sec);
    const timeval start = GetCurrentTime();
    EXPECT_LT(getTicks(&start), 1000u);
}
