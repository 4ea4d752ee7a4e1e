// A per-point equation of a custom wave: evaluated for every sample i with (i, -1), it
// writes entry i of its variable's array (or the scalar of a variable without one).
#pragma once

class Expr;
class Param;

class PerPointEqn {
public:
    // Takes ownership of gen_expr; param is not owned.
    PerPointEqn(int index, Param* param, Expr* gen_expr);
    ~PerPointEqn();
    PerPointEqn(const PerPointEqn&) = delete;
    PerPointEqn& operator=(const PerPointEqn&) = delete;

    void evaluate(int i);

    int index;
    Expr* assign_expr; // AssignMatrixExpr(param, gen_expr), owned
};
