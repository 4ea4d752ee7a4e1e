// The 4-byte value cell of parameters and initial conditions; the owning parameter's
// type says which member is meant.
#pragma once

union CValue_t {
    bool bool_val;
    int int_val;
    float float_val;

    // All four bytes zero, so a cell set through bool_val has a defined lowest bit.
    CValue_t() : int_val(0) {}
};

typedef CValue_t CValue;

// Shorthands that build a cell of one kind (the other bytes stay zero).
inline CValue cvalue_float(float v) { CValue c; c.float_val = v; return c; }
inline CValue cvalue_int(int v) { CValue c; c.int_val = v; return c; }
inline CValue cvalue_bool(bool v) { CValue c; c.bool_val = v; return c; }
