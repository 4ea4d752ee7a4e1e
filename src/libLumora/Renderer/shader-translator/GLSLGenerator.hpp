// Writes one parsed and checked HLSL program (an HLSLTree) as the text of one GLSL shader
// for a stage and a GLSL version. GLSLGenerator.cpp assembles the program (version lines,
// helper functions, attributes, the main that calls the entry); GLSLGeneratorStatements.cpp
// writes declarations, statements and constant buffers; GLSLGeneratorExpressions.cpp
// writes expressions; GLSLGeneratorLimits.cpp refuses what a version lacks.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Renderer/shader-translator/CodeWriter.hpp"
#include "Renderer/shader-translator/GLSLGeneratorVersion.hpp"
#include "Renderer/shader-translator/HLSLTree.hpp"
#include "Renderer/shader-translator/HLSLTreeVisitor.hpp"

namespace Vx {

class GLSLGenerator : public GLSLGeneratorVersion {
public:
    enum Target { Target_VertexShader = 0, Target_FragmentShader = 1 };

    enum Flags {
        Flag_FlipPositionOutput = 1 << 0,
        Flag_EmulateConstantBuffer = 1 << 1,
        Flag_PackMatrixRowMajor = 1 << 2, // no effect
        Flag_LowerMatrixMultiplication = 1 << 3,
    };

    enum AttributeModifier { AttributeModifier_In = 0, AttributeModifier_Out = 1 };

    struct Options {
        unsigned int flags = 0;
        const char* constantBufferPrefix = "";
    };

    GLSLGenerator();

    // Writes the whole program; false when an error was reported (its message printed
    // once on standard output). Rewrites the tree and interns names in it. A second call
    // appends to the earlier text.
    bool Generate(HLSLTree* tree, Target target, Version version, const char* entryName, const Options& options);
    // The text written so far; valid while the generator lives and until the next write.
    const char* GetResult() const;

private:
    static const int s_nameSize = 64;

    // Program assembly (GLSLGenerator.cpp).
    void Error(const char* format, ...) VX_PRINTF_LIKE(2, 3);
    // A name GLSL reserves gets its replacement (main becomes main0); others stay.
    const char* GetSafeIdentifierName(const char* name) const;
    void ChooseReservedWordRenames();
    bool ChooseUniqueName(const char* base, char* dst, int dstLength) const;
    bool OutputVersionHeader();
    // Reports (and returns false) when the program needs what the version lacks
    // (GLSLGeneratorLimits.cpp).
    bool CheckVersionLimits();
    void OutputExtensions();
    void OutputHelpers();
    void OutputMathHelpers();
    bool HasGlsl130Math() const { return !m_versionLegacy; }
    bool HasDeterminant() const
    {
        return m_version == Version_150 || m_version == Version_330 || m_version == Version_300_ES;
    }
    void OutputMatrixCtors();
    const char* GetBuiltInSemantic(const char* semantic, AttributeModifier modifier, int* outputIndex = nullptr);
    const char* GetAttribQualifier(AttributeModifier modifier) const;
    // False (reported) for a semantic that cannot be part of a GLSL name.
    bool CheckSemantic(const char* semantic, const char* prefix);
    void OutputAttribute(const HLSLType& type, const char* semantic, AttributeModifier modifier);
    void OutputAttributes(HLSLFunction* entryFunction);
    void OutputSetOutAttribute(const char* semantic, const char* resultName, const HLSLType& type);
    void OutputEntryCaller(HLSLFunction* entryFunction);
    const char* MatrixCtorName(const matrixCtor& form) const; // null when not among the forms

    // Declarations, statements and buffers (GLSLGeneratorStatements.cpp).
    void OutputStatements(int indent, HLSLStatement* statement, const HLSLType* returnType);
    void OutputStatement(int indent, HLSLStatement* statement, const HLSLType* returnType);
    void OutputFunction(int indent, HLSLFunction* function);
    void OutputStruct(int indent, HLSLStruct* structure);
    void OutputDeclaration(HLSLDeclaration* declaration, bool isGlobal);
    void OutputDeclaration(const HLSLType& type, const char* name);
    void OutputDeclarationType(const HLSLType& type);
    // impliedSize: the element count of an unsized array's initialiser (0: none).
    void OutputDeclarationBody(const HLSLType& type, const char* name, int impliedSize = 0);
    // A const declaration whose initialisers GLSL accepts as constant expressions.
    bool IsConstantDeclaration(const HLSLDeclaration* declaration) const;
    bool IsConstantExpression(const HLSLExpression* expression) const;
    void OutputDeclarationAssignment(HLSLDeclaration* declaration);
    void OutputArguments(HLSLArgument* argument);
    void OutputBuffer(int indent, HLSLBuffer* buffer);
    void LayoutBuffer(HLSLBuffer* buffer, unsigned int& offset);
    void LayoutBuffer(const HLSLType& type, unsigned int& offset);
    void LayoutBufferAlign(const HLSLType& type, unsigned int& offset);
    void LayoutBufferElement(const HLSLType& type, unsigned int& offset);
    HLSLBuffer* GetBufferAccessExpression(HLSLExpression* expression);
    void OutputBufferAccessExpression(HLSLBuffer* buffer, HLSLExpression* expression, const HLSLType& type,
                                      unsigned int postOffset);
    unsigned int OutputBufferAccessIndex(HLSLExpression* expression, unsigned int postOffset);

    // Expressions (GLSLGeneratorExpressions.cpp).
    void OutputExpression(HLSLExpression* expression, const HLSLType* dstType = nullptr);
    void OutputExpressionBody(HLSLExpression* expression, const HLSLType* dstType);
    void OutputExpressionList(HLSLExpression* expression, HLSLArgument* argument = nullptr);
    void OutputIdentifier(const char* name);
    // The conversion prefix for a value of type source (when known) made a type.
    void OutputCast(const HLSLType& type, const HLSLType* source = nullptr);
    void OutputLiteral(HLSLLiteralExpression* literal);
    void OutputBinaryExpression(HLSLBinaryExpression* binary);
    void OutputConditional(HLSLConditionalExpression* conditional);
    // An assignment to a matrix row, components of one, or several matrix elements, written
    // element by element; false when left is none of those.
    bool OutputMatrixElementsAssignment(HLSLExpression* left, HLSLBinaryOp op, HLSLExpression* right);
    void OutputMemberAccess(HLSLMemberAccess* access);
    void OutputFunctionCall(HLSLFunctionCall* call);
    // GLSL passes out and inout arguments only as variables of the parameter's exact type:
    // an argument of another type goes through a temporary declared ahead of the statement
    // (with one for the call's result), and the call becomes a sequence that converts it
    // back. Declares them for every such call in expression and remembers their names.
    void DeclareOutArgumentTemporaries(int indent, HLSLExpression* expression);
    void DeclareOutArgumentTemporaries(int indent, HLSLDeclaration* declaration);
    bool OutputCallWithTemporaries(HLSLFunctionCall* call, const char* name);
    // any and all: GLSL's take only bool vectors.
    void OutputAnyAll(HLSLFunctionCall* call, bool all);
    void CompleteConstructorArguments(HLSLExpression* expression, HLSLBaseType dstType);
    static const HLSLType* commonScalarType(const HLSLType& lhs, const HLSLType& rhs);
    const char* GetTypeName(const HLSLType& type) const;

    CodeWriter m_writer;

    HLSLTree* m_tree = nullptr;
    const char* m_entryName = nullptr;
    Target m_target = Target_VertexShader;
    Version m_version = Version_330;
    bool m_versionLegacy = false;
    Options m_options;

    bool m_outputPosition = false;
    int m_outputTargets = 0;

    const char* m_outAttribPrefix = "";
    const char* m_inAttribPrefix = "";

    char m_matrixRowFunction[s_nameSize];
    char m_matrixCtorFunction[s_nameSize];
    char m_matrixMulFunction[s_nameSize];
    char m_clipFunction[s_nameSize];
    char m_tex2DlodFunction[s_nameSize];
    char m_tex2DbiasFunction[s_nameSize];
    char m_tex2DgradFunction[s_nameSize];
    char m_tex3DlodFunction[s_nameSize];
    char m_texCUBEbiasFunction[s_nameSize];
    char m_texCUBElodFunction[s_nameSize];
    char m_scalarSwizzle2Function[s_nameSize];
    char m_scalarSwizzle3Function[s_nameSize];
    char m_scalarSwizzle4Function[s_nameSize];
    char m_sinCosFunction[s_nameSize];
    char m_bvecTernary[s_nameSize];
    char m_modfFunction[s_nameSize];
    char m_fmodFunction[s_nameSize]; // HLSL's fmod keeps the dividend's sign; GLSL's mod does not
    char m_matrix2CtorFunction[s_nameSize]; // GLSL 1.10's mat2 from a larger matrix
    char m_intRemainderFunction[s_nameSize]; // int % with HLSL's sign rule (GLSL 1.30 and later)
    // HLSL math that GLSL lacks, or lacks before 1.30 (determinant before 1.50).
    char m_roundFunction[s_nameSize];
    char m_truncFunction[s_nameSize];
    char m_sinhFunction[s_nameSize];
    char m_coshFunction[s_nameSize];
    char m_tanhFunction[s_nameSize];
    char m_determinantFunction[s_nameSize];
    char m_litFunction[s_nameSize];
    char m_frexpFunction[s_nameSize];

    bool m_error = false;

    // The reserved words the program uses (pooled) and their replacements.
    std::vector<std::pair<const char*, std::string>> m_reservedWordRenames;

    std::vector<matrixCtor> matrixCtors;
    std::map<matrixCtor, std::string> matrixCtorsId;
    std::vector<HLSLDeclaration*> globalVarsAssignments;
    std::map<const HLSLExpression*, std::string> m_outArgumentTemporaries; // argument -> temporary
    std::map<const HLSLFunctionCall*, std::string> m_callResultTemporaries;
    std::set<const char*> m_constGlobals; // pooled names of the globals written as const
};

} // namespace Vx
