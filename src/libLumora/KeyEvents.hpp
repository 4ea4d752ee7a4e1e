// The engine's key codes, input events and modifiers: what a host translates its input
// into before forwarding it to Lumora::key_handler.
#pragma once

enum LumoraEvent {
    EVENT_KEYUP = 0,
    EVENT_KEYDOWN = 1,
};

// The only modifier a host sends; the engine ignores it.
enum LumoraModifier {
    MODIFIER_NONE = 0,
};

// Letters are their ASCII codes (65-90 upper case, 97-122 lower case).
enum LumoraKeycode : int {
    KEYCODE_RETURN = 0,
    KEYCODE_RIGHT = 1,
    KEYCODE_LEFT = 2,
    KEYCODE_UP = 3,
    KEYCODE_DOWN = 4,
    KEYCODE_PAGEUP = 5,
    KEYCODE_PAGEDOWN = 6,
    KEYCODE_ESCAPE = 9,
    KEYCODE_HOME = 14,
    KEYCODE_END = 15,
    KEYCODE_PREVIOUS_SOFT = 16,
    KEYCODE_SLASH = 17,
    KEYCODE_BACKSLASH = 18,
    KEYCODE_F1 = 19,
    KEYCODE_F2,
    KEYCODE_F3,
    KEYCODE_F4,
    KEYCODE_F5,
    KEYCODE_F6,
    KEYCODE_F7,
    KEYCODE_F8,
    KEYCODE_F9,
    KEYCODE_F10,
    KEYCODE_F11,
    KEYCODE_F12 = 30,
    KEYCODE_NONE = 123,
    KEYCODE_RATING_UP = 124,
    KEYCODE_RATING_DOWN = 125,
    KEYCODE_RATING_UP_ALT = 126,
};
static_assert(KEYCODE_F12 == 30, "F1 to F12 are 19 to 30 in order");
