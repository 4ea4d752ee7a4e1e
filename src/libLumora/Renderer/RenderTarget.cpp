// Framebuffer objects over single textures, and the scope that draws into one.
#include "Renderer/RenderTarget.hpp"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Supported() reads this switch and the constructor asks Supported(), so it acts only when a
// target is made: one already complete keeps its framebuffer.
bool copyPathForced = false;

// `name` as a whole word of the space-separated extension list.
bool hasExtension(const char* list, const char* name)
{
    const size_t length = std::strlen(name);
    // A hit inside a longer name does not end the search: for GL_X in "GL_X_Y GL_X" the first hit
    // fails because '_' follows it, and the second is accepted. Testing at == list first keeps
    // at[-1] from reading before the string.
    for (const char* at = list; (at = std::strstr(at, name)) != nullptr; at += length) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends)
            return true;
    }
    return false;
}

} // namespace

bool RenderTarget::Supported()
{
    if (copyPathForced)
        return false;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version == nullptr)
        return false;
    // "OpenGL ES 3.0 Mesa ..." or "3.3 (Core Profile) Mesa ..." / "2.1 Mesa ...".
    if (std::strncmp(version, "OpenGL ES ", 10) == 0)
        return std::atoi(version + 10) >= 2;
    // atoi stops at the point, so "3.3 (Core Profile)" gives 3 and passes here, while "2.1 Mesa"
    // gives 2 and goes on to the extension list.
    if (std::atoi(version) >= 3)
        return true;
    // Below 3.0 the extension list is one string (it is no query in core profiles).
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions != nullptr && hasExtension(extensions, "GL_ARB_framebuffer_object");
}

void RenderTarget::forceCopyPath(bool on)
{
    copyPathForced = on;
}

RenderTarget::RenderTarget(GLuint texture)
{
    if (texture == 0 || !Supported())
        return;
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    // The old binding returns before any deletion, since deleting a bound framebuffer would switch
    // drawing to framebuffer 0.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &fbo_);
        fbo_ = 0;
    }
}

RenderTarget::~RenderTarget()
{
    if (fbo_ != 0)
        glDeleteFramebuffers(1, &fbo_);
}

RenderTarget::RenderTarget(RenderTarget&& other) noexcept : fbo_(std::exchange(other.fbo_, 0)) {}

RenderTarget& RenderTarget::operator=(RenderTarget&& other) noexcept
{
    // Without this test a self-move would delete the framebuffer and keep its dead name.
    if (this != &other) {
        if (fbo_ != 0)
            glDeleteFramebuffers(1, &fbo_);
        fbo_ = std::exchange(other.fbo_, 0);
    }
    return *this;
}

ScopedRenderTarget::ScopedRenderTarget(const RenderTarget& target)
{
    if (!target.complete())
        return;
    // Scopes may nest: each one remembers the binding it found, and destruction in reverse order
    // unwinds them.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer());
    active_ = true;
}

ScopedRenderTarget::~ScopedRenderTarget()
{
    if (active_)
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous_));
}
