// Parameter construction, clamping, evaluation and assignment.
#include "SwirlixPresetFactory/Param.hpp"

#include <cassert>
#include <cmath>

// Binds a named value to storage that lives elsewhere, or in the object itself for a user
// variable. A float with a mesh or array has two places for its value, and matrix_flag tells which
// is current: set writes the scalar behind engine_val and clears the flag, set_matrix writes one
// cell and raises it, and eval follows it. The create function picks the subclass from type and
// matrix, so callers work through Param pointers alone. Expression trees refer to parameters
// without owning them.
Param::Param(const std::string& name_, short type_, short flags_, void* engine_val_, void* matrix_,
             CValue default_init_val_, CValue upper_bound_, CValue lower_bound_)
    : LValue(PARAMETER), name(name_), type(type_), flags(flags_), matrix_flag(0), engine_val(engine_val_),
      matrix(matrix_), default_init_val(default_init_val_), upper_bound(upper_bound_),
      lower_bound(lower_bound_), local_value(0.0f)
{
}

// engine_val points at this object's own local_value, so a user variable has to stay at its
// address: a copied Param would still read and write the original's storage.
Param::Param(const std::string& name_)
    : LValue(PARAMETER), name(name_), type(P_TYPE_DOUBLE), flags(P_FLAG_USER), matrix_flag(0),
      engine_val(&local_value), matrix(nullptr), default_init_val(cvalue_float(0.0f)),
      upper_bound(cvalue_float(10000000.0f)), lower_bound(cvalue_float(-10000000.0f)), local_value(0.0f)
{
}

Param::~Param() = default;

Param* Param::create(const std::string& name, short type, short flags, void* engine_val, void* matrix,
                     CValue default_init_val, CValue upper_bound, CValue lower_bound)
{
    const short per_element = P_FLAG_PER_PIXEL | P_FLAG_PER_POINT;
    (void)per_element; // read only by the assertions
    Param* p = nullptr;
    switch (type) {
    case P_TYPE_BOOL:
        assert(nullptr == matrix);
        assert(!(flags & per_element) && "bool parameters have no mesh");
        p = new _BoolParam(name, type, flags, engine_val, matrix, default_init_val, upper_bound, lower_bound);
        break;
    case P_TYPE_INT:
        assert(nullptr == matrix);
        assert(!(flags & per_element) && "int parameters have no mesh");
        p = new _IntParam(name, type, flags, engine_val, matrix, default_init_val, upper_bound, lower_bound);
        break;
    case P_TYPE_STRING:
        assert(!(flags & per_element) && "string parameters have no mesh");
        p = new _StringParam(name, type, flags, engine_val, matrix, default_init_val, upper_bound, lower_bound);
        break;
    case P_TYPE_DOUBLE:
        if (!matrix) {
            assert(!(flags & per_element) && "a float without a mesh is not per pixel or per point");
            p = new _FloatParam(name, type, flags, engine_val, matrix, default_init_val, upper_bound, lower_bound);
        } else {
            assert(flags & (P_FLAG_PER_PIXEL | P_FLAG_PER_POINT));
            // When both flags are given the per-pixel mesh wins, and matrix is then read as
            // float** rather than float*.
            if (flags & P_FLAG_PER_PIXEL)
                p = new _MeshParam(name, type, flags, engine_val, matrix, default_init_val, upper_bound,
                                   lower_bound);
            else
                p = new _PointsParam(name, type, flags, engine_val, matrix, default_init_val, upper_bound,
                                     lower_bound);
        }
        break;
    default:
        assert(type == P_TYPE_DOUBLE);
        return nullptr;
    }
    // The constructors leave matrix_flag at 0, so this has to follow construction. With
    // P_FLAG_ALWAYS_MATRIX eval reads the mesh or array before the first set_matrix, so its
    // contents must be valid by then.
    p->matrix_flag = (flags & P_FLAG_ALWAYS_MATRIX) ? 1 : 0;
    return p;
}

Param* Param::createUser(const std::string& name) { return new _FloatParam(name); }

Param* Param::new_param_float(const char* name, short flags, void* engine_val, void* matrix, float upper_bound,
                              float lower_bound, float init_val)
{
    assert(engine_val);
    return create(name, P_TYPE_DOUBLE, flags, engine_val, matrix, cvalue_float(init_val),
                  cvalue_float(upper_bound), cvalue_float(lower_bound));
}

Param* Param::new_param_int(const char* name, short flags, void* engine_val, int upper_bound, int lower_bound,
                            int init_val)
{
    assert(engine_val);
    return create(name, P_TYPE_INT, flags, engine_val, nullptr, cvalue_int(init_val), cvalue_int(upper_bound),
                  cvalue_int(lower_bound));
}

Param* Param::new_param_bool(const char* name, short flags, void* engine_val, bool upper_bound, bool lower_bound,
                             bool init_val)
{
    assert(engine_val);
    return create(name, P_TYPE_BOOL, flags, engine_val, nullptr, cvalue_bool(init_val), cvalue_bool(upper_bound),
                  cvalue_bool(lower_bound));
}

Param* Param::new_param_string(const char* name, short flags, void* engine_val)
{
    assert(engine_val);
    return create(name, P_TYPE_STRING, flags, engine_val, nullptr, CValue(), CValue(), CValue());
}

bool Param::is_valid_param_string(const char* text)
{
    if (!text)
        return false;
    // Only the first character is tested, so x1 passes while 1x and -x do not; a name can thus be
    // told from a number by its start.
    const char c = text[0];
    return !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
}

Test* Param::test() { return new ParamTest(); }

int Param::clampInt(float v) const
{
    // Compared as doubles, which hold every int and float exactly; the conversion below
    // then only sees values inside the bounds.
    const double f = std::floor(static_cast<double>(v));
    // Written as a negation so that NaN, for which the comparison is false, takes this branch.
    // With bounds 0 and 10, -0.5 floors to -1 and gives 0, 3.7 gives 3 and 12.2 gives 10.
    if (!(f >= lower_bound.int_val))
        return lower_bound.int_val;
    if (f > upper_bound.int_val)
        return upper_bound.int_val;
    return static_cast<int>(f);
}

// Does nothing because one parameter can be a leaf of several trees and also sit in a name map;
// freeing it with one tree would leave the others dangling.
void _Param::_delete_from_tree() {}

void _Param::set(float value)
{
    // Cleared so that eval returns the scalar written below; otherwise a mesh filled earlier would
    // hide the new value.
    matrix_flag = 0;
    switch (type) {
    case P_TYPE_DOUBLE:
        *static_cast<float*>(engine_val) = clampFloat(value);
        break;
    case P_TYPE_INT:
        *static_cast<int*>(engine_val) = clampInt(value);
        break;
    // Zero, negative values and NaN store false; the bounds are not used for bools.
    case P_TYPE_BOOL:
        *static_cast<bool*>(engine_val) = value > 0.0f;
        break;
    default:
        break;
    }
}

void _Param::set_matrix(int, int, float value) { set(value); }

float _BoolParam::eval(int, int) { return *static_cast<bool*>(engine_val) ? 1.0f : 0.0f; }

float _IntParam::eval(int, int) { return static_cast<float>(*static_cast<int*>(engine_val)); }

float _FloatParam::eval(int, int) { return *static_cast<float*>(engine_val); }

float _StringParam::eval(int, int) { return 0.0f; }

float _MeshParam::eval(int i, int j)
{
    assert(type == P_TYPE_DOUBLE);
    // Evaluating with (-1, -1) reads the scalar even while matrix_flag is set. Upper limits are
    // not tested, so i and j must lie inside the mesh.
    if (i >= 0 && j >= 0 && matrix_flag)
        return static_cast<float**>(matrix)[i][j];
    return *static_cast<float*>(engine_val);
}

void _MeshParam::set_matrix(int i, int j, float value)
{
    // A negative index (a per-point equation that names a per-pixel variable evaluates
    // with j = -1) has no cell: the value goes to the scalar, which is what eval reads then.
    if (!matrix || i < 0 || j < 0) {
        *static_cast<float*>(engine_val) = value;
        return;
    }
    static_cast<float**>(matrix)[i][j] = value;
    // The flag covers the whole mesh: after one write eval also takes the cells not yet written
    // from matrix, whatever they hold.
    matrix_flag = 1;
}

float _PointsParam::eval(int i, int mesh_j)
{
    assert(mesh_j == -1);
    assert(type == P_TYPE_DOUBLE);
    if (i >= 0 && matrix_flag)
        return static_cast<float*>(matrix)[i];
    return *static_cast<float*>(engine_val);
}

void _PointsParam::set_matrix(int i, int, float value)
{
    if (!matrix || i < 0) {
        *static_cast<float*>(engine_val) = value;
        return;
    }
    static_cast<float*>(matrix)[i] = value;
    matrix_flag = 1;
}
