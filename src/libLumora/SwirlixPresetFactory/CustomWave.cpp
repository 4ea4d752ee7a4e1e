// Custom waves: their variable table, the per-point program and its evaluation.
#include "SwirlixPresetFactory/CustomWave.hpp"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "wipemalloc.hpp"
#include "SwirlixPresetFactory/InitCond.hpp"
#include "SwirlixPresetFactory/InitCondUtils.hpp"
#include "SwirlixPresetFactory/Param.hpp"
#include "SwirlixPresetFactory/ParamUtils.hpp"
#include "SwirlixPresetFactory/PerFrameEqn.hpp"
#include "SwirlixPresetFactory/PerPointEqn.hpp"

namespace {

// Computes the points of a wave by running the preset's per-point equations on them one at a time.
// The constructor ties each variable name to a member field, and the six position and colour
// variables also to an array with one entry per point. add_per_point_eqn collects the equations,
// and PerPoint joins them into one program when the first point needs it, then reuses it. For each
// point, PerPoint seeds the array entries, runs the program and reads the result back from the
// same entries.
constexpr float kMax = 10000000.0f;

// Built-in variables have fixed valid names; failing to register one is a programming error.
void mustInsert(Param* param, std::map<std::string, Param*>& tree)
{
    if (!param || !ParamUtils::insert(param, &tree)) {
        std::fprintf(stderr, "custom wave: cannot register a built-in variable\n");
        std::abort();
    }
}

// Ends the process when memory runs out, so the constructor needs no null checks. The block comes
// from wipemalloc and must go back through wipefree.
float* newPointArray()
{
    auto* array = static_cast<float*>(wipemalloc(CustomWave::MAX_POINTS * sizeof(float)));
    if (!array)
        std::abort();
    return array;
}

} // namespace

CustomWave::CustomWave(int id_) : Waveform(512), id(id_)
{
    // The arrays must exist before the registrations below, which copy these pointers into the
    // parameters.
    r_mesh = newPointArray();
    g_mesh = newPointArray();
    b_mesh = newPointArray();
    a_mesh = newPointArray();
    x_mesh = newPointArray();
    y_mesh = newPointArray();

    const struct {
        const char* name;
        float* scalar;
        float* points;
    } perPoint[] = {{"r", &r, r_mesh}, {"g", &g, g_mesh}, {"b", &b, b_mesh},
                    {"a", &a, a_mesh}, {"x", &x, x_mesh}, {"y", &y, y_mesh}};
    // Each parameter gets both the per-frame field and the array. The bounds are 0 to 1 and the
    // default is 0.5.
    for (const auto& p : perPoint)
        mustInsert(Param::new_param_float(p.name, P_FLAG_PER_POINT, p.scalar, p.points, 1.0f, 0.0f, 0.5f),
                   param_tree);

    mustInsert(Param::new_param_bool("enabled", 0, &enabled, true, false, false), param_tree);
    mustInsert(Param::new_param_int("sep", 0, &sep, 100, -100, 0), param_tree);
    mustInsert(Param::new_param_bool("bspectrum", 0, &spectrum, true, false, false), param_tree);
    mustInsert(Param::new_param_bool("bdrawthick", 0, &thick, true, false, false), param_tree);
    mustInsert(Param::new_param_bool("busedots", 0, &dots, true, false, false), param_tree);
    mustInsert(Param::new_param_bool("badditive", 0, &additive, true, false, false), param_tree);
    // The default of 512 matches the count given to Waveform above, and the upper bound of 2048
    // stays within the MAX_POINTS entries of the arrays.
    mustInsert(Param::new_param_int("samples", 0, &samples, 2048, 1, 512), param_tree);
    // sample, value1 and value2 are read-only to equations because PerPoint overwrites them for
    // each point.
    mustInsert(Param::new_param_float("sample", P_FLAG_READ_ONLY, &sample, nullptr, 1.0f, 0.0f, 0.0f), param_tree);
    mustInsert(Param::new_param_float("value1", P_FLAG_READ_ONLY, &v1, nullptr, 1.0f, -1.0f, 0.0f), param_tree);
    mustInsert(Param::new_param_float("value2", P_FLAG_READ_ONLY, &v2, nullptr, 1.0f, -1.0f, 0.0f), param_tree);
    mustInsert(Param::new_param_float("smoothing", 0, &smoothing, nullptr, 1.0f, 0.0f, 0.0f), param_tree);
    mustInsert(Param::new_param_float("scaling", 0, &scaling, nullptr, kMax, 0.0f, 1.0f), param_tree);

    float* t[] = {&t1, &t2, &t3, &t4, &t5, &t6, &t7, &t8};
    for (int k = 0; k < 8; ++k)
        mustInsert(Param::new_param_float(("t" + std::to_string(k + 1)).c_str(), P_FLAG_T, t[k], nullptr, kMax,
                                          -kMax, 0.0f),
                   param_tree);
    for (int k = 0; k < 32; ++k)
        mustInsert(Param::new_param_float(("q" + std::to_string(k + 1)).c_str(), P_FLAG_Q, &q[k], nullptr, kMax,
                                          -kMax, 0.0f),
                   param_tree);
}

CustomWave::~CustomWave()
{
    // Equations and initial values are deleted before the parameters they refer to.
    for (PerPointEqn* eqn : per_point_eqn_tree)
        delete eqn;
    for (PerFrameEqn* eqn : per_frame_eqn_tree)
        delete eqn;
    for (auto& entry : init_cond_tree)
        delete entry.second;
    for (auto& entry : per_frame_init_eqn_tree)
        delete entry.second;
    for (auto& entry : param_tree)
        delete entry.second;
    // The program borrows the per-point assignments, already deleted with their equations.
    Expr::delete_expr(per_point_program);
    for (float** array : {&r_mesh, &g_mesh, &b_mesh, &a_mesh, &x_mesh, &y_mesh}) {
        wipefree(*array);
        *array = nullptr;
    }
}

// The wave takes over gen_expr only when the result is 1. The checks all come before the equation
// is stored, so a failure leaves the list and the built program as they were.
int CustomWave::add_per_point_eqn(char* name, Expr* gen_expr)
{
    if (!name || !gen_expr)
        return -1;
    Param* param = ParamUtils::find<ParamUtils::AUTO_CREATE>(name, &param_tree);
    if (!param)
        return -1;
    // The index is the current size, so the first equation gets 0. Equations run in the order they
    // were added, and a later one sees what an earlier one assigned.
    per_point_eqn_tree.push_back(new PerPointEqn(static_cast<int>(per_point_eqn_tree.size()), param, gen_expr));
    // A program built before this equation would miss it.
    Expr::delete_expr(per_point_program);
    per_point_program = nullptr;
    return 1;
}

// Follows the map's name order rather than the order in the preset.
void CustomWave::evalInitConds()
{
    for (auto pos = per_frame_init_eqn_tree.begin(); pos != per_frame_init_eqn_tree.end(); ++pos) {
        assert(pos->second);
        pos->second->evaluate();
    }
}

void CustomWave::loadUnspecInitConds()
{
    // Gets both trees, so a variable with an entry in either one does not receive a default.
    InitCondUtils::LoadUnspecInitCond fun(init_cond_tree, per_frame_init_eqn_tree);
    for (auto pos = param_tree.begin(); pos != param_tree.end(); ++pos) {
        assert(pos->second);
        fun(pos->second);
    }
}

// Resets only the six array entries, sample, v1 and v2. The other variables, such as t1 to t8,
// keep what the equations left in them at the previous point, so a preset can carry a value along
// the wave.
ColoredPoint CustomWave::PerPoint(ColoredPoint, const WaveformContext& context)
{
    if (!per_point_program) {
        std::vector<Expr*> steps;
        steps.reserve(per_point_eqn_tree.size());
        for (PerPointEqn* eqn : per_point_eqn_tree)
            steps.push_back(eqn->assign_expr);
        // Passing false leaves the assignments with their equations, which delete them. Owning
        // them here as well would free them twice.
        per_point_program = Expr::create_program_expr(steps, false);
    }

    const int i = context.sample_int;
    ColoredPoint point;
    // Valid entries are 0 to 4095. Outside that range the equations are not run, and sample, v1
    // and v2 keep their earlier values.
    if (i < 0 || i >= MAX_POINTS) {
        // No array entry: the per-frame values stand for the point.
        point.x = x, point.y = y, point.r = r, point.g = g, point.b = b, point.a = a;
        return point;
    }
    // Seeding has to come before the program runs. An equation such as x = x + 0.1 then starts
    // from the per-frame value, and a variable that no equation assigns still gives a defined
    // result.
    r_mesh[i] = r;
    g_mesh[i] = g;
    b_mesh[i] = b;
    a_mesh[i] = a;
    x_mesh[i] = x;
    y_mesh[i] = y;
    sample = context.sample;
    v1 = context.left;
    v2 = context.right;

    // The per-point arrays have a single index, so the second one is passed as -1.
    per_point_program->eval(i, -1);

    // The results are read from the arrays. The per-frame fields are not copied back to, so the
    // next point can be seeded from them again.
    point.x = x_mesh[i];
    point.y = y_mesh[i];
    point.r = r_mesh[i];
    point.g = g_mesh[i];
    point.b = b_mesh[i];
    point.a = a_mesh[i];
    return point;
}
