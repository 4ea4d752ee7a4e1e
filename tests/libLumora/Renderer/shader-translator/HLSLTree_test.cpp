// The syntax tree: page allocation, global lookups and constant folding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Renderer/shader-translator/HLSLTree.hpp"

namespace {

using namespace Vx;

// Builds trees by hand, without the parser, so a test can make expressions that source text would
// hardly give. Global adds its declaration to the root, while the expression helpers return loose
// nodes that the caller has to attach or evaluate.
struct TreeFixture {
    Allocator allocator;
    // The tree gets the address of allocator, so allocator has to be declared first: it is then
    // built before the tree and destroyed after it.
    HLSLTree tree{&allocator};
    HLSLStatement* last = nullptr;

    // Keeps the tail in last so that statements stay in call order. It takes one statement at a
    // time: if s already had followers, the next Append would cut them off.
    void Append(HLSLStatement* s)
    {
        if (last == nullptr) tree.GetRoot()->statement = s;
        else last->nextStatement = s;
        last = s;
    }
    HLSLExpression* Int(int v)
    {
        HLSLLiteralExpression* e = tree.AddNode<HLSLLiteralExpression>("t.fx", 1);
        e->type = HLSLBaseType_Int;
        e->iValue = v;
        e->expressionType = HLSLType(HLSLBaseType_Int);
        // Set after the type is assigned, since that assignment replaces the flags too. Folding
        // refuses an expression without the const flag.
        e->expressionType.flags = HLSLTypeFlag_Const;
        return e;
    }
    HLSLExpression* Float(float v)
    {
        HLSLLiteralExpression* e = tree.AddNode<HLSLLiteralExpression>("t.fx", 1);
        e->type = HLSLBaseType_Float;
        e->fValue = v;
        e->expressionType = HLSLType(HLSLBaseType_Float);
        e->expressionType.flags = HLSLTypeFlag_Const;
        return e;
    }
    // Makes a reference to a global without checking that it is declared, so a test can name an
    // unknown constant or one that is added later.
    HLSLExpression* Name(const char* name, HLSLBaseType type = HLSLBaseType_Int)
    {
        HLSLIdentifierExpression* e = tree.AddNode<HLSLIdentifierExpression>("t.fx", 1);
        e->name = tree.AddString(name);
        e->global = true;
        e->expressionType = HLSLType(type);
        e->expressionType.flags = HLSLTypeFlag_Const;
        return e;
    }
    HLSLExpression* Binary(HLSLBinaryOp op, HLSLExpression* a, HLSLExpression* b)
    {
        HLSLBinaryExpression* e = tree.AddNode<HLSLBinaryExpression>("t.fx", 1);
        e->binaryOp = op;
        e->expression1 = a;
        e->expression2 = b;
        // The result takes type and flags from the left operand, so it is const exactly when a is,
        // and a comparison of ints is typed int.
        e->expressionType = a->expressionType;
        return e;
    }
    // A null init makes a declaration without an initialiser. The default flags give a static
    // const int, the form that folding accepts.
    HLSLDeclaration* Global(const char* name, HLSLExpression* init, int flags = HLSLTypeFlag_Const | HLSLTypeFlag_Static,
                            HLSLBaseType type = HLSLBaseType_Int)
    {
        HLSLDeclaration* d = tree.AddNode<HLSLDeclaration>("t.fx", 1);
        d->name = tree.AddString(name);
        d->type = HLSLType(type);
        d->type.flags = flags;
        d->assignment = init;
        Append(d);
        return d;
    }
};

TEST(HLSLTree, NodesSpanPagesAndStayValid)
{
    TreeFixture f;
    EXPECT_EQ(f.tree.GetRoot()->nodeType, HLSLNodeType_Root);
    EXPECT_EQ(f.tree.GetRoot()->line, 1);
    std::vector<HLSLIdentifierExpression*> nodes;
    for (int i = 0; i < 2000; ++i) {
        HLSLIdentifierExpression* e = f.tree.AddNode<HLSLIdentifierExpression>("t.fx", i);
        e->name = f.tree.AddStringFormat("n%d", i);
        nodes.push_back(e);
    }
    // Runs after all the allocations, so it would notice an early node that a later one had moved
    // or overwritten.
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(nodes[i]->line, i);
        EXPECT_EQ(nodes[i]->nodeType, HLSLNodeType_IdentifierExpression);
        // Compares pointers and not characters: formatting the same text again has to return the
        // same stored string.
        EXPECT_EQ(nodes[i]->name, f.tree.AddStringFormat("n%d", i));
    }
    // A macro's value is heap text; the tree releases it (checked by the leak sanitizer).
    HLSLMacro* macro = f.tree.AddNode<HLSLMacro>("t.fx", 1);
    macro->value.assign(10000, 'v');
}

// The root sits at the start of the first page; a zero-byte request shows the offset.
size_t RemainingOnFirstPage(HLSLTree& tree, char** at)
{
    *at = static_cast<char*>(tree.AllocateMemory(0));
    // The root's address serves as the start of the page, so the distance from it to the next free
    // byte is what has been used, and the rest of the page size is still free.
    return HLSLTree::s_nodePageSize - static_cast<size_t>(*at - reinterpret_cast<char*>(tree.GetRoot()));
}

bool OnFirstPage(HLSLTree& tree, const char* p)
{
    const char* page = reinterpret_cast<const char*>(tree.GetRoot());
    return p >= page && p < page + HLSLTree::s_nodePageSize;
}

TEST(HLSLTree, ExactFitStaysOnThePage)
{
    Allocator allocator;
    HLSLTree exact(&allocator);
    char* at = nullptr;
    size_t remaining = RemainingOnFirstPage(exact, &at);
    // A request for exactly the remaining bytes starts at the free position. The page is then
    // full, so the next 8 bytes have to come from another one.
    EXPECT_EQ(static_cast<char*>(exact.AllocateMemory(remaining)), at);
    EXPECT_FALSE(OnFirstPage(exact, static_cast<char*>(exact.AllocateMemory(8))));

    HLSLTree over(&allocator);
    remaining = RemainingOnFirstPage(over, &at);
    // One byte more than is left must not straddle the page end, so the whole block goes
    // elsewhere.
    char* p = static_cast<char*>(over.AllocateMemory(remaining + 1));
    EXPECT_FALSE(OnFirstPage(over, p));
}

TEST(HLSLTree, FoldsIntegerConstants)
{
    TreeFixture f;
    // N is 2 * 3 + 1 = 7, so the case "N - 1" below gives 6.
    f.Global("N", f.Binary(HLSLBinaryOp_Add, f.Binary(HLSLBinaryOp_Mul, f.Int(2), f.Int(3)), f.Int(1)));
    f.Global("U", nullptr);                                  // const without initialiser
    f.Global("V", f.Int(3), HLSLTypeFlag_Static);            // not const
    f.Global("SELF", f.Name("SELF"));                        // static const int SELF = SELF;
    // P and Q name each other, so evaluation without a limit would never end.
    f.Global("P", f.Name("Q"));
    f.Global("Q", f.Name("P"));
    // A chain where each constant names the previous one twice: folding it naively
    // would take 2^60 steps.
    f.Global("C0", f.Int(1));
    // Each Ci has the value 2^i: C5 folds to 32, while C60 has to be given up quickly instead of
    // being worked out.
    for (int i = 1; i <= 60; ++i) {
        std::string name = "C" + std::to_string(i), prev = "C" + std::to_string(i - 1);
        f.Global(f.tree.AddString(name.c_str()), f.Binary(HLSLBinaryOp_Add, f.Name(prev.c_str()), f.Name(prev.c_str())));
    }

    // Its type is const int, so the refusal comes from the kind of node and not from a missing
    // flag.
    HLSLConditionalExpression* conditional = f.tree.AddNode<HLSLConditionalExpression>("t.fx", 1);
    conditional->expressionType = HLSLType(HLSLBaseType_Int);
    conditional->expressionType.flags = HLSLTypeFlag_Const;
    // The same literal as elsewhere, but without the const flag, which alone makes it unfoldable.
    HLSLExpression* notConst = f.Int(1);
    notConst->expressionType.flags = 0;

    // The value is ignored where foldable is false. Division truncates toward zero, so 7 / 2 is 3
    // and -7 % 2 is -1, and 6 ^ 3 is 110 ^ 011 = 101, or 5. An addition past the largest int wraps
    // to the smallest. Division by zero and INT_MIN / -1 are refused, as both are undefined in
    // C++. The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int.
    const struct {
        const char* name;
        HLSLExpression* expression;
        bool foldable;
        int value;
    } cases[] = {
        {"N - 1", f.Binary(HLSLBinaryOp_Sub, f.Name("N"), f.Int(1)), true, 6},
        {"7 / 2", f.Binary(HLSLBinaryOp_Div, f.Int(7), f.Int(2)), true, 3},
        {"-7 % 2", f.Binary(HLSLBinaryOp_Mod, f.Int(-7), f.Int(2)), true, -1},
        {"wrap-around", f.Binary(HLSLBinaryOp_Add, f.Int(2147483647), f.Int(1)), true, -2147483647 - 1},
        {"comparison", f.Binary(HLSLBinaryOp_Less, f.Int(1), f.Int(2)), true, 1},
        {"bits", f.Binary(HLSLBinaryOp_BitXor, f.Int(6), f.Int(3)), true, 5},
        {"1 / 0", f.Binary(HLSLBinaryOp_Div, f.Int(1), f.Int(0)), false, 0},
        {"INT_MIN / -1", f.Binary(HLSLBinaryOp_Div, f.Int(-2147483647 - 1), f.Int(-1)), false, 0},
        {"assignment", f.Binary(HLSLBinaryOp_Assign, f.Int(1), f.Int(2)), false, 0},
        {"conditional", conditional, false, 0},
        {"not const", notConst, false, 0},
        {"const without initialiser", f.Name("U"), false, 0},
        {"non-const global", f.Name("V"), false, 0},
        {"unknown name", f.Name("W"), false, 0},
        {"self-referencing constant", f.Name("SELF"), false, 0},
        {"mutually referencing constants", f.Name("P"), false, 0},
        {"doubling chain", f.Name("C60"), false, 0},
        {"short doubling chain", f.Name("C5"), true, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int value = 0;
        EXPECT_EQ(f.tree.GetExpressionValue(c.expression, value), c.foldable);
        if (c.foldable) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(HLSLTree, FoldsFloatVectors)
{
    TreeFixture f;
    HLSLConstructorExpression* ctor = f.tree.AddNode<HLSLConstructorExpression>("t.fx", 1);
    ctor->expressionType = HLSLType(HLSLBaseType_Float3);
    ctor->expressionType.flags = HLSLTypeFlag_Const;
    ctor->argument = f.Float(1.0f);
    ctor->argument->nextExpression = f.Float(2.0f);
    // An int argument among floats is converted, so the vector is (1, 2, 3).
    ctor->argument->nextExpression->nextExpression = f.Int(3);
    HLSLExpression* scaled = f.Binary(HLSLBinaryOp_Mul, ctor, f.Float(2.0f));
    scaled->expressionType = ctor->expressionType;
    float values[4] = {};
    // The scalar 2 applies to every component, which gives (2, 4, 6). The return value is the
    // number of components written, and 0 means that the expression cannot be folded.
    ASSERT_EQ(f.tree.GetExpressionValue(scaled, values), 3);
    EXPECT_EQ(values[0], 2.0f);
    EXPECT_EQ(values[1], 4.0f);
    EXPECT_EQ(values[2], 6.0f);
    // F is its own initialiser, so the float version also has to stop on a cycle.
    f.Global("F", f.Name("F", HLSLBaseType_Float), HLSLTypeFlag_Const, HLSLBaseType_Float);
    EXPECT_EQ(f.tree.GetExpressionValue(f.Name("F", HLSLBaseType_Float), values), 0);
    // Only float vectors count here: Int2 has two components and still gives 0.
    EXPECT_EQ(HLSLTree::GetVectorDimension(HLSLType(HLSLBaseType_Float4)), 4);
    EXPECT_EQ(HLSLTree::GetVectorDimension(HLSLType(HLSLBaseType_Int2)), 0);
}

TEST(HLSLTree, FindsGlobals)
{
    TreeFixture f;
    HLSLDeclaration* a = f.Global("a", nullptr, 0, HLSLBaseType_Float);
    // The second name hangs on nextDeclaration and not on the root's list. The lookup of "b" below
    // gives nullptr because that chain is not followed.
    a->nextDeclaration = f.tree.AddNode<HLSLDeclaration>("t.fx", 1); // float a, b;
    a->nextDeclaration->name = f.tree.AddString("b");
    HLSLBuffer* buffer = f.tree.AddNode<HLSLBuffer>("t.fx", 2);
    buffer->name = f.tree.AddString("cb");
    HLSLDeclaration* field = f.tree.AddNode<HLSLDeclaration>("t.fx", 3);
    field->name = f.tree.AddString("inBuffer");
    buffer->field = field;
    f.Append(buffer);
    HLSLFunction* function = f.tree.AddNode<HLSLFunction>("t.fx", 4);
    function->name = f.tree.AddString("main");
    f.Append(function);
    std::vector<HLSLPipeline*> pipelines;
    for (int i = 0; i < 3; ++i) {
        HLSLPipeline* p = f.tree.AddNode<HLSLPipeline>("t.fx", 5 + i);
        p->name = f.tree.AddStringFormat("p%d", i);
        f.Append(p);
        pipelines.push_back(p);
        // Puts another statement after each pipeline, so stepping to the next one has to skip over
        // it.
        f.Global("between", nullptr);
    }

    // A non-null junk address that is never dereferenced. It proves that a global outside a buffer
    // makes the lookup write null, and does not just leave holder alone.
    HLSLBuffer* holder = reinterpret_cast<HLSLBuffer*>(1);
    EXPECT_EQ(f.tree.FindGlobalDeclaration("a", &holder), a);
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(f.tree.FindGlobalDeclaration("b", &holder), nullptr);
    EXPECT_EQ(f.tree.FindGlobalDeclaration("inBuffer", &holder), field);
    EXPECT_EQ(holder, buffer);
    EXPECT_EQ(f.tree.FindBuffer("cb"), buffer);
    EXPECT_EQ(f.tree.FindFunction("main"), function);
    EXPECT_EQ(f.tree.FindFunction("other"), nullptr);
    EXPECT_EQ(f.tree.FindPipeline("p1"), pipelines[1]);
    // The name exists but belongs to a declaration, so a lookup has to match the kind as well.
    EXPECT_EQ(f.tree.FindGlobalStruct("a"), nullptr);

    std::vector<HLSLPipeline*> visited;
    for (HLSLPipeline* p = f.tree.FindFirstPipeline(); p != nullptr; p = f.tree.FindNextPipeline(p)) visited.push_back(p);
    EXPECT_EQ(visited, pipelines);
    // Null as the starting point means the search begins at the root, the same as
    // FindFirstPipeline.
    EXPECT_EQ(f.tree.FindNextPipeline(nullptr), pipelines[0]);
}

TEST(HLSLTree, DescribesBaseTypes)
{
    // The table is indexed by the enum value, so its rows have to keep the order of the enum. A
    // shifted row would show here as a wrong name or size.
    EXPECT_STREQ(baseTypeDescriptions[HLSLBaseType_Float2x4].typeName, "float2x4");
    EXPECT_EQ(baseTypeDescriptions[HLSLBaseType_Float2x4].numComponents, 2);
    EXPECT_EQ(baseTypeDescriptions[HLSLBaseType_Float2x4].height, 4);
    EXPECT_STREQ(baseTypeDescriptions[HLSLBaseType_SamplerCube].typeName, "samplerCUBE");
    EXPECT_EQ(baseTypeDescriptions[HLSLBaseType_Auto].typeName, nullptr);
    EXPECT_EQ(baseTypeDescriptions[HLSLBaseType_Uint3].binaryOpRank, 2);
    // Pins both counts, so adding a base type means changing these numbers along with the table.
    EXPECT_EQ(HLSLBaseType_Count, 38);
    EXPECT_EQ(HLSLBaseType_NumericCount, 25);
    EXPECT_TRUE(IsSamplerType(HLSLBaseType_Sampler2DArray));
    EXPECT_FALSE(IsSamplerType(HLSLBaseType_Texture));
    EXPECT_TRUE(IsMatrixType(HLSLBaseType_Float4x2));
    EXPECT_TRUE(IsVectorType(HLSLBaseType_Uint2));
    EXPECT_FALSE(IsVectorType(HLSLBaseType_Float2x2));
    EXPECT_TRUE(IsScalarType(HLSLBaseType_Uint));
    EXPECT_TRUE(IsCompareOp(HLSLBinaryOp_NotEqual));
    EXPECT_TRUE(IsAssignOp(HLSLBinaryOp_DivAssign));
    EXPECT_FALSE(IsAssignOp(HLSLBinaryOp_BitXor));
}

} // namespace
