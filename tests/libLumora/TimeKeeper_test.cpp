// The time keeper: preset and transition timing against a fake clock, the sampled
// duration's generator and distribution.
#include "TimeKeeper.hpp"

#include "support/FakeClock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using lumora::test::FakeClock;

// Starting from seed 1, the 10000th value is the well-known check for this generator. The second
// check uses the modulus 2147483647 less one, which acts as -1: the result is the modulus minus
// 16807.
TEST(TimeKeeper, ParkMillerMinimalStandardCheckValue)
{
    int32_t seed = 1;
    for (int i = 0; i < 10000; ++i)
        seed = TimeKeeper::parkMillerNext(seed);
    EXPECT_EQ(seed, 1043618065);
    // The largest seed stays in range (the factorisation's negative branch).
    EXPECT_EQ(TimeKeeper::parkMillerNext(2147483646), 2147466840);
}

TEST(TimeKeeper, SampledDurationsFollowTheNormalDistribution)
{
    FakeClock clock;
    // With mean 15 and deviation 2, the limits 1 and 60 lie at least seven deviations away, so
    // clamping doesn't distort the statistics.
    TimeKeeper keeper(15, 10, 60, 2.0);
    const int n = 40000;
    double sum = 0, sumSq = 0;
    for (int i = 0; i < n; ++i) {
        const double d = keeper.sampledPresetDuration();
        ASSERT_GE(d, 1.0);
        ASSERT_LE(d, 60.0);
        sum += d;
        sumSq += d * d;
    }
    const double mean = sum / n;
    const double deviation = std::sqrt(sumSq / n - mean * mean);
    // Standard errors: 2 / sqrt(n) = 0.01 for the mean, about 0.007 for the deviation.
    EXPECT_NEAR(mean, 15.0, 0.05);
    // Both tolerances are about five standard errors or more, so a correct generator passes
    // comfortably.
    EXPECT_NEAR(deviation, 2.0, 0.04);
}

TEST(TimeKeeper, SampledDurationsAreClampedToOneMinute)
{
    FakeClock clock;
    // A zero deviation makes each sample equal the mean, which leaves the clamp alone to be
    // tested: 100 becomes 60, 0 and -5 become 1, and 59.5 passes unchanged.
    struct Case {
        double mean, deviation, expected;
    } cases[] = {
        {100, 0, 60}, {0, 0, 1}, {15, 0, 15}, {-5, 0, 1}, {59.5, 0, 59.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mean);
        TimeKeeper keeper(c.mean, 10, 60, c.deviation);
        for (int i = 0; i < 20; ++i)
            EXPECT_DOUBLE_EQ(keeper.sampledPresetDuration(), c.expected);
    }
}

TEST(TimeKeeper, PresetAndTransitionTiming)
{
    FakeClock clock;
    TimeKeeper keeper(15, 10, 60, 0);
    keeper.StartPreset();
    EXPECT_EQ(keeper.PresetFrameA(), 1);

    clock.advanceMs(12900);
    keeper.UpdateTimers();
    EXPECT_DOUBLE_EQ(keeper.GetRunningTime(), 12.9);
    EXPECT_NEAR(keeper.PresetProgressA(), 12.9 / 15, 1e-12);
    // StartPreset sets the frame count to 1 and each UpdateTimers adds one, whether or not the
    // clock has moved.
    EXPECT_EQ(keeper.PresetFrameA(), 2);

    keeper.StartPreset(); // A starts at 12.9 s
    keeper.StartSmoothing();
    // The start time is reported in whole seconds, 12 for 12.9, but progress is measured from the
    // exact time, as the 5.0 / 15 below shows.
    EXPECT_EQ(keeper.PresetTimeB(), 12);
    EXPECT_TRUE(keeper.IsSmoothing());
    clock.advanceMs(5000);
    keeper.UpdateTimers();
    EXPECT_DOUBLE_EQ(keeper.PresetProgressA(), 1.0); // the whole transition long
    // Five of the ten seconds of smoothing have passed.
    EXPECT_NEAR(keeper.SmoothRatio(), 0.5, 1e-12);
    EXPECT_NEAR(keeper.PresetProgressB(), 5.0 / 15, 1e-12);
    EXPECT_EQ(keeper.PresetFrameB(), 2);

    // This update raises B's frame count to 3 with the clock standing still; EndSmoothing then
    // hands that count to A, with progress still at 5/15.
    keeper.UpdateTimers();
    keeper.EndSmoothing(); // B keeps its start, frame count and duration
    EXPECT_FALSE(keeper.IsSmoothing());
    EXPECT_EQ(keeper.PresetTimeA(), 12);
    EXPECT_EQ(keeper.PresetFrameA(), 3);
    EXPECT_NEAR(keeper.PresetProgressA(), 5.0 / 15, 1e-12);
}

TEST(TimeKeeper, HardCutOnlyStrictlyAfterItsDuration)
{
    FakeClock clock;
    TimeKeeper keeper(15, 10, 60, 0);
    keeper.StartPreset();
    clock.advanceMs(60000);
    keeper.UpdateTimers();
    // Exactly 60 s is not enough; one millisecond more is.
    EXPECT_FALSE(keeper.CanHardCut());
    clock.advanceMs(1);
    keeper.UpdateTimers();
    EXPECT_TRUE(keeper.CanHardCut());

    // The new duration counts at once, without another UpdateTimers.
    keeper.ChangeHardcutDuration(120);
    EXPECT_FALSE(keeper.CanHardCut());
}

// After a change that found nothing, the next one waits again; A's own timing goes on.
TEST(TimeKeeper, RestartedChangeTimerDelaysOnlyTheNextChange)
{
    FakeClock clock;
    TimeKeeper keeper(15, 10, 20, 0);
    keeper.StartPreset();
    clock.advanceMs(21000);
    keeper.UpdateTimers();
    EXPECT_TRUE(keeper.PresetChangeDue());
    EXPECT_TRUE(keeper.CanHardCut());

    keeper.RestartChangeTimer();
    EXPECT_FALSE(keeper.PresetChangeDue());
    EXPECT_FALSE(keeper.CanHardCut());
    EXPECT_EQ(keeper.PresetFrameA(), 2);
    EXPECT_EQ(keeper.PresetTimeA(), 0);
    EXPECT_NEAR(keeper.PresetProgressA(), 21.0 / 15, 1e-12);

    clock.advanceMs(15000); // a whole duration since the restart; not yet the hard-cut one
    keeper.UpdateTimers();
    EXPECT_TRUE(keeper.PresetChangeDue());
    EXPECT_FALSE(keeper.CanHardCut());
    clock.advanceMs(5001);
    keeper.UpdateTimers();
    EXPECT_TRUE(keeper.CanHardCut());
    EXPECT_EQ(keeper.PresetFrameA(), 4);

    keeper.StartSmoothing(); // never due while a transition runs
    EXPECT_FALSE(keeper.PresetChangeDue());
}

TEST(TimeKeeper, ZeroSmoothDurationEndsTheTransitionOnceTimeMoves)
{
    FakeClock clock;
    TimeKeeper keeper(15, 0, 60, 0);
    keeper.StartPreset();
    keeper.StartSmoothing();
    // No time over no duration is 0/0, a NaN, and comparisons such as "greater than 1" are false
    // for it. After 16 ms the ratio is infinite, which does exceed any limit.
    EXPECT_TRUE(std::isnan(keeper.SmoothRatio()));
    clock.advanceMs(16);
    keeper.UpdateTimers();
    EXPECT_TRUE(std::isinf(keeper.SmoothRatio()));
}

// 49.7 days of uptime overflow a 32-bit millisecond count; the keeper's clock goes on.
TEST(TimeKeeper, ClockDoesNotWrapAfterFiftyDays)
{
    FakeClock clock;
    TimeKeeper keeper(15, 10, 60, 0);
    keeper.StartPreset();
    // Fifty days are 4,320,000,000 ms, just above the 4,294,967,296 that 32 bits can count.
    const double fiftyDays = 50.0 * 86400;
    clock.advanceSeconds(fiftyDays);
    keeper.UpdateTimers();
    EXPECT_DOUBLE_EQ(keeper.GetRunningTime(), fiftyDays);
    EXPECT_EQ(keeper.getTicks(), static_cast<int64_t>(fiftyDays) * 1000);
    // A preset started this late must still time its 15 seconds correctly, as progress comes from
    // the difference of two large times.
    keeper.StartPreset();
    clock.advanceMs(15000);
    keeper.UpdateTimers();
    EXPECT_NEAR(keeper.PresetProgressA(), 1.0, 1e-9);
}
