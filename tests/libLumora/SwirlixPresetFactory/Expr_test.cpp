// Node evaluation, operator semantics, factories, programs and printed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "SwirlixPresetFactory/PresetFrameIO.hpp"
#include "support/ExprBuild.hpp"

using namespace exprbuild;

namespace {

// Evaluates small hand-built trees and compares values, node classes, side effects and printed
// text with tables of expected results. Trees are built from constants, variables and the operator
// table that Tables sets up, and are released through ExprPtr or Expr::delete_expr; the table test
// runs the set-up and tear-down calls itself. Where order or branch choice matters, the trees
// contain assignments, and the FloatVar they write shows afterwards what ran.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

} // namespace

TEST(ExprOperators, SemanticsTable)
{
    Tables tables;
    struct Case {
        InfixOp** op;
        float l, r, expected;
    };
    // Division by either zero gives 10000000 whatever the dividend, even NaN. The bitwise
    // operators truncate first, so 5 | 2.7 is 5 | 2 = 7. The 2147483647 values are not
    // representable as float: the literal and the computed result both round to 2147483648, which
    // is why they compare equal.
    const Case cases[] = {
        {&Eval::infix_add, 1.5f, 2.25f, 3.75f},
        {&Eval::infix_minus, 1.0f, 3.5f, -2.5f},
        {&Eval::infix_mult, -2.0f, 3.5f, -7.0f},
        {&Eval::infix_div, 7.0f, 2.0f, 3.5f},
        {&Eval::infix_div, 5.0f, 0.0f, 10000000.0f},
        {&Eval::infix_div, -5.0f, -0.0f, 10000000.0f},
        {&Eval::infix_div, 0.0f, 0.0f, 10000000.0f},
        {&Eval::infix_div, kNaN, 0.0f, 10000000.0f},
        {&Eval::infix_div, 1.0f, kNaN, kNaN},
        // Remainder of the truncated operands, sign of the dividend; by 0 or -1 it is 0.
        {&Eval::infix_mod, 7.0f, 0.0f, 0.0f},
        {&Eval::infix_mod, 7.0f, 0.5f, 0.0f},
        {&Eval::infix_mod, 7.0f, -1.0f, 0.0f},
        {&Eval::infix_mod, 7.0f, -1.5f, 0.0f},
        {&Eval::infix_mod, -2147483648.0f, -1.0f, 0.0f},
        {&Eval::infix_mod, 7.9f, 2.5f, 1.0f},
        {&Eval::infix_mod, -7.0f, 2.0f, -1.0f},
        {&Eval::infix_mod, 7.0f, -2.0f, 1.0f},
        {&Eval::infix_mod, -7.0f, -2.0f, -1.0f},
        {&Eval::infix_mod, -7.9f, 3.0f, -1.0f},
        // Non-finite and out-of-range operands saturate to the 32-bit range, NaN is 0.
        {&Eval::infix_mod, kNaN, 3.0f, 0.0f},
        {&Eval::infix_mod, 5.0f, kNaN, 0.0f},
        {&Eval::infix_mod, 1e20f, 7.0f, 1.0f},   // 2147483647 % 7
        {&Eval::infix_mod, -1e20f, 7.0f, -2.0f}, // -2147483648 % 7
        {&Eval::infix_mod, 10.0f, 1e20f, 10.0f},
        {&Eval::infix_mod, kInf, 1000.0f, 647.0f},
        {&Eval::infix_or, 5.0f, 2.7f, 7.0f},
        {&Eval::infix_or, -1.5f, 4.0f, -1.0f},
        {&Eval::infix_or, kNaN, 5.0f, 5.0f},
        {&Eval::infix_or, 1e20f, 0.0f, 2147483647.0f},
        {&Eval::infix_or, -kInf, 1.0f, -2147483647.0f},
        {&Eval::infix_and, 6.0f, 3.0f, 2.0f},
        {&Eval::infix_and, -1.0f, 6.9f, 6.0f},
        {&Eval::infix_and, kNaN, 7.0f, 0.0f},
        {&Eval::infix_and, 1e20f, 255.0f, 255.0f},
        {&Eval::infix_and, -1e20f, -1.0f, -2147483648.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << (*c.op)->type << " l " << c.l << " r " << c.r);
        ExprPtr tree(op(*c.op, K(c.l), K(c.r)));
        // Evaluated before folding, because the tree is handed over to the optimiser below and is
        // gone afterwards.
        const float v = tree->eval(-1, -1);
        EXPECT_TRUE(same_float(v, c.expected)) << v;
        // Constant folding gives the same value.
        ExprPtr folded(Expr::optimize(tree.release()));
        ASSERT_EQ(CONSTANT, folded->clazz);
        EXPECT_TRUE(same_float(folded->eval(-1, -1), c.expected));
    }
}

TEST(ExprOperators, UnknownOperatorTypeGivesMinusOne)
{
    Tables tables;
    // Type 9 lies outside the table's types 0 to 6. The operator is declared before the tree and
    // so is destroyed after it.
    InfixOp strange(9, 2);
    ExprPtr tree(op(&strange, K(1), K(2)));
    EXPECT_EQ(-1.0f, tree->eval(-1, -1));
}

TEST(ExprOperators, OperandsEvaluateLeftToRight)
{
    Tables tables;
    FloatVar v("v");
    // v op (v = 3) with v = 2 reads 2 on the left only when the left runs first.
    struct Case {
        InfixOp** op;
        float expected;
    };
    // With the right side first, v would already be 3 on the left and the results would be 6, 0,
    // 9, 1 and 0 instead.
    const Case cases[] = {{&Eval::infix_add, 5.0f}, {&Eval::infix_minus, -1.0f},
                          {&Eval::infix_mult, 6.0f}, {&Eval::infix_div, 2.0f / 3.0f},
                          {&Eval::infix_mod, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE((*c.op)->type);
        // Set again for each operator, since the previous evaluation left 3 in v.
        v.value = 2;
        ExprPtr reading(op(*c.op, v.p(), Expr::create_assignment(v.p(), K(3))));
        EXPECT_EQ(c.expected, reading->eval(-1, -1));
    }
}

TEST(ExprFactories, CreateChoosesNodeKindAndTableOperator)
{
    Tables tables;
    struct Case {
        InfixOp* op;
        bool isAdd, isMinus, isMult;
        InfixOp* stored;
    };
    // The sign operators share their type with add and minus but are separate table entries. The
    // node has to store the add or minus entry, not the one passed in.
    const Case cases[] = {
        {Eval::infix_add, true, false, false, Eval::infix_add},
        {Eval::infix_positive, true, false, false, Eval::infix_add},
        {Eval::infix_minus, false, true, false, Eval::infix_minus},
        {Eval::infix_negative, false, true, false, Eval::infix_minus},
        {Eval::infix_mult, false, false, true, Eval::infix_mult},
        {Eval::infix_div, false, false, false, Eval::infix_div},
        {Eval::infix_mod, false, false, false, Eval::infix_mod},
        {Eval::infix_or, false, false, false, Eval::infix_or},
        {Eval::infix_and, false, false, false, Eval::infix_and},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op->type);
        // The parser's form: a wrapped operand passed to +, - or * is dropped (and freed).
        ExprPtr t(TreeExpr::create(c.op, K(9), static_cast<TreeExpr*>(wrap(K(1))), nullptr));
        EXPECT_EQ(c.isAdd, dynamic_cast<TreeExprAdd*>(t.get()) != nullptr);
        EXPECT_EQ(c.isMinus, dynamic_cast<TreeExprMinus*>(t.get()) != nullptr);
        EXPECT_EQ(c.isMult, dynamic_cast<TreeExprMult*>(t.get()) != nullptr);
        TreeExpr* tree = static_cast<TreeExpr*>(t.get());
        EXPECT_EQ(c.stored, tree->infix_op);
        EXPECT_EQ(TREE, tree->clazz);
        // Division, remainder and the bitwise operators keep the wrapped operand in the node,
        // unlike the three kinds with a class of their own.
        if (c.isAdd || c.isMinus || c.isMult)
            EXPECT_EQ(nullptr, tree->wrapped);
        else
            EXPECT_NE(nullptr, tree->wrapped);
    }
    ExprPtr wrapper(wrap(K(4)));
    // A null operator is what marks a node as a mere wrapper.
    EXPECT_EQ(nullptr, static_cast<TreeExpr*>(wrapper.get())->infix_op);
}

TEST(ExprFactories, FunctionNodeClassFollowsArityAndIdentity)
{
    Tables tables;
    FloatVar x("x", 0.5f);
    // Sin, cos and log get their own node classes, other functions of one argument such as abs
    // share PrefunExprOne, and pow with two arguments falls back to the general PrefunExpr.
    ExprPtr s(call("sin", {x.p()})), c(call("cos", {x.p()})), l(call("log", {x.p()}));
    ExprPtr a(call("abs", {x.p()})), p(call("pow", {x.p(), K(2)})), i(call("if", {x.p(), K(1), K(2)}));
    EXPECT_NE(nullptr, dynamic_cast<SinExpr*>(s.get()));
    EXPECT_NE(nullptr, dynamic_cast<CosExpr*>(c.get()));
    EXPECT_NE(nullptr, dynamic_cast<LogExpr*>(l.get()));
    EXPECT_NE(nullptr, dynamic_cast<PrefunExprOne*>(a.get()));
    // Compares the exact type, because a dynamic_cast would also accept a class derived from
    // PrefunExpr.
    EXPECT_EQ(typeid(PrefunExpr), typeid(*p));
    EXPECT_NE(nullptr, dynamic_cast<IfExpr*>(i.get()));
    for (Expr* e : {s.get(), c.get(), l.get(), a.get(), p.get(), i.get()})
        EXPECT_EQ(FUNCTION, e->clazz);
    EXPECT_EQ(sinf(0.5f), s->eval(-1, -1));
    EXPECT_EQ(cosf(0.5f), c->eval(-1, -1));
    EXPECT_EQ(logf(0.5f), l->eval(-1, -1));
    EXPECT_EQ(0.5f, a->eval(-1, -1));
    EXPECT_EQ(0.25f, p->eval(-1, -1));
    EXPECT_EQ(1.0f, i->eval(-1, -1));
    EXPECT_EQ(nullptr, Expr::prefun_to_expr(nullptr, nullptr));
}

TEST(ExprIf, EvaluatesOnlyTheChosenBranch)
{
    Tables tables;
    FloatVar a("a"), b("b"), thenHit("t"), elseHit("e");
    // Each branch records that it ran by assigning its flag.
    auto branches = [&]() {
        // Builds fresh nodes on each call, since the if that receives them frees them with the
        // rest of its tree at the end of the round.
        return std::make_pair(Expr::create_assignment(thenHit.p(), K(1)), Expr::create_assignment(elseHit.p(), K(1)));
    };
    struct Case {
        const char* test; // null: the condition is a itself
        float a, b;
        bool expectThen;
    };
    // NaN goes both ways: as a plain condition it counts as true because it is not zero, while any
    // comparison with it is false and selects the else branch.
    const Case cases[] = {
        {nullptr, 1, 0, true},     {nullptr, 0, 0, false},    {nullptr, NAN, 0, true},
        {"above", 2, 1, true},     {"above", 1, 2, false},    {"above", NAN, 1, false},
        {"below", 1, 2, true},     {"below", 2, 1, false},    {"equal", 3, 3, true},
        {"equal", 3, 4, false},    {"equal", NAN, NAN, false},
    };
    for (bool optimise : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << (c.test ? c.test : "plain") << " " << c.a << " " << c.b
                                              << (optimise ? " optimised" : ""));
            a.value = c.a;
            b.value = c.b;
            thenHit.value = elseHit.value = 0;
            auto br = branches();
            Expr* cond = c.test ? call(c.test, {a.p(), b.p()}) : static_cast<Expr*>(a.p());
            ExprPtr e(call("if", {cond, br.first, br.second}));
            // Turns the comparisons into the fused if nodes, which have to choose the same branch
            // as the nested calls.
            if (optimise)
                e.reset(Expr::optimize(e.release()));
            // Both branches yield 1, so this value cannot tell which one ran; the two flags below
            // do.
            EXPECT_EQ(1.0f, e->eval(-1, -1));
            EXPECT_EQ(c.expectThen ? 1.0f : 0.0f, thenHit.value);
            EXPECT_EQ(c.expectThen ? 0.0f : 1.0f, elseHit.value);
        }
    }
}

TEST(ExprProgram, RunsStepsInOrderAndYieldsTheLast)
{
    Tables tables;
    std::vector<Expr*> none;
    ExprPtr empty(Expr::create_program_expr(none, true));
    EXPECT_EQ(PROGRAM, empty->clazz);
    // An empty program yields 0 and ignores the indices.
    EXPECT_EQ(0.0f, empty->eval(3, 4));

    FloatVar v("v");
    // The order shows in the result: 2 and then 2 * 5 gives 10, whereas the reverse order would
    // end with 2.
    std::vector<Expr*> steps = {Expr::create_assignment(v.p(), K(2)),
                                Expr::create_assignment(v.p(), mul(v.p(), K(5)))};
    {
        // A borrowing program leaves its steps alive (ASan would report a double free).
        ExprPtr borrowing(Expr::create_program_expr(steps, false));
        EXPECT_EQ(10.0f, borrowing->eval(-1, -1));
    }
    // Takes over the steps the borrowing program left alive. It has to come last, because the
    // pointers in steps dangle once it is destroyed.
    ExprPtr owning(Expr::create_program_expr(steps, true));
    // Overwrites the 10 left by the first program, so the checks below prove that the steps ran
    // again.
    v.value = 0;
    EXPECT_EQ(10.0f, owning->eval(-1, -1));
    EXPECT_EQ(10.0f, v.value);
}

TEST(ExprAssign, AssignClampsThroughSetAndMatrixAssignWritesTheCell)
{
    Tables tables;
    float scalar = 0;
    float** mesh = alloc_mesh(4, 3);
    // The range is 0 to 1, so the 5 assigned below lies above the upper limit. The parameter is
    // declared before the two assignments that refer to it and therefore outlives them.
    ParamPtr p(Param::new_param_float("zoom", P_FLAG_PER_PIXEL, &scalar, mesh, 1.0f, 0.0f, 0.0f));
    ExprPtr assign(Expr::create_assignment(p.get(), K(5)));
    ExprPtr cell(Expr::create_matrix_assignment(p.get(), K(5)));
    EXPECT_EQ(ASSIGN, assign->clazz);
    EXPECT_EQ(5.0f, assign->eval(-1, -1)); // the result is the unclamped value
    EXPECT_EQ(1.0f, scalar);
    EXPECT_EQ(5.0f, cell->eval(2, 1));
    // The cell write skips the clamping and leaves 5 in the mesh, where the scalar was held to 1.
    // It also sets matrix_flag, which makes later reads take the mesh value.
    EXPECT_EQ(5.0f, mesh[2][1]);
    EXPECT_EQ(1, p->matrix_flag);
    free_mesh(mesh);
}

TEST(ExprTables, InitTwiceKeepsTheFirstTableAndDestroyNullsAll)
{
    // No Tables object here: the test needs to see the return values and the state after
    // tear-down.
    EXPECT_EQ(1, Eval::init_infix_ops());
    InfixOp* first = Eval::infix_add;
    EXPECT_EQ(1, Eval::init_infix_ops());
    // Trees store pointers to these entries, so a second initialisation that replaced the table
    // would leave existing nodes pointing at the old one.
    EXPECT_EQ(first, Eval::infix_add);
    struct Row {
        InfixOp* op;
        int type, precedence;
    };
    const Row rows[] = {{Eval::infix_add, 0, 4},  {Eval::infix_minus, 1, 3},    {Eval::infix_mod, 2, 1},
                        {Eval::infix_div, 3, 2},  {Eval::infix_mult, 4, 2},     {Eval::infix_or, 5, 5},
                        {Eval::infix_and, 6, 4},  {Eval::infix_positive, 0, 0}, {Eval::infix_negative, 1, 0}};
    for (const Row& r : rows) {
        ASSERT_NE(nullptr, r.op);
        EXPECT_EQ(r.type, r.op->type);
        EXPECT_EQ(r.precedence, r.op->precedence);
    }
    EXPECT_EQ(1, Eval::destroy_infix_ops());
    // Reads the pointers from Eval again. The copies in rows still hold the old addresses and must
    // not be dereferenced after the tear-down.
    for (InfixOp* op : {Eval::infix_add, Eval::infix_minus, Eval::infix_mod, Eval::infix_div, Eval::infix_mult,
                        Eval::infix_or, Eval::infix_and, Eval::infix_positive, Eval::infix_negative})
        EXPECT_EQ(nullptr, op);
}

TEST(ExprToString, WritesTheDebugForms)
{
    Tables tables;
    InfixOp strange(9, 2);
    struct Case {
        Expr* e;
        const char* text;
    };
    // A wrapper prints just its content and a missing operand prints NULL. The MultConstExpr is
    // constructed directly, since the optimiser would fold 4 * 2 to a constant.
    const Case cases[] = {
        {K(2.5f), "2.5"},
        {add(K(1), K(2)), "(1 + 2)"},
        {op(Eval::infix_mod, K(7), K(2)), "(7 % 2)"},
        {op(Eval::infix_or, K(7), K(2)), "(7 | 2)"},
        {op(&strange, K(7), K(2)), "(7 infix_op_ERROR 2)"},
        {wrap(K(3)), "3"},
        {sub(K(1), nullptr), "(1 - NULL)"},
        {new MultConstExpr(K(4), 2), "(4 * 2)"},
        {new MultAndAddExpr(K(1), K(2), K(3)), "(1 * 2) + 3"},
        {call("pow", {K(2), K(3)}), "pow( 2,3)"},
        {call("sin", {K(1)}), "sin( 1)"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        c.e->to_string(out);
        // A non-fatal check, so a mismatch still reaches the delete below and the remaining cases
        // run.
        EXPECT_EQ(c.text, out.str());
        Expr::delete_expr(c.e);
    }
}

TEST(ExprSelfCheck, ExprTestPasses)
{
    Tables tables;
    // The leading :: is needed: inside a TEST body, plain Test names the googletest base class of
    // the generated fixture. The caller owns the returned object.
    std::unique_ptr<::Test> t(Expr::test());
    EXPECT_EQ("ExprTest", t->name);
    EXPECT_TRUE(t->test());
}
