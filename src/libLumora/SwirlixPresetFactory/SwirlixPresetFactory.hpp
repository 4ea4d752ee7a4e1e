// The preset factory of the preset language: makes a SwirlixPreset from a ".swrl" or
// ".lmra" file, or the built-in idle preset from "idle://" + IdlePresets::IDLE_PRESET_NAME.
// Each preset borrows one PresetOutputs (its Pipeline, with render items and meshes) from
// the factory and hands it back when destroyed; the factory keeps one spare so switching
// presets does not rebuild the outputs every time.
//
// The factory also owns the process-wide function and operator tables of the expression
// language: they exist while a factory exists, so the factory must outlive every preset
// it made. Main thread only (allocate makes GL objects; the spare slot is not locked).
#pragma once

#include "PresetFactory.hpp"

#include <memory>
#include <string>

class PresetOutputs;

class SwirlixPresetFactory : public PresetFactory {
public:
    // gx by gy is the warp-mesh size of every preset it makes (both at least 2). Builds the
    // function and operator tables unless another factory already did.
    SwirlixPresetFactory(int gx, int gy);
    // Frees the spare outputs; the tables go with the last factory. Needs the GL context.
    ~SwirlixPresetFactory() override;

    SwirlixPresetFactory(const SwirlixPresetFactory&) = delete;
    SwirlixPresetFactory& operator=(const SwirlixPresetFactory&) = delete;

    // A new preset for url: "idle://" + IdlePresets::IDLE_PRESET_NAME gives the idle preset
    // (any other idle name gives null); every other url is a preset file path. A file that
    // cannot be read throws PresetFactoryException naming the file. Needs a current GL
    // context. author is not used.
    std::unique_ptr<Preset> allocate(const std::string& url, const std::string& name = "",
                                     const std::string& author = "") override;

    // ".swrl .lmra".
    std::string supportedExtensions() const override;

    // Called by each SwirlixPreset this factory made, from its destructor: its outputs
    // become the spare, or are deleted when there is one already.
    void releasePreset(Preset* preset);

    // A new outputs object for a gx by gy mesh with the reset defaults (render items keep
    // their constructors' values). Needs a current GL context.
    static PresetOutputs* createPresetOutputs(int gx, int gy);

    // Writes the reset defaults into the spare outputs, if any.
    void reset();

    const int gx; // mesh columns of every outputs object it makes
    const int gy; // mesh rows

private:
    // Takes outputs back: kept as the spare when there is none, else deleted.
    void takeBack(PresetOutputs* outputs);

    PresetOutputs* _presetOutputsCache = nullptr; // the spare, owned
};

// The starting values a preset's outputs get before the preset is read (the preset's own
// defaults then apply from its first frame on); empties the wave and shape lists.
void resetPresetOutputs(PresetOutputs* outputs);
