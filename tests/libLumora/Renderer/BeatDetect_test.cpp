// Beat detection: the field layout compiled presets read, the per-frame level
// arithmetic, band limits (through real spectra of the sample buffer) and reset.
#include "Renderer/BeatDetect.hpp"

#include "PCM.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <algorithm>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

// Reads the buffer's level (single-threaded tests only).
struct PCMTestPeer {
    static double level(const PCM& p) { return p.level; }
};

namespace {

constexpr double kPi = 3.14159265358979323846;

// One frame's spectra with every value set to `value` (both channels).
void frame(BeatDetect& beat, float value)
{
    std::vector<float> spectrum(512, value);
    beat.vol_old = beat.vol;
    beat.getBeatVals(512, spectrum.data(), spectrum.data());
}

} // namespace

static_assert(std::is_standard_layout<BeatDetect>::value, "compiled presets read the fields by offset");

TEST(BeatDetect, FieldsKeepTheirOrderAndTypes)
{
    struct Field {
        const char* name;
        size_t offset;
        size_t expected;
    };
    const Field fields[] = {
        {"beatSensitivity", offsetof(BeatDetect, beatSensitivity), 0},
        {"treb", offsetof(BeatDetect, treb), 4},
        {"mid", offsetof(BeatDetect, mid), 8},
        {"bass", offsetof(BeatDetect, bass), 12},
        {"vol_old", offsetof(BeatDetect, vol_old), 16},
        {"treb_att", offsetof(BeatDetect, treb_att), 20},
        {"mid_att", offsetof(BeatDetect, mid_att), 24},
        {"bass_att", offsetof(BeatDetect, bass_att), 28},
        {"vol", offsetof(BeatDetect, vol), 32},
        {"vol_att", offsetof(BeatDetect, vol_att), 36},
        {"pcm", offsetof(BeatDetect, pcm), 40},
        {"beat_buffer_pos", offsetof(BeatDetect, beat_buffer_pos), 48},
        {"bass_buffer", offsetof(BeatDetect, bass_buffer), 52},
        {"bass_history", offsetof(BeatDetect, bass_history), 372},
        {"bass_instant", offsetof(BeatDetect, bass_instant), 376},
        {"mid_buffer", offsetof(BeatDetect, mid_buffer), 380},
        {"mid_history", offsetof(BeatDetect, mid_history), 700},
        {"mid_instant", offsetof(BeatDetect, mid_instant), 704},
        {"treb_buffer", offsetof(BeatDetect, treb_buffer), 708},
        {"treb_history", offsetof(BeatDetect, treb_history), 1028},
        {"treb_instant", offsetof(BeatDetect, treb_instant), 1032},
        {"vol_buffer", offsetof(BeatDetect, vol_buffer), 1036},
        {"vol_history", offsetof(BeatDetect, vol_history), 1356},
        {"vol_instant", offsetof(BeatDetect, vol_instant), 1360},
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.offset, f.expected) << f.name;
    static_assert(std::is_same<decltype(BeatDetect::pcm), PCM*>::value, "pcm is a PCM*");
    static_assert(std::is_same<decltype(BeatDetect::beat_buffer_pos), int>::value, "slot is an int");
    static_assert(std::is_same<decltype(BeatDetect::vol_buffer), float[80]>::value, "80 floats");
}

TEST(BeatDetect, ConstructionZeroesAllButSensitivity)
{
    PCM pcm;
    BeatDetect beat(&pcm);
    EXPECT_EQ(beat.pcm, &pcm);
    EXPECT_EQ(beat.beatSensitivity, 1.0f);
    EXPECT_EQ(beat.getPCMScale(), 1.0f);
    beat.beatSensitivity = 2.5f;
    EXPECT_EQ(beat.getPCMScale(), 2.5f);
    for (float v : {beat.treb, beat.mid, beat.bass, beat.vol_old, beat.treb_att, beat.mid_att, beat.bass_att,
                    beat.vol, beat.vol_att, beat.bass_history, beat.mid_history, beat.treb_history, beat.vol_history,
                    beat.bass_instant, beat.mid_instant, beat.treb_instant, beat.vol_instant})
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(beat.beat_buffer_pos, 0);
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(beat.bass_buffer[i] + beat.mid_buffer[i] + beat.treb_buffer[i] + beat.vol_buffer[i], 0.0f);
}

TEST(BeatDetect, SilenceStaysZero)
{
    PCM pcm;
    BeatDetect beat(&pcm);
    const std::vector<float> silence(2 * 1024, 0.0f);
    for (int f = 0; f < 200; ++f) {
        pcm.addPCMfloat_2ch(silence.data(), silence.size());
        beat.detectFromSamples();
    }
    for (float v : {beat.bass, beat.mid, beat.treb, beat.vol, beat.bass_att, beat.mid_att, beat.treb_att,
                    beat.vol_att, beat.vol_old})
        EXPECT_EQ(v, 0.0f);
}

// The first audible frame meets means that are still 0: each mean becomes x / 80, so
// each level is 80; band energies are sums over the band's values of L + R.
TEST(BeatDetect, FirstSoundGivesEighty)
{
    PCM pcm;
    BeatDetect beat(&pcm);
    frame(beat, 0.5f);
    EXPECT_FLOAT_EQ(beat.bass_instant, 3 * 2 * 0.5f);
    EXPECT_FLOAT_EQ(beat.mid_instant, 20 * 2 * 0.5f);
    EXPECT_FLOAT_EQ(beat.treb_instant, 232 * 2 * 0.5f);
    EXPECT_FLOAT_EQ(beat.vol_instant, (3 + 20 + 232) * 0.33333334f);
    for (float v : {beat.bass, beat.mid, beat.treb, beat.vol})
        EXPECT_NEAR(v, 80.0f, 1e-3f);
    for (float v : {beat.bass_att, beat.mid_att, beat.treb_att, beat.vol_att})
        EXPECT_NEAR(v, 32.0f, 1e-3f);
    EXPECT_EQ(beat.beat_buffer_pos, 1);
}

TEST(BeatDetect, ConstantSpectrumSettlesAtOne)
{
    PCM pcm;
    BeatDetect beat(&pcm);
    for (int f = 0; f < 80; ++f)
        frame(beat, 0.25f);
    for (float v : {beat.bass, beat.mid, beat.treb, beat.vol})
        EXPECT_NEAR(v, 1.0f, 1e-4f);
    for (int f = 0; f < 40; ++f)
        frame(beat, 0.25f);
    for (float v : {beat.bass_att, beat.mid_att, beat.treb_att, beat.vol_att})
        EXPECT_NEAR(v, 1.0f, 1e-4f);
    EXPECT_NEAR(beat.bass_history, 0.25f * 2 * 3, 1e-5f);
}

// A mean left near or below zero by float rounding after a loud passage: the 0.0001
// floor makes a moderate frame's ratio exceed 100. The level clamps; the attenuated
// value takes 0.4 of the unclamped ratio, and clamps too once that passes 100. The
// mean carried to the next frame is the slots' own again.
TEST(BeatDetect, LoudFrameOverFlooredMeanClampsAtHundred)
{
    PCM pcm;
    BeatDetect beat(&pcm);
    std::vector<float> spectrum(512, 0.0f);
    spectrum[0] = spectrum[1] = spectrum[2] = 0.0025f; // bass energy 0.015 over L + R
    beat.bass_history = -0.001f;
    beat.getBeatVals(512, spectrum.data(), spectrum.data());
    EXPECT_FLOAT_EQ(beat.bass_instant, 0.015f);
    EXPECT_FLOAT_EQ(beat.bass_history, 0.015f / 80);
    EXPECT_EQ(beat.bass, 100.0f);
    EXPECT_NEAR(beat.bass_att, 0.4 * 150.0, 1e-3); // 0.015 / 0.0001, unclamped

    spectrum[0] = spectrum[1] = spectrum[2] = 0.05f / 6;
    beat.bass_history = -0.001f;
    beat.getBeatVals(512, spectrum.data(), spectrum.data());
    EXPECT_EQ(beat.bass, 100.0f);
    EXPECT_EQ(beat.bass_att, 100.0f); // 0.4 * 500 + 0.6 * 60
    EXPECT_EQ(beat.mid, 0.0f);
}

namespace {

// One frame's spectra, both channels.
struct Spectra {
    std::vector<float> left = std::vector<float>(512), right = std::vector<float>(512);
};

// Music at 44100 frames per second, block by block: a kick every half second, a walking
// bass, hi-hats and a chord, at a steady loudness; the right channel is 0.9 times the left.
class Music {
public:
    void fill(std::vector<float>& interleaved)
    {
        for (size_t i = 0; i + 1 < interleaved.size(); i += 2, ++n_) {
            const double t = n_ / 44100.0, beat = std::fmod(t, 0.5);
            noise_ = noise_ * 1664525u + 1013904223u;
            const double hat = std::fmod(t, 0.25) < 0.02 ? 0.2 * (noise_ / 2147483648.0 - 1.0) : 0.0;
            const double kick = std::exp(-30 * beat) * std::sin(2 * kPi * (60 + 100 * std::exp(-40 * beat)) * beat);
            const double bass = 0.3 * std::sin(2 * kPi * 55 * (1 + (static_cast<long>(t * 2) % 4) / 4.0) * t);
            const double chord = 0.1 * (std::sin(2 * kPi * 440 * t) + std::sin(2 * kPi * 554 * t) +
                                        std::sin(2 * kPi * 659 * t));
            const double v = 0.5 * (0.6 * kick + bass + hat + chord);
            interleaved[i] = static_cast<float>(v);
            interleaved[i + 1] = static_cast<float>(0.9 * v);
        }
    }

private:
    uint32_t noise_ = 1;
    long n_ = 0;
};

// What the buffer gives for `frames` frames of music at 60 frames per second.
std::vector<Spectra> musicSpectra(int frames)
{
    PCM pcm;
    Music music;
    std::vector<Spectra> out(static_cast<size_t>(frames));
    std::vector<float> block(2 * 735);
    for (Spectra& s : out) {
        music.fill(block);
        pcm.addPCMfloat_2ch(block.data(), block.size());
        pcm.getSpectrum(s.left.data(), CHANNEL_L, 512, 0.0f);
        pcm.getSpectrum(s.right.data(), CHANNEL_R, 512, 0.0f);
    }
    return out;
}

// The spectra of one block of random samples of +-amplitude read at level 1 (int16 data
// handed over as floats, say): a unit noise spectrum times amplitude squared.
Spectra hugeBlock(double amplitude)
{
    PCM pcm;
    std::vector<float> noise(2 * 2048);
    uint32_t state = 7;
    for (float& v : noise) {
        state = state * 1664525u + 1013904223u;
        v = (state >> 31) ? 1.0f : -1.0f;
    }
    pcm.addPCMfloat_2ch(noise.data(), noise.size()); // the level becomes about 1
    Spectra s;
    pcm.getSpectrum(s.left.data(), CHANNEL_L, 512, 0.0f);
    pcm.getSpectrum(s.right.data(), CHANNEL_R, 512, 0.0f);
    for (size_t k = 0; k < 512; ++k) {
        s.left[k] = static_cast<float>(s.left[k] * amplitude * amplitude);
        s.right[k] = static_cast<float>(s.right[k] * amplitude * amplitude);
    }
    return s;
}

} // namespace

// One block of huge samples enters the 80-frame means and leaves them again: once it is
// out of the window the levels are those of the music alone, not stuck near 0 (a residue
// above ordinary energies) or pinned at 100 (one below zero).
TEST(BeatDetect, MeansRecoverFromOneHugeBlock)
{
    const int kBefore = 120, kAfter = 200;
    const std::vector<Spectra> music = musicSpectra(kBefore + 1 + kAfter);
    for (double amplitude : {1e4, 1e8}) {
        SCOPED_TRACE(amplitude);
        const Spectra block = hugeBlock(amplitude);
        PCM pcm;
        BeatDetect clean(&pcm), hit(&pcm);
        // The treble mean as the running adjustment alone gives it, each step in float:
        // steady music never drifts far enough for the repair to change it.
        float trebMean = 0.0f, trebSlots[80] = {};
        for (int f = 0; f < kBefore + 1 + kAfter; ++f) {
            const Spectra& s = music[static_cast<size_t>(f)];
            const Spectra& h = f == kBefore ? block : s;
            clean.getBeatVals(512, s.left.data(), s.right.data());
            hit.getBeatVals(512, h.left.data(), h.right.data());
            float treb = 0.0f;
            for (int i = 23; i <= 254; ++i)
                treb += s.right[static_cast<size_t>(i)] + s.left[static_cast<size_t>(i)];
            trebMean = static_cast<float>(trebMean - trebSlots[f % 80] * 0.0125);
            trebSlots[f % 80] = treb;
            trebMean = static_cast<float>(trebMean + treb * 0.0125);
            ASSERT_EQ(clean.treb_history, trebMean) << "frame " << f;
            if (f < kBefore + 140)
                continue; // the block's slot and the attenuation's memory of it are gone
            SCOPED_TRACE(testing::Message() << "frame " << f);
            const float got[] = {hit.bass, hit.mid, hit.treb, hit.vol, hit.bass_att, hit.mid_att, hit.treb_att,
                                 hit.vol_att};
            const float want[] = {clean.bass, clean.mid, clean.treb, clean.vol, clean.bass_att, clean.mid_att,
                                  clean.treb_att, clean.vol_att};
            for (int k = 0; k < 8; ++k)
                ASSERT_NEAR(got[k], want[k], 1e-3f * want[k] + 1e-5f) << "level " << k;
        }
        // The music moves the levels: the comparison is not between two constants.
        EXPECT_GT(clean.bass, 0.05f);
        EXPECT_LT(clean.bass, 20.0f);
    }
}

// The first of the eight levels of `hit` that is not finite or, when `tolerance` is not
// negative, not within that fraction of `clean`'s (plus 1e-6); "" when there is none.
std::string levelFault(const BeatDetect& hit, const BeatDetect& clean, int frame, float tolerance)
{
    const char* names[] = {"bass", "mid", "treb", "vol", "bass_att", "mid_att", "treb_att", "vol_att"};
    const float got[] = {hit.bass, hit.mid, hit.treb, hit.vol, hit.bass_att, hit.mid_att, hit.treb_att, hit.vol_att};
    const float want[] = {clean.bass,     clean.mid,     clean.treb,     clean.vol,
                          clean.bass_att, clean.mid_att, clean.treb_att, clean.vol_att};
    for (int k = 0; k < 8; ++k) {
        const bool bad = !std::isfinite(got[k]) ||
                         (tolerance >= 0.0f && !(std::fabs(got[k] - want[k]) <= tolerance * want[k] + 1e-6f));
        if (bad)
            return (testing::Message() << "frame " << frame << ": " << names[k] << " " << got[k] << ", without it "
                                       << want[k])
                .GetString();
    }
    return "";
}

// One sample that no capture gives (a mistaken format, random bits) enters as silence:
// every level is finite at every frame, and from 300 frames after it the levels are
// within 1 % of the music alone. Where the sample's block ends a segment of the
// automatic level, a peak would set the level at once; elsewhere at the next segment end.
TEST(BeatDetect, OneImpossibleSampleNeitherPoisonsNorBlindsTheLevels)
{
    std::mt19937 rng(24);
    std::vector<float> randomBits; // patterns beyond what any capture gives
    while (randomBits.size() < 16) {
        const uint32_t bits = static_cast<uint32_t>(rng());
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (!(std::fabs(v) <= 1e3f))
            randomBits.push_back(v);
    }
    struct Spike {
        const char* what;
        std::vector<float> values;
    };
    const Spike spikes[] = {{"FLT_MAX", {std::numeric_limits<float>::max()}},
                            {"2e19", {2e19f}},
                            {"-1e6", {-1e6f}},
                            {"16 random bit patterns", randomBits}};
    for (size_t blockFrames : {512u, 735u, 1470u, 2048u}) {
        // The first three audible blocks each end a segment; then every block whose
        // frames since the last end exceed 4095 does.
        const int perSegment = static_cast<int>((4096 + blockFrames - 1) / blockFrames);
        for (bool endsSegment : {false, true}) {
            int hitFrame = 100;
            while (((hitFrame - 2) % perSegment == 0) != endsSegment)
                ++hitFrame;
            for (const Spike& spike : spikes) {
                SCOPED_TRACE(testing::Message() << blockFrames << " frames per block, "
                                                << (endsSegment ? "" : "not ") << "ending a segment, "
                                                << spike.what);
                PCM cleanPcm, hitPcm;
                BeatDetect clean(&cleanPcm), hit(&hitPcm);
                Music music;
                std::vector<float> block(2 * blockFrames);
                std::string fault;
                for (int f = 0; f <= hitFrame + 400; ++f) {
                    music.fill(block);
                    const double levelBefore = PCMTestPeer::level(cleanPcm);
                    cleanPcm.addPCMfloat_2ch(block.data(), block.size());
                    if (f == hitFrame) {
                        ASSERT_EQ(PCMTestPeer::level(cleanPcm) != levelBefore, endsSegment);
                        for (size_t i = 0; i < spike.values.size(); ++i)
                            block[(blockFrames + 131 * i) % block.size()] = spike.values[i];
                    }
                    hitPcm.addPCMfloat_2ch(block.data(), block.size());
                    clean.detectFromSamples();
                    hit.detectFromSamples();
                    if (fault.empty())
                        fault = levelFault(hit, clean, f, f >= hitFrame + 300 ? 0.01f : -1.0f);
                }
                EXPECT_EQ(fault, "");
            }
        }
    }
}

// Spectra handed over directly with values that are not finite, or whose band sums
// overflow: the frame counts as silence, no level is ever NaN, and once the frame has
// left the 80-frame means the levels are the music's again.
TEST(BeatDetect, NonFiniteSpectraNeverReachTheLevels)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    struct Case {
        const char* what;
        std::function<void(Spectra&)> spoil;
    };
    const Case cases[] = {
        {"infinite bass value", [&](Spectra& s) { s.left[1] = inf; }},
        {"NaN treble value", [&](Spectra& s) { s.right[100] = nan; }},
        {"band sums overflow", [&](Spectra& s) { std::fill(s.left.begin(), s.left.end(), big); }},
    };
    const int kHit = 100, kFrames = kHit + 200;
    const std::vector<Spectra> music = musicSpectra(kFrames);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PCM pcm;
        BeatDetect clean(&pcm), hit(&pcm);
        std::string fault;
        for (int f = 0; f < kFrames; ++f) {
            const Spectra& s = music[static_cast<size_t>(f)];
            Spectra spoilt = s;
            if (f == kHit)
                c.spoil(spoilt);
            clean.getBeatVals(512, s.left.data(), s.right.data());
            hit.getBeatVals(512, spoilt.left.data(), spoilt.right.data());
            if (fault.empty())
                fault = levelFault(hit, clean, f, f >= kHit + 100 ? 1e-3f : -1.0f);
        }
        EXPECT_EQ(fault, "");
    }
}

TEST(BeatDetect, SlotRunsThroughEightyFrames)
{
    PCM pcm;
    BeatDetect beat(&pcm);
    for (int f = 0; f < 161; ++f) {
        ASSERT_EQ(beat.beat_buffer_pos, f % 80) << "frame " << f;
        frame(beat, 0.1f * (f % 7));
        EXPECT_EQ(beat.bass_buffer[f % 80], beat.bass_instant);
    }
}

TEST(BeatDetect, ResetKeepsVolAndHistory)
{
    PCM pcm;
    BeatDetect beat(&pcm);
    for (int f = 0; f < 10; ++f)
        frame(beat, 0.1f + 0.05f * f);
    const float vol = beat.vol, bassHistory = beat.bass_history, bassInstant = beat.bass_instant;
    const int slot = beat.beat_buffer_pos;
    beat.beatSensitivity = 3.0f;
    beat.reset();
    for (float v : {beat.treb, beat.mid, beat.bass, beat.vol_old, beat.treb_att, beat.mid_att, beat.bass_att,
                    beat.vol_att, beat.vol_instant})
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(beat.vol, vol);
    EXPECT_EQ(beat.bass_history, bassHistory);
    EXPECT_EQ(beat.bass_instant, bassInstant);
    EXPECT_EQ(beat.beat_buffer_pos, slot);
    EXPECT_EQ(beat.beatSensitivity, 3.0f);
    beat.detectFromSamples();
    EXPECT_EQ(beat.vol_old, vol);
}

// Tones centred on FFT bins just inside and just outside each band, through the sample
// buffer's real spectrum: spectrum value i is FFT bin i + 1, so bass covers bins 1..3,
// mid 4..23, treb 24..255, and bins from 256 count nowhere.
TEST(BeatDetect, TonesLandInTheirBand)
{
    enum Band { Bass, Mid, Treb, None };
    struct Case {
        int bin;
        Band band;
    };
    const Case cases[] = {{1, Bass}, {3, Bass}, {4, Mid}, {23, Mid}, {24, Treb}, {255, Treb}, {256, None}, {400, None}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bin " << c.bin);
        PCM pcm;
        BeatDetect beat(&pcm);
        std::vector<float> tone(2 * 2048);
        for (int t = 0; t < 2048; ++t) {
            const double phase = 2.0 * kPi * ((static_cast<long>(t) * c.bin) % 1024) / 1024.0;
            tone[2 * t] = static_cast<float>(0.5 * std::cos(phase));
            tone[2 * t + 1] = static_cast<float>(0.5 * std::cos(phase + 1.0));
        }
        pcm.addPCMfloat_2ch(tone.data(), tone.size());
        beat.detectFromSamples();
        const float instants[] = {beat.bass_instant, beat.mid_instant, beat.treb_instant};
        float total = 0.0f;
        for (float v : instants)
            total += v;
        if (c.band == None) {
            EXPECT_LT(total, 1e-3f);
            continue;
        }
        EXPECT_GT(instants[c.band], 100.0f);
        for (int b = 0; b < 3; ++b) {
            if (b != c.band) {
                EXPECT_LT(instants[b], 1e-6f * instants[c.band]) << "band " << b;
            }
        }
    }
}

// Non-finite samples reach the detector as silence: its means stay finite.
TEST(BeatDetect, NonFiniteSamplesLeaveMeansFinite)
{
    PCM pcm;
    BeatDetect beat(&pcm);
    std::vector<float> block(2 * 512);
    for (int f = 0; f < 100; ++f) {
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<float>(0.3 * std::sin(0.05 * (i + 7 * f)));
        if (f % 10 == 3) {
            block[5] = std::numeric_limits<float>::quiet_NaN();
            block[6] = std::numeric_limits<float>::infinity();
            block[7] = -std::numeric_limits<float>::infinity();
        }
        pcm.addPCMfloat_2ch(block.data(), block.size());
        beat.detectFromSamples();
    }
    for (float v : {beat.bass_history, beat.mid_history, beat.treb_history, beat.vol_history, beat.bass, beat.mid,
                    beat.treb, beat.vol, beat.vol_att})
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_GT(beat.vol_history, 0.0f);
}

#ifndef NDEBUG
TEST(BeatDetectDeathTest, ShortSpectrumStops)
{
    PCM pcm;
    BeatDetect beat(&pcm);
    std::vector<float> spectrum(255);
    EXPECT_DEATH(beat.getBeatVals(255, spectrum.data(), spectrum.data()), "fft_length >= 256");
}
#endif
