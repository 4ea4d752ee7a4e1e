// A per-frame equation: once per frame its right-hand side is evaluated with (-1, -1)
// and stored through the parameter as Param::set does.
#pragma once

class Expr;
class Param;

class PerFrameEqn {
public:
    // Takes ownership of gen_expr; param is not owned.
    PerFrameEqn(int index, Param* param, Expr* gen_expr);
    ~PerFrameEqn();
    PerFrameEqn(const PerFrameEqn&) = delete;
    PerFrameEqn& operator=(const PerFrameEqn&) = delete;

    void evaluate();

    int index;
    Param* param;
    Expr* gen_expr;
};
