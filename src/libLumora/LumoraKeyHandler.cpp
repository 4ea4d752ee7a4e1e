// Key commands. Placeholder bodies until the key command handler lands: keys are
// accepted and do nothing yet.
#include "Lumora.hpp"

#include <string>

int current_interface = 3;

void Lumora::key_handler(LumoraEvent event, LumoraKeycode keycode, LumoraModifier /*modifier*/)
{
    if (event == EVENT_KEYDOWN && static_cast<unsigned>(current_interface) > 2 && current_interface != 4)
        default_key_handler(event, keycode);
}

void Lumora::default_key_handler(LumoraEvent /*event*/, LumoraKeycode /*keycode*/) {}

std::string Lumora::round_float(float number)
{
    std::string text = std::to_string(number);
    const std::string::size_type point = text.find('.');
    return text.substr(0, point == std::string::npos ? 2 : point + 3);
}

void Lumora::refreshConsole() {}
