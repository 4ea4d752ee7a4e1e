// A per-pixel equation: evaluated for every warp mesh cell (i, j), it writes cell [i][j]
// of its variable's mesh (or the scalar of a variable without one).
#pragma once

class Expr;
class Param;

class PerPixelEqn {
public:
    // Takes ownership of gen_expr; param is not owned. index must fit an int >= 0.
    PerPixelEqn(unsigned long index, Param* param, Expr* gen_expr);
    virtual ~PerPixelEqn();
    PerPixelEqn(const PerPixelEqn&) = delete;
    PerPixelEqn& operator=(const PerPixelEqn&) = delete;

    void evaluate(int i, int j);

    int index;
    Expr* assign_expr; // AssignMatrixExpr(param, gen_expr), owned
};
