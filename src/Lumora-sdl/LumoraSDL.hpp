// The desktop program's application object: the engine with an SDL window and GL
// context, keyboard and mouse input, window modes and audio capture (or generated audio
// when there is no capture device). Main thread only, except the capture callback,
// which SDL runs on its audio thread.
#pragma once

#include "Lumora.hpp"

#include <SDL.h>
#include <GL/gl.h>

#include <cstdint>
#include <string>

class LumoraSDL : public Lumora {
public:
    // The engine from a configuration file or a settings record (flags as the engine's),
    // with every front-end flag off and width / height the engine's window size.
    LumoraSDL(Lumora::Settings settings, int flags);
    LumoraSDL(std::string configFile, int flags);
    ~LumoraSDL() override;

    // ---- Window and frame (LumoraSDLWindow.cpp) ----

    // Keeps the window and where `main` holds the context, takes the window's drawable
    // size as width x height (kept when SDL reports none; a warning when it is smaller
    // than the engine's configured size), sizes the renderer to it and, with
    // `renderToTexture`, builds the spinning-quad display.
    void init(SDL_Window* window, SDL_GLContext* glContext, bool renderToTexture);
    // One displayed frame: clear, the engine's frame, the quad when on, swap.
    void renderFrame();
    // Draws the engine's render-to-texture output as a textured quad spinning in 3D.
    void renderTexture();
    // Window at the desktop size of display 0.
    void maximize();
    void toggleFullScreen();
    // Moves the window onto the next display (only with more than one).
    void nextMonitor();
    // Spreads the window over every display (only with more than one).
    void stretchMonitors();
    // Stores w x h as the drawable size and resizes the engine to it.
    void resize(unsigned int w, unsigned int h);
    void setHelpText(const std::string& helpText);
    // The playlist name of the preset shown, "" while none is (the idle preset).
    std::string getActivePresetName();
    // Names the shown preset in the log and the window title, control bytes written as
    // \xNN (printableText).
    void presetSwitchedEvent(bool hardCut, size_t index) const override;

    // ---- Input (LumoraSDLEvents.cpp) ----

    // Drains SDL's event queue: quit, window size, search text, mouse and keys.
    void pollEvent();
    void keyHandler(SDL_Event* event);
    void scrollHandler(SDL_Event* event);
    void touch(float x, float y, int pressure, int touchtype = 0);
    void touchDrag(float x, float y, int pressure);
    void touchDestroy(float x, float y);
    void touchDestroyAll();

    // ---- Audio (LumoraSDLAudio.cpp) ----

    // Chooses the capture device named by the "Default Audio Device" setting (or device
    // 0) and opens it paused: 1. With no device, or one that fails to open, switches to
    // generated audio with a toast: 0.
    int openAudioInput();
    // Opens selectedAudioDevice paused: 1 on success, 0 on failure.
    int initAudioInput();
    void beginAudioCapture();
    // Stops and closes the capture device (nothing when none is open).
    void endAudioCapture();
    // Moves capture to the next device, wrapping; generated audio when it fails to open.
    void toggleAudioInput();
    // SDL's capture callback (audio thread): 32-bit float frames into the PCM buffer.
    static void audioInputCallbackF32(void* userdata, unsigned char* stream, int len);
    // A 16-bit variant that nothing installs.
    static void audioInputCallbackS16(void* userdata, unsigned char* stream, int len);
    // One block of generated audio into the PCM buffer (main loop, generated-audio mode).
    void addFakePCM();

    // ---- State ----

    bool done = false;          // quit requested: ends the main loop
    bool mouseDown = false;     // left button held: drags touch waveforms
    bool fakeAudio = false;     // generated audio instead of a capture device
    bool stretched = false;     // window spread over every display
    bool modifierLatch = false; // a key came with the command modifier since the last right click
    SDL_Window* window = nullptr;
    SDL_GLContext* glContext = nullptr;
    bool fullscreen = false;
    int width = 0;  // drawable size, pixels: the renderer's size and the mouse scale
    int height = 0;
    bool renderToTexture = false;
    GLuint programName = 0; // the render-to-texture quad
    GLuint vbo = 0;
    GLuint vao = 0;
    GLuint textureName = 0;
    int numAudioDevices = 0;
    unsigned int toggleIndex = 0;
    uint16_t audioChannels = 0;       // as SDL granted them; written only while capture is paused
    SDL_AudioDeviceID audioDeviceId = 0; // 0 when no device is open
    int selectedAudioDevice = 0;

private:
    void initFields();
    // Applies a drawable size change; sizes of 0 or less are ignored.
    void applyDrawableSize(int w, int h);
    // Switches to generated audio and says so.
    void useGeneratedAudio(const char* why);
};
