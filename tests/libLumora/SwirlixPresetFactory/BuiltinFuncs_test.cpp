// The built-in function table: every function's values, and the table's life cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "support/ExprBuild.hpp"

using namespace exprbuild;

namespace {

// NaN is unequal even to itself, so rows that expect it are compared through same_float and not
// with EXPECT_EQ.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One call and its result. The number of args must equal the function's num_args, and a name may
// have as many rows as it needs.
struct Row {
    const char* name;
    std::vector<float> args;
    float expected;
};

} // namespace

// Every function through its record and through a tree node. The nchoosek and fact
// values are exact results from Python (math.comb, math.factorial reduced modulo 2^32 and
// read as signed), rounded to float with struct.pack('f', ...).
TEST(BuiltinFuncs, ValueTable)
{
    // Has to come before the first find_func: as TableLifeCycle shows, lookups give null until the
    // table is filled.
    Tables tables;
    const float pi = 3.14159265f;
    // The rows pin down the edges. "int" rounds down, so -1.5 gives -2 and not -1. The logic
    // functions look at the whole part, so band takes 0.5 as false and bnot turns 0.2 into 1.
    // "fact" wraps at 32 bits: 13! is 6227020800, less 2^32 is 1932053504. From 34! on the product
    // holds at least 32 factors of two, so the result is 0.
    const std::vector<Row> rows = {
        {"int", {-1.5f}, -2.0f},
        {"int", {2.7f}, 2.0f},
        {"int", {1e20f}, 1e20f},
        {"int", {kNaN}, kNaN},
        {"abs", {-3.25f}, 3.25f},
        {"sin", {0.5f}, sinf(0.5f)},
        {"cos", {0.5f}, cosf(0.5f)},
        {"tan", {0.5f}, tanf(0.5f)},
        {"asin", {0.5f}, asinf(0.5f)},
        {"asin", {2.0f}, kNaN},
        {"acos", {0.5f}, acosf(0.5f)},
        {"atan", {2.0f}, atanf(2.0f)},
        {"sqr", {-3.0f}, 9.0f},
        {"sqrt", {16.0f}, 4.0f},
        {"sqrt", {0.0f}, 0.0f},
        {"sqrt", {-1.0f}, kNaN},
        {"pow", {2.0f, 10.0f}, 1024.0f},
        {"pow", {pi, 0.5f}, powf(pi, 0.5f)},
        {"exp", {1.0f}, expf(1.0f)},
        {"log", {1.0f}, 0.0f},
        {"log", {0.0f}, -INFINITY},
        {"log10", {1000.0f}, 3.0f},
        {"sign", {5.0f}, 1.0f},
        {"sign", {-2.0f}, -1.0f},
        {"sign", {0.0f}, 0.0f},
        {"sign", {-0.0f}, 0.0f},
        {"sign", {1e-30f}, 1.0f},
        {"sign", {kNaN}, 0.0f},
        {"min", {2.0f, 3.0f}, 2.0f},
        {"min", {3.0f, -2.0f}, -2.0f},
        {"max", {2.0f, 3.0f}, 3.0f},
        {"max", {3.0f, -2.0f}, 3.0f},
        {"sigmoid", {0.0f, 1.0f}, 0.5f},
        {"sigmoid", {2.0f, 1.5f}, 1.0f / (1.0f + expf(-3.0f))},
        {"sigmoid", {-100.0f, 1.0f}, 0.0f}, // 1 / inf
        {"atan2", {1.0f, -1.0f}, atan2f(1.0f, -1.0f)},
        {"band", {0.5f, 1.0f}, 0.0f},
        {"band", {1.0f, 2.0f}, 1.0f},
        {"band", {kNaN, 2.0f}, 0.0f},
        {"bor", {0.0f, 2.0f}, 1.0f},
        {"bor", {0.0f, 0.9f}, 0.0f},
        {"bor", {1e20f, 0.0f}, 1.0f},
        {"bnot", {0.2f}, 1.0f},
        {"bnot", {3.0f}, 0.0f},
        {"bnot", {kNaN}, 1.0f},
        {"if", {1.0f, 2.0f, 3.0f}, 2.0f},
        {"if", {0.0f, 2.0f, 3.0f}, 3.0f},
        {"equal", {1.0f, 1.0f}, 1.0f},
        {"equal", {1.0f, 1.5f}, 0.0f},
        {"above", {2.0f, 1.0f}, 1.0f},
        {"above", {1.0f, 1.0f}, 0.0f},
        {"below", {2.0f, 1.0f}, 0.0f},
        {"below", {1.0f, 2.0f}, 1.0f},
        {"nchoosek", {5.0f, 2.0f}, 10.0f},
        {"nchoosek", {6.0f, 3.0f}, 20.0f},
        {"nchoosek", {4.0f, 0.0f}, 1.0f},
        {"nchoosek", {3.0f, 5.0f}, 1.0f},   // k > n
        {"nchoosek", {5.0f, -2.0f}, 1.0f},  // k <= 0
        {"nchoosek", {13.0f, 4.0f}, 715.0f},
        {"nchoosek", {13.0f, 9.0f}, 715.0f},
        {"nchoosek", {5.9f, 2.9f}, 10.0f},
        {"nchoosek", {20.0f, 10.0f}, 184756.0f},
        {"nchoosek", {30.0f, 15.0f}, 155117520.0f},
        {"nchoosek", {33.0f, 16.0f}, 1166803072.0f},
        {"nchoosek", {40.0f, 20.0f}, 137846521856.0f},
        {"nchoosek", {52.0f, 5.0f}, 2598960.0f},
        {"nchoosek", {60.0f, 30.0f}, 1.1826457878514893e+17f},
        {"nchoosek", {64.0f, 32.0f}, 1.8326241997351813e+18f},
        {"nchoosek", {67.0f, 33.0f}, 1.4226520478654136e+19f},
        {"nchoosek", {1e9f, 2.0f}, 4.999999921533747e+17f},
        {"nchoosek", {100000.0f, 2.0f}, 4999949824.0f},
        // Beyond 2^64 - 1 the result saturates there (C(68, 34) > 2^64); huge arguments
        // finish at once instead of looping.
        {"nchoosek", {68.0f, 34.0f}, 1.8446744073709552e+19f},
        {"nchoosek", {2e9f, 1e9f}, 1.8446744073709552e+19f},
        {"nchoosek", {1e20f, 1e20f}, 1.0f},
        {"nchoosek", {kNaN, 2.0f}, 1.0f},
        {"fact", {0.0f}, 1.0f},
        {"fact", {1.0f}, 1.0f},
        {"fact", {-5.0f}, 1.0f},
        {"fact", {kNaN}, 1.0f},
        {"fact", {3.9f}, 6.0f},
        {"fact", {5.0f}, 120.0f},
        {"fact", {6.0f}, 720.0f},
        {"fact", {10.0f}, 3628800.0f},
        {"fact", {12.0f}, 479001600.0f},
        {"fact", {13.0f}, 1932053504.0f},
        {"fact", {14.0f}, 1278945280.0f},
        {"fact", {17.0f}, -288522240.0f},
        {"fact", {20.0f}, -2102132736.0f},
        {"fact", {25.0f}, 2076180480.0f},
        {"fact", {31.0f}, 738197504.0f},
        {"fact", {32.0f}, -2147483648.0f},
        {"fact", {33.0f}, -2147483648.0f},
        {"fact", {34.0f}, 0.0f},
        {"fact", {35.0f}, 0.0f},
        {"fact", {1e9f}, 0.0f},
        {"fact", {1e20f}, 0.0f},
        {"rand", {0.0f}, 1.0f},
        {"rand", {-3.0f}, 1.0f},
        {"rand", {kNaN}, 1.0f},
        {"rand", {1.0f}, 0.0f},
        {"rand", {1.9f}, 0.0f},
        {"print", {2.5f}, 2.5f},
    };
    // Collects the names that have been run, to be compared with the whole table after the loop.
    std::set<std::string> covered;
    // "print" writes to stdout as it returns its argument, so the output is captured and checked
    // as well.
    testing::internal::CaptureStdout();
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.name << " " << (r.args.empty() ? 0.f : r.args[0]));
        Func* f = BuiltinFuncs::find_func(r.name);
        ASSERT_NE(nullptr, f);
        // Checked before the call, since func_ptr receives a bare pointer and has no way to learn
        // how many values are behind it.
        ASSERT_EQ(static_cast<int>(r.args.size()), f->num_args);
        EXPECT_EQ(0, f->llvm_intrinsic);
        covered.insert(r.name);
        // func_ptr takes a pointer to non-const floats and the row is const, so the call gets a
        // copy.
        std::vector<float> values = r.args;
        const float direct = f->func_ptr(values.data());
        EXPECT_TRUE(same_float(r.expected, direct)) << "direct " << direct << " expected " << r.expected;
        // The same arguments again, now as constant nodes in an array handed to prefun_to_expr.
        // The tree must give the same value as the direct call.
        Expr** args = static_cast<Expr**>(std::malloc(sizeof(Expr*) * r.args.size()));
        for (size_t k = 0; k < r.args.size(); ++k)
            args[k] = K(r.args[k]);
        ExprPtr node(Expr::prefun_to_expr(f, args));
        const float viaNode = node->eval(-1, -1);
        EXPECT_TRUE(same_float(r.expected, viaNode)) << "node " << viaNode;
    }
    // The single "print" row runs twice, once directly and once through the node, which makes two
    // lines. Output from another function would fail here too.
    EXPECT_EQ("2.5\n2.5\n", testing::internal::GetCapturedStdout());
    // Every function of the table has a row.
    std::set<std::string> all;
    for (const auto& entry : BuiltinFuncs::builtin_func_tree)
        all.insert(entry.first);
    // Names enter covered only after a successful lookup, so a difference means that some function
    // in the table has no row.
    EXPECT_EQ(all, covered);
    // A new function needs a row above and a new count, here and in TableLifeCycle.
    EXPECT_EQ(30u, all.size());
}

// With argument 10 the results must be the whole numbers 0 to 9, the upper end excluded. In 2000
// draws each of the ten should turn up, and as whole floats are exact, the set holds one entry for
// each.
TEST(BuiltinFuncs, RandGivesWholeNumbersBelowItsArgument)
{
    Tables tables;
    Func* f = BuiltinFuncs::find_func("rand");
    ASSERT_NE(nullptr, f);
    std::set<float> seen;
    for (int k = 0; k < 2000; ++k) {
        // Set afresh in each pass, because the function gets a pointer through which it could
        // write.
        float a = 10.0f;
        const float v = f->func_ptr(&a);
        ASSERT_EQ(std::floor(v), v);
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 9.0f);
        seen.insert(v);
        // 1e20 is far beyond the range of int. The result must still be at least 0 and below 2^31,
        // so a conversion that overflowed to a negative number would fail.
        float huge = 1e20f;
        const float h = f->func_ptr(&huge);
        ASSERT_GE(h, 0.0f);
        ASSERT_LT(h, 2147483648.0f);
    }
    EXPECT_EQ(10u, seen.size());
}

// Uses no Tables object, because it starts from an empty table and fills and destroys it by hand.
// Other tests must therefore leave the table empty behind them.
TEST(BuiltinFuncs, TableLifeCycle)
{
    EXPECT_EQ(nullptr, BuiltinFuncs::find_func("sin"));
    EXPECT_EQ(1, BuiltinFuncs::init_builtin_func_db());
    Func* sin = BuiltinFuncs::find_func("sin");
    ASSERT_NE(nullptr, sin);
    EXPECT_EQ(1, sin->num_args);
    EXPECT_EQ("sin", sin->name);
    EXPECT_EQ(&FuncWrappers::sin_wrapper, sin->func_ptr);
    // Lookup is by exact name, so the case of the letters counts.
    EXPECT_EQ(nullptr, BuiltinFuncs::find_func("SIN"));
    EXPECT_EQ(nullptr, BuiltinFuncs::find_func("foo"));
    EXPECT_EQ(3, BuiltinFuncs::find_func("if")->num_args);

    // A second init returns 0 and changes nothing. The record keeps its address, so Func pointers
    // fetched earlier stay good.
    EXPECT_EQ(0, BuiltinFuncs::init_builtin_func_db());
    EXPECT_EQ(sin, BuiltinFuncs::find_func("sin"));
    EXPECT_EQ(30u, BuiltinFuncs::builtin_func_tree.size());

    // Destroying must also clear the initialized flag, or the init that follows would return 0 and
    // leave the table empty. The sin pointer is not used from here on.
    EXPECT_EQ(1, BuiltinFuncs::destroy_builtin_func_db());
    EXPECT_TRUE(BuiltinFuncs::builtin_func_tree.empty());
    EXPECT_FALSE(BuiltinFuncs::initialized);
    EXPECT_EQ(1, BuiltinFuncs::init_builtin_func_db());
    EXPECT_EQ(30u, BuiltinFuncs::builtin_func_tree.size());
    // Leaves the table empty again, the state in which this test itself expects to begin.
    BuiltinFuncs::destroy_builtin_func_db();
}

// EXPECT_DEATH runs the call in a child process, so the abort does not touch this one. The text is
// a regular expression searched for in the child's stderr, in which the dots match any character.
// GoogleTest runs suites named DeathTest before the others.
TEST(BuiltinFuncsDeathTest, DuplicateNameAborts)
{
    Tables tables;
    EXPECT_DEATH(BuiltinFuncs::load_builtin_func("sin", FuncWrappers::sin_wrapper, 1, 0),
                 "Failed to insert builtin function \"sin\" into collection! Bailing...");
}

// "rand" can differ from call to call and "print" has output as its effect, so neither can be
// replaced by a value worked out once. Looping over the table makes a newly added function count
// as constant unless it is named here.
TEST(BuiltinFuncs, ConstantFunctionsExcludeOnlyRandAndPrint)
{
    Tables tables;
    for (const auto& entry : BuiltinFuncs::builtin_func_tree) {
        SCOPED_TRACE(entry.first);
        const bool volatileFn = entry.first == "rand" || entry.first == "print";
        EXPECT_EQ(!volatileFn, isConstantFn(entry.second->func_ptr));
    }
}
