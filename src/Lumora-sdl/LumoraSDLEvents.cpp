// Input: SDL's events become front-end actions (search text, preset lock, recording,
// window modes, audio device, quit) and engine key commands; the mouse drops, drags and
// removes touch waveforms.
#include "LumoraSDL.hpp"

#include "KeyMapping.hpp"


// Mouse motion has no case of its own: after the queue is drained, a held left button produces one
// drag at the current position, however many motion events arrived.
void LumoraSDL::pollEvent()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            done = true;
            break;
        case SDL_WINDOWEVENT: {
            int w = 0, h = 0;
            // Asks for the drawable size instead of using the event's numbers, which are in window
            // units and can differ from pixels on high-density displays.
            SDL_GL_GetDrawableSize(window, &w, &h);
            if (event.window.event == SDL_WINDOWEVENT_RESIZED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                applyDrawableSize(w, h);
            break;
        }
        case SDL_TEXTINPUT:
            if (isTextInputActive(true)) {
                setSearchText(event.text.text);
                populatePresetMenu();
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_RIGHT) {
                mouseDown = false;
                // keyHandler sets the latch on a key press with the command modifier, and it stays
                // set after the key is released. The next right click then removes every waveform
                // and clears it; other right clicks remove at the pointer only.
                if (modifierLatch) {
                    touchDestroyAll();
                    modifierLatch = false;
                } else {
                    int x = 0, y = 0;
                    SDL_GetMouseState(&x, &y);
                    // SDL counts y from the top, the engine from the bottom, both here scaled to
                    // 0..1. In an 800x600 window a click at (200, 150) becomes (0.25, 0.75). The
                    // casts prevent integer division, which would truncate the fractions.
                    touchDestroy(static_cast<float>(x) / width, static_cast<float>(height - y) / height);
                }
            } else if (event.button.button == SDL_BUTTON_LEFT && !mouseDown) {
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                // What the help text promises: a left click drops a waveform (type 0: the
                // renderer picks its drawing mode at random).
                touch(static_cast<float>(x) / width, static_cast<float>(height - y) / height, 0, 0);
                // Turns on the drag step after the loop, and stops a further left press from
                // dropping another waveform until the button state is reset.
                mouseDown = true;
            }
            break;
        case SDL_MOUSEBUTTONUP:
            // The button is not looked at: releasing any of them ends the drag.
            mouseDown = false;
            break;
        case SDL_MOUSEWHEEL:
            scrollHandler(&event);
            break;
        case SDL_KEYDOWN:
            keyHandler(&event);
            break;
        default:
            break;
        }
    }
    if (mouseDown) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        touchDrag(static_cast<float>(x) / width, static_cast<float>(height - y) / height, 0);
    }
}

// Scrolling up goes back a preset and down goes forward; a purely horizontal scroll has y = 0 and
// does nothing.
void LumoraSDL::scrollHandler(SDL_Event* event)
{
    if (event->wheel.y > 0)
        selectPrevious(true);
    else if (event->wheel.y < 0)
        selectNext(true);
}

// Works in two stages: the front end's own action first, then the engine's key_handler. A case
// that ends in `break` lets the engine see the key too, one that returns keeps it from the engine:
// plain F reaches it as 'f', Control+F does not.
void LumoraSDL::keyHandler(SDL_Event* event)
{
    const SDL_Keycode sym = event->key.keysym.sym;
    const auto mod = static_cast<SDL_Keymod>(event->key.keysym.mod);
    const bool command = hasCommandModifier(mod);
    if (command)
        modifierLatch = true;
    // Held down, a toggle would flip back and forth with every repeat.
    if (event->key.repeat != 0 && isToggleKey(sym, mod))
        return;

    switch (sym) {
    case SDLK_BACKSPACE:
        deleteSearchText();
        break;
    case SDLK_RETURN:
        // SDL's text input is switched on here so that typed characters arrive as SDL_TEXTINPUT
        // events, which pollEvent turns into the search text. Escape switches it off again.
        if (!isTextInputActive(false))
            SDL_StartTextInput();
        break;
    case SDLK_ESCAPE:
        if (isTextInputActive(false))
            SDL_StopTextInput();
        break;
    case SDLK_SPACE:
        // While a search is being typed, a space belongs to the text and must not change the
        // preset lock.
        if (!isTextInputActive(true))
            setPresetLock(!isPresetLocked());
        break;
    case SDLK_MINUS:
        displaySettings();
        break;
    case SDLK_0:
        toggleRecording();
        break;
    case SDLK_1:
        reloadPreset();
        break;
    case SDLK_2:
        loadNextSlow();
        break;
    case SDLK_3:
        loadMidi();
        break;
    case SDLK_f:
        if (command) {
            toggleFullScreen();
            // toggleFullScreen has set the window to one display's size, so it no longer spans
            // them all.
            stretched = false;
            return;
        }
        break;
    case SDLK_i:
        if (command) {
            toggleAudioInput();
            return;
        }
        toggleFPS();
        break;
    case SDLK_m:
        if (command) {
            nextMonitor();
            stretched = false;
            return;
        }
        break;
    case SDLK_q:
        if (command) {
            done = true;
            return;
        }
        break;
    case SDLK_s:
        if (command) {
            // Leaving the stretched state goes through toggleFullScreen: from an ordinary window,
            // the first Control+S spreads it and the second makes it full screen.
            if (stretched) {
                toggleFullScreen();
                stretched = false;
            } else {
                stretchMonitors();
                stretched = true;
            }
            return;
        }
        break;
    case SDLK_UP:
        changeBeatSensitivity(true);
        break;
    case SDLK_DOWN:
        changeBeatSensitivity(false);
        break;
    default:
        break;
    }
    // Shift is already part of the code (Shift+A sends 'A', 65, instead of 'a', 97), so no
    // modifier is passed. Keys without an engine code, such as the digits, arrive as KEYCODE_NONE.
    key_handler(EVENT_KEYDOWN, sdl2luKeycode(sym, mod), MODIFIER_NONE);
}

// The Lumora:: qualifier here and in the three methods below selects the engine's version; without
// it each would call itself without end.
void LumoraSDL::touch(float x, float y, int pressure, int touchtype)
{
    Lumora::touch(x, y, pressure, touchtype);
}

void LumoraSDL::touchDrag(float x, float y, int pressure)
{
    Lumora::touchDrag(x, y, pressure);
}

void LumoraSDL::touchDestroy(float x, float y)
{
    Lumora::touchDestroy(x, y);
}

void LumoraSDL::touchDestroyAll()
{
    Lumora::touchDestroyAll();
}
