// Shared by the render-item tests: the two built-in programs in a render context,
// the projections of the two passes, and ways to put known pixels into the framebuffer
// without going through the code under test.
#pragma once

#include "Renderer/RenderContext.hpp"
#include "Renderer/StaticGlShaders.hpp"

#include "support/GlContext.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumora::test {

// Pass 1: drawing space [0, 1]^2 onto the viewport.
inline glm::mat4 pass1Ortho() { return glm::ortho(0.0f, 1.0f, 0.0f, 1.0f, -40.0f, 40.0f); }
// Pass 2: [-0.5, 0.5]^2 onto the window.
inline glm::mat4 compositeOrtho() { return glm::ortho(-0.5f, 0.5f, -0.5f, 0.5f, -40.0f, 40.0f); }

// The coloured and textured built-in programs, compiled for the current context.
class ItemPrograms {
public:
    ItemPrograms()
    {
        auto shaders = StaticGlShaders::Get();
        std::string log;
        colored_ = buildProgram(shaders->GetV2fC4fVertexShader().c_str(),
                                shaders->GetV2fC4fFragmentShader().c_str(), &log);
        EXPECT_NE(colored_, 0u) << log;
        textured_ = buildProgram(shaders->GetV2fC4fT2fVertexShader().c_str(),
                                 shaders->GetV2fC4fT2fFragmentShader().c_str(), &log);
        EXPECT_NE(textured_, 0u) << log;
    }
    ~ItemPrograms()
    {
        glUseProgram(0);
        glDeleteProgram(colored_);
        glDeleteProgram(textured_);
    }
    ItemPrograms(const ItemPrograms&) = delete;
    ItemPrograms& operator=(const ItemPrograms&) = delete;

    // A render context carrying both programs, texsize 512 and the given matrix.
    RenderContext context(const glm::mat4& matrix) const
    {
        RenderContext rc;
        rc.programID_v2f_c4f = colored_;
        rc.programID_v2f_c4f_t2f = textured_;
        rc.uniform_v2f_c4f_vertex_tranformation = glGetUniformLocation(colored_, "vertex_transformation");
        rc.uniform_v2f_c4f_vertex_point_size = glGetUniformLocation(colored_, "vertex_point_size");
        rc.uniform_v2f_c4f_t2f_vertex_tranformation = glGetUniformLocation(textured_, "vertex_transformation");
        rc.uniform_v2f_c4f_t2f_frag_texture_sampler = glGetUniformLocation(textured_, "texture_sampler");
        rc.mat_ortho = matrix;
        return rc;
    }

private:
    GLuint colored_ = 0;
    GLuint textured_ = 0;
};

// A GL test with both programs built, the viewport on the whole 256 x 256 context and
// the renderer's resting blend state (source alpha, one minus source alpha).
class ItemTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        programs = std::make_unique<ItemPrograms>();
        glViewport(0, 0, contextWidth(), contextHeight());
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    void TearDown() override
    {
        programs.reset();
        GlTest::TearDown();
    }

    std::unique_ptr<ItemPrograms> programs;
};

// A 2D RGBA8 texture with nearest filtering and clamp to edge (rows bottom first).
inline GLuint makeTexture(int w, int h, const std::vector<uint8_t>& rgba)
{
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

// Writes w x h RGBA8 pixels (bottom row first) into the lower-left corner of the
// default framebuffer through a blit, leaving the default framebuffer bound.
inline void putPixels(int w, int h, const std::vector<uint8_t>& rgba)
{
    GLuint tex = makeTexture(w, h, rgba);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
}

// Fills the framebuffer with a horizontal grey ramp: column x has level x % 256.
inline void putGreyRamp(int w, int h)
{
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = p[1] = p[2] = static_cast<uint8_t>(x % 256);
            p[3] = 255;
        }
    putPixels(w, h, px);
}

// The first `count` values of type T in array buffer `vbo` (what an item last uploaded).
template <typename T>
std::vector<T> bufferContents(GLuint vbo, size_t count)
{
    std::vector<T> out(count);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(T)), out.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return out;
}

inline void clearTo(float r, float g, float b, float a)
{
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Pixel (x, y) of a readPixels() image, y from the bottom.
inline const uint8_t* pixelAt(const std::vector<uint8_t>& img, int w, int x, int y)
{
    return &img[(static_cast<size_t>(y) * w + x) * 4];
}

} // namespace lumora::test
