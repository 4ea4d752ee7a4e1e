/*
 * Builds one assignment expression at construction, which evaluate() runs per sample with -1 as
 * the unused second index.
 */
#include "SwirlixPresetFactory/PerPointEqn.hpp"

#include "SwirlixPresetFactory/Param.hpp"

PerPointEqn::PerPointEqn(int index_, Param* param, Expr* gen_expr)
    : index(index_), assign_expr(Expr::create_matrix_assignment(param, gen_expr))
{
}

PerPointEqn::~PerPointEqn() { Expr::delete_expr(assign_expr); }

void PerPointEqn::evaluate(int i) { assign_expr->eval(i, -1); }
