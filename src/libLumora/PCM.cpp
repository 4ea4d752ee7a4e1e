// Sample ring, level update, normalised reads, FFT update and the buffer's self check.
#include "PCM.hpp"

#include "AutoLevel.hpp"
#include "Test.hpp"
#include "fftsg.hpp"
#include "wipemalloc.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace {

// Turns incoming audio blocks into a per-channel ring and serves it back newest first, divided by
// the current level. The add functions differ only in the frame source they hand to addFrames,
// which writes the ring, advances the write position, counts new frames and refreshes the level.
// Spectra and smoothed samples come from a transform run lazily by the first such read after new
// frames, then reused until more arrive. One mutex guards ring, level and cached transform; the
// underscore helpers and addFrames expect it to be held already. The self check at the end drives
// these same calls.
constexpr size_t kFftSize = 1024;    // samples per transform
constexpr size_t kSpectrumSize = 512; // bins 1 .. 512 of the transform
constexpr size_t kIpSize = 34;       // 2 + sqrt(kFftSize / 2), rounded up
constexpr size_t kWSize = kFftSize / 2;

// A float sample beyond any capture's range (a mistaken sample format, random bits) or
// not finite is a fault of the input and enters as silence. Clamped to the bound instead,
// one block of such samples would still carry the automatic level for many seconds.
inline float sampleOrSilence(float v)
{
    // The comparison is written so that NaN and both infinities fail it, while exactly 1000 or
    // -1000 passes unchanged.
    return std::fabs(v) <= PCM::maxSampleMagnitude ? v : 0.0f; // NaN compares false
}

// Frame source over two planar channels: value / divisor - offset.
template <typename T>
auto planar(const T* left, const T* right, float divisor, float offset)
{
    // Captures the two pointers, not the samples, so the caller's arrays must stay valid until
    // addFrames returns. With divisor 64 and offset 2, byte 0 becomes -2, 128 becomes 0 and 255
    // becomes about 1.98.
    return [=](size_t i, float& l, float& r) {
        l = left[i] / divisor - offset;
        r = right[i] / divisor - offset;
    };
}

// Newest first: to[i] = ring[(start - 1 - i) mod maxsamples] / level, in double.
template <typename T>
void copyNewest(T* to, const float* ring, size_t start, double level, size_t count)
{
    constexpr size_t n = PCM::maxsamples;
    const double scale = 1.0 / level;
    // Adding n before subtracting keeps the unsigned index from wrapping below zero. With start 5,
    // i = 0 reads slot 4, i = 4 reads slot 0 and i = 5 reads slot 2047.
    for (size_t i = 0; i < count; ++i)
        to[i] = static_cast<T>(ring[(start + n - 1 - i % n) % n] * scale);
}

} // namespace

PCM::PCM()
    : leveler(new AutoLevel)
{
    ip = static_cast<int*>(wipemalloc(kIpSize * sizeof(int)));
    w = static_cast<double*>(wipemalloc(kWSize * sizeof(double)));
    if (!ip || !w) {
        // Without both work areas there is no transform; reads of spectra and smoothed
        // samples then give zeros instead of touching a null table.
        freePCM();
    }
    // Gives reads a level from the leveler before any block has been added.
    level = leveler->getLevel();
}

PCM::~PCM()
{
    delete leveler;
    wipefree(ip);
    wipefree(w);
}

// Takes the mutex itself, and std::mutex is not recursive, so it must not be called from code that
// already holds the lock. The pointers are nulled under that lock because later transforms test
// them, and the destructor frees them again.
void PCM::freePCM()
{
    // A reader may be transforming with these tables on another thread.
    std::lock_guard<std::mutex> lock(mutex);
    wipefree(ip);
    wipefree(w);
    ip = nullptr;
    w = nullptr;
}

template <typename Source>
void PCM::addFrames(size_t frames, Source source, bool absolutePeak)
{
    float sum = 0.0f; // single precision, as the level thresholds were tuned with it
    // Starts at 0, so with absolutePeak false a block of only negative samples reports a peak of
    // 0.
    float peak = 0.0f;
    for (size_t i = 0; i < frames; ++i) {
        float l, r;
        source(i, l, r);
        // Wraps each frame separately, so a block may cross the end of the ring: from start 2000,
        // frame 48 lands in slot 0. In a block longer than 2048 frames the later ones overwrite
        // the earlier.
        const size_t pos = (static_cast<size_t>(start) + i) % maxsamples;
        pcmL[pos] = l;
        pcmR[pos] = r;
        sum += std::fabs(l) + std::fabs(r);
        if (absolutePeak)
            peak = std::max({peak, std::fabs(l), std::fabs(r)});
        else
            peak = std::max({peak, l, r});
    }
    start = static_cast<int>((static_cast<size_t>(start) + frames) % maxsamples);
    newsamples += frames;
    // The sum covers both channels, so half of it is the per-frame average of left and right added
    // up: 100 frames of l = r = 1 sum to 200 and pass 100.
    level = leveler->updateLevel(frames, sum * 0.5f, peak);
}

void PCM::addPCMfloat(const float* data, size_t samples)
{
    std::lock_guard<std::mutex> lock(mutex);
    addFrames(samples, [data](size_t i, float& l, float& r) { l = r = sampleOrSilence(data[i]); }, false);
}

void PCM::addPCMfloat_2ch(const float* data, size_t samples)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Integer division turns floats into frames: 7 floats give 3 frames, and the seventh is never
    // read.
    addFrames(samples / 2,
              [data](size_t i, float& l, float& r) {
                  l = sampleOrSilence(data[2 * i]);
                  r = sampleOrSilence(data[2 * i + 1]);
              },
              true);
}

void PCM::addPCM16Data(const short* pcm_data, size_t samples)
{
    std::lock_guard<std::mutex> lock(mutex);
    addFrames(samples,
              [pcm_data](size_t i, float& l, float& r) {
                  l = pcm_data[2 * i] / 16384.0f;
                  r = pcm_data[2 * i + 1] / 16384.0f;
              },
              false);
}

void PCM::addPCM16(const short pcm_data[2][512])
{
    std::lock_guard<std::mutex> lock(mutex);
    addFrames(512, planar(pcm_data[0], pcm_data[1], 16384.0f, 0.0f), false);
}

void PCM::addPCM8(const unsigned char pcm_data[2][1024])
{
    std::lock_guard<std::mutex> lock(mutex);
    addFrames(1024, planar(pcm_data[0], pcm_data[1], 64.0f, 2.0f), false);
}

void PCM::addPCM8_512(const unsigned char pcm_data[2][512])
{
    std::lock_guard<std::mutex> lock(mutex);
    addFrames(512, planar(pcm_data[0], pcm_data[1], 64.0f, 2.0f), false);
}

void PCM::_copyPCM(float* to, int channel, size_t count)
{
    assert(channel == 0 || channel == 1);
    assert(count < maxsamples);
    // Reads level and start as they stand, so the caller's lock must cover the whole copy.
    copyNewest(to, channel == 0 ? pcmL : pcmR, static_cast<size_t>(start), level, count);
}

void PCM::_copyPCM(double* to, int channel, size_t count)
{
    assert(channel == 0 || channel == 1);
    copyNewest(to, channel == 0 ? pcmL : pcmR, static_cast<size_t>(start), level, count);
}

void PCM::_updateFFT()
{
    // Nothing new means the cached transform still matches the ring. Both channels are refreshed
    // together because they share this one counter; clearing it after only one would leave the
    // other stale.
    if (newsamples == 0)
        return;
    _updateFFT(0);
    _updateFFT(1);
    newsamples = 0;
}

void PCM::_updateFFT(size_t channel)
{
    double* freq = channel == 0 ? freqL : freqR;
    float* spectrum = channel == 0 ? spectrumL : spectrumR;
    if (!ip || !w) {
        std::fill(freq, freq + kFftSize, 0.0);
        std::fill(spectrum, spectrum + kSpectrumSize, 0.0f);
        return;
    }
    // Newest first, no window.
    _copyPCM(freq, static_cast<int>(channel), kFftSize);
    // Transforms in place: freq goes in as samples and comes out as packed pairs, real part at 2k
    // and imaginary part at 2k + 1, with the bin 0 sum in freq[0].
    rdft(static_cast<int>(kFftSize), 1, freq, ip, w);
    // Bin k + 1 weighted by (k + 1) / 512; freq[1] holds the Nyquist bin (no imaginary part).
    for (size_t k = 0; k + 1 < kSpectrumSize; ++k) {
        const double re = freq[2 * (k + 1)], im = freq[2 * (k + 1) + 1];
        spectrum[k] = static_cast<float>((k + 1) / 512.0 * (re * re + im * im));
    }
    spectrum[kSpectrumSize - 1] = static_cast<float>(freq[1] * freq[1]);
}

void PCM::getPCM(float* data, CHANNEL channel, size_t samples, float smoothing)
{
    assert(channel == 0 || channel == 1);
    std::lock_guard<std::mutex> lock(mutex);
    // Raw reads skip the transform and leave newsamples alone, so a later spectrum read still sees
    // that an update is due.
    if (smoothing == 0.0f || std::isnan(smoothing)) {
        _copyPCM(data, channel, samples);
        return;
    }
    _updateFFT();
    const size_t filled = std::min(samples, kSpectrumSize);
    if (!ip || !w) {
        std::fill(data, data + samples, 0.0f);
        return;
    }
    // Works on a copy because the inverse transform overwrites its input, while the cached bins
    // must survive for further reads with other smoothing values.
    double freq[kFftSize];
    std::memcpy(freq, channel == 0 ? freqL : freqR, sizeof freq);
    // Low-pass: bin j scaled by 1 / (j^2 k + 1), k = 1 / ((1 - smoothing)^2 * 512^2).
    const float denominator = (1.0f - smoothing) * (1.0f - smoothing) * 262144.0f;
    // With smoothing 0.5 the denominator is 65536, so bin 256 is halved and the Nyquist bin is
    // divided by 5. With smoothing 1 the division gives infinity and the factors become 0; freq[0]
    // is not scaled, which keeps the mean.
    const double k = 1.0 / denominator;
    for (size_t j = 1; j < kSpectrumSize; ++j) {
        const float factor = static_cast<float>(1.0 / (static_cast<double>(j * j) * k + 1.0));
        freq[2 * j] *= factor;
        freq[2 * j + 1] *= factor;
    }
    freq[1] /= 262144.0 * k + 1.0;
    // The forward and inverse pair is unnormalised and returns the samples times 512, hence the 1
    // / 512 below.
    rdft(static_cast<int>(kFftSize), -1, freq, ip, w);
    for (size_t i = 0; i < filled; ++i)
        data[i] = static_cast<float>(freq[i] * (1.0 / 512.0));
    std::fill(data + filled, data + samples, 0.0f);
}

void PCM::getSpectrum(float* data, CHANNEL channel, size_t samples, float smoothing)
{
    assert(channel == 0 || channel == 1);
    std::lock_guard<std::mutex> lock(mutex);
    _updateFFT();
    const float* spectrum = channel == 0 ? spectrumL : spectrumR;
    const size_t m = std::min(samples, kSpectrumSize);
    if (smoothing == 0.0f || std::isnan(smoothing)) {
        std::copy(spectrum, spectrum + m, data);
    } else {
        // 1-4-6-4-1 kernel; values outside [0, m) count as 0.
        auto at = [&](size_t i, int offset) {
            // Signed arithmetic lets an offset reach below 0 and be caught by the range test. The
            // weights add up to 16, matching the factor 0.0625; at the edges the missing
            // neighbours lower the result, so a flat spectrum of 1 gives 11 / 16 at j = 0.
            const long j = static_cast<long>(i) + offset;
            return j >= 0 && j < static_cast<long>(m) ? spectrum[j] : 0.0f;
        };
        for (size_t j = 0; j < m; ++j)
            data[j] = (at(j, -2) + 4.0f * at(j, -1) + 6.0f * at(j, 0) + 4.0f * at(j, 1) + at(j, 2)) * 0.0625f;
    }
    std::fill(data + m, data + samples, 0.0f);
}

// The buffer's built-in self check: ring order and normalisation, then the spectrum.
class PCMTest : public Test {
public:
    PCMTest() : Test("PCMTest") {}

    bool test() override { return test_addpcm() && test_fft(); }

private:
    bool test_addpcm()
    {
        PCM pcm;
        float ramp[301];
        for (int i = 0; i <= 300; ++i)
            ramp[i] = i / 300.0f;
        // Ten blocks of 301 make 3010 frames, more than the ring holds, so the write position
        // wraps and ends at 962.
        for (int i = 0; i < 10; ++i)
            pcm.addPCMfloat(ramp, 301);
        // Set after the adds because each add replaces the level; at 1 the reads return the stored
        // values unscaled.
        pcm.level = 1.0;
        float left[301], right[301];
        pcm.getPCM(left, CHANNEL_L, 301, 0.0f);
        pcm.getPCM(right, CHANNEL_R, 301, 0.0f);
        bool rampOk = true;
        for (int i = 0; i <= 300; ++i) {
            const float expected = ramp[300 - i];
            const float tolerance = 0.001f * expected + 0.001f;
            rampOk = rampOk && std::fabs(left[i] - expected) <= tolerance && std::fabs(right[i] - expected) <= tolerance;
        }
        if (!verify(__FILE__ ": mono ramp reads back newest first on both channels", rampOk))
            return false;

        float stereo[2 * 301];
        for (int i = 0; i <= 300; ++i) {
            stereo[2 * i] = i / 300.0f;
            stereo[2 * i + 1] = 1.0f - i / 300.0f;
        }
        for (int i = 0; i < 10; ++i)
            pcm.addPCMfloat_2ch(stereo, 2 * 301);
        pcm.level = 1.0;
        pcm.getPCM(left, CHANNEL_L, 301, 0.0f);
        pcm.getPCM(right, CHANNEL_R, 301, 0.0f);
        bool sumOk = true;
        for (int i = 0; i <= 300; ++i)
            sumOk = sumOk && std::fabs(left[i] + right[i] - 1.0f) <= 0.002f;
        return verify(__FILE__ ": left + right of each stereo frame is 1", sumOk);
    }

    bool test_fft()
    {
        PCM pcm;
        float sine[2 * 1024];
        for (int i = 0; i < 1024; ++i) {
            // Just about one cycle fills the 1024-sample window, so the energy gathers in bin 1.
            // The right channel is shifted by 1 radian, which changes phase but not power, so both
            // spectra should agree.
            const double phase = 2.0 * 3.14159265358979323846 * i / 1023.0;
            sine[2 * i] = static_cast<float>(std::sin(phase));
            sine[2 * i + 1] = static_cast<float>(std::sin(phase + 1.0));
        }
        pcm.addPCMfloat_2ch(sine, 2 * 1024);
        pcm.addPCMfloat_2ch(sine, 2 * 1024);
        float left[512], right[512];
        pcm.getSpectrum(left, CHANNEL_L, 512, 0.0f);
        pcm.getSpectrum(right, CHANNEL_R, 512, 0.0f);
        bool sineOk = left[0] > 0.0f;
        for (int k = 0; k < 512; ++k) {
            sineOk = sineOk && std::fabs(left[k] - right[k]) <= 0.01f * left[0];
            if (k > 0)
                sineOk = sineOk && left[k] < 0.01f * left[0] && right[k] < 0.01f * right[0];
        }
        if (!verify(__FILE__ ": a slow sine gives equal spectra led by the first value", sineOk))
            return false;

        const float alternating[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        // 1024 calls of two frames replace all 2048 slots, clearing out the sine. Left then
        // alternates 1, 0 and right 0, 1: a mean of 0.5, which the spectrum omits, plus a swing of
        // 0.5 at the Nyquist bin.
        for (int i = 0; i < 1024; ++i)
            pcm.addPCMfloat_2ch(alternating, 4);
        pcm.getSpectrum(left, CHANNEL_L, 512, 0.0f);
        pcm.getSpectrum(right, CHANNEL_R, 512, 0.0f);
        bool nyquistOk = left[511] > 0.0f && right[511] > 0.0f;
        for (int k = 0; k < 511; ++k)
            nyquistOk = nyquistOk && left[k] <= 1e-6f * left[511] && right[k] <= 1e-6f * right[511];
        return verify(__FILE__ ": alternating frames put all energy in the last value", nyquistOk);
    }
};

Test* PCM::test()
{
    return new PCMTest();
}
