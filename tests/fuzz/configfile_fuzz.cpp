// Arbitrary bytes through the configuration parser and the settings mapping: nothing may
// crash, and the mapped settings always lie within the bounds the engine relies on.
#include "ConfigFile.hpp"
#include "Lumora.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace {

struct StreamConfig : ConfigFile {
    explicit StreamConfig(std::istream& in)
    {
        sentry = "EndConfigFile";
        in >> *this;
    }
};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A failed std::cerr drops the refusal warnings, keeping the fuzzer's output readable.
    std::cerr.setstate(std::ios::badbit);

    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    StreamConfig config(in);

    Lumora::Settings settings;
    Lumora::readSettingsFrom(config, settings);
    check(settings.meshX >= Lumora::kMinMesh && settings.meshX <= Lumora::kMaxMesh &&
          settings.meshX % 2 == 0);
    check(settings.meshY >= Lumora::kMinMesh && settings.meshY <= Lumora::kMaxMesh);
    check(settings.windowWidth >= Lumora::kMinWindow && settings.windowWidth <= Lumora::kMaxWindow);
    check(settings.windowHeight >= Lumora::kMinWindow &&
          settings.windowHeight <= Lumora::kMaxWindow);
    check(settings.smoothPresetDuration >= 0 && settings.presetDuration >= 0 &&
          settings.hardCutDuration >= 0);

    // Whatever was read can be shown and written out again.
    const std::string text = Lumora::settingsText(settings);
    check(!text.empty());
    std::ostringstream out;
    out << config;
    return 0;
}
