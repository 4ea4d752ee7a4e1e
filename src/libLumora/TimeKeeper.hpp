// The engine's clock and the timing of two presets: A, the one on screen, and B, the
// incoming preset of a soft transition. Samples how long each preset runs, says when
// A's time is up, when a hard cut is allowed and how far a transition has got.
// Main thread only, except that the transition worker reads B's values (GetRunningTime,
// PresetTimeB, PresetFrameB, PresetProgressB) while the main thread waits for it.
#pragma once

#include <cstdint>
#include <sys/time.h>

class TimeKeeper {
public:
    // Durations in seconds; easterEgg is the standard deviation of sampled durations.
    // The clock starts now (through lumora_gettimeofday); call StartPreset before the
    // first frame.
    TimeKeeper(double presetDuration, double smoothDuration, double hardcutDuration, double easterEgg);

    // Once per frame: reads the clock and counts one frame for A and for B.
    void UpdateTimers();
    // A starts now (frame 1, a new sampled duration); ends any transition.
    void StartPreset();
    // The automatic changes wait from now again (a whole duration for a soft change, the
    // hard-cut duration for a cut), while A's frame count, start time and progress go on:
    // for a change that found nothing to show.
    void RestartChangeTimer();
    // B starts now and a transition runs.
    void StartSmoothing();
    // B becomes A, keeping its own start time, frame count and duration.
    void EndSmoothing();

    // More than the hard-cut duration has passed since A started (or since the change
    // timer was restarted).
    bool CanHardCut() const;
    // A's sampled duration is used up, counted from its start (or from the restart of the
    // change timer); never during a transition.
    bool PresetChangeDue() const;
    bool IsSmoothing() const { return _isSmoothing; }
    // Seconds of the transition over its length (not a number at length 0 in its first
    // frame, infinite afterwards).
    double SmoothRatio() const;
    // Seconds since construction at the last UpdateTimers.
    double GetRunningTime() const { return _currentTime; }
    // A's elapsed share of its sampled duration; 1.0 for the whole of a transition.
    double PresetProgressA() const;
    double PresetProgressB() const;
    int PresetFrameA() const { return _presetFrameA; }
    int PresetFrameB() const { return _presetFrameB; }
    // Start times in whole seconds (truncated toward zero).
    int PresetTimeA() const { return static_cast<int>(_presetTimeA); }
    int PresetTimeB() const { return static_cast<int>(_presetTimeB); }

    // A duration drawn from a normal distribution around the mean preset duration with
    // the easter-egg deviation, clamped to 1..60 seconds.
    double sampledPresetDuration();

    // Milliseconds since construction, counted in 64 bits: the clock never wraps.
    int64_t getTicks() const;

    // Host changes at run time (the durations are otherwise fixed at construction).
    void ChangeHardcutDuration(int seconds) { _hardcutDuration = seconds; }
    void ChangePresetDuration(int seconds) { _presetDuration = seconds; }

    // One step of the Park-Miller minimal standard generator (16807 modulo 2^31 - 1,
    // Schrage's factorisation): the next seed after `seed`, which must lie in
    // 1..2^31 - 2. Starting from 1, the 10,000th value is 1043618065.
    static int32_t parkMillerNext(int32_t seed);

private:
    timeval _startTime;
    double _easterEgg;
    double _presetDuration;
    double _presetDurationA = 0;
    double _presetDurationB = 0;
    double _smoothDuration;
    double _hardcutDuration;
    double _currentTime;
    double _presetTimeA = 0;
    double _changeTimeA = 0; // where the wait for A's next automatic change began
    double _presetTimeB = 0;
    int _presetFrameA = 1;
    int _presetFrameB = 1;
    bool _isSmoothing = false;
};
