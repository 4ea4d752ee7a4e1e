// Buffer uploads, size clamps and program setup shared by every drawing step.
#include "Renderer/DrawUtil.hpp"

#include "Renderer/RenderContext.hpp"

#include <glm/gtc/type_ptr.hpp>

#include <cmath>

namespace RenderUtil {

// Attribute pointers already recorded in a vertex array keep their reference to vbo, so unbinding
// it at the end does not disturb them.
void uploadDynamic(GLuint vbo, GLsizeiptr bytes, const void* data)
{
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
    glBufferData(GL_ARRAY_BUFFER, bytes, data, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

float atLeastOne(float size)
{
    // The finite test is needed for infinity, which would pass the comparison; 0.4 gives 1 and 2.5
    // stays 2.5.
    return std::isfinite(size) && size > 1.0f ? size : 1.0f;
}

void setLineWidth(float width)
{
    glLineWidth(atLeastOne(width));
}

void positionOnlyLayout()
{
    // The pointer call records the buffer bound at this moment, and the enables go into the bound
    // vertex array, so both must be bound first.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
}

void positionTexLayout()
{
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    // The texture coordinate starts at byte 8, after the two position floats.
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    glEnableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
}

void useColoredProgram(const RenderContext& context, const glm::mat4& matrix)
{
    glUseProgram(context.programID_v2f_c4f);
    // glUniform calls act on the program in use, so glUseProgram has to come first.
    glUniformMatrix4fv(context.uniform_v2f_c4f_vertex_tranformation, 1, GL_FALSE, glm::value_ptr(matrix));
}

void useTexturedProgram(const RenderContext& context, const glm::mat4& matrix)
{
    glUseProgram(context.programID_v2f_c4f_t2f);
    glUniformMatrix4fv(context.uniform_v2f_c4f_t2f_vertex_tranformation, 1, GL_FALSE, glm::value_ptr(matrix));
    glUniform1i(context.uniform_v2f_c4f_t2f_frag_texture_sampler, 0);
}

} // namespace RenderUtil
