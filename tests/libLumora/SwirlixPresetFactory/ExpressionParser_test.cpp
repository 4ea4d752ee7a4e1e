// The expression parser: the tree shape its precedence insertion builds (float rounding
// follows it), values, failures, and which variable a name means where.
#include "PresetHarness.hpp"

#include "SwirlixPresetFactory/BuiltinFuncs.hpp"
#include "SwirlixPresetFactory/Expr.hpp"
#include "SwirlixPresetFactory/Func.hpp"

using namespace lumora::test;

namespace {

// The tree as nested infix text: parameters by name, wrappers transparent.
std::string shapeOf(Expr* e)
{
    // Null stands both for a failed parse and for an operand slot left empty, so "1+;" can print
    // as "(1 + NULL)" without crashing here.
    if (!e)
        return "NULL";
    if (auto* p = dynamic_cast<Param*>(e))
        return p->name;
    if (auto* c = dynamic_cast<ConstantExpr*>(e)) {
        std::ostringstream s;
        s << c->constant;
        return s.str();
    }
    // A node without an operator only wraps one value and adds no parentheses, which is why a lone
    // name prints exactly as itself; leaf() below depends on that.
    if (auto* t = dynamic_cast<TreeExpr*>(e)) {
        if (!t->infix_op)
            return shapeOf(t->wrapped);
        // Indexed by the operator's type number, so the order of these strings must follow that
        // numbering or the expected shapes name wrong operators.
        static const char* ops[] = {"+", "-", "%", "/", "*", "|", "&"};
        return "(" + shapeOf(t->left) + " " + ops[t->infix_op->type] + " " + shapeOf(t->right) + ")";
    }
    if (auto* f = dynamic_cast<PrefunExpr*>(e)) {
        // func may be null on a call node, and such a node prints as "fused" in place of a
        // function name.
        std::string s = (f->func ? f->func->name : "fused") + "(";
        for (int k = 0; k < f->num_args; ++k)
            s += (k ? ", " : "") + shapeOf(f->args[k]);
        return s + ")";
    }
    return "?";
}

// Trees must go through Expr::delete_expr and not plain delete: it leaves parameters alive, which
// the preset, wave or shape still holds in its maps.
struct ExprDeleter {
    void operator()(Expr* e) const { Expr::delete_expr(e); }
};
using ExprPtr = std::unique_ptr<Expr, ExprDeleter>;

} // namespace

class ExpressionParserTest : public PresetTest {
protected:
    // The unoptimised tree of text, read as one right-hand side.
    ExprPtr parse(SwirlixPreset& preset, const std::string& text)
    {
        // The owner pointers are carried across Parser::reset, so a wave or shape that a test
        // selects beforehand still decides how names resolve.
        CustomWave* wave = Parser::current_wave;
        CustomShape* shape = Parser::current_shape;
        Parser::reset();
        Parser::current_wave = wave;
        Parser::current_shape = shape;
        std::istringstream in(text);
        return ExprPtr(Parser::_parse_gen_expr(in, nullptr, &preset));
    }
    ExprPtr parseOptimised(SwirlixPreset& preset, const std::string& text)
    {
        // release() gives the raw tree to Expr::optimize, and whatever that returns becomes the
        // owned tree. Keeping the first pointer as well would free nodes twice. A failed parse
        // stays null.
        ExprPtr e = parse(preset, text);
        return ExprPtr(e ? Expr::optimize(e.release()) : nullptr);
    }
};

TEST_F(ExpressionParserTest, PrecedenceInsertionShapesTheTree)
{
    SwirlixPreset& p = read("");
    // Minus binds tighter than plus, so "a+b-c" groups b - c first while "a-b+c" groups from the
    // left; likewise % binds tighter than *. A leading sign becomes 0 - or 0 +, taking in a
    // following product. Text after a complete value can be ignored: "2x" gives 2, and
    // "sin(a,b)+1" loses its second argument and the sum.
    const std::pair<const char*, const char*> cases[] = {
        {"a-b-c", "((a - b) - c)"},
        {"a-b-c-d", "(((a - b) - c) - d)"},
        {"a/b*c", "((a / b) * c)"},
        {"a+b+c", "((a + b) + c)"},
        {"a+b*c", "(a + (b * c))"},
        {"a*b+c", "((a * b) + c)"},
        {"a+b-c", "(a + (b - c))"},
        {"a+b-c-d", "(a + ((b - c) - d))"},
        {"a-b+c", "((a - b) + c)"},
        {"a-b*c-d", "((a - (b * c)) - d)"},
        {"a*b-c*d", "((a * b) - (c * d))"},
        {"-a*b", "(0 - (a * b))"},
        {"+a*b", "(0 + (a * b))"},
        {"-a+b", "((0 - a) + b)"},
        {"2*-3+4", "((2 * (0 - 3)) + 4)"},
        {"2+-3*4", "(2 + (0 - (3 * 4)))"},
        {"a|b&c", "(a | (b & c))"},
        {"a&b|c", "((a & b) | c)"},
        {"a&b+c", "((a & b) + c)"},
        {"a%b*c", "((a % b) * c)"},
        {"a*b%c", "(a * (b % c))"},
        {"a*(b+c)", "(a * (b + c))"},
        {"sin(a)*b", "(sin(a) * b)"},
        {"above(a,b)+1", "(above(a, b) + 1)"},
        {"sin(a,b)+1", "sin(a)"},
        {"a b", "ab"},
        {"2x", "2"},
        {"(a", "a"},
        {"1+;", "(1 + NULL)"}, // an operator before a terminator leaves its slot empty
    };
    for (const auto& [text, expected] : cases) {
        ExprPtr e = parse(p, text);
        EXPECT_EQ(shapeOf(e.get()), expected) << text;
    }
}

TEST_F(ExpressionParserTest, ValuesFollowTheTree)
{
    SwirlixPreset& p = read("");
    // Values are taken from the optimised tree, so rewriting must not change them: "2+-3*4" is 2 +
    // (0 - 12) = -10. Empty text is a valid expression that yields a tree worth 0, not a failure.
    const std::pair<const char*, float> cases[] = {
        {"", 0.0f},          {"1.0", 1.0f},  {"-(1.0)", -1.0f}, {"5/10.000", 0.5f}, {"2*-3+4", -2.0f},
        {"2+-3*4", -10.0f},  {"10-4-3", 3.0f}, {"8/4/2", 1.0f}, {"1+2*3", 7.0f},
        // a + (b - c): left to right this would be 0.
        {"1+100000000-100000000", 1.0f},
        {"if(equal(1,1),4,5)", 4.0f}, {"pow(2,10)/1024", 1.0f}, {"1e3*2", 2000.0f},
    };
    for (const auto& [text, expected] : cases) {
        ExprPtr e = parseOptimised(p, text);
        ASSERT_TRUE(e) << text;
        EXPECT_FLOAT_EQ(e->eval(-1, -1), expected) << text;
    }
    ExprPtr sine = parseOptimised(p, "sin(3.14159/2)");
    EXPECT_NEAR(sine->eval(-1, -1), 1.0f, 0.001f);
}

TEST_F(ExpressionParserTest, MalformedExpressionsFail)
{
    SwirlixPreset& p = read("");
    // A missing first argument, a binary operator without its left operand, or a stray = or [
    // gives null, not a partial tree.
    for (const char* text : {"sin()", "a**b", "*3", "a=b", "a[b", "()", "-*1", "sin(,1)"}) {
        EXPECT_FALSE(parse(p, text)) << text;
    }
    // Capture starts after the loop, so the exact comparison covers just the message for the
    // unknown function name.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(parse(p, "foo(1)"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "token prefix is f\n");
}

TEST_F(ExpressionParserTest, NamesResolveToTheEquationsOwner)
{
    SwirlixPreset& p = read("wavecode_0_enabled=1\nshapecode_0_enabled=1\n");
    CustomWave& wave = *p.customWaves.at(0);
    CustomShape& shape = *p.customShapes.at(0);
    // Gives the parameter a bare name resolved to, or null if the tree prints as something else.
    // The static casts rely on the parser wrapping a lone name in a TreeExpr. The pointer stays
    // valid after e is deleted because trees do not own parameters.
    auto leaf = [&](const char* name) {
        ExprPtr e = parse(p, name);
        return shapeOf(e.get()) == name ? static_cast<Param*>(static_cast<TreeExpr*>(e.get())->wrapped) : nullptr;
    };

    EXPECT_EQ(leaf("x"), p.builtinParams.find_builtin_param("x"));
    EXPECT_EQ(leaf("q1"), p.builtinParams.find_builtin_param("q1"));
    Param* user = leaf("xamptarg");
    ASSERT_TRUE(user);
    EXPECT_EQ(p.user_param_tree.at("xamptarg"), user);
    EXPECT_EQ(user->eval(-1, -1), 0.0f);

    // With a wave selected its own parameters come first, then the built-ins; a name found in
    // neither is created in the wave's tree.
    Parser::current_wave = &wave;
    EXPECT_EQ(leaf("x"), wave.param_tree.at("x"));
    EXPECT_EQ(leaf("bass"), p.builtinParams.find_builtin_param("bass"));
    Param* waveOwn = leaf("wavevar");
    // Cleared before the ASSERT, which returns from the test on failure and would leave the static
    // pointer aimed at a wave that is about to be destroyed.
    Parser::current_wave = nullptr;
    ASSERT_EQ(wave.param_tree.count("wavevar"), 1u);
    EXPECT_EQ(wave.param_tree.at("wavevar"), waveOwn);
    EXPECT_EQ(p.user_param_tree.count("wavevar"), 0u);

    Parser::current_shape = &shape;
    EXPECT_EQ(leaf("rad"), shape.param_tree.at("rad"));
    // The preset already has a variable of this name from above, yet the lookup creates a separate
    // one in the shape.
    Param* shapeOwn = leaf("xamptarg");
    Parser::current_shape = nullptr;
    ASSERT_EQ(shape.param_tree.count("xamptarg"), 1u) << "the preset's own variables are not visible";
    EXPECT_EQ(shape.param_tree.at("xamptarg"), shapeOwn);
}

TEST_F(ExpressionParserTest, TheReadersSelfCheckPasses)
{
    // The leading :: is needed because plain Test inside a fixture means googletest's own class.
    // The returned object belongs to the caller.
    std::unique_ptr<::Test> check(Parser::test());
    EXPECT_EQ(check->name, "ParserTest");
    EXPECT_TRUE(check->test());
}
