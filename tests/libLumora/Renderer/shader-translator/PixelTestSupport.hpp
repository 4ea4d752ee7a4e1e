// Renders a generated fragment program over the whole window into a float framebuffer
// (RGBA32F, 4x4 pixels) with the renderer's warp or composite vertex shader, and reads the
// values back. Also makes mipmapped textures whose levels hold known values, and reads
// the pixel and uniform lines that corpus programs carry.
#pragma once

#include "TranslatorTestSupport.hpp"

#include <array>
#include <cmath>
#include <sstream>
#include <string>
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

    // Draws with the program built from glsl and the warp or composite vertex shader (the
    // warp one with an identity transformation); empty on a build failure (reported).
    std::vector<Pixel> Render(Version version, const std::string& glsl,
                              const std::function<void(GLuint)>& setUniforms = nullptr, bool warp = false)
    {
        std::string log;
        GLuint program = lumora::test::buildProgram(PresetVertexShader(version, warp).c_str(), glsl.c_str(), &log);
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
        if (warp) {
            const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            glUniformMatrix4fv(glGetUniformLocation(program, "vertex_transformation"), 1, GL_FALSE, identity);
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

// What a corpus program says about its own output, in comment lines of its text:
//   // pixel X Y: R G B A       texel (X, Y) holds these values
//   // uniform NAME: V0 V1 ...  the uniform's value; a matrix row by row as HLSL writes it,
//                               a sampler its texture unit
//   // tolerance: T             how far each value may be off (transcendental functions)
struct CorpusPixel {
    int x = 0, y = 0;
    Pixel value{};
};
struct CorpusUniform {
    std::string name;
    std::vector<float> values;
};
struct CorpusExpectations {
    std::vector<CorpusPixel> pixels;
    std::vector<CorpusUniform> uniforms;
    float tolerance = 0; // 0: the test's own
};

inline CorpusExpectations ReadExpectations(const std::string& source)
{
    CorpusExpectations expectations;
    std::istringstream lines(source);
    std::string line;
    while (std::getline(lines, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream head(line.substr(0, colon));
        std::istringstream values(line.substr(colon + 1));
        std::string slashes, kind;
        head >> slashes >> kind;
        if (slashes != "//") continue;
        if (kind == "pixel") {
            CorpusPixel pixel;
            head >> pixel.x >> pixel.y;
            for (float& v : pixel.value) values >> v;
            EXPECT_FALSE(values.fail()) << "malformed line: " << line;
            expectations.pixels.push_back(pixel);
        } else if (kind == "tolerance") {
            values >> expectations.tolerance;
        } else if (kind == "uniform") {
            CorpusUniform uniform;
            head >> uniform.name;
            for (float v; values >> v;) uniform.values.push_back(v);
            expectations.uniforms.push_back(uniform);
        }
    }
    return expectations;
}

// Sets the uniforms by their GL types; one the program does not use is passed over.
inline void SetCorpusUniforms(GLuint program, const std::vector<CorpusUniform>& uniforms)
{
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (const CorpusUniform& uniform : uniforms) {
        GLint location = glGetUniformLocation(program, uniform.name.c_str());
        if (location < 0) continue;
        GLenum type = 0;
        for (GLint i = 0; i < count; ++i) {
            char name[256];
            GLint size = 0;
            GLenum t = 0;
            glGetActiveUniform(program, static_cast<GLuint>(i), sizeof(name), nullptr, &size, &t, name);
            if (uniform.name == name) type = t;
        }
        const float* v = uniform.values.data();
        const size_t n = uniform.values.size();
        auto need = [&](size_t k) {
            EXPECT_EQ(n, k) << uniform.name;
            return n == k;
        };
        switch (type) {
        case GL_FLOAT: if (need(1)) glUniform1fv(location, 1, v); break;
        case GL_FLOAT_VEC2: if (need(2)) glUniform2fv(location, 1, v); break;
        case GL_FLOAT_VEC3: if (need(3)) glUniform3fv(location, 1, v); break;
        case GL_FLOAT_VEC4: if (need(4)) glUniform4fv(location, 1, v); break;
        // GL's matCxR holds the HLSL RxC matrix; GL_TRUE takes the values row by row.
        case GL_FLOAT_MAT2: if (need(4)) glUniformMatrix2fv(location, 1, GL_TRUE, v); break;
        case GL_FLOAT_MAT3: if (need(9)) glUniformMatrix3fv(location, 1, GL_TRUE, v); break;
        case GL_FLOAT_MAT4: if (need(16)) glUniformMatrix4fv(location, 1, GL_TRUE, v); break;
        case GL_FLOAT_MAT3x4: if (need(12)) glUniformMatrix3x4fv(location, 1, GL_TRUE, v); break;
        case GL_FLOAT_MAT4x3: if (need(12)) glUniformMatrix4x3fv(location, 1, GL_TRUE, v); break;
        case GL_FLOAT_MAT2x3: if (need(6)) glUniformMatrix2x3fv(location, 1, GL_TRUE, v); break;
        case GL_FLOAT_MAT3x2: if (need(6)) glUniformMatrix3x2fv(location, 1, GL_TRUE, v); break;
        case GL_FLOAT_MAT2x4: if (need(8)) glUniformMatrix2x4fv(location, 1, GL_TRUE, v); break;
        case GL_FLOAT_MAT4x2: if (need(8)) glUniformMatrix4x2fv(location, 1, GL_TRUE, v); break;
        case GL_INT:
        case GL_BOOL:
        case GL_SAMPLER_2D:
        case GL_SAMPLER_3D:
            if (need(1)) glUniform1i(location, static_cast<GLint>(v[0]));
            break;
        default: ADD_FAILURE() << uniform.name << ": no setter for GL type " << type; break;
        }
    }
}

} // namespace translatortest
