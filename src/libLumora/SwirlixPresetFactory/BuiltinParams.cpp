// The built-in parameter table: every built-in name of the preset language bound to the
// field of the inputs or outputs it reads or writes, with its default, range and alias.
#include "SwirlixPresetFactory/BuiltinParams.hpp"

#include "Common.hpp"

#include <cassert>
#include <string>
#include <type_traits>

#include "SwirlixPresetFactory/Param.hpp"
#include "SwirlixPresetFactory/PresetFrameIO.hpp"

namespace {

// Builds the table through which a preset's equations reach the engine's own fields by name.
// load_all_builtin_param walks fixed lists and passes each row to a typed loader, which creates a
// Param holding the field's address and files it through insert_builtin_param. Aliases sit in a
// second map that leads to the real name, and find_builtin_param goes through that map first. The
// table owns the Param records but not the fields, so the inputs and outputs must stay in place
// for as long as the table is used.
constexpr float kMax = 10000000.0f;

// The int parameters echo_orient and wave_mode write the two enumerations directly; both
// have int as their fixed underlying type.
static_assert(std::is_same<std::underlying_type<Orientation>::type, int>::value, "int-backed");
static_assert(std::is_same<std::underlying_type<SwirlixWaveformMode>::type, int>::value, "int-backed");
// Gives the address of an enumeration field as an int address, so that an int parameter can store
// a plain number in it. This relies on the two assertions above: with a narrower underlying type,
// an int-sized write would spill into the next field.
template <typename E>
int* asInt(E* e)
{
    return reinterpret_cast<int*>(e);
}

} // namespace

// Leaves both maps empty, so lookups give null until init_builtin_param_db or one of the loaders
// has added entries.
BuiltinParams::BuiltinParams() = default;

BuiltinParams::BuiltinParams(PresetInputs& inputs, PresetOutputs& outputs)
{
    // Must come before the table is loaded. The parameters x, y, ang and rad take the mesh
    // pointers of the inputs as they stand at registration, so arrays set up later would not be
    // seen by them.
    inputs.Initialize(outputs.gx, outputs.gy);
    load_all_builtin_param(inputs, outputs);
}

// Frees only the Param records. The fields they point to are members of the inputs and outputs and
// live on with those objects.
BuiltinParams::~BuiltinParams()
{
    for (auto pos = builtin_param_tree.begin(); pos != builtin_param_tree.end(); ++pos) {
        assert(pos->second);
        delete pos->second;
    }
    builtin_param_tree.clear();
    aliasMap.clear();
}

// Does not call Initialize, so the inputs must already be sized for the mesh. A name that is
// already in the table keeps its first binding, because the loaders drop the second Param.
int BuiltinParams::init_builtin_param_db(PresetInputs& inputs, PresetOutputs& outputs)
{
    load_all_builtin_param(inputs, outputs);
    return 1;
}

int BuiltinParams::destroy_builtin_param_db()
{
    for (auto& entry : builtin_param_tree) {
        delete entry.second;
        entry.second = nullptr;
    }
    return 1;
}

// The key is the parameter's own name, so param must not be null. emplace never replaces an entry:
// when the name is taken, the first parameter stays and the caller still owns the rejected one and
// has to delete it.
int BuiltinParams::insert_builtin_param(Param* param)
{
    return builtin_param_tree.emplace(param->name, param).second ? 1 : 0;
}

// Stores the name rather than the pointer, so an alias holds nothing that needs freeing. The first
// use of an alias wins, and a later one is ignored although the result is still 1. The alias is
// stored as given; the loaders lower-case it beforehand.
int BuiltinParams::insert_param_alt_name(Param* param, const std::string& alt)
{
    assert(param);
    aliasMap.emplace(alt, param->name);
    return 1;
}

// An alias is resolved first, so it would hide a parameter of the same name. For example, fdecay
// leads to decay, while decay has no alias entry and is looked up directly. Only one step is
// taken: the name found is not treated as an alias again. Case is not folded here, so fDecay finds
// nothing.
Param* BuiltinParams::find_builtin_param(const std::string& name)
{
    auto alias = aliasMap.find(name);
    auto pos = builtin_param_tree.find(alias != aliasMap.end() ? alias->second : name);
    return pos != builtin_param_tree.end() ? pos->second : nullptr;
}

int BuiltinParams::load_builtin_param_float(const std::string& name, void* engine_val, void* matrix, short flags,
                                            float init_val, float upper_bound, float lower_bound,
                                            const std::string& alt_name)
{
    // Lookups are exact, so the name is stored in lower case: fWarpScale is found only as
    // fwarpscale. The order of the last three cells is default, upper bound, lower bound.
    Param* param = Param::create(toLowerAscii(name), P_TYPE_DOUBLE, flags, engine_val, matrix, cvalue_float(init_val),
                                 cvalue_float(upper_bound), cvalue_float(lower_bound));
    if (!insert_builtin_param(param)) {
        // The name was taken, so this record is still ours to free. Returning here also keeps the
        // rejected parameter's alias out of the map.
        delete param;
        return 1;
    }
    if (!alt_name.empty())
        insert_param_alt_name(param, toLowerAscii(alt_name));
    return 1;
}

int BuiltinParams::load_builtin_param_int(const std::string& name, void* engine_val, short flags, int init_val,
                                          int upper_bound, int lower_bound, const std::string& alt_name)
{
    // Integer parameters have no mesh, hence the null matrix.
    Param* param = Param::create(toLowerAscii(name), P_TYPE_INT, flags, engine_val, nullptr, cvalue_int(init_val),
                                 cvalue_int(upper_bound), cvalue_int(lower_bound));
    if (!insert_builtin_param(param)) {
        delete param;
        return 1;
    }
    if (!alt_name.empty())
        insert_param_alt_name(param, toLowerAscii(alt_name));
    return 1;
}

int BuiltinParams::load_builtin_param_bool(const std::string& name, void* engine_val, short flags, bool init_val,
                                           const std::string& alt_name)
{
    // The bounds false and true span the whole type, so callers give only a default.
    Param* param = Param::create(toLowerAscii(name), P_TYPE_BOOL, flags, engine_val, nullptr, cvalue_bool(init_val),
                                 cvalue_bool(true), cvalue_bool(false));
    if (!insert_builtin_param(param)) {
        delete param;
        return 1;
    }
    if (!alt_name.empty())
        insert_param_alt_name(param, toLowerAscii(alt_name));
    return 1;
}

int BuiltinParams::load_builtin_param_string(const std::string& name, std::string* engine_val, short flags)
{
    // The name is not lower-cased here, so a lookup has to use the same spelling. A value cell
    // cannot hold text, so the default and both bounds are passed as zero cells.
    Param* param = Param::create(name, P_TYPE_STRING, flags, engine_val, nullptr, CValue(), CValue(), CValue());
    if (!insert_builtin_param(param))
        delete param;
    return 1;
}

// Captures the address of each scalar and the current value of each mesh pointer, so replacing a
// mesh array afterwards means building the table anew. Float and int rows give the default, then
// the upper bound, then the lower: decay starts at 0.98 and ranges from 0 to 1.
int BuiltinParams::load_all_builtin_param(PresetInputs& in, PresetOutputs& out)
{
    // Output scalars.
    load_builtin_param_float("frating", &out.fRating, nullptr, 0, 0.0f, 5.0f, 0.0f, "");
    load_builtin_param_float("fwavescale", &out.wave.scale, nullptr, 0, 1.0f, kMax, -kMax, "");
    load_builtin_param_float("gamma", &out.fGammaAdj, nullptr, 0, 0.0f, kMax, 0.0f, "fGammaAdj");
    load_builtin_param_float("echo_zoom", &out.videoEcho.zoom, nullptr, 0, 0.0f, kMax, 0.0f, "fVideoEchoZoom");
    load_builtin_param_float("echo_alpha", &out.videoEcho.a, nullptr, 0, 0.0f, kMax, 0.0f, "fvideoechoalpha");
    load_builtin_param_float("wave_a", &out.wave.a, nullptr, 0, 1.0f, 1.0f, 0.0f, "fwavealpha");
    load_builtin_param_float("fwavesmoothing", &out.wave.smoothing, nullptr, 0, 0.0f, 1.0f, -1.0f, "");
    load_builtin_param_float("fmodwavealphastart", &out.wave.modOpacityStart, nullptr, 0, 0.0f, 1.0f, -1.0f, "");
    load_builtin_param_float("fmodwavealphaend", &out.wave.modOpacityEnd, nullptr, 0, 0.0f, 1.0f, -1.0f, "");
    load_builtin_param_float("fWarpAnimSpeed", &out.fWarpAnimSpeed, nullptr, 0, 1.0f, 1.0f, -1.0f, "");
    load_builtin_param_float("fWarpScale", &out.fWarpScale, nullptr, 0, 1.0f, 1.0f, -1.0f, "");
    load_builtin_param_float("fshader", &out.fShader, nullptr, 0, 0.0f, 1.0f, -1.0f, "");
    load_builtin_param_float("decay", &out.screenDecay, nullptr, 0, 0.98f, 1.0f, 0.0f, "fdecay");

    // The upper bounds 3 and 7 are plain numbers and do not follow the enumerations, so a change
    // to the enumerators has to be carried over here by hand.
    load_builtin_param_int("echo_orient", asInt(&out.videoEcho.orientation), 0, 0, 3, 0, "nVideoEchoOrientation");
    load_builtin_param_int("wave_mode", asInt(&out.wave.mode), 0, 0, 7, 0, "nwavemode");

    load_builtin_param_bool("wave_additive", &out.wave.additive, 0, false, "bAdditiveWaves");
    load_builtin_param_bool("bmodwavealphabyvolume", &out.wave.modulateAlphaByVolume, 0, false, "");
    load_builtin_param_bool("wave_brighten", &out.wave.maximizeColors, 0, false, "bMaximizeWaveColor");
    // The only bool in this group whose default is true.
    load_builtin_param_bool("wrap", &out.textureWrap, 0, true, "btexwrap");
    load_builtin_param_bool("darken_center", &out.bDarkenCenter, 0, false, "bdarkencenter");
    load_builtin_param_bool("bredbluestereo", &out.bRedBlueStereo, 0, false, "");
    load_builtin_param_bool("brighten", &out.bBrighten, 0, false, "bbrighten");
    load_builtin_param_bool("darken", &out.bDarken, 0, false, "bdarken");
    load_builtin_param_bool("solarize", &out.bSolarize, 0, false, "bsolarize");
    load_builtin_param_bool("invert", &out.bInvert, 0, false, "binvert");
    load_builtin_param_bool("bmotionvectorson", &out.bMotionVectorsOn, 0, false, "");
    load_builtin_param_bool("wave_dots", &out.wave.dots, 0, false, "bwavedots");
    load_builtin_param_bool("wave_thick", &out.wave.thick, 0, false, "bwavethick");

    // Per-pixel outputs: the per-frame scalar and the per-cell mesh of the same name.
    struct PerPixel {
        const char* name;
        float* scalar;
        // The loader takes the mesh as a void pointer, so this typed member is where the compiler
        // can still reject an array of the wrong shape.
        float** mesh;
        float init, upper, lower;
        const char* alias;
    };
    // Only zoomexp has a lower bound of 0 and an alias; the other rows run from -kMax to kMax.
    const PerPixel perPixel[] = {
        {"warp", &out.warp, out.warp_mesh, 1.0f, kMax, -kMax, ""},
        {"zoom", &out.zoom, out.zoom_mesh, 1.0f, kMax, -kMax, ""},
        {"rot", &out.rot, out.rot_mesh, 0.0f, kMax, -kMax, ""},
        {"zoomexp", &out.zoomexp, out.zoomexp_mesh, 1.0f, kMax, 0.0f, "fzoomexponent"},
        {"cx", &out.cx, out.cx_mesh, 0.0f, kMax, -kMax, ""},
        {"cy", &out.cy, out.cy_mesh, 0.0f, kMax, -kMax, ""},
        {"dx", &out.dx, out.dx_mesh, 0.0f, kMax, -kMax, ""},
        {"dy", &out.dy, out.dy_mesh, 0.0f, kMax, -kMax, ""},
        {"sx", &out.sx, out.sx_mesh, 1.0f, kMax, -kMax, ""},
        {"sy", &out.sy, out.sy_mesh, 1.0f, kMax, -kMax, ""},
    };
    for (const PerPixel& p : perPixel)
        load_builtin_param_float(p.name, p.scalar, p.mesh, P_FLAG_PER_PIXEL, p.init, p.upper, p.lower, p.alias);

    // More output scalars, all defaulting to 0.
    struct Scalar {
        const char* name;
        float* field;
        // The upper bound comes first, as in the loader's arguments. Swapping the two in a row
        // would still compile.
        float upper, lower;
        const char* alias;
    };
    const Scalar scalars[] = {
        {"b1n", &out.blur1n, 1.0f, 0.0f, ""},
        {"b2n", &out.blur2n, 1.0f, 0.0f, ""},
        {"b3n", &out.blur3n, 1.0f, 0.0f, ""},
        {"b1x", &out.blur1x, 1.0f, 0.0f, ""},
        {"b2x", &out.blur2x, 1.0f, 0.0f, ""},
        {"b3x", &out.blur3x, 1.0f, 0.0f, ""},
        {"b1ed", &out.blur1ed, 1.0f, 0.0f, ""},
        {"wave_r", &out.wave.r, 1.0f, 0.0f, ""},
        {"wave_g", &out.wave.g, 1.0f, 0.0f, ""},
        {"wave_b", &out.wave.b, 1.0f, 0.0f, ""},
        {"wave_x", &out.wave.x, 1.0f, 0.0f, ""},
        {"wave_y", &out.wave.y, 1.0f, 0.0f, ""},
        {"wave_mystery", &out.wave.mystery, 1.0f, -1.0f, "fWaveParam"},
        {"ob_size", &out.border.outer_size, 0.5f, 0.0f, ""},
        {"ob_r", &out.border.outer_r, 1.0f, 0.0f, ""},
        {"ob_g", &out.border.outer_g, 1.0f, 0.0f, ""},
        {"ob_b", &out.border.outer_b, 1.0f, 0.0f, ""},
        {"ob_a", &out.border.outer_a, 1.0f, 0.0f, ""},
        {"ib_size", &out.border.inner_size, 0.5f, 0.0f, ""},
        {"ib_r", &out.border.inner_r, 1.0f, 0.0f, ""},
        {"ib_g", &out.border.inner_g, 1.0f, 0.0f, ""},
        {"ib_b", &out.border.inner_b, 1.0f, 0.0f, ""},
        {"ib_a", &out.border.inner_a, 1.0f, 0.0f, ""},
        {"mv_r", &out.mv.r, 1.0f, 0.0f, ""},
        {"mv_g", &out.mv.g, 1.0f, 0.0f, ""},
        {"mv_b", &out.mv.b, 1.0f, 0.0f, ""},
        {"mv_x", &out.mv.x_num, 64.0f, 0.0f, "nmotionvectorsx"},
        {"mv_y", &out.mv.y_num, 48.0f, 0.0f, "nmotionvectorsy"},
        {"mv_l", &out.mv.length, 5.0f, 0.0f, ""},
        {"mv_dx", &out.mv.x_offset, 1.0f, -1.0f, ""},
        {"mv_dy", &out.mv.y_offset, 1.0f, -1.0f, ""},
        {"mv_a", &out.mv.a, 1.0f, 0.0f, ""},
    };
    // The default is fixed at 0 here, so a scalar with another start value, such as wave_a with 1,
    // has its own call above.
    for (const Scalar& s : scalars)
        load_builtin_param_float(s.name, s.field, nullptr, 0, 0.0f, s.upper, s.lower, s.alias);

    // Inputs: read-only, filled by the preset every frame.
    load_builtin_param_float("time", &in.time, nullptr, P_FLAG_READ_ONLY, 0.0f, kMax, 0.0f, "");
    load_builtin_param_float("bass", &in.bass, nullptr, P_FLAG_READ_ONLY, 0.0f, kMax, 0.0f, "");
    load_builtin_param_float("mid", &in.mid, nullptr, P_FLAG_READ_ONLY, 0.0f, kMax, 0.0f, "");
    load_builtin_param_float("treb", &in.treb, nullptr, P_FLAG_READ_ONLY, 0.0f, kMax, 0.0f, "");
    load_builtin_param_float("bass_att", &in.bass_att, nullptr, P_FLAG_READ_ONLY, 0.0f, kMax, 0.0f, "");
    load_builtin_param_float("mid_att", &in.mid_att, nullptr, P_FLAG_READ_ONLY, 0.0f, kMax, 0.0f, "");
    load_builtin_param_float("treb_att", &in.treb_att, nullptr, P_FLAG_READ_ONLY, 0.0f, kMax, 0.0f, "");
    // The int loader needs whole numbers, so the same limit as kMax is written out as an integer.
    load_builtin_param_int("frame", &in.frame, P_FLAG_READ_ONLY, 0, 10000000, 0, "");
    load_builtin_param_float("progress", &in.progress, nullptr, P_FLAG_READ_ONLY, 0.0f, 1.0f, 0.0f, "");
    load_builtin_param_int("fps", &in.fps, P_FLAG_READ_ONLY, 15, 10000000, 0, "");

    // Unlike the per-pixel outputs, these belong to the inputs, so they carry the read-only flag
    // as well.
    const short perPixelInput = P_FLAG_READ_ONLY | P_FLAG_ALWAYS_MATRIX | P_FLAG_PER_PIXEL;
    load_builtin_param_float("x", &in.x_per_pixel, in.origx, perPixelInput, 0.0f, kMax, -kMax, "");
    load_builtin_param_float("y", &in.y_per_pixel, in.origy, perPixelInput, 0.0f, kMax, -kMax, "");
    load_builtin_param_float("ang", &in.ang_per_pixel, in.origtheta, perPixelInput, 0.0f, kMax, -kMax, "");
    load_builtin_param_float("rad", &in.rad_per_pixel, in.origrad, perPixelInput, 0.0f, kMax, -kMax, "");

    // Names count from 1 and the array from 0: k = 1 binds q1 to q[0], and k = 32 binds q32 to
    // q[31]. The map sorts names as text, so apply visits q10 before q2.
    for (int k = 1; k <= 32; ++k)
        load_builtin_param_float("q" + std::to_string(k), &out.q[k - 1], nullptr, P_FLAG_Q, 0.0f, kMax, -kMax, "");

    // Read-only because the mesh arrays are sized from these values and an equation must not
    // change them afterwards. meshx defaults to 32 within 8 to 96.
    load_builtin_param_int("meshx", &in.gx, P_FLAG_READ_ONLY, 32, 96, 8, "");
    load_builtin_param_int("meshy", &in.gy, P_FLAG_READ_ONLY, 24, 72, 6, "");
    return 1;
}
