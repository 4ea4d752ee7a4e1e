// The audio input: a stereo ring of the newest 2048 samples per channel, fed from the
// audio thread in six sample formats and read on the render thread, normalised by the
// automatic level, as raw or low-pass filtered samples or as 512-value power spectra.
#pragma once

#include <cstddef>
#include <mutex>

class AutoLevel;
class Test;

enum CHANNEL {
    CHANNEL_L = 0,
    CHANNEL_0 = 0,
    CHANNEL_R = 1,
    CHANNEL_1 = 1,
};

// Thread safety: one audio thread may add while other threads read; every public
// operation holds the buffer's mutex for its whole duration.
// Float samples that are not finite or whose magnitude exceeds maxSampleMagnitude are
// stored and counted as 0 (the integer formats cannot leave -2 .. 2).
class PCM {
public:
    static constexpr size_t maxsamples = 2048; // samples kept per channel
    // Largest float sample taken as sound, far beyond the +-1 any capture delivers.
    static constexpr float maxSampleMagnitude = 1000.0f;

    PCM();
    ~PCM();
    PCM(const PCM&) = delete;
    PCM& operator=(const PCM&) = delete;

    // Mono floats: L = R = data[i]; block peak = largest data[i] (not below 0).
    void addPCMfloat(const float* data, size_t samples);
    // Interleaved L,R floats; `samples` counts floats (a last odd float is ignored);
    // block peak = largest |L| or |R|.
    void addPCMfloat_2ch(const float* data, size_t samples);
    // Interleaved L,R 16-bit; `samples` counts frames; values scaled by 2^-14.
    void addPCM16Data(const short* pcm_data, size_t samples);
    // Planar 16-bit, 512 frames, first row left; values scaled by 2^-14.
    void addPCM16(const short pcm_data[2][512]);
    // Planar unsigned 8-bit, 1024 frames; values v / 64 - 2.
    void addPCM8(const unsigned char pcm_data[2][1024]);
    // Planar unsigned 8-bit, 512 frames; values v / 64 - 2.
    void addPCM8_512(const unsigned char pcm_data[2][512]);

    // Fills data[0..samples-1] with the newest normalised samples, newest first.
    // smoothing 0 (or NaN): raw samples, samples must be below maxsamples. Otherwise the
    // newest 1024 samples low-pass filtered through the FFT (smoothing 1 leaves only
    // their mean); at most 512 values, the rest of data set to 0.
    void getPCM(float* data, CHANNEL channel, size_t samples, float smoothing);
    // Fills data[0..samples-1] with the channel's power spectrum (512 values, bin 1 to
    // the Nyquist bin, each weighted by its bin index / 512), optionally smoothed by a
    // 1-4-6-4-1 kernel; values beyond 512 are 0. Runs the FFT when samples came in.
    void getSpectrum(float* data, CHANNEL channel, size_t samples, float smoothing);

    // Frees the FFT work areas early; afterwards spectra and smoothed samples read as 0.
    void freePCM();

    // A new self check "PCMTest", owned by the caller.
    static Test* test();

private:
    friend class PCMTest;
    friend struct PCMTestPeer;

    void _copyPCM(float* to, int channel, size_t count);
    void _copyPCM(double* to, int channel, size_t count);
    void _updateFFT();
    void _updateFFT(size_t channel);
    // Ring write and level update shared by the add operations (lock held).
    template <typename Source>
    void addFrames(size_t frames, Source source, bool absolutePeak);

    float pcmL[maxsamples] = {};
    float pcmR[maxsamples] = {};
    int start = 0;          // next write position; the newest sample is at start - 1
    size_t newsamples = 0;  // frames added since the last FFT update
    double freqL[1024] = {}; // packed FFT output of the last update
    double freqR[1024] = {};
    float spectrumL[512] = {};
    float spectrumR[512] = {};
    int* ip = nullptr;      // FFT bit-reversal work area, 34 ints (null if unavailable)
    double* w = nullptr;    // FFT tables, 512 doubles (null if unavailable)
    double level = 0.01;    // normalisation level; every read divides by it
    AutoLevel* leveler = nullptr;
    std::mutex mutex;
};
