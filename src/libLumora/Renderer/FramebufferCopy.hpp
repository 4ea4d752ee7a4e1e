// Copies the lower-left corner of the framebuffer bound for reading into level 0 of a 2D
// texture: the end of pass 1 (into the main texture) and of every blur pass. Small
// rectangles go through a pixel buffer (glReadPixels into it, glTexSubImage2D out of it),
// larger ones through glCopyTexSubImage2D. Both carry the same 8-bit values; on Mesa's
// software rasteriser a glCopyTexSubImage2D costs about 0.3 ms however small it is (it runs
// as a blit, with the wait for the draw before it and its own draw), while the pixel buffer
// costs one wait and a copy by the CPU that grows with the size. Main (GL) thread only.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>

class FramebufferCopy {
public:
    // Rectangles of at most this many texels go through the pixel buffer: below it the
    // pixel buffer was the faster way on Mesa's software rasteriser, above it the copy.
    static constexpr long kPixelBufferTexels = 1L << 17;

    // Holds no GL object until the first small copy.
    FramebufferCopy() = default;
    // Deletes the pixel buffer; needs the context it was made in to be current.
    ~FramebufferCopy();

    FramebufferCopy(const FramebufferCopy&) = delete;
    FramebufferCopy& operator=(const FramebufferCopy&) = delete;

    // Copies the framebuffer rectangle (0, 0, width, height) into `texture` at (0, 0),
    // level 0, as glCopyTexSubImage2D does. Leaves `texture` bound to GL_TEXTURE_2D on the
    // active unit; the pixel-store alignments and pixel buffer bindings come back as they were.
    void copy(GLuint texture, int width, int height);

private:
    GLuint buffer_ = 0;
    size_t capacity_ = 0; // bytes allocated for buffer_
};
