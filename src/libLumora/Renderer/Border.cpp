// The border: two triangle strips of ten vertices rebuilt every frame.
#include "Renderer/Border.hpp"

#include "Renderer/DrawUtil.hpp"
#include "Renderer/RenderContext.hpp"

namespace {

// The frame between the square [p, q]^2 and the square [pi, qi]^2 as one strip.
void frameStrip(float* out, float p, float q, float pi, float qi)
{
    const float v[20] = {p, p, pi, p, p, q, pi, qi, q, q, qi, qi, q, p, qi, pi, pi, p, pi, pi};
    for (int k = 0; k < 20; ++k)
        out[k] = v[k];
}

} // namespace

Border::Border() { Init(); }

void Border::InitVertexAttrib() { RenderUtil::positionOnlyLayout(); }

void Border::Draw(RenderContext& context)
{
    const float o = outer_size * 0.5f;
    const float c = 1.0f - o;
    const float m = o + inner_size * 0.5f;
    const float n = c - inner_size * 0.5f;

    float points[40];
    frameStrip(points, 0.0f, 1.0f, o, c);
    frameStrip(points + 20, o, c, m, n);
    RenderUtil::uploadDynamic(m_vboID, sizeof(points), points);

    RenderUtil::useColoredProgram(context, context.mat_ortho);
    RenderUtil::restBlend();
    glBindVertexArray(m_vaoID);
    glVertexAttrib4f(1, outer_r, outer_g, outer_b, masterAlpha * outer_a);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 10);
    glVertexAttrib4f(1, inner_r, inner_g, inner_b, masterAlpha * inner_a);
    glDrawArrays(GL_TRIANGLE_STRIP, 10, 10);
    glBindVertexArray(0);
}
