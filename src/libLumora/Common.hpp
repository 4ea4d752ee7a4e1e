// Constants and small helpers shared by every part of the engine.
#pragma once

#define LUMORA_FILE_EXTENSION "lmra"
#define SWIRLIX_FILE_EXTENSION "swrl"
#define LUMORA_MODULE_EXTENSION "so"
