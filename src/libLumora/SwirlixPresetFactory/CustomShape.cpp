// Custom shapes: their variable table and init equations.
#include "SwirlixPresetFactory/CustomShape.hpp"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SwirlixPresetFactory/InitCond.hpp"
#include "SwirlixPresetFactory/InitCondUtils.hpp"
#include "SwirlixPresetFactory/Param.hpp"
#include "SwirlixPresetFactory/ParamUtils.hpp"
#include "SwirlixPresetFactory/PerFrameEqn.hpp"

namespace {

// Binds the variable names of a shape to its member fields, so that an equation assigning a
// variable changes the shape directly. Numeric and bool variables go into param_tree and the image
// name into a separate text tree. loadUnspecInitConds checks param_tree against the two trees of
// initial values, so it belongs after the preset's own values have been added.
constexpr float kMax = 10000000.0f;

// Built-in variables have fixed valid names; failing to register one is a programming error.
void mustInsert(Param* param, std::map<std::string, Param*>& tree)
{
    // The insertion runs inside the condition, and a null param ends the test before insert is
    // reached. On success the tree owns the parameter.
    if (!param || !ParamUtils::insert(param, &tree)) {
        std::fprintf(stderr, "custom shape: cannot register a built-in variable\n");
        std::abort();
    }
}

} // namespace

CustomShape::CustomShape() : CustomShape(0) {}

CustomShape::CustomShape(int id_) : id(id_)
{
    const struct {
        const char* name;
        float* field;
    } colours[] = {{"r", &r},           {"g", &g},           {"b", &b},           {"a", &a},
                   {"border_r", &border_r}, {"border_g", &border_g}, {"border_b", &border_b},
                   {"border_a", &border_a}, {"r2", &r2},         {"g2", &g2},         {"b2", &b2},
                   {"a2", &a2},         {"x", &x},           {"y", &y}};
    // The Param factories take the upper bound, the lower bound and then the default, unlike the
    // loaders of BuiltinParams, which put the default first. Each of these fields ranges from 0 to
    // 1 and defaults to 0.5.
    for (const auto& c : colours)
        mustInsert(Param::new_param_float(c.name, 0, c.field, nullptr, 1.0f, 0.0f, 0.5f), param_tree);

    mustInsert(Param::new_param_bool("thickoutline", 0, &thickOutline, true, false, false), param_tree);
    mustInsert(Param::new_param_bool("enabled", 0, &enabled, true, false, false), param_tree);
    // The lower bound and the default are both 3, since a polygon needs at least three sides.
    mustInsert(Param::new_param_int("sides", 0, &sides, 100, 3, 3), param_tree);
    mustInsert(Param::new_param_bool("additive", 0, &additive, true, false, false), param_tree);
    mustInsert(Param::new_param_bool("textured", 0, &textured, true, false, false), param_tree);
    mustInsert(Param::new_param_float("rad", 0, &radius, nullptr, kMax, 0.0f, 0.0f), param_tree);
    mustInsert(Param::new_param_float("ang", 0, &ang, nullptr, kMax, -kMax, 0.0f), param_tree);
    mustInsert(Param::new_param_float("tex_zoom", 0, &tex_zoom, nullptr, kMax, 0.00000000001f, 0.0f), param_tree);
    mustInsert(Param::new_param_float("tex_ang", 0, &tex_ang, nullptr, kMax, -kMax, 0.0f), param_tree);

    float* t[] = {&t1, &t2, &t3, &t4, &t5, &t6, &t7, &t8};
    // k = 0 gives t1. The temporary string lives until the end of the whole call, so its
    // characters are valid while the Param is being created.
    for (int k = 0; k < 8; ++k)
        mustInsert(Param::new_param_float(("t" + std::to_string(k + 1)).c_str(), P_FLAG_T, t[k], nullptr, kMax,
                                          -kMax, 0.0f),
                   param_tree);
    for (int k = 0; k < 32; ++k)
        mustInsert(Param::new_param_float(("q" + std::to_string(k + 1)).c_str(), P_FLAG_Q, &q[k], nullptr, kMax,
                                          -kMax, 0.0f),
                   param_tree);

    // Kept out of param_tree, so loadUnspecInitConds does not visit it and gives it no default.
    mustInsert(Param::new_param_string("imageurl", 0, &imageUrl), text_properties_tree);
}

CustomShape::~CustomShape()
{
    // Equations and initial values are deleted before the parameters they were set up for.
    for (auto pos = per_frame_eqn_tree.begin(); pos != per_frame_eqn_tree.end(); ++pos) {
        assert(*pos);
        delete *pos;
    }
    for (auto& entry : init_cond_tree)
        delete entry.second;
    for (auto& entry : per_frame_init_eqn_tree)
        delete entry.second;
    for (auto pos = param_tree.begin(); pos != param_tree.end(); ++pos) {
        assert(pos->second);
        delete pos->second;
    }
    for (auto pos = text_properties_tree.begin(); pos != text_properties_tree.end(); ++pos) {
        assert(pos->second);
        delete pos->second;
    }
}

// Runs in the map's name order, not in the order in which the preset lists the equations.
void CustomShape::evalInitConds()
{
    for (auto pos = per_frame_init_eqn_tree.begin(); pos != per_frame_init_eqn_tree.end(); ++pos) {
        assert(pos->second);
        pos->second->evaluate();
    }
}

void CustomShape::loadUnspecInitConds()
{
    // Gets both trees, because a variable counts as specified when it has an entry in either one.
    InitCondUtils::LoadUnspecInitCond fun(init_cond_tree, per_frame_init_eqn_tree);
    for (auto pos = param_tree.begin(); pos != param_tree.end(); ++pos) {
        assert(pos->second);
        fun(pos->second);
    }
}
