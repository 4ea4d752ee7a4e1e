// Renders a generated fragment program over the whole window into a float framebuffer
// (RGBA32F, 4x4 pixels) with the renderer's composite vertex shader, and reads the
// values back. Also makes mipmapped textures whose levels hold known values.
#pragma once

#include "TranslatorTestSupport.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "support/GlContext.hpp"

namespace translatortest {

using Pixel = std::array<float, 4>;

class FloatTarget {
public:
    static const int kSize = 4; // texel (i, j) sees uv ((i + 0.5) / 4, (j + 0.5) / 4)

    FloatTarget()
    {
        glGenTextures(1, &color_);
        glBindTexture(GL_TEXTURE_2D, color_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kSize, kSize, 0, GL_RGBA, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

        // Full-window strip: position, colour, texture coordinate, radius and angle.
        const float vertices[] = {-1, -1, 1, 1, 1, 1, 0, 0, 0, 0, 1, -1, 1, 1, 1, 1, 1, 0, 0, 0,
                                  -1, 1,  1, 1, 1, 1, 0, 1, 0, 0, 1, 1,  1, 1, 1, 1, 1, 1, 0, 0};
        glGenBuffers(1, &vbo_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
    }
    ~FloatTarget()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &color_);
        glDeleteBuffers(1, &vbo_);
        glDeleteVertexArrays(1, &vao_);
        for (GLuint texture : textures_) glDeleteTextures(1, &texture);
    }
    bool complete() const { return complete_; }

    // A 16-texel-wide mipmapped 2D or 3D texture whose level k holds value(k) in every
    // channel, bound to unit. The 4x4 window minifies it by 4, so plain sampling reads
    // level 2 and a bias would move off the level asked for.
    void MakeLevelTexture(GLenum target, int unit, float (*value)(int level))
    {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        textures_.push_back(texture);
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(target, texture);
        for (int level = 0, size = 16; size >= 1; ++level, size /= 2) {
            size_t count = static_cast<size_t>(size) * size * (target == GL_TEXTURE_3D ? size : 1) * 4;
            std::vector<float> data(count, value(level));
            if (target == GL_TEXTURE_3D)
                glTexImage3D(target, level, GL_RGBA32F, size, size, size, 0, GL_RGBA, GL_FLOAT, data.data());
            else
                glTexImage2D(target, level, GL_RGBA32F, size, size, 0, GL_RGBA, GL_FLOAT, data.data());
        }
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glActiveTexture(GL_TEXTURE0);
    }

    // Draws with the program built from glsl; empty on a build failure (reported).
    std::vector<Pixel> Render(Version version, const std::string& glsl,
                              const std::function<void(GLuint)>& setUniforms = nullptr)
    {
        std::string log;
        GLuint program = lumora::test::buildProgram(PresetVertexShader(version, false).c_str(), glsl.c_str(), &log);
        if (program == 0) {
            ADD_FAILURE() << log << glsl;
            return {};
        }
        glUseProgram(program);
        const char* names[] = {"vertex_position", "vertex_color", "vertex_texture", "vertex_rad_ang"};
        const int sizes[] = {2, 4, 2, 2};
        const int offsets[] = {0, 2, 6, 8};
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        for (int i = 0; i < 4; ++i) {
            GLint location = glGetAttribLocation(program, names[i]);
            if (location < 0) continue;
            glEnableVertexAttribArray(static_cast<GLuint>(location));
            glVertexAttribPointer(static_cast<GLuint>(location), sizes[i], GL_FLOAT, GL_FALSE, 10 * sizeof(float),
                                  reinterpret_cast<const void*>(offsets[i] * sizeof(float)));
        }
        if (setUniforms) setUniforms(program);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, kSize, kSize);
        glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        std::vector<Pixel> pixels(kSize * kSize);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_FLOAT, pixels.data());
        for (int i = 0; i < 4; ++i) {
            GLint location = glGetAttribLocation(program, names[i]);
            if (location >= 0) glDisableVertexAttribArray(static_cast<GLuint>(location));
        }
        glUseProgram(0);
        glDeleteProgram(program);
        return pixels;
    }

private:
    GLuint fbo_ = 0, color_ = 0, vbo_ = 0, vao_ = 0;
    std::vector<GLuint> textures_;
    bool complete_ = false;
};

inline std::string PixelText(const Pixel& p)
{
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
           std::to_string(p[3]) + ")";
}

inline bool Near(const Pixel& a, const Pixel& b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance)) return false;
    return true;
}

} // namespace translatortest
