// The Lumora engine: the object a host creates. It owns the renderer, the sample buffer
// and beat detector, the time keeper, the playlist tools, the preset on screen and the
// incoming preset of a soft transition, and the worker thread that evaluates the incoming
// preset while the main thread evaluates the other. A host feeds samples into pcm(),
// calls renderFrame once per displayed frame, forwards keys and reads preset and
// playlist state back; it overrides the four callbacks to hear about switches.
// Every operation runs on the host's rendering thread, which holds the GL context.
#pragma once

#include "KeyEvents.hpp"
#include "PresetRatingType.hpp"

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <sys/time.h>
#include <thread>
#include <vector>

class BeatDetect;
class ConfigFile;
class FrameList;
class FrameWriter;
class MasterRenderItemMerge;
class PCM;
class Pipeline;
class PipelineContext;
class PlaylistCursor;
class Preset;
class PresetChooser;
class PresetLoader;
class Renderer;
class RenderItemMatcher;
class ScanReports;
class TimeKeeper;

// The key handler's gate: key commands act while it is above 2 and not 4 (always 3).
extern int current_interface;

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

    // Construction flag: do not scan the preset folder (the playlist starts empty).
    static constexpr int FLAG_DISABLE_PLAYLIST_LOAD = 1;

    // An engine from a configuration file. Throws ConfigFile::file_not_found when the
    // file cannot be read. Needs the host's GL context current.
    Lumora(std::string configFile, int flags = 0);
    // An engine from a settings record; the renderer then runs at 640 x 360, whatever
    // the record's window size (the host resizes with Lumora_resetGL). Recording switch,
    // frame-list name and audio device keep their defaults.
    Lumora(Settings settings, int flags = 0);
    // Stops the worker, releases both presets (while their factories exist), then the
    // playlist tools, the renderer and the rest. Needs the GL context current.
    virtual ~Lumora();

    Lumora(const Lumora&) = delete;
    Lumora& operator=(const Lumora&) = delete;

    // ---- Callbacks for a host (empty here) ----

    // After every successful switch, with the playlist index shown.
    virtual void presetSwitchedEvent(bool hardCut, size_t index) const;
    // Never called.
    virtual void shuffleEnabledValueChanged(bool enabled) const;
    // After every failed switch, with the message "fake error".
    virtual void presetSwitchFailedEvent(bool hardCut, unsigned int index, const std::string& message) const;
    // By changePresetRating, after the rating is stored.
    virtual void presetRatingChanged(unsigned int index, int rating, PresetRatingType ratingType) const;

    // ---- Reset and sizes ----

    // Frame count and fps interval back to 0; the beat detector reset with the settings'
    // sensitivity.
    void Lumora_reset();
    // The beat-detector part of Lumora_reset.
    void Lumora_resetengine();
    // A new window size for the renderer (sizes of 0 or less are refused with a message;
    // sides beyond the GL limits are clamped to them with a message). The settings then
    // hold the size the renderer draws at.
    void Lumora_resetGL(int width, int height);
    void Lumora_resetTextures();
    // The renderer's render-to-texture target, made on the first call.
    unsigned int initRenderToTexture();
    // A title different from the current one is stored and marked to be drawn.
    void Lumora_setTitle(std::string title);

    // Prints the MIDI interfaces the MIDI library was built with; opens no port.
    void initMidi();
    void loadMidi();

    // The sample buffer a host feeds (from any thread).
    PCM* pcm() { return _pcm; }
    Settings& settings() { return _settings; }

    // ---- Settings and the configuration file ----

    // Reads the file into the settings, initialises the engine and applies "Aspect
    // Correction" to the renderer. Throws ConfigFile::file_not_found. Runs once, from the
    // file constructor: on an engine already initialised it is reported and reads nothing.
    void readConfig(const std::string& configFile);
    // Copies a record into the settings and rebuilds the running engine for its mesh
    // size, frame rate, window size, paths and durations (the playlist is scanned again).
    void readSettings(const Settings& settings);
    // The settings as "key = value" lines with the recording data-rate estimate.
    std::string getSettings() const;
    // getSettings on standard output.
    void displaySettings() const;

    // ---- Frames ----

    // One whole frame: timers, beat detection, automatic changes, evaluation (the
    // incoming preset on the worker during a transition), both passes, recording, fps.
    void renderFrame();
    // The first half of renderFrame. During a transition it fills `target` with the
    // merged pipeline, draws its pass 1 and returns it; otherwise it draws the preset on
    // screen and returns null. A null target in a transition frame is reported and the
    // preset on screen is drawn alone (null returned).
    Pipeline* renderFrameOnlyPass1(Pipeline* target);
    // Pass 2 of `pipeline` (the merged pipeline; only while a transition runs) or, when
    // it is null, of the preset on screen, into the viewport moved to the offsets. A
    // pipeline passed while no incoming preset exists is reported and the preset on
    // screen is drawn instead.
    void renderFrameOnlyPass2(Pipeline* pipeline, int xoffset, int yoffset, int eye);
    // The end of a frame for a host that drew both passes itself: master alpha of the
    // merged items restored, frame count and fps.
    void renderFrameEndOnSeparatePasses(Pipeline* pipeline);
    // The fps measured over the last 100 frames.
    float getFPS() const;
    void toggleFPS();
    int getOutstandingFrames() const { return 1; }

    // ---- Switching (no effect on an empty playlist) ----

    void selectNext(bool hardCut);
    void selectPrevious(bool hardCut);
    // A rating-weighted random pick; up to 10 tries when presets fail to load.
    void selectRandom(bool hardCut);
    // Switches to a playlist index (refused with a message when out of range).
    void selectPreset(unsigned int index, bool hardCut = true);
    // Switches to the first entry of that name; always a hard cut.
    void selectPresetByName(std::string name, bool hardCut = true);
    // Puts the playlist position on index (the playlist size: no entry) without switching.
    void selectPresetPosition(unsigned int index);
    // Removes an entry, keeping the position on the same preset.
    void removePreset(unsigned int index);
    // The next preset, then back: the current one made anew.
    void reloadPreset();
    // A soft change to the next preset with a 20-second smooth duration setting.
    void loadNextSlow();

    // ---- Playlist for hosts (indices are range-checked: out of range logs and does
    // nothing, readers give 0 or an empty string) ----

    unsigned int getPlaylistSize() const;
    std::string getPresetName(unsigned int index) const;
    std::string getPresetURL(unsigned int index) const;
    int getPresetRating(unsigned int index, PresetRatingType ratingType) const;
    // The first entry with that name, or the playlist size when there is none.
    unsigned int getPresetIndex(const std::string& name) const;
    // False while no playlist entry is shown; otherwise stores its index.
    bool selectedPresetIndex(unsigned int& index) const;
    bool presetPositionValid() const;
    void changePresetName(unsigned int index, std::string name);
    // Stores the rating, then calls presetRatingChanged.
    void changePresetRating(unsigned int index, int rating, PresetRatingType ratingType);
    // Appends an entry with one rating per kind.
    void addPresetURL(const std::string& presetURL, const std::string& presetName,
                      const std::vector<int>& ratingList);
    // Inserts an entry before index (index may be the size); the position stays on the
    // same preset.
    void insertPresetURL(unsigned int index, const std::string& presetURL, const std::string& presetName,
                         const std::vector<int>& ratingList);
    void clearPlaylist();
    void getMeshSize(int* x, int* y) const;

    // ---- State for hosts ----

    void setPresetLock(bool isLocked);
    bool isPresetLocked() const;
    // While the search box is shown: flag, or a search text of two characters or more.
    bool isTextInputActive(bool flag) const;
    void toggleSearchText();
    void setToastMessage(const std::string& toastMessage);
    void setHelpText(const std::string& helpText);
    // Touch waveforms; coordinates 0..1 of the window.
    void touch(float x, float y, int pressure, int touchtype);
    void touchDrag(float x, float y, int pressure);
    void touchDestroy(float x, float y);
    void touchDestroyAll();
    // The settings' beat sensitivity +- 0.05 (the detector takes it at the next reset).
    void changeBeatSensitivity(bool up);
    void changeHardcutDuration(int seconds);
    void changePresetDuration(int seconds);
    // A new renderer for the texture size setting, keeping the pipeline, lock, title and
    // menu state.
    void changeTextureSize(int size);

    // ---- Preset menu and search ----

    // Refills the renderer's menu list while the menu is shown: the first ten search
    // hits, or the page of ten around the playlist position.
    void populatePresetMenu();
    // Each edits the search text, refills the menu and switches to its first entry.
    void setSearchText(const std::string& searchKey);
    void deleteSearchText();
    void resetSearchText();
    // The id of the first menu entry with that name; 0 when none has it.
    int getSearchIndex(const std::string& name) const;

    // ---- Keys ----

    // Acts on key presses: switching, menu navigation, ratings, display flags.
    void key_handler(LumoraEvent event, LumoraKeycode keycode, LumoraModifier modifier);
    void default_key_handler(LumoraEvent event, LumoraKeycode keycode);
    // The to_string text of x cut two characters after the point.
    std::string round_float(float number);
    // Called by the renderer after every frame's composite output; does nothing.
    void refreshConsole();

    // ---- Frame recorder ----

    void toggleRecording();
    void initWrite();
    // Records the frame in the back buffer (called after pass 2 while recording).
    void writeToFile();
    std::string getTimeString();
    // The writer thread's body: writes one TGA image and frees pixels (width * height
    // blue, green, red, alpha quadruples as read back, rows bottom up).
    static void threadedWrite(std::string path, short width, short height, double diff, char* pixels);
    // threadedWrite without releasing the pixels or reporting a failure: what the
    // recorder's writers run (they hand each buffer back for the next frame). False, with
    // errno set and no file left, when the image cannot be written.
    static bool writeFrame(const std::string& path, short width, short height, double diff, const char* pixels);
    // Waits for every frame handed to the writers, lists those written, then closes the
    // frame list (stopping a recording, and at destruction).
    void endRecording();

    // The worker's evaluation of the incoming preset as one call (B's timing into the
    // second context, then its Render). Without an incoming preset it is reported and
    // does nothing.
    void evaluateSecondPreset();

protected:
    // Runs once per engine, from either constructor: time keeper, sample buffer, beat
    // detector, renderer, playlist tools with the idle preset, worker, first preset timer.
    void Lumora_init(int meshX, int meshY, int fps, int textureSize, int width, int height);
    bool initPresetTools(int gx, int gy);
    void destroyPresetTools();

    // Loads the preset at the playlist position and hands its pipeline to the renderer;
    // null (with the reason on standard error) when it cannot be made.
    std::unique_ptr<Preset> switchToCurrentPreset();
    // Starts the preset at the playlist position as a hard cut or a soft transition.
    bool startPresetTransition(bool hardCut);

    std::vector<int> presetHistory; // earlier playlist indices (shuffle: going back)
    std::vector<int> presetFuture;  // indices to go forward to again after going back
    Renderer* renderer = nullptr;
    PCM* _pcm = nullptr;
    BeatDetect* beatDetect = nullptr;
    PipelineContext* _pipelineContext = nullptr;  // timing of the preset on screen
    PipelineContext* _pipelineContext2 = nullptr; // timing of the incoming preset
    Settings _settings;
    int count = 0;        // frames since construction or Lumora_reset
    double fpsStart = 0;  // time keeper milliseconds where the 100-frame interval began
    std::string _recordingDir; // recording folder, ending in "/"
    FILE* _concatFile = nullptr; // the recording's open frame list
    timeval _lastFrameTime = {}; // wall clock at the frame before the latest recorded one
    timeval _frameTime = {};     // wall clock at the latest frame, recorded or not; 0 before any
    std::shared_ptr<FrameWriter> _frameWriter; // the recorder's writer threads, made by initWrite
    std::shared_ptr<FrameList> _frameList;     // entries of _concatFile, written as images complete
    PlaylistCursor* m_presetPos = nullptr;
    PresetLoader* m_presetLoader = nullptr;
    PresetChooser* m_presetChooser = nullptr;
    std::unique_ptr<Preset> m_activePreset;  // the preset on screen
    std::unique_ptr<Preset> m_activePreset2; // the incoming preset of a soft transition
    TimeKeeper* timeKeeper = nullptr;
    int _flags = 0;
    RenderItemMatcher* _matcher = nullptr;
    MasterRenderItemMerge* _merger = nullptr;
    // What the folder scans (the playlist's, every renderer's textures) have said: each
    // problem once while it lasts.
    std::shared_ptr<ScanReports> _scanReports;

private:
    // The hand-over between the main thread and this engine's worker: the main thread
    // sets work and waits until the worker clears it; exit ends the worker.
    struct WorkerSync {
        std::mutex mutex;
        std::condition_variable work_cond;
        std::condition_variable done_cond;
        bool work = false;
        bool exit = false;
    };

    void startWorker();
    void stopWorker();
    void thread_func();
    // The preset on screen's pipeline, or an empty one before any preset exists.
    Pipeline& activePipeline();

    // Switching rules; each returns whether a preset was started, and leaves the playlist
    // position where it was when none was.
    bool stepPreset(int direction, bool hardCut);
    bool randomPreset(bool hardCut);
    bool searchStep(int direction);
    bool searchSwitch();
    // The preset at the position, or random picks when it fails.
    bool startOrRandom(bool hardCut);
    bool switchToIndex(size_t index, bool hardCut);
    // The automatic change of a frame; a change that finds no preset restarts the timer
    // of the next change (the preset on screen keeps counting).
    void automaticChange(bool hardCut);

    size_t cursorIndex() const;
    void setCursor(size_t index);
    // Logs and returns false when index does not name a playlist entry.
    bool checkIndex(size_t index, const char* operation) const;
    // A new renderer with the current settings, taking over the old one's state (and
    // its pipeline when keepPipeline is set).
    void replaceRenderer(bool keepPipeline);
    // Lists the recorded frames whose images are complete; at the first failure says so
    // once and stops the recording: false then.
    bool settleRecordedFrames();

    WorkerSync worker_sync;
    std::thread thread;
    std::unique_ptr<Pipeline> _emptyPipeline;
};
