// The framebuffer corner copied into a texture holds what glCopyTexSubImage2D puts there,
// on both sides of the size where the copy switches from the pixel buffer to
// glCopyTexSubImage2D, and the pixel-store and buffer state a caller had comes back.
#include "ItemHarness.hpp"

#include "Renderer/FramebufferCopy.hpp"

#include <string>
#include <vector>

using namespace lumora::test;

namespace {

class FramebufferCopyTest : public GlTest {
protected:
    int contextWidth() const override { return 420; }
    int contextHeight() const override { return 400; }
};

GLuint rgbTexture(int w, int h)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

} // namespace

TEST_F(FramebufferCopyTest, CopiesWhatCopyTexSubImageCopiesAndRestoresPixelState)
{
    // Texel noise over the whole window, alpha not 255, so a dropped or swapped channel,
    // a row shifted or flipped, or padding between rows shows.
    std::vector<uint8_t> noise(static_cast<size_t>(contextWidth()) * contextHeight() * 4);
    uint32_t s = 99;
    for (uint8_t& b : noise) {
        s = s * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(s >> 24);
    }
    putPixels(contextWidth(), contextHeight(), noise);

    const long limit = FramebufferCopy::kPixelBufferTexels;
    const struct {
        int width, height;
    } sizes[] = {
        {1, 1}, {13, 7}, {16, 16}, {256, 256}, {362, 362}, {363, 362}, {410, 397},
    };
    ASSERT_LE(362L * 362, limit);
    ASSERT_GT(363L * 362, limit);

    GLuint stray = 0;
    glGenBuffers(1, &stray);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, stray);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

    FramebufferCopy copy;
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const GLuint ours = rgbTexture(size.width, size.height);
        const GLuint reference = rgbTexture(size.width, size.height);
        // State a caller may have left, which the copy must neither use nor change.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, stray);
        glPixelStorei(GL_PACK_ALIGNMENT, 8);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        copy.copy(ours, size.width, size.height);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, static_cast<GLint>(ours));

        GLint pack = -1, unpack = -1, packAlignment = 0, unpackAlignment = 0;
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack);
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
        EXPECT_EQ(pack, 0);
        EXPECT_EQ(unpack, static_cast<GLint>(stray));
        EXPECT_EQ(packAlignment, 8);
        EXPECT_EQ(unpackAlignment, 2);

        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, reference);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, size.width, size.height);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        const bool same = readTexture(ours, size.width, size.height) == readTexture(reference, size.width, size.height);
        EXPECT_TRUE(same);
        glDeleteTextures(1, &ours);
        glDeleteTextures(1, &reference);
    }
    glDeleteBuffers(1, &stray);
    EXPECT_EQ(glErrors(), "");
}
