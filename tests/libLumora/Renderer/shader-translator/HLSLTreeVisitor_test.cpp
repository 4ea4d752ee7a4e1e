// The tree visitor's walk order and the three passes the generator runs: which helpers a
// program calls, local copies of written uniforms, and matrix constructor forms.
#include "ParserTestSupport.hpp"

#include <string>
#include <vector>

#include "Renderer/shader-translator/HLSLTreeVisitor.hpp"

using namespace Vx;

namespace {

// Records the kinds and names it meets, to show the order of the defaults.
class Recorder : public HLSLTreeVisitor {
public:
    void VisitIdentifierExpression(HLSLIdentifierExpression* node) override { seen += std::string(node->name) + " "; }
    void VisitLiteralExpression(HLSLLiteralExpression* node) override
    {
        seen += std::to_string(static_cast<int>(node->fValue)) + " ";
    }
    void VisitReturnStatement(HLSLReturnStatement* node) override
    {
        seen += "return ";
        HLSLTreeVisitor::VisitReturnStatement(node);
    }
    std::string seen;
};

HLSLFunction* Function(HLSLTree* tree, const char* name) { return tree->FindFunction(name); }

} // namespace

TEST(HLSLTreeVisitor, DefaultsWalkEveryChildInOrder)
{
    auto p = parsertest::Parse("void f(float a, float b, bool c) { a = b; if (c) return; a = c ? a : 2.0;\n"
                               "  float w[2] = {a, b}; for (a = 3.0; c; b) ; }\n");
    ASSERT_TRUE(p->ok) << p->printed;
    Recorder recorder;
    recorder.VisitRoot(p->tree->GetRoot());
    // Assignment left then right; the conditional's false part before its true part;
    // every element of an initialiser list; a for initialiser without a type.
    EXPECT_EQ(recorder.seen, "a b c return a c 2 a a b a 3 c b ");
}

TEST(HLSLTreeVisitor, NeedsFunctionCountsCallsInVisibleStatements)
{
    auto p = parsertest::Parse("float unused(float x) { return frac(x); }\n"
                               "float hiddenOne(float x) { return floor(x); }\n"
                               "float4 PS() : COLOR { return 1.0; }\n");
    ASSERT_TRUE(p->ok) << p->printed;
    EXPECT_FALSE(p->tree->NeedsFunction("sincos")); // never interned
    EXPECT_TRUE(p->tree->NeedsFunction("frac"));    // in a function the entry never calls
    Function(p->tree.get(), "hiddenOne")->hidden = true;
    EXPECT_FALSE(p->tree->NeedsFunction("floor"));
}

TEST(HLSLTreeVisitor, WrittenUniformGetsOneLocalCopyPerFunction)
{
    auto p = parsertest::Parse("uniform float u;\nuniform float newu;\n"
                               "float reads() { return u; }\n"
                               "float writes() { float before = u; u = u * 2; return u + before; }\n"
                               "float alsoWrites() { u += 1; return u; }\n"
                               "float shadows(out float u) { u = 1; return u; }\n");
    ASSERT_TRUE(p->ok) << p->printed;
    ASSERT_TRUE(p->tree->ReplaceUniformsAssignments());
    HLSLTree* tree = p->tree.get();

    EXPECT_EQ(Function(tree, "reads")->statement->nodeType, HLSLNodeType_ReturnStatement); // unchanged

    HLSLStatement* first = Function(tree, "writes")->statement;
    ASSERT_EQ(first->nodeType, HLSLNodeType_Declaration);
    HLSLDeclaration* copy = static_cast<HLSLDeclaration*>(first);
    EXPECT_STREQ(copy->name, "newnewu"); // newu is taken by the source
    ASSERT_EQ(copy->assignment->nodeType, HLSLNodeType_IdentifierExpression);
    EXPECT_STREQ(static_cast<HLSLIdentifierExpression*>(copy->assignment)->name, "u");
    EXPECT_TRUE(copy->type.flags & HLSLTypeFlag_Uniform);
    // Every use in the function reads the copy, also the one before the write.
    HLSLDeclaration* before = static_cast<HLSLDeclaration*>(copy->nextStatement);
    EXPECT_STREQ(static_cast<HLSLIdentifierExpression*>(before->assignment)->name, "newnewu");

    HLSLStatement* other = Function(tree, "alsoWrites")->statement;
    ASSERT_EQ(other->nodeType, HLSLNodeType_Declaration);
    EXPECT_STRNE(static_cast<HLSLDeclaration*>(other)->name, "u");

    // An out parameter of the uniform's name is the function's own variable.
    EXPECT_NE(Function(tree, "shadows")->statement->nodeType, HLSLNodeType_Declaration);
}

TEST(HLSLTreeVisitor, MatrixConstructorFormsInOrderWithoutDuplicates)
{
    auto p = parsertest::Parse("uniform float4x4 given;\n"
                               "float4 PS() : COLOR {\n"
                               "  float2x2 a = {1.0, 2.0, 3.0, 4.0};\n"
                               "  float4x4 m = float4x4(float4(1, 0, 0, 0), float4(0, 1, 0, 0), float4(0, 0, 1, 0), "
                               "float4(0, 0, 0, 1));\n"
                               "  float4x4 n = float4x4(float4(1, 0, 0, 0), float4(0, 1, 0, 0), float4(0, 0, 1, 0), "
                               "float4(0, 0, 0, 1));\n"
                               "  return a._m00 + m._m11 + n._m22 + given._m33;\n}\n");
    ASSERT_TRUE(p->ok) << p->printed;
    std::vector<matrixCtor> forms;
    p->tree->EnumerateMatrixCtorsNeeded(forms);
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0].matrixType, HLSLBaseType_Float2x2);
    EXPECT_EQ(forms[0].argumentTypes, std::vector<HLSLBaseType>(4, HLSLBaseType_Float));
    EXPECT_EQ(forms[1].matrixType, HLSLBaseType_Float4x4);
    EXPECT_EQ(forms[1].argumentTypes, std::vector<HLSLBaseType>(4, HLSLBaseType_Float4));
    EXPECT_TRUE(forms[0] < forms[1] || forms[1] < forms[0]);
}
