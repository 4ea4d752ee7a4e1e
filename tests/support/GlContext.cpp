/*
 * Opens a windowless OpenGL or OpenGL ES context through EGL, reads back what was drawn, and
 * writes it to PNG files. The context is made current on the constructing thread, and the free
 * functions that issue GL calls act on whichever context is current there. Setup failures throw,
 * while the read-back, image and shader helpers report failure through their return values or not
 * at all. The fixture ties one context to each test: SetUp builds it, and TearDown collects
 * leftover GL errors before destroying it.
 */
#include "support/GlContext.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace lumora::test {

namespace {

// Must run directly after the failing call, because eglGetError returns the status of the latest
// EGL call on this thread and resets it. A refused context might read "eglCreateContext failed
// (EGL error 0x3009)".
[[noreturn]] void fail(const char* call)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04x)", call, eglGetError());
    throw std::runtime_error(text);
}

EGLDisplay openDisplay()
{
    // An extension function need not be exported by the EGL library, so its address is looked up
    // at run time.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        fail("eglGetProcAddress(eglGetPlatformDisplayEXT)");
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        fail("eglGetPlatformDisplayEXT(surfaceless)");
    if (!eglInitialize(display, nullptr, nullptr))
        fail("eglInitialize");
    return display;
}

} // namespace

GlContext::GlContext(GlProfile profile, int width, int height)
    : profile_(profile), width_(width), height_(height)
{
    // Set before the display is initialised so that the driver finds them. Nothing unsets them, so
    // they also apply to contexts created later in the process.
    if (profile == GlProfile::Compat21) {
        setenv("MESA_GL_VERSION_OVERRIDE", "2.1", 1);
        setenv("MESA_GLSL_VERSION_OVERRIDE", "120", 1);
    }
    EGLDisplay display = openDisplay();
    display_ = display;

    const bool es = profile == GlProfile::Gles3;
    const EGLint configAttribs[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8,
        EGL_RENDERABLE_TYPE, es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT,
        EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // eglChooseConfig succeeds even when no configuration matches, so the count has to be checked
    // as well.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1)
        fail("eglChooseConfig");

    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display, config, surfaceAttribs);
    if (surface_ == EGL_NO_SURFACE)
        fail("eglCreatePbufferSurface");

    // eglCreateContext makes a context for the API bound to the thread, and EGL starts out with
    // OpenGL ES, so desktop GL must be bound first.
    if (!eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API))
        fail("eglBindAPI");

    std::vector<EGLint> contextAttribs;
    switch (profile) {
    case GlProfile::Core33:
        contextAttribs = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                          EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT};
        break;
    case GlProfile::Compatibility:
        contextAttribs = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT};
        break;
    case GlProfile::Compat21:
        contextAttribs = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1,
                          EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT};
        break;
    case GlProfile::Gles3:
        contextAttribs = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0};
        break;
    }
    // The cases above leave the list open; EGL reads attributes up to this terminator.
    contextAttribs.push_back(EGL_NONE);
    context_ = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs.data());
    if (context_ == EGL_NO_CONTEXT)
        fail("eglCreateContext");
    if (!eglMakeCurrent(display, surface_, surface_, context_))
        fail("eglMakeCurrent");
    glViewport(0, 0, width, height);
}

GlContext::~GlContext()
{
    if (!display_)
        return;
    // Released first because EGL puts off destroying a context or surface for as long as it is
    // current.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_)
        eglDestroyContext(display_, context_);
    if (surface_)
        eglDestroySurface(display_, surface_);
    // No eglTerminate: it unloads the driver, whose process-lifetime allocations would
    // then show up in LeakSanitizer with no module name to suppress them by.
    eglReleaseThread();
}

std::vector<uint8_t> GlContext::readPixels() const
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The width and height must be those of level 0: glGetTexImage writes the whole level whatever the
// buffer's size. It is a desktop GL call, absent from OpenGL ES. The caller's texture binding is
// put back, but the pack alignment stays at 1.
std::vector<uint8_t> readTexture(GLuint texture, int width, int height)
{
    std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 4);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return texels;
}

std::string GlContext::savePng(const std::string& name) const
{
    const std::string path = testOutputDir() + "/" + name;
    const auto pixels = readPixels();
    return writePng(path, pixels.data(), width_, height_) ? path : std::string();
}

std::string testOutputDir()
{
    const char* dir = std::getenv("LUMORA_TEST_OUTPUT");
    // An empty variable counts as unset. A folder that cannot be created raises no error here; it
    // shows later, when writing the image fails.
    std::string path = dir && *dir ? dir : LUMORA_TEST_OUTPUT_DEFAULT;
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    return path;
}

bool writePng(const std::string& path, const uint8_t* rgba, int width, int height)
{
    // Top row first and opaque: items such as the filters leave alpha 0 in the
    // framebuffer, which would show as a blank image.
    const size_t stride = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> image(stride * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Mirrors the row order: with height 360, source row 0 lands in row 359 and source row 359
        // in row 0.
        uint8_t* row = &image[static_cast<size_t>(height - 1 - y) * stride];
        std::memcpy(row, rgba + static_cast<size_t>(y) * stride, stride);
        for (size_t x = 3; x < stride; x += 4)
            row[x] = 255;
    }
    return stbi_write_png(path.c_str(), width, height, 4, image.data(), static_cast<int>(stride)) != 0;
}

std::string glErrors()
{
    std::string errors;
    // Each glGetError call clears one flag, so several may be waiting. The bound ends the loop
    // even if errors keep coming. Two errors read as "0x0500 0x0502".
    for (int i = 0; i < 32; ++i) {
        GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            break;
        char text[32];
        std::snprintf(text, sizeof text, "%s0x%04x", errors.empty() ? "" : " ", error);
        errors += text;
    }
    return errors;
}

void GlTest::SetUp()
{
    // Built here and not in a constructor, where the virtual calls would not reach a derived
    // fixture's overrides.
    context_ = std::make_unique<GlContext>(profile(), contextWidth(), contextHeight());
}

void GlTest::TearDown()
{
    // Needs the context still current. EXPECT rather than ASSERT lets the reset below run after a
    // mismatch.
    EXPECT_EQ(glErrors(), "") << "GL errors left when the test ended";
    context_.reset();
}

// The caller owns the returned program. Log text is appended, never cleared, and log may be null.
GLuint buildProgram(const char* vertexSource, const char* fragmentSource, std::string* log)
{
    auto compile = [log](GLenum type, const char* source) -> GLuint {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint ok = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char text[4096] = {};
            glGetShaderInfoLog(shader, sizeof text, nullptr, text);
            if (log)
                *log += text;
            glDeleteShader(shader);
            return 0;
        }
        return shader;
    };
    GLuint vs = compile(GL_VERTEX_SHADER, vertexSource);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
    // Both stages are compiled before this check, so the log can hold the errors of both.
    // glDeleteShader ignores 0.
    if (!vs || !fs) {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Attached shaders are only marked here; GL frees them along with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char text[4096] = {};
        glGetProgramInfoLog(program, sizeof text, nullptr, text);
        if (log)
            *log += text;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

} // namespace lumora::test
