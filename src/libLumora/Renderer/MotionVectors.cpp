// Motion vectors: the grid of points, column-major, rebuilt every frame.
#include "Renderer/MotionVectors.hpp"

#include "Renderer/DrawUtil.hpp"
#include "Renderer/RenderContext.hpp"

#include <cmath>

MotionVectors::MotionVectors() { Init(); }

void MotionVectors::InitVertexAttrib() { RenderUtil::positionOnlyLayout(); }

void MotionVectors::Draw(RenderContext& context)
{
    RenderUtil::restBlend();
    // Non-finite or negative counts would make the truncations below meaningless.
    if (!std::isfinite(x_num) || !std::isfinite(y_num) || x_num < 0.0f || y_num < 0.0f)
        return;
    if (x_num + y_num >= 600.0f)
        return;

    const int columns = static_cast<int>(x_num);
    const int rows = static_cast<int>(y_num);
    const int count = columns * rows;
    if (count <= 0)
        return;

    points_.resize(static_cast<size_t>(count) * 2);
    size_t k = 0;
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            points_[k++] = static_cast<float>(i) / x_num + x_offset;
            points_[k++] = static_cast<float>(j) / y_num + y_offset;
        }
    }
    RenderUtil::uploadDynamic(m_vboID, static_cast<GLsizeiptr>(points_.size() * sizeof(float)), points_.data());

    RenderUtil::useColoredProgram(context, context.mat_ortho);
    glUniform1f(context.uniform_v2f_c4f_vertex_point_size, RenderUtil::atLeastOne(length));
    // gl_PointSize from the program counts only with this on.
    glEnable(GL_PROGRAM_POINT_SIZE);
    glVertexAttrib4f(1, r, g, b, masterAlpha * a);
    glBindVertexArray(m_vaoID);
    glDrawArrays(GL_POINTS, 0, count);
    glBindVertexArray(0);
}
