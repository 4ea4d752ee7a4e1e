// Framebuffer objects that draw into one texture each: pass 1 draws the next main texture
// and the blur passes their blur textures through these, instead of drawing into the
// window's framebuffer and copying the result out. Where a context cannot draw into a
// texture, the target is incomplete and its user keeps drawing into the bound framebuffer
// and copying. Main (GL) thread only.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

class RenderTarget {
public:
    // An incomplete target, holding no GL object.
    RenderTarget() = default;
    // A framebuffer object whose colour buffer is level 0 of the 2D texture `texture`.
    // Incomplete (no GL object kept) when the context has no framebuffer objects or
    // cannot draw into that texture (one of zero size, a format it cannot render to).
    // Leaves the draw framebuffer binding as it was.
    explicit RenderTarget(GLuint texture);
    // Deletes the framebuffer object (not the texture).
    ~RenderTarget();

    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    RenderTarget(RenderTarget&& other) noexcept;
    RenderTarget& operator=(RenderTarget&& other) noexcept;

    bool complete() const { return fbo_ != 0; }
    GLuint framebuffer() const { return fbo_; }

    // Whether the current context has framebuffer objects (GL 3.0, GL_ARB_framebuffer_object
    // or OpenGL ES).
    static bool Supported();
    // For tests and benchmarks: while on, targets made afterwards are incomplete, as on a
    // context without framebuffer objects, so every pass draws and copies.
    static void forceCopyPath(bool on);

private:
    GLuint fbo_ = 0;
};

// While it lives, drawing goes into `target` when the target is complete; the framebuffer
// bound for drawing before comes back when it goes. For an incomplete target it makes no
// GL call and drawing stays where it was.
class ScopedRenderTarget {
public:
    explicit ScopedRenderTarget(const RenderTarget& target);
    ~ScopedRenderTarget();

    ScopedRenderTarget(const ScopedRenderTarget&) = delete;
    ScopedRenderTarget& operator=(const ScopedRenderTarget&) = delete;

    // True when drawing goes into the target's texture.
    bool active() const { return active_; }

private:
    GLint previous_ = 0;
    bool active_ = false;
};
