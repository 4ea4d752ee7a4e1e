/*
 * Evaluates and frees one per-frame equation; evaluate() needs both pointers set, and the
 * destructor deletes the right-hand side's expression.
 */
#include "SwirlixPresetFactory/PerFrameEqn.hpp"

#include <cassert>

#include "SwirlixPresetFactory/Param.hpp"

PerFrameEqn::PerFrameEqn(int index_, Param* param_, Expr* gen_expr_)
    : index(index_), param(param_), gen_expr(gen_expr_)
{
}

PerFrameEqn::~PerFrameEqn() { Expr::delete_expr(gen_expr); }

void PerFrameEqn::evaluate()
{
    assert(gen_expr);
    assert(param);
    param->set(gen_expr->eval(-1, -1));
}
