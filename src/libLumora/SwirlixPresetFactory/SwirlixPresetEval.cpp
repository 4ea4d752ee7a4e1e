// One frame of a text preset: initial values, per-frame equations, the per-pixel program
// over the mesh, then the custom waves and shapes. Runs on whichever thread renders the
// preset, so it touches only this preset's objects and makes no GL call.
#include "SwirlixPresetFactory/SwirlixPreset.hpp"

#include <cassert>

#include "SwirlixPresetFactory/ColumnProgram.hpp"
#include "SwirlixPresetFactory/CustomShape.hpp"
#include "SwirlixPresetFactory/CustomWave.hpp"
#include "SwirlixPresetFactory/Expr.hpp"
#include "SwirlixPresetFactory/InitCond.hpp"
#include "SwirlixPresetFactory/PerFrameEqn.hpp"
#include "SwirlixPresetFactory/PerPixelEqn.hpp"

namespace {

// A map iterates in key order, so these conditions run sorted by name and not in the order of the
// text.
void evaluateAll(std::map<std::string, InitCond*>& conditions)
{
    for (auto pos = conditions.begin(); pos != conditions.end(); ++pos) {
        assert(pos->second);
        pos->second->evaluate();
    }
}

// Runs in file order, so an equation sees the results of those before it.
void evaluateAll(std::vector<PerFrameEqn*>& equations)
{
    for (PerFrameEqn* eqn : equations)
        eqn->evaluate();
}

} // namespace

void SwirlixPreset::Render(const BeatDetect& music, const PipelineContext& context)
{
    // The inputs must be updated first, as the equations read this frame's levels and time; the
    // outputs come last, as they turn the evaluated values into the mesh and lists.
    _presetInputs.update(music, context);
    evaluateFrame();
    _presetOutputs.Render(music, context);
}

void SwirlixPreset::evaluateFrame()
{
    evalPerFrameInitEquations();
    evalPerFrameEquations();
    // The q values are copied after the per-frame equations so that waves and shapes get this
    // frame's results. Changes to the outputs' q after this point are not passed on in this frame.
    transfer_q_variables(customWaves);
    transfer_q_variables(customShapes);
    initialize_PerPixelMeshes();
    evalPerPixelEqns();
    evalCustomWaveInitConditions();
    evalCustomWavePerFrameEquations();
    evalCustomShapeInitConditions();
    evalCustomShapePerFrameEquations();
    // Only the pointers are copied; the preset stays the owner.
    _presetOutputs.customWaves = customWaves;
    _presetOutputs.customShapes = customShapes;
}

void SwirlixPreset::evalPerFrameInitEquations() { evaluateAll(per_frame_init_eqn_tree); }

void SwirlixPreset::evalPerFrameEquations()
{
    // Initial conditions are evaluated every frame, ahead of the equations, so that an equation
    // overrides an initial value and not the reverse.
    evaluateAll(init_cond_tree);
    evaluateAll(per_frame_eqn_tree);
}

// Gives every cell the per-frame value, so a variable that no per-pixel equation assigns is
// uniform and nothing remains from the last frame. Padding rows from gy on are left alone, as they
// must keep their neutral values.
void SwirlixPreset::initialize_PerPixelMeshes()
{
    PresetOutputs& out = _presetOutputs;
    for (int i = 0; i < out.gx; ++i) {
        for (int j = 0; j < out.gy; ++j) {
            out.cx_mesh[i][j] = out.cx;
            out.cy_mesh[i][j] = out.cy;
            out.sx_mesh[i][j] = out.sx;
            out.sy_mesh[i][j] = out.sy;
            out.dx_mesh[i][j] = out.dx;
            out.dy_mesh[i][j] = out.dy;
            out.zoom_mesh[i][j] = out.zoom;
            out.zoomexp_mesh[i][j] = out.zoomexp;
            out.rot_mesh[i][j] = out.rot;
            out.warp_mesh[i][j] = out.warp;
        }
    }
}

void SwirlixPreset::evalPerPixelEqns()
{
    if (per_pixel_eqn_tree.empty())
        return;
    // Built on first use and kept until an equation is added. The column form is built for the
    // current mesh size.
    if (!per_pixel_program) {
        std::vector<Expr*> steps;
        steps.reserve(per_pixel_eqn_tree.size());
        for (auto& entry : per_pixel_eqn_tree)
            steps.push_back(entry.second->assign_expr);
        per_pixel_program = Expr::create_program_expr(steps, false);
        per_pixel_columns = ColumnProgram::build(steps, _presetOutputs.gx, _presetOutputs.gy);
    }
    // The meshes the equations write belong to the outputs, so their size bounds the loop.
    const int gx = _presetOutputs.gx, gy = _presetOutputs.gy;
    if (per_pixel_columns && !per_pixel_cell_by_cell) {
        per_pixel_columns->run(gx);
        return;
    }
    // Rows are the inner loop; the order matters when a value carries from one cell to the next.
    for (int i = 0; i < gx; ++i)
        for (int j = 0; j < gy; ++j)
            per_pixel_program->eval(i, j);
}

void SwirlixPreset::evalCustomWaveInitConditions()
{
    for (CustomWave* wave : customWaves)
        wave->evalInitConds();
}

void SwirlixPreset::evalCustomWavePerFrameEquations()
{
    // Disabled waves are evaluated too: enabled is tested only when the render lists are built,
    // after the equations have run.
    for (CustomWave* wave : customWaves) {
        evaluateAll(wave->init_cond_tree);
        evaluateAll(wave->per_frame_eqn_tree);
    }
}

void SwirlixPreset::evalCustomShapeInitConditions()
{
    for (CustomShape* shape : customShapes)
        shape->evalInitConds();
}

void SwirlixPreset::evalCustomShapePerFrameEquations()
{
    // Each shape finishes its own initial conditions and equations before the next one starts.
    for (CustomShape* shape : customShapes) {
        evaluateAll(shape->init_cond_tree);
        evaluateAll(shape->per_frame_eqn_tree);
    }
}
