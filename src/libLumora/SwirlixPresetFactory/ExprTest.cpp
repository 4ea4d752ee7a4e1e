// The built-in self check of constant folding.
#include <cmath>
#include <cstdlib>

#include "SwirlixPresetFactory/BuiltinFuncs.hpp"
#include "SwirlixPresetFactory/Expr.hpp"

bool ExprTest::test()
{
    // Needed first, because the sum below is built from Eval::infix_add and TreeExpr::create
    // asserts that it is not null.
    Eval::init_infix_ops();
    return optimize_constant_expr();
}

// A one-argument call of `name` with a constant argument, or null when it is unknown.
static Expr* call_with_constant(const char* name, float value)
{
    Func* func = BuiltinFuncs::find_func(name);
    if (!func)
        return nullptr;
    // PrefunExpr releases this array with free, so it must come from malloc.
    Expr** args = static_cast<Expr**>(std::malloc(sizeof(Expr*)));
    if (!args)
        return nullptr;
    args[0] = Expr::const_to_expr(value);
    return Expr::prefun_to_expr(func, args);
}

bool ExprTest::optimize_constant_expr()
{
    BuiltinFuncs::init_builtin_func_db();
    bool ok = true;

    Expr* sum = TreeExpr::create(Eval::infix_add, Expr::const_to_expr(1), Expr::const_to_expr(2));
    Expr* folded = Expr::optimize(sum);
    // The constant is created before optimize deletes sum, so the addresses differ. The old
    // pointer is only compared, not dereferenced.
    ok &= verify("1 + 2 folds to a new constant", folded != sum && folded->clazz == CONSTANT);
    ok &= verify("1 + 2 is 3", folded->eval(-1, -1) == 3.0f);
    Expr::delete_expr(folded);

    const float pi = 3.14159265358979f;
    Expr* sine = call_with_constant("sin", pi);
    ok &= verify("sin is known", sine != nullptr);
    if (sine) {
        sine = Expr::optimize(sine);
        ok &= verify("sin(pi) folds to a constant", sine->clazz == CONSTANT);
        // Exact equality holds because folding runs the same sinf on the same float. The value is
        // about -8.7e-8 rather than 0, as the float pi is rounded.
        ok &= verify("sin(pi) is sinf(pi)", sine->eval(-1, -1) == sinf(pi));
        Expr::delete_expr(sine);
    }

    Expr* random = call_with_constant("rand", 5);
    ok &= verify("rand is known", random != nullptr);
    if (random) {
        random = Expr::optimize(random);
        // The argument is constant, but isConstantFn rejects rand, so the call node survives.
        ok &= verify("rand(5) is not folded", random->clazz != CONSTANT);
        Expr::delete_expr(random);
    }
    return ok;
}
