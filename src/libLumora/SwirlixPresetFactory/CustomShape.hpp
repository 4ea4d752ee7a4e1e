// A custom shape of a preset: a Shape driven by its own variables, initial values,
// init equations and per-frame equations, which the preset evaluates every frame.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Renderer/Shape.hpp"

class InitCond;
class Param;
class PerFrameEqn;

class CustomShape : public Shape {
public:
    // A shape with its variables registered (a current GL context is needed).
    CustomShape();
    explicit CustomShape(int id);
    virtual ~CustomShape();

    // Applies the init-equation values (user variables are left alone).
    void evalInitConds();
    // Gives every writable variable without an initial value or init equation its default.
    void loadUnspecInitConds();

    int id;
    int per_frame_count = 0;
    std::map<std::string, Param*> param_tree; // numeric and bool variables (owned)

    bool enabled = false; // drawn when set (hides Shape::enabled, which nothing reads here)
    float t1 = 0.0f, t2 = 0.0f, t3 = 0.0f, t4 = 0.0f, t5 = 0.0f, t6 = 0.0f, t7 = 0.0f, t8 = 0.0f;
    float q[32] = {}; // copy of the preset's q1..q32, refreshed every frame

    std::map<std::string, InitCond*> init_cond_tree;          // shapecode_ values and defaults (owned)
    std::vector<PerFrameEqn*> per_frame_eqn_tree;             // owned, in order
    std::map<std::string, InitCond*> per_frame_init_eqn_tree; // init equations (owned)
    std::map<std::string, Param*> text_properties_tree;       // "imageurl" (owned)
};
