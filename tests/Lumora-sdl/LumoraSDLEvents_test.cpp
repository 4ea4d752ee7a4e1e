// Events pushed into a running front end (offscreen window, real GL context): quit and
// the quit key, resizing, the wheel, search text, the mouse and the modifier latch.
#include "LumoraSDL.hpp"

#include "Renderer/Renderer.hpp"
#include "support/EngineHarness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The front end with the engine state a test looks at, and every switch attempt recorded.
class TestApp : public LumoraSDL {
public:
    using LumoraSDL::LumoraSDL;
    Renderer& view() { return *renderer; }
    void presetSwitchedEvent(bool hardCut, size_t index) const override
    {
        LumoraSDL::presetSwitchedEvent(hardCut, index);
        attempts.push_back(static_cast<int>(index));
    }
    void presetSwitchFailedEvent(bool, unsigned int index, const std::string&) const override
    {
        attempts.push_back(static_cast<int>(index));
    }
    mutable std::vector<int> attempts;
};

class FrontEndEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO), 0) << SDL_GetError();
        window = SDL_CreateWindow("Lumora", 0, 0, 640, 360, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
        Lumora::Settings s;
        s.meshX = 16;
        s.meshY = 12;
        s.windowWidth = 640;
        s.windowHeight = 360;
        s.shuffleEnabled = false;
        app = std::make_unique<TestApp>(s, Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
        for (int i = 0; i < 3; ++i)
            app->addPresetURL(folder.addPreset("p" + std::to_string(i)), "preset " + std::to_string(i), {3, 3});
        app->init(window, &context, false);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    void TearDown() override
    {
        // As the program does: the window stays and SDL is not shut down, since
        // unloading the GL driver would leave its one-time allocations unnamed for the
        // leak checker. Each test runs in a process of its own.
        app.reset();
        if (context)
            SDL_GL_DeleteContext(context);
    }

    // A key press, or with `repeat` one of the presses SDL sends while the key is held.
    void key(SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        e.key.windowID = SDL_GetWindowID(window);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        app->pollEvent();
    }

    void mouse(Uint8 button)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = button;
        e.button.state = SDL_PRESSED;
        e.button.windowID = SDL_GetWindowID(window);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        app->pollEvent();
        e.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        app->pollEvent();
    }

    lumora::test::PresetFolder folder;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::unique_ptr<TestApp> app;
};

TEST_F(FrontEndEvents, QuitEventAndQuitKey)
{
    key(SDLK_q, KMOD_RCTRL); // right Control is not the command modifier
    EXPECT_FALSE(app->done);
    key(SDLK_q);
    EXPECT_FALSE(app->done);
    key(SDLK_q, KMOD_LCTRL);
    EXPECT_TRUE(app->done);

    app->done = false;
    key(SDLK_q, KMOD_RGUI);
    EXPECT_TRUE(app->done);

    app->done = false;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    app->pollEvent();
    EXPECT_TRUE(app->done);
}

TEST_F(FrontEndEvents, ResizeResizesTheEngine)
{
    SDL_SetWindowSize(window, 800, 450);
    app->pollEvent();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    ASSERT_EQ(w, 800);
    EXPECT_EQ(app->width, 800);
    EXPECT_EQ(app->height, 450);
    EXPECT_EQ(app->settings().windowWidth, 800);
    EXPECT_EQ(app->settings().windowHeight, 450);

    // A size of 0 or less is no size.
    app->resize(0, 300);
    EXPECT_EQ(app->width, 800);
    EXPECT_EQ(app->settings().windowHeight, 450);
    app->renderFrame(); // the engine still draws at the size it has
}

TEST_F(FrontEndEvents, WheelStepsThroughThePlaylistAndIsNoKey)
{
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1; // up: previous (from no entry shown: the last)
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);
    app->pollEvent();
    wheel.wheel.y = -1; // down: next (from the last: the first)
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);
    app->pollEvent();
    wheel.wheel.y = 0;
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);
    app->pollEvent();
    EXPECT_EQ(app->attempts, (std::vector<int>{2, 0}));
    EXPECT_FALSE(app->view().showsearch);
    EXPECT_FALSE(app->done);
}

TEST_F(FrontEndEvents, ReturnOpensTheSearchAndTextFillsIt)
{
    key(SDLK_RETURN);
    EXPECT_TRUE(app->view().showsearch);
    EXPECT_TRUE(SDL_IsTextInputActive());

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = SDL_GetWindowID(window);
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "set 2");
    ASSERT_EQ(SDL_PushEvent(&text), 1);
    app->pollEvent();
    EXPECT_EQ(app->view().searchText(), "set 2");
    ASSERT_FALSE(app->view().m_presetList.empty());
    EXPECT_EQ(app->view().m_presetList.front().name, "preset 2");

    // Letters typed into the search still reach the engine, but its guarded keys wait.
    const bool help = app->view().showhelp;
    key(SDLK_h);
    EXPECT_EQ(app->view().showhelp, help);

    key(SDLK_BACKSPACE);
    EXPECT_EQ(app->view().searchText(), "set ");
    key(SDLK_ESCAPE);
    EXPECT_FALSE(app->view().showsearch);
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(FrontEndEvents, MouseDropsAndRemovesTouchWaveforms)
{
    mouse(SDL_BUTTON_LEFT);
    ASSERT_EQ(app->view().waveformList.size(), 1u);
    EXPECT_FALSE(app->mouseDown);

    // A command-modified key latches: the next right click removes every waveform.
    app->view().touch(0.9f, 0.1f, 0, 1);
    key(SDLK_a, KMOD_LCTRL);
    EXPECT_TRUE(app->modifierLatch);
    mouse(SDL_BUTTON_RIGHT);
    EXPECT_TRUE(app->view().waveformList.empty());
    EXPECT_FALSE(app->modifierLatch);

    // Without the latch a right click removes only what is under the pointer.
    app->view().touch(0.9f, 0.1f, 0, 1);
    mouse(SDL_BUTTON_RIGHT);
    EXPECT_EQ(app->view().waveformList.size(), 1u);
}

TEST_F(FrontEndEvents, FrontEndKeys)
{
    const bool locked = app->isPresetLocked();
    key(SDLK_SPACE);
    EXPECT_NE(app->isPresetLocked(), locked);

    key(SDLK_m, KMOD_LCTRL); // next monitor: one display, nothing happens, no menu
    EXPECT_FALSE(app->view().showmenu);
    key(SDLK_m);
    EXPECT_TRUE(app->view().showmenu);

    const bool fps = app->view().showfps;
    key(SDLK_i); // i alone: the engine's fps display
    EXPECT_NE(app->view().showfps, fps);
    // No capture device was opened: the next input is generated audio, never a device
    // without a name; the fps display stays.
    key(SDLK_i, KMOD_LCTRL);
    EXPECT_NE(app->view().showfps, fps);
    EXPECT_TRUE(app->fakeAudio);
    EXPECT_EQ(app->view().m_toastMessage, "No audio capture devices found: using simulated audio");
}

TEST_F(FrontEndEvents, HeldTogglesActOnceAndHeldSteppingKeysRepeat)
{
    lumora::test::TempDir work("held-keys"); // recordings go below the working folder
    const fs::path before = fs::current_path();
    fs::current_path(work.path());
    setenv("PWD", work.path().c_str(), 1);
    app->numAudioDevices = 3; // each switch of the audio input moves on by one

    Renderer& r = app->view();
    const auto attempts = [&] { return double(app->attempts.size()); };
    const auto sensitivity = [&] { return double(app->settings().beatSensitivity); };
    // A toggle flips its probe once per press, however long it is held; a stepping key
    // moves it by `step` at the press and at every repeat.
    constexpr double kToggle = 0;
    struct Case {
        const char* name;
        SDL_Keycode sym;
        Uint16 mod;
        std::function<double()> probe;
        double step;
        bool menu = false; // with the preset menu shown
    } cases[] = {
        {"0 recording", SDLK_0, KMOD_NONE, [&] { return double(app->settings().wantToWrite); }, kToggle},
        {"Space lock", SDLK_SPACE, KMOD_NONE, [&] { return double(app->isPresetLocked()); }, kToggle},
        {"l lock", SDLK_l, KMOD_NONE, [&] { return double(app->isPresetLocked()); }, kToggle},
        {"a correction", SDLK_a, KMOD_NONE, [&] { return double(r.correction); }, kToggle},
        {"i fps", SDLK_i, KMOD_NONE, [&] { return double(r.showfps); }, kToggle},
        {"F5 fps", SDLK_F5, KMOD_NONE, [&] { return double(r.showfps); }, kToggle},
        {"F1 help", SDLK_F1, KMOD_NONE, [&] { return double(r.showhelp); }, kToggle},
        {"h help", SDLK_h, KMOD_NONE, [&] { return double(r.showhelp); }, kToggle},
        {"F2 title", SDLK_F2, KMOD_NONE, [&] { return double(r.showtitle); }, kToggle},
        {"F3 preset name", SDLK_F3, KMOD_NONE, [&] { return double(r.showpreset); }, kToggle},
        {"F4 statistics", SDLK_F4, KMOD_NONE, [&] { return double(r.showstats); }, kToggle},
        {"s studio", SDLK_s, KMOD_NONE, [&] { return double(r.studio); }, kToggle},
        {"m menu", SDLK_m, KMOD_NONE, [&] { return double(r.showmenu); }, kToggle},
        {"M menu", SDLK_m, KMOD_LSHIFT, [&] { return double(r.showmenu); }, kToggle},
        {"y shuffle", SDLK_y, KMOD_NONE, [&] { return double(app->settings().shuffleEnabled); }, kToggle},
        {"Return search", SDLK_RETURN, KMOD_NONE, [&] { return double(r.showsearch); }, kToggle},
        {"Ctrl+F full screen", SDLK_f, KMOD_LCTRL, [&] { return double(app->fullscreen); }, kToggle},
        {"Ctrl+S stretch", SDLK_s, KMOD_LCTRL, [&] { return double(app->stretched); }, kToggle},
        {"n next", SDLK_n, KMOD_NONE, attempts, 1},
        {"N soft next", SDLK_n, KMOD_LSHIFT, attempts, 1},
        {"p previous", SDLK_p, KMOD_NONE, attempts, 1},
        {"r random", SDLK_r, KMOD_NONE, attempts, 1},
        {"Up sensitivity", SDLK_UP, KMOD_NONE, sensitivity, 0.05},
        {"Down sensitivity", SDLK_DOWN, KMOD_NONE, sensitivity, -0.05},
        {"Page Down", SDLK_PAGEDOWN, KMOD_NONE, attempts, 1, true},
        {"Page Up", SDLK_PAGEUP, KMOD_NONE, attempts, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.menu)
            key(SDLK_m);
        ASSERT_EQ(r.showmenu, c.menu);
        const double start = c.probe();
        key(c.sym, c.mod);
        key(c.sym, c.mod, true);
        if (c.step == kToggle) {
            EXPECT_EQ(std::fabs(c.probe() - start), 1.0);
            key(c.sym, c.mod); // the next press flips it back
            EXPECT_EQ(c.probe(), start);
        } else {
            EXPECT_NEAR(c.probe() - start, 2 * c.step, 1e-5);
        }
        if (c.menu)
            key(SDLK_m);
    }

    // Switching the audio input is no toggle, but a held key still moves on only once.
    key(SDLK_i, KMOD_LCTRL);
    key(SDLK_i, KMOD_LCTRL, true);
    EXPECT_EQ(app->toggleIndex, 1u);
    key(SDLK_i, KMOD_LCTRL);
    EXPECT_EQ(app->toggleIndex, 2u);

    app->numAudioDevices = 0;
    fs::current_path(before);
}

TEST_F(FrontEndEvents, RenderToTextureShowsTheQuadInTheMiddle)
{
    app->init(window, &context, true);
    ASSERT_NE(app->programName, 0u);
    ASSERT_NE(app->textureName, 0u);
    std::vector<uint8_t> rgba(640 * 360 * 4);
    for (int i = 0; i < 40; ++i) {
        app->Lumora::renderFrame(); // the idle preset into the texture target
        app->renderTexture();
    }
    glReadPixels(0, 0, 640, 360, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    auto lit = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = &rgba[(size_t(y) * 640 + x) * 4];
                n += p[0] > 8 || p[1] > 8 || p[2] > 8;
            }
        return n;
    };
    // The quad spans about a third of the window around its centre.
    EXPECT_GT(lit(200, 110, 440, 250), 1000) << "no picture on the quad";
    EXPECT_EQ(lit(0, 0, 20, 20), 0) << "the quad does not reach the corners";
    EXPECT_EQ(lit(620, 340, 640, 360), 0);
}

TEST_F(FrontEndEvents, ThePresetNameIsLoggedAndTitledWithoutControlBytes)
{
    app->addPresetURL(folder.addPreset("named"), "bell\a\x1b" "c", {3, 3});
    testing::internal::CaptureStderr();
    app->selectPreset(3);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(app->attempts, (std::vector<int>{3}));
    EXPECT_NE(err.find("Displaying preset: bell\\x07\\x1bc\n"), std::string::npos) << err;
    EXPECT_EQ(err.find_first_of("\a\x1b"), std::string::npos);
    // The title reads as the log does; a name without control bytes stays as it is.
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Lumora \xE2\x9E\xAB bell\\x07\\x1bc");
    app->selectPreset(1);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Lumora \xE2\x9E\xAB preset 1");
}

} // namespace
