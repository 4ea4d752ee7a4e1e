// One preset of the preset language: the Preset the engine plays for a ".swrl" or ".lmra"
// file or the built-in idle preset. It owns everything its text defines (initial values,
// per-frame-init, per-frame and per-pixel equations, user variables, custom waves and
// shapes), its inputs and its built-in parameter table, and borrows its outputs (the
// Pipeline the renderer draws) from the factory that made it.
//
// Building one reads the text and makes GL objects (render items): main thread, with a
// current context. Render only evaluates: it calls no GL and touches only this preset's
// objects and the read-only function and operator tables, so the incoming preset of a
// soft transition may be rendered on the engine's worker thread.
#pragma once

#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common.hpp"
#include "Preset.hpp"
#include "SwirlixPresetFactory/BuiltinParams.hpp"
#include "SwirlixPresetFactory/PresetFrameIO.hpp"

class ColumnProgram;
class Expr;
class InitCond;
class Param;
class PerFrameEqn;
class PerPixelEqn;
class SwirlixPresetFactory;

class SwirlixPreset : public Preset {
public:
    // Wave and shape numbers run from 0 to this; a statement naming a larger one finds no
    // object (which ends the reading of the preset).
    static const int MAX_CUSTOM_OBJECT_ID = 99;
    // The largest preset file read (bytes).
    static const long MAX_FILE_SIZE = 16L * 1024 * 1024;

    // A preset read from a file. A file that cannot be read (missing, a folder,
    // unreadable, too large, binary data) throws PresetFactoryException naming it.
    SwirlixPreset(SwirlixPresetFactory* factory, const std::string& absoluteFilePath, const std::string& presetName,
                  PresetOutputs& outputs);
    // A preset read from a text stream (the idle preset).
    SwirlixPreset(SwirlixPresetFactory* factory, std::istream& in, const std::string& presetName,
                  PresetOutputs& outputs);
    // Deletes what the preset owns, then hands the outputs back to the factory.
    ~SwirlixPreset() override;

    SwirlixPreset(const SwirlixPreset&) = delete;
    SwirlixPreset& operator=(const SwirlixPreset&) = delete;

    Pipeline& pipeline() override;
    // The frame's inputs, evaluateFrame, then the outputs' warp mesh and render lists.
    void Render(const BeatDetect& music, const PipelineContext& context) override;

    // The file name without its folder (empty for a stream); Preset::name() keeps the
    // display name.
    const std::string& name() const { return _filename; }

    void initialize(const std::string& path);
    void initialize(std::istream& in);
    // Reads the file (see the file constructor); LUMORA_SUCCESS.
    int loadPresetFile(const std::string& path);
    // The whole text of a preset file. A file that is missing, a folder or not a regular
    // file, unreadable, larger than MAX_FILE_SIZE or holding binary data (a NUL byte)
    // throws PresetFactoryException whose message starts "Problem reading file from path: "
    // and the path in double quotes.
    static std::string readPresetText(const std::string& path);
    // Reads the whole preset text from in; LUMORA_SUCCESS.
    int readIn(std::istream& in);
    void preloadInitialize();
    // Gives every writable built-in and every wave and shape variable that the text left
    // unset its default initial condition.
    void postloadInitialize();

    // Stores a per-pixel equation assigning name (built-in or user variable; read-only
    // inputs are refused): LUMORA_SUCCESS, or LUMORA_FAILURE (the expression is then still
    // the caller's).
    int add_per_pixel_eqn(char* name, Expr* expression);

    // The object numbered id, created at the end of the list when there is none; null
    // for a number outside 0..MAX_CUSTOM_OBJECT_ID.
    template <class CustomObject>
    CustomObject* find_custom_object(int id, std::vector<CustomObject*>& objects)
    {
        for (CustomObject* object : objects)
            if (object->id == id)
                return object;
        if (id < 0 || id > MAX_CUSTOM_OBJECT_ID)
            return nullptr;
        objects.push_back(new CustomObject(id));
        return objects.back();
    }

    // One frame's evaluation into the outputs (no GL).
    void evaluateFrame();
    void initialize_PerPixelMeshes();
    void evalPerPixelEqns();
    template <class CustomObject>
    void transfer_q_variables(std::vector<CustomObject*>& objects)
    {
        for (CustomObject* object : objects)
            for (int k = 0; k < 32; ++k)
                object->q[k] = _presetOutputs.q[k];
    }
    void loadBuiltinParamsUnspecInitConds();
    void evalCustomWavePerFrameEquations();
    void evalCustomShapePerFrameEquations();
    void evalPerFrameInitEquations();
    void evalPerFrameEquations();
    void evalCustomWaveInitConditions();
    void evalCustomShapeInitConditions();
    void loadCustomWaveUnspecInitConds();
    void loadCustomShapeUnspecInitConds();

    PresetOutputs& presetOutputs() { return _presetOutputs; }
    PresetInputs& presetInputs() { return _presetInputs; }

    // Declared before the parameter table, which sizes the inputs when it is built.
    PresetInputs _presetInputs;
    BuiltinParams builtinParams;

    int per_pixel_eqn_string_index = 0;
    int per_frame_eqn_string_index = 0;
    int per_frame_init_eqn_string_index = 0;
    int per_frame_eqn_count = 0;
    int per_frame_init_eqn_count = 0;

    cwave_container customWaves;   // owned, in order of first mention
    cshape_container customShapes; // owned, in order of first mention

    std::vector<PerFrameEqn*> per_frame_eqn_tree;             // owned, in file order
    std::map<int, PerPixelEqn*> per_pixel_eqn_tree;          // owned, by index (file order)
    Expr* per_pixel_program = nullptr;                        // borrows the per-pixel assignments
    // The same program run a mesh column at a time, built with per_pixel_program; null
    // when the program must run cell by cell (a value carries from cell to cell, or it
    // calls rand or print).
    std::unique_ptr<ColumnProgram> per_pixel_columns;
    // Runs the per-pixel program cell by cell even when it could run a column at a time
    // (the results are the same; tests compare the two).
    bool per_pixel_cell_by_cell = false;
    std::map<std::string, InitCond*> per_frame_init_eqn_tree; // owned
    std::map<std::string, InitCond*> init_cond_tree;          // owned
    std::map<std::string, Param*> user_param_tree;            // owned

private:
    // Frees everything the preset owns (destructor, and a constructor that throws).
    void destroyContents();
    // Where messages about this preset's text name it.
    std::string describe() const;

    std::string _filename;
    std::string _absoluteFilePath;
    std::string _absolutePath;
    SwirlixPresetFactory* _factory;
    PresetOutputs& _presetOutputs;
};
