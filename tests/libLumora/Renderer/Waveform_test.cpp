// Custom waves and the built-in waveform on a stereo input (sine left, ramp right):
// vertex buffers read back after Draw against points computed here from the drawing
// formulas, the transformation matrix and constant colour, opacity and colour rules.
#include "ItemHarness.hpp"

#include "PCM.hpp"
#include "Renderer/BeatDetect.hpp"
#include "Renderer/SwirlixWaveform.hpp"
#include "Renderer/Waveform.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>

using namespace lumora::test;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Fixture that gives each test a ring of known audio and a render context. music is built from the
// address of pcm, so pcm has to stay declared before it.
class WaveformTest : public ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        // 2048 stereo frames: a sine of period 200 samples left, a ramp right.
        std::vector<float> frames;
        // The ramp restarts every 512 frames, climbing from -0.5 to about 0.498, so four whole
        // ramps fill the 2048 frames.
        for (int i = 0; i < 2048; ++i) {
            frames.push_back(0.6f * static_cast<float>(std::sin(2 * kPi * i / 200.0)));
            frames.push_back(-0.5f + (i % 512) / 512.0f);
        }
        // The count passed is in floats over both channels, 4096 here, not the 2048 frames.
        pcm.addPCMfloat_2ch(frames.data(), frames.size());
        rc = programs->context(pass1Ortho());
        rc.beatDetect = &music;
    }

    // The 512 newest samples as the waveforms read them.
    void channels(float smoothing, std::vector<float>& L, std::vector<float>& R)
    {
        L.assign(512, 0.0f);
        R.assign(512, 0.0f);
        pcm.getPCM(L.data(), CHANNEL_L, 512, smoothing);
        pcm.getPCM(R.data(), CHANNEL_R, 512, smoothing);
    }

    // Reads the current value of generic attribute 1. This is context state rather than buffer
    // data, so it shows what the last call left there and has to be read before anything else sets
    // that attribute.
    static glm::vec4 constantColour()
    {
        GLfloat c[4] = {};
        glGetVertexAttribfv(1, GL_CURRENT_VERTEX_ATTRIB, c);
        return {c[0], c[1], c[2], c[3]};
    }

    PCM pcm;
    BeatDetect music{&pcm};
    RenderContext rc;
};

// A custom wave that records what it is handed and places point i at (sample, left).
class RecordingWave : public Waveform {
public:
    explicit RecordingWave(int samples) : Waveform(samples) {}
    std::vector<WaveformContext> seen;

private:
    ColoredPoint PerPoint(ColoredPoint p, const WaveformContext& context) override
    {
        // The context is stored by value, so its samples can be compared after Draw has returned.
        // Its size also counts how often the callback ran.
        seen.push_back(context);
        p.x = context.sample;
        // Only x, y and a are replaced; the other fields of the point pass through as they came
        // in. Because y depends on the left sample, the buffer check also covers the sample
        // scaling.
        p.y = 0.25f + context.left;
        p.a = 0.8f;
        return p;
    }
};

} // namespace

TEST_F(WaveformTest, CustomWaveHandsTheCallbackPositionsAndScaledSamples)
{
    music.beatSensitivity = 2.0f;
    struct Case {
        int samples;
        std::vector<float> positions;
    };
    // Positions are i / (samples - 1): five points step by 0.25. A single point would make that 0
    // / 0, so it is expected at 0.
    const Case cases[] = {{3, {0.0f, 0.5f, 1.0f}}, {1, {0.0f}}, {5, {0, 0.25f, 0.5f, 0.75f, 1}}};
    std::vector<float> L, R;
    channels(0.0f, L, R);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        RecordingWave wave(c.samples);
        wave.scaling = 0.5f;
        wave.masterAlpha = 0.5f;
        wave.Draw(rc);
        // This has to stop the test on a mismatch, because the loop below indexes seen by the
        // expected count.
        ASSERT_EQ(wave.seen.size(), c.positions.size());
        for (size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_FLOAT_EQ(wave.seen[i].sample, c.positions[i]);
            EXPECT_EQ(wave.seen[i].samples, c.samples);
            EXPECT_EQ(wave.seen[i].sample_int, static_cast<int>(i));
            EXPECT_FLOAT_EQ(wave.seen[i].left, L[i] * 2.0f * 0.5f);
            EXPECT_FLOAT_EQ(wave.seen[i].right, R[i] * 2.0f * 0.5f);
            EXPECT_EQ(wave.seen[i].music, &music);
        }
        // Drawn with y flipped and alpha faded; the stored points keep the callback's.
        auto buf = bufferContents<float>(wave.m_vboID, static_cast<size_t>(c.samples) * 6);
        // A vertex is six floats, with x and y at offsets 0 and 1 and alpha at offset 5. The
        // callback's alpha 0.8 times masterAlpha 0.5 gives the 0.4 in the buffer, while points
        // still holds 0.8.
        for (int i = 0; i < c.samples; ++i) {
            EXPECT_FLOAT_EQ(buf[i * 6 + 0], c.positions[static_cast<size_t>(i)]);
            EXPECT_FLOAT_EQ(buf[i * 6 + 1], 1.0f - wave.points[static_cast<size_t>(i)].y);
            EXPECT_FLOAT_EQ(buf[i * 6 + 5], 0.4f);
            EXPECT_FLOAT_EQ(wave.points[static_cast<size_t>(i)].a, 0.8f);
        }
    }
}

TEST_F(WaveformTest, CustomWaveSpectrumScaleAndEmptyWaves)
{
    // Read as the wave reads them: 8 values, smoothed.
    std::vector<float> SL(8), SR(8);
    pcm.getSpectrum(SL.data(), CHANNEL_L, 8, 1.0f);
    pcm.getSpectrum(SR.data(), CHANNEL_R, 8, 1.0f);
    RecordingWave wave(8);
    wave.spectrum = true;
    wave.Draw(rc);
    ASSERT_EQ(wave.seen.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        // 0.005 is the whole factor in spectrum mode here, with scaling and beatSensitivity left
        // at their defaults.
        EXPECT_FLOAT_EQ(wave.seen[i].left, SL[i] * 0.005f);
        EXPECT_FLOAT_EQ(wave.seen[i].right, SR[i] * 0.005f);
    }

    // The smaller of points and samples counts; zero or negative counts draw nothing.
    for (int samples : {0, -4}) {
        SCOPED_TRACE(samples);
        // The constructor makes four points, and only the count is overridden afterwards, so an
        // empty result comes from samples and not from a missing point list.
        RecordingWave w(4);
        w.samples = samples;
        w.Draw(rc);
        EXPECT_TRUE(w.seen.empty());
    }
    // A negative count given to the constructor has to end as an empty point list, not be
    // converted to a huge unsigned size.
    RecordingWave negative(-3);
    EXPECT_TRUE(negative.points.empty());
    negative.Draw(rc);
    EXPECT_TRUE(negative.seen.empty());
    RecordingWave fewer(4);
    // Ten samples are asked for but only four points exist, so the callback runs four times and
    // does not index past the points.
    fewer.samples = 10;
    fewer.Draw(rc);
    EXPECT_EQ(fewer.seen.size(), 4u);
}

TEST_F(WaveformTest, LongRawWavesReadTheWholeRingAndNanSmoothingReadsRaw)
{
    // The ring holds 2048 samples; a raw read reaches back 2047 of them.
    std::vector<float> raw(2047);
    pcm.getPCM(raw.data(), CHANNEL_L, raw.size(), 0.0f);
    for (float smoothing : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(smoothing);
        RecordingWave wave(2048);
        wave.smoothing = smoothing;
        wave.Draw(rc);
        ASSERT_EQ(wave.seen.size(), 2048u);
        // Values are compared exactly, since a raw read involves no smoothing that could round.
        // The assertion ends the test at the first difference instead of reporting up to 2047 of
        // them.
        for (size_t i = 0; i < raw.size(); ++i)
            ASSERT_EQ(wave.seen[i].left, raw[i]) << "sample " << i;
        // The wave asks for one sample more than the raw read can reach, and that last one is
        // expected to be zero.
        EXPECT_EQ(wave.seen[2047].left, 0.0f);
    }
}

TEST_F(WaveformTest, CustomWaveDrawsLinesAndDots)
{
    RecordingWave wave(64);
    wave.thick = true;
    clearTo(0, 0, 0, 1);
    wave.Draw(rc);
    gl().savePng("item_custom_wave.png");
    int lit = 0;
    // Counts bytes rather than pixels, so one white pixel adds several to the total.
    for (uint8_t v : gl().readPixels())
        lit += v == 255;
    EXPECT_GT(lit, 256);
    wave.dots = true;
    wave.Draw(rc);
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.0f); // texsize 512: width 512 / 512 afterwards
}

namespace {

struct ModeCase {
    SwirlixWaveformMode mode;
    float mystery;
};

// The drawing formulas of every mode, written out independently of the item.
struct Expected {
    int samples = 0;
    // rot is in degrees and is turned into radians where the matrix is built. Modes that set
    // neither field keep no rotation and a scale of 1.
    float rot = 0, aspectScale = 1;
    bool loop = false, two = false;
    std::vector<float> wave1, wave2; // x, y pairs
};

// Recomputes a mode's points in double precision. L and R must already carry the beat sensitivity,
// because the formulas apply only the wave's own scale. The position and scale come from the wave,
// the mystery value from the case.
Expected expectedPoints(const ModeCase& c, const SwirlixWaveform& w, const RenderContext& rc,
                        const std::vector<float>& L, const std::vector<float>& R)
{
    Expected e;
    // Y is the flipped vertical centre, so y = 0.6 gives 0.4. k narrows only the x offsets, and
    // only while aspect correction is on.
    const double Y = 1.0 - w.y, k = rc.aspectCorrect ? rc.aspectRatio : 1.0, t = rc.time, m = c.mystery;
    const double x = w.x, y = w.y, s = w.scale;
    auto push = [](std::vector<float>& v, double px, double py) {
        v.push_back(static_cast<float>(px));
        v.push_back(static_cast<float>(py));
    };
    switch (c.mode) {
    case Circle: {
        e.samples = 512;
        e.loop = true;
        // Spreads the gap between the first and last sample over the circle, so the loop closes
        // without a jump. With sums of 1 at the start and -0.024 at the end, d is 0.002, and the
        // last point uses -0.024 + 511 * 0.002 = 0.998.
        const double d = ((L[0] + R[0]) - (L[511] + R[511])) / 512.0;
        for (int i = 0; i < 512; ++i) {
            const double r = (((L[i] + R[i]) + d * i) * (s * 0.048) + m + 0.5) * 0.5;
            // The 6.28 must stay as it is: a full 2 pi would move the last point by about 0.003
            // radians, or 0.0008 at radius 0.25, which is more than the 2e-4 tolerance.
            const double th = t * 0.2 + i * (6.28 / 512);
            push(e.wave1, x + k * r * std::cos(th), Y + r * std::sin(th));
        }
        break;
    }
    case RadialBlob:
        // The left channel is read 32 samples ahead, so 480 points is the largest count that keeps
        // i + 32 within the 512 samples.
        e.samples = 480;
        // The matrix scale takes the aspect ratio whether or not correction is on, in addition to
        // the k already applied to x.
        e.aspectScale = rc.aspectRatio;
        for (int i = 0; i < 480; ++i) {
            const double r = (R[i] * (0.0516 * s) + m + 0.53) * 0.5;
            const double th = t * 2.3 + L[i + 32] * 0.0942 * s;
            push(e.wave1, x + k * r * std::cos(th), Y + r * std::sin(th));
        }
        break;
    case Blob2:
    case Blob3:
        e.samples = 480;
        for (int i = 0; i < 480; ++i)
            push(e.wave1, x + (c.mode == Blob2 ? k : 1.0) * 0.5 * s * R[i], Y + 0.5 * s * L[i + 32]);
        break;
    case DerivativeLine: {
        e.samples = 480;
        e.rot = static_cast<float>(-90 * m);
        for (int i = 0; i < 480; ++i) {
            // Without audio, x runs from x - 1 to almost x + 1, so for x = 0.4 from -0.6 to about
            // 1.4. The line is wider than the unit square and still covers it when rotated.
            const double rx = x - 1 + i / 240.0 + 0.176 * s * R[i], ry = Y + 0.188 * s * L[i];
            // The filter below needs two earlier points, so the first two are stored unfiltered.
            if (i < 2) {
                push(e.wave1, rx, ry);
            } else {
                // Offsets of the x values of the two previous points in the flat list; for i = 2
                // they are 2 and 0. These are the filtered points, so each result feeds the next
                // ones.
                const size_t a = static_cast<size_t>(i - 1) * 2, b = static_cast<size_t>(i - 2) * 2;
                // Blends the straight continuation of the last two points with the raw point. The
                // weights add up to 1: mystery 0 gives 0.7 and 0.3, while 1.2 gives 1 and 0, so
                // the line simply runs on in its first direction.
                push(e.wave1, (0.7 + 0.25 * m) * (2 * e.wave1[a] - e.wave1[b]) + (0.3 - 0.25 * m) * rx,
                     (0.7 + 0.25 * m) * (2 * e.wave1[a + 1] - e.wave1[b + 1]) + (0.3 - 0.25 * m) * ry);
            }
        }
        break;
    }
    case Blob5: {
        e.samples = 480;
        const double sn = std::sin(t * 0.3), cs = std::cos(t * 0.3);
        for (int i = 0; i < 480; ++i) {
            // u and v are the imaginary and real parts of the square of a + bi. They are then
            // rotated by an angle that grows with time.
            const double a = R[i], b = L[i + 32], u = 2 * a * b, v = a * a - b * b;
            push(e.wave1, x + k * 0.5 * s * (u * cs - v * sn), Y + 0.5 * s * (u * sn + v * cs));
        }
        break;
    }
    case Line:
    case DoubleLine: {
        e.samples = 512;
        e.rot = static_cast<float>(-90 * m);
        // Stretches the line most when it is diagonal. Mystery 0 gives 1.4142 - 0.4142 = 1, 0.5 (a
        // 45 degree turn) gives 1.4142, and 1.2 in either direction gives about 0.834.
        e.aspectScale = static_cast<float>(1.4142 - 0.8284 * std::fabs(std::fabs(m) - 0.5));
        e.two = c.mode == DoubleLine;
        // Half the distance between the two lines. With y = 0.6 it is 0.18, so for x = 0.4 they
        // lie around 0.78 and 0.42.
        const double h = e.two ? 0.5 * y * y : 0.0;
        for (int i = 0; i < 512; ++i) {
            if (e.two) {
                push(e.wave1, i / 512.0, 1 - x + h + 0.04 * s * L[i]);
                push(e.wave2, i / 512.0, 1 - x - h + 0.04 * s * R[i]);
            } else {
                push(e.wave1, i / 512.0, 1 - x + 0.04 * s * R[i]);
            }
        }
        break;
    }
    default:
        break;
    }
    return e;
}

} // namespace

TEST_F(WaveformTest, BuiltInModesDrawThePointsOfTheirFormulas)
{
    // 40 frames of the same audio: treble settles near 2 (its mean holds half the frames),
    // so Blob3's treble-squared opacity is neither 0 nor 1.
    for (int f = 0; f < 40; ++f)
        music.detectFromSamples();
    ASSERT_GT(music.treb, 1.5f);
    // Draw multiplies the samples by this value, so L and R are scaled by the same 1.5 before the
    // formulas use them.
    music.beatSensitivity = 1.5f;
    rc.time = 1.3f;
    rc.aspectCorrect = true;
    rc.aspectRatio = 0.75f;
    std::vector<float> L, R;
    channels(0.0f, L, R);
    for (float& v : L)
        v *= 1.5f;
    for (float& v : R)
        v *= 1.5f;

    std::vector<ModeCase> cases;
    for (int mode = Circle; mode < last; ++mode)
        for (float mystery : {0.0f, 0.5f, -1.2f, 1.2f})
            cases.push_back({static_cast<SwirlixWaveformMode>(mode), mystery});

    for (const ModeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " mystery " << c.mystery);
        SwirlixWaveform wave;
        wave.mode = c.mode;
        wave.mystery = c.mystery;
        wave.x = 0.4f;
        wave.y = 0.6f;
        wave.scale = 2.0f;
        wave.r = 0.2f;
        wave.g = 0.4f;
        wave.b = 0.1f;
        wave.a = 0.9f;
        wave.masterAlpha = 0.5f;
        clearTo(0, 0, 0, 1);
        wave.Draw(rc);
        if (c.mystery == 0.0f)
            gl().savePng("item_waveform_mode" + std::to_string(c.mode) + ".png");

        const Expected e = expectedPoints(c, wave, rc, L, R);
        ASSERT_EQ(wave.samples, e.samples);
        EXPECT_EQ(wave.loop, e.loop);
        EXPECT_EQ(wave.two_waves, e.two);
        EXPECT_NEAR(wave.rot, e.rot, 1e-5);
        EXPECT_NEAR(wave.aspectScale, e.aspectScale, 1e-6);

        // The buffer holds the last pass's wave.
        const std::vector<float>& last = e.two ? e.wave2 : e.wave1;
        // A vertex is two floats here, against six for a custom wave, because the colour is a
        // constant attribute and not part of the buffer.
        auto buf = bufferContents<float>(wave.m_vboID, static_cast<size_t>(e.samples) * 2);
        for (size_t i = 0; i < buf.size(); ++i)
            ASSERT_NEAR(buf[i], last[i], 2e-4) << "float " << i;
        for (size_t i = 0; i < e.wave1.size(); ++i)
            ASSERT_NEAR(wave.wavearray[i / 2][i % 2], e.wave1[i], 2e-4) << "float " << i;

        // Matrix: ortho x T(0.5) x Rz(rot) x S(aspectScale, 1) x T(-0.5).
        glm::mat4 want = pass1Ortho() * glm::translate(glm::mat4(1), glm::vec3(0.5f, 0.5f, 0)) *
                         glm::rotate(glm::mat4(1), static_cast<float>(e.rot * kPi / 180), glm::vec3(0, 0, 1)) *
                         glm::scale(glm::mat4(1), glm::vec3(e.aspectScale, 1, 1)) *
                         glm::translate(glm::mat4(1), glm::vec3(-0.5f, -0.5f, 0));
        GLfloat got[16];
        // Uniforms belong to the program object, so the matrix of the last draw can still be read
        // here. GL and glm both store columns first, which lets the sixteen floats be compared in
        // order.
        glGetUniformfv(rc.programID_v2f_c4f, rc.uniform_v2f_c4f_vertex_tranformation, got);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(got[i], (&want[0][0])[i], 1e-5) << "matrix element " << i;

        // Constant colour; texsize 512 gives the blob modes their factors.
        float alpha = 0.9f * 0.5f;
        if (c.mode == Blob2 || c.mode == Blob5)
            alpha *= 0.09f;
        // With treb at 2 the factor is 0.15 * 1.3 * 4 = 0.78, which takes the alpha of 0.45 to
        // 0.351.
        if (c.mode == Blob3)
            alpha *= 0.15f * 1.3f * music.treb * music.treb;
        const glm::vec4 colour = constantColour();
        EXPECT_FLOAT_EQ(colour.r, 0.2f);
        EXPECT_FLOAT_EQ(colour.g, 0.4f);
        EXPECT_FLOAT_EQ(colour.b, 0.1f);
        EXPECT_NEAR(colour.a, alpha, 1e-6);
    }
}

TEST_F(WaveformTest, BuiltInModeEdgeCases)
{
    // Silent input: the circle of radius 0.25 around the centre, first point at t * 0.2.
    PCM silent;
    BeatDetect quiet(&silent);
    rc.beatDetect = &quiet;
    rc.time = 2.0f;
    SwirlixWaveform circle;
    circle.mode = Circle;
    circle.Draw(rc);
    // A stride of 37 checks 14 points spread around the circle. The centre is 0.5, 0.5 because x
    // and y are left at their defaults.
    for (int i = 0; i < 512; i += 37) {
        const double th = 0.4 + i * (6.28 / 512);
        EXPECT_NEAR(circle.wavearray[i][0], 0.5 + 0.25 * std::cos(th), 1e-5);
        EXPECT_NEAR(circle.wavearray[i][1], 0.5 + 0.25 * std::sin(th), 1e-5);
    }

    // Line with mystery 0: a horizontal line at 1 - x; DoubleLine with y = 1 splits by 0.5.
    SwirlixWaveform line;
    line.x = 0.3f;
    line.Draw(rc);
    EXPECT_FLOAT_EQ(line.aspectScale, 1.0f);
    EXPECT_FLOAT_EQ(line.wavearray[511][0], 511.0f / 512.0f);
    EXPECT_FLOAT_EQ(line.wavearray[100][1], 0.7f);
    line.mode = DoubleLine;
    // The half distance becomes 0.5 * 1 * 1, so the lines at 0.7 move to 1.2 and 0.2. The first
    // lies outside the unit square and is expected unclamped.
    line.y = 1.0f;
    line.Draw(rc);
    EXPECT_FLOAT_EQ(line.wavearray[5][1], 1.2f);
    EXPECT_FLOAT_EQ(line.wavearray2[5][1], 0.2f);

    // A mode outside the eight draws nothing and leaves the computed fields alone.
    SwirlixWaveform odd;
    odd.mode = static_cast<SwirlixWaveformMode>(11);
    // A marker value: it survives only if Draw does not write the rotation for an unknown mode.
    odd.rot = 7.0f;
    odd.r = odd.a = 1.0f;
    clearTo(0, 0, 0, 1);
    odd.Draw(rc);
    EXPECT_EQ(odd.samples, 512);
    EXPECT_EQ(odd.rot, 7.0f);
    int lit = 0;
    for (uint8_t v : gl().readPixels())
        lit += v != 0 && v != 255;
    EXPECT_EQ(lit, 0);
}

TEST_F(WaveformTest, OpacityRampBlobFactorsAndMaximizedColours)
{
    SwirlixWaveform w;
    music.vol = 1.0f;
    w.modulateAlphaByVolume = true;
    w.modOpacityStart = 0.5f;
    w.modOpacityEnd = 1.5f;
    w.a = 0.8f;
    w.ModulateOpacityByVolume(rc);
    // The ramp is (vol - start) / (end - start), here 0.5, times the alpha of 0.8. It starts from
    // a on each call, not from the previous temp_a, which is why 0.8 can follow the 0 below.
    EXPECT_FLOAT_EQ(w.temp_a, 0.4f);
    music.vol = 0.5f;
    w.ModulateOpacityByVolume(rc);
    EXPECT_EQ(w.temp_a, 0.0f);
    music.vol = 1.5f;
    w.ModulateOpacityByVolume(rc);
    EXPECT_FLOAT_EQ(w.temp_a, 0.8f);

    // Blob3 at texsize 1024, treble 0.5.
    w.mode = Blob3;
    music.treb = 0.5f;
    rc.texsize = 1024;
    w.temp_a = 1.0f;
    w.MaximizeColors(rc);
    // 0.22 * 1.3 * 0.5 * 0.5 = 0.0715, so the size factor is 0.22 at this texture size where it is
    // 0.15 at 512.
    EXPECT_NEAR(w.temp_a, 0.0715f, 1e-6);

    struct Case {
        glm::vec3 in, out;
    };
    // Colours are divided by their largest channel, so 0.2, 0.4, 0.1 over 0.4 becomes 0.5, 1,
    // 0.25. The first three rows make green, red and blue the largest in turn.
    const Case cases[] = {
        {{0.2f, 0.4f, 0.1f}, {0.5f, 1.0f, 0.25f}},
        {{0.8f, 0.4f, 0.2f}, {1.0f, 0.5f, 0.25f}},
        {{0.1f, 0.2f, 0.4f}, {0.25f, 0.5f, 1.0f}},
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}, // black: no division by zero
    };
    // Leaving the blob mode keeps its opacity factor out of the loop, so temp_a is expected to
    // reach the colour unchanged at 0.5.
    w.mode = Line;
    w.maximizeColors = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.r << "," << c.in.g << "," << c.in.b);
        w.r = c.in.r;
        w.g = c.in.g;
        w.b = c.in.b;
        w.temp_a = 0.5f;
        w.MaximizeColors(rc);
        const glm::vec4 colour = constantColour();
        EXPECT_FLOAT_EQ(colour.r, c.out.r);
        EXPECT_FLOAT_EQ(colour.g, c.out.g);
        EXPECT_FLOAT_EQ(colour.b, c.out.b);
        EXPECT_FLOAT_EQ(colour.a, 0.5f);
    }
}
