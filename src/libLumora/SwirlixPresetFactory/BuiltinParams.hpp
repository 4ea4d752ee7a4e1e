// The built-in variables of the preset language, one table per preset: each name is a
// parameter bound directly to a field of that preset's PresetInputs or PresetOutputs, so
// evaluation reads and writes the fields with no lookups. Also the alternative names
// (aliases) of the preset-file header, such as fDecay for decay.
#pragma once

#include <map>
#include <string>

class Param;
class PresetInputs;
class PresetOutputs;

class BuiltinParams {
public:
    typedef std::map<std::string, std::string> AliasMap;

    BuiltinParams();
    // Sizes inputs for the outputs' mesh (PresetInputs::Initialize), then registers the
    // whole table (118 parameters, 21 aliases) bound to inputs and outputs.
    BuiltinParams(PresetInputs& inputs, PresetOutputs& outputs);
    // Deletes every parameter.
    ~BuiltinParams();
    BuiltinParams(const BuiltinParams&) = delete;
    BuiltinParams& operator=(const BuiltinParams&) = delete;

    // load_all_builtin_param, then 1.
    int init_builtin_param_db(PresetInputs& inputs, PresetOutputs& outputs);
    // Deletes every parameter (the entries stay); 1.
    int destroy_builtin_param_db();
    // Registers the table; 1. The inputs' parameters are read-only: only
    // PresetInputs::update writes those fields.
    int load_all_builtin_param(PresetInputs& inputs, PresetOutputs& outputs);

    // Each lower-cases name (and alt_name), creates the parameter and registers it and its
    // alias (when alt_name is not empty); 1.
    int load_builtin_param_float(const std::string& name, void* engine_val, void* matrix, short flags,
                                 float init_val, float upper_bound, float lower_bound, const std::string& alt_name);
    int load_builtin_param_int(const std::string& name, void* engine_val, short flags, int init_val,
                               int upper_bound, int lower_bound, const std::string& alt_name);
    int load_builtin_param_bool(const std::string& name, void* engine_val, short flags, bool init_val,
                                const std::string& alt_name);
    // A string parameter (name kept as given); 1.
    int load_builtin_param_string(const std::string& name, std::string* engine_val, short flags);

    // 1 after adding; 0 when the name is already present (nothing added).
    int insert_builtin_param(Param* param);
    // Records alt -> the parameter's name unless alt is already recorded; 1.
    int insert_param_alt_name(Param* param, const std::string& alt);

    // The parameter of an alias or a name (exact, lower-case), or null.
    Param* find_builtin_param(const std::string& name);

    // Calls fun with every parameter, in name order.
    template <class Fun>
    void apply(Fun& fun)
    {
        for (auto& entry : builtin_param_tree)
            fun(entry.second);
    }

    AliasMap aliasMap;                                 // lower-case alias -> name
    std::map<std::string, Param*> builtin_param_tree; // name -> parameter (owned)
};
