// The echo quad (x, y, u, v), rebuilt every frame from zoom and orientation.
#include "Renderer/VideoEcho.hpp"

#include "Renderer/DrawUtil.hpp"
#include "Renderer/RenderContext.hpp"

VideoEcho::VideoEcho() { Init(); }

VideoEcho::~VideoEcho() = default;

void VideoEcho::InitVertexAttrib() { RenderUtil::positionTexLayout(); }

void VideoEcho::Draw(RenderContext& context)
{
    const float alpha = masterAlpha * a;
    // A zoom of 0 or less has no texture window; an alpha of 0 leaves the image as is.
    if (!(zoom > 0.0f) || !(alpha > 0.0f))
        return;

    float fx = 1.0f, fy = 1.0f;
    switch (orientation) {
    case FlipX: fx = -1.0f; break;
    case FlipY: fy = -1.0f; break;
    case FlipXY: fx = -1.0f; fy = -1.0f; break;
    default: break;
    }

    const float lo = 0.5f - 0.5f / zoom;
    const float hi = 0.5f + 0.5f / zoom;
    const float quad[16] = {
        -0.5f * fx, -0.5f * fy, lo, hi,
        -0.5f * fx, 0.5f * fy, lo, lo,
        0.5f * fx, 0.5f * fy, hi, lo,
        0.5f * fx, -0.5f * fy, hi, hi,
    };
    RenderUtil::uploadDynamic(m_vboID, sizeof(quad), quad);

    RenderUtil::useTexturedProgram(context, context.mat_ortho);
    RenderUtil::restBlend();
    glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, alpha);
    glBindVertexArray(m_vaoID);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glBindVertexArray(0);
    RenderUtil::restBlend();
}
