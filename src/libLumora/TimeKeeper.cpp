// Preset timing and the sampled preset duration (polar Box-Muller over a Park-Miller
// generator shared by the process).
#include "TimeKeeper.hpp"

#include "Clock.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

constexpr int32_t kModulus = 2147483647; // 2^31 - 1

// The sampler's seed: drawn once from rand() on first use. Two engines may sample from
// different threads, so every draw takes the lock.
std::mutex seedMutex;
int32_t seed = 0;
bool seeded = false;

// A uniform value in (0, 1): the next seed times 2^-31, in single precision.
float uniformDraw()
{
    seed = TimeKeeper::parkMillerNext(seed);
    return static_cast<float>(seed) * 4.656612873077392578125e-10f;
}

} // namespace

int32_t TimeKeeper::parkMillerNext(int32_t s)
{
    // 16807 * s mod (2^31 - 1) without overflow: 127773 = m div 16807, 2836 = m mod 16807.
    int32_t next = 16807 * (s % 127773) - 2836 * (s / 127773);
    if (next <= 0)
        next += kModulus;
    return next;
}

TimeKeeper::TimeKeeper(double presetDuration, double smoothDuration, double hardcutDuration, double easterEgg)
    : _startTime(GetCurrentTime()), _easterEgg(easterEgg), _presetDuration(presetDuration),
      _smoothDuration(smoothDuration), _hardcutDuration(hardcutDuration)
{
    _currentTime = getTicks() * 0.001;
}

int64_t TimeKeeper::getTicks() const
{
    const timeval now = GetCurrentTime();
    const int64_t seconds = static_cast<int64_t>(now.tv_sec) - static_cast<int64_t>(_startTime.tv_sec);
    const int64_t micros = static_cast<int64_t>(now.tv_usec) - static_cast<int64_t>(_startTime.tv_usec);
    return seconds * 1000 + micros / 1000;
}

void TimeKeeper::UpdateTimers()
{
    _currentTime = getTicks() * 0.001;
    ++_presetFrameA;
    ++_presetFrameB;
}

void TimeKeeper::StartPreset()
{
    _isSmoothing = false;
    _presetTimeA = _currentTime;
    _changeTimeA = _currentTime;
    _presetFrameA = 1;
    _presetDurationA = sampledPresetDuration();
}

void TimeKeeper::RestartChangeTimer()
{
    _changeTimeA = _currentTime;
}

void TimeKeeper::StartSmoothing()
{
    _isSmoothing = true;
    _presetTimeB = _currentTime;
    _presetFrameB = 1;
    _presetDurationB = sampledPresetDuration();
}

void TimeKeeper::EndSmoothing()
{
    _isSmoothing = false;
    _presetTimeA = _presetTimeB;
    _changeTimeA = _presetTimeB;
    _presetFrameA = _presetFrameB;
    _presetDurationA = _presetDurationB;
}

bool TimeKeeper::CanHardCut() const
{
    return _currentTime - _changeTimeA > _hardcutDuration;
}

bool TimeKeeper::PresetChangeDue() const
{
    return !_isSmoothing && (_currentTime - _changeTimeA) / _presetDurationA >= 1.0;
}

double TimeKeeper::SmoothRatio() const
{
    return (_currentTime - _presetTimeB) / _smoothDuration;
}

double TimeKeeper::PresetProgressA() const
{
    if (_isSmoothing)
        return 1.0;
    return (_currentTime - _presetTimeA) / _presetDurationA;
}

double TimeKeeper::PresetProgressB() const
{
    return (_currentTime - _presetTimeB) / _presetDurationB;
}

double TimeKeeper::sampledPresetDuration()
{
    float x = 0.0f;
    float s = 0.0f;
    {
        std::lock_guard<std::mutex> lock(seedMutex);
        if (!seeded) {
            // 0 and 2^31 - 1 are fixed points of the generator: keep the seed in 1..2^31 - 2.
            seed = static_cast<int32_t>(static_cast<uint32_t>(std::rand()) % 2147483646u) + 1;
            seeded = true;
        }
        // A point inside the unit circle; the centre is refused too (log(0) / 0).
        do {
            x = static_cast<float>(2.0 * uniformDraw() - 1.0);
            const float y = static_cast<float>(2.0 * uniformDraw() - 1.0);
            s = x * x + y * y;
        } while (s >= 1.0f || s == 0.0f);
    }
    const float logS = std::log(s); // single precision, as the duration's rounding expects
    const float scale = static_cast<float>(std::sqrt(-2.0 * logS / s));
    const float d = x * static_cast<float>(_easterEgg) * scale + static_cast<float>(_presetDuration);
    return std::max(std::min(static_cast<double>(d), 60.0), 1.0);
}
