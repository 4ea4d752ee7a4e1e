// Makes presets from URLs; one factory serves a set of file extensions (the registry maps
// extensions to factories). Compiled presets see this interface, so the virtual operations
// keep this order.
#pragma once

#include "Common.hpp"
#include "Preset.hpp"
#include "PresetFactoryException.hpp"

#include <memory>
#include <string>

class PresetFactory {
public:
    // "idle": the protocol of the built-in idle preset's URL ("idle://" + name).
    static const std::string IDLE_PRESET_PROTOCOL;

    // The text before the first "://" of url, with path set to the text after it; without
    // a separator an empty string, and path is left unchanged.
    static std::string protocol(const std::string& url, std::string& path);

    PresetFactory() {}
    virtual ~PresetFactory() {}

    // A new preset made from url. Failures throw PresetFactoryException; a factory may
    // also return null when it cannot make the preset.
    virtual std::unique_ptr<Preset> allocate(const std::string& url, const std::string& name = "",
                                             const std::string& author = "") = 0;

    // The handled extensions, each with its leading dot, separated by single spaces.
    virtual std::string supportedExtensions() const = 0;
};
