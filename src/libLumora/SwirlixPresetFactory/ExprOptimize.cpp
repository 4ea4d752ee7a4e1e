// The optimiser: removes parser wrappers, folds constant subtrees and fuses common
// patterns into MultConstExpr, MultAndAddExpr, IfAboveExpr and IfEqualExpr.
// Every hand-over goes through take(), which empties the giving slot, so each node has
// exactly one owner at every step and the discarded nodes delete only what they still hold.
#include <cassert>
#include <cstdlib>

#include "SwirlixPresetFactory/BuiltinFuncs.hpp"
#include "SwirlixPresetFactory/Expr.hpp"

namespace {

// Moves a child out of its slot.
template <class T>
T* take(T*& slot)
{
    T* p = slot;
    slot = nullptr;
    return p;
}

// Replaces the child in `slot` by its optimised form (the old one deleted when replaced).
void optimize_slot(Expr*& slot)
{
    if (slot)
        slot = Expr::optimize(slot);
}

// A product of two non-constant factors (products with a constant factor have already
// become MultConstExpr, which is not a TREE node).
bool is_product(Expr* e)
{
    if (!e || e->clazz != TREE)
        return false;
    TreeExpr* t = static_cast<TreeExpr*>(e);
    return t->infix_op && t->infix_op->type == 4 && t->left && t->right;
}

// A fresh malloc'ed argument array for the fused four-argument if nodes.
Expr** new_args4(Expr* a, Expr* b, Expr* then_e, Expr* else_e)
{
    Expr** args = static_cast<Expr**>(std::malloc(4 * sizeof(Expr*)));
    assert(args && "out of memory in the optimiser");
    args[0] = a;
    args[1] = b;
    args[2] = then_e;
    args[3] = else_e;
    return args;
}

} // namespace

Expr* TreeExpr::_optimize()
{
    if (!infix_op) {
        // A wrapper gives up its operand; the caller discards the empty wrapper.
        return Expr::optimize(take(wrapped));
    }
    optimize_slot(left);
    optimize_slot(right);
    if (!left)
        return take(right);
    if (!right)
        return take(left);

    if (left->isConstant() && right->isConstant())
        return Expr::const_to_expr(eval(-1, -1));

    if (infix_op->type == 4) {
        // The constant child stays in this node and goes with it.
        if (left->isConstant())
            return new MultConstExpr(take(right), static_cast<ConstantExpr*>(left)->constant);
        if (right->isConstant())
            return new MultConstExpr(take(left), static_cast<ConstantExpr*>(right)->constant);
    }

    if (infix_op->type == 0) {
        // The emptied product node stays in this node and goes with it.
        if (is_product(left)) {
            TreeExpr* p = static_cast<TreeExpr*>(left);
            return new MultAndAddExpr(take(p->left), take(p->right), take(right));
        }
        if (is_product(right)) {
            TreeExpr* p = static_cast<TreeExpr*>(right);
            return new MultAndAddExpr(take(p->left), take(p->right), take(left));
        }
    }
    return this;
}

bool PrefunExpr::optimizeArgs()
{
    bool all_constant = true;
    for (int k = 0; k < num_args; ++k) {
        optimize_slot(args[k]);
        if (!args[k] || !args[k]->isConstant())
            all_constant = false;
    }
    return all_constant;
}

Expr* PrefunExpr::_optimize()
{
    const bool all_constant = optimizeArgs();
    // The fused if nodes carry no function; their evaluation is deterministic.
    const bool foldable = func_ptr == nullptr || isConstantFn(func_ptr);
    if (all_constant && foldable)
        return Expr::const_to_expr(eval(-1, -1));
    return this;
}

Expr* IfExpr::_optimize()
{
    if (optimizeArgs())
        return Expr::const_to_expr(eval(-1, -1));

    Expr* cond = args[0];
    if (!cond || cond->clazz != FUNCTION)
        return this;
    PrefunExpr* test = static_cast<PrefunExpr*>(cond);
    if (test->num_args != 2)
        return this;
    if (test->func_ptr == FuncWrappers::equal_wrapper)
        return new IfEqualExpr(new_args4(take(test->args[0]), take(test->args[1]), take(args[1]), take(args[2])));
    if (test->func_ptr == FuncWrappers::above_wrapper)
        return new IfAboveExpr(new_args4(take(test->args[0]), take(test->args[1]), take(args[1]), take(args[2])));
    if (test->func_ptr == FuncWrappers::below_wrapper) {
        // below(a, b) is above(b, a).
        Expr* a = take(test->args[0]);
        Expr* b = take(test->args[1]);
        return new IfAboveExpr(new_args4(b, a, take(args[1]), take(args[2])));
    }
    return this;
}

Expr* AssignExpr::_optimize()
{
    optimize_slot(rhs);
    return this;
}
