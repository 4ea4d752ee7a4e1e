// Custom waves: audio read, per-point callback, upload with the y flip, draw.
#include "Renderer/Waveform.hpp"

#include "PCM.hpp"
#include "Renderer/BeatDetect.hpp"
#include "Renderer/DrawUtil.hpp"
#include "Renderer/RenderContext.hpp"

#include <algorithm>
#include <cmath>

namespace {

// count newest values of one channel; zeros without a buffer. Raw reads (smoothing 0 or
// not a number, as the buffer decides) reach back at most PCM::maxsamples - 1 samples;
// values beyond that read as 0.
void readChannel(PCM* pcm, CHANNEL channel, bool spectrum, float smoothing, std::vector<float>& out)
{
    // Cleared first because the buffers are reused between frames: a null pcm, or a raw read
    // shorter than out, would otherwise leave last frame's values behind.
    std::fill(out.begin(), out.end(), 0.0f);
    if (pcm == nullptr)
        return;
    // Spectrum reads pass a fixed 1.0, so the wave's own smoothing affects waveform reads only.
    if (spectrum)
        pcm->getSpectrum(out.data(), channel, out.size(), 1.0f);
    else if (smoothing == 0.0f || std::isnan(smoothing))
        pcm->getPCM(out.data(), channel, std::min(out.size(), PCM::maxsamples - 1), smoothing);
    else
        pcm->getPCM(out.data(), channel, out.size(), smoothing);
}

} // namespace

// The count is clamped before the cast, since -1 as size_t would ask for a gigantic vector.
Waveform::Waveform(int samples)
    : samples(samples), points(static_cast<size_t>(std::max(samples, 0))),
      pointContext(static_cast<size_t>(std::max(samples, 0)), 0.0f)
{
    Init();
}

void Waveform::InitVertexAttrib()
{
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ColoredPoint), nullptr);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ColoredPoint), reinterpret_cast<void*>(8));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
}

void Waveform::Draw(RenderContext& context)
{
    if (samples <= 0 || points.empty())
        return;
    // Both fields are public and may disagree after construction, so the smaller one bounds every
    // index below.
    const int count = static_cast<int>(std::min(points.size(), static_cast<size_t>(samples)));

    BeatDetect* music = context.beatDetect;
    PCM* pcm = music ? music->pcm : nullptr;
    left_.resize(static_cast<size_t>(count));
    right_.resize(static_cast<size_t>(count));
    readChannel(pcm, CHANNEL_L, spectrum, smoothing, left_);
    readChannel(pcm, CHANNEL_R, spectrum, smoothing, right_);

    const float sensitivity = music ? music->beatSensitivity : 1.0f;
    // With sensitivity 1 and scaling 2, waveform values are multiplied by 2 and spectrum values by
    // 0.01.
    const float multiplier = sensitivity * scaling * (spectrum ? 0.005f : 1.0f);
    // One point has no spread; its position is the start of the wave.
    const float step = count > 1 ? 1.0f / static_cast<float>(count - 1) : 0.0f;
    for (int i = 0; i < count; ++i) {
        const size_t k = static_cast<size_t>(i);
        // The result is stored back, so next frame's callback starts from it. For count 5, step is
        // 0.25 and the positions run 0, 0.25, 0.5, 0.75, 1. The music pointer may be null here.
        points[k] = PerPoint(points[k], WaveformContext(static_cast<float>(i) * step, count, i,
                                                        left_[k] * multiplier, right_[k] * multiplier, music));
    }

    // The flip and the alpha scaling work on a copy. Done in points itself, they would feed into
    // the next callback: y 0.3 would come back as 0.7, and alpha would shrink again each frame.
    drawn_.assign(points.begin(), points.begin() + count);
    for (ColoredPoint& p : drawn_) {
        p.y = 1.0f - p.y;
        p.a *= masterAlpha;
    }
    RenderUtil::uploadDynamic(m_vboID, static_cast<GLsizeiptr>(drawn_.size() * sizeof(ColoredPoint)),
                              drawn_.data());

    RenderUtil::useColoredProgram(context, context.mat_ortho);
    if (additive)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    else
        RenderUtil::restBlend();

    // Sizes grow with the texture by integer division: at 1024 a thick wave gets 4 and a thin one
    // 2, while at 1000 they get 3 and 1.
    const int t = context.texsize;
    if (thick) {
        const float size = t <= 512 ? 2.0f : static_cast<float>(t / 256);
        RenderUtil::setLineWidth(size);
        glUniform1f(context.uniform_v2f_c4f_vertex_point_size, RenderUtil::atLeastOne(size));
    } else {
        const float size = t <= 512 ? 1.0f : static_cast<float>(t / 512);
        glUniform1f(context.uniform_v2f_c4f_vertex_point_size, RenderUtil::atLeastOne(size));
    }
    glEnable(GL_PROGRAM_POINT_SIZE);

    glBindVertexArray(m_vaoID);
    glDrawArrays(dots ? GL_POINTS : GL_LINE_STRIP, 0, count);
    glBindVertexArray(0);

    RenderUtil::setLineWidth(t < 512 ? 1.0f : static_cast<float>(t / 512));
    RenderUtil::restBlend();
}
