// A custom wave of a preset: a Waveform whose points come from the wave's own per-point
// equations, with its own variables, initial values and per-frame equations. The preset
// evaluates the per-frame part each frame (no GL); the renderer calls PerPoint for every
// point while drawing, on the main thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Renderer/Waveform.hpp"

class Expr;
class InitCond;
class Param;
class PerFrameEqn;
class PerPointEqn;

class CustomWave : public Waveform {
public:
    // Entries of each per-point array: more than any sample index the renderer passes.
    static const int MAX_POINTS = 4096;

    // A wave for 512 samples with its variables registered (a current GL context is needed).
    explicit CustomWave(int id);
    virtual ~CustomWave();

    // Adds a per-point equation assigning name (a new name becomes a variable of this
    // wave): 1, or -1 for a missing name or expression or a name that cannot be a variable
    // (the expression is then still the caller's).
    int add_per_point_eqn(char* name, Expr* gen_expr);

    // Applies the init-equation values (user variables are left alone).
    void evalInitConds();
    // Gives every writable variable without an initial value or init equation its default.
    void loadUnspecInitConds();

    int id;
    int per_frame_count = 0;
    std::map<std::string, Param*> param_tree; // the wave's variables (owned)

    // Per-frame position and colour, and their per-point arrays (MAX_POINTS floats each).
    float x = 0.5f, y = 0.5f, r = 0.5f, g = 0.5f, b = 0.5f, a = 0.5f;
    float* x_mesh = nullptr;
    float* y_mesh = nullptr;
    float* r_mesh = nullptr;
    float* b_mesh = nullptr;
    float* g_mesh = nullptr;
    float* a_mesh = nullptr;

    bool enabled = false; // the wave is drawn
    float sample = 0.0f;  // position of the current point, 0..1
    float t1 = 0.0f, t2 = 0.0f, t3 = 0.0f, t4 = 0.0f, t5 = 0.0f, t6 = 0.0f, t7 = 0.0f, t8 = 0.0f;
    float q[32] = {};     // copy of the preset's q1..q32, refreshed every frame
    float v1 = 0.0f;      // left sample value of the current point
    float v2 = 0.0f;      // right sample value

    std::map<std::string, InitCond*> init_cond_tree;          // wavecode_ values and defaults (owned)
    std::vector<PerFrameEqn*> per_frame_eqn_tree;             // owned, in order
    std::vector<PerPointEqn*> per_point_eqn_tree;             // owned, in order
    Expr* per_point_program = nullptr;                        // borrows the per-point assignments
    std::map<std::string, InitCond*> per_frame_init_eqn_tree; // init equations (owned)

    int per_point_eqn_string_index = 0;
    int per_frame_eqn_string_index = 0;
    int per_frame_init_eqn_string_index = 0;

private:
    // Seeds point i with the per-frame values, runs the per-point program and returns the
    // point. The incoming point is not used.
    ColoredPoint PerPoint(ColoredPoint p, const WaveformContext& context) override;
};
