// The front end's window: binding it at start-up, drawing and presenting frames, the
// render-to-texture quad, full screen, monitor switching, stretching and the title.
#include "LumoraSDL.hpp"

#include "DisplayGeometry.hpp"
#include "PrintableText.hpp"

#include "Renderer/DrawUtil.hpp"
#include "Renderer/Renderer.hpp"
#include "Renderer/ShaderEngine.hpp"
#include "Renderer/StaticGlShaders.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Frames drawn by renderTexture: the quad's animation clock.
int quadFrame = 0;

// Triangle strip of (x, y, u, v).
const float kQuad[4][4] = {
    {-0.8f, -0.8f, 0.0f, 0.0f},
    {-0.8f, 0.8f, 0.0f, 1.0f},
    {0.8f, -0.8f, 1.0f, 0.0f},
    {0.8f, 0.8f, 1.0f, 1.0f},
};

// A display whose bounds cannot be read is logged and left out, so the list can be shorter than
// SDL's count, or empty. Callers must test an index against its size.
std::vector<SDL_Rect> displayBounds()
{
    std::vector<SDL_Rect> bounds;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) == 0)
            bounds.push_back(r);
        else
            SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "SDL_GetDisplayBounds(%d) failed: %s", i, SDL_GetError());
    }
    return bounds;
}

} // namespace

// Needs a current GL context, since it sizes the renderer and may compile shaders. Without
// `toTexture` it stops before the quad is built, and the program, buffer and vertex array stay 0,
// which the destructor takes as nothing to delete.
void LumoraSDL::init(SDL_Window* w, SDL_GLContext* context, bool toTexture)
{
    window = w;
    glContext = context;
    // The window need not have the engine's size: one asked for beyond the screen keeps
    // the size the window system allows, and no resize event tells of it.
    int drawW = 0, drawH = 0;
    SDL_GL_GetDrawableSize(window, &drawW, &drawH);
    if (drawW > 0 && drawH > 0) {
        const int wantW = settings().windowWidth, wantH = settings().windowHeight;
        if (drawW < wantW || drawH < wantH)
            SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "The window is %dx%d, not the configured %dx%d: drawing at %dx%d",
                        drawW, drawH, wantW, wantH, drawW, drawH);
        width = drawW;
        height = drawH;
    }
    Lumora_resetGL(width, height);
    renderToTexture = toTexture;
    if (!renderToTexture)
        return;

    const auto shaders = StaticGlShaders::Get();
    programName = ShaderEngine::CompileShaderProgram(shaders->GetV2fC4fT2fVertexShader(),
                                                     shaders->GetV2fC4fT2fFragmentShader(), "v2f_c4f_t2f");
    textureName = initRenderToTexture();

    glGenBuffers(1, &vbo);
    glGenVertexArrays(1, &vao);
    // The vertex array has to be bound while the layout is set, because it records the attribute
    // pointers together with the buffer they read. That is why renderTexture binds only `vao` to
    // draw.
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_DYNAMIC_DRAW);
    RenderUtil::positionTexLayout();
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The order matters: the engine draws into the back buffer, renderTexture copies that picture and
// replaces it with the quad, and only then is the buffer shown.
void LumoraSDL::renderFrame()
{
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Lumora::renderFrame();
    if (renderToTexture)
        renderTexture();
    SDL_GL_SwapWindow(window);
}

void LumoraSDL::renderTexture()
{
    // The animation advances per drawn frame, not by time, so the quad moves faster at a higher
    // frame rate.
    const double f = ++quadFrame;

    // The engine drew its frame into the texture-size corner of the back buffer; nothing
    // else puts it into the target, so the quad would show an empty texture.
    glBindTexture(GL_TEXTURE_2D, textureName);
    GLint texW = 0, texH = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texW);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texH);
    // Copies from the lower left corner. Taking the smaller of the two sizes keeps the copy inside
    // the texture; a larger region is a GL error and would copy nothing.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, std::min(texW, renderer->texsizeX),
                        std::min(texH, renderer->texsizeY));
    glBindTexture(GL_TEXTURE_2D, 0);

    // Wipes the engine's picture from the back buffer so that only the quad shows, so it must come
    // after the copy above.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, settings().windowWidth, settings().windowHeight);
    glUseProgram(programName);
    glUniform1i(glGetUniformLocation(programName, "texture_sampler"), 0);

    // Perspective with focal scale 2, near 2, far 10.
    const glm::mat4 projection(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1.5f, -1, 0, 0, -5, 0);
    // The centre sways between -1 and 1 in x and y, while z runs from -7 to -3 (2 * sin - 5),
    // which keeps it between the near plane at 2 and the far plane at 10.
    glm::mat4 modelView = glm::translate(
        glm::mat4(1.0f), glm::vec3(static_cast<float>(std::cos(f * 0.023)), static_cast<float>(std::cos(f * 0.017)),
                                   static_cast<float>(2 * std::sin(f * 0.022) - 5)));
    // The constant 1 in z keeps the axis from ever being the zero vector, which glm::rotate could
    // not normalise.
    const glm::vec3 axis(static_cast<float>(std::sin(f * 0.0017)), static_cast<float>(std::sin(f * 0.0032)), 1.0f);
    // The angle swings between -360 and 360 degrees, converted to radians, so the spin slows,
    // stops and reverses instead of running on.
    modelView = glm::rotate(modelView, static_cast<float>(std::sin(f * 0.0043) * 360 * 0.017453292), axis);
    // Applied right to left: the quad is rotated, moved, then projected. With the centre at z =
    // -5, clip z is 7.5 - 5 = 2.5 and w is 5, giving a depth of 0.5.
    const glm::mat4 transformation = projection * modelView;
    glUniformMatrix4fv(glGetUniformLocation(programName, "vertex_transformation"), 1, GL_FALSE,
                       glm::value_ptr(transformation));

    glEnable(GL_DEPTH_TEST);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textureName);
    glBindSampler(0, 0); // a sampler the frame left on unit 0 would override the texture's filtering
    // The quad's vertices carry only position and texture coordinates, so attribute 1 gets one
    // constant value for all four corners.
    glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
}

// When the desktop mode cannot be read, window and renderer both keep their size. Otherwise the
// renderer is resized at once, without waiting for the window event that pollEvent handles.
void LumoraSDL::maximize()
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        SDL_Log("SDL_GetDesktopDisplayMode failed: %s", SDL_GetError());
        return;
    }
    SDL_SetWindowSize(window, mode.w, mode.h);
    resize(mode.w, mode.h);
}

// The window takes the desktop size before either switch: going in, SDL picks the full-screen mode
// from the window's size; coming out, the window is left at desktop size.
void LumoraSDL::toggleFullScreen()
{
    maximize();
    if (fullscreen) {
        SDL_SetWindowFullscreen(window, 0);
        fullscreen = false;
        SDL_ShowCursor(SDL_ENABLE);
    } else {
        SDL_ShowCursor(SDL_DISABLE);
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
        fullscreen = true;
    }
}

void LumoraSDL::nextMonitor()
{
    if (SDL_GetNumVideoDisplays() <= 1)
        return;
    const std::vector<SDL_Rect> bounds = displayBounds();
    const int next = nextDisplayIndex(SDL_GetWindowDisplayIndex(window), static_cast<int>(bounds.size()));
    // With an empty list the next index is 0, and 0 >= 0 returns here before bounds[next] is read.
    if (next >= static_cast<int>(bounds.size()))
        return;
    const SDL_Rect& target = bounds[next];
    SDL_SetWindowPosition(window, target.x, target.y);
    SDL_SetWindowSize(window, target.w, target.h);
}

// Two 1920x1080 displays side by side, the left one at x = -1920, give minX -1920 and maxRight
// 1920: a 3840x1080 window at (-1920, 0). The renderer follows through the size event in
// pollEvent.
void LumoraSDL::stretchMonitors()
{
    if (SDL_GetNumVideoDisplays() <= 1)
        return;
    const SDL_Rect all = stretchedBounds(displayBounds());
    SDL_SetWindowPosition(window, all.x, all.y);
    SDL_SetWindowSize(window, all.w, all.h);
}

void LumoraSDL::resize(unsigned int w, unsigned int h)
{
    applyDrawableSize(static_cast<int>(w), static_cast<int>(h));
}

// Shared by resize and the window events. Ignoring empty sizes keeps the last usable one, so a
// zero never reaches the renderer or the mouse scaling in pollEvent, which divides by width and
// height.
void LumoraSDL::applyDrawableSize(int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    width = w;
    height = h;
    std::printf("Resized window to %dx%d\n", width, height);
    Lumora_resetGL(width, height);
}

void LumoraSDL::setHelpText(const std::string& helpText)
{
    Lumora::setHelpText(helpText);
}

// The index is used only when selectedPresetIndex reports success; the initial 0 does not stand
// for the first preset.
std::string LumoraSDL::getActivePresetName()
{
    unsigned int index = 0;
    if (selectedPresetIndex(index))
        return getPresetName(index);
    return "";
}

void LumoraSDL::presetSwitchedEvent(bool /*hardCut*/, size_t index) const
{
    const std::string name = printableText(getPresetName(index)); // the title too: no raw control bytes
    SDL_Log("Displaying preset: %s\n", name.c_str());
    // SDL takes window titles as UTF-8, so the arrow is spelled out as its three bytes.
    const std::string title = "Lumora \xE2\x9E\xAB " + name; // U+27AB
    SDL_SetWindowTitle(window, title.c_str());
}
