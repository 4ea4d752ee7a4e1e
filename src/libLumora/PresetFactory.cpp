// URL protocol split shared by every preset factory.
#include "PresetFactory.hpp"

const std::string PresetFactory::IDLE_PRESET_PROTOCOL = "idle";

std::string PresetFactory::protocol(const std::string& url, std::string& path)
{
    const std::size_t p = url.find("://");
    if (p == std::string::npos)
        return std::string();
    path = url.substr(p + 3);
    return url.substr(0, p);
}
