// SDLLumora: opens the window and GL context, finds the configuration (or builds
// settings of its own), runs the engine at the configured frame rate until a quit is
// asked for, and tears everything down in the order the engine needs. Exit status 1
// after a normal quit; 2 when SDL, the window or the GL context cannot be had.
#include "ConfigFile.hpp"
#include "ConfigLookup.hpp"
#include "LumoraSDL.hpp"
#include "PrintableText.hpp"
#include "RecordingFiles.hpp"
#include "RegularFile.hpp"
#include "StartupChecks.hpp"
#include "StartupSettings.hpp"

#include <SDL.h>
#include <GL/gl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char kDataDir[] = "/usr/local/share/Lumora";
constexpr int kStartupFailed = 2;

int startupFailed(const char* call)
{
    SDL_LogCritical(SDL_LOG_CATEGORY_APPLICATION, "%s failed: %s", call, SDL_GetError());
    std::fprintf(stderr, "SDLLumora cannot start: %s failed: %s\n", call, SDL_GetError());
    return kStartupFailed;
}

const char* glString(GLenum name)
{
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "(unknown)";
}

// Refresh rates of the displays whose current mode can be read.
std::vector<int> refreshRates()
{
    std::vector<int> rates;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetCurrentDisplayMode(i, &mode) == 0)
            rates.push_back(mode.refresh_rate);
    }
    return rates;
}

std::string basePath()
{
    char* base = SDL_GetBasePath();
    if (!base)
        return "./";
    std::string path = base;
    SDL_free(base);
    return path;
}

// `unreadable`: a configuration file is there but cannot be read (and that was said).
LumoraSDL* builtInApp(int drawW, int drawH, bool unreadable)
{
    const std::string dataDir = basePath();
    if (unreadable)
        SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION,
                    "Config file cannot be read, using built-in settings. Data directory=%s\n",
                    printableText(dataDir).c_str());
    else
        SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Config file not found, using built-in settings. Data directory=%s\n",
                    printableText(dataDir).c_str());
    return new LumoraSDL(builtInSettings(drawW, drawH, fpsFromRefreshRates(refreshRates()), dataDir), 0);
}

// The application object from the configuration file, or from the built-in settings
// when there is none or it cannot be read.
LumoraSDL* configuredApp(const std::string& configPath, int drawW, int drawH)
{
    if (configPath.empty()) {
        // The lookup passed over a working folder's file it could not use and said why:
        // that is no missing file.
        const std::string userPath = Recording::workingDirectory() + "/config.inp";
        return builtInApp(drawW, drawH, !configFileProblem(userPath).empty());
    }
    if (isReadableRegularFile(configPath)) {
        try {
            LumoraSDL* app = new LumoraSDL(configPath, 0);
            SDL_Log("Using config from %s", printableText(configPath).c_str());
            return app;
        } catch (const ConfigFile::file_not_found&) {
        }
    }
    const std::string problem = configFileProblem(configPath);
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Cannot read the configuration file %s: %s; using built-in settings",
                printableText(configPath).c_str(), problem.empty() ? "it cannot be opened" : problem.c_str());
    return builtInApp(drawW, drawH, true);
}

} // namespace

int main(int /*argc*/, char** /*argv*/)
{
    // Under a file-size limit (ulimit -f) a write past it raises SIGXFSZ, which ends the
    // program mid-write. Ignored, the write fails with EFBIG instead: the recorder stops
    // with a message and a whole frame list, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return startupFailed("SDL_Init(SDL_INIT_VIDEO)");
    // Without audio the visualizer still runs, on generated audio.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "SDL audio is not available (%s): using simulated audio",
                    SDL_GetError());

    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
        SDL_LogWarn(SDL_LOG_CATEGORY_VIDEO, "SDL_GetDisplayUsableBounds failed: %s", SDL_GetError());
        usable = SDL_Rect{0, 0, 1280, 720};
    }

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);

    SDL_Window* window = SDL_CreateWindow("Lumora", 0, 0, usable.w, usable.h,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window)
        return startupFailed("SDL_CreateWindow");
    int drawW = 0, drawH = 0;
    SDL_GL_GetDrawableSize(window, &drawW, &drawH);

    SDL_GLContext glContext = SDL_GL_CreateContext(window);
    if (!glContext)
        return startupFailed("SDL_GL_CreateContext");
    SDL_Log("GL_VERSION: %s", glString(GL_VERSION));
    SDL_Log("GL_SHADING_LANGUAGE_VERSION: %s", glString(GL_SHADING_LANGUAGE_VERSION));
    SDL_Log("GL_VENDOR: %s", glString(GL_VENDOR));

    SDL_SetWindowTitle(window, "Lumora Visualizer");
    if (SDL_GL_MakeCurrent(window, glContext) != 0)
        return startupFailed("SDL_GL_MakeCurrent");
    if (SDL_GL_SetSwapInterval(-1) == -1)
        SDL_GL_SetSwapInterval(1);

    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Using data directory: %s\n", kDataDir);
    LumoraSDL* app = configuredApp(getConfigFilePath(kDataDir), drawW, drawH);

    const std::string presetProblem = presetPathProblem(app->settings().presetPath, app->getPlaylistSize());
    if (!presetProblem.empty())
        SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", printableText(presetProblem).c_str());

    std::cout << "WIDTH = " << app->settings().windowWidth << std::endl;

    const WindowFit fit = fitWindow(app->settings().windowWidth, app->settings().windowHeight, drawW, drawH);
    if (fit.change) {
        SDL_SetWindowSize(window, fit.w, fit.h);
        SDL_SetWindowPosition(window, fit.x, fit.y);
    }

    app->setHelpText(helpText());
    app->init(window, &glContext, false);
    if (app->openAudioInput() == 1)
        app->beginAudioCapture();
    std::printf("fps: %d\n", app->settings().fps);
    std::fflush(stdout);

    const int budget = frameBudgetMs(app->settings().fps);
    Uint32 start = SDL_GetTicks();
    while (!app->done) {
        app->renderFrame();
        if (app->fakeAudio)
            app->addFakePCM();
        app->pollEvent();
        const Uint32 elapsed = SDL_GetTicks() - start;
        if (static_cast<Uint32>(budget) > elapsed)
            SDL_Delay(budget - elapsed);
        start = SDL_GetTicks();
    }

    app->endAudioCapture();
    delete app; // while the GL context is current: the engine releases its GL objects
    SDL_GL_DeleteContext(glContext);
    return 1;
}
