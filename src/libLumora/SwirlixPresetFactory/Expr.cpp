// Expression nodes: construction, factories, the operator table and evaluation.
// The optimiser lives in ExprOptimize.cpp and the printed forms in ExprToString.cpp.
#include "SwirlixPresetFactory/Expr.hpp"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "SwirlixPresetFactory/BuiltinFuncs.hpp"
#include "SwirlixPresetFactory/FloatToInt.hpp"
#include "SwirlixPresetFactory/Param.hpp"

// Builds the nodes of the preset language's expression trees, evaluates them and deletes them. The
// factories choose a specialised node where the operator or function has one. A call to eval then
// descends recursively with the same index pair, and values come back up as floats until an
// assignment node stores one in its parameter. The operator table must be filled by init_infix_ops
// before any tree is built, because the nodes borrow its entries, and it must outlive them.
InfixOp* Eval::infix_add = nullptr;
InfixOp* Eval::infix_minus = nullptr;
InfixOp* Eval::infix_mod = nullptr;
InfixOp* Eval::infix_div = nullptr;
InfixOp* Eval::infix_mult = nullptr;
InfixOp* Eval::infix_or = nullptr;
InfixOp* Eval::infix_and = nullptr;
InfixOp* Eval::infix_positive = nullptr;
InfixOp* Eval::infix_negative = nullptr;

int Eval::init_infix_ops()
{
    // infix_add stands for the whole table: the nine pointers are set together and cleared
    // together, so a repeated call allocates nothing.
    if (infix_add)
        return 1;
    infix_add = new InfixOp(0, 4);
    infix_minus = new InfixOp(1, 3);
    // By precedence number % (1) binds tighter than / and * (2), and minus (3) tighter than plus
    // (4), which shares its level with &.
    infix_mod = new InfixOp(2, 1);
    infix_div = new InfixOp(3, 2);
    infix_mult = new InfixOp(4, 2);
    infix_or = new InfixOp(5, 5);
    infix_and = new InfixOp(6, 4);
    infix_positive = new InfixOp(0, 0);
    infix_negative = new InfixOp(1, 0);
    return 1;
}

int Eval::destroy_infix_ops()
{
    // Holds the addresses of the static pointers, so the loop can null the originals and not
    // copies. Deleting a null entry is harmless, so a second call does nothing, and init_infix_ops
    // can build the table again afterwards.
    InfixOp** all[] = {&infix_add, &infix_minus, &infix_mod, &infix_div, &infix_mult,
                       &infix_or, &infix_and, &infix_positive, &infix_negative};
    for (InfixOp** op : all) {
        delete *op;
        *op = nullptr;
    }
    return 1;
}

// Decides whether PrefunExpr::_optimize may fold a call with constant arguments. Folding rand
// would freeze it at a single value, and folding print would leave just one output.
bool isConstantFn(float (*fn)(float*))
{
    return fn != FuncWrappers::rand_wrapper && fn != FuncWrappers::print_wrapper;
}

// ---- Expr base and factories ----

Expr::~Expr() = default;

bool Expr::isConstant() { return false; }

Expr* Expr::_optimize() { return this; }

void Expr::_delete_from_tree() { delete this; }

void Expr::delete_expr(Expr* e)
{
    if (e)
        e->_delete_from_tree();
}

Expr* Expr::optimize(Expr* e)
{
    if (!e)
        return nullptr;
    Expr* r = e->_optimize();
    // By now _optimize has emptied the slots of every child it reused, so this deletes only the
    // leftovers. The old pointer may dangle afterwards, which is why the caller has to store the
    // result.
    if (r != e)
        delete_expr(e);
    return r;
}

Expr* Expr::const_to_expr(float val) { return new ConstantExpr(val); }

// The parameter itself becomes the tree node, so several trees can share one; this is why trees
// are torn down through delete_expr and not with a plain delete.
Expr* Expr::param_to_expr(Param* param) { return param; }

Expr* Expr::prefun_to_expr(Func* func, Expr** args)
{
    // On this path args is not taken over and still belongs to the caller.
    if (!func)
        return nullptr;
    // Must not fall through to the generic node, which evaluates all arguments first: rand, print
    // or costly code in the branch not taken would run too.
    if (func->num_args == 3 && func->func_ptr == FuncWrappers::if_wrapper)
        return new IfExpr(func, args);
    if (func->num_args == 1) {
        if (func->func_ptr == FuncWrappers::sin_wrapper)
            return new SinExpr(func, args);
        if (func->func_ptr == FuncWrappers::cos_wrapper)
            return new CosExpr(func, args);
        if (func->func_ptr == FuncWrappers::log_wrapper)
            return new LogExpr(func, args);
        return new PrefunExprOne(func, args);
    }
    return new PrefunExpr(func, func->func_ptr, func->num_args, args);
}

Expr* Expr::create_assignment(LValue* lhs, Expr* rhs) { return new AssignExpr(lhs, rhs); }

Expr* Expr::create_matrix_assignment(LValue* lhs, Expr* rhs) { return new AssignMatrixExpr(lhs, rhs); }

Expr* Expr::create_program_expr(std::vector<Expr*>& steps, bool own) { return new ProgramExpr(steps, own); }

Test* Expr::test() { return new ExprTest(); }

// ---- constants ----

bool ConstantExpr::isConstant() { return true; }

float ConstantExpr::eval(int, int) { return constant; }

// ---- infix operators ----

TreeExpr::TreeExpr(InfixOp* infix_op_, Expr* wrapped_, Expr* left_, Expr* right_)
    : Expr(TREE), infix_op(infix_op_), wrapped(wrapped_), left(left_), right(right_)
{
}

TreeExpr::~TreeExpr()
{
    delete_expr(wrapped);
    delete_expr(left);
    delete_expr(right);
}

static TreeExpr* create_tree(InfixOp* op, Expr* wrapped, Expr* left, Expr* right)
{
    if (!op)
        return new TreeExpr(nullptr, wrapped, left, right);
    switch (op->type) {
    case 0:
        // The specialised nodes pass a null wrapped operand to their base, so an operand given
        // here would otherwise leak.
        Expr::delete_expr(wrapped);
        return new TreeExprAdd(left, right);
    case 1:
        Expr::delete_expr(wrapped);
        return new TreeExprMinus(left, right);
    case 4:
        Expr::delete_expr(wrapped);
        return new TreeExprMult(left, right);
    default:
        return new TreeExpr(op, wrapped, left, right);
    }
}

TreeExpr* TreeExpr::create(InfixOp* infix_op, Expr* wrapped, TreeExpr* left, TreeExpr* right)
{
    return create_tree(infix_op, wrapped, left, right);
}

TreeExpr* TreeExpr::create(InfixOp* _infix_op, Expr* left, Expr* right)
{
    assert(nullptr != _infix_op);
    return create_tree(_infix_op, nullptr, left, right);
}

float TreeExpr::eval(int i, int j)
{
    assert(NULL != infix_op);
    // Named locals fix left before right, an order C++ does not promise for the operands of + or
    // *. It matters when both sides call rand or print.
    const float l = left->eval(i, j);
    const float r = right->eval(i, j);
    switch (infix_op->type) {
    case 0:
        return l + r;
    case 1:
        return l - r;
    case 2:
        // Works on truncated operands: 7.9 % 3.2 becomes 7 % 3 and gives 1.
        return preset_mod(l, r);
    case 3:
        // Any zero divisor, -0 included, gives this positive constant whatever the sign of l, even
        // for 0 / 0.
        return r == 0.0f ? 10000000.0f : l / r;
    case 4:
        return l * r;
    case 5:
        // Both sides are truncated first: 5.9 | 2.1 becomes 5 | 2 and gives 7. Results beyond 24
        // significant bits are rounded on the way back to float.
        return static_cast<float>(float_to_int32(l) | float_to_int32(r));
    case 6:
        return static_cast<float>(float_to_int32(l) & float_to_int32(r));
    default:
        return -1.0f;
    }
}

// Copies the table pointer at construction. Were it still null, TreeExpr::_optimize would take the
// node for a parser wrapper and drop both operands.
TreeExprAdd::TreeExprAdd(Expr* l, Expr* r) : TreeExpr(Eval::infix_add, nullptr, l, r) {}

float TreeExprAdd::eval(int i, int j)
{
    const float l = left->eval(i, j);
    return l + right->eval(i, j);
}

TreeExprMinus::TreeExprMinus(Expr* l, Expr* r) : TreeExpr(Eval::infix_minus, nullptr, l, r) {}

float TreeExprMinus::eval(int i, int j)
{
    const float l = left->eval(i, j);
    return l - right->eval(i, j);
}

TreeExprMult::TreeExprMult(Expr* l, Expr* r) : TreeExpr(Eval::infix_mult, nullptr, l, r) {}

float TreeExprMult::eval(int i, int j)
{
    const float l = left->eval(i, j);
    return l * right->eval(i, j);
}

// ---- fused arithmetic ----

MultConstExpr::~MultConstExpr() { delete_expr(expr); }

float MultConstExpr::eval(int i, int j) { return expr->eval(i, j) * factor; }

MultAndAddExpr::~MultAndAddExpr()
{
    delete_expr(a);
    delete_expr(b);
    delete_expr(c);
}

float MultAndAddExpr::eval(int i, int j)
{
    const float x = a->eval(i, j);
    const float y = b->eval(i, j);
    // Rounded product, then the sum: the same two roundings as the unfused tree.
    const float product = x * y;
    return product + c->eval(i, j);
}

// ---- function calls ----

PrefunExpr::PrefunExpr(Func* func_, float (*func_ptr_)(float*), int num_args_, Expr** args_)
    : Expr(FUNCTION), func(func_), func_ptr(func_ptr_), num_args(num_args_), args(args_)
{
    assert(func_ptr);
    assert(num_args >= 0 && num_args <= MAX_ARGS && "function node has too many arguments");
}

// Leaves func_ptr null, so a class using this constructor must override eval, as the fused if
// nodes do.
PrefunExpr::PrefunExpr(int num_args_, Expr** args_)
    : Expr(FUNCTION), func(nullptr), func_ptr(nullptr), num_args(num_args_), args(args_)
{
    assert(num_args >= 0 && num_args <= MAX_ARGS && "function node has too many arguments");
}

PrefunExpr::~PrefunExpr()
{
    if (args) {
        // Arguments moved into a fused node by the optimiser have left null slots here, which
        // delete_expr ignores.
        for (int k = 0; k < num_args; ++k)
            delete_expr(args[k]);
        // The array comes from malloc, so it needs free and not delete[].
        std::free(args);
    }
}

float PrefunExpr::eval(int i, int j)
{
    assert(func_ptr);
    // A fixed array of this call's own: two presets may evaluate at once.
    float values[MAX_ARGS];
    for (int k = 0; k < num_args; ++k)
        values[k] = args[k]->eval(i, j);
    return func_ptr(values);
}

PrefunExprOne::PrefunExprOne(Func* f, Expr** a) : PrefunExpr(f, f->func_ptr, 1, a) {}

float PrefunExprOne::eval(int i, int j)
{
    float v = args[0]->eval(i, j);
    return func_ptr(&v);
}

SinExpr::SinExpr(Func* f, Expr** a) : PrefunExpr(f, f->func_ptr, 1, a) {}
float SinExpr::eval(int i, int j) { return sinf(args[0]->eval(i, j)); }

CosExpr::CosExpr(Func* f, Expr** a) : PrefunExpr(f, f->func_ptr, 1, a) {}
float CosExpr::eval(int i, int j) { return cosf(args[0]->eval(i, j)); }

LogExpr::LogExpr(Func* f, Expr** a) : PrefunExpr(f, f->func_ptr, 1, a) {}
float LogExpr::eval(int i, int j) { return logf(args[0]->eval(i, j)); }

IfExpr::IfExpr(Func* f, Expr** a) : PrefunExpr(f, f->func_ptr, 3, a) {}

float IfExpr::eval(int i, int j)
{
    // A NaN condition differs from 0 and so takes the then branch, while -0 takes the else branch.
    if (args[0]->eval(i, j) != 0.0f)
        return args[1]->eval(i, j);
    return args[2]->eval(i, j);
}

IfAboveExpr::IfAboveExpr(Expr** a) : PrefunExpr(4, a) {}

float IfAboveExpr::eval(int i, int j)
{
    const float x = args[0]->eval(i, j);
    const float y = args[1]->eval(i, j);
    // A comparison with NaN is false, so it selects the else branch.
    return x > y ? args[2]->eval(i, j) : args[3]->eval(i, j);
}

IfEqualExpr::IfEqualExpr(Expr** a) : PrefunExpr(4, a) {}

float IfEqualExpr::eval(int i, int j)
{
    const float x = args[0]->eval(i, j);
    const float y = args[1]->eval(i, j);
    // Exact float equality without a tolerance: values differing in the last bit take the else
    // branch.
    return x == y ? args[2]->eval(i, j) : args[3]->eval(i, j);
}

// ---- assignments and programs ----

AssignExpr::~AssignExpr()
{
    // Goes through delete_expr because lhs is a parameter, which overrides _delete_from_tree to
    // survive its trees.
    delete_expr(lhs);
    delete_expr(rhs);
}

float AssignExpr::eval(int i, int j)
{
    const float v = rhs->eval(i, j);
    lhs->set(v);
    // Returns the computed value without reading it back from lhs.
    return v;
}

float AssignMatrixExpr::eval(int i, int j)
{
    const float v = rhs->eval(i, j);
    lhs->set_matrix(i, j, v);
    return v;
}

ProgramExpr::~ProgramExpr()
{
    // A program that does not own its steps borrows them, so they must stay alive for as long as
    // it is evaluated.
    if (own) {
        for (Expr* step : steps)
            delete_expr(step);
    }
}

float ProgramExpr::eval(int i, int j)
{
    float v = 0.0f;
    // Order matters: a step reads the values that earlier steps have just assigned.
    for (Expr* step : steps)
        v = step->eval(i, j);
    return v;
}
