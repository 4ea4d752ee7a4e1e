// An initial condition: a stored value written into its parameter at the start of each
// frame (or once, for user variables), before the per-frame equations run.
#pragma once

#include "SwirlixPresetFactory/CValue.hpp"

class Param;

class InitCond {
public:
    // param must not be null; it is not owned.
    InitCond(Param* param, CValue init_val);
    ~InitCond();

    // evaluate(false).
    void evaluate();
    // Writes init_val into the parameter's storage (clamped like Param::set for floats,
    // clamped to the int bounds for ints, lowest bit for bools, nothing for strings) and
    // clears its matrix_flag. User variables are skipped unless evalUser.
    void evaluate(bool evalUser);

    // Appends "name=value\n" and a terminating zero to init_cond_string_buffer when it fits.
    void init_cond_to_string();

    Param* param;
    CValue init_val;

    static const int INIT_COND_STRING_BUFFER_SIZE = 153600;
    static char init_cond_string_buffer[INIT_COND_STRING_BUFFER_SIZE];
    static int init_cond_string_buffer_index;
};
