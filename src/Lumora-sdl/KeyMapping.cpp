// SDL key codes to engine key codes.
#include "KeyMapping.hpp"

// Turns SDL key codes and modifier bits into engine codes by fixed rules, keeping no state.
bool hasCommandModifier(SDL_Keymod mod)
{
    return (mod & (KMOD_LCTRL | KMOD_LGUI | KMOD_RGUI)) != 0;
}

LumoraKeycode sdl2luKeycode(int sdlKey, SDL_Keymod mod)
{
    switch (sdlKey) {
    case SDLK_RETURN: return KEYCODE_RETURN;
    case SDLK_RIGHT: return KEYCODE_RIGHT;
    case SDLK_LEFT: return KEYCODE_LEFT;
    case SDLK_UP: return KEYCODE_UP;
    case SDLK_DOWN: return KEYCODE_DOWN;
    case SDLK_PAGEUP: return KEYCODE_PAGEUP;
    case SDLK_PAGEDOWN: return KEYCODE_PAGEDOWN;
    case SDLK_ESCAPE: return KEYCODE_ESCAPE;
    case SDLK_HOME: return KEYCODE_HOME;
    case SDLK_END: return KEYCODE_END;
    case SDLK_SLASH: return KEYCODE_SLASH;
    case SDLK_BACKSLASH: return KEYCODE_BACKSLASH;
    default: break;
    }
    // Relies on both F-key ranges being contiguous: F3 is two past F1, so it gives KEYCODE_F1 + 2.
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12)
        return static_cast<LumoraKeycode>(KEYCODE_F1 + (sdlKey - SDLK_F1));
    // SDL's letter codes equal lower-case ASCII, so Shift with 97 ('a') gives 65 ('A').
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) {
        const bool shift = (mod & (KMOD_LSHIFT | KMOD_RSHIFT)) != 0;
        return static_cast<LumoraKeycode>(shift ? sdlKey - 'a' + 'A' : sdlKey);
    }
    return KEYCODE_NONE;
}
