// The one traversal of the syntax tree: every operation's default walks the node's
// children, so a pass overrides only what it looks at. Also the matrix-constructor form
// that the generator's passes collect.
#pragma once

#include <vector>

#include "Renderer/shader-translator/HLSLTree.hpp"

namespace Vx {

class HLSLTreeVisitor {
public:
    virtual void VisitType(HLSLType& type);
    virtual void VisitRoot(HLSLRoot* node);
    // By kind; macros and stages are skipped.
    virtual void VisitTopLevelStatement(HLSLStatement* node);
    // The statement and each following sibling.
    virtual void VisitStatements(HLSLStatement* statement);
    virtual void VisitStatement(HLSLStatement* node);
    virtual void VisitDeclaration(HLSLDeclaration* node);
    virtual void VisitStruct(HLSLStruct* node);
    virtual void VisitStructField(HLSLStructField* node);
    virtual void VisitBuffer(HLSLBuffer* node);
    virtual void VisitFunction(HLSLFunction* node);
    virtual void VisitArgument(HLSLArgument* node);
    virtual void VisitExpressionStatement(HLSLExpressionStatement* node);
    virtual void VisitExpression(HLSLExpression* node);
    virtual void VisitReturnStatement(HLSLReturnStatement* node);
    virtual void VisitDiscardStatement(HLSLDiscardStatement* node);
    virtual void VisitBreakStatement(HLSLBreakStatement* node);
    virtual void VisitContinueStatement(HLSLContinueStatement* node);
    virtual void VisitIfStatement(HLSLIfStatement* node);
    virtual void VisitForStatement(HLSLForStatement* node);
    virtual void VisitWhileStatement(HLSLWhileStatement* node);
    virtual void VisitBlockStatement(HLSLBlockStatement* node);
    virtual void VisitUnaryExpression(HLSLUnaryExpression* node);
    virtual void VisitBinaryExpression(HLSLBinaryExpression* node);
    // Condition, then the false part, then the true part.
    virtual void VisitConditionalExpression(HLSLConditionalExpression* node);
    virtual void VisitCastingExpression(HLSLCastingExpression* node);
    virtual void VisitLiteralExpression(HLSLLiteralExpression* node);
    virtual void VisitIdentifierExpression(HLSLIdentifierExpression* node);
    virtual void VisitConstructorExpression(HLSLConstructorExpression* node);
    virtual void VisitMemberAccess(HLSLMemberAccess* node);
    virtual void VisitArrayAccess(HLSLArrayAccess* node);
    virtual void VisitFunctionCall(HLSLFunctionCall* node);
    virtual void VisitStateAssignment(HLSLStateAssignment* node);
    virtual void VisitSamplerState(HLSLSamplerState* node);
    virtual void VisitPass(HLSLPass* node);
    virtual void VisitTechnique(HLSLTechnique* node);
    virtual void VisitPipeline(HLSLPipeline* node);
    // Each top-level function / each top-level declaration statement.
    virtual void VisitFunctions(HLSLRoot* root);
    virtual void VisitParameters(HLSLRoot* root);

protected:
    ~HLSLTreeVisitor() = default; // passes live on the stack; never deleted through a base
};

// One matrix constructor form the generated program must define.
struct matrixCtor {
    HLSLBaseType matrixType = HLSLBaseType_Unknown;
    std::vector<HLSLBaseType> argumentTypes;

    bool operator==(const matrixCtor& other) const
    {
        return matrixType == other.matrixType && argumentTypes == other.argumentTypes;
    }
    bool operator<(const matrixCtor& other) const
    {
        if (matrixType != other.matrixType) return matrixType < other.matrixType;
        return argumentTypes < other.argumentTypes;
    }
};

// The form of type built from first and every expression chained after it.
matrixCtor matrixCtorBuilder(const HLSLType& type, HLSLExpression* firstArgument);

} // namespace Vx
