// The engine's settings: mapping onto configuration-file keys, the checks that keep the
// engine out of sizes it cannot draw, reading a file into a running engine, the writer
// and the text shown to the user.
#include "Lumora.hpp"

#include "ConfigFile.hpp"
#include "PrintableText.hpp"
#include "Renderer/Renderer.hpp"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace {
using Settings = Lumora::Settings;

// Keys of the configuration file with the field each fills and the default used when the
// file lacks the key ("Smooth Preset Duration" is handled apart for its older alias).
struct IntKey { const char* key; int Settings::*field; int fileDefault; };
struct FloatKey { const char* key; float Settings::*field; float fileDefault; };
struct BoolKey { const char* key; bool Settings::*field; bool fileDefault; };
struct StringKey { const char* key; std::string Settings::*field; const char* fileDefault; };

const char kSmoothKey[] = "Smooth Preset Duration";
const char kSmoothAlias[] = "Smooth Transition Duration";

const IntKey kIntKeys[] = {
    {"Mesh X", &Settings::meshX, 32},
    {"Mesh Y", &Settings::meshY, 24},
    {"Texture Size", &Settings::textureSize, 512},
    {"FPS", &Settings::fps, 35},
    {"Window Width", &Settings::windowWidth, 512},
    {"Window Height", &Settings::windowHeight, 512},
    {"Preset Duration", &Settings::presetDuration, 15},
    {"Hard Cut Duration", &Settings::hardCutDuration, 60},
};
const FloatKey kFloatKeys[] = {
    {"Easter Egg Parameter", &Settings::easterEggParameter, 0.0f},
    {"Hard Cut Sensitivity", &Settings::hardCutSensitivity, 1.0f},
    {"Beat Sensitivity", &Settings::beatSensitivity, 1.0f},
};
const BoolKey kBoolKeys[] = {
    {"Shuffle Enabled", &Settings::shuffleEnabled, true},
    {"Soft Cut Ratings Enabled", &Settings::softCutRatingsEnabled, false},
    {"Hard Cuts Enabled", &Settings::hardCutsEnabled, false},
    {"Want to Write", &Settings::wantToWrite, false},
    {"Aspect Correction", &Settings::aspectCorrection, true},
};
const StringKey kStringKeys[] = {
    {"Preset Path", &Settings::presetPath, "../Resources/presets"},
    {"Title Font", &Settings::titleFont, "../Resources/fonts/Vera.ttf"},
    {"Menu Font", &Settings::menuFont, "../Resources/fonts/VeraMono.ttf"},
    {"Concat filename", &Settings::concatFilename, "concat.txt"},
    {"Default Audio Device", &Settings::defaultAudioDevice, "Microphone"},
};

void addAll(ConfigFile& config, const Settings& s)
{
    for (const auto& k : kIntKeys)
        config.add(k.key, s.*k.field);
    config.add(kSmoothKey, s.smoothPresetDuration);
    for (const auto& k : kFloatKeys)
        config.add(k.key, s.*k.field);
    for (const auto& k : kBoolKeys)
        config.add(k.key, s.*k.field);
    for (const auto& k : kStringKeys)
        config.add(k.key, s.*k.field);
}

void warn(const char* key, int value, const char* why, int replacement)
{
    std::cerr << "[Lumora] config: \"" << key << "\" = " << value << ' ' << why << "; using "
              << replacement << " instead" << std::endl;
}

// Keeps `value` when it lies in lo..hi, else warns and puts `def` in its place.
bool checkRange(const char* key, int& value, int lo, int hi, int def)
{
    if (value >= lo && value <= hi)
        return true;
    std::ostringstream why;
    why << "is outside " << lo << ".." << hi;
    warn(key, value, why.str().c_str(), def);
    value = def;
    return false;
}

bool checkDuration(const char* key, int& value, int def)
{
    if (value >= 0)
        return true;
    warn(key, value, "is negative", def);
    value = def;
    return false;
}

bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done,
                                   static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
} // namespace

void Lumora::readSettingsFrom(const ConfigFile& config, Settings& settings)
{
    for (const auto& k : kIntKeys)
        settings.*k.field = config.read<int>(k.key, k.fileDefault);
    settings.smoothPresetDuration =
        config.read<int>(kSmoothKey, config.read<int>(kSmoothAlias, 10));
    for (const auto& k : kFloatKeys)
        settings.*k.field = config.read<float>(k.key, k.fileDefault);
    for (const auto& k : kBoolKeys)
        settings.*k.field = config.read<bool>(k.key, k.fileDefault);
    for (const auto& k : kStringKeys)
        settings.*k.field = config.read<std::string>(k.key, k.fileDefault);
    checkSettings(settings);
}

bool Lumora::checkSettings(Settings& s)
{
    const Settings defaults;
    bool ok = true;
    ok &= checkRange("Mesh X", s.meshX, kMinMesh, kMaxMesh, defaults.meshX);
    // The warp meshes' row-pointer arrays need an even column count; the next even
    // width keeps the density that was asked for (kMaxMesh is even, so it stays in range).
    if (s.meshX % 2 != 0) {
        warn("Mesh X", s.meshX, "is odd and the warp mesh needs an even width", s.meshX + 1);
        s.meshX += 1;
        ok = false;
    }
    ok &= checkRange("Mesh Y", s.meshY, kMinMesh, kMaxMesh, defaults.meshY);
    ok &= checkRange("Window Width", s.windowWidth, kMinWindow, kMaxWindow,
                     defaults.windowWidth);
    ok &= checkRange("Window Height", s.windowHeight, kMinWindow, kMaxWindow,
                     defaults.windowHeight);
    ok &= checkDuration(kSmoothKey, s.smoothPresetDuration, defaults.smoothPresetDuration);
    ok &= checkDuration("Preset Duration", s.presetDuration, defaults.presetDuration);
    ok &= checkDuration("Hard Cut Duration", s.hardCutDuration, defaults.hardCutDuration);
    return ok;
}

bool Lumora::writeConfig(const std::string& path, const Settings& settings)
{
    ConfigFile config(path, "=", "#", "EndConfigFile"); // throws file_not_found
    addAll(config, settings);

    std::ostringstream text;
    text << config;

    // Opened without O_CREAT so a file that vanished is not made anew; the new text is
    // written before the old tail is cut, so a failed write never leaves an empty file.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::string out = text.str();
    bool ok = writeAll(fd, out) && ::ftruncate(fd, static_cast<off_t>(out.size())) == 0;
    ok = (::close(fd) == 0) && ok;
    return ok;
}

std::string Lumora::settingsText(const Settings& settings)
{
    ConfigFile config;
    addAll(config, settings);

    // 3 bytes per pixel in KB; the pixel count is a 32-bit product (wrapping, not UB).
    const auto pixels = static_cast<int32_t>(static_cast<uint32_t>(settings.windowWidth) *
                                             static_cast<uint32_t>(settings.windowHeight));
    const double frameKB = pixels * 0.003;

    std::ostringstream out;
    out << config << "Recording will use ~" << settings.fps * frameKB << "KB/s at " << frameKB
        << "KB / frame\n";
    return out.str();
}

void Lumora::readConfig(const std::string& configFile)
{
    // Initialisation runs once; a running engine takes new settings through readSettings.
    if (beatDetect) {
        std::cerr << "[Lumora] readConfig: the engine is already initialised; \"" << printableText(configFile)
                  << "\" not read (readSettings changes a running engine)" << std::endl;
        return;
    }
    std::cout << "[Lumora] config file: " << printableText(configFile) << std::endl;
    ConfigFile config(configFile, "=", "#", "EndConfigFile"); // throws file_not_found
    readSettingsFrom(config, _settings);
    Lumora_init(_settings.meshX, _settings.meshY, _settings.fps, _settings.textureSize, _settings.windowWidth,
                _settings.windowHeight);
    renderer->correction = _settings.aspectCorrection;
}

std::string Lumora::getSettings() const
{
    return settingsText(_settings);
}

void Lumora::displaySettings() const
{
    std::cout << printableText(getSettings(), LineBreaks::Keep) << std::endl;
}
