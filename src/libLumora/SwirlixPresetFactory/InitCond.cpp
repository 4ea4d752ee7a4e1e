/*
 * Writes a stored value into its parameter's bound storage, clamped or reduced to fit the
 * parameter's type. evaluate passes over user variables unless told otherwise, while
 * init_cond_to_string dumps the raw, unclamped value as text. All instances share one static text
 * buffer and its index, so the entries follow one another in call order.
 */
#include "SwirlixPresetFactory/InitCond.hpp"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "SwirlixPresetFactory/Param.hpp"

char InitCond::init_cond_string_buffer[InitCond::INIT_COND_STRING_BUFFER_SIZE];
int InitCond::init_cond_string_buffer_index = 0;

InitCond::InitCond(Param* param_, CValue init_val_) : param(param_), init_val(init_val_)
{
    assert(param);
}

InitCond::~InitCond() = default;

void InitCond::evaluate() { evaluate(false); }

void InitCond::evaluate(bool evalUser)
{
    // Without this, a user variable would lose at each evaluation what the equations had left in
    // it.
    if ((param->flags & P_FLAG_USER) && !evalUser)
        return;
    // Makes mesh and point parameters read the scalar written below instead of their old cells.
    param->matrix_flag = 0;
    switch (param->type) {
    case P_TYPE_DOUBLE:
        *static_cast<float*>(param->engine_val) = param->clampFloat(init_val.float_val);
        break;
    case P_TYPE_INT: {
        int v = init_val.int_val;
        if (v < param->lower_bound.int_val)
            v = param->lower_bound.int_val;
        else if (v > param->upper_bound.int_val)
            v = param->upper_bound.int_val;
        *static_cast<int*>(param->engine_val) = v;
        break;
    }
    case P_TYPE_BOOL: {
        // The lowest bit of the cell, whichever member wrote it.
        unsigned char low;
        std::memcpy(&low, &init_val, 1);
        *static_cast<bool*>(param->engine_val) = (low & 1) != 0;
        break;
    }
    default:
        break;
    }
}

void InitCond::init_cond_to_string()
{
    char line[512];
    int length;
    switch (param->type) {
    case P_TYPE_DOUBLE:
        length = std::snprintf(line, sizeof line, "%s=%f\n", param->name.c_str(),
                               static_cast<double>(init_val.float_val));
        break;
    case P_TYPE_INT:
        length = std::snprintf(line, sizeof line, "%s=%d\n", param->name.c_str(), init_val.int_val);
        break;
    case P_TYPE_BOOL: {
        unsigned char low;
        std::memcpy(&low, &init_val, 1);
        length = std::snprintf(line, sizeof line, "%s=%d\n", param->name.c_str(), low & 1);
        break;
    }
    default:
        return;
    }
    if (length < 0)
        return;
    // snprintf returns the length it wanted, so a cut line counts as 511 characters and has lost
    // its newline.
    if (length > static_cast<int>(sizeof line) - 1)
        length = static_cast<int>(sizeof line) - 1;
    // An entry that does not fit is dropped whole. A 7-character line at index 0 fills 0 to 7 with
    // its zero and moves the index to 8.
    if (init_cond_string_buffer_index + length + 1 > INIT_COND_STRING_BUFFER_SIZE - 1)
        return;
    std::memcpy(init_cond_string_buffer + init_cond_string_buffer_index, line, static_cast<size_t>(length));
    init_cond_string_buffer[init_cond_string_buffer_index + length] = '\0';
    init_cond_string_buffer_index += length + 1;
}
