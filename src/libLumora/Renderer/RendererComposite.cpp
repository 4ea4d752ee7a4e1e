// Pass 2 of the renderer: the plain flipped quad with the composite items, or the
// preset's composite shader on the fixed 32 x 24 grid; the grid itself; the toast.
#include "Renderer/Renderer.hpp"

#include "Renderer/DrawUtil.hpp"
#include "Renderer/RenderItem.hpp"
#include "Renderer/TextureManager.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>

namespace {

// These must match the array sizes written out in the class, 32 * 24 vertices and 30 * 22 * 6
// indices; a larger grid here alone would write past both arrays.
constexpr int kGridW = 32;
constexpr int kGridH = 24;
constexpr float kPi = 3.1415926535897932f;

} // namespace

void Renderer::RenderFrameOnlyPass2(const Pipeline& pipeline, const PipelineContext& pipelineContext, int xoffset,
                                    int yoffset, int /*eye*/)
{
    vstartx = xoffset;
    vstarty = yoffset;
    RenderFrameOnlyPass2Body(pipeline, pipelineContext);
    // The offset holds for this call only; RenderFrame and reset read the same two fields and
    // expect the window's own corner.
    vstartx = 0;
    vstarty = 0;
}

void Renderer::RenderFrameOnlyPass2Body(const Pipeline& pipeline, const PipelineContext& pipelineContext)
{
    if (textureManager == nullptr)
        return; // reset has not run
    if (textureRenderToTexture != 0)
        glViewport(0, 0, texsizeX, texsizeY);
    else
        glViewport(vstartx, vstarty, vw, vh);

    // True means a preset composite shader is in use; otherwise the plain quad is drawn, and only
    // that path draws the composite items.
    if (shaderEngine.enableCompositeShader(currentCompositeShader(), pipeline, pipelineContext))
        CompositeShaderOutput(pipeline, pipelineContext);
    else
        CompositeOutput(pipeline, pipelineContext);

    // Calling an empty std::function throws, hence the test.
    if (refreshConsole)
        refreshConsole();
    draw_toast();
}

void Renderer::draw_toast()
{
    if (!showtoast)
        return;
    const std::chrono::milliseconds now = nowMilliseconds();
    currentTimeToast = now;
    if (timeCheck(now, lastTimeToast, 2000.0)) {
        currentTimeToast = now;
        lastTimeToast = now;
        showtoast = false;
    }
}

void Renderer::CompositeOutput(const Pipeline& pipeline, const PipelineContext& pipelineContext)
{
    // The wrap mode the warp chose stays on the main texture; only filtering is set here.
    bindMainTexture(0);

    // Spans exactly the +-0.5 quad, so the quad fills the viewport. The composite items are then
    // drawn with this projection too.
    renderContext.mat_ortho = glm::ortho(-0.5f, 0.5f, -0.5f, 0.5f, -40.0f, 40.0f);

    // Within pass 2 this repeats a call that has just returned false; a direct caller gets its
    // program selected here. The uniforms below go to whichever program is current, so this has to
    // come first.
    shaderEngine.enableCompositeShader(currentCompositeShader(), pipeline, pipelineContext);
    // The built-in program samples unit 0: the main texture with linear filtering, not
    // a sampler a preset shader may have left there.
    bindMainTexture(0);
    glUniformMatrix4fv(renderContext.uniform_v2f_c4f_t2f_vertex_tranformation, 1, GL_FALSE,
                       glm::value_ptr(renderContext.mat_ortho));
    glUniform1i(renderContext.uniform_v2f_c4f_t2f_frag_texture_sampler, 0);

    // Replaces the window contents without blending, whatever alpha the texture holds.
    glBlendFunc(GL_ONE, GL_ZERO);
    glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
    glBindVertexArray(m_vao_CompositeOutput);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glBindVertexArray(0);

    RenderUtil::restBlend();
    for (RenderItem* item : pipeline.compositeDrawables)
        if (item != nullptr)
            item->Draw(renderContext);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Renderer::CompositeShaderOutput(const Pipeline& /*pipeline*/, const PipelineContext& pipelineContext)
{
    const float t = pipelineContext.time;
    const float A = 0.429f * t, B = 0.321f * t, C = 0.387f * t;
    float corner[4][3];
    for (int k = 0; k < 4; ++k) {
        // Each channel lies between 0.3 and 0.9, so the maximum m is never zero.
        float c[3] = {0.6f + 0.3f * std::sin(A + 3.0f + 21.0f * k), 0.6f + 0.3f * std::sin(B + 1.0f + 13.0f * k),
                      0.6f + 0.3f * std::sin(C + 6.0f + 9.0f * k)};
        const float m = std::max(c[0], std::max(c[1], c[2]));
        for (int ch = 0; ch < 3; ++ch)
            corner[k][ch] = 0.5f + 0.5f * c[ch] / m;
    }
    // Blends the four corner colours across the grid: corner 0 is top right, 1 top left, 2 bottom
    // right, 3 bottom left. Only the colours change per frame; the other vertex fields keep what
    // reset computed.
    for (composite_shader_vertex& v : m_comp_verts) {
        const float fx = 0.5f + 0.5f * v.x;
        const float fy = 0.5f + 0.5f * v.y;
        for (int ch = 0; ch < 3; ++ch)
            v.Diffuse[ch] = (corner[0][ch] * fx + corner[1][ch] * (1 - fx)) * fy +
                            (corner[2][ch] * fx + corner[3][ch] * (1 - fx)) * (1 - fy);
        v.Diffuse[3] = 1.0f;
    }

    const size_t count = sizeof(m_comp_indices) / sizeof(m_comp_indices[0]);
    // The count is always 3960, so memory is allocated on the first call only. Indices are
    // resolved here because the draw call below uses no index buffer.
    expanded_.resize(count);
    for (size_t i = 0; i < count; ++i)
        expanded_[i] = m_comp_verts[m_comp_indices[i]];
    RenderUtil::uploadDynamic(m_vbo_CompositeShaderOutput,
                              static_cast<GLsizeiptr>(count * sizeof(composite_shader_vertex)), expanded_.data());

    glBlendFunc(GL_ONE, GL_ZERO);
    glBindVertexArray(m_vao_CompositeShaderOutput);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
    glBindVertexArray(0);
    RenderUtil::restBlend();
}

float Renderer::SquishToCenter(float x, float fExp)
{
    // Two branches keep the base of pow from going negative, which would give NaN for fractional
    // exponents. With exponent 3, 0.75 becomes 0.5625 and 0.25 becomes 0.4375, while 0, 0.5 and 1
    // stay put.
    if (x > 0.5f)
        return 0.5f + 0.5f * std::pow(x * 2.0f - 1.0f, fExp);
    return 0.5f - 0.5f * std::pow(1.0f - x * 2.0f, fExp);
}

void Renderer::UvToMathSpace(float u, float v, float& rad, float& ang) const
{
    const float px = (u * 2.0f - 1.0f) * m_fAspectX;
    const float py = (v * 2.0f - 1.0f) * m_fAspectY;
    // Divides by the length at a corner. With factors 1 and 0.75 that is 1.25, so the middle of
    // the right edge gets 1 / 1.25 = 0.8.
    rad = std::sqrt(px * px + py * py) / std::sqrt(m_fAspectX * m_fAspectX + m_fAspectY * m_fAspectY);
    ang = std::atan2(py, px);
    // atan2 returns -pi to pi; the lower half of that range moves up by a full turn.
    if (ang < 0.0f)
        ang += 2.0f * kPi;
}

void Renderer::InitCompositeShaderVertex()
{
    for (composite_shader_vertex& v : m_comp_verts)
        v = composite_shader_vertex{};

    for (int j = 0; j < kGridH; ++j) {
        // Rows 11 and 12 both map to 11, and columns 15 and 16 below both to 15, so the centre
        // lines hold two vertices at one position. Each can then carry a different angle for its
        // own side.
        const int jj = j < kGridH / 2 ? j : j - 1;
        for (int i = 0; i < kGridW; ++i) {
            const int ii = i < kGridW / 2 ? i : i - 1;
            composite_shader_vertex& v = m_comp_verts[j * kGridW + i];
            const float u = SquishToCenter(static_cast<float>(ii) / (kGridW - 2), 3.0f);
            const float w = SquishToCenter(static_cast<float>(jj) / (kGridH - 2), 3.0f);
            v.x = u * 2.0f - 1.0f;
            v.y = 1.0f - w * 2.0f;
            v.tu = u;
            v.tv = w;
            UvToMathSpace(u, w, v.rad, v.ang);

            // On the seams each quadrant keeps its own angle.
            if (i == kGridW / 2 - 1 || i == kGridW / 2) {
                if (j < kGridH / 2 - 1)
                    v.ang = kPi * 1.5f;
                else if (j > kGridH / 2)
                    v.ang = kPi * 0.5f;
            }
            // Row 11 closes the upper half, row 12 opens the lower one. To the right of the centre
            // the angle is 2 pi above and 0 below, so interpolation within a cell never runs
            // through the jump from 2 pi to 0. At the centre itself, where no angle is defined,
            // each quadrant uses its middle one, such as 5/4 pi at the upper left.
            if (j == kGridH / 2 - 1) {
                if (i == kGridW / 2 - 1)
                    v.ang = kPi * 1.25f;
                else if (i == kGridW / 2)
                    v.ang = kPi * 1.75f;
                else
                    v.ang = i < kGridW / 2 - 1 ? kPi : kPi * 2.0f;
            } else if (j == kGridH / 2) {
                if (i == kGridW / 2 - 1)
                    v.ang = kPi * 0.75f;
                else if (i == kGridW / 2)
                    v.ang = kPi * 0.25f;
                else
                    v.ang = i < kGridW / 2 - 1 ? kPi : 0.0f;
            }
        }
    }

    int* out = m_comp_indices;
    for (int j = 0; j < kGridH - 1; ++j) {
        // Cells between the doubled rows or columns have no area. Leaving them out gives 30 * 22
        // cells of 6 indices, exactly filling m_comp_indices.
        if (j == kGridH / 2 - 1)
            continue;
        for (int i = 0; i < kGridW - 1; ++i) {
            if (i == kGridW / 2 - 1)
                continue;
            const int a = (j + 1) * kGridW + i;
            const int b = j * kGridW + i;
            const int c = b + 1;
            const int d = a + 1;
            // Picks the diagonal that splits the cell, mirrored between neighbouring quadrants:
            // upper left counts 2 and is even, upper right counts 1 and is odd. The last term
            // flips the single lower-right cell that touches the centre.
            const int parity = (i < kGridW / 2) + (j < kGridH / 2) + (i == kGridW / 2 && j == kGridH / 2);
            if (parity % 2 == 0) {
                *out++ = a; *out++ = b; *out++ = c;
                *out++ = c; *out++ = d; *out++ = a;
            } else {
                *out++ = b; *out++ = c; *out++ = d;
                *out++ = d; *out++ = a; *out++ = b;
            }
        }
    }
}

bool Renderer::timeCheck(const std::chrono::milliseconds& currentTime, const std::chrono::milliseconds& lastTime,
                         double difference)
{
    // Signed arithmetic: if the system clock is set back, the difference turns negative and the
    // check fails until the time catches up.
    return static_cast<double>((currentTime - lastTime).count()) >= difference;
}

int Renderer::nearestPower2(int n)
{
    if (n <= 0)
        return 0;
    // A power of two has a single bit set, so clearing the lowest one leaves 0.
    if ((n & (n - 1)) == 0)
        return n;
    long low = 1;
    // Stops at the largest power below n: 100 gives low 64 and high 128, and 128 wins with a
    // distance of 28 against 36.
    while (low * 2 < n)
        low *= 2;
    const long high = low * 2;
    return static_cast<int>(high - n <= n - low ? high : low);
}

std::string Renderer::float_stats(double stat)
{
    std::string text = std::to_string(stat);
    const size_t point = text.find('.');
    // Infinity and NaN are printed without a point.
    if (point == std::string::npos)
        return text.substr(0, 3);
    // Cuts rather than rounds: 2.718282 becomes 2.718.
    return text.substr(0, point + 4);
}
