// Constants and small helpers shared by every part of the engine.
#pragma once

#define LUMORA_FILE_EXTENSION "lmra"
#define SWIRLIX_FILE_EXTENSION "swrl"
#define LUMORA_MODULE_EXTENSION "so"

// Result codes of the preset-language reader.
constexpr int LUMORA_SUCCESS = 1;      // the statement was read
constexpr int LUMORA_FAILURE = -1;     // reading of the preset ends (also at the end of input)
constexpr int LUMORA_PARSE_ERROR = -11; // a malformed statement; reading goes on
