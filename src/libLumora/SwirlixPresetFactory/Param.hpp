// Parameters: the named variables of the preset language. A parameter is a leaf of the
// expression trees and an assignable value bound to storage it does not own (a field of
// the preset's inputs or outputs, a custom wave or shape, or its own local_value for a
// user variable). `set` clamps into the bounds; `set_matrix` writes one mesh cell or
// array entry unclamped and makes the mesh the current value.
#pragma once

#include <string>

#include "SwirlixPresetFactory/CValue.hpp"
#include "SwirlixPresetFactory/Expr.hpp"

// Parameter types (field `type`). P_TYPE_DOUBLE is a 32-bit float.
constexpr short P_TYPE_BOOL = 0;
constexpr short P_TYPE_INT = 1;
constexpr short P_TYPE_DOUBLE = 2;
constexpr short P_TYPE_STRING = 3;

// Parameter flags (field `flags`).
constexpr short P_FLAG_READ_ONLY = 0x01;     // an input; no default initial condition
constexpr short P_FLAG_USER = 0x02;          // a user variable
constexpr short P_FLAG_Q = 0x04;             // q1..q32; no default initial condition
constexpr short P_FLAG_T = 0x08;             // t1..t8 of a custom wave or shape
constexpr short P_FLAG_ALWAYS_MATRIX = 0x10; // reads its mesh or array from creation on
constexpr short P_FLAG_PER_PIXEL = 0x40;     // matrix is a float** mesh, [i][j]
constexpr short P_FLAG_PER_POINT = 0x80;     // matrix is a float* array, [i]

class Param : public LValue {
public:
    Param(const std::string& name, short type, short flags, void* engine_val, void* matrix,
          CValue default_init_val, CValue upper_bound, CValue lower_bound);
    // A user variable: float, P_FLAG_USER, bound to local_value, bounds -1e7..1e7.
    explicit Param(const std::string& name);
    ~Param() override;

    // The concrete class for type and matrix (see Param.cpp). Invalid combinations are
    // programming errors (assertions).
    static Param* create(const std::string& name, short type, short flags, void* engine_val, void* matrix,
                         CValue default_init_val, CValue upper_bound, CValue lower_bound);
    static Param* createUser(const std::string& name);

    // Shorthands over create; note the order upper, lower, default.
    static Param* new_param_float(const char* name, short flags, void* engine_val, void* matrix,
                                  float upper_bound, float lower_bound, float init_val);
    static Param* new_param_int(const char* name, short flags, void* engine_val, int upper_bound,
                                int lower_bound, int init_val);
    static Param* new_param_bool(const char* name, short flags, void* engine_val, bool upper_bound,
                                 bool lower_bound, bool init_val);
    static Param* new_param_string(const char* name, short flags, void* engine_val);

    // False for null and for a text starting with a digit, '+', '-' or '.'.
    static bool is_valid_param_string(const char* text);

    static Test* test();

    // v clamped into the float bounds; NaN gives the lower bound.
    float clampFloat(float v) const
    {
        if (!(v >= lower_bound.float_val))
            return lower_bound.float_val;
        if (v > upper_bound.float_val)
            return upper_bound.float_val;
        return v;
    }
    // floor(v) clamped into the int bounds; NaN gives the lower bound.
    int clampInt(float v) const;

    std::string name;
    short type;
    short flags;
    short matrix_flag; // 1 while the mesh or array holds the current values
    void* engine_val;  // bool*, int*, float* or std::string* by type
    void* matrix;      // float** (per pixel) or float* (per point), or null
    CValue default_init_val;
    CValue upper_bound;
    CValue lower_bound;
    float local_value; // storage of a user variable
};

// Shared behaviour of the concrete parameters: never deleted by a tree; set by type.
class _Param : public Param {
public:
    using Param::Param;
    void _delete_from_tree() override;
    void set(float value) override;
    void set_matrix(int i, int j, float value) override; // set(value)
};

class _BoolParam : public _Param {
public:
    using _Param::_Param;
    float eval(int i, int j) override;
};

class _IntParam : public _Param {
public:
    using _Param::_Param;
    float eval(int i, int j) override;
};

class _FloatParam : public _Param {
public:
    using _Param::_Param;
    float eval(int i, int j) override;
};

class _StringParam : public _Param {
public:
    using _Param::_Param;
    float eval(int i, int j) override; // 0
};

// A float bound to a gx by gy mesh: reads matrix[i][j] for i, j >= 0 once matrix_flag is set.
class _MeshParam : public _Param {
public:
    using _Param::_Param;
    float eval(int i, int j) override;
    void set_matrix(int i, int j, float value) override;
};

// A float bound to a per-sample array: reads matrix[i] for i >= 0 once matrix_flag is set.
// Evaluated only with j = -1.
class _PointsParam : public _Param {
public:
    using _Param::_Param;
    float eval(int i, int mesh_j) override;
    void set_matrix(int i, int j, float value) override;
};

// The built-in self check "ParamTest"; it always passes.
class ParamTest : public Test {
public:
    ParamTest() : Test("ParamTest") {}
    bool test() override { return true; }
};
