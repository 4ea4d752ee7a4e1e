// Built-in waveform: per-mode point math, opacity and colour, and the line passes.
#include "Renderer/SwirlixWaveform.hpp"

#include "PCM.hpp"
#include "Renderer/BeatDetect.hpp"
#include "Renderer/DrawUtil.hpp"
#include "Renderer/RenderContext.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cassert>
#include <cmath>

namespace {

// Turns the two audio channels into a strip or loop of points and draws it once per wave. Draw
// calls WaveformMath, which fills the point arrays and sets samples, rot, aspectScale, two_waves
// and loop, then builds one transform from those fields for all passes. Each pass uploads an
// array, works out the opacity and colour, and draws. ModulateOpacityByVolume must run before
// MaximizeColors, because the first assigns temp_a and the second multiplies it in place.
constexpr int kRead = 512;

void readSamples(RenderContext& context, float smoothing, float* left, float* right)
{
    BeatDetect* music = context.beatDetect;
    PCM* pcm = music ? music->pcm : nullptr;
    // Without a beat detector or PCM source both buffers are zeroed, so the math below never reads
    // uninitialised stack memory and draws a silent figure.
    if (pcm == nullptr) {
        for (int i = 0; i < kRead; ++i)
            left[i] = right[i] = 0.0f;
        return;
    }
    pcm->getPCM(left, CHANNEL_L, kRead, smoothing);
    pcm->getPCM(right, CHANNEL_R, kRead, smoothing);
    if (music->beatSensitivity != 1.0f) {
        for (int i = 0; i < kRead; ++i) {
            left[i] *= music->beatSensitivity;
            right[i] *= music->beatSensitivity;
        }
    }
}

// Opacity factor of the blob modes by texture size.
float blobFactor(SwirlixWaveformMode mode, int texsize)
{
    // Blob2 and Blob5 share the first table. For example, Blob3 at a texture size of 1024 takes
    // row 2 and gets 0.22, where Blob2 gets 0.11. A size without a row, such as 768, leaves the
    // opacity unscaled.
    static const float blob25[] = {0.07f, 0.09f, 0.11f, 0.13f};
    static const float blob3[] = {0.075f, 0.15f, 0.22f, 0.33f};
    int row;
    switch (texsize) {
    case 256: row = 0; break;
    case 512: row = 1; break;
    case 1024: row = 2; break;
    case 2048: row = 3; break;
    default: return 1.0f;
    }
    return mode == Blob3 ? blob3[row] : blob25[row];
}

} // namespace

// Init runs in this constructor's body, where the dynamic type is already SwirlixWaveform, so a
// virtual call made from it reaches the InitVertexAttrib below.
SwirlixWaveform::SwirlixWaveform() { Init(); }

void SwirlixWaveform::InitVertexAttrib() { RenderUtil::positionOnlyLayout(); }

bool SwirlixWaveform::WaveformMath(RenderContext& context)
{
    float L[kRead], R[kRead];
    readSamples(context, smoothing, L, R);
    // Both flags are cleared first because only some modes set them; otherwise a switch from
    // Circle to Line would keep the closed loop.
    two_waves = false;
    loop = false;

    const float Y = 1.0f - y;
    const float k = context.aspectCorrect ? context.aspectRatio : 1.0f;
    const float t = context.time;

    switch (mode) {
    case Circle: {
        samples = 512;
        rot = 0.0f;
        aspectScale = 1.0f;
        loop = true;
        // Spreads the gap between the last and first sample over the circle so that its ends meet.
        // With a gap of 0.512, d is 0.001 and the last point is raised by 0.511, almost the whole
        // gap.
        const float d = ((L[0] + R[0]) - (L[511] + R[511])) / 512.0f;
        for (int i = 0; i < samples; ++i) {
            const float radius =
                (((L[i] + R[i]) + d * static_cast<float>(i)) * (scale * 0.048f) + mystery + 0.5f) * 0.5f;
            // 512 steps of this angle add up to about 6.28 radians, one full turn, and the line
            // loop joins the last point to the first.
            const float theta = t * 0.2f + static_cast<float>(i) * 0.0122656254f;
            wavearray[i][0] = x + k * radius * std::cos(theta);
            wavearray[i][1] = Y + radius * std::sin(theta);
        }
        break;
    }
    case RadialBlob:
        // Only 480 points, because the angle reads L[i + 32] and index 511 is the last one filled.
        // The other modes that use this offset have the same limit.
        samples = 480;
        rot = 0.0f;
        aspectScale = context.aspectRatio;
        for (int i = 0; i < samples; ++i) {
            const float radius = (R[i] * (0.0516f * scale) + mystery + 0.53f) * 0.5f;
            const float theta = t * 2.3f + L[i + 32] * 0.0942f * scale;
            wavearray[i][0] = x + k * radius * std::cos(theta);
            wavearray[i][1] = Y + radius * std::sin(theta);
        }
        break;
    case Blob2:
    case Blob3: {
        samples = 480;
        rot = 0.0f;
        aspectScale = 1.0f;
        const float kx = mode == Blob2 ? k : 1.0f;
        for (int i = 0; i < samples; ++i) {
            wavearray[i][0] = x + kx * 0.5f * scale * R[i];
            wavearray[i][1] = Y + 0.5f * scale * L[i + 32];
        }
        break;
    }
    case DerivativeLine: {
        samples = 480;
        rot = -90.0f * mystery;
        aspectScale = 1.0f;
        // The two weights add up to 1 for every mystery value, so smoothing does not change the
        // overall size of the curve.
        const float w1 = 0.7f + 0.25f * mystery;
        const float w2 = 0.3f - 0.25f * mystery;
        for (int i = 0; i < samples; ++i) {
            const float rx = x - 1.0f + static_cast<float>(i) * (1.0f / 240.0f) + 0.176f * scale * R[i];
            const float ry = Y + 0.188f * scale * L[i];
            if (i < 2) {
                wavearray[i][0] = rx;
                wavearray[i][1] = ry;
            } else {
                // Extends the line through the two previous output points and blends in the raw
                // point, so the loop must run upwards and the first two points stay raw. With
                // mystery 0, previous values 0.50 and 0.52 and a raw 0.60, the result is 0.7 *
                // 0.54 + 0.3 * 0.60 = 0.558.
                wavearray[i][0] = w1 * (2.0f * wavearray[i - 1][0] - wavearray[i - 2][0]) + w2 * rx;
                wavearray[i][1] = w1 * (2.0f * wavearray[i - 1][1] - wavearray[i - 2][1]) + w2 * ry;
            }
        }
        break;
    }
    case Blob5: {
        samples = 480;
        rot = 0.0f;
        aspectScale = 1.0f;
        const float s = std::sin(t * 0.3f), c = std::cos(t * 0.3f);
        for (int i = 0; i < samples; ++i) {
            const float av = R[i], bv = L[i + 32];
            // u and v are the imaginary and real parts of (av + i*bv) squared, turned by the angle
            // t * 0.3 below. Samples 0.2 and 0.1 give u = 0.04 and v = 0.03.
            const float u = 2.0f * av * bv, v = av * av - bv * bv;
            wavearray[i][0] = x + k * 0.5f * scale * (u * c - v * s);
            wavearray[i][1] = Y + 0.5f * scale * (u * s + v * c);
        }
        break;
    }
    case Line:
    case DoubleLine: {
        samples = 512;
        rot = -90.0f * mystery;
        // Stretches the line to fit its tilt: 1.0 at mystery 0 or 1, and 1.4142, the diagonal of a
        // unit square, at 0.5, where rot is -45 degrees.
        aspectScale = 1.4142f - 0.8284f * std::fabs(std::fabs(mystery) - 0.5f);
        // The vertical position comes from x in the line modes.
        const float h = mode == DoubleLine ? 0.5f * y * y : 0.0f;
        two_waves = mode == DoubleLine;
        for (int i = 0; i < samples; ++i) {
            const float px = static_cast<float>(i) / 512.0f;
            wavearray[i][0] = px;
            if (mode == Line) {
                wavearray[i][1] = 1.0f - x + 0.04f * scale * R[i];
            } else {
                wavearray[i][1] = 1.0f - x + h + 0.04f * scale * L[i];
                wavearray2[i][0] = px;
                wavearray2[i][1] = 1.0f - x - h + 0.04f * scale * R[i];
            }
        }
        break;
    }
    default:
        return false;
    }
    return true;
}

void SwirlixWaveform::ModulateOpacityByVolume(RenderContext& context)
{
    // Restarting from a on each call keeps the factors of an earlier pass or frame from piling up.
    temp_a = a;
    if (!modulateAlphaByVolume)
        return;
    const float v = context.beatDetect ? context.beatDetect->vol : 0.0f;
    // The ramp is reached only with the volume strictly between the two limits, so its divisor is
    // positive even if they are set equal. With limits 0.2 and 0.6, volume 0.3 and a = 0.8, temp_a
    // becomes 0.2.
    if (v <= modOpacityStart)
        temp_a = 0.0f;
    else if (v >= modOpacityEnd)
        temp_a = a;
    else
        temp_a = a * ((v - modOpacityStart) / (modOpacityEnd - modOpacityStart));
}

void SwirlixWaveform::MaximizeColors(RenderContext& context)
{
    if (mode == Blob2 || mode == Blob5 || mode == Blob3)
        temp_a *= blobFactor(mode, context.texsize);
    if (mode == Blob3) {
        const float treb = context.beatDetect ? context.beatDetect->treb : 0.0f;
        temp_a *= 1.3f * treb * treb;
    }

    const float alpha = masterAlpha * temp_a;
    if (!maximizeColors) {
        glVertexAttrib4f(1, r, g, b, alpha);
        return;
    }
    // A colour without a positive channel has no direction to scale (black would
    // otherwise divide by zero); it stays as it is.
    if (!(r > 0.0f || g > 0.0f || b > 0.0f)) {
        glVertexAttrib4f(1, r, g, b, alpha);
        return;
    }
    // Dividing by the largest channel keeps the hue: (0.5, 0.25, 0.1) becomes (1, 0.5, 0.2). The
    // final branch is left for a NaN channel, which fails every comparison.
    if (r >= g && r >= b)
        glVertexAttrib4f(1, 1.0f, g / r, b / r, alpha);
    else if (b >= g && b >= r)
        glVertexAttrib4f(1, r / b, g / b, 1.0f, alpha);
    else if (g >= r && g >= b)
        glVertexAttrib4f(1, r / g, 1.0f, b / g, alpha);
    else
        glVertexAttrib4f(1, 0.0f, 0.0f, 0.0f, alpha);
}

void SwirlixWaveform::Draw(RenderContext& context)
{
    if (!WaveformMath(context))
        return;
    assert(samples <= 512 && "samples<=512");

    // Applied right to left: the centre (0.5, 0.5) moves to the origin, x is stretched, the figure
    // turns and then moves back. Stretching before turning lengthens the line along its own
    // direction.
    const glm::mat4 transform =
        glm::translate(context.mat_ortho, glm::vec3(0.5f, 0.5f, 0.0f)) *
        glm::rotate(glm::mat4(1.0f), rot * 3.14159265358979f / 180.0f, glm::vec3(0.0f, 0.0f, 1.0f)) *
        glm::scale(glm::mat4(1.0f), glm::vec3(aspectScale, 1.0f, 1.0f)) *
        glm::translate(glm::mat4(1.0f), glm::vec3(-0.5f, -0.5f, 0.0f));

    const int t = context.texsize;
    // The divisions are integer ones, and sizes below 512 are handled apart because t / 512 would
    // give a width of 0. A size of 1024 gives 2, or 4 when thick.
    const float width = t < 512 ? (thick ? 2.0f : 1.0f) : static_cast<float>(thick ? t / 256 : t / 512);
    const int passes = two_waves ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const float(*points)[2] = pass == 0 ? wavearray : wavearray2;
        RenderUtil::uploadDynamic(m_vboID, static_cast<GLsizeiptr>(samples) * 2 * sizeof(float), points);
        RenderUtil::useColoredProgram(context, transform);
        ModulateOpacityByVolume(context);
        MaximizeColors(context);
        RenderUtil::setLineWidth(width);
        if (additive)
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        else
            RenderUtil::restBlend();
        glBindVertexArray(m_vaoID);
        glDrawArrays(loop ? GL_LINE_LOOP : GL_LINE_STRIP, 0, samples);
        glBindVertexArray(0);
    }
    // Ends the additive blend function that a pass may have set, so that it does not carry over
    // into later drawing.
    RenderUtil::restBlend();
}
