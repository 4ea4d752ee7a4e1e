/*
 * Folds the variable and its right-hand side into one assignment expression at construction, so
 * evaluating a cell is a single eval call on it.
 */
#include "SwirlixPresetFactory/PerPixelEqn.hpp"

#include <cassert>

#include "SwirlixPresetFactory/Param.hpp"

PerPixelEqn::PerPixelEqn(unsigned long index_, Param* param, Expr* gen_expr)
    : index(static_cast<int>(index_)), assign_expr(nullptr)
{
    assert(index >= 0);
    assert(param != 0);
    assert(gen_expr != 0);
    assign_expr = Expr::create_matrix_assignment(param, gen_expr);
}

PerPixelEqn::~PerPixelEqn() { Expr::delete_expr(assign_expr); }

void PerPixelEqn::evaluate(int i, int j) { assign_expr->eval(i, j); }
