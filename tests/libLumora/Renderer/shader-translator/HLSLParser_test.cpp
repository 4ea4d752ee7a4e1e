// The parser: declarations, statements, expression grouping and types, conversion ranks,
// overload resolution, effect blocks, bounds against hostile text and every error message.
#include <gtest/gtest.h>

#include <string>

#include "Renderer/shader-translator/GLSLGenerator.hpp"
#include "Renderer/shader-translator/HLSLIntrinsics.hpp"
#include "libLumora/Renderer/shader-translator/ParserTestSupport.hpp"

using parsertest::Parse;
using parsertest::Shape;
using parsertest::StatementExpression;

namespace {

// The expression tests share these names, and their rows rely on the exact types: x is a float2,
// not a scalar, and p and q are bools. The names sample and linear are HLSL interpolation words,
// so each source built from this list also shows that they can name a parameter. ResolvesOverloads
// appends its own "sampler2D s" to the list, so s must stay free here.
const char* const kParameters =
    "float a, float b, float c, int i, int j, uint u, bool p, bool q, float2 v2, float3 v3, float4 v4, "
    "float4x4 m44, float2x4 m24, float4x3 m43, bool3 b3, float2 x, int2 i2, float sample, float linear, float k";

// Parses "void f(<parameters>) { <statement> }" and returns its first statement's shape.
std::string ShapeOf(const std::string& expression, bool types, std::string* printed = nullptr)
{
    // The semicolon is added here, so a row's text carries none. The text need not be a bare
    // expression: RejectsUnusableExpressions also passes a declaration through this wrapper.
    auto parsed = Parse(std::string("void f(") + kParameters + ") {\n" + expression + ";\n}\n");
    // Copied before the success check, so that a caller gets the parser's message in the failing
    // case too, which is the case where RejectsUnusableExpressions reads it.
    if (printed) *printed = parsed->printed;
    // The prefix tells a refusal from a shape. In a test that expects a shape, the parser's own
    // message then shows up in the mismatch.
    if (!parsed->ok) return "error: " + parsed->printed;
    // Statement numbers count from 0, and the wrapped expression is the first statement of the
    // body.
    return Shape(StatementExpression(*parsed, "f", 0), types);
}

// What shape holds depends on the table: GroupsOperatorsByPriority fills it with the
// operator-first form of the tree, TypesExpressions with the bare name of the result type.
struct ShapeCase {
    const char* expression;
    const char* shape;
};

// Compares trees without their types, so a row fails on grouping alone. With a = 5, b = 2 and c =
// 1, a - b - c must be 2; the tree (- a (- b c)) would make it 4, which is why the left-hand
// nesting is spelled out.
TEST(HLSLParser, GroupsOperatorsByPriority)
{
    // A shape lists the nodes of the tree, including those the source does not spell out. In the
    // last row a float operand of ! gets a cast to bool, although the text contains no cast. The
    // two forms of ++ are told apart as pre++ and post++.
    const ShapeCase cases[] = {
        {"a + b * c", "(+ a (* b c))"},
        {"a - b - c", "(- (- a b) c)"},
        {"a % b * c", "(* (% a b) c)"},
        {"i & j | i", "(| (& i j) i)"},
        {"i ^ j", "(^ i j)"},
        {"a < b && b < c || p", "(|| (&& (< a b) (< b c)) p)"},
        {"a == b != p", "(!= (== a b) p)"},
        {"x * (float2(1, 2) + x) + a", "(+ (* x (+ (float2 1 2) x)) a)"},
        {"a = b = c", "(= a (= b c))"},
        {"a += b * c", "(+= a (* b c))"},
        {"-a.x", "(neg (. a x))"},
        {"-v2.x * b", "(* (neg (. v2 x)) b)"},
        {"!p && q", "(&& (! p) q)"},
        {"i++ + ++j", "(+ (post++ i) (pre++ j))"},
        {"b * float4(1, 2, 3, 4).x", "(* b (. (float4 1 2 3 4) x))"},
        {"v4[1] + m44[2].x", "(+ ([] v4 1) (. ([] m44 2) x))"},
        {"(v2).x", "(. v2 x)"},
        // A cast applies to its operand only.
        {"(float)i + b", "(+ (cast float i) b)"},
        {"(float)-i * b", "(* (cast float (neg i)) b)"},
        {"(float2)(v2 + x).y", "(cast float2 (. (+ v2 x) y))"},
        // A prefix operator before a group applies to the whole group; postfix operators
        // follow a group.
        {"-(float2(1, 2) + x)", "(neg (+ (float2 1 2) x))"},
        {"(float2(1, 2)).x", "(. (float2 1 2) x)"},
        {"(float2(1, 2).x)", "(. (float2 1 2) x)"},
        {"(float2(1, 2) + x).y * a", "(* (. (+ (float2 1 2) x) y) a)"},
        // The conditional is right-associative and its branches are whole expressions.
        {"p ? a : q ? b : c", "(? p a (? q b c))"},
        {"p ? a || b : c", "(? p (|| a b) c)"},
        {"p ? a : b || q", "(? p a (|| b q))"},
        {"a = p ? b : c", "(= a (? p b c))"},
        // Interpolation words are names unless a type follows.
        {"(sample + k)", "(+ sample k)"},
        {"linear * 2", "(* linear 2)"},
        {"~i", "(~ i)"},
        {"!a", "(! (cast bool a))"},
    };
    // The trace names the row, and EXPECT rather than ASSERT lets the remaining rows run after a
    // mismatch.
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(ShapeOf(c.expression, false), c.shape);
    }
}

// Checks the type the parser stores on the top node of each expression. Operands of unequal length
// give the shorter one, so v2 + v3 is a float2. Adding two bools gives an int, while negating one
// leaves a bool. A comparison gives bools as wide as its operands, so v3 < a is a bool3.
TEST(HLSLParser, TypesExpressions)
{
    // A vector condition sets the width of the conditional: b3 ? 1 : 0 is an int3, and b3 ? v4 :
    // v4 is cut to a float3. For matrices the first number is the rows: mul(m43, v3) takes three
    // values and gives four, mul(v4, m43) takes four and gives three, and m24[1] is one row of
    // four.
    const ShapeCase cases[] = {
        {"v3 + a", "float3"},
        {"v2 + v3", "float2"},
        {"b3 + x", "float2"},
        {"i + u", "uint"},
        {"p + q", "int"},
        {"a % b", "float"},
        {"i % j", "int"},
        {"v3 % a", "float3"},
        {"i < a", "bool"},
        {"v3 < a", "bool3"},
        {"p ? a : i", "float"},
        {"p ? 1 : 0.5", "float"},
        {"p ? i : u", "uint"},
        {"p ? v3 : a", "float3"},
        {"p ? p : q", "bool"},
        {"b3 ? 1 : 0", "int3"},
        {"v3 ? a : 0", "float3"},
        {"b3 ? v4 : v4", "float3"},
        {"v2 ? v3 : v3", "float2"},
        {"b3 ? p : q", "bool3"},
        {"~i2", "int2"},
        {"~p", "int"},
        {"!v3", "bool3"},
        {"-p", "bool"},
        {"m44._11_22", "float2"},
        {"m44._m00", "float"},
        {"m43._41_42_43", "float3"},
        {"m24._12_24", "float2"},
        {"v4.xyzw", "float4"},
        {"v4.rgba", "float4"},
        {"v2.xg", "float2"},
        {"v3.z", "float"},
        {"a.xxx", "float3"},
        {"i2.x", "int"},
        {"b3.xy", "bool2"},
        {"m24[1]", "float4"},
        {"v3[0]", "float"},
        {"a + float2(1, 2).x", "float"},
        {"a + float4(v3, a).x + float3(v4).x + float4(a).x + float2x2(v4)._m00 + float2x2(v2, v2)._m11", "float"},
        {"(float)i", "float"},
        {"sin(i)", "float"},
        {"mul(v4, m44)", "float4"},
        {"mul(m44, v4)", "float4"},
        {"mul(v3, v3)", "float"},
        {"mul(m43, v3)", "float4"},
        {"mul(v4, m43)", "float3"},
        {"lerp(v3, v3, 0.5)", "float3"},
        {"dot(v3, v3)", "float"},
        {"any(v3)", "bool"},
        {"sincos(a, b, c)", "void"},
        {"asuint(a)", "uint"},
        {"1", "int"},
        {"1.5", "float"},
        {"true", "bool"},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.expression);
        // Builds the same wrapper as ShapeOf but keeps the parse result, because the type is read
        // from the node itself and not from a printed shape.
        auto parsed = Parse(std::string("void f(") + kParameters + ") {\n" + c.expression + ";\n}\n");
        // ASSERT leaves the whole test at the first row that does not parse; the lines below need
        // a finished tree.
        ASSERT_TRUE(parsed->ok) << parsed->printed;
        const Vx::HLSLExpression* e = StatementExpression(*parsed, "f", 0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(parsertest::TypeName(e->expressionType), c.shape);
    }
}

// Covers that these expressions are refused at all; the wording and line of the messages are
// compared in ReportsEachErrorWithItsLine.
TEST(HLSLParser, RejectsUnusableExpressions)
{
    // Any parse error satisfies a row, so a new row has to be correct apart from the one thing it
    // is about. Several depend on the types in kParameters: ~a is refused because a is a float,
    // while ~i is accepted in the tables above.
    const char* const cases[] = {
        "m44 * v4",          // matrix products go through mul
        "p ? v3 : m44",      // branches without a common type
        "a[0]",              // a scalar is not indexable
        "v2.xyzwx",          // swizzle too long
        "v2.z",              // a component the vector does not have
        "a.y",
        "m44._00",           // 1-based without m
        "m43._14",           // column beyond a float4x3's three
        "m24._31",           // row beyond a float2x4's two
        "m44._11_11_11_11_11",
        "1.0.x",             // a literal takes no postfix operator
        "a << 2",            // not in the language
        "~a",                // bitwise not of a float
        "(a, b)",            // no comma operator
        "x = {1, 2}",        // brace lists only initialise declarations
        "frobnicate(1)",
        "sin(a, b, c, a, b)",
        "fixed4 c = 1",      // Cg's fixed types are not HLSL
        "cross(v2, v3)",     // a shorter vector fills no parameter
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        std::string printed;
        // Searching backwards from position 0 can match at the start only, so the result is 0 when
        // the text begins with the prefix and npos otherwise. This call also fills printed, so it
        // has to come before the check below.
        EXPECT_EQ(ShapeOf(c, false, &printed).rfind("error: ", 0), 0u);
        EXPECT_FALSE(printed.empty());
    }
}

// Follows one small entry function through the tree: its semantic, its parameter's semantic, and
// its single statement.
TEST(HLSLParser, ReadsAFunctionWithSemantics)
{
    auto parsed = Parse("float4 PS(float2 uv : TEXCOORD0) : COLOR { return float4(uv, 0, 1); }");
    ASSERT_TRUE(parsed->ok) << parsed->printed;
    // The function and the nodes reached from it belong to the tree held by parsed, so parsed must
    // outlive their use.
    const Vx::HLSLFunction* f = parsed->tree->FindFunction("PS");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->numArguments, 1);
    EXPECT_STREQ(f->semantic, "COLOR");
    EXPECT_STREQ(f->argument->semantic, "TEXCOORD0");
    ASSERT_NE(f->statement, nullptr);
    EXPECT_EQ(f->statement->nodeType, Vx::HLSLNodeType_ReturnStatement);
    // Statements of a body form a linked list, and a null nextStatement marks its end.
    EXPECT_EQ(f->statement->nextStatement, nullptr);
    // With types on, each node is followed by a colon and its type. The literals 0 and 1 remain
    // ints inside the float4 constructor: no cast node is put around constructor values.
    EXPECT_EQ(Shape(StatementExpression(*parsed, "PS", 0), true), "(float4 uv:float2 0:int 1:int):float4");
}

TEST(HLSLParser, NodesTakeTheLineWhereTheirConstructBegins)
{
    auto parsed = Parse("float f(float a,\n  float b)\n{\n  return a\n    + float2(b,\n  1).x;\n}\n", "lines.fx");
    ASSERT_TRUE(parsed->ok) << parsed->printed;
    const Vx::HLSLFunction* f = parsed->tree->FindFunction("f");
    EXPECT_EQ(f->line, 1);
    EXPECT_EQ(f->argument->nextArgument->line, 1); // parameters share their list's line
    EXPECT_STREQ(f->fileName, "lines.fx");
    EXPECT_EQ(f->statement->line, 4);
    // The casts from here on are unchecked. They hold because the returned expression is a sum
    // whose right side is a member access, so changing the source means changing them too.
    auto* sum = static_cast<const Vx::HLSLBinaryExpression*>(StatementExpression(*parsed, "f", 0));
    EXPECT_EQ(sum->line, 4);
    EXPECT_EQ(sum->expression2->line, 5);
    EXPECT_EQ(static_cast<const Vx::HLSLMemberAccess*>(sum->expression2)->object->line, 5);
}

// Brackets and initialisers apply to one name of a declaration, not to the names that share its
// base type.
TEST(HLSLParser, ArrayPartsBelongToTheirName)
{
    {
        // Here b is an array with two values while a stays a plain float. The comma before the
        // closing brace is accepted and adds no element.
        auto parsed = Parse("float a = 1, b[2] = { 1, 2, };");
        ASSERT_TRUE(parsed->ok) << parsed->printed;
        auto* first = static_cast<Vx::HLSLDeclaration*>(parsed->tree->GetRoot()->statement);
        ASSERT_NE(first->nextDeclaration, nullptr);
        EXPECT_FALSE(first->type.array);
        EXPECT_TRUE(first->nextDeclaration->type.array);
        // The assignment points at the first value of a brace list, and the others hang off it
        // through nextExpression. Code that reads the assignment alone sees just the first
        // element.
        EXPECT_EQ(Shape(first->nextDeclaration->assignment), "1");
        EXPECT_EQ(Shape(first->nextDeclaration->assignment->nextExpression), "2");
    }
    {
        // Two links matter here: names of one declaration are joined by nextDeclaration, separate
        // statements by nextStatement. So b is reached from a by the first link, and c by the
        // second.
        auto parsed = Parse("void f() { float a[2], b; float c[]; b = a[0]; }");
        ASSERT_TRUE(parsed->ok) << parsed->printed;
        auto* a = static_cast<Vx::HLSLDeclaration*>(parsed->tree->FindFunction("f")->statement);
        EXPECT_TRUE(a->type.array);
        EXPECT_FALSE(a->nextDeclaration->type.array);
        auto* c = static_cast<Vx::HLSLDeclaration*>(a->nextStatement);
        EXPECT_TRUE(c->type.array);
        // An array declared with empty brackets is marked as an array but has no size expression,
        // so a reader of arraySize must allow for null.
        EXPECT_EQ(c->type.arraySize, nullptr);
    }
}

// How an inner brace list is stored depends on the type being initialised, and the three
// declarations cover the three outcomes.
TEST(HLSLParser, NestedBraceListsKeepEveryElement)
{
    // For an array of float2 each inner list becomes one constructor, so two elements remain. For
    // the float2x2 the inner lists are flattened into four components. For the float array, {2}
    // becomes a float constructor in its own position, between the plain values 1 and 3.
    auto parsed = Parse("float2 a[2] = { {1, 2}, {3, 4} };\nfloat2x2 m = { {1, 2}, {3, 4} };\n"
                        "float b[3] = { 1, {2}, 3 };");
    ASSERT_TRUE(parsed->ok) << parsed->printed;
    auto* a = static_cast<Vx::HLSLDeclaration*>(parsed->tree->GetRoot()->statement);
    std::string list;
    // Every element is followed by a space, the last one as well, which is why the expected
    // strings end in one.
    for (const Vx::HLSLExpression* e = a->assignment; e; e = e->nextExpression) list += Shape(e) + " ";
    EXPECT_EQ(list, "(float2 1 2) (float2 3 4) ");
    auto* m = static_cast<Vx::HLSLDeclaration*>(a->nextStatement);
    list.clear();
    for (const Vx::HLSLExpression* e = m->assignment; e; e = e->nextExpression) list += Shape(e) + " ";
    EXPECT_EQ(list, "1 2 3 4 ");
    auto* b = static_cast<Vx::HLSLDeclaration*>(m->nextStatement);
    list.clear();
    for (const Vx::HLSLExpression* e = b->assignment; e; e = e->nextExpression) list += Shape(e) + " ";
    EXPECT_EQ(list, "1 (float 2) 3 ");
}

// A function may be declared first and defined later, but defined only once for a given signature.
TEST(HLSLParser, ForwardDeclarationsAndDefinitions)
{
    {
        // The call in h comes before the body of g, so it is bound to the declaration.
        // FindFunction returns that same declaration, and its forward link leads to the
        // definition. Code that needs the body must therefore follow forward instead of reading
        // statement directly.
        auto parsed = Parse("float g(float x);\nfloat h() { return g(1); }\nfloat g(float x) { return x; }\n");
        ASSERT_TRUE(parsed->ok) << parsed->printed;
        const Vx::HLSLFunction* g = parsed->tree->FindFunction("g");
        ASSERT_NE(g->forward, nullptr);
        EXPECT_NE(g->forward->statement, nullptr);
        auto* call = static_cast<const Vx::HLSLFunctionCall*>(StatementExpression(*parsed, "h", 0));
        EXPECT_EQ(call->function, g);
    }
    // Each row gives one signature two bodies. Renaming the parameter from x to y does not make a
    // new signature, and a declaration between the two bodies does not permit the second one.
    const char* const duplicates[] = {
        "void f(); void f() {} void f() {}",
        "float f(float x) { return x; } float f(float y) { return y; }",
        "void f() {} void f() {}", // the first body is empty
        "void f() {} void f(); void f() {}",
    };
    for (const char* text : duplicates) {
        SCOPED_TRACE(text);
        auto parsed = Parse(text);
        EXPECT_FALSE(parsed->ok);
        // The line and the full text are pinned in ReportsEachErrorWithItsLine; here it is enough
        // that the refusal is for this reason.
        EXPECT_NE(parsed->printed.find("Duplicate function definition"), std::string::npos);
    }
    // Overloads with other signatures are separate functions.
    EXPECT_TRUE(Parse("float f(float x) { return x; } float f(int x) { return 1; }")->ok);
}

// One body with each kind of statement, checked by the node types at its top level and then by the
// parts of its for loop.
TEST(HLSLParser, ReadsStatements)
{
    auto parsed = Parse("void f(float x) {\n"
                        "  [unroll] for (int i = 0; i < 4; i++) x += i;\n"
                        "  if (x > 1) { discard; } else if (x < 0) x = 0; else { return; }\n"
                        "  while (x > 0) { x -= 1; if (x < 2) break; continue; }\n"
                        "  x = 1, x = 2;\n"
                        "  { float y = x; }\n"
                        "  ;\n"
                        "  return;\n"
                        "}\n");
    ASSERT_TRUE(parsed->ok) << parsed->printed;
    const Vx::HLSLStatement* s = parsed->tree->FindFunction("f")->statement;
    // The list does not match the source line by line. "x = 1, x = 2;" becomes two expression
    // statements, and the lone ";" leaves no node. The discard, break and continue are nested in
    // other statements and do not appear at this level.
    const Vx::HLSLNodeType expected[] = {
        Vx::HLSLNodeType_ForStatement,        Vx::HLSLNodeType_IfStatement,         Vx::HLSLNodeType_WhileStatement,
        Vx::HLSLNodeType_ExpressionStatement, Vx::HLSLNodeType_ExpressionStatement, Vx::HLSLNodeType_BlockStatement,
        Vx::HLSLNodeType_ReturnStatement,
    };
    for (Vx::HLSLNodeType type : expected) {
        // Stops before the dereference below if the parser built fewer statements than listed.
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->nodeType, type);
        s = s->nextStatement;
    }
    // A further statement would show that the lone ";" or some other piece of the source had left
    // an extra node.
    EXPECT_EQ(s, nullptr);
    auto* loop = static_cast<const Vx::HLSLForStatement*>(parsed->tree->FindFunction("f")->statement);
    // The attribute in front of the loop is attached to the loop node and is not a statement of
    // its own.
    ASSERT_NE(loop->attributes, nullptr);
    EXPECT_EQ(loop->attributes->attributeType, Vx::HLSLAttributeType_Unroll);
    EXPECT_NE(loop->initialization, nullptr);
    EXPECT_EQ(Shape(loop->condition), "(< i 4)");
    EXPECT_EQ(Shape(loop->increment), "(post++ i)");
    // Empty text is a valid program: the parse succeeds and the root simply has no statements.
    EXPECT_TRUE(Parse("")->ok);
    EXPECT_EQ(Parse("")->tree->GetRoot()->statement, nullptr);
}

// Checks that a use finds the innermost declaration and that a name stops being visible when its
// scope closes.
TEST(HLSLParser, ScopesHideAndEnd)
{
    // Three things are named g. "g.y" is valid only for the float2 of the inner block, since
    // neither an int nor a float has a y. After that block g is the int parameter again, and in h
    // it is the global float, which the two checks on the returned identifier confirm.
    auto parsed = Parse("float g;\nvoid f(int g) { { float2 g; g.y = 1; } g = 2; }\nfloat h() { return g; }");
    ASSERT_TRUE(parsed->ok) << parsed->printed;
    auto* ret = static_cast<const Vx::HLSLIdentifierExpression*>(StatementExpression(*parsed, "h", 0));
    EXPECT_TRUE(ret->global);
    EXPECT_EQ(ret->expressionType.baseType, Vx::HLSLBaseType_Float);
    // Here y has ended with its block, and in the next line i has ended with its loop, so both
    // later uses are refused.
    EXPECT_FALSE(Parse("void f() { { float y; } y = 1; }")->ok);
    EXPECT_FALSE(Parse("void f() { for (int i = 0; i < 2; i++) {} i = 1; }")->ok);

    // A name may be declared again in an inner scope, and every block, loop header and
    // branch is one; only the same scope twice is refused (ReportsEachErrorWithItsLine).
    for (const char* source : {"float g;\nvoid f(float a) { float g = 1; { float a = 2; float g = 3; } }",
                               "void f() { float a = 1; { float a = 2; { float a = 3; } } }",
                               "void f() { int i = 0; for (int i = 0; i < 2; i++) { { int i = 5; } } }",
                               "void f() { for (int i = 0; i < 2; i++) {} for (int i = 0; i < 2; i++) {} }",
                               "void f(bool c) { if (c) { float a; } else { float a; } while (c) { float a; } float a; }",
                               "void f(float a);\nvoid f(float a) {}\nvoid g(float a) {}"}) {
        SCOPED_TRACE(source);
        // The operands streamed after the check are evaluated only when it fails, so the second
        // parse costs nothing in a passing run.
        EXPECT_TRUE(Parse(source)->ok) << Parse(source)->printed;
    }
}

// Reads the declarations a shader uses for its inputs, then uses them together in f, so that
// fields, buffer members, samplers and arrays also have to resolve inside an expression.
TEST(HLSLParser, ReadsStructsBuffersAndSamplers)
{
    // N is 2 * 3 + 1 = 7, so arr is declared with N - 1 = 6 elements: an expression over a
    // constant has to be accepted as an array size.
    auto parsed = Parse("struct S { float a : TEXCOORD0; float2 b[2]; };\n"
                        "cbuffer C : register(b0) { float c, d; S s; };\n"
                        "uniform sampler2D tex;\nsampler2D<half> t2;\n"
                        "static const int N = 2 * 3 + 1;\nfloat arr[N - 1];\n"
                        "float f() { return s.b[1].y + c + d + tex2D(tex, s.b[0]).x + arr[0]; }\n");
    ASSERT_TRUE(parsed->ok) << parsed->printed;
    Vx::HLSLBuffer* buffer = nullptr;
    // Members of a cbuffer are found by name like other globals. The second argument receives the
    // buffer that holds the declaration, from which the register name is then read.
    ASSERT_NE(parsed->tree->FindGlobalDeclaration("c", &buffer), nullptr);
    EXPECT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer->registerName, "b0");
    Vx::HLSLStruct* s = parsed->tree->FindGlobalStruct("S");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->field->semantic, "TEXCOORD0");
    EXPECT_TRUE(s->field->nextField->type.array);
    EXPECT_FALSE(Parse("sampler2D<int> s;")->ok);
}

// Rank 0 means the same type and -1 means that no conversion exists. A rank alone does not allow a
// call: float2 to float3 has rank 1 here, yet ResolvesOverloads shows that a float2 never fills a
// float3 parameter.
TEST(HLSLParser, RanksConversions)
{
    using Vx::HLSLType;
    // Declared before the tree that uses it, so that it is destroyed after the tree.
    Vx::Allocator allocator;
    Vx::HLSLTree tree(&allocator);
    struct Rank {
        Vx::HLSLBaseType from, to;
        int rank;
    };
    const Rank ranks[] = {
        {Vx::HLSLBaseType_Int, Vx::HLSLBaseType_Float, 16},     {Vx::HLSLBaseType_Float, Vx::HLSLBaseType_Float3, 4},
        {Vx::HLSLBaseType_Float3, Vx::HLSLBaseType_Float, 64},  {Vx::HLSLBaseType_Float2, Vx::HLSLBaseType_Float3, 1},
        {Vx::HLSLBaseType_Bool, Vx::HLSLBaseType_Float, 40},    {Vx::HLSLBaseType_Float2, Vx::HLSLBaseType_Float2x2, -1},
        {Vx::HLSLBaseType_Float4x4, Vx::HLSLBaseType_Float, 64}, {Vx::HLSLBaseType_Float, Vx::HLSLBaseType_Float, 0},
        {Vx::HLSLBaseType_Uint, Vx::HLSLBaseType_Int, 8},       {Vx::HLSLBaseType_Float4x4, Vx::HLSLBaseType_Float3x3, 64},
        {Vx::HLSLBaseType_Float3x3, Vx::HLSLBaseType_Float3x4, 2}, {Vx::HLSLBaseType_Void, Vx::HLSLBaseType_Float, -1},
        {Vx::HLSLBaseType_Sampler2D, Vx::HLSLBaseType_Sampler3D, -1},
    };
    for (const Rank& r : ranks) {
        SCOPED_TRACE(std::to_string(r.from) + " to " + std::to_string(r.to));
        EXPECT_EQ(Vx::GetTypeCastRank(&tree, HLSLType(r.from), HLSLType(r.to)), r.rank);
    }
    // An array is not convertible to its element type, even though the base type is the same
    // float, while an array compared with itself ranks 0 like any other identical pair.
    HLSLType array(Vx::HLSLBaseType_Float);
    array.array = true;
    EXPECT_EQ(Vx::GetTypeCastRank(&tree, array, HLSLType(Vx::HLSLBaseType_Float)), -1);
    EXPECT_EQ(Vx::GetTypeCastRank(&tree, array, array), 0);
}

// Shows which declaration a call is bound to by listing that declaration's parameter types. Calls
// that bind to nothing, or to more than one candidate equally well, are checked by their message
// in the same table.
TEST(HLSLParser, ResolvesOverloads)
{
    struct Call {
        const char* text;
        const char* chosen; // the chosen entry's parameter types, or the error text
    };
    // user(i, j) matches the int overload exactly, so it wins over converting both arguments to
    // float. h(1, 1) is ambiguous because each overload keeps one int and converts the other.
    // user(a) is accepted with one argument because the second parameter of the float overload has
    // a default.
    const Call calls[] = {
        {"sin(v2)", "float2"},
        {"sin(i)", "float"},
        {"mul(v4, m44)", "float4 float4x4"},
        {"mul(m44, v4)", "float4x4 float4"},
        {"mul(v3, v3)", "float3 float3"},
        {"mul(a, b)", "float float"},
        {"lerp(v3, v3, 0.5)", "float3 float3 float3"},
        {"tex2D(s, v2)", "sampler2D float2"},
        {"tex2D(s, v3)", "sampler2D float2"},
        {"user(a)", "float float"},
        {"user(i, j)", "int int"},
        {"sin(a, b, c, a, b)", "test.fx(4) : 'sin' no overloaded function matched all of the arguments\n"},
        {"frobnicate(1)", "test.fx(4) : Undeclared identifier 'frobnicate'\n"},
        {"g(a)", "test.fx(4) : 'g' no overloaded function matched all of the arguments\n"},
        {"h(1, 1)", "test.fx(4) : 'h' 2 overloads have similar conversions\n"},
        // A shorter vector never fills a longer parameter: the longer argument truncates.
        {"max(v2, v3)", "float2 float2"},
        {"dot(v3, v4)", "float3 float3"},
        {"lerp(v2, v4, 0.5)", "float2 float2 float2"},
        {"mul(v3, m44)", "float4 float4x4"}, // mul pads: the same as truncating the matrix
        {"wide(v2)", "test.fx(4) : 'wide' no overloaded function matched all of the arguments\n"},
        {"sincos(v2, v2, x)", "float2 float2 float2"},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.text);
        auto parsed = Parse(std::string("float user(float a, float b = 1) { return a; }\n"
                                        "float user(int a, int b) { return a; } float g(float a, float b) { return a; }"
                                        "\nfloat h(float a, int b) { return a; } float h(int a, float b) { return a; } "
                                        "float wide(float4 w) { return w.x; }\n"
                                        "void f(") +
                            kParameters + ", sampler2D s) { " + c.text + "; }");
        // One field serves both outcomes without hiding a mix-up: a call that fails unexpectedly
        // compares its message with a type list, and one that unexpectedly resolves compares types
        // with a message. Neither can match.
        if (!parsed->ok) {
            EXPECT_EQ(parsed->printed, c.chosen);
            continue;
        }
        auto* call = static_cast<const Vx::HLSLFunctionCall*>(StatementExpression(*parsed, "f", 0));
        std::string params;
        // Walks the parameters of the chosen function, not the arguments of the call, so a
        // defaulted parameter is listed too: user(a) gives "float float".
        for (const Vx::HLSLArgument* a = call->function->argument; a; a = a->nextArgument)
            params += (params.empty() ? "" : " ") + parsertest::TypeName(a->type);
        EXPECT_EQ(params, c.chosen);
    }
}

// Calls a function with 40 arguments while an overload with 41 parameters is also in scope. The
// extra parameter has no default, so the longer overload cannot take the call.
TEST(HLSLParser, LongArgumentListsResolve)
{
    std::string params, args;
    for (int n = 0; n < 40; ++n) {
        // The first round adds "float p0", the later ones ", float p1" and so on. The arguments
        // are the ints 0 to 39, so each of them needs a conversion to float.
        params += std::string(n ? ", " : "") + "float p" + std::to_string(n);
        args += std::string(n ? ", " : "") + std::to_string(n);
    }
    auto parsed = Parse("float big(" + params + ") { return p39; }\nfloat big(" + params +
                        ", float extra) { return extra; }\nfloat f() { return big(" + args + "); }");
    ASSERT_TRUE(parsed->ok) << parsed->printed;
    auto* call = static_cast<const Vx::HLSLFunctionCall*>(StatementExpression(*parsed, "f", 0));
    EXPECT_EQ(call->numArguments, 40);
    EXPECT_EQ(call->function->numArguments, 40);
    // The same long list given to an intrinsic must end in an ordinary refusal.
    EXPECT_FALSE(Parse("float f() { return sin(" + args + "); }")->ok);
}

// So many structs, globals, functions and locals of one scope, named alike up to their
// last digits, that finding each name by comparing it with the names declared before
// would take minutes (the test's time-out then fails it). Every use still finds its own
// declaration.
TEST(HLSLParser, TensOfThousandsOfDeclarationsResolveEachUse)
{
    // The number is what gives the test its force: with few declarations a slow search would still
    // finish in time.
    const int n = 80000;
    // Adding 1000000 keeps all the numbers at seven digits, from 1000000 to 1079999. The names of
    // one kind are thus equally long and differ only near their end.
    auto id = [](int i) { return std::to_string(1000000 + i); };
    std::string text;
    // Each function uses the struct and the global with its own number, so a lookup that returned
    // a neighbour would be visible in the tree.
    for (int i = 0; i < n; ++i) {
        text += "struct PresetShaderStruct" + id(i) + " { float value; };\n";
        text += "static float presetShaderGlobal" + id(i) + " = " + std::to_string(i) + ";\n";
        text += "float presetShaderFunction" + id(i) + "(float a) { PresetShaderStruct" + id(i) +
                " s; s.value = a + presetShaderGlobal" + id(i) + "; return s.value; }\n";
    }
    text += "float PS(float x) {\n";
    // All the declarations come first and all the uses after them, so that every local is in scope
    // before the first one is looked up. The two loops that walk PS below depend on this order.
    for (int i = 0; i < n; ++i) text += "float local" + id(i) + " = presetShaderFunction" + id(i) + "(x);\n";
    for (int i = 0; i < n; ++i) text += "x += local" + id(i) + ";\n";
    text += "return x;\n}\n";
    auto parsed = Parse(text);
    // The message is cut because the source is huge and the output of a failure could be as well.
    ASSERT_TRUE(parsed->ok) << parsed->printed.substr(0, 500);

    using namespace Vx;
    int calls = 0, wrong = 0;
    const HLSLStatement* s = parsed->tree->FindFunction("PS")->statement;
    // The first n statements are the declarations, each initialised by a call, which is what both
    // casts rely on. The loop leaves s at the first "x += ..." statement, where the second loop
    // goes on.
    for (; s != nullptr && calls < n; s = s->nextStatement, ++calls) {
        auto* call = static_cast<const HLSLFunctionCall*>(static_cast<const HLSLDeclaration*>(s)->assignment);
        // Mismatches are counted and compared once afterwards, so a broken lookup gives one
        // failure and not up to 80000.
        wrong += std::string(call->function->name) != "presetShaderFunction" + id(calls);
    }
    EXPECT_EQ(calls, n);
    EXPECT_EQ(wrong, 0);
    int uses = 0;
    for (; s != nullptr && uses < n; s = s->nextStatement, ++uses) {
        auto* sum = static_cast<const HLSLBinaryExpression*>(static_cast<const HLSLExpressionStatement*>(s)->expression);
        auto* local = static_cast<const HLSLIdentifierExpression*>(sum->expression2);
        // The right side of each += must be the local with the same number and must not be marked
        // as a global. The counter still holds the result of the first loop, which has to be 0.
        wrong += local->global || std::string(local->name) != "local" + id(uses);
    }
    EXPECT_EQ(uses, n);
    EXPECT_EQ(wrong, 0);
    // Looks inside the first, the middle and the last function: numbers 0, 40000 and 79999.
    for (int i : {0, n / 2, n - 1}) {
        SCOPED_TRACE(i);
        const HLSLFunction* f = parsed->tree->FindFunction(("presetShaderFunction" + id(i)).c_str());
        ASSERT_NE(f, nullptr);
        auto* local = static_cast<const HLSLDeclaration*>(f->statement);
        EXPECT_EQ(std::string(local->type.typeName), "PresetShaderStruct" + id(i));
        // Statement 1 is "s.value = a + presetShaderGlobal...". The right side of the assignment
        // is the sum, and the right side of the sum is the global.
        auto* sum = static_cast<const HLSLBinaryExpression*>(
            static_cast<const HLSLBinaryExpression*>(StatementExpression(*parsed, f->name, 1))->expression2);
        auto* global = static_cast<const HLSLIdentifierExpression*>(sum->expression2);
        EXPECT_EQ(std::string(global->name), "presetShaderGlobal" + id(i));
        EXPECT_TRUE(global->global);
    }
}

// Pins the size and the make-up of the intrinsic table. Every overload is an entry of its own, so
// adding one changes the total and perhaps some of the counts at the end.
TEST(HLSLParser, BuildsTheIntrinsicTable)
{
    ASSERT_EQ(Vx::GetNumIntrinsics(), 374);
    // Each name is stored between spaces so that the search below matches whole names: " sin " is
    // not found inside " sincos ".
    std::string names;
    int count = 0, mul = 0, any = 0, all = 0, tex = 0, outputs = 0;
    for (int n = 0; n < Vx::GetNumIntrinsics(); ++n) {
        const Vx::HLSLFunction& f = Vx::GetIntrinsic(n);
        // Neighbouring entries with the same name are one group and are looked up once. The test
        // for n == 0 has to come first, since there is no entry before it.
        if (n == 0 || !Vx::String_Equal(f.name, Vx::GetIntrinsic(n - 1).name)) {
            // A name can come back later in the table as a second group, so it is counted only
            // when it has not been seen yet.
            if (names.find(std::string(" ") + f.name + " ") == std::string::npos) ++count;
            names += std::string(" ") + f.name + " ";
        }
        mul += Vx::String_Equal(f.name, "mul");
        any += Vx::String_Equal(f.name, "any");
        all += Vx::String_Equal(f.name, "all");
        outputs += f.numOutputArguments;
        tex += std::string(f.name).rfind("tex", 0) == 0;
        int params = 0;
        for (const Vx::HLSLArgument* a = f.argument; a; a = a->nextArgument) {
            ++params;
            // Result parameters, such as those of sincos, carry the same flag as inputs. The flags
            // therefore do not tell the two apart; numOutputArguments does.
            EXPECT_EQ(a->type.flags, Vx::HLSLTypeFlag_Const);
        }
        // The stored count and the linked list are separate records of the same thing, and
        // overload resolution needs them to agree.
        EXPECT_EQ(params, f.numArguments) << f.name;
    }
    EXPECT_EQ(count, 83);
    EXPECT_EQ(mul, 73);
    EXPECT_EQ(any, 25);
    EXPECT_EQ(all, 25);
    EXPECT_EQ(tex, 22);
    EXPECT_EQ(outputs, 4 * 2 + 4 + 4); // sincos's two results, modf's and frexp's one
}

} // namespace

namespace {

// A row holds a complete source, because the expected line number counts from its first character.
struct ErrorCase {
    const char* source;
    const char* printed; // the whole output: "file(line) : message\n"
};

// Every message the parser prints, with its text and line.
TEST(HLSLParser, ReportsEachErrorWithItsLine)
{
    const ErrorCase cases[] = {
        {"float f()\n{\n  return 1.0\n}", "test.fx(4) : Syntax error: expected ';' near '}'\n"},
        {"float f(float2 v) { return v.x; }\nvoid g() {\n  float x = f(1;\n}", "test.fx(3) : Syntax error: expected ',' near ';'\n"},
        {"void g() {\n  int i = (1 + 2;\n}", "test.fx(2) : Syntax error: expected ')' near ';'\n"},
        {"float a[2];\nvoid g() {\n  float x = a[0;\n}", "test.fx(3) : Syntax error: expected ']' near ';'\n"},
        {"\nsampler2D<float s;", "test.fx(2) : Syntax error: expected '>' near 's'\n"},
        {"[unroll(4)]\nvoid f() {}", "test.fx(1) : Syntax error: expected ']' near '('\n"},
        {"struct\n{ float a; };", "test.fx(2) : Syntax error: expected identifier near '{'\n"},
        {"void f() {\n  float x = 1 + ;\n}", "test.fx(2) : Syntax error: expected identifier near ';'\n"},
        {"void f() {\n  float x = 1;", "test.fx(2) : Unexpected end of file while looking for '}'\n"},
        {"struct S {\n  float a;", "test.fx(2) : Unexpected end of file while looking for '}'\n"},
        {"void f(float a,\n  float b", "test.fx(2) : Unexpected end of file while looking for ')'\n"},
        {"struct S { float a; };\nstruct S { float b; };", "test.fx(2) : struct S already defined\n"},
        {"cbuffer C {\n  x;\n};", "test.fx(2) : Expected variable declaration\n"},
        {"void f() {}\nvoid f() {}", "test.fx(2) : Duplicate function definition\n"},
        {"struct S {\n  x;\n};", "test.fx(2) : Expected declaration\n"},
        {"void f(float a,\n  b) {}", "test.fx(2) : Expected declaration\n"},
        // A second declaration in one scope; parameters share the scope of the body's top
        // level, a for header that of its body's.
        {"void f() {\n  float a = 1;\n  float a = 2;\n}", "test.fx(3) : Variable 'a' already declared in this scope\n"},
        {"void f() {\n  float a, b, a;\n}", "test.fx(2) : Variable 'a' already declared in this scope\n"},
        {"void f(float a,\n  float a) {}", "test.fx(2) : Variable 'a' already declared in this scope\n"},
        {"void f(float a) {\n  float a = 1;\n}", "test.fx(2) : Variable 'a' already declared in this scope\n"},
        {"void f() {\n  for (int i = 0; i < 2; i++) {\n    int i = 3;\n  }\n}",
         "test.fx(3) : Variable 'i' already declared in this scope\n"},
        {"void f() {\n  { int k; }\n  int k;\n  if (true) { int m; int m; }\n}",
         "test.fx(4) : Variable 'm' already declared in this scope\n"},
        {"void f() {\n  return 1.0;\n}", "test.fx(2) : Cannot implicitly convert from 'float' to 'void'\n"},
        {"float f() {\n  return;\n}", "test.fx(2) : Cannot implicitly convert from 'void' to 'float'\n"},
        {"struct S { float a; };\nvoid f(S s) {\n  float x;\n  x = s;\n}", "test.fx(4) : Cannot implicitly convert from 'S' to 'float'\n"},
        {"void f(float4x4 m, float4 v) {\n  float4 r = m * v;\n}",
         "test.fx(2) : binary '*' : no global operator found which takes types 'float4x4' and 'float4' (or there is no "
         "acceptable conversion)\n"},
        {"void f(float a, float b) {\n  float r = a & b;\n}",
         "test.fx(2) : binary '&' : no global operator found which takes types 'float' and 'float' (or there is no "
         "acceptable conversion)\n"},
        {"void f(bool c, float3 a, float4x4 b) {\n  float3 r = c ? a : b;\n}",
         "test.fx(2) : ':' no possible conversion from 'float4x4' to 'float3'\n"},
        {"void f() {\n  float r = y;\n}", "test.fx(2) : Undeclared identifier 'y'\n"},
        {"void f() {\n  float r = y(1);\n}", "test.fx(2) : Undeclared identifier 'y'\n"},
        {"struct S { float a; };\nvoid f(S s) {\n  float r = s.b;\n}", "test.fx(3) : Couldn't access 'b'\n"},
        {"void f(float4x4 m) {\n  float r = m._00;\n}", "test.fx(2) : Couldn't access '_00'\n"},
        {"void f(float2 v) {\n  float r = v.xyzwx;\n}", "test.fx(2) : Invalid swizzle 'xyzwx'\n"},
        {"void f(float4x4 m) {\n  float4 r = m._11_12_13_14_21;\n}", "test.fx(2) : Invalid swizzle '_11_12_13_14_21'\n"},
        {"void f(float a) {\n  float r = a[0];\n}",
         "test.fx(2) : array, matrix, vector, or indexable object type expected in index expression\n"},
        {"void f(float2 v) {\n  float r = v.x(1);\n}", "test.fx(2) : Expected function identifier\n"},
        {"\nsampler2D<int> s;", "test.fx(2) : Expected half or float.\n"},
        {"void f(float a) {\n  float r = sin(a, a);\n}",
         "test.fx(2) : 'sin' no overloaded function matched all of the arguments\n"},
        {"float h(float a, int b) { return a; }\nfloat h(int a, float b) { return a; }\nvoid f() {\n  float r = h(1, 1);\n}",
         "test.fx(4) : 'h' 2 overloads have similar conversions\n"},
        {"void f(float a) {\n  int r = ~a;\n}",
         "test.fx(2) : unary '~' : no global operator found which takes type 'float' (or there is no acceptable "
         "conversion)\n"},
        // Effects.
        {"technique T {\n  pass P { Frobnicate = 1; }\n}", "test.fx(2) : Syntax error: unexpected identifier 'Frobnicate'\n"},
        {"technique T {\n  pass P { CullMode = Sideways; }\n}",
         "test.fx(2) : Syntax error: unexpected value 'Sideways' for state 'CullMode'\n"},
        {"technique T {\n  pass P { AlphaRef = 0.5; }\n}", "test.fx(2) : Syntax error: expected integer near 'AlphaRef'\n"},
        {"technique T {\n  pass P { DepthBias = 1; }\n}", "test.fx(2) : Syntax error: expected float near 'DepthBias'\n"},
        {"technique T {\n  pass P { ZEnable = Maybe; }\n}", "test.fx(2) : Syntax error: expected bool near 'Maybe'\n"},
        {"technique T {\n  pass P { ColorWriteEnable = 0.5; }\n}",
         "test.fx(2) : Syntax error: expected color mask near 'ColorWriteEnable'\n"},
        {"technique T {\n  pass P { PixelShader = ps_3_0; }\n}",
         "test.fx(2) : Syntax error: unexpected identifier 'ps_3_0' expected compile statement\n"},
        {"technique T {\n  pass P { PixelShader = 1; }\n}", "test.fx(2) : Syntax error: expected identifier near '1'\n"},
        {"technique T {\n  pass P { CullMode = 1; }\n}", "test.fx(2) : Syntax error: expected identifier near '1'\n"},
        {"technique T {\n  pass P { ZEnable 1; }\n}", "test.fx(2) : Syntax error: expected '=' near '1'\n"},
        {"technique T {\n  pass P { PixelShader = compile ps_3_0 main()", "test.fx(2) : Syntax error: expected ';' near '<eof>'\n"},
        {"\nsampler2D s = 1;", "test.fx(2) : Syntax error: expected 'sampler_state' near '1'\n"},
        {"\nsampler2D s = sampler_state { MipMapLodBias = -1.0; };", "test.fx(2) : Syntax error: expected float near 'MipMapLodBias'\n"},
        {"technique T {\n  ;", "test.fx(2) : Syntax error: expected 'pass' near ';'\n"},
        {"technique T {\n  pass P {", "test.fx(2) : Unexpected end of file while looking for '}'\n"},
        {"technique\n{ pass P {} }", "test.fx(2) : Syntax error: expected identifier near '{'\n"},
        {"stage\n{ }", "test.fx(2) : Syntax error: expected identifier near '{'\n"},
        // What would otherwise reach GLSL as text no compiler takes.
        {"float4 f(float x)\n{ return float4(x, sin); }", "test.fx(2) : Function 'sin' used as a value\n"},
        {"float4 f(float x)\n{ return float4(x, x, x); }", "test.fx(2) : Wrong number of values in constructor of 'float4'\n"},
        {"float2 f(float x)\n{ return float2(x, x, x); }", "test.fx(2) : Wrong number of values in constructor of 'float2'\n"},
        {"sampler2D s;\nfloat4 f()\n{ return float4(s); }",
         "test.fx(3) : Cannot use a value of type 'sampler2D' in a constructor of 'float4'\n"},
        {"float4 f(float2 v)\n{ return (float4)v; }", "test.fx(2) : Cannot convert from 'float2' to 'float4'\n"},
        {"float4 f(float x)\n{ x = 1; }", "test.fx(2) : Function 'f' never returns a value\n"},
        {"float4 f(float x)\n{ return (x + 1)++; }",
         "test.fx(2) : Cannot assign to an expression that is not a variable (or is constant)\n"},
        {"static const float k = 1;\nvoid f() { k = 2; }",
         "test.fx(2) : Cannot assign to an expression that is not a variable (or is constant)\n"},
        {"void f(float2 v)\n{ v.xx = 1; }", "test.fx(2) : Cannot assign to an expression that is not a variable (or is constant)\n"},
        {"void g(out float y) { y = 1; }\nvoid f(float x)\n{ g(x + 1); }",
         "test.fx(3) : Cannot assign to an expression that is not a variable (or is constant)\n"},
        {"sampler2D s;\nvoid f(sampler2D t)\n{ s = t; }",
         "test.fx(3) : Cannot assign to an expression that is not a variable (or is constant)\n"},
        {"float4 f(float x)\n{ return sampler2D(x); }", "test.fx(2) : Cannot construct a value of type 'sampler2D'\n"},
        {"struct S { float a; };\nvoid f(float4 v)\n{ S s = v; }", "test.fx(3) : Cannot implicitly convert from 'float4' to 'S'\n"},
        {"void f(float2x2 m)\n{ float3x3 n = m; }", "test.fx(2) : Cannot implicitly convert from 'float2x2' to 'float3x3'\n"},
        {"float g(float x);\nfloat f(float x)\n{ return g(x); }", "test.fx(3) : Function 'g' is called but never defined\n"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.source);
        auto parsed = Parse(c.source);
        EXPECT_FALSE(parsed->ok);
        // The whole output is compared, so a second message caused by the first error would also
        // fail the row.
        EXPECT_EQ(parsed->printed, c.printed);
    }
}

// Reads techniques, passes, pipelines, sampler states and a stage, and checks the numbers that the
// named states and values are turned into.
TEST(HLSLParser, ReadsEffectBlocks)
{
    // The spellings vary on purpose of coverage: ccw and True differ in case from other words
    // here, the second pass of T has neither name nor content, and ColorWriteEnable mixes names
    // with a number.
    auto parsed = Parse("technique T { pass P { ZEnable = true; CullMode = ccw; AlphaRef = 128; } pass { } }\n"
                        "technique U { pass { ColorWriteEnable = Red | Green | 8; SeparateAlphaBlendEanble = True;\n"
                        "  SeparateAlphaBlendEnable = false; PixelShader = compile ps_3_0 main(); DepthBias = 0.5; } }\n"
                        "pipeline { DepthFunc = Less; BlendMode = Multiply2; }\n"
                        "sampler2D s = sampler_state { AddressU = Clamp; MipMapLodBias = 1.0; sRGBTexture = 1; };\n"
                        "stage S { float x = 1; }\n");
    ASSERT_TRUE(parsed->ok) << parsed->printed;
    Vx::HLSLTechnique* t = parsed->tree->FindTechnique("T");
    ASSERT_NE(t, nullptr);
    // The empty, unnamed pass counts as well.
    EXPECT_EQ(t->numPasses, 2);
    EXPECT_STREQ(t->passes->name, "P");
    ASSERT_EQ(t->passes->numStateAssignments, 3);
    const Vx::HLSLStateAssignment* a = t->passes->stateAssignments;
    // Each pair is a state number and its value, in source order: ZEnable = true gives 7 and 1,
    // CullMode = ccw gives 22 and 3, and AlphaRef = 128 gives 24 and 128. The count asserted above
    // keeps the walk from running off the list.
    const int values[3][2] = {{7, 1}, {22, 3}, {24, 128}};
    for (const auto& v : values) {
        EXPECT_EQ(a->d3dRenderState, v[0]);
        EXPECT_EQ(a->iValue, v[1]);
        a = a->nextStateAssignment;
    }
    Vx::HLSLTechnique* u = parsed->tree->FindTechnique("U");
    ASSERT_NE(u, nullptr);
    a = u->passes->stateAssignments;
    // The colour names and the number are joined bit by bit: Red is 1 and Green is 2, so 1 | 2 | 8
    // = 11.
    EXPECT_EQ(a->iValue, 11);
    // Both spellings of the separate alpha state lead to state 206. Their values, 1 for True and 0
    // for false, show that two assignments were kept and that neither replaced the other.
    EXPECT_EQ(a->nextStateAssignment->d3dRenderState, 206);
    EXPECT_EQ(a->nextStateAssignment->iValue, 1);
    EXPECT_EQ(a->nextStateAssignment->nextStateAssignment->d3dRenderState, 206);
    EXPECT_EQ(a->nextStateAssignment->nextStateAssignment->iValue, 0);
    EXPECT_EQ(u->passes->numStateAssignments, 5);
    Vx::HLSLPipeline* p = parsed->tree->FindFirstPipeline();
    ASSERT_NE(p, nullptr);
    // Pipeline states keep source order too: Less is stored as 1 and, in the next assignment,
    // Multiply2 as 5.
    EXPECT_EQ(p->stateAssignments->iValue, 1);
    EXPECT_EQ(p->stateAssignments->nextStateAssignment->iValue, 5);
    auto* s = parsed->tree->FindGlobalDeclaration("s");
    ASSERT_NE(s, nullptr);
    // A sampler_state block is stored in the assignment of the declaration, where other variables
    // have their initial value. The node type has to be checked before the cast, here as in any
    // code that reads assignments.
    ASSERT_EQ(s->assignment->nodeType, Vx::HLSLNodeType_SamplerState);
    auto* state = static_cast<Vx::HLSLSamplerState*>(s->assignment);
    EXPECT_EQ(state->numStateAssignments, 3);
    // MipMapLodBias is the second of the three states. Its value is a float and is read from
    // fValue, whereas the integer and named values above are in iValue.
    EXPECT_FLOAT_EQ(state->stateAssignments->nextStateAssignment->fValue, 1.0f);
}

// Hostile text ends with an error instead of exhausting the stack.
TEST(HLSLParser, BoundsNesting)
{
    // Far above the 128 levels the parser allows. The rows each reach the bound by another route:
    // blocks, parentheses, prefix operators, chained assignments, conditionals, else branches and
    // brace lists. A new construct that the parser reads by calling itself deserves a row as well.
    const int depth = 100000;
    const std::string cases[] = {
        "void f() {" + std::string(depth, '{'),
        "float f() { return " + std::string(depth, '(') + "1;}",
        "float f() { return " + std::string(depth, '-') + "1;}",
        "float f(float a) { a = " + [] {
            // The lambda can read depth without capturing it, because depth is a const int
            // initialised with a constant.
            std::string s;
            for (int i = 0; i < depth; ++i) s += "a = ";
            return s;
        }() + "1; return a; }",
        "float f(bool c) { return " + [] {
            std::string s;
            for (int i = 0; i < depth; ++i) s += "c ? 1 : ";
            return s;
        }() + "0; }",
        "void f(float a) { " + [] {
            std::string s;
            for (int i = 0; i < depth; ++i) s += "if (a) a = 1; else ";
            return s;
        }() + "a = 0; }",
        "float a[1] = " + std::string(depth, '{'),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        auto parsed = Parse(text);
        EXPECT_FALSE(parsed->ok);
        // Some rows never close their braces, so the message matters: the parser has to stop at
        // the nesting bound and not go on to the end of the file.
        EXPECT_NE(parsed->printed.find("Nesting too deep (more than 128 levels)"), std::string::npos) << parsed->printed;
    }
    // Ordinary depths stay well inside the bound.
    EXPECT_TRUE(Parse("float f(float a) { return " + std::string(40, '(') + "a" + std::string(40, ')') + "; }")->ok);
}

// An operator chain builds a tree as deep as the chain is long, which the passes and the
// generator walk by recursion: past the bound the parser refuses it.
TEST(HLSLParser, BoundsTheDepthOfAnExpression)
{
    auto repeat = [](const std::string& piece, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += piece;
        return s;
    };
    // Twenty groups of 60 terms: no chain and no nesting is long, the tree is.
    std::string groups = "a";
    // Every round puts the previous groups at the left end of a new chain, so the depths add up:
    // 20 * 60 = 1200 levels, above the bound of 1024. The parentheses reach just 20 levels and no
    // chain exceeds 60 terms, so a check on either of those alone would let this through.
    for (int i = 0; i < 20; ++i) groups = "(" + groups + repeat(" + a", 60) + ")";
    // Chains of 1000 lie just below the bound of 1024 and have to pass. The chain of 2000 sits
    // inside a constructor argument, so the depth must be counted there too. Repeating ".x" works
    // because the x of a float is again a float.
    const struct {
        std::string expression;
        bool accepted;
    } cases[] = {
        {"a" + repeat(" + 1", 100000), false},
        {"a" + repeat(".x", 100000), false},
        {groups, false},
        {"float4(a" + repeat(" * a", 2000) + ", 0, 0, 1).x", false},
        {"a" + repeat(" + 1", 1000), true},
        {"a" + repeat(".x", 1000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression.substr(0, 40));
        auto parsed = Parse("float4 PS(float a : TEXCOORD0) : COLOR { return " + c.expression + "; }");
        EXPECT_EQ(parsed->ok, c.accepted) << parsed->printed;
        if (!c.accepted) {
            // The source is a single line, hence the 1, and the comparison covers the complete
            // output.
            EXPECT_EQ(parsed->printed, "test.fx(1) : Expression nested too deep (more than 1024 levels)\n");
        }
        // Without a successful parse there is no finished tree to generate from. This also covers
        // a row that should have been accepted and has already failed above.
        if (!parsed->ok) continue;
        // Accepting a tree is only half of the promise: the generator has to get through the
        // deepest accepted ones as well. Raising the parser's bound therefore depends on what the
        // generator can walk.
        Vx::GLSLGenerator generator;
        EXPECT_TRUE(generator.Generate(parsed->tree.get(), Vx::GLSLGenerator::Target_FragmentShader,
                                       Vx::GLSLGenerator::Version_330, "PS", {}));
    }
}

} // namespace
