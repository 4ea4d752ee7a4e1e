// The key function of Preset: Preset's vtable and typeinfo are emitted here, once, and
// compiled presets bind to these through the program's exported symbols.
#include "Preset.hpp"

Preset::~Preset() = default;
