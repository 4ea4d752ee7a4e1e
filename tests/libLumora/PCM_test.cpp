// The sample buffer: add formats, automatic level, ring order, normalised and filtered
// reads and spectra (against FFTW), non-finite input, the self check and concurrent use.
#include "PCM.hpp"

#include "AutoLevel.hpp"
#include "Test.hpp"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

// Reads the buffer's private state (single-threaded tests only).
struct PCMTestPeer {
    // Index of the slot the next frame goes into, so the newest frame sits one slot before it. It
    // wraps at 2048.
    static int start(const PCM& p) { return p.start; }
    // Frames added since the last transform: adding raises it, and a spectrum read on a buffer
    // with work areas brings it back to 0.
    static size_t newsamples(const PCM& p) { return p.newsamples; }
    // The divisor that raw reads apply to stored samples. The ring itself holds them undivided.
    static double level(const PCM& p) { return p.level; }
    static void setLevel(PCM& p, double level) { p.level = level; }
    static float left(const PCM& p, size_t i) { return p.pcmL[i]; }
    static float right(const PCM& p, size_t i) { return p.pcmR[i]; }
};

namespace {

constexpr double kPi = 3.14159265358979323846;

// The newest 1024 samples of a channel as the buffer normalises them, newest first,
// taken from the ring directly.
std::vector<double> newestNormalised(const PCM& pcm, int channel)
{
    std::vector<double> x(1024);
    const int start = PCMTestPeer::start(pcm);
    for (int i = 0; i < 1024; ++i) {
        // Adding 2048 keeps the dividend positive: with start 0 the newest sample (i = 0) is at (0
        // - 1 + 2048) % 2048 = 2047, the last slot of the ring.
        const size_t pos = static_cast<size_t>((start - 1 - i + 2048) % 2048);
        const float v = channel == 0 ? PCMTestPeer::left(pcm, pos) : PCMTestPeer::right(pcm, pos);
        x[i] = v * (1.0 / PCMTestPeer::level(pcm));
    }
    return x;
}

// Complex spectrum of x with FFTW (bins 0..512).
std::vector<std::complex<double>> fftwSpectrum(std::vector<double> x)
{
    // A real input of 1024 samples has 1024 / 2 + 1 = 513 distinct bins; the rest are mirror
    // images, which FFTW leaves out.
    std::vector<fftw_complex> out(513);
    // FFTW_ESTIMATE matters here: x is already filled, and a measuring plan would overwrite it
    // before the transform ran.
    fftw_plan plan = fftw_plan_dft_r2c_1d(1024, x.data(), out.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<std::complex<double>> bins(513);
    for (int k = 0; k <= 512; ++k)
        bins[k] = {out[k][0], out[k][1]};
    return bins;
}

// Power spectrum as the buffer defines it: value k is bin k + 1 weighted by (k + 1) / 512,
// the last value the squared Nyquist bin.
std::vector<double> expectedSpectrum(const PCM& pcm, int channel)
{
    const auto bins = fftwSpectrum(newestNormalised(pcm, channel));
    std::vector<double> s(512);
    // Bin 0, the mean of the samples, appears in no value. Value 0 is bin 1 with weight 1/512,
    // value 510 is bin 511 with weight 511/512.
    for (int k = 0; k < 511; ++k)
        s[k] = (k + 1) / 512.0 * std::norm(bins[k + 1]);
    // The Nyquist bin of a real signal has no imaginary part, so the square of its real part is
    // its whole power. The weight would be 512/512, hence none is written.
    s[511] = bins[512].real() * bins[512].real();
    return s;
}

// Interleaved L, R noise of 2 * frames floats. The seed is fixed by the caller, so a failure can
// be repeated with the same samples.
std::vector<float> randomStereo(size_t frames, unsigned seed, float amplitude = 0.8f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> v(2 * frames);
    for (float& x : v)
        x = dist(rng);
    return v;
}

// Compares both channels with FFTW. The expected values come from the ring and the level as they
// are after the read, so nothing may add samples in between. A failing ASSERT leaves only this
// helper; the calling test goes on.
void expectSpectrumMatches(PCM& pcm, const char* what)
{
    SCOPED_TRACE(what);
    // The read of channel 0 clears the count of new samples, so channel 1 passes only if its
    // spectrum was brought up to date as part of the same batch.
    for (int channel = 0; channel < 2; ++channel) {
        float got[512];
        pcm.getSpectrum(got, static_cast<CHANNEL>(channel), 512, 0.0f);
        const std::vector<double> expected = expectedSpectrum(pcm, channel);
        double largest = 0.0;
        for (double v : expected)
            largest = std::max(largest, v);
        // The tolerance has three parts: one relative to the value itself, one relative to the
        // largest value, for bins that hold only rounding noise beside a strong tone, and a tiny
        // absolute one for values at zero.
        for (int k = 0; k < 512; ++k)
            ASSERT_NEAR(got[k], expected[k], 1e-6 * expected[k] + 1e-9 * largest + 1e-12)
                << "channel " << channel << " value " << k;
    }
}

} // namespace

TEST(PCM, FreshBufferReadsZeros)
{
    PCM pcm;
    EXPECT_EQ(PCMTestPeer::level(pcm), 0.01);
    for (float smoothing : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(smoothing);
        // Filled with ones, so that an entry the read leaves untouched shows up as a failure.
        std::vector<float> samples(512, 1.0f), spectrum(512, 1.0f);
        pcm.getPCM(samples.data(), CHANNEL_L, 512, smoothing);
        pcm.getSpectrum(spectrum.data(), CHANNEL_R, 512, smoothing);
        for (int i = 0; i < 512; ++i) {
            EXPECT_EQ(samples[i], 0.0f);
            EXPECT_EQ(spectrum[i], 0.0f);
        }
    }
}

// Each format: frames counted, values stored, and the level set by the first audible
// block (1.02 times the block peak, signed for all but the stereo float format).
TEST(PCM, AddFormatsStoreCountAndTakeTheirPeak)
{
    struct Case {
        const char* what;
        std::function<void(PCM&)> add;
        size_t frames;
        std::vector<std::pair<float, float>> firstFrames; // expected stored L, R
        double level;
    };
    // Static storage starts at zero, so every sample not set below is silence. The 16-bit formats
    // are scaled by 1/16384: 4096 is stored as 0.25 and 8192 as 0.5.
    static short planar16[2][512];
    planar16[0][0] = -16000;
    planar16[0][1] = 4096;
    planar16[1][1] = 8192;
    static unsigned char planar8[2][1024];
    // Silence in unsigned 8-bit data is 128, not 0, so the whole array must be filled first. A
    // byte b is stored as (b - 128) / 64, which gives 255 the value 127 / 64 = 1.984375.
    std::fill(&planar8[0][0], &planar8[0][0] + 2 * 1024, 128);
    planar8[0][0] = 0;   // -2.0, a negative swing: not the peak
    planar8[1][0] = 192; // 1.0
    static unsigned char planar8_512[2][512];
    std::fill(&planar8_512[0][0], &planar8_512[0][0] + 2 * 512, 128);
    planar8_512[0][1] = 255; // 1.984375
    planar8_512[1][1] = 64;  // -1.0
    // Frames are L, R pairs: (-0.5, 0.25) and (0.125, -0.9765625). The signed peak is therefore
    // 0.25, although two samples are larger in magnitude.
    const short interleaved16[] = {-8192, 4096, 2048, -16000};
    const float mono[] = {-0.8f, 0.3f, 0.1f};
    const float stereo[] = {-0.8f, 0.3f, 0.1f, 0.2f, 0.5f}; // the odd last float is ignored
    const float negative[] = {-0.5f, -0.25f};

    // Levels from float input are written with float literals on purpose: 0.3f differs from 0.3 by
    // about 1.2e-8, more than the 1e-9 allowed below. All-negative input has no positive peak, so
    // its level ends at the floor of 0.0001.
    const Case cases[] = {
        {"mono float, signed peak, odd count", [&](PCM& p) { p.addPCMfloat(mono, 3); }, 3,
         {{-0.8f, -0.8f}, {0.3f, 0.3f}, {0.1f, 0.1f}}, 1.02 * 0.3f},
        {"mono float, all negative: level floor", [&](PCM& p) { p.addPCMfloat(negative, 2); }, 2,
         {{-0.5f, -0.5f}, {-0.25f, -0.25f}}, 0.0001},
        {"stereo float, absolute peak, 5 floats = 2 frames", [&](PCM& p) { p.addPCMfloat_2ch(stereo, 5); }, 2,
         {{-0.8f, 0.3f}, {0.1f, 0.2f}}, 1.02 * 0.8f},
        {"interleaved 16-bit", [&](PCM& p) { p.addPCM16Data(interleaved16, 2); }, 2,
         {{-0.5f, 0.25f}, {0.125f, -16000 / 16384.0f}}, 1.02 * 0.25},
        {"planar 16-bit", [&](PCM& p) { p.addPCM16(planar16); }, 512,
         {{-16000 / 16384.0f, 0.0f}, {0.25f, 0.5f}}, 1.02 * 0.5},
        {"planar 8-bit 1024", [&](PCM& p) { p.addPCM8(planar8); }, 1024, {{-2.0f, 1.0f}, {0.0f, 0.0f}}, 1.02 * 1.0},
        {"planar 8-bit 512", [&](PCM& p) { p.addPCM8_512(planar8_512); }, 512,
         {{0.0f, 0.0f}, {1.984375f, -1.0f}}, 1.02 * 1.984375},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh buffer: the level comes directly from the peak only for the
        // first audible blocks, and the first frame lies in slot 0 only while the ring is empty.
        PCM pcm;
        c.add(pcm);
        EXPECT_EQ(PCMTestPeer::newsamples(pcm), c.frames);
        EXPECT_EQ(PCMTestPeer::start(pcm), static_cast<int>(c.frames % 2048));
        // Exact comparison is right here: floats are stored unchanged, and dividing the integers
        // by a power of two loses nothing.
        for (size_t i = 0; i < c.firstFrames.size(); ++i) {
            EXPECT_EQ(PCMTestPeer::left(pcm, i), c.firstFrames[i].first) << "frame " << i;
            EXPECT_EQ(PCMTestPeer::right(pcm, i), c.firstFrames[i].second) << "frame " << i;
        }
        EXPECT_NEAR(PCMTestPeer::level(pcm), c.level, 1e-9);
    }
}

TEST(PCM, NearSilentBlockLeavesLevel)
{
    PCM pcm;
    const float quiet[] = {0.000009f, -0.000009f, 0.000009f, -0.000009f}; // mean |x| below 1e-5
    pcm.addPCMfloat(quiet, 4);
    EXPECT_EQ(PCMTestPeer::level(pcm), 0.01);
    EXPECT_EQ(PCMTestPeer::newsamples(pcm), 4u); // still stored and counted for the FFT
    const float loud[] = {0.5f, 0.1f};
    // The quiet block did not count as the first audible one, so this block still sets the level
    // outright: 1.02 * 0.5 = 0.51.
    pcm.addPCMfloat(loud, 2);
    EXPECT_NEAR(PCMTestPeer::level(pcm), 0.51, 1e-9);
    pcm.addPCMfloat(quiet, 4);
    EXPECT_NEAR(PCMTestPeer::level(pcm), 0.51, 1e-9);
}

// The first two audible blocks set the level; then it moves 4 % toward the recent peak
// at each segment end, after more than 4095 frames.
TEST(AutoLevel, FollowsSegmentsOfPeaks)
{
    AutoLevel leveler;
    EXPECT_EQ(leveler.getLevel(), 0.01);
    struct Step {
        size_t frames;
        double peak;
        double level;
    };
    // Traced: 1.02 * 0.5 = 0.51 is kept through the second block; the third gives 0.4896 + 0.0408
    // = 0.5304. The next two calls add up to 4000 frames and change nothing, and the last 96 reach
    // 4096, giving 0.509184 + 0.0408 = 0.549984.
    const Step steps[] = {
        {512, 0.5, 0.51},                          // first segment end: level = recent
        {512, 0.2, 0.51},                          // second: recent = max(0.51, 0.4845)
        {512, 1.0, 0.96 * 0.51 + 0.04 * 1.02},     // third: blends
        {1000, 0.1, 0.5304},                        // segment running
        {3000, 0.1, 0.5304},                        // 4000 frames: still running
        {96, 0.1, 0.96 * 0.5304 + 0.04 * 1.02},    // 4096 frames end it; recent 1.02
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frames);
        // The second argument is the sum of magnitudes over the block, here a mean of 0.1 per
        // frame, far above the silence limit.
        EXPECT_NEAR(leveler.updateLevel(s.frames, s.frames * 0.1, s.peak), s.level, 1e-12);
    }
    AutoLevel tiny;
    // A mean of 0.00002 is just audible, but 1.02 * 0.00005 = 0.000051 lies under the floor, so
    // the level stops at 0.0001.
    EXPECT_EQ(tiny.updateLevel(100, 100 * 0.00002, 0.00005), 0.0001);
}

TEST(PCM, RingKeepsTheNewest2048Frames)
{
    struct Case {
        const char* what;
        std::vector<size_t> blocks;
    };
    // All cases add 3000 frames but cross the ring's end differently: a block longer than the
    // ring, a block that wraps in its middle, and a first block that leaves a single slot free
    // before the end.
    const Case cases[] = {
        {"one block of 3000", {3000}},
        {"1500 + 1500", {1500, 1500}},
        {"2047 + 953", {2047, 953}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PCM pcm;
        size_t frame = 0;
        for (size_t n : c.blocks) {
            std::vector<float> block(n);
            // The frame number runs on across blocks, and a number below 4096 divided by 4096 is
            // exact in float, so each sample identifies its frame.
            for (size_t i = 0; i < n; ++i)
                block[i] = static_cast<float>(frame++) / 4096.0f;
            pcm.addPCMfloat(block.data(), n);
        }
        // 3000 % 2048 = 952, however the frames were split into blocks.
        EXPECT_EQ(PCMTestPeer::start(pcm), 952);
        // With level 1 the read returns the stored values themselves, which allows an exact
        // comparison.
        PCMTestPeer::setLevel(pcm, 1.0);
        // 2047 is the longest raw read allowed, one less than the ring. It returns frames 2999
        // down to 953; frame 952 is the oldest one still stored.
        std::vector<float> newest(2047);
        pcm.getPCM(newest.data(), CHANNEL_R, newest.size(), 0.0f);
        for (size_t i = 0; i < newest.size(); ++i)
            ASSERT_EQ(newest[i], static_cast<float>(2999 - i) / 4096.0f) << "sample " << i;
    }
}

TEST(PCM, RawReadDividesByLevel)
{
    PCM pcm;
    const float data[] = {0.25f, -0.5f, 0.5f}; // level 0.51
    pcm.addPCMfloat(data, 3);
    float out[3];
    pcm.getPCM(out, CHANNEL_L, 3, 0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float viaNan[3];
    pcm.getPCM(viaNan, CHANNEL_L, 3, nan); // not a number reads raw as well
    for (int i = 0; i < 3; ++i) {
        // Reads run from newest to oldest, so out[0] is the last sample added: 0.5 / 0.51.
        EXPECT_FLOAT_EQ(out[i], static_cast<float>(data[2 - i] / 0.51));
        EXPECT_EQ(viaNan[i], out[i]);
    }
}

TEST(PCM, SpectrumMatchesFftwOnRandomAndBinCentredInput)
{
    {
        PCM pcm;
        const std::vector<float> noise = randomStereo(2048, 5);
        pcm.addPCMfloat_2ch(noise.data(), noise.size());
        expectSpectrumMatches(pcm, "random");
    }
    // The lowest bins, one in the middle, the last weighted one and the Nyquist bin. Each tone
    // fits a whole number of periods into 1024 samples, so it does not leak into other bins.
    for (int bin : {1, 2, 100, 511, 512}) {
        PCM pcm;
        std::vector<float> tone(2 * 2048);
        for (int t = 0; t < 2048; ++t) {
            // Reducing t * bin modulo 1024 in integers keeps the phase below one turn, so that
            // rounding does not grow with t.
            const double phase = 2.0 * kPi * ((static_cast<long>(t) * bin) % 1024) / 1024.0;
            tone[2 * t] = static_cast<float>(0.5 * std::cos(phase));
            // The offset of 0.3 keeps the right channel audible at bin 512: there sin(pi * t)
            // would be zero at every sample, while sin(pi * t + 0.3) alternates between +0.2955
            // and -0.2955.
            tone[2 * t + 1] = static_cast<float>(0.5 * std::sin(phase + 0.3));
        }
        pcm.addPCMfloat_2ch(tone.data(), tone.size());
        const std::string what = "tone at bin " + std::to_string(bin);
        expectSpectrumMatches(pcm, what.c_str());
        float s[512];
        pcm.getSpectrum(s, CHANNEL_L, 512, 0.0f);
        for (int k = 0; k < 512; ++k) {
            // Bin b is reported as value b - 1, since bin 0 is left out.
            if (k != bin - 1) {
                EXPECT_LT(s[k], 1e-6f * s[bin - 1]) << what << " value " << k;
            }
        }
    }
}

TEST(PCM, SpectrumRunsTransformOncePerBatch)
{
    PCM pcm;
    const std::vector<float> first = randomStereo(1024, 1);
    pcm.addPCMfloat_2ch(first.data(), first.size());
    float a[512], b[512];
    pcm.getSpectrum(a, CHANNEL_L, 512, 0.0f);
    EXPECT_EQ(PCMTestPeer::newsamples(pcm), 0u);
    pcm.getSpectrum(b, CHANNEL_L, 512, 0.0f);
    // Without new samples the second read must give the very same bits, not just close values.
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
    const std::vector<float> second = randomStereo(1324, 2); // start 300: the newest 1024 wrap around the ring
    pcm.addPCMfloat_2ch(second.data(), second.size());
    expectSpectrumMatches(pcm, "after new samples");
}

TEST(PCM, SmoothedSpectrumAndShortAndLongReads)
{
    PCM pcm;
    const std::vector<float> noise = randomStereo(2048, 9);
    pcm.addPCMfloat_2ch(noise.data(), noise.size());
    float raw[512];
    pcm.getSpectrum(raw, CHANNEL_R, 512, 0.0f);

    std::vector<float> smooth(600, -1.0f);
    pcm.getSpectrum(smooth.data(), CHANNEL_R, 600, 0.5f);
    // Values outside the spectrum count as 0 under the kernel 1, 4, 6, 4, 1. The sum is still
    // divided by 16 at the edges, so the outer values come out lower instead of being rescaled.
    auto s = [&](int i) { return i >= 0 && i < 512 ? raw[i] : 0.0f; };
    for (int j = 0; j < 512; ++j)
        EXPECT_FLOAT_EQ(smooth[j], (s(j - 2) + 4 * s(j - 1) + 6 * s(j) + 4 * s(j + 1) + s(j + 2)) / 16.0f) << j;
    EXPECT_FLOAT_EQ(smooth[0], (6 * raw[0] + 4 * raw[1] + raw[2]) / 16.0f);
    for (int j = 512; j < 600; ++j)
        EXPECT_EQ(smooth[j], 0.0f);

    std::vector<float> plain(600, -1.0f);
    pcm.getSpectrum(plain.data(), CHANNEL_R, 600, 0.0f);
    for (int j = 0; j < 600; ++j)
        EXPECT_EQ(plain[j], j < 512 ? raw[j] : 0.0f);

    // A short smoothed read: the kernel's edge is the end of the read, not of the spectrum.
    float shortRead[10];
    pcm.getSpectrum(shortRead, CHANNEL_R, 10, 1.0f);
    // raw[10] and raw[11] exist, but lie beyond this read of 10 and count as 0. The smoothing here
    // is 1.0 and the kernel is the same as at 0.5: the amount only switches it on.
    EXPECT_FLOAT_EQ(shortRead[9], (raw[7] + 4 * raw[8] + 6 * raw[9]) / 16.0f);
}

// The filtered read equals an inverse DFT of the low-passed spectrum of the newest 1024
// normalised samples (computed here with FFTW).
TEST(PCM, SmoothedSamplesMatchFftwLowPass)
{
    PCM pcm;
    const std::vector<float> noise = randomStereo(2048, 11);
    pcm.addPCMfloat_2ch(noise.data(), noise.size());
    for (float smoothing : {0.3f, 0.5f, 0.9f, 1.0f}) {
        SCOPED_TRACE(smoothing);
        for (int channel = 0; channel < 2; ++channel) {
            auto bins = fftwSpectrum(newestNormalised(pcm, channel));
            // 262144 is 512 squared. With smoothing 0.5 the product is 65536, so bin 256 is scaled
            // by 1 / (65536 / 65536 + 1) = 0.5; higher bins are damped more, lower ones less.
            const float product = (1.0f - smoothing) * (1.0f - smoothing) * 262144.0f;
            // At smoothing 1.0 the product is 0 and k is infinite, so every bin from 1 up is
            // scaled to 0. Bin 0 must stay out of the loop: 0 * infinity would make it NaN.
            const double k = 1.0 / product;
            for (int j = 1; j < 512; ++j)
                bins[j] *= static_cast<float>(1.0 / (double(j) * j * k + 1.0));
            bins[512] /= 262144.0 * k + 1.0;
            std::vector<fftw_complex> in(513);
            for (int j = 0; j <= 512; ++j) {
                in[j][0] = bins[j].real();
                in[j][1] = bins[j].imag();
            }
            std::vector<double> expected(1024);
            // The c2r transform overwrites its input, which is rebuilt on each pass. It is also
            // unscaled: forward and back multiply the samples by 1024, hence the division in the
            // comparison below.
            fftw_plan plan = fftw_plan_dft_c2r_1d(1024, in.data(), expected.data(), FFTW_ESTIMATE);
            fftw_execute(plan);
            fftw_destroy_plan(plan);

            std::vector<float> got(600, -1.0f);
            pcm.getPCM(got.data(), static_cast<CHANNEL>(channel), 600, smoothing);
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR(got[i], expected[i] / 1024.0, 1e-5) << "channel " << channel << " sample " << i;
            for (int i = 512; i < 600; ++i)
                ASSERT_EQ(got[i], 0.0f);
            // With only bin 0 left, every sample equals the mean of the 1024 samples.
            if (smoothing == 1.0f) {
                double mean = 0.0;
                for (double v : newestNormalised(pcm, channel))
                    mean += v / 1024.0;
                for (int i = 0; i < 512; ++i)
                    ASSERT_NEAR(got[i], mean, 1e-6);
            }
        }
    }
}

// NaN, infinities and float samples beyond 1000 in magnitude (no capture gives them) are
// stored and counted as 0, so the level and the spectra stay finite and later blocks
// behave as if the bad samples were silent. 1000 itself is still a sample.
TEST(PCM, NonFiniteOrImpossibleSamplesCountAsZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    // The smallest float above 1000, so the limit is tested on both sides: this one counts as 0,
    // while -1000 in stereoHuge is kept and sets the level to 1020.
    const float beyond = std::nextafter(1000.0f, 2000.0f);
    struct Case {
        const char* what;
        std::function<void(PCM&)> add;
        double level;
    };
    const float mono[] = {0.25f, nan, inf, -inf, 0.5f};
    const float stereo[] = {nan, 0.4f, -0.3f, inf, -inf, 0.1f};
    const float allBad[] = {nan, inf, -inf, nan};
    // 2e19 is finite, but its square, 4e38, is beyond the largest float (about 3.4e38), so
    // finiteness of the sample alone would not keep a float power finite.
    const float monoHuge[] = {0.25f, beyond, -big, 2e19f, 0.5f};
    const float stereoHuge[] = {-1000.0f, 0.4f, -beyond, 1e6f, big, 0.1f};
    const float allHuge[] = {big, -1e6f, 2e19f, -beyond};
    const Case cases[] = {
        {"mono", [&](PCM& p) { p.addPCMfloat(mono, 5); }, 0.51},
        {"stereo", [&](PCM& p) { p.addPCMfloat_2ch(stereo, 6); }, 1.02 * 0.4f},
        {"only non-finite: silence", [&](PCM& p) { p.addPCMfloat(allBad, 4); }, 0.01},
        {"only non-finite stereo: silence", [&](PCM& p) { p.addPCMfloat_2ch(allBad, 4); }, 0.01},
        {"mono beyond 1000", [&](PCM& p) { p.addPCMfloat(monoHuge, 5); }, 0.51},
        {"stereo beyond 1000, 1000 kept", [&](PCM& p) { p.addPCMfloat_2ch(stereoHuge, 6); }, 1.02 * 1000},
        {"only beyond 1000: silence", [&](PCM& p) { p.addPCMfloat(allHuge, 4); }, 0.01},
        {"only beyond 1000 stereo: silence", [&](PCM& p) { p.addPCMfloat_2ch(allHuge, 4); }, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PCM pcm;
        c.add(pcm);
        EXPECT_NEAR(PCMTestPeer::level(pcm), c.level, 1e-7);
        // This loop must come before the spectrum read, which resets the count to 0 and would
        // leave nothing to check.
        for (size_t i = 0; i < PCMTestPeer::newsamples(pcm); ++i) {
            EXPECT_TRUE(std::isfinite(PCMTestPeer::left(pcm, i)));
            EXPECT_TRUE(std::isfinite(PCMTestPeer::right(pcm, i)));
        }
        float spectrum[512], smoothed[512];
        pcm.getSpectrum(spectrum, CHANNEL_L, 512, 0.0f);
        pcm.getPCM(smoothed, CHANNEL_R, 512, 0.5f);
        for (int k = 0; k < 512; ++k) {
            ASSERT_TRUE(std::isfinite(spectrum[k])) << k;
            ASSERT_TRUE(std::isfinite(smoothed[k])) << k;
        }
    }
    PCM pcm;
    pcm.addPCMfloat(mono, 5);
    EXPECT_EQ(PCMTestPeer::left(pcm, 1), 0.0f);
    EXPECT_EQ(PCMTestPeer::right(pcm, 2), 0.0f);
    EXPECT_EQ(PCMTestPeer::left(pcm, 3), 0.0f);
    // The five mono frames fill slots 0 to 4, so these three stereo frames land in slots 5 to 7.
    pcm.addPCMfloat_2ch(stereoHuge, 6);
    const float stored[] = {PCMTestPeer::left(pcm, 5), PCMTestPeer::right(pcm, 5), PCMTestPeer::left(pcm, 6),
                            PCMTestPeer::right(pcm, 6), PCMTestPeer::left(pcm, 7), PCMTestPeer::right(pcm, 7)};
    const float expected[] = {-1000.0f, 0.4f, 0.0f, 0.0f, 0.0f, 0.1f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(stored[i], expected[i]) << i;
}

// Without FFT work areas (freed, or their allocation failed) spectra and filtered
// samples read as zeros instead of writing through null; raw samples still work.
TEST(PCM, WithoutWorkAreasReadsZeroSpectra)
{
    PCM pcm;
    pcm.freePCM();
    const std::vector<float> noise = randomStereo(1024, 3);
    pcm.addPCMfloat_2ch(noise.data(), noise.size());
    float spectrum[512], smoothed[512], raw[4];
    pcm.getSpectrum(spectrum, CHANNEL_L, 512, 0.0f);
    pcm.getPCM(smoothed, CHANNEL_L, 512, 0.5f);
    // A raw read needs only the ring and the level, so it does not depend on the work areas.
    pcm.getPCM(raw, CHANNEL_L, 4, 0.0f);
    for (int k = 0; k < 512; ++k) {
        EXPECT_EQ(spectrum[k], 0.0f);
        EXPECT_EQ(smoothed[k], 0.0f);
    }
    EXPECT_NE(raw[0], 0.0f);
    pcm.freePCM(); // twice is harmless
}

TEST(PCM, SelfCheckPasses)
{
    // The caller owns the returned check. The leading :: is needed because inside a TEST body
    // plain Test names the base class from GoogleTest.
    std::unique_ptr<::Test> check(PCM::test());
    EXPECT_EQ(check->name, "PCMTest");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(check->test());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

#ifndef NDEBUG
// The checks are asserts, which NDEBUG compiles out, so these tests exist only in builds that keep
// them. Each EXPECT_DEATH statement runs in a child process and leaves this buffer as it was.
TEST(PCMDeathTest, BadChannelOrLongRawReadStops)
{
    PCM pcm;
    std::vector<float> data(4096);
    EXPECT_DEATH(pcm.getPCM(data.data(), static_cast<CHANNEL>(2), 4, 0.0f), "channel == 0 \\|\\| channel == 1");
    EXPECT_DEATH(pcm.getSpectrum(data.data(), static_cast<CHANNEL>(-1), 4, 0.0f), "channel == 0 \\|\\| channel == 1");
    EXPECT_DEATH(pcm.getPCM(data.data(), CHANNEL_L, 2048, 0.0f), "count < maxsamples");
}
#endif

// The audio thread adds whole blocks while the render thread reads: a reader must never
// see part of a block. Each block holds one constant value, so the newest 512 samples
// (exactly one block) are always all equal.
TEST(PCMThread, WriterAndReaderNeverSeeHalfBlocks)
{
    PCM pcm;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::vector<float> block(2 * 512);
        for (int b = 0; b < 3000; ++b) {
            // 37 and 100 share no factor, so neighbouring blocks always differ in value and a read
            // that mixed two of them would show unequal samples. The values stay between 0.2 and
            // 0.794.
            const float v = 0.2f + 0.6f * static_cast<float>((b * 37) % 100) / 100.0f;
            for (size_t i = 0; i < 512; ++i) {
                block[2 * i] = v;
                block[2 * i + 1] = -v;
            }
            pcm.addPCMfloat_2ch(block.data(), block.size());
        }
        done = true;
    });
    int reads = 0;
    // Results are gathered in flags and checked after the join: leaving the test early with the
    // writer still joinable would end the process.
    bool consistent = true, finite = true;
    // At least 100 reads are made even if the writer finishes first. Reads before the first block
    // see all zeros, which also counts as consistent.
    while (!done || reads < 100) {
        float samples[512], spectrum[512], smoothed[512];
        pcm.getPCM(samples, reads % 2 ? CHANNEL_R : CHANNEL_L, 512, 0.0f);
        pcm.getSpectrum(spectrum, CHANNEL_L, 512, 0.0f);
        pcm.getPCM(smoothed, CHANNEL_R, 512, 0.3f);
        for (int i = 1; i < 512; ++i)
            consistent = consistent && samples[i] == samples[0];
        for (int i = 0; i < 512; ++i)
            finite = finite && std::isfinite(spectrum[i]) && std::isfinite(smoothed[i]);
        ++reads;
    }
    writer.join();
    EXPECT_TRUE(consistent);
    EXPECT_TRUE(finite);
    EXPECT_GE(reads, 100);
}

// Freeing the FFT tables while the render thread transforms with them: the reads see the
// tables or zeros, never freed memory (TSan names the race when freePCM skips the lock).
TEST(PCMThread, FreeingTheTablesWaitsForAReader)
{
    PCM pcm;
    const std::vector<float> noise = randomStereo(256, 9);
    std::atomic<int> reads{0};
    std::thread reader([&] {
        float spectrum[512], smoothed[512];
        for (int i = 0; i < 400; ++i) {
            pcm.addPCMfloat_2ch(noise.data(), noise.size()); // new samples: every read transforms
            pcm.getSpectrum(spectrum, CHANNEL_L, 512, 0.0f);
            pcm.getPCM(smoothed, CHANNEL_R, 512, 0.4f);
            ++reads;
        }
    });
    // Waits until the reader has used the tables at least 50 times, so that freeing them falls
    // among its 400 rounds instead of before the first.
    while (reads < 50)
        std::this_thread::yield();
    pcm.freePCM();
    reader.join();
    float spectrum[512];
    // New samples make the next read want a transform. It must still give zeros: adding samples
    // does not bring the freed tables back.
    pcm.addPCMfloat_2ch(noise.data(), noise.size());
    pcm.getSpectrum(spectrum, CHANNEL_L, 512, 0.0f);
    EXPECT_EQ(spectrum[0], 0.0f);
}
