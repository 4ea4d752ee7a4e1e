// Colour filters as sequences of blend steps over one window-covering quad.
#include "Renderer/Filters.hpp"

#include "Renderer/DrawUtil.hpp"
#include "Renderer/RenderContext.hpp"

#include <initializer_list>
#include <utility>

namespace {

typedef std::pair<GLenum, GLenum> BlendStep; // (source factor, destination factor)

// The quad (-0.5, -0.5) .. (0.5, 0.5), which the composite matrix maps onto the window.
void initFilterQuad()
{
    // The corners run round the perimeter, so the four-vertex triangle fan in drawFilter fills the
    // square with two triangles and no overlap. An overlap would blend twice.
    static const float quad[8] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -0.5f};
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    RenderUtil::positionOnlyLayout();
}

void drawFilter(RenderContext& context, GLuint vao, std::initializer_list<BlendStep> steps)
{
    RenderUtil::useColoredProgram(context, context.mat_ortho);
    // The source is white, so a step with factors (s, t) turns the window colour d into s + t * d,
    // clamped to the range of the target.
    glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
    glBindVertexArray(vao);
    for (const BlendStep& step : steps) {
        // Each step reads the colour the previous one left behind, so the order of the list is
        // part of the filter.
        glBlendFunc(step.first, step.second);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
    RenderUtil::restBlend();
    glBindVertexArray(0);
}

} // namespace

Brighten::Brighten() { Init(); }
void Brighten::InitVertexAttrib() { initFilterQuad(); }
void Brighten::Draw(RenderContext& context)
{
    // Invert, square, invert: d = 0.25 becomes 0.75, then 0.5625, then 0.4375.
    drawFilter(context, m_vaoID,
               {{GL_ONE_MINUS_DST_COLOR, GL_ZERO}, {GL_ZERO, GL_DST_COLOR}, {GL_ONE_MINUS_DST_COLOR, GL_ZERO}});
}

Darken::Darken() { Init(); }
void Darken::InitVertexAttrib() { initFilterQuad(); }
void Darken::Draw(RenderContext& context) { drawFilter(context, m_vaoID, {{GL_ZERO, GL_DST_COLOR}}); }

Invert::Invert() { Init(); }
void Invert::InitVertexAttrib() { initFilterQuad(); }
void Invert::Draw(RenderContext& context) { drawFilter(context, m_vaoID, {{GL_ONE_MINUS_DST_COLOR, GL_ZERO}}); }

Solarize::Solarize() { Init(); }
void Solarize::InitVertexAttrib() { initFilterQuad(); }
void Solarize::Draw(RenderContext& context)
{
    // The first step leaves d * (1 - d) and the second doubles it: d = 0.25 becomes 0.1875, then
    // 0.375.
    drawFilter(context, m_vaoID, {{GL_ZERO, GL_ONE_MINUS_DST_COLOR}, {GL_DST_COLOR, GL_ONE}});
}
