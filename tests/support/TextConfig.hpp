// A configuration parsed from text in memory, with the engine's markers ("=", "#" and
// the "EndConfigFile" sentry), for tests that need no file on disk.
#pragma once

#include "ConfigFile.hpp"

#include <sstream>
#include <string>

namespace lumora::test {

struct TextConfig : ConfigFile {
    explicit TextConfig(const std::string& text)
    {
        sentry = "EndConfigFile";
        std::istringstream in(text);
        in >> *this;
    }
};

} // namespace lumora::test
