// Framebuffer corner into a texture, through a pixel buffer or glCopyTexSubImage2D.
#include "Renderer/FramebufferCopy.hpp"

FramebufferCopy::~FramebufferCopy()
{
    if (buffer_ != 0)
        glDeleteBuffers(1, &buffer_);
}

void FramebufferCopy::copy(GLuint texture, int width, int height)
{
    // Bound ahead of the size check, so an empty rectangle still leaves the texture bound, as it
    // does after a real copy.
    glBindTexture(GL_TEXTURE_2D, texture);
    if (width <= 0 || height <= 0)
        return;
    // A 512 x 256 rectangle is exactly 131072 texels and still takes the pixel buffer; 512 x 257
    // takes the direct copy.
    if (static_cast<long>(width) * height > kPixelBufferTexels) {
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
        return;
    }

    GLint pack = 0, unpack = 0, packAlignment = 4, unpackAlignment = 4;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    // RGBA rows are whole words: alignment 4 packs them without padding both ways.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (buffer_ == 0)
        glGenBuffers(1, &buffer_);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer_);
    // The storage only grows: a smaller rectangle reuses it and fills just the first `bytes`
    // bytes, so alternating sizes do not reallocate.
    if (bytes > capacity_) {
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_COPY);
        capacity_ = bytes;
    }
    // With a pack buffer bound, the null pointer means offset 0 inside that buffer, not client
    // memory. The upload below reads from the same offset through the unpack binding.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpack));

    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
}
