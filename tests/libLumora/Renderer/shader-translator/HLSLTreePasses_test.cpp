// The further tree passes on their own examples, and the same program drawn with each
// pass on and off gives the same pixels.
#include "ParserTestSupport.hpp"
#include "PixelTestSupport.hpp"

#include "Renderer/shader-translator/HLSLTreePasses.hpp"

using namespace Vx;
using translatortest::FloatTarget;
using translatortest::Pixel;
using translatortest::Translate;
using translatortest::Translation;

namespace {

// Looks at the root's own statement list and goes no deeper, so buffer fields and the later names
// of a declaration such as "float a, b" are not found. The cast is unchecked, so T has to be the
// node class that belongs to type. A missing name gives nullptr, which the callers in this file
// dereference at once, so a node they ask for has to be in the tree.
template <typename T> T* TopLevel(HLSLTree* tree, HLSLNodeType type, const char* name)
{
    for (HLSLStatement* s = tree->GetRoot()->statement; s != nullptr; s = s->nextStatement) {
        if (s->nodeType != type) continue;
        T* node = static_cast<T*>(s);
        if (String_Equal(node->name, name)) return node;
    }
    return nullptr;
}

// One line per statement of a body: declarations with their initialiser, expression
// statements and returns as s-expressions.
std::string Describe(HLSLStatement* statement)
{
    std::string text;
    // The parameter itself is the cursor, and null is an accepted empty body that gives an empty
    // text. Nested bodies are not entered.
    for (; statement != nullptr; statement = statement->nextStatement) {
        switch (statement->nodeType) {
        case HLSLNodeType_Declaration: {
            HLSLDeclaration* d = static_cast<HLSLDeclaration*>(statement);
            // A declaration without an initialiser prints as "= null", as the flatten test expects
            // for w and x.
            text += std::string("decl ") + d->name + " = " + parsertest::Shape(d->assignment) + "\n";
            break;
        }
        case HLSLNodeType_ExpressionStatement:
            text += parsertest::Shape(static_cast<HLSLExpressionStatement*>(statement)->expression) + "\n";
            break;
        case HLSLNodeType_ReturnStatement:
            text += "return " + parsertest::Shape(static_cast<HLSLReturnStatement*>(statement)->expression) + "\n";
            break;
        // A statement of another kind still takes a line, so one that a pass adds by mistake shows
        // up in the comparison.
        default: text += "other\n"; break;
        }
    }
    return text;
}

} // namespace

TEST(HLSLTreePasses, PruneKeepsWhatTheEntryReaches)
{
    // PS reaches helper by a call, usedGlobal through helper, S through the type of a local, and B
    // through its field used. The function unused, unusedGlobal and the buffer C are reached by
    // nothing.
    auto p = parsertest::Parse("struct S { float v; };\n"
                               "cbuffer B { float used; float notUsed; };\n"
                               "cbuffer C { float neither; };\n"
                               "float unusedGlobal;\nfloat usedGlobal;\n"
                               "float helper(float x) { return x * usedGlobal; }\n"
                               "float unused(float x) { return x; }\n"
                               "float4 PS(float2 uv : TEXCOORD0) : COLOR { S s; s.v = helper(uv.x) + used; return s.v; }\n");
    ASSERT_TRUE(p->ok) << p->printed;
    HLSLTree* tree = p->tree.get();
    // Pruning marks nodes as hidden and leaves them linked in the tree, which is why TopLevel can
    // still find the pruned ones below.
    PruneTree(tree, "PS");
    EXPECT_FALSE(TopLevel<HLSLFunction>(tree, HLSLNodeType_Function, "PS")->hidden);
    EXPECT_FALSE(TopLevel<HLSLFunction>(tree, HLSLNodeType_Function, "helper")->hidden);
    EXPECT_TRUE(TopLevel<HLSLFunction>(tree, HLSLNodeType_Function, "unused")->hidden);
    EXPECT_FALSE(TopLevel<HLSLStruct>(tree, HLSLNodeType_Struct, "S")->hidden);
    EXPECT_FALSE(TopLevel<HLSLDeclaration>(tree, HLSLNodeType_Declaration, "usedGlobal")->hidden);
    EXPECT_TRUE(TopLevel<HLSLDeclaration>(tree, HLSLNodeType_Declaration, "unusedGlobal")->hidden);
    // One reached field is enough to keep the whole buffer visible.
    EXPECT_FALSE(TopLevel<HLSLBuffer>(tree, HLSLNodeType_Buffer, "B")->hidden);
    EXPECT_TRUE(TopLevel<HLSLBuffer>(tree, HLSLNodeType_Buffer, "C")->hidden);

    // The flags matter because the generator leaves hidden nodes out. The text is searched for
    // "unused(" with its parenthesis so that it can match the function and no longer identifier
    // beginning with the same word.
    GLSLGenerator generator;
    ASSERT_TRUE(generator.Generate(tree, GLSLGenerator::Target_FragmentShader, GLSLGenerator::Version_330, "PS", {}));
    std::string glsl = generator.GetResult();
    EXPECT_EQ(glsl.find("unused("), std::string::npos) << glsl;
    EXPECT_EQ(glsl.find("neither"), std::string::npos) << glsl;
    EXPECT_NE(glsl.find("float helper("), std::string::npos) << glsl;
}

TEST(HLSLTreePasses, SortPutsStructsThenConstantsThenDeclarationsThenFunctions)
{
    // The source has the order function, struct, plain global, constant, function, so structs and
    // constants both have to move forward.
    auto p = parsertest::Parse("float f() { return 1; }\nstruct S { float a; };\nfloat g;\n"
                               "static const float k = 1;\nfloat4 PS() : COLOR { return f(); }\n");
    ASSERT_TRUE(p->ok) << p->printed;
    SortTree(p->tree.get());
    std::vector<HLSLNodeType> order;
    for (HLSLStatement* s = p->tree->GetRoot()->statement; s != nullptr; s = s->nextStatement)
        order.push_back(s->nodeType);
    std::vector<HLSLNodeType> expected = {HLSLNodeType_Struct, HLSLNodeType_Declaration, HLSLNodeType_Declaration,
                                          HLSLNodeType_Function, HLSLNodeType_Function};
    EXPECT_EQ(order, expected);
    // The kinds alone cannot tell k from g, since both are declarations. The name of the second
    // statement shows that the constant came before the plain global although the source has it
    // after.
    HLSLStatement* second = p->tree->GetRoot()->statement->nextStatement;
    EXPECT_STREQ(static_cast<HLSLDeclaration*>(second)->name, "k");
}

TEST(HLSLTreePasses, AddStatementsSplicesAtTheHeadOrAfterAStatement)
{
    auto p = parsertest::Parse("float a;\nfloat b;\n");
    ASSERT_TRUE(p->ok) << p->printed;
    HLSLTree* tree = p->tree.get();
    HLSLRoot* root = tree->GetRoot();
    HLSLStatement* a = root->statement;
    // The new nodes get no names, so the checks below tell them apart by address.
    HLSLDeclaration* x = tree->AddNode<HLSLDeclaration>("t", 1);
    HLSLDeclaration* y = tree->AddNode<HLSLDeclaration>("t", 1);
    // The caller links the chain itself. AddStatements gets its first and last node and joins them
    // in after a, which turns a, b into a, x, y, b.
    x->nextStatement = y;
    AddStatements(root, a, x, y);
    HLSLDeclaration* z = tree->AddNode<HLSLDeclaration>("t", 1);
    // A null position means the head of the list, so z lands before a and the final order is z, a,
    // x, y, b.
    AddSingleStatement(root, nullptr, z);
    std::vector<HLSLStatement*> order;
    for (HLSLStatement* s = root->statement; s != nullptr; s = s->nextStatement) order.push_back(s);
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order[0], z);
    EXPECT_EQ(order[1], a);
    EXPECT_EQ(order[2], x);
    EXPECT_EQ(order[3], y);
    EXPECT_STREQ(static_cast<HLSLDeclaration*>(order[4])->name, "b");
}

TEST(HLSLTreePasses, GroupParametersBySemantic)
{
    // The globals cover four cases: color and other carry different semantics that share one
    // buffer, loose has no semantic, light goes to a buffer of its own, and the sampler tex cannot
    // be a buffer member and stays a global.
    auto p = parsertest::Parse("struct S { float a; };\nstatic const float k = 1;\n"
                               "float4 color : PER_MATERIAL;\nfloat4 loose, other : PER_ITEM;\nfloat4 light : PER_PASS;\n"
                               "sampler2D tex;\nfloat4 PS() : COLOR { return color + loose + other + light + "
                               "tex2D(tex, float2(0, 0)); }\n");
    ASSERT_TRUE(p->ok) << p->printed;
    HLSLTree* tree = p->tree.get();
    GroupParameters(tree);
    HLSLStatement* s = tree->GetRoot()->statement;
    ASSERT_EQ(s->nodeType, HLSLNodeType_Struct);
    s = s->nextStatement; // k: the insertion point
    ASSERT_EQ(s->nodeType, HLSLNodeType_Declaration);
    s = s->nextStatement;
    ASSERT_EQ(s->nodeType, HLSLNodeType_Declaration);
    EXPECT_STREQ(static_cast<HLSLDeclaration*>(s)->name, "tex");
    s = s->nextStatement;
    ASSERT_EQ(s->nodeType, HLSLNodeType_Buffer);
    HLSLBuffer* item = static_cast<HLSLBuffer*>(s);
    EXPECT_STREQ(item->name, "per_item");
    EXPECT_STREQ(item->registerName, "b0");
    std::string names;
    for (HLSLStatement* f = item->field; f != nullptr; f = f->nextStatement) {
        names += std::string(static_cast<HLSLDeclaration*>(f)->name) + " ";
        // The members have to be rewired as well as moved. Each points back to its buffer, and the
        // link from loose to other made by their shared declaration is cut, so every field is a
        // statement of its own.
        EXPECT_EQ(static_cast<HLSLDeclaration*>(f)->buffer, item);
        EXPECT_EQ(static_cast<HLSLDeclaration*>(f)->nextDeclaration, nullptr);
    }
    // Source order is kept inside the buffer, whichever of the semantics a member had.
    EXPECT_EQ(names, "color loose other ");
    s = s->nextStatement;
    ASSERT_EQ(s->nodeType, HLSLNodeType_Buffer);
    EXPECT_STREQ(static_cast<HLSLBuffer*>(s)->name, "per_pass");
    EXPECT_STREQ(static_cast<HLSLDeclaration*>(static_cast<HLSLBuffer*>(s)->field)->name, "light");
    // With this the whole root list is checked: struct S, k, tex, per_item, per_pass, then PS. The
    // buffers have to stand before the function that uses their members.
    EXPECT_EQ(s->nextStatement->nodeType, HLSLNodeType_Function);
}

TEST(HLSLTreePasses, HideUnusedArgumentsLooksIntoNestedBlocks)
{
    // Here b is read by the if condition and by the return in its block, while a and c are read
    // nowhere.
    auto p = parsertest::Parse("float f(float a, float b, float c) { if (b > 0) { return b; } return 0; }\n");
    ASSERT_TRUE(p->ok) << p->printed;
    HLSLFunction* f = p->tree->FindFunction("f");
    // The pass works on one function and not on a tree. Unused arguments are flagged but stay in
    // the list, so the positions of the others do not change.
    HideUnusedArguments(f);
    EXPECT_TRUE(f->argument->hidden);
    EXPECT_FALSE(f->argument->nextArgument->hidden);
    EXPECT_TRUE(f->argument->nextArgument->nextArgument->hidden);
}

TEST(HLSLTreePasses, EmulateAlphaTestBeforeEachTopLevelReturn)
{
    auto p = parsertest::Parse("float4 PS(float2 uv : TEXCOORD0) : COLOR {\n"
                               "  if (uv.x > 2) return float4(1, 1, 1, 1);\n  return float4(uv, 0, uv.x);\n}\n"
                               "float3 Other() : COLOR { return float3(1, 1, 1); }\n");
    ASSERT_TRUE(p->ok) << p->printed;
    HLSLTree* tree = p->tree.get();
    // An entry that does not exist counts as success with nothing to do. Other fails because its
    // float3 result has no alpha to test. All three calls share one tree, so the checks below also
    // show that the last two added nothing to PS.
    EXPECT_TRUE(EmulateAlphaTest(tree, "PS", 0.5f));
    EXPECT_TRUE(EmulateAlphaTest(tree, "Missing", 0.5f));
    EXPECT_FALSE(EmulateAlphaTest(tree, "Other", 0.5f));
    HLSLStatement* s = tree->FindFunction("PS")->statement;
    ASSERT_EQ(s->nodeType, HLSLNodeType_IfStatement); // the source's own if, untouched inside
    EXPECT_EQ(static_cast<HLSLIfStatement*>(s)->statement->nodeType, HLSLNodeType_ReturnStatement);
    s = s->nextStatement;
    ASSERT_EQ(s->nodeType, HLSLNodeType_IfStatement);
    HLSLIfStatement* test = static_cast<HLSLIfStatement*>(s);
    EXPECT_EQ(test->statement->nodeType, HLSLNodeType_DiscardStatement);
    // The test reads the alpha of the complete return expression, here uv.x, and compares it with
    // the 0.5 passed in. The discard has to come before the return, since nothing after a return
    // runs.
    EXPECT_EQ(parsertest::Shape(test->condition), "(< (. (float4 uv 0 (. uv x)) a) 0.5)");
    EXPECT_EQ(s->nextStatement->nodeType, HLSLNodeType_ReturnStatement);
}

TEST(HLSLTreePasses, FlattenTakesCallsWithOutputArgumentsOut)
{
    // The same call with an out argument appears in an assignment, inside a larger initialiser and
    // as a bare statement, because each is flattened in its own way.
    auto p = parsertest::Parse("float f(float y, out float w) { w = y; return y * 2; }\n"
                               "float4 PS() : COLOR {\n  float y = 1; float w; float x;\n"
                               "  x = f(y, w);\n  float z = f(y, w) + 1;\n  f(y, w);\n  return x + z;\n}\n");
    ASSERT_TRUE(p->ok) << p->printed;
    HLSLTree* tree = p->tree.get();
    HLSLFunction* ps = tree->FindFunction("PS");
    // Three steps past the declarations of y, w and x lies the assignment x = f(y, w), whose call
    // writes to w.
    EXPECT_TRUE(NeedsFlattening(static_cast<HLSLExpressionStatement*>(ps->statement->nextStatement->nextStatement->nextStatement)->expression));
    FlattenExpressions(tree);
    // The assignment becomes tmp0 and a copy into x. The initialiser f(y, w) + 1 is split into
    // tmp1 for the call, tmp2 for the 1 and tmp3 for the sum, which z then takes. The bare call
    // already stands alone, and the return has no such call, so both stay as they are. The
    // numbering runs on through the function, which keeps the names distinct.
    EXPECT_EQ(Describe(ps->statement), "decl y = 1\n"
                                       "decl w = null\n"
                                       "decl x = null\n"
                                       "decl tmp0 = (call f y w)\n"
                                       "(= x tmp0)\n"
                                       "decl tmp1 = (call f y w)\n"
                                       "decl tmp2 = 1\n"
                                       "decl tmp3 = (+ tmp1 tmp2)\n"
                                       "decl z = tmp3\n"
                                       "(call f y w)\n"
                                       "return (+ x z)\n");
}

namespace {

// Each pass finds something to work on here: unusedHelper can be pruned, gain can be grouped into
// a buffer, halfOf has an argument it never reads, and both calls of split have an out argument
// inside a larger expression. The second call overwrites r, so p.b has to be stored before it.
const char* kPassesProgram = "uniform float gain;\n"
                             "uniform sampler2D s;\n"
                             "struct Pair { float a; float b; };\n"
                             "float unusedHelper(float x) { return x * 3; }\n"
                             "float split(float x, out float rest) { rest = frac(x); return floor(x); }\n"
                             "float halfOf(float used, float unusedArg) { return used * 0.5; }\n"
                             "float4 PS(float2 uv : TEXCOORD0) : COLOR {\n"
                             "  float r;\n"
                             "  float whole = split(uv.x * 4, r) + 1;\n"
                             "  Pair p; p.a = whole; p.b = r;\n"
                             "  float z;\n"
                             "  z = split(uv.y * 2, r) * gain;\n"
                             "  return float4(p.a / 4, p.b, z + halfOf(r, 1), 1);\n"
                             "}\n";

// Sets gain under both names it can have: its own, or the first component of per_item once the
// parameters are grouped. The name a program lacks gives location -1, which glUniform ignores
// without an error. The calls act on the program in use, so it must be bound first.
void SetGain(GLuint program)
{
    glUniform1f(glGetUniformLocation(program, "gain"), 0.75f);
    glUniform4f(glGetUniformLocation(program, "per_item"), 0.75f, 0, 0, 0);
}

} // namespace

TEST(HLSLTreePasses, EachPassKeepsThePixels)
{
    // The context has to exist before the target makes its GL objects, and being declared first it
    // also outlives them.
    lumora::test::GlContext context(lumora::test::GlProfile::Core33, 16, 16);
    FloatTarget target;
    ASSERT_TRUE(target.complete());
    GLSLGenerator::Options options;
    // Lets a grouped buffer be set through glUniform4f in SetGain, which cannot write to a real
    // uniform block.
    options.flags = GLSLGenerator::Flag_EmulateConstantBuffer;
    const GLSLGenerator::Version version = GLSLGenerator::Version_330;

    Translation plain = Translate(kPassesProgram, version, GLSLGenerator::Target_FragmentShader, "PS", options);
    ASSERT_TRUE(plain.ok) << plain.printed;
    std::vector<Pixel> reference = target.Render(version, plain.glsl, SetGain);
    ASSERT_EQ(reference.size(), 16u);
    EXPECT_FLOAT_EQ(reference[0][0], 0.25f); // floor(0.5) + 1 over 4
    // In the last row uv.y is 0.875, so split(1.75) gives 1 and leaves r = 0.75. Then z is 1 *
    // 0.75 and halfOf adds 0.375, which makes 1.125.
    EXPECT_FLOAT_EQ(reference[15][2], 0.75f * 1 + 0.75f * 0.5f);

    struct Pass {
        const char* name;
        std::function<void(HLSLTree*)> run;
    } passes[] = {
        {"prune", [](HLSLTree* tree) { PruneTree(tree, "PS"); }},
        {"sort", [](HLSLTree* tree) { SortTree(tree); }},
        {"group parameters", [](HLSLTree* tree) { GroupParameters(tree); }},
        {"hide unused arguments", [](HLSLTree* tree) { HideUnusedArguments(tree->FindFunction("halfOf")); }},
        {"alpha test", [](HLSLTree* tree) { EXPECT_TRUE(EmulateAlphaTest(tree, "PS", 0.5f)); }},
        {"flatten", [](HLSLTree* tree) { FlattenExpressions(tree); }},
    };
    // Every round translates the source afresh, so the passes do not build on each other. The
    // alpha test may run with the rest because the program's alpha is 1, above the reference of
    // 0.5, and nothing is discarded.
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.name);
        Translation t = Translate(kPassesProgram, version, GLSLGenerator::Target_FragmentShader, "PS", options, pass.run);
        ASSERT_TRUE(t.ok) << t.printed;
        // Hidden arguments are still written: that pass leaves the text as it was.
        if (std::string(pass.name) != "hide unused arguments") {
            // Without this check a pass that did nothing would match the reference pixels
            // trivially.
            EXPECT_NE(t.glsl, plain.glsl) << "the pass changed nothing";
        }
        std::vector<Pixel> pixels = target.Render(version, t.glsl, SetGain);
        ASSERT_EQ(pixels.size(), reference.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            EXPECT_TRUE(translatortest::Near(pixels[i], reference[i]))
                << i << ": " << translatortest::PixelText(pixels[i]) << " vs " << translatortest::PixelText(reference[i])
                << "\n" << t.glsl;
    }

    // With alpha below the reference on the left half, those texels keep the clear colour.
    const char* fading = "float4 PS(float2 uv : TEXCOORD0) : COLOR { return float4(1, 0, 0, uv.x); }\n";
    // The columns have uv.x of 0.125, 0.375, 0.625 and 0.875, and alpha equals uv.x, so a
    // reference of 0.5 discards the first two.
    Translation tested = Translate(fading, version, GLSLGenerator::Target_FragmentShader, "PS", {},
                                   [](HLSLTree* tree) { EmulateAlphaTest(tree, "PS", 0.5f); });
    ASSERT_TRUE(tested.ok) << tested.printed;
    std::vector<Pixel> pixels = target.Render(version, tested.glsl);
    ASSERT_EQ(pixels.size(), 16u);
    // Texel 4 starts the second row, where alpha 0.125 fails the test and the clear colour of 0.5
    // remains. Texel 7 ends that row with alpha 0.875 and is drawn.
    EXPECT_TRUE(translatortest::Near(pixels[4], {0.5f, 0.5f, 0.5f, 0.5f})) << translatortest::PixelText(pixels[4]);
    EXPECT_TRUE(translatortest::Near(pixels[7], {1, 0, 0, 0.875f})) << translatortest::PixelText(pixels[7]);
}
