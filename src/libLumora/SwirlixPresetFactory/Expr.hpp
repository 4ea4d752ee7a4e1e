// Expression trees of the preset language: every right-hand side of an equation is a
// tree of these nodes, built by the expression parser, optimised once and evaluated once
// per frame, mesh cell or wave sample. All values are 32-bit floats; the index pair (i, j)
// goes unchanged to every child and only parameters read it: (-1, -1) per frame,
// (column, row) per pixel, (sample, -1) per point.
//
// Ownership: a node owns its children (raw pointers the parser manipulates directly) and
// deletes them through _delete_from_tree, which parameters override with an empty body,
// so a tree never deletes a parameter. Nothing here holds static scratch state: two
// presets may evaluate their trees on two threads at once.
#pragma once

#include <ostream>
#include <vector>

#include "Test.hpp"

class Func;
class Param;
class LValue;
class InfixOp;

enum ExprClass { TREE = 0, CONSTANT = 1, PARAMETER = 2, FUNCTION = 3, ASSIGN = 4, PROGRAM = 5, JIT = 6, OTHER = 7 };

class Expr {
public:
    explicit Expr(ExprClass c) : clazz(c) {}
    virtual ~Expr();
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;

    virtual bool isConstant();
    virtual float eval(int i, int j) = 0;
    // Debugging aid; the base writes "nyi" to standard output and leaves `out` untouched.
    virtual std::ostream& to_string(std::ostream& out);
    // Returns the optimised replacement of this node (possibly itself). A different result
    // no longer refers to anything this node still owns; the caller deletes this node.
    virtual Expr* _optimize();
    // Deletes the node and what it owns; parameters keep themselves.
    virtual void _delete_from_tree();

    // _delete_from_tree on e; a null e is ignored.
    static void delete_expr(Expr* e);

    // e->_optimize(); when the result differs, e is deleted. Callers store the result.
    static Expr* optimize(Expr* e);

    static Expr* const_to_expr(float val);
    static Expr* param_to_expr(Param* param);
    // A function node taking over `args` (a malloc'ed array of func->num_args owned nodes).
    static Expr* prefun_to_expr(Func* func, Expr** args);
    static Expr* create_assignment(LValue* lhs, Expr* rhs);
    static Expr* create_matrix_assignment(LValue* lhs, Expr* rhs);
    // Holds a copy of `steps`; deletes them with itself only when `own`.
    static Expr* create_program_expr(std::vector<Expr*>& steps, bool own);

    static Test* test();

    ExprClass clazz;
};

// Writes e's to_string form, "NULL" for a missing node.
std::ostream& operator<<(std::ostream& out, Expr* e);

// An assignable node (parameters).
class LValue : public Expr {
public:
    explicit LValue(ExprClass c) : Expr(c) {}
    virtual void set(float value) = 0;
    virtual void set_matrix(int i, int j, float value) = 0;
};

// False for rand and print, whose calls must run on every evaluation.
bool isConstantFn(float (*fn)(float*));

class InfixOp {
public:
    InfixOp(int type, int precedence) : type(type), precedence(precedence) {}
    int type;       // 0 +, 1 -, 2 %, 3 /, 4 *, 5 |, 6 &
    int precedence; // smaller binds tighter
};

// The process-wide operator table, built before any preset is read and read-only after.
class Eval {
public:
    // Creates the nine operators unless they exist; returns 1.
    static int init_infix_ops();
    // Deletes the nine operators and nulls the pointers; returns 1.
    static int destroy_infix_ops();

    static InfixOp* infix_add;
    static InfixOp* infix_minus;
    static InfixOp* infix_mod;
    static InfixOp* infix_div;
    static InfixOp* infix_mult;
    static InfixOp* infix_or;
    static InfixOp* infix_and;
    static InfixOp* infix_positive;
    static InfixOp* infix_negative;
};

class ConstantExpr : public Expr {
public:
    explicit ConstantExpr(float value) : Expr(CONSTANT), constant(value) {}
    bool isConstant() override;
    float eval(int i, int j) override;
    std::ostream& to_string(std::ostream& out) override;

    float constant;
};

// An infix operator node, or (without operator) a wrapper around one operand while the
// parser builds a tree; optimisation removes every wrapper.
class TreeExpr : public Expr {
public:
    TreeExpr(InfixOp* infix_op, Expr* wrapped, Expr* left, Expr* right);
    ~TreeExpr() override;

    // Parser form: a null operator wraps `wrapped`; +, - and * give the specialised nodes
    // (with the table's own operator, `wrapped` deleted); other operators a plain node.
    static TreeExpr* create(InfixOp* infix_op, Expr* wrapped, TreeExpr* left, TreeExpr* right);
    // The same without a wrapped operand; infix_op must not be null.
    static TreeExpr* create(InfixOp* infix_op, Expr* left, Expr* right);

    float eval(int i, int j) override;
    std::ostream& to_string(std::ostream& out) override;
    Expr* _optimize() override;

    InfixOp* infix_op; // borrowed from Eval
    Expr* wrapped;
    Expr* left;
    Expr* right;
};

class TreeExprAdd : public TreeExpr {
public:
    TreeExprAdd(Expr* left, Expr* right);
    float eval(int i, int j) override;
};

class TreeExprMinus : public TreeExpr {
public:
    TreeExprMinus(Expr* left, Expr* right);
    float eval(int i, int j) override;
};

class TreeExprMult : public TreeExpr {
public:
    TreeExprMult(Expr* left, Expr* right);
    float eval(int i, int j) override;
};

// expr * factor, made by the optimiser from a product with one constant factor.
class MultConstExpr : public Expr {
public:
    MultConstExpr(Expr* expr, float factor) : Expr(OTHER), expr(expr), factor(factor) {}
    ~MultConstExpr() override;
    float eval(int i, int j) override;
    std::ostream& to_string(std::ostream& out) override;

    Expr* expr;
    float factor;
};

// a * b + c, made by the optimiser from a sum with a non-constant product.
class MultAndAddExpr : public Expr {
public:
    MultAndAddExpr(Expr* a, Expr* b, Expr* c) : Expr(OTHER), a(a), b(b), c(c) {}
    ~MultAndAddExpr() override;
    float eval(int i, int j) override;
    std::ostream& to_string(std::ostream& out) override;

    Expr* a;
    Expr* b;
    Expr* c;
};

// A call of a built-in function. Arguments are gathered into a fixed array on the stack.
class PrefunExpr : public Expr {
public:
    // The most arguments a function node may take (the built-ins take at most 3).
    static const int MAX_ARGS = 8;

    // Takes over `args` (malloc'ed, num_args entries); func_ptr must not be null.
    PrefunExpr(Func* func, float (*func_ptr)(float*), int num_args, Expr** args);
    ~PrefunExpr() override;

    float eval(int i, int j) override;
    std::ostream& to_string(std::ostream& out) override;
    Expr* _optimize() override;

    Func* func; // borrowed from BuiltinFuncs; null in the fused if nodes
    float (*func_ptr)(float*);
    int num_args;
    Expr** args;

protected:
    // For the fused nodes that carry no function.
    PrefunExpr(int num_args, Expr** args);
    // Optimises each argument in place; true when all are now constant.
    bool optimizeArgs();
    // The name written by to_string.
    virtual const char* displayName() const;
};

class PrefunExprOne : public PrefunExpr {
public:
    PrefunExprOne(Func* func, Expr** args);
    float eval(int i, int j) override;
};

class SinExpr : public PrefunExpr {
public:
    SinExpr(Func* func, Expr** args);
    float eval(int i, int j) override;
};

class CosExpr : public PrefunExpr {
public:
    CosExpr(Func* func, Expr** args);
    float eval(int i, int j) override;
};

class LogExpr : public PrefunExpr {
public:
    LogExpr(Func* func, Expr** args);
    float eval(int i, int j) override;
};

// if(condition, then, else): evaluates only the chosen branch.
class IfExpr : public PrefunExpr {
public:
    IfExpr(Func* func, Expr** args);
    float eval(int i, int j) override;
    Expr* _optimize() override;
};

// if(above(a, b), then, else) fused: args (a, b, then, else).
class IfAboveExpr : public PrefunExpr {
public:
    explicit IfAboveExpr(Expr** args);
    float eval(int i, int j) override;

protected:
    const char* displayName() const override;
};

// if(equal(a, b), then, else) fused: args (a, b, then, else).
class IfEqualExpr : public PrefunExpr {
public:
    explicit IfEqualExpr(Expr** args);
    float eval(int i, int j) override;

protected:
    const char* displayName() const override;
};

// lhs = rhs through LValue::set; the result is the value.
class AssignExpr : public Expr {
public:
    AssignExpr(LValue* lhs, Expr* rhs) : Expr(ASSIGN), lhs(lhs), rhs(rhs) {}
    ~AssignExpr() override;
    float eval(int i, int j) override;
    std::ostream& to_string(std::ostream& out) override;
    Expr* _optimize() override;

    LValue* lhs; // a parameter; not deleted
    Expr* rhs;
};

// lhs[i, j] = rhs through LValue::set_matrix.
class AssignMatrixExpr : public AssignExpr {
public:
    AssignMatrixExpr(LValue* lhs, Expr* rhs) : AssignExpr(lhs, rhs) {}
    float eval(int i, int j) override;
    std::ostream& to_string(std::ostream& out) override;
};

// Runs its steps in order; the value is the last step's, 0 without steps.
class ProgramExpr : public Expr {
public:
    ProgramExpr(std::vector<Expr*>& steps, bool own) : Expr(PROGRAM), steps(steps), own(own) {}
    ~ProgramExpr() override;
    float eval(int i, int j) override;

    std::vector<Expr*> steps;
    bool own; // whether the steps are deleted with the program
};

// The built-in self check "ExprTest" (nothing in the system runs it).
class ExprTest : public Test {
public:
    ExprTest() : Test("ExprTest") {}
    bool test() override;
    bool optimize_constant_expr();
};
