// Constants and small helpers shared by every part of the engine.
#pragma once

#include <string>

#define LUMORA_FILE_EXTENSION "lmra"
#define SWIRLIX_FILE_EXTENSION "swrl"
#define LUMORA_MODULE_EXTENSION "so"

// Result codes of the preset-language reader.
constexpr int LUMORA_SUCCESS = 1;      // the statement was read
constexpr int LUMORA_FAILURE = -1;     // reading of the preset ends (also at the end of input)
constexpr int LUMORA_PARSE_ERROR = -11; // a malformed statement; reading goes on

// text with A-Z turned into a-z and every other byte kept (no locale: file names are bytes).
inline std::string toLowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The text after the last "." of path, lower-cased; empty when there is no "." or it ends
// the path.
inline std::string lowerCaseExtension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : toLowerAscii(path.substr(dot + 1));
}
