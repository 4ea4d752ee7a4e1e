// Headless OpenGL for tests: a real context on Mesa (llvmpipe) through EGL's surfaceless
// platform, with a pbuffer as default framebuffer so glReadPixels and glCopyTexSubImage2D
// work exactly as on a window. No X server needed.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumora::test {

enum class GlProfile {
    Core33,        // 3.3 core: the default; catches draws without a vertex array
    Compatibility, // highest compatibility context Mesa offers
    Compat21,      // compatibility 2.1 with GLSL 1.20 (sets the Mesa version overrides)
    Gles3,         // OpenGL ES 3
};

class GlContext {
public:
    // Creates the context and makes it current. Throws std::runtime_error naming the
    // failed EGL call. Compat21 must be created before any other context in the process.
    GlContext(GlProfile profile, int width, int height);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    GlProfile profile() const { return profile_; }

    // The default framebuffer as RGBA8, bottom row first (GL order).
    std::vector<uint8_t> readPixels() const;

    // Writes the default framebuffer to a PNG (top row first, as a person expects) in the
    // test output folder; returns the full path written, empty on failure.
    std::string savePng(const std::string& name) const;

private:
    GlProfile profile_;
    int width_;
    int height_;
    void* display_ = nullptr;
    void* surface_ = nullptr;
    void* context_ = nullptr;
};

// Level 0 of a 2D texture as RGBA8, bottom row first (GL order); a texture without alpha
// reads alpha 255.
std::vector<uint8_t> readTexture(GLuint texture, int width, int height);

// Drains glGetError and names every error found; empty when there was none.
std::string glErrors();

// Folder where tests write images for people to look at (created on demand).
std::string testOutputDir();

// Writes RGBA8 pixels (bottom row first) to PNG flipped to top row first, with alpha
// 255 so that what the framebuffer holds in colour shows whatever its alpha.
bool writePng(const std::string& path, const uint8_t* rgba, int width, int height);

// Fixture: a fresh context per test (each test runs in its own process under CTest) and
// a GL error check when the test ends. Override profile()/size to change the context.
class GlTest : public ::testing::Test {
protected:
    virtual GlProfile profile() const { return GlProfile::Core33; }
    virtual int contextWidth() const { return 256; }
    virtual int contextHeight() const { return 256; }

    void SetUp() override;
    void TearDown() override;

    GlContext& gl() { return *context_; }

private:
    std::unique_ptr<GlContext> context_;
};

// Compiles and links a program from vertex and fragment text; on failure returns 0 and
// puts the info log in *log.
GLuint buildProgram(const char* vertexSource, const char* fragmentSource, std::string* log);

} // namespace lumora::test
