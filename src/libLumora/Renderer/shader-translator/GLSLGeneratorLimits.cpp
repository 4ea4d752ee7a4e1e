// GLSL generator: what the program needs that the chosen GLSL version lacks (non-square
// matrices, unsigned integers, 3D textures, array constructors, uniform blocks, bitwise
// operators, an integer clamp). Such a program is refused with a message naming the first
// of them, instead of being reported as a success the driver then rejects.
#include "Renderer/shader-translator/GLSLGenerator.hpp"

#include <string>

namespace Vx {

namespace {

// The switch has no default; a value outside the listed versions falls through to the plain "GLSL"
// at the end, so the message always has a name to print.
const char* VersionText(GLSLGenerator::Version version)
{
    switch (version) {
    case GLSLGenerator::Version_110: return "GLSL 1.10";
    case GLSLGenerator::Version_120: return "GLSL 1.20";
    case GLSLGenerator::Version_140: return "GLSL 1.40";
    case GLSLGenerator::Version_150: return "GLSL 1.50";
    case GLSLGenerator::Version_330: return "GLSL 3.30";
    case GLSLGenerator::Version_100_ES: return "GLSL ES 1.00";
    case GLSLGenerator::Version_300_ES: return "GLSL ES 3.00";
    }
    return "GLSL";
}

// The constructor turns the version into flags, and each override tests its node against them.
// Overrides for nodes with children then call the base visitor, which carries the walk down into
// nested expressions.
class VersionLimitsVisitor : public HLSLTreeVisitor {
public:
    VersionLimitsVisitor(GLSLGenerator::Version version, bool emulatedBuffers) : m_emulatedBuffers(emulatedBuffers)
    {
        const bool legacy = version == GLSLGenerator::Version_110 || version == GLSLGenerator::Version_120 ||
                            version == GLSLGenerator::Version_100_ES;
        // 1.20 counts as legacy but is left out here: it accepts non-square matrices and array
        // constructors, yet still refuses unsigned integers and uniform blocks.
        m_squareOnly = version == GLSLGenerator::Version_110 || version == GLSLGenerator::Version_100_ES;
        m_noArrayConstructors = m_squareOnly;
        m_noIntegerClamp = m_squareOnly; // 1.20 converts the int to float for clamp
        m_noIntegers = legacy;           // no unsigned integers or bitwise operators
        m_noUniformBlocks = legacy;
        m_no3DTextures = version == GLSLGenerator::Version_100_ES;
        // This is the only flag 1.40 sets. For 1.50, 3.30 and ES 3.00 every flag stays false, so
        // nothing is refused.
        m_noMultisampleOrArrayTextures = legacy || version == GLSLGenerator::Version_140;
    }

    const char* missing = nullptr; // the first thing the version lacks

    void VisitTopLevelStatement(HLSLStatement* node) override
    {
        // Hidden statements don't count against the version. Once something is missing, later
        // top-level statements are skipped, but the current one is still walked to its end.
        if (!node->hidden && missing == nullptr) HLSLTreeVisitor::VisitTopLevelStatement(node);
    }
    void VisitType(HLSLType& type) override
    {
        HLSLBaseType t = type.baseType;
        // A matrix with 4 components and height 4 passes; 3 components with height 4 is refused.
        if (m_squareOnly && IsMatrixType(t) && baseTypeDescriptions[t].numComponents != baseTypeDescriptions[t].height)
            Missing("non-square matrices");
        // The range test relies on the unsigned types being contiguous in the enum, from Uint to
        // Uint4.
        if (m_noIntegers && t >= HLSLBaseType_Uint && t <= HLSLBaseType_Uint4) Missing("unsigned integers");
        if (m_no3DTextures && t == HLSLBaseType_Sampler3D) Missing("3D textures");
        if (m_noMultisampleOrArrayTextures && (t == HLSLBaseType_Sampler2DMS || t == HLSLBaseType_Sampler2DArray))
            Missing("multisample or array textures");
    }
    void VisitDeclaration(HLSLDeclaration* node) override
    {
        // Only an array with an initializer needs a constructor; a plain array declaration passes.
        if (m_noArrayConstructors && node->type.array && node->assignment != nullptr) Missing("array constructors");
        HLSLTreeVisitor::VisitDeclaration(node);
    }
    void VisitBuffer(HLSLBuffer* node) override
    {
        // Emulated buffers need no block, and a buffer without fields is not counted either.
        if (m_noUniformBlocks && !m_emulatedBuffers && node->field != nullptr) Missing("uniform blocks");
        HLSLTreeVisitor::VisitBuffer(node);
    }
    void VisitBinaryExpression(HLSLBinaryExpression* node) override
    {
        // Tested apart from the types, because operands may be signed integers, which VisitType
        // lets through.
        if (m_noIntegers && (node->binaryOp == HLSLBinaryOp_BitAnd || node->binaryOp == HLSLBinaryOp_BitOr ||
                             node->binaryOp == HLSLBinaryOp_BitXor))
            Missing("bitwise operators");
        HLSLTreeVisitor::VisitBinaryExpression(node);
    }
    void VisitUnaryExpression(HLSLUnaryExpression* node) override
    {
        if (m_noIntegers && node->unaryOp == HLSLUnaryOp_BitNot) Missing("bitwise operators");
        HLSLTreeVisitor::VisitUnaryExpression(node);
    }
    // The argument's type decides, so saturate of a float passes. The range relies on the enum
    // keeping Int to Uint4 together.
    void VisitFunctionCall(HLSLFunctionCall* node) override
    {
        // saturate writes clamp on the argument's own type.
        if (m_noIntegerClamp && node->function != nullptr && String_Equal(node->function->name, "saturate") &&
            node->argument != nullptr && node->argument->expressionType.baseType >= HLSLBaseType_Int &&
            node->argument->expressionType.baseType <= HLSLBaseType_Uint4)
            Missing("integer clamp (saturate of an int)");
        HLSLTreeVisitor::VisitFunctionCall(node);
    }

private:
    void Missing(const char* what)
    {
        // The first finding wins, since the rest of the current statement may report more.
        if (missing == nullptr) missing = what;
    }

    bool m_emulatedBuffers;
    bool m_squareOnly = false;
    bool m_noArrayConstructors = false;
    bool m_noIntegers = false;
    bool m_noIntegerClamp = false;
    bool m_noUniformBlocks = false;
    bool m_no3DTextures = false;
    bool m_noMultisampleOrArrayTextures = false;
};

} // namespace

// Needs m_tree set beforehand. A failure reads, for example, "GLSL 1.10 has no uniform blocks".
bool GLSLGenerator::CheckVersionLimits()
{
    VersionLimitsVisitor visitor(m_version, (m_options.flags & Flag_EmulateConstantBuffer) != 0);
    visitor.VisitRoot(m_tree->GetRoot());
    if (visitor.missing == nullptr) return true;
    Error("%s has no %s", VersionText(m_version), visitor.missing);
    return false;
}

} // namespace Vx
