// The engine's life: both constructors, the one-time initialisation, the playlist tools
// with the idle preset, the reset operations, the MIDI listing and the destruction order.
#include "Lumora.hpp"

#include "ConfigFile.hpp"
#include "PCM.hpp"
#include "PlaylistCursor.hpp"
#include "Preset.hpp"
#include "PresetChooser.hpp"
#include "PresetFactoryException.hpp"
#include "PresetLoader.hpp"
#include "PrintableText.hpp"
#include "Renderer/BeatDetect.hpp"
#include "Renderer/PipelineContext.hpp"
#include "Renderer/RenderItemDistanceMetric.hpp"
#include "Renderer/RenderItemMatcher.hpp"
#include "Renderer/RenderItemMergeFunction.hpp"
#include "Renderer/Renderer.hpp"
#include "ScanReports.hpp"
#include "TimeKeeper.hpp"

#include <RtMidi.h>

#include <cassert>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <utility>

namespace {

// The idle preset's URL names the preset language's built-in text; the renderer shows
// the name without its extension.
const char kIdlePresetURL[] = "idle://Quenby & Talvik - Feedback (Lumora idle HDR mix).swrl";
const char kIdlePresetTitle[] = "Quenby & Talvik - Feedback (Lumora idle HDR mix)";

// The fields a host's record sets; recording, the frame-list name, the audio device and
// aspect correction are left to the caller.
void copyHostSettings(const Lumora::Settings& from, Lumora::Settings& to)
{
    // Copying field by field leaves the omitted fields of `to` at their present values, which a
    // plain struct assignment would overwrite. A field added to Settings reaches the engine from a
    // host's record only if it is also listed here.
    to.meshX = from.meshX;
    to.meshY = from.meshY;
    to.textureSize = from.textureSize;
    to.fps = from.fps;
    to.windowWidth = from.windowWidth;
    to.windowHeight = from.windowHeight;
    to.smoothPresetDuration = from.smoothPresetDuration;
    to.presetDuration = from.presetDuration;
    to.softCutRatingsEnabled = from.softCutRatingsEnabled;
    to.presetPath = from.presetPath;
    to.titleFont = from.titleFont;
    to.menuFont = from.menuFont;
    to.shuffleEnabled = from.shuffleEnabled;
    to.dataDir = from.dataDir;
    to.easterEggParameter = from.easterEggParameter;
    to.hardCutsEnabled = from.hardCutsEnabled;
    to.hardCutDuration = from.hardCutDuration;
    to.hardCutSensitivity = from.hardCutSensitivity;
    to.beatSensitivity = from.beatSensitivity;
}

} // namespace

// Builds the engine from a configuration file. The two pipeline contexts are made in the
// initialiser list, before the file is read, because initialisation writes the frame rate into
// both.
Lumora::Lumora(std::string configFile, int flags)
    : _pipelineContext(new PipelineContext()), _pipelineContext2(new PipelineContext()), _flags(flags)
{
    // C++ runs no destructor for an object whose constructor throws, so the two contexts are freed
    // by hand before the exception goes on to the caller.
    try {
        readConfig(configFile);
    } catch (...) {
        // Nothing else exists yet when the file cannot be read.
        delete _pipelineContext;
        delete _pipelineContext2;
        throw;
    }
    count = 0;
    fpsStart = 0;
    // Both calls dereference engine members, the beat detector here and the renderer in the next
    // one, so both must exist by the time readConfig returns.
    Lumora_resetengine();
    Lumora_resetGL(_settings.windowWidth, _settings.windowHeight);
}

Lumora::Lumora(Settings settings, int flags)
    : _pipelineContext(new PipelineContext()), _pipelineContext2(new PipelineContext()), _flags(flags)
{
    copyHostSettings(settings, _settings);
    // A host's record gets the same checks as a file: sizes the renderer cannot use
    // would stop the program.
    checkSettings(_settings);

    Lumora_init(_settings.meshX, _settings.meshY, _settings.fps, 0, _settings.windowWidth,
                _settings.windowHeight);
    _settings.aspectCorrection = settings.aspectCorrection;

    count = 0;
    fpsStart = 0;
    Lumora_resetengine();

    renderer->reset(640, 360);
    _settings.windowWidth = renderer->vw;
    _settings.windowHeight = renderer->vh;
}

Lumora::~Lumora()
{
    endRecording();
    // The worker reads the incoming preset, the time keeper, the beat detector and the second
    // context, so it has to be joined before any of them is freed.
    stopWorker();
    std::cout << std::endl;

    // Presets go before the factories that made them.
    m_activePreset2.reset();
    m_activePreset.reset();
    destroyPresetTools();

    // The renderer was given the beat detector, and the beat detector the sample buffer, so they
    // are deleted in the reverse order of their making.
    delete renderer;
    renderer = nullptr;
    delete beatDetect;
    beatDetect = nullptr;
    delete _pcm;
    _pcm = nullptr;
    delete timeKeeper;
    timeKeeper = nullptr;
    delete _pipelineContext;
    delete _pipelineContext2;
}

// Applies a new host record to a running engine. Call it between frames, on the thread that
// renders: the worker is then waiting for work and holds no preset, which is why it can keep
// running while the presets are replaced. A transition in progress is dropped.
void Lumora::readSettings(const Settings& settings)
{
    copyHostSettings(settings, _settings);
    checkSettings(_settings);

    // Mesh size, paths and durations reach the renderer, the factories and the time
    // keeper only when they are made: make them anew, keeping the sample buffer, the
    // beat detector and the worker.
    m_activePreset2.reset();
    m_activePreset.reset();
    destroyPresetTools();
    presetHistory.clear();
    presetFuture.clear();
    delete timeKeeper;
    timeKeeper = new TimeKeeper(_settings.presetDuration, _settings.smoothPresetDuration,
                                _settings.hardCutDuration, _settings.easterEggParameter);
    // The renderer is replaced before initPresetTools, which writes the preset name, menu and
    // pipeline into it. The old pipeline is not carried over, because it belonged to a preset
    // freed above.
    replaceRenderer(false);
    initPresetTools(_settings.meshX, _settings.meshY);
    timeKeeper->StartPreset();
    _pipelineContext->fps = _settings.fps;
    _pipelineContext2->fps = _settings.fps;
    count = 0;
    fpsStart = 0;

    _settings.aspectCorrection = settings.aspectCorrection;
}

void Lumora::changeTextureSize(int size)
{
    _settings.textureSize = size;
    // The presets stay alive here, unlike in readSettings, so the new renderer can take over the
    // current pipeline.
    replaceRenderer(true);
}

void Lumora::replaceRenderer(bool keepPipeline)
{
    Renderer* old = renderer;
    auto* fresh = new Renderer(_settings.windowWidth, _settings.windowHeight, _settings.meshX, _settings.meshY,
                               beatDetect, _settings.presetPath, _settings.titleFont, _settings.menuFont,
                               _settings.dataDir, _scanReports);
    fresh->refreshConsole = [this] { refreshConsole(); };

    // What the user set up survives the new renderer.
    fresh->showfps = old->showfps;
    fresh->showtitle = old->showtitle;
    fresh->showpreset = old->showpreset;
    fresh->showhelp = old->showhelp;
    fresh->showsearch = old->showsearch;
    fresh->showmenu = old->showmenu;
    fresh->showstats = old->showstats;
    fresh->shuffletrack = old->shuffletrack;
    fresh->studio = old->studio;
    fresh->correction = old->correction;
    fresh->noSwitch = old->noSwitch;
    fresh->m_helpText = old->m_helpText;
    fresh->title = old->title;
    fresh->drawtitle = old->drawtitle;
    fresh->m_activePresetID = old->m_activePresetID;
    fresh->m_presetList = old->m_presetList;
    fresh->textMenuPageSize = old->textMenuPageSize;
    fresh->m_presetName = old->m_presetName;
    fresh->m_searchText = old->m_searchText;
    fresh->realfps = old->realfps;
    fresh->waveformList = std::move(old->waveformList);

    // The pipeline first, so that reset compiles its shaders against the new textures.
    if (keepPipeline && old->currentPipe)
        fresh->SetPipeline(*old->currentPipe);
    fresh->reset(_settings.windowWidth, _settings.windowHeight);
    _settings.windowWidth = fresh->vw;
    _settings.windowHeight = fresh->vh;

    delete old;
    renderer = fresh;
}

void Lumora::presetSwitchedEvent(bool, size_t) const {}
void Lumora::shuffleEnabledValueChanged(bool) const {}
void Lumora::presetSwitchFailedEvent(bool, unsigned int, const std::string&) const {}
void Lumora::presetRatingChanged(unsigned int, int, PresetRatingType) const {}

void Lumora::Lumora_init(int meshX, int meshY, int fps, int /*textureSize*/, int width, int height)
{
    timeKeeper = new TimeKeeper(_settings.presetDuration, _settings.smoothPresetDuration,
                                _settings.hardCutDuration, _settings.easterEggParameter);

    assert(!beatDetect && "the engine initialises once");
    if (!_pcm)
        _pcm = new PCM();
    beatDetect = new BeatDetect(_pcm);

    _scanReports = std::make_shared<ScanReports>();
    renderer = new Renderer(width, height, meshX, meshY, beatDetect, _settings.presetPath, _settings.titleFont,
                            _settings.menuFont, _settings.dataDir, _scanReports);
    renderer->refreshConsole = [this] { refreshConsole(); };

    initPresetTools(meshX, meshY);
    startWorker();
    timeKeeper->StartPreset();

    assert(_pcm);
    _pipelineContext->fps = fps;
    _pipelineContext2->fps = fps;

    initMidi();
}

bool Lumora::initPresetTools(int gx, int gy)
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    const std::string dir = (_flags & FLAG_DISABLE_PLAYLIST_LOAD) ? std::string() : _settings.presetPath;
    m_presetLoader = new PresetLoader(gx, gy, dir, _scanReports);
    m_presetChooser = new PresetChooser(*m_presetLoader, _settings.softCutRatingsEnabled);

    if (!m_presetPos)
        m_presetPos = new PlaylistCursor(0, m_presetChooser);
    *m_presetPos = PlaylistCursor(m_presetLoader->size(), m_presetChooser);

    try {
        m_activePreset = m_presetLoader->loadPreset(std::string(kIdlePresetURL));
    } catch (const PresetFactoryException& e) {
        std::cerr << "[Lumora] cannot make the idle preset: " << printableText(e.message()) << std::endl;
    }
    if (!m_activePreset)
        std::cerr << "[Lumora] the idle preset is missing: frames stay empty until a preset loads"
                  << std::endl;
    renderer->setPresetName(kIdlePresetTitle);
    populatePresetMenu();
    if (m_activePreset)
        renderer->SetPipeline(m_activePreset->pipeline());

    _matcher = new RenderItemMatcher();
    _merger = new MasterRenderItemMerge();
    _merger->add(new ShapeMerge());
    _merger->add(new BorderMerge());
    _matcher->distanceFunction().addMetric(new ShapeXYDistance());

    Lumora_resetengine();
    return true;
}

// Deletes the cursor and chooser before the loader they were built upon. The pointers are nulled
// because initPresetTools tests m_presetPos: a stale one would make it assign into freed memory.
void Lumora::destroyPresetTools()
{
    delete m_presetPos;
    m_presetPos = nullptr;
    delete m_presetChooser;
    m_presetChooser = nullptr;
    delete m_presetLoader;
    m_presetLoader = nullptr;
    delete _matcher;
    _matcher = nullptr;
    delete _merger;
    _merger = nullptr;
}

// Restarts the frame counter and the beat detector but leaves the presets and the playlist as they
// are.
void Lumora::Lumora_reset()
{
    count = 0;
    fpsStart = 0;
    Lumora_resetengine();
}

void Lumora::Lumora_resetengine()
{
    beatDetect->reset();
    // The configured value is set after the reset so that it holds whatever reset does. It also
    // undoes any change made with the up and down keys, which alter only the beat detector's copy.
    beatDetect->beatSensitivity = _settings.beatSensitivity;
}

void Lumora::Lumora_resetGL(int width, int height)
{
    // A minimised window may report 0: keep drawing at the last good size.
    if (width <= 0 || height <= 0) {
        std::cerr << "[Lumora] window size " << width << " x " << height << " refused" << std::endl;
        return;
    }
    // The renderer may have to draw smaller than asked (the GL limits): the settings
    // hold the size it uses, which is also what the recorder reads back.
    renderer->reset(width, height);
    _settings.windowWidth = renderer->vw;
    _settings.windowHeight = renderer->vh;
}

void Lumora::Lumora_resetTextures()
{
    renderer->ResetTextures();
}

unsigned int Lumora::initRenderToTexture()
{
    return renderer->initRenderToTexture();
}

void Lumora::Lumora_setTitle(std::string title)
{
    // An unchanged title returns early, so a host can send the same text repeatedly without
    // drawtitle being set to 1 again.
    if (title == renderer->title)
        return;
    renderer->title = std::move(title);
    renderer->drawtitle = 1;
}

// Prints the MIDI interfaces RtMidi was compiled with; it opens no port. An interface missing from
// the name table is skipped silently.
void Lumora::initMidi()
{
    struct ApiName {
        RtMidi::Api api;
        const char* name;
    };
    static const ApiName kNames[] = {
        {RtMidi::MACOSX_CORE, "OS-X CoreMidi"},  {RtMidi::LINUX_ALSA, "Linux ALSA"},
        {RtMidi::UNIX_JACK, "Jack Client"},      {RtMidi::WINDOWS_MM, "Windows MultiMedia"},
        {RtMidi::RTMIDI_DUMMY, "RtMidi Dummy"},
    };
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    std::cout << "\nCompiled APIs:\n";
    for (RtMidi::Api api : apis) {
        for (const ApiName& n : kNames) {
            if (n.api == api)
                std::cout << "  " << n.name << '\n';
        }
    }
}

void Lumora::loadMidi()
{
    std::cout << "Loaded Midi" << std::endl;
}
