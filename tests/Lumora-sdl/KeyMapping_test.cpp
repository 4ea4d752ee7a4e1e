// SDL keys and modifiers to engine key codes, and the command modifier.
#include "KeyMapping.hpp"

#include <gtest/gtest.h>

namespace {

// Feeds tables of SDL key and modifier values to two mapping functions and compares the results,
// without a window or an event queue. The expected codes are written as numbers, so renumbering
// the engine's key codes fails here.
TEST(KeyMapping, SdlKeysMapToEngineCodes)
{
    // Letters keep their ASCII value and Shift takes off 32, so n goes from 110 to 78. The code
    // for no key, 123, comes right after 'z' at 122 and so meets no letter.
    struct Case { int key; int mod; int code; } cases[] = {
        {SDLK_RETURN, KMOD_NONE, 0}, {SDLK_RIGHT, KMOD_NONE, 1}, {SDLK_LEFT, KMOD_NONE, 2},
        {SDLK_UP, KMOD_NONE, 3}, {SDLK_DOWN, KMOD_NONE, 4}, {SDLK_PAGEUP, KMOD_NONE, 5},
        {SDLK_PAGEDOWN, KMOD_NONE, 6}, {SDLK_ESCAPE, KMOD_NONE, 9}, {SDLK_HOME, KMOD_NONE, 14},
        {SDLK_END, KMOD_NONE, 15}, {SDLK_SLASH, KMOD_NONE, 17}, {SDLK_BACKSLASH, KMOD_NONE, 18},
        {SDLK_F1, KMOD_NONE, 19}, {SDLK_F5, KMOD_NONE, 23}, {SDLK_F12, KMOD_NONE, 30},
        {SDLK_a, KMOD_NONE, 'a'}, {SDLK_z, KMOD_NONE, 'z'}, {SDLK_n, KMOD_NONE, 110},
        // Shift (either) gives upper case; Caps Lock alone does not
        {SDLK_n, KMOD_LSHIFT, 78}, {SDLK_n, KMOD_RSHIFT, 78}, {SDLK_a, KMOD_LSHIFT | KMOD_CAPS, 'A'},
        {SDLK_n, KMOD_CAPS, 110}, {SDLK_m, KMOD_LCTRL, 'm'},
        // shift does not change non-letters
        {SDLK_RETURN, KMOD_LSHIFT, 0},
        // everything else is KEYCODE_NONE: digits, Delete, space, F13
        {SDLK_0, KMOD_NONE, 123}, {SDLK_1, KMOD_LSHIFT, 123}, {SDLK_DELETE, KMOD_NONE, 123},
        {SDLK_SPACE, KMOD_NONE, 123}, {SDLK_F13, KMOD_NONE, 123}, {SDLK_BACKSPACE, KMOD_NONE, 123},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.key));
        EXPECT_EQ(sdl2luKeycode(c.key, static_cast<SDL_Keymod>(c.mod)), c.code);
    }
}

TEST(KeyMapping, CommandModifierIsLeftControlOrEitherCommand)
{
    // Modifiers are bits that can be held together: right Control with left Control still counts
    // because the left bit is set, so a comparison with one whole value would not do.
    struct Case { int mod; bool command; } cases[] = {
        {KMOD_NONE, false}, {KMOD_LCTRL, true}, {KMOD_RCTRL, false}, {KMOD_LGUI, true},
        {KMOD_RGUI, true}, {KMOD_LSHIFT, false}, {KMOD_LALT, false}, {KMOD_CAPS, false},
        {KMOD_RCTRL | KMOD_LSHIFT, false}, {KMOD_RCTRL | KMOD_LCTRL, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mod);
        EXPECT_EQ(hasCommandModifier(static_cast<SDL_Keymod>(c.mod)), c.command);
    }
}

} // namespace
