// The Lumora engine. For now it holds the settings record and its mapping onto the
// configuration file; the engine's state and frame loop are added to this class.
#pragma once

#include <string>

class ConfigFile;

class Lumora {
public:
    // Every tunable value of the engine. Defaults are those of a host that passes a
    // record; a configuration file has its own defaults for missing keys (readSettingsFrom).
    struct Settings {
        int meshX = 32;                 // per-pixel warp mesh columns ("Mesh X")
        int meshY = 24;                 // per-pixel warp mesh rows ("Mesh Y")
        int fps = 60;                   // target frames per second ("FPS")
        int textureSize = 512;          // requested texture size, pixels ("Texture Size")
        int windowWidth = 512;          // window width, pixels ("Window Width")
        int windowHeight = 512;         // window height, pixels ("Window Height")
        std::string presetPath;         // preset directory for the playlist ("Preset Path")
        std::string titleFont;          // title font file, for the renderer ("Title Font")
        std::string menuFont;           // menu font file, for the renderer ("Menu Font")
        std::string dataDir;            // data directory for the renderer (no key)
        int smoothPresetDuration = 10;  // soft-transition length, seconds
        int presetDuration = 15;        // mean preset duration, seconds ("Preset Duration")
        bool hardCutsEnabled = true;    // beat-triggered hard cuts ("Hard Cuts Enabled")
        int hardCutDuration = 60;       // minimum seconds between hard cuts
        float hardCutSensitivity = 2.0f; // volume jump that triggers a hard cut
        float beatSensitivity = 1.0f;   // copied into BeatDetect::beatSensitivity
        bool aspectCorrection = true;   // aspect correction of render items
        float easterEggParameter = 0.0f; // std deviation of sampled preset durations, seconds
        bool shuffleEnabled = true;     // random rather than sequential playlist order
        bool softCutRatingsEnabled = false; // soft cuts choose by the soft-cut ratings
        bool wantToWrite = false;       // frame recording switch ("Want to Write")
        std::string concatFilename = "concat.txt";    // recorder's frame list ("Concat filename")
        std::string defaultAudioDevice = "Microphone"; // text looked for in capture device names

        Settings() = default;
    };

    // Limits beyond which a setting would break the engine; see checkSettings.
    static constexpr int kMinMesh = 2;        // positions divide by (size - 1)
    static constexpr int kMaxMesh = 512;      // per side
    static constexpr int kMinWindow = 1;      // pixels
    static constexpr int kMaxWindow = 16384;  // pixels, the usual largest GL texture side

    // Fills `settings` from the keys of a parsed configuration file, each with the file's
    // default when absent ("FPS" 35, hard cuts off, sensitivity 1.0, "../Resources/..."
    // paths), including "Aspect Correction"; `dataDir` is left as it is. Then runs
    // checkSettings. The engine's readConfig prints the path, builds the ConfigFile,
    // calls this, runs Lumora_init and applies aspectCorrection to the renderer.
    static void readSettingsFrom(const ConfigFile& config, Settings& settings);

    // Replaces values that would break the engine with their defaults (mesh sides outside
    // kMinMesh..kMaxMesh, window sides outside kMinWindow..kMaxWindow, negative durations)
    // and rounds an odd mesh width up to even; each change is reported on standard error
    // naming the configuration key. Returns true when nothing had to change.
    static bool checkSettings(Settings& settings);

    // Writes `settings` into the existing file at `path`, keeping the entries of other keys
    // and dropping comments, blank lines and the sentry. Throws ConfigFile::file_not_found
    // when the file cannot be read (no file is ever created); false when it cannot be
    // opened for writing or the write fails.
    static bool writeConfig(const std::string& path, const Settings& settings);

    // The text of getSettings: every key of the file in byte-wise order as "key = value"
    // lines, then the recording data-rate estimate.
    static std::string settingsText(const Settings& settings);
};
