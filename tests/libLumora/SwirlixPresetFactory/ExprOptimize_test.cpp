// The optimiser: fused node kinds where they belong, constant folding except rand and
// print, and unchanged values on random trees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "support/ExprBuild.hpp"

using namespace exprbuild;

namespace {

// Checks what Expr::optimize makes of a tree from three sides: the node kind and operands it
// yields for hand-built expressions, the calls it has to leave in place, and the values of random
// trees before and after. The tests declare Tables before building anything, pass the raw tree to
// Expr::optimize and let an ExprPtr own only what comes back. Variables are shared through Vars:
// trees hold Param pointers, so writing a FloatVar's value changes what an already built tree
// evaluates to.
struct Vars {
    FloatVar x{"x", 0.7f}, y{"y", -1.3f}, z{"z", 2.5f}, w{"w", 4.0f};
};

} // namespace

TEST(ExprOptimize, FusedNodeKindsAppearWhereExpected)
{
    Tables tables;
    Vars v;
    Param *x = v.x.p(), *y = v.y.p(), *z = v.z.p(), *w = v.w.p();
    struct Case {
        const char* what;
        std::function<Expr*()> build;
        std::function<void(Expr*)> check;
    };
    // Returns a checker that captures by value, because it is stored in the table and runs long
    // after this call has returned. The same holds for the three factories below.
    auto constant = [](float value) {
        return [value](Expr* e) {
            ASSERT_EQ(CONSTANT, e->clazz);
            EXPECT_TRUE(e->isConstant());
            EXPECT_EQ(value, e->eval(-1, -1));
        };
    };
    // Compares the operand by pointer, so the variable itself must hang under the node with no
    // wrapper left between. 2 * x and x * 2 share this check: the side the constant stood on is
    // not kept.
    auto mult_const = [](Param* of, float factor) {
        return [of, factor](Expr* e) {
            auto* m = dynamic_cast<MultConstExpr*>(e);
            ASSERT_NE(nullptr, m);
            EXPECT_EQ(OTHER, m->clazz);
            EXPECT_EQ(of, m->expr);
            EXPECT_EQ(factor, m->factor);
        };
    };
    // A null c skips the check of the addend, for cases where it is a node whose address the table
    // cannot know.
    auto mult_add = [](Expr* a, Expr* b, Expr* c) {
        return [a, b, c](Expr* e) {
            auto* m = dynamic_cast<MultAndAddExpr*>(e);
            ASSERT_NE(nullptr, m);
            EXPECT_EQ(a, m->a);
            EXPECT_EQ(b, m->b);
            if (c) {
                EXPECT_EQ(c, m->c);
            }
        };
    };
    auto if_fused = [](bool above, Param* a, Param* b) {
        return [above, a, b](Expr* e) {
            // Both casts go to PrefunExpr* so that the two arms of the conditional have one type.
            // A failed dynamic_cast stays null through the static_cast, and the assertion below
            // catches it.
            PrefunExpr* f = above ? static_cast<PrefunExpr*>(dynamic_cast<IfAboveExpr*>(e))
                                  : static_cast<PrefunExpr*>(dynamic_cast<IfEqualExpr*>(e));
            ASSERT_NE(nullptr, f);
            EXPECT_EQ(nullptr, f->func);
            EXPECT_EQ(nullptr, f->func_ptr);
            // The comparison's two operands and the two branches lie flat in one argument array,
            // which replaces the nested call. For below(x, y) the expected order is y, x, since it
            // is turned into above(y, x).
            ASSERT_EQ(4, f->num_args);
            EXPECT_EQ(a, f->args[0]);
            EXPECT_EQ(b, f->args[1]);
            EXPECT_EQ(CONSTANT, f->args[2]->clazz);
            EXPECT_EQ(CONSTANT, f->args[3]->clazz);
        };
    };
    const Case cases[] = {
        {"1 + 2", [] { return add(K(1), K(2)); }, constant(3)},
        {"sin(pi)", [] { return call("sin", {K(3.14159265f)}); }, constant(sinf(3.14159265f))},
        {"x / 0 with x folded", [] { return div(add(K(1), K(1)), K(0)); }, constant(10000000.0f)},
        {"wrapped wrapper", [&] { return wrap(wrap(x)); }, [&](Expr* e) { EXPECT_EQ(x, e); }},
        {"2 * x", [&] { return mul(K(2), x); }, mult_const(x, 2)},
        {"x * 2", [&] { return mul(x, K(2)); }, mult_const(x, 2)},
        {"x * (1 + 2)", [&] { return mul(x, wrap(add(K(1), K(2)))); }, mult_const(x, 3)},
        {"x * y + z", [&] { return add(mul(x, y), z); }, mult_add(x, y, z)},
        {"z + x * y", [&] { return add(z, mul(x, y)); }, mult_add(x, y, z)},
        {"x * y + z * w", [&] { return add(mul(x, y), mul(z, w)); },
         [&](Expr* e) {
             mult_add(x, y, nullptr)(e);
             auto* m = dynamic_cast<MultAndAddExpr*>(e);
             // A failed ASSERT inside the mult_add checker returns only from that closure, so the
             // cast is tested again here before m->c is read.
             ASSERT_NE(nullptr, m);
             EXPECT_NE(nullptr, dynamic_cast<TreeExprMult*>(m->c));
         }},
        {"2 * x + z stays a sum", [&] { return add(mul(K(2), x), z); },
         [&](Expr* e) {
             // The constant factor is fused first: 2 * x becomes a MultConstExpr, and the sum
             // above it then stays a plain TreeExprAdd instead of a MultAndAddExpr.
             auto* t = dynamic_cast<TreeExprAdd*>(e);
             ASSERT_NE(nullptr, t);
             EXPECT_NE(nullptr, dynamic_cast<MultConstExpr*>(t->left));
             EXPECT_EQ(z, t->right);
         }},
        {"x * y - z stays a difference", [&] { return sub(mul(x, y), z); },
         [&](Expr* e) { EXPECT_NE(nullptr, dynamic_cast<TreeExprMinus*>(e)); }},
        {"if(above(x, y))", [&] { return call("if", {call("above", {x, y}), K(1), K(2)}); }, if_fused(true, x, y)},
        {"if(below(x, y)) is if(above(y, x))", [&] { return call("if", {call("below", {x, y}), K(1), K(2)}); },
         if_fused(true, y, x)},
        {"if(equal(x, y))", [&] { return call("if", {call("equal", {x, y}), K(1), K(2)}); }, if_fused(false, x, y)},
        {"if(equal(1, 1), 5, 6)", [] { return call("if", {call("equal", {K(1), K(1)}), K(5), K(6)}); }, constant(5)},
        {"if(x, 1, 2) stays", [&] { return call("if", {x, K(1), K(2)}); },
         [](Expr* e) { EXPECT_EQ(typeid(IfExpr), typeid(*e)); }},
        {"if(abs(x), 1, 2) stays", [&] { return call("if", {call("abs", {x}), K(1), K(2)}); },
         [](Expr* e) { EXPECT_EQ(typeid(IfExpr), typeid(*e)); }},
        {"x = 1 + 2", [&] { return Expr::create_assignment(x, add(K(1), K(2))); },
         [&](Expr* e) {
             // The assignment must survive because it has an effect; only its right side shrinks
             // to the constant 3.
             auto* a = dynamic_cast<AssignExpr*>(e);
             ASSERT_NE(nullptr, a);
             EXPECT_EQ(CONSTANT, a->rhs->clazz);
         }},
        {"pow(x, 2 * 3) folds its argument", [&] { return call("pow", {x, mul(K(2), K(3))}); },
         [](Expr* e) {
             auto* f = dynamic_cast<PrefunExpr*>(e);
             ASSERT_NE(nullptr, f);
             EXPECT_EQ(CONSTANT, f->args[1]->clazz);
             EXPECT_EQ(6.0f, f->args[1]->eval(-1, -1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Expr* built = c.build();
        // Expr::optimize takes over the built tree and may return a different root, so built must
        // not be used or freed after this call.
        ExprPtr e(Expr::optimize(built));
        ASSERT_NE(nullptr, e.get());
        c.check(e.get());
    }
}

TEST(ExprOptimize, RandAndPrintAreNeverFolded)
{
    Tables tables;
    for (const char* name : {"rand", "print"}) {
        SCOPED_TRACE(name);
        // Capturing starts before optimising, so a print that ran during folding would show up in
        // the text checked below.
        testing::internal::CaptureStdout();
        ExprPtr e(Expr::optimize(call(name, {add(K(2), K(3))})));
        // The argument 2 + 3 folds to 5 while the call around it stays a FUNCTION node.
        ASSERT_EQ(FUNCTION, e->clazz);
        EXPECT_EQ(CONSTANT, static_cast<PrefunExpr*>(e.get())->args[0]->clazz);
        // Inside a constant expression the call still stops the folding.
        ExprPtr outer(Expr::optimize(add(K(1), call(name, {K(5)}))));
        EXPECT_NE(CONSTANT, outer->clazz);
        EXPECT_EQ("", testing::internal::GetCapturedStdout()); // optimising printed nothing
        testing::internal::CaptureStdout();
        e->eval(-1, -1);
        e->eval(-1, -1);
        // Fetching the text also ends the capture. It is done for rand too, because only one
        // stdout capture can be active at a time and the next round starts another.
        const std::string printed = testing::internal::GetCapturedStdout();
        if (std::string(name) == "print") {
            EXPECT_EQ("5\n5\n", printed);
        }
    }
    // rand keeps drawing: 200 draws of rand(1000) are not all equal.
    ExprPtr r(Expr::optimize(call("rand", {K(1000)})));
    const float first = r->eval(-1, -1);
    bool varied = false;
    // Stops at the first draw that differs, so only a folded or stuck node uses up all 200.
    for (int k = 0; k < 200 && !varied; ++k)
        varied = r->eval(-1, -1) != first;
    EXPECT_TRUE(varied);
}

namespace {

// Random trees over four variables and awkward constants; `wrapped` adds the parser's
// wrapper nodes (only the optimised copy gets them, since wrappers do not evaluate).
class TreeGen {
public:
    // Two generators with the same seed make the same draws, so their trees differ only by the
    // wrapper nodes. Both refer to the same Vars, which must outlive the trees as well.
    TreeGen(unsigned seed, Vars& v, bool wrapped) : rng(seed), vars(v), wrapped(wrapped) {}

    Expr* tree(int depth)
    {
        Expr* e = node(depth);
        const bool wrapHere = pick(3) == 0; // drawn in both copies to keep them in step
        if (wrapped && wrapHere)
            e = wrap(e);
        return e;
    }

private:
    Expr* node(int depth)
    {
        // At depth 0 the draw is skipped by the short circuit. That keeps the copies in step,
        // since both reach this point with the same depth.
        if (depth == 0 || pick(5) == 0)
            return leaf();
        switch (pick(6)) {
        case 0:
        case 1: {
            // Add and mult are listed twice, giving each 2 chances in 9 and making products under
            // sums, which can fuse, more frequent. The argument of pick must equal the length of
            // the list, here and in the lists below.
            InfixOp* ops[] = {Eval::infix_add, Eval::infix_minus, Eval::infix_mult, Eval::infix_div,
                              Eval::infix_mod, Eval::infix_or, Eval::infix_and, Eval::infix_mult, Eval::infix_add};
            InfixOp* o = ops[pick(9)];
            // The left operand is built in its own statement because C++ leaves the order of
            // function arguments open. With the order fixed, a seed gives the same tree with every
            // compiler.
            Expr* l = tree(depth - 1);
            return op(o, l, tree(depth - 1));
        }
        case 2: {
            static const char* const unary[] = {"sin", "cos", "log", "abs", "sqrt", "int", "sign",
                                                "bnot", "fact", "exp", "atan", "sqr"};
            return call(unary[pick(12)], {tree(depth - 1)});
        }
        case 3: {
            static const char* const binary[] = {"pow", "min", "max", "atan2", "band", "bor",
                                                 "above", "below", "equal", "nchoosek", "sigmoid"};
            const char* name = binary[pick(11)];
            Expr* a = tree(depth - 1);
            return call(name, {a, tree(depth - 1)});
        }
        default: {
            // The null entry makes an arbitrary tree the condition, so an if without a comparison
            // to fuse also occurs.
            static const char* const tests[] = {"above", "below", "equal", nullptr};
            const char* t = tests[pick(4)];
            Expr* cond;
            if (t) {
                Expr* a = tree(depth - 1);
                cond = call(t, {a, tree(depth - 1)});
            } else {
                cond = tree(depth - 1);
            }
            Expr* then_e = tree(depth - 1);
            return call("if", {cond, then_e, tree(depth - 1)});
        }
        }
    }

    Expr* leaf()
    {
        // Includes both signed zeros, and magnitudes that lie outside the 32-bit integer range and
        // overflow to infinity when multiplied together.
        static const float constants[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, 0.5f, -3.75f, 7.0f, 1e20f, -1e20f, 33.0f};
        switch (pick(3)) {
        case 0:
            return K(constants[pick(11)]);
        default: {
            FloatVar* all[] = {&vars.x, &vars.y, &vars.z, &vars.w};
            return all[pick(4)]->p();
        }
        }
    }

    // Yields 0 to n - 1 and advances the generator exactly once; n must be positive.
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    std::mt19937 rng;
    Vars& vars;
    bool wrapped;
};

} // namespace

// No fusing reassociates or reorders arithmetic: MultConstExpr and MultAndAddExpr
// compute the same roundings as the tree they replace (product rounded, then the sum; no
// fused multiply-add is generated), folding runs the same code at build time, and the
// fused ifs compare exactly as above/below/equal do. So values are bit-identical (any NaN
// counts as equal to any NaN).
TEST(ExprOptimize, RandomTreesKeepTheirValues)
{
    Tables tables;
    Vars v;
    const float samples[][4] = {{0.7f, -1.3f, 2.5f, 4.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {-5.5f, 3.0f, 1e7f, -0.25f},
                                {33.0f, 34.0f, 13.0f, 4.0f}, {NAN, 1.0f, -1.0f, 2.0f}};
    int fused = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        Vars* vp = &v;
        ExprPtr plain(TreeGen(seed, *vp, false).tree(5));
        ExprPtr optimised(Expr::optimize(TreeGen(seed, *vp, true).tree(5)));
        ASSERT_NE(nullptr, optimised.get());
        // Looks at the root only, so fused nodes deeper in a tree are not counted. The fused ifs
        // are tested by type because the OTHER class does not identify them here.
        if (optimised->clazz == OTHER || dynamic_cast<IfAboveExpr*>(optimised.get()) ||
            dynamic_cast<IfEqualExpr*>(optimised.get()))
            ++fused;
        for (const auto& s : samples) {
            v.x.value = s[0];
            v.y.value = s[1];
            v.z.value = s[2];
            v.w.value = s[3];
            // One pair of trees serves all five rows, since variables are read at evaluation.
            // TreeGen never emits rand or print, so evaluating has no effect that could make the
            // two results differ.
            const float before = plain->eval(-1, -1);
            const float after = optimised->eval(-1, -1);
            ASSERT_TRUE(same_float(before, after))
                << "seed " << seed << " before " << before << " after " << after;
        }
    }
    EXPECT_GT(fused, 20); // the trees do exercise the fused kinds
}
