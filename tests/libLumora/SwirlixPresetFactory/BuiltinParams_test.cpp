// The built-in parameter table: names, aliases, types, defaults, ranges and bindings, and
// what an unset built-in holds in every frame.
#include "PresetHarness.hpp"

#include <set>

using namespace lumora::test;

namespace {

// name, type (f float, i int, b bool), default, lower, upper; read-only and q aside.
struct Row {
    // The exact key in the table. Other spellings of a parameter are listed in kAliases.
    const char* name;
    // Tells valueOf which member of a CValue to read, and which P_TYPE the parameter must have.
    char type;
    // Kept as floats whatever the type: the integers are small and the booleans are 0 or 1, so
    // both convert exactly and can be compared with EXPECT_EQ.
    float init, lower, upper;
};

// The bound of parameters with no tighter limit. Ten million is below 2^24, so a float holds it
// exactly.
constexpr float M = 10000000.0f;

// The parameters a preset may assign, apart from the q variables. A new one needs a row here, a
// binding in the next test and new totals in both.
const Row kWritable[] = {
    {"frating", 'f', 0, 0, 5},        {"fwavescale", 'f', 1, -M, M},   {"gamma", 'f', 0, 0, M},
    {"echo_zoom", 'f', 0, 0, M},      {"echo_alpha", 'f', 0, 0, M},    {"wave_a", 'f', 1, 0, 1},
    {"fwavesmoothing", 'f', 0, -1, 1}, {"fmodwavealphastart", 'f', 0, -1, 1}, {"fmodwavealphaend", 'f', 0, -1, 1},
    {"fwarpanimspeed", 'f', 1, -1, 1}, {"fwarpscale", 'f', 1, -1, 1},   {"fshader", 'f', 0, -1, 1},
    {"decay", 'f', 0.98f, 0, 1},      {"echo_orient", 'i', 0, 0, 3},   {"wave_mode", 'i', 0, 0, 7},
    {"wave_additive", 'b', 0, 0, 1},  {"bmodwavealphabyvolume", 'b', 0, 0, 1}, {"wave_brighten", 'b', 0, 0, 1},
    {"wrap", 'b', 1, 0, 1},           {"darken_center", 'b', 0, 0, 1}, {"bredbluestereo", 'b', 0, 0, 1},
    {"brighten", 'b', 0, 0, 1},       {"darken", 'b', 0, 0, 1},        {"solarize", 'b', 0, 0, 1},
    {"invert", 'b', 0, 0, 1},         {"bmotionvectorson", 'b', 0, 0, 1}, {"wave_dots", 'b', 0, 0, 1},
    {"wave_thick", 'b', 0, 0, 1},     {"warp", 'f', 1, -M, M},         {"zoom", 'f', 1, -M, M},
    {"rot", 'f', 0, -M, M},           {"zoomexp", 'f', 1, 0, M},       {"cx", 'f', 0, -M, M},
    {"cy", 'f', 0, -M, M},            {"dx", 'f', 0, -M, M},           {"dy", 'f', 0, -M, M},
    {"sx", 'f', 1, -M, M},            {"sy", 'f', 1, -M, M},           {"b1n", 'f', 0, 0, 1},
    {"b2n", 'f', 0, 0, 1},            {"b3n", 'f', 0, 0, 1},           {"b1x", 'f', 0, 0, 1},
    {"b2x", 'f', 0, 0, 1},            {"b3x", 'f', 0, 0, 1},           {"b1ed", 'f', 0, 0, 1},
    {"wave_r", 'f', 0, 0, 1},         {"wave_g", 'f', 0, 0, 1},        {"wave_b", 'f', 0, 0, 1},
    {"wave_x", 'f', 0, 0, 1},         {"wave_y", 'f', 0, 0, 1},        {"wave_mystery", 'f', 0, -1, 1},
    {"ob_size", 'f', 0, 0, 0.5f},     {"ob_r", 'f', 0, 0, 1},          {"ob_g", 'f', 0, 0, 1},
    {"ob_b", 'f', 0, 0, 1},           {"ob_a", 'f', 0, 0, 1},          {"ib_size", 'f', 0, 0, 0.5f},
    {"ib_r", 'f', 0, 0, 1},           {"ib_g", 'f', 0, 0, 1},          {"ib_b", 'f', 0, 0, 1},
    {"ib_a", 'f', 0, 0, 1},           {"mv_r", 'f', 0, 0, 1},          {"mv_g", 'f', 0, 0, 1},
    {"mv_b", 'f', 0, 0, 1},           {"mv_x", 'f', 0, 0, 64},         {"mv_y", 'f', 0, 0, 48},
    {"mv_l", 'f', 0, 0, 5},           {"mv_dx", 'f', 0, -1, 1},        {"mv_dy", 'f', 0, -1, 1},
    {"mv_a", 'f', 0, 0, 1},
};

// Sixteen names that a preset can read but not assign. Only the flag is checked for these, not a
// default or a range.
const char* const kReadOnly[] = {"time", "bass", "mid", "treb", "bass_att", "mid_att", "treb_att", "frame",
                                 "progress", "fps", "x", "y", "ang", "rad", "meshx", "meshy"};

// The alias comes first and the name in the table second. Aliases live in a map of their own and
// so do not count among the 118 parameters.
const std::pair<const char*, const char*> kAliases[] = {
    {"fgammaadj", "gamma"},        {"fvideoechozoom", "echo_zoom"},   {"fvideoechoalpha", "echo_alpha"},
    {"fwavealpha", "wave_a"},       {"fdecay", "decay"},                {"nvideoechoorientation", "echo_orient"},
    {"nwavemode", "wave_mode"},     {"badditivewaves", "wave_additive"}, {"bmaximizewavecolor", "wave_brighten"},
    {"btexwrap", "wrap"},           {"bdarkencenter", "darken_center"}, {"bbrighten", "brighten"},
    {"bdarken", "darken"},          {"bsolarize", "solarize"},          {"binvert", "invert"},
    {"bwavedots", "wave_dots"},     {"bwavethick", "wave_thick"},       {"fzoomexponent", "zoomexp"},
    {"fwaveparam", "wave_mystery"}, {"nmotionvectorsx", "mv_x"},        {"nmotionvectorsy", "mv_y"},
};

// Reads just the member that belongs to the type and brings it to float, with true as 1. A letter
// other than f or i is taken as boolean.
float valueOf(const CValue& v, char type)
{
    return type == 'f' ? v.float_val : type == 'i' ? static_cast<float>(v.int_val) : (v.bool_val ? 1.0f : 0.0f);
}

} // namespace

TEST_F(PresetTest, BuiltinTableHoldsEveryNameWithItsTypeDefaultAndRange)
{
    // An empty preset is enough, since the built-in table is filled without any line of preset
    // text.
    SwirlixPreset& p = read("");
    BuiltinParams& table = p.builtinParams;
    EXPECT_EQ(table.builtin_param_tree.size(), 118u);
    EXPECT_EQ(table.aliasMap.size(), 21u);

    for (const Row& row : kWritable) {
        SCOPED_TRACE(row.name);
        Param* param = table.find_builtin_param(row.name);
        ASSERT_TRUE(param);
        EXPECT_EQ(param->type, row.type == 'f' ? P_TYPE_DOUBLE : row.type == 'i' ? P_TYPE_INT : P_TYPE_BOOL);
        // Neither bit may be set on a writable parameter, which keeps these rows apart from the
        // two groups checked below.
        EXPECT_EQ(param->flags & (P_FLAG_READ_ONLY | P_FLAG_Q), 0);
        EXPECT_EQ(valueOf(param->default_init_val, row.type), row.init);
        EXPECT_EQ(valueOf(param->lower_bound, row.type), row.lower);
        EXPECT_EQ(valueOf(param->upper_bound, row.type), row.upper);
    }
    for (const char* name : kReadOnly) {
        Param* param = table.find_builtin_param(name);
        ASSERT_TRUE(param) << name;
        EXPECT_TRUE(param->flags & P_FLAG_READ_ONLY) << name;
    }
    // Names count from 1 and the array from 0, so q1 is bound to q[0] and q32 to q[31]. The flags
    // are compared whole, so a q variable carries no other flag.
    for (int k = 1; k <= 32; ++k) {
        Param* q = table.find_builtin_param("q" + std::to_string(k));
        ASSERT_TRUE(q) << k;
        EXPECT_EQ(q->flags, P_FLAG_Q);
        EXPECT_EQ(q->engine_val, &p.presetOutputs().q[k - 1]);
    }
    EXPECT_EQ(table.find_builtin_param("q33"), nullptr);
    // 70 writable, 16 read-only and 32 q variables make 118, the size of the table. As each listed
    // name was found above, an entry in the table that is missing from these lists shows up as a
    // wrong sum.
    EXPECT_EQ(std::size(kWritable) + std::size(kReadOnly) + 32, 118u);

    // The pointers are compared, not the values: an alias must lead to the very same Param, so
    // that an assignment under one name is seen under the other. Two nulls would be equal as well,
    // but each target name was already found among the writable rows.
    for (const auto& [alias, name] : kAliases)
        EXPECT_EQ(table.find_builtin_param(alias), table.find_builtin_param(name)) << alias;
    EXPECT_EQ(table.find_builtin_param("fDecay"), nullptr) << "lookups are exact";

    // Every parameter has storage of its own.
    std::set<void*> storage;
    // insert reports false for an address already in the set. Two parameters with one address
    // would overwrite each other's value.
    for (const auto& entry : table.builtin_param_tree)
        EXPECT_TRUE(storage.insert(entry.second->engine_val).second) << entry.first;
}

// Checks that each parameter writes to or reads from the right field of the preset's outputs and
// inputs. A swapped pair such as cx and cy would pass the table test, which sees only that
// addresses differ.
TEST_F(PresetTest, BuiltinsAreBoundToTheFieldsTheyName)
{
    SwirlixPreset& p = read("");
    PresetOutputs& out = p.presetOutputs();
    PresetInputs& in = p.presetInputs();
    // The fields have different types, so only their addresses are kept, as void pointers.
    const std::pair<const char*, void*> bindings[] = {
        {"frating", &out.fRating}, {"fwavescale", &out.wave.scale}, {"gamma", &out.fGammaAdj},
        {"echo_zoom", &out.videoEcho.zoom}, {"echo_alpha", &out.videoEcho.a}, {"echo_orient", &out.videoEcho.orientation},
        {"wave_a", &out.wave.a}, {"fwavesmoothing", &out.wave.smoothing}, {"fmodwavealphastart", &out.wave.modOpacityStart},
        {"fmodwavealphaend", &out.wave.modOpacityEnd}, {"fwarpanimspeed", &out.fWarpAnimSpeed}, {"fwarpscale", &out.fWarpScale},
        {"fshader", &out.fShader}, {"decay", &out.screenDecay}, {"wave_mode", &out.wave.mode},
        {"wave_additive", &out.wave.additive}, {"bmodwavealphabyvolume", &out.wave.modulateAlphaByVolume},
        {"wave_brighten", &out.wave.maximizeColors}, {"wrap", &out.textureWrap}, {"darken_center", &out.bDarkenCenter},
        {"bredbluestereo", &out.bRedBlueStereo}, {"brighten", &out.bBrighten}, {"darken", &out.bDarken},
        {"solarize", &out.bSolarize}, {"invert", &out.bInvert}, {"bmotionvectorson", &out.bMotionVectorsOn},
        {"wave_dots", &out.wave.dots}, {"wave_thick", &out.wave.thick},
        {"warp", &out.warp}, {"zoom", &out.zoom}, {"rot", &out.rot}, {"zoomexp", &out.zoomexp}, {"cx", &out.cx},
        {"cy", &out.cy}, {"dx", &out.dx}, {"dy", &out.dy}, {"sx", &out.sx}, {"sy", &out.sy},
        {"b1n", &out.blur1n}, {"b2n", &out.blur2n}, {"b3n", &out.blur3n}, {"b1x", &out.blur1x}, {"b2x", &out.blur2x},
        {"b3x", &out.blur3x}, {"b1ed", &out.blur1ed}, {"wave_r", &out.wave.r}, {"wave_g", &out.wave.g},
        {"wave_b", &out.wave.b}, {"wave_x", &out.wave.x}, {"wave_y", &out.wave.y}, {"wave_mystery", &out.wave.mystery},
        {"ob_size", &out.border.outer_size}, {"ob_r", &out.border.outer_r}, {"ob_g", &out.border.outer_g},
        {"ob_b", &out.border.outer_b}, {"ob_a", &out.border.outer_a}, {"ib_size", &out.border.inner_size},
        {"ib_r", &out.border.inner_r}, {"ib_g", &out.border.inner_g}, {"ib_b", &out.border.inner_b},
        {"ib_a", &out.border.inner_a}, {"mv_r", &out.mv.r}, {"mv_g", &out.mv.g}, {"mv_b", &out.mv.b},
        {"mv_x", &out.mv.x_num}, {"mv_y", &out.mv.y_num}, {"mv_l", &out.mv.length}, {"mv_dx", &out.mv.x_offset},
        {"mv_dy", &out.mv.y_offset}, {"mv_a", &out.mv.a},
        {"time", &in.time}, {"bass", &in.bass}, {"mid", &in.mid}, {"treb", &in.treb}, {"bass_att", &in.bass_att},
        {"mid_att", &in.mid_att}, {"treb_att", &in.treb_att}, {"frame", &in.frame}, {"progress", &in.progress},
        {"fps", &in.fps}, {"x", &in.x_per_pixel}, {"y", &in.y_per_pixel}, {"ang", &in.ang_per_pixel},
        {"rad", &in.rad_per_pixel}, {"meshx", &in.gx}, {"meshy", &in.gy},
    };
    // The 70 writable and 16 read-only parameters. The q variables have their addresses checked in
    // the table test.
    EXPECT_EQ(std::size(bindings), 86u);
    for (const auto& [name, field] : bindings)
        EXPECT_EQ(p.builtinParams.find_builtin_param(name)->engine_val, field) << name;

    // These fourteen have a second store, a mesh with a value for each grid point, beside the
    // single value bound above. The first ten are outputs that a preset can assign; x, y, ang and
    // rad are read-only inputs.
    const std::pair<const char*, float**> meshes[] = {
        {"warp", out.warp_mesh}, {"zoom", out.zoom_mesh}, {"rot", out.rot_mesh}, {"zoomexp", out.zoomexp_mesh},
        {"cx", out.cx_mesh}, {"cy", out.cy_mesh}, {"dx", out.dx_mesh}, {"dy", out.dy_mesh}, {"sx", out.sx_mesh},
        {"sy", out.sy_mesh}, {"x", in.origx}, {"y", in.origy}, {"ang", in.origtheta}, {"rad", in.origrad},
    };
    for (const auto& [name, mesh] : meshes) {
        Param* param = p.builtinParams.find_builtin_param(name);
        EXPECT_EQ(param->matrix, mesh) << name;
        EXPECT_TRUE(param->flags & P_FLAG_PER_PIXEL) << name;
    }
    // Compared whole and not through a mask, so that a flag gained or lost is noticed. The
    // read-only and per-pixel bits are both among those set, as the other checks on x require.
    EXPECT_EQ(p.builtinParams.find_builtin_param("x")->flags, 0x51);
    // The mesh size must be in place as soon as the preset is read, before a frame has been
    // rendered.
    EXPECT_EQ(value(p, "meshx"), static_cast<float>(kGx));
    EXPECT_EQ(value(p, "meshy"), static_cast<float>(kGy));
}

TEST_F(PresetTest, AssignmentsClampFloorAndTest)
{
    SwirlixPreset& p = read("");
    // Values outside the range go to the nearer bound: 9 for echo_orient is stored as 3. Integers
    // drop the fraction, so 2.7 for wave_mode becomes 2, and -0.5 ends at 0. Booleans test for
    // greater than zero, not for non-zero: 0.5 is true and -1 is false. NaN must not reach the
    // field, and for decay it gives the lower bound, 0.
    const struct {
        const char* name;
        float assigned, stored;
    } cases[] = {
        {"wave_a", 1.5f, 1.0f}, {"echo_orient", 9.0f, 3.0f}, {"wave_mode", 2.7f, 2.0f}, {"wave_mode", -0.5f, 0.0f},
        {"wrap", 0.5f, 1.0f},   {"wrap", -1.0f, 0.0f},       {"ob_size", 0.7f, 0.5f}, {"mv_x", 100.0f, 64.0f},
        {"zoom", 2e8f, 10000000.0f}, {"zoomexp", -1.0f, 0.0f}, {"decay", std::nanf(""), 0.0f},
    };
    for (const auto& c : cases) {
        Param* param = p.builtinParams.find_builtin_param(c.name);
        // Written with set and read back with eval, so what is compared is the value that
        // expressions would see.
        param->set(c.assigned);
        EXPECT_EQ(param->eval(-1, -1), c.stored) << c.name << " = " << c.assigned;
    }
}

TEST_F(PresetTest, UnsetBuiltinsHoldTheirTableDefaultEveryFrame)
{
    // The factory's reset values differ from several table defaults; from the first frame on
    // a preset that never names these sees the table's.
    SwirlixPreset& p = read("[preset00]\nper_frame_1=q5=cx+cy;\n");
    // Two frames are needed: the first shows that the table's defaults replace the values present
    // after loading, the second that they are put back each time and not just once.
    for (int frame = 0; frame < 2; ++frame) {
        // If the default were not restored, cx would still be 0.3 and q5, computed as cx + cy,
        // would be 0.3 and not 0.
        p.presetOutputs().cx = 0.3f; // whatever the previous frame left
        renderFrame(p, frame);
        // q5 shows what the per-frame code itself saw, while the other entries show what the
        // parameters hold after the frame.
        const std::pair<const char*, float> expected[] = {
            {"cx", 0}, {"cy", 0}, {"gamma", 0}, {"echo_zoom", 0}, {"echo_alpha", 0}, {"wave_r", 0}, {"wave_g", 0},
            {"wave_b", 0}, {"wave_x", 0}, {"wave_y", 0}, {"mv_x", 0}, {"mv_y", 0}, {"mv_l", 0},
            {"bmotionvectorson", 0}, {"decay", 0.98f}, {"wrap", 1}, {"zoom", 1}, {"zoomexp", 1}, {"sx", 1},
            {"sy", 1}, {"warp", 1}, {"q5", 0},
        };
        for (const auto& [name, v] : expected)
            EXPECT_FLOAT_EQ(value(p, name), v) << name << " in frame " << frame;
    }
}
