// The darkened centre: a fan of six black vertices, opaque-ish only in the middle.
#include "Renderer/DarkenCenter.hpp"

#include "Renderer/DrawUtil.hpp"
#include "Renderer/RenderContext.hpp"

DarkenCenter::DarkenCenter() { Init(); }

void DarkenCenter::InitVertexAttrib()
{
    // x, y, r, g, b, a
    const float fan[6][6] = {
        {0.5f, 0.5f, 0, 0, 0, masterAlpha * 0.09375f},
        {0.45f, 0.5f, 0, 0, 0, 0},
        {0.5f, 0.45f, 0, 0, 0, 0},
        {0.55f, 0.5f, 0, 0, 0, 0},
        {0.5f, 0.55f, 0, 0, 0, 0},
        {0.45f, 0.5f, 0, 0, 0, 0},
    };
    glBufferData(GL_ARRAY_BUFFER, sizeof(fan), fan, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 24, nullptr);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(8));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
}

void DarkenCenter::Draw(RenderContext& context)
{
    RenderUtil::restBlend();
    RenderUtil::useColoredProgram(context, context.mat_ortho);
    glBindVertexArray(m_vaoID);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 6);
    glBindVertexArray(0);
}
