// Engine tests: an engine whose callbacks are recorded and whose inner state the tests
// read, the log of the compiled test preset (which presets were made, destroyed and
// rendered, on which thread, with which context), and playlists of test presets.
#pragma once

#include "Lumora.hpp"
#include "PlaylistCursor.hpp"
#include "Preset.hpp"
#include "Renderer/BeatDetect.hpp"
#include "Renderer/PipelineContext.hpp"
#include "Renderer/Renderer.hpp"
#include "TimeKeeper.hpp"
#include "support/GlContext.hpp"
#include "support/TempDir.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lumora::test {

// One report of the compiled test preset.
struct PresetEvent {
    std::string url;
    std::string what; // "create", "destroy", "render" or "unload"
    std::thread::id thread;
    PipelineContext context; // for "render"
};

// Everything the test presets reported, in order (thread-safe: Render runs on the worker).
class TestPresetLog {
public:
    static std::vector<PresetEvent> events();
    static void clear();
    // The presets made from url fail from now on (or work again).
    static void setFailing(const std::string& url, bool failing = true);
    // The events of one kind, in order.
    static std::vector<PresetEvent> events(const std::string& what);
    // The built test preset library.
    static std::string libraryPath();
};

// The engine with recorded callbacks and read access to its state.
class EngineProbe : public Lumora {
public:
    using Lumora::Lumora;

    struct Switched {
        bool hardCut;
        size_t index;
    };
    struct Failed {
        bool hardCut;
        unsigned int index;
        std::string message;
    };
    struct Rated {
        unsigned int index;
        int rating;
        PresetRatingType type;
    };
    mutable std::vector<Switched> switched;
    mutable std::vector<Failed> failed;
    mutable std::vector<Rated> rated;

    void presetSwitchedEvent(bool hardCut, size_t index) const override { switched.push_back({hardCut, index}); }
    void presetSwitchFailedEvent(bool hardCut, unsigned int index, const std::string& message) const override
    {
        failed.push_back({hardCut, index, message});
    }
    void presetRatingChanged(unsigned int index, int rating, PresetRatingType type) const override
    {
        rated.push_back({index, rating, type});
    }

    Renderer& rend() { return *renderer; }
    TimeKeeper& keeper() { return *timeKeeper; }
    BeatDetect& beat() { return *beatDetect; }
    Preset* active() { return m_activePreset.get(); }
    Preset* incoming() { return m_activePreset2.get(); }
    size_t cursor() const { return m_presetPos->_currentIndex; }
    std::vector<int>& history() { return presetHistory; }
    std::vector<int>& future() { return presetFuture; }
    int frames() const { return count; }
    const PipelineContext& context() const { return *_pipelineContext; }
    const PipelineContext& context2() const { return *_pipelineContext2; }
};

// Settings for test engines: small mesh, no folder, fixed durations, no hard cuts.
Lumora::Settings testSettings();

// A playlist folder: test presets (links to the library) and broken files.
class PresetFolder {
public:
    PresetFolder();
    // Adds "<name>.so" as a working test preset (once); returns its path.
    std::string addPreset(const std::string& name);
    // Adds "<name>.so" holding bytes that are no library; returns its path.
    std::string addBroken(const std::string& name);
    // Adds "<name>.swrl", a text preset drawing a wide border in a colour of its own that
    // moves with time and the music; returns its path.
    std::string addTextPreset(const std::string& name, float red, float green, float blue);
    std::string path() const { return dir_.path().string(); }

private:
    TempDir dir_;
};

// An engine test on a 640 x 360 context (the size engines from a record draw at).
class EngineTest : public GlTest {
protected:
    int contextWidth() const override { return 640; }
    int contextHeight() const override { return 360; }
    void SetUp() override;
    void TearDown() override;
};

// Fills the playlist of an engine built without a folder with n working test presets
// "p0".."p<n-1>" from folder; returns their URLs.
std::vector<std::string> addTestPresets(Lumora& engine, PresetFolder& folder, int n);

// True when any pixel of the default framebuffer is not black.
bool pictureShows(const GlContext& gl);

} // namespace lumora::test
