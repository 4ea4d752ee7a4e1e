// Band energies, their 80-frame running means and the derived per-frame levels.
#include "Renderer/BeatDetect.hpp"

#include "PCM.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

constexpr int kHistory = 80;
constexpr double kHistoryWeight = 0.0125; // 1 / 80

// Sum of L + R over spectrum values [first, last], in single precision. A sum that is not
// finite (values handed over that no buffer gives, or an overflow) counts as silence.
float bandEnergy(const float* left, const float* right, int first, int last)
{
    float sum = 0.0f;
    for (int i = first; i <= last; ++i)
        sum += right[i] + left[i];
    return std::isfinite(sum) ? sum : 0.0f;
}

// Replaces slot p's energy in the running mean; each step rounds to float.
void updateHistory(float* buffer, float& mean, float instant, int p)
{
    mean = static_cast<float>(mean - buffer[p] * kHistoryWeight);
    buffer[p] = instant;
    mean = static_cast<float>(mean + instant * kHistoryWeight);
}

// The running mean carried to the next frame, re-summed from its 80 slots when float
// rounding has let it drift more than 1 % from them or below zero. The adjustments alone
// never remove a residue: one block of huge samples leaves one far above ordinary
// energies (levels stuck near 0) or below zero (levels pinned at 100) for good. Steady
// music drifts by about 0.01 %, so its means keep their adjusted values.
void repairMean(const float* buffer, float& mean)
{
    constexpr double kTolerance = 0.01; // relative to the slots' mean
    double sum = 0.0;
    for (int i = 0; i < kHistory; ++i)
        sum += buffer[i];
    const double exact = sum * kHistoryWeight;
    if (mean < 0.0f || !(std::fabs(mean - exact) <= kTolerance * std::fabs(exact)))
        mean = static_cast<float>(exact);
}

// Energy over its mean, the mean at least 0.0001 (and 0.0001 if not a number).
float relative(float instant, float mean)
{
    const double floorMean = std::isnan(mean) ? 0.0001 : std::max(static_cast<double>(mean), 0.0001);
    return static_cast<float>(instant / floorMean);
}

} // namespace

BeatDetect::BeatDetect(PCM* pcm)
    : beatSensitivity(1.0f), treb(0), mid(0), bass(0), vol_old(0), treb_att(0), mid_att(0), bass_att(0), vol(0),
      vol_att(0), pcm(pcm), beat_buffer_pos(0), bass_buffer(), bass_history(0), bass_instant(0), mid_buffer(),
      mid_history(0), mid_instant(0), treb_buffer(), treb_history(0), treb_instant(0), vol_buffer(),
      vol_history(0), vol_instant(0)
{
}

BeatDetect::~BeatDetect() = default;

void BeatDetect::reset()
{
    treb = mid = bass = 0;
    vol_old = 0;
    treb_att = mid_att = bass_att = 0;
    vol_att = 0;
    vol_instant = 0;
}

void BeatDetect::detectFromSamples()
{
    vol_old = vol;
    bass = mid = treb = vol = 0;
    float left[512], right[512];
    pcm->getSpectrum(left, CHANNEL_L, 512, 0.0f);
    pcm->getSpectrum(right, CHANNEL_R, 512, 0.0f);
    getBeatVals(512, left, right);
}

void BeatDetect::getBeatVals(size_t fft_length, const float* vdataL, const float* vdataR)
{
    assert(fft_length >= 256);
    const int p = beat_buffer_pos;

    bass_instant = bandEnergy(vdataL, vdataR, 0, 2);
    mid_instant = bandEnergy(vdataL, vdataR, 3, 22);
    treb_instant = bandEnergy(vdataL, vdataR, 23, 254);
    updateHistory(bass_buffer, bass_history, bass_instant, p);
    updateHistory(mid_buffer, mid_history, mid_instant, p);
    updateHistory(treb_buffer, treb_history, treb_instant, p);

    vol_instant = (treb_instant + bass_instant + mid_instant) * 0.33333334f;
    updateHistory(vol_buffer, vol_history, vol_instant, p);

    bass = relative(bass_instant, bass_history);
    mid = relative(mid_instant, mid_history);
    treb = relative(treb_instant, treb_history);
    vol = relative(vol_instant, vol_history);

    // Smoothed from the unclamped values.
    treb_att = 0.4f * treb + 0.6f * treb_att;
    mid_att = 0.4f * mid + 0.6f * mid_att;
    bass_att = 0.4f * bass + 0.6f * bass_att;
    vol_att = 0.4f * vol + 0.6f * vol_att;

    // No level handed out is NaN: presets would carry it on for good.
    for (float* level : {&bass_att, &bass, &mid_att, &mid, &treb_att, &treb, &vol_att, &vol}) {
        if (*level > 100.0f)
            *level = 100.0f;
        else if (std::isnan(*level))
            *level = 0.0f;
    }

    // This frame's levels follow the means as they stand; what is carried on is repaired.
    repairMean(bass_buffer, bass_history);
    repairMean(mid_buffer, mid_history);
    repairMean(treb_buffer, treb_history);
    repairMean(vol_buffer, vol_history);

    beat_buffer_pos = p < kHistory - 1 ? p + 1 : 0;
}

float BeatDetect::getPCMScale() const
{
    return beatSensitivity;
}
