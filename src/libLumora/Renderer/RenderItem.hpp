// Base of everything a pipeline lists for drawing: one vertex array with one vertex
// buffer, a layout declared once, and a draw with the frame's render context.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

class RenderContext;

class RenderItem {
public:
    RenderItem() = default;
    // Not virtual: an item is destroyed through its own type by its owner. Deletes the
    // vertex buffer and the vertex array (needs the item's GL context to be current).
    ~RenderItem();

    RenderItem(const RenderItem&) = delete;
    RenderItem& operator=(const RenderItem&) = delete;

    // Declares the vertex layout in the bound vertex array (and uploads fixed geometry
    // into the bound buffer).
    virtual void InitVertexAttrib() = 0;
    // Draws the item; leaves the blend function at (source alpha, one minus source
    // alpha) and no vertex array bound.
    virtual void Draw(RenderContext& context) = 0;
    // Generates the vertex array and buffer, binds both, calls InitVertexAttrib and
    // unbinds both. Every concrete item's constructor ends by calling it.
    virtual void Init();

    float masterAlpha = 1.0f; // transition fade multiplied into the item's alpha
    GLuint m_vboID = 0;
    GLuint m_vaoID = 0;
};
