// The preset-language factory: outputs objects lent to presets (one spare kept), the
// idle protocol, and the lifetime of the process-wide function and operator tables.
#include "SwirlixPresetFactory/SwirlixPresetFactory.hpp"

#include <algorithm>
#include <cassert>

#include "SwirlixPresetFactory/BuiltinFuncs.hpp"
#include "SwirlixPresetFactory/Expr.hpp"
#include "SwirlixPresetFactory/IdlePresets.hpp"
#include "SwirlixPresetFactory/PresetFrameIO.hpp"
#include "SwirlixPresetFactory/SwirlixPreset.hpp"

namespace {
// Factories alive: the shared tables go with the last one, so a factory made before the
// previous one is destroyed (a registry being rebuilt) keeps working.
int factoriesAlive = 0;

// The reset values of everything but the built-in waveform, border and motion vectors.
void resetPipelineValues(PresetOutputs* out)
{
    // The neutral transform: scale factors of 1, no rotation, shift or warp, and the centre at
    // 0.5, 0.5.
    out->zoom = 1.0f;
    out->zoomexp = 1.0f;
    out->rot = 0.0f;
    out->warp = 0.0f;
    out->sx = 1.0f;
    out->sy = 1.0f;
    out->dx = 0.0f;
    out->dy = 0.0f;
    out->cx = 0.5f;
    out->cy = 0.5f;
    out->screenDecay = 0.98f;
    out->textureWrap = false;
    // Outputs are reused, so without this the q values of the previous preset would show up in the
    // next one.
    std::fill(std::begin(out->q), std::end(out->q), 0.0f);
    out->videoEcho.a = 0.0f;
    out->videoEcho.zoom = 1.0f;
    out->videoEcho.orientation = Normal;
    out->fRating = 0.0f;
    out->fGammaAdj = 1.0f;
    out->bDarkenCenter = out->bRedBlueStereo = out->bBrighten = false;
    out->bDarken = out->bSolarize = out->bInvert = false;
    out->bMotionVectorsOn = true;
    out->fWarpAnimSpeed = out->fWarpScale = out->fShader = 0.0f;
}
} // namespace

// The tables are built only when the count goes from 0 to 1; later factories share them. The count
// is a plain int without a lock, so factories must not be created or destroyed on several threads
// at once.
SwirlixPresetFactory::SwirlixPresetFactory(int gx_, int gy_) : gx(gx_), gy(gy_)
{
    assert(gx >= 2 && gy >= 2 && "the mesh needs two columns and two rows");
    if (factoriesAlive++ == 0) {
        BuiltinFuncs::init_builtin_func_db();
        Eval::init_infix_ops();
    }
}

// Rebuilding a registry may take the count from 1 to 2 and back to 1, which leaves the tables in
// place; they go at 0. Presets made here must be destroyed before the factory, because their
// destructors call releasePreset on it.
SwirlixPresetFactory::~SwirlixPresetFactory()
{
    if (--factoriesAlive == 0) {
        Eval::destroy_infix_ops();
        BuiltinFuncs::destroy_builtin_func_db();
    }
    delete _presetOutputsCache;
}

std::string SwirlixPresetFactory::supportedExtensions() const { return ".swrl .lmra"; }

std::unique_ptr<Preset> SwirlixPresetFactory::allocate(const std::string& url, const std::string& name,
                                                        const std::string&)
{
    // The spare is taken out of the cache before it is lent, so a second allocate during that time
    // creates its own outputs instead of sharing these.
    PresetOutputs* outputs = _presetOutputsCache;
    _presetOutputsCache = nullptr;
    if (!outputs) {
        outputs = new PresetOutputs();
        outputs->Initialize(gx, gy);
    }
    // Done for new and reused outputs alike, and before the text is read, so that nothing the
    // preset sets is overwritten.
    resetPresetOutputs(outputs);

    std::unique_ptr<Preset> preset;
    std::string path;
    try {
        // Only the idle protocol uses the split-off path; any other url is passed on whole as the
        // file path.
        if (PresetFactory::protocol(url, path) == PresetFactory::IDLE_PRESET_PROTOCOL)
            preset = IdlePresets::allocate(this, path, *outputs);
        else
            preset.reset(new SwirlixPreset(this, url, name, *outputs));
    } catch (...) {
        // A preset whose constructor throws never reaches releasePreset, so the outputs must be
        // taken back here or they would leak.
        takeBack(outputs);
        throw;
    }
    if (!preset)
        takeBack(outputs);
    return preset;
}

// The cast is unchecked, so the argument must be a SwirlixPreset. It is called from that class's
// destructor while its outputs reference is still valid.
void SwirlixPresetFactory::releasePreset(Preset* preset)
{
    SwirlixPreset* swirlix = static_cast<SwirlixPreset*>(preset);
    takeBack(&swirlix->presetOutputs());
}

// Keeps at most one spare. If two presets overlap in a transition, the outputs returned first fill
// the cache and the second are deleted. Values are left as they are, since allocate resets them
// before lending.
void SwirlixPresetFactory::takeBack(PresetOutputs* outputs)
{
    // The lists point at the leaving preset's waves and shapes.
    outputs->customWaves.clear();
    outputs->customShapes.clear();
    outputs->drawables.clear();
    outputs->compositeDrawables.clear();
    if (!_presetOutputsCache)
        _presetOutputsCache = outputs;
    else
        delete outputs;
}

// The result is not entered in the cache, so the caller owns it and has to delete it.
PresetOutputs* SwirlixPresetFactory::createPresetOutputs(int gx, int gy)
{
    PresetOutputs* outputs = new PresetOutputs();
    outputs->Initialize(gx, gy);
    resetPipelineValues(outputs); // the waveform, border and motion vectors keep their own
    return outputs;
}

// Touches only the spare; outputs lent to a living preset keep their values.
void SwirlixPresetFactory::reset()
{
    if (_presetOutputsCache)
        resetPresetOutputs(_presetOutputsCache);
}

// Adds the waveform, border and motion vectors to the common reset and empties the custom lists.
// The drawable lists are left alone, because Render rebuilds them.
void resetPresetOutputs(PresetOutputs* out)
{
    resetPipelineValues(out);

    out->wave.x = 0.5f;
    out->wave.y = 0.5f;
    out->wave.r = 1.0f;
    out->wave.g = 0.2f;
    out->wave.b = 0.0f;
    out->wave.a = 1.0f;
    out->wave.mystery = 0.0f;
    out->wave.additive = out->wave.dots = out->wave.thick = false;
    out->wave.modulateAlphaByVolume = out->wave.maximizeColors = false;
    out->wave.scale = 1.0f;
    out->wave.smoothing = 0.0f;
    out->wave.modOpacityStart = 0.0f;
    out->wave.modOpacityEnd = 0.0f;

    Border& border = out->border;
    border.outer_size = border.outer_r = border.outer_g = border.outer_b = border.outer_a = 0.0f;
    border.inner_size = border.inner_r = border.inner_g = border.inner_b = border.inner_a = 0.0f;

    out->mv.r = out->mv.g = out->mv.b = out->mv.a = 0.0f;
    out->mv.length = 1.0f;
    out->mv.x_num = 16.0f;
    out->mv.y_num = 12.0f;
    out->mv.x_offset = 0.02f;
    out->mv.y_offset = 0.02f;

    out->customWaves.clear();
    out->customShapes.clear();
}
