/*
 * Keeps a log of what the test presets report and hands copies of it to the tests, next to helpers
 * that build playlists and inspect the picture. The extern "C" functions at the end are the
 * presets' side: two append events and one asks whether a URL is set to fail. TestPresetLog is the
 * tests' side of the same list and set, and one mutex guards both. EngineTest empties them before
 * and after each test, so nothing carries over.
 */
#include "support/EngineHarness.hpp"

#include "support/TestPresetHooks.hpp"

#include <fstream>
#include <mutex>
#include <set>

namespace fs = std::filesystem;

namespace lumora::test {
namespace {

// Guards both containers below and is not recursive: a function that holds it must not call
// another one that locks it.
std::mutex logMutex;
// The list is built on first use, so it does not depend on the order of static initialisation.
// Callers hold logMutex for as long as they use the reference.
std::vector<PresetEvent>& eventList()
{
    static std::vector<PresetEvent> list;
    return list;
}
std::set<std::string>& failingUrls()
{
    static std::set<std::string> urls;
    return urls;
}

// Copies the strings and the context, so the event stays valid after the caller's pointers are
// gone. The event is filled in before locking, which keeps the locked part down to the append.
void record(const char* url, const char* what, const PipelineContext* context)
{
    PresetEvent event;
    event.url = url;
    event.what = what;
    event.thread = std::this_thread::get_id();
    if (context)
        event.context = *context;
    std::lock_guard<std::mutex> lock(logMutex);
    eventList().push_back(event);
}

} // namespace

std::vector<PresetEvent> TestPresetLog::events()
{
    std::lock_guard<std::mutex> lock(logMutex);
    return eventList();
}

// Filters the snapshot that events() returns and takes no lock itself, since events() already
// does.
std::vector<PresetEvent> TestPresetLog::events(const std::string& what)
{
    std::vector<PresetEvent> out;
    for (const PresetEvent& e : events()) {
        if (e.what == what)
            out.push_back(e);
    }
    return out;
}

void TestPresetLog::clear()
{
    std::lock_guard<std::mutex> lock(logMutex);
    eventList().clear();
    // Failures requested by setFailing are dropped as well, so a test that clears the log midway
    // has to request them again.
    failingUrls().clear();
}

void TestPresetLog::setFailing(const std::string& url, bool failing)
{
    std::lock_guard<std::mutex> lock(logMutex);
    if (failing)
        failingUrls().insert(url);
    else
        failingUrls().erase(url);
}

std::string TestPresetLog::libraryPath()
{
    return LUMORA_ENGINE_TEST_PRESET;
}

Lumora::Settings testSettings()
{
    Lumora::Settings s;
    s.meshX = 16;
    s.meshY = 12;
    s.fps = 60;
    s.presetDuration = 15;
    s.smoothPresetDuration = 2;
    s.hardCutsEnabled = false;
    s.shuffleEnabled = false;
    return s;
}

PresetFolder::PresetFolder() : dir_("lumora-engine") {}

std::string PresetFolder::addPreset(const std::string& name)
{
    const fs::path link = dir_.path() / (name + ".so");
    // is_symlink looks at the link itself and not at its target. Without the check, a second call
    // with the same name would throw, because create_symlink refuses an existing path.
    if (!fs::is_symlink(link))
        fs::create_symlink(TestPresetLog::libraryPath(), link);
    return link.string();
}

std::string PresetFolder::addBroken(const std::string& name)
{
    return dir_.file(name + ".so", "this is not a shared library\n").string();
}

std::string PresetFolder::addTextPreset(const std::string& name, float red, float green, float blue)
{
    std::string text = "[preset00]\nfDecay=0.900000\nzoom=1.010000\nrot=0.010000\n"
                       "ob_size=0.300000\nob_a=1.000000\nwave_a=1.000000\nnWaveMode=2\n";
    // The starting colour goes in with six decimals: red 0.25 gives "ob_r=0.250000". The first
    // per-frame line below then blends it with time: ob_r 0.5 with sin(time) at -1 gives 0.4 + 0.2
    // = 0.6.
    text += "ob_r=" + std::to_string(red) + "\nob_g=" + std::to_string(green) + "\nob_b=" + std::to_string(blue) + "\n";
    text += "per_frame_1=ob_r = ob_r*0.8 + 0.2*abs(sin(time));\n"
            "per_frame_2=wave_g = 0.5 + 0.5*sin(bass + time);\n"
            "per_pixel_1=rot = rot + 0.02*rad*sin(time);\n";
    return dir_.file(name + ".swrl", text).string();
}

void EngineTest::SetUp()
{
    GlTest::SetUp();
    TestPresetLog::clear();
}

void EngineTest::TearDown()
{
    TestPresetLog::clear();
    GlTest::TearDown();
}

std::vector<std::string> addTestPresets(Lumora& engine, PresetFolder& folder, int n)
{
    std::vector<std::string> urls;
    for (int i = 0; i < n; ++i) {
        const std::string name = "p" + std::to_string(i);
        urls.push_back(folder.addPreset(name));
        engine.addPresetURL(urls.back(), name, {3, 3});
    }
    return urls;
}

bool pictureShows(const GlContext& gl)
{
    const std::vector<uint8_t> rgba = gl.readPixels();
    // Steps through four bytes per pixel and leaves out alpha, so opaque black still counts as
    // black.
    for (size_t i = 0; i < rgba.size(); i += 4) {
        if (rgba[i] != 0 || rgba[i + 1] != 0 || rgba[i + 2] != 0)
            return true;
    }
    return false;
}

} // namespace lumora::test

extern "C" {

void lumoraTestPresetEvent(const char* url, const char* event)
{
    lumora::test::record(url, event, nullptr);
}

void lumoraTestPresetRendered(const char* url, const PipelineContext* context)
{
    lumora::test::record(url, "render", context);
}

bool lumoraTestPresetShouldFail(const char* url)
{
    // Locks because a preset may ask from the worker thread while a test changes the set.
    std::lock_guard<std::mutex> lock(lumora::test::logMutex);
    return lumora::test::failingUrls().count(url) > 0;
}
}
