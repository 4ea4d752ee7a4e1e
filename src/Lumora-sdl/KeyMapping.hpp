// Translation of SDL keys and modifier states into the engine's key codes.
#pragma once

#include "KeyEvents.hpp"

#include <SDL.h>

// Left Control, left Command or right Command (right Control does not count): the
// modifier of the front end's own commands.
bool hasCommandModifier(SDL_Keymod mod);

// The engine's code for an SDL key: Return, the arrows, Page Up/Down, Escape, Home, End,
// slash, backslash and F1-F12 have their own codes; a-z give their ASCII code, upper case
// while a Shift key is held (Caps Lock is not looked at); anything else KEYCODE_NONE.
LumoraKeycode sdl2luKeycode(int sdlKey, SDL_Keymod mod);

// True for a key whose command switches something on or off, or moves to the next audio
// device: recording, preset lock, search box, full screen, stretching, audio input, aspect
// correction, shuffle and the help, title, preset name, statistics, fps, menu and studio
// displays. Held down, such a key acts once; SDL's repeats of it are ignored. Keys that
// step (next, previous, random, pages, sensitivity, Backspace) act on every repeat.
bool isToggleKey(SDL_Keycode sym, SDL_Keymod mod);
