// The built-in idle preset: always available, shown at start-up and whenever no preset
// file can be played. Its URL is "idle://" + IDLE_PRESET_NAME.
#pragma once

#include <memory>
#include <string>

class Preset;
class PresetOutputs;
class SwirlixPresetFactory;

class IdlePresets {
public:
    // "Quenby & Talvik - Feedback (Lumora idle HDR mix).swrl"
    static const std::string IDLE_PRESET_NAME;

    // The idle preset's text.
    static std::string presetText();

    // The idle preset over `outputs` when name is exactly IDLE_PRESET_NAME, else null.
    // Needs a current GL context.
    static std::unique_ptr<Preset> allocate(SwirlixPresetFactory* factory, const std::string& name,
                                            PresetOutputs& outputs);
};
