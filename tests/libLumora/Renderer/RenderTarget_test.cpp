// Render targets on every kind of context the renderer runs on (3.3 core, 2.1 through
// GL_ARB_framebuffer_object) and on OpenGL ES 3: a target draws into its RGB texture and
// gives the caller's draw framebuffer back; a zero-sized texture or a context treated as
// one without framebuffer objects gives an incomplete target that leaves drawing where it
// was.
#include "Renderer/RenderTarget.hpp"

#include "support/GlContext.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace lumora::test;

namespace {

class RenderTargetTest : public GlTest {
protected:
    void run()
    {
        ASSERT_TRUE(RenderTarget::Supported());
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 8, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        GLuint empty = 0;
        glGenTextures(1, &empty);
        glBindTexture(GL_TEXTURE_2D, empty);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);

        GLuint host = 0;
        glGenFramebuffers(1, &host);
        glBindFramebuffer(GL_FRAMEBUFFER, host);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, empty, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);

        RenderTarget target(texture);
        ASSERT_TRUE(target.complete());
        GLint draw = -1;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        EXPECT_EQ(draw, 0) << "making a target keeps the binding";

        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, host);
        {
            const ScopedRenderTarget into(target);
            EXPECT_TRUE(into.active());
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
            EXPECT_EQ(draw, static_cast<GLint>(target.framebuffer()));
            glViewport(0, 0, 8, 4);
            glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        EXPECT_EQ(draw, static_cast<GLint>(host));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);

        // What the texture holds, read through a framebuffer (OpenGL ES has no glGetTexImage).
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer());
        std::vector<uint8_t> texels(8 * 4 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 8, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        for (size_t i = 0; i < texels.size(); i += 4) {
            ASSERT_EQ(texels[i], 0) << i;
            ASSERT_EQ(texels[i + 1], 255) << i;
        }

        const RenderTarget zeroSized(empty);
        EXPECT_FALSE(zeroSized.complete());
        RenderTarget::forceCopyPath(true);
        const RenderTarget forced(texture);
        RenderTarget::forceCopyPath(false);
        EXPECT_FALSE(forced.complete());
        {
            const ScopedRenderTarget into(forced);
            EXPECT_FALSE(into.active());
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
            EXPECT_EQ(draw, 0) << "an incomplete target leaves drawing where it was";
        }

        // Moved, the framebuffer object has one owner.
        RenderTarget moved = std::move(target);
        EXPECT_TRUE(moved.complete());
        EXPECT_FALSE(target.complete());
        const GLuint fbo = moved.framebuffer();
        moved = RenderTarget();
        EXPECT_EQ(glIsFramebuffer(fbo), GL_FALSE);

        glDeleteFramebuffers(1, &host);
        glDeleteTextures(1, &texture);
        glDeleteTextures(1, &empty);
    }
};

class RenderTargetGl21 : public RenderTargetTest {
protected:
    GlProfile profile() const override { return GlProfile::Compat21; }
};

class RenderTargetGles3 : public RenderTargetTest {
protected:
    GlProfile profile() const override { return GlProfile::Gles3; }
};

} // namespace

TEST_F(RenderTargetTest, DrawsIntoItsTextureOnCore33)
{
    run();
}

TEST_F(RenderTargetGl21, DrawsIntoItsTextureOnGl21)
{
    run();
}

TEST_F(RenderTargetGles3, DrawsIntoItsTextureOnGles3)
{
    run();
}
