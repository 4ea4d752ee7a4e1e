// Small GL helpers shared by the render items and the renderer: per-frame buffer
// uploads, the resting blend function and line widths / point sizes that GL accepts.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <glm/mat4x4.hpp>

class RenderContext;

namespace RenderUtil {

// Re-specifies `vbo` without data (so the driver need not wait for the last frame's
// draw), then uploads `bytes` of `data` as dynamic draw. Leaves no buffer bound.
void uploadDynamic(GLuint vbo, GLsizeiptr bytes, const void* data);

// The blend function every drawing step returns to.
inline void restBlend() { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }

// A line width or point size GL accepts: at least 1, and 1 for a non-number (a width of
// 0 is an error and tiny windows give texture size 0).
float atLeastOne(float size);

// glLineWidth with atLeastOne.
void setLineWidth(float width);

// Layout of items drawn in one constant colour: attribute 0 two tightly packed floats
// (x, y) from the bound buffer, attribute 1 (colour) off so glVertexAttrib4f sets it.
void positionOnlyLayout();
// Layout of textured quads: (x, y, u, v) floats, 16 bytes a vertex; attribute 0 the
// position, attribute 2 the texture coordinate, attribute 1 (colour) off.
void positionTexLayout();

// Uses the coloured program with `matrix` as its transformation.
void useColoredProgram(const RenderContext& context, const glm::mat4& matrix);
// Uses the textured program with `matrix` and sampler unit 0.
void useTexturedProgram(const RenderContext& context, const glm::mat4& matrix);

} // namespace RenderUtil
