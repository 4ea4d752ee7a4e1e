// Small builders for expression trees in tests and benchmarks, standing in for the
// expression parser: the same factories, so the trees have the parser's node kinds.
#pragma once

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "SwirlixPresetFactory/BuiltinFuncs.hpp"
#include "SwirlixPresetFactory/Expr.hpp"
#include "SwirlixPresetFactory/Param.hpp"

namespace exprbuild {

struct ExprDeleter {
    void operator()(Expr* e) const { Expr::delete_expr(e); }
};
// Owns a tree; deleting it leaves parameters alone.
using ExprPtr = std::unique_ptr<Expr, ExprDeleter>;
using ParamPtr = std::unique_ptr<Param>;

// Both process-wide tables, built for the lifetime of the object.
struct Tables {
    Tables()
    {
        Eval::init_infix_ops();
        BuiltinFuncs::init_builtin_func_db();
    }
    ~Tables()
    {
        BuiltinFuncs::destroy_builtin_func_db();
        Eval::destroy_infix_ops();
    }
};

inline Expr* K(float v) { return Expr::const_to_expr(v); }

// A call of the built-in `name` with the given argument trees.
inline Expr* call(const char* name, std::initializer_list<Expr*> args)
{
    Func* f = BuiltinFuncs::find_func(name);
    assert(f && static_cast<int>(args.size()) == f->num_args && "unknown function or wrong arity");
    Expr** array = static_cast<Expr**>(std::malloc(sizeof(Expr*) * (args.size() ? args.size() : 1)));
    int k = 0;
    for (Expr* a : args)
        array[k++] = a;
    return Expr::prefun_to_expr(f, array);
}

inline Expr* op(InfixOp* o, Expr* l, Expr* r) { return TreeExpr::create(o, l, r); }
inline Expr* add(Expr* l, Expr* r) { return op(Eval::infix_add, l, r); }
inline Expr* sub(Expr* l, Expr* r) { return op(Eval::infix_minus, l, r); }
inline Expr* mul(Expr* l, Expr* r) { return op(Eval::infix_mult, l, r); }
inline Expr* div(Expr* l, Expr* r) { return op(Eval::infix_div, l, r); }
inline Expr* mod(Expr* l, Expr* r) { return op(Eval::infix_mod, l, r); }
// The parser's wrapper around one operand.
inline Expr* wrap(Expr* e) { return TreeExpr::create(nullptr, e, nullptr, nullptr); }

// A float variable bound to its own storage, bounds -1e7..1e7.
struct FloatVar {
    explicit FloatVar(const char* name, float v = 0.0f) : value(v)
    {
        param.reset(Param::new_param_float(name, 0, &value, nullptr, 10000000.0f, -10000000.0f, 0.0f));
    }
    float value;
    ParamPtr param;
    Param* p() const { return param.get(); }
};

// Bit-identical results; any NaN matches any NaN (their payloads may differ).
inline bool same_float(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace exprbuild
