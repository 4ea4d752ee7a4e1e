// Default walks of the tree visitor: every child in source order, except where an order
// is fixed (the right side of nothing here; the conditional visits its false part first).
#include "Renderer/shader-translator/HLSLTreeVisitor.hpp"

namespace Vx {

// Walks the syntax tree by mutual virtual calls: a list method steps through siblings, a
// dispatcher reads nodeType and casts, and the method for that kind visits the children. Because
// the calls are virtual, an override is reached at whatever depth its node stands, and an override
// that leaves out the base call ends the descent there. The visitor holds no state, so what a pass
// gathers lives in the pass. Types are handed over by reference, which lets a pass rewrite them in
// place.
void HLSLTreeVisitor::VisitType(HLSLType&) {}

void HLSLTreeVisitor::VisitRoot(HLSLRoot* root)
{
    // The link is read after the visit, so a statement spliced in behind the current one is
    // visited too, and the current node must outlive its own visit.
    for (HLSLStatement* statement = root->statement; statement != nullptr; statement = statement->nextStatement)
        VisitTopLevelStatement(statement);
}

void HLSLTreeVisitor::VisitTopLevelStatement(HLSLStatement* node)
{
    // The casts have no run-time check, so nodeType has to match the object's real class. A new
    // kind needs a case here before an override for it is called.
    switch (node->nodeType) {
    case HLSLNodeType_Declaration: VisitDeclaration(static_cast<HLSLDeclaration*>(node)); break;
    case HLSLNodeType_Struct: VisitStruct(static_cast<HLSLStruct*>(node)); break;
    case HLSLNodeType_Buffer: VisitBuffer(static_cast<HLSLBuffer*>(node)); break;
    case HLSLNodeType_Function: VisitFunction(static_cast<HLSLFunction*>(node)); break;
    case HLSLNodeType_Technique: VisitTechnique(static_cast<HLSLTechnique*>(node)); break;
    case HLSLNodeType_Pipeline: VisitPipeline(static_cast<HLSLPipeline*>(node)); break;
    default: break;
    }
}

// Null counts as an empty list, which is why function, loop and block bodies are passed in without
// a test.
void HLSLTreeVisitor::VisitStatements(HLSLStatement* statement)
{
    for (; statement != nullptr; statement = statement->nextStatement) VisitStatement(statement);
}

void HLSLTreeVisitor::VisitStatement(HLSLStatement* node)
{
    // Structs, buffers and functions have no case here, so they are visited only from the top
    // level. Unlike the list walk, this needs a node that is not null.
    switch (node->nodeType) {
    case HLSLNodeType_Declaration: VisitDeclaration(static_cast<HLSLDeclaration*>(node)); break;
    case HLSLNodeType_ExpressionStatement: VisitExpressionStatement(static_cast<HLSLExpressionStatement*>(node)); break;
    case HLSLNodeType_ReturnStatement: VisitReturnStatement(static_cast<HLSLReturnStatement*>(node)); break;
    case HLSLNodeType_DiscardStatement: VisitDiscardStatement(static_cast<HLSLDiscardStatement*>(node)); break;
    case HLSLNodeType_BreakStatement: VisitBreakStatement(static_cast<HLSLBreakStatement*>(node)); break;
    case HLSLNodeType_ContinueStatement: VisitContinueStatement(static_cast<HLSLContinueStatement*>(node)); break;
    case HLSLNodeType_IfStatement: VisitIfStatement(static_cast<HLSLIfStatement*>(node)); break;
    case HLSLNodeType_ForStatement: VisitForStatement(static_cast<HLSLForStatement*>(node)); break;
    case HLSLNodeType_WhileStatement: VisitWhileStatement(static_cast<HLSLWhileStatement*>(node)); break;
    case HLSLNodeType_BlockStatement: VisitBlockStatement(static_cast<HLSLBlockStatement*>(node)); break;
    default: break;
    }
}

void HLSLTreeVisitor::VisitDeclaration(HLSLDeclaration* node)
{
    VisitType(node->type);
    // An array's initialiser is a list: every element is visited.
    for (HLSLExpression* e = node->assignment; e != nullptr; e = e->nextExpression) VisitExpression(e);
    // In "float a = 1, b = 2;" the visit of a leads to the visit of b. An override that calls this
    // base must not also loop over nextDeclaration, or later names are met more than once.
    if (node->nextDeclaration != nullptr) VisitDeclaration(node->nextDeclaration);
}

void HLSLTreeVisitor::VisitStruct(HLSLStruct* node)
{
    for (HLSLStructField* field = node->field; field != nullptr; field = field->nextField) VisitStructField(field);
}

void HLSLTreeVisitor::VisitStructField(HLSLStructField* node) { VisitType(node->type); }

void HLSLTreeVisitor::VisitBuffer(HLSLBuffer* node)
{
    // Fields arrive at the same method as globals and locals; a pass that must tell them apart has
    // to override the buffer visit.
    for (HLSLStatement* field = node->field; field != nullptr; field = field->nextStatement)
        if (field->nodeType == HLSLNodeType_Declaration) VisitDeclaration(static_cast<HLSLDeclaration*>(field));
}

// Arguments come before the body, so a pass that records them knows each one when the body's uses
// turn up. A function without statements still has its signature visited.
void HLSLTreeVisitor::VisitFunction(HLSLFunction* node)
{
    VisitType(node->returnType);
    for (HLSLArgument* argument = node->argument; argument != nullptr; argument = argument->nextArgument)
        VisitArgument(argument);
    VisitStatements(node->statement);
}

void HLSLTreeVisitor::VisitArgument(HLSLArgument* node)
{
    VisitType(node->type);
    if (node->defaultValue != nullptr) VisitExpression(node->defaultValue);
}

void HLSLTreeVisitor::VisitExpressionStatement(HLSLExpressionStatement* node)
{
    // VisitExpression reads its node at once, so callers holding an optional expression test it
    // first.
    if (node->expression != nullptr) VisitExpression(node->expression);
}

// Handles one expression and leaves nextExpression alone, since siblings belong to whoever owns
// the list. For f(a, b) the call's visit steps from a to b; following the link here as well would
// visit b twice.
void HLSLTreeVisitor::VisitExpression(HLSLExpression* node)
{
    VisitType(node->expressionType);
    switch (node->nodeType) {
    case HLSLNodeType_UnaryExpression: VisitUnaryExpression(static_cast<HLSLUnaryExpression*>(node)); break;
    case HLSLNodeType_BinaryExpression: VisitBinaryExpression(static_cast<HLSLBinaryExpression*>(node)); break;
    case HLSLNodeType_ConditionalExpression:
        VisitConditionalExpression(static_cast<HLSLConditionalExpression*>(node));
        break;
    case HLSLNodeType_CastingExpression: VisitCastingExpression(static_cast<HLSLCastingExpression*>(node)); break;
    case HLSLNodeType_LiteralExpression: VisitLiteralExpression(static_cast<HLSLLiteralExpression*>(node)); break;
    case HLSLNodeType_IdentifierExpression:
        VisitIdentifierExpression(static_cast<HLSLIdentifierExpression*>(node));
        break;
    case HLSLNodeType_ConstructorExpression:
        VisitConstructorExpression(static_cast<HLSLConstructorExpression*>(node));
        break;
    case HLSLNodeType_MemberAccess: VisitMemberAccess(static_cast<HLSLMemberAccess*>(node)); break;
    case HLSLNodeType_ArrayAccess: VisitArrayAccess(static_cast<HLSLArrayAccess*>(node)); break;
    case HLSLNodeType_FunctionCall: VisitFunctionCall(static_cast<HLSLFunctionCall*>(node)); break;
    // A sampler state is dispatched as an expression, so one held in a declaration's assignment is
    // reached through this case.
    case HLSLNodeType_SamplerState: VisitSamplerState(static_cast<HLSLSamplerState*>(node)); break;
    default: break;
    }
}

void HLSLTreeVisitor::VisitReturnStatement(HLSLReturnStatement* node)
{
    if (node->expression != nullptr) VisitExpression(node->expression);
}

void HLSLTreeVisitor::VisitDiscardStatement(HLSLDiscardStatement*) {}
void HLSLTreeVisitor::VisitBreakStatement(HLSLBreakStatement*) {}
void HLSLTreeVisitor::VisitContinueStatement(HLSLContinueStatement*) {}

void HLSLTreeVisitor::VisitIfStatement(HLSLIfStatement* node)
{
    if (node->condition != nullptr) VisitExpression(node->condition);
    VisitStatements(node->statement);
    // An override of VisitStatements is called for the first branch even when that is empty, but
    // for the else branch only when there is one.
    if (node->elseStatement != nullptr) VisitStatements(node->elseStatement);
}

void HLSLTreeVisitor::VisitForStatement(HLSLForStatement* node)
{
    // Either form of initialisation may be absent, as may the condition and the increment, so "for
    // (;;)" goes straight to the body.
    if (node->initialization != nullptr) VisitDeclaration(node->initialization);
    if (node->initializationWithoutType != nullptr) VisitExpression(node->initializationWithoutType);
    if (node->condition != nullptr) VisitExpression(node->condition);
    // The increment is visited ahead of the body although it runs after it. A pass that depends on
    // execution order has to override this method.
    if (node->increment != nullptr) VisitExpression(node->increment);
    VisitStatements(node->statement);
}

void HLSLTreeVisitor::VisitWhileStatement(HLSLWhileStatement* node)
{
    if (node->condition != nullptr) VisitExpression(node->condition);
    VisitStatements(node->statement);
}

// Nothing marks the start or end of the block, so a pass that tracks scopes must override this.
void HLSLTreeVisitor::VisitBlockStatement(HLSLBlockStatement* node) { VisitStatements(node->statement); }

void HLSLTreeVisitor::VisitUnaryExpression(HLSLUnaryExpression* node)
{
    if (node->expression != nullptr) VisitExpression(node->expression);
}

void HLSLTreeVisitor::VisitBinaryExpression(HLSLBinaryExpression* node)
{
    if (node->expression1 != nullptr) VisitExpression(node->expression1);
    if (node->expression2 != nullptr) VisitExpression(node->expression2);
}

// For c ? t : f the visits run c, f, t, so whatever a pass numbers or collects on first meeting
// gets f before t.
void HLSLTreeVisitor::VisitConditionalExpression(HLSLConditionalExpression* node)
{
    if (node->condition != nullptr) VisitExpression(node->condition);
    if (node->falseExpression != nullptr) VisitExpression(node->falseExpression);
    if (node->trueExpression != nullptr) VisitExpression(node->trueExpression);
}

void HLSLTreeVisitor::VisitCastingExpression(HLSLCastingExpression* node)
{
    // This is the type written in the cast. VisitExpression has already visited the node's
    // expressionType, so a pass that counts types sees two visits for one cast.
    VisitType(node->type);
    if (node->expression != nullptr) VisitExpression(node->expression);
}

void HLSLTreeVisitor::VisitLiteralExpression(HLSLLiteralExpression*) {}
// A leaf: the declaration behind the name is not looked up, so a pass that needs it must resolve
// it itself.
void HLSLTreeVisitor::VisitIdentifierExpression(HLSLIdentifierExpression*) {}

void HLSLTreeVisitor::VisitConstructorExpression(HLSLConstructorExpression* node)
{
    for (HLSLExpression* argument = node->argument; argument != nullptr; argument = argument->nextExpression)
        VisitExpression(argument);
}

void HLSLTreeVisitor::VisitMemberAccess(HLSLMemberAccess* node)
{
    if (node->object != nullptr) VisitExpression(node->object);
}

void HLSLTreeVisitor::VisitArrayAccess(HLSLArrayAccess* node)
{
    if (node->array != nullptr) VisitExpression(node->array);
    if (node->index != nullptr) VisitExpression(node->index);
}

// Only the arguments are walked. The called function is not entered, so recursion between shader
// functions cannot trap the walk, and a pass that needs the callees must follow them itself.
void HLSLTreeVisitor::VisitFunctionCall(HLSLFunctionCall* node)
{
    for (HLSLExpression* argument = node->argument; argument != nullptr; argument = argument->nextExpression)
        VisitExpression(argument);
}

// Sampler states and technique passes both end here, so one override catches the assignments of
// both.
void HLSLTreeVisitor::VisitStateAssignment(HLSLStateAssignment*) {}

void HLSLTreeVisitor::VisitSamplerState(HLSLSamplerState* node)
{
    for (HLSLStateAssignment* state = node->stateAssignments; state != nullptr; state = state->nextStateAssignment)
        VisitStateAssignment(state);
}

void HLSLTreeVisitor::VisitPass(HLSLPass* node)
{
    for (HLSLStateAssignment* state = node->stateAssignments; state != nullptr; state = state->nextStateAssignment)
        VisitStateAssignment(state);
}

void HLSLTreeVisitor::VisitTechnique(HLSLTechnique* node)
{
    for (HLSLPass* pass = node->passes; pass != nullptr; pass = pass->nextPass) VisitPass(pass);
}

// Nothing inside a pipeline is walked by default; its state assignments do not reach
// VisitStateAssignment.
void HLSLTreeVisitor::VisitPipeline(HLSLPipeline*) {}

// Filters the top level itself, so overrides of VisitRoot and VisitTopLevelStatement are bypassed.
// Hidden functions are not filtered out.
void HLSLTreeVisitor::VisitFunctions(HLSLRoot* root)
{
    for (HLSLStatement* statement = root->statement; statement != nullptr; statement = statement->nextStatement)
        if (statement->nodeType == HLSLNodeType_Function) VisitFunction(static_cast<HLSLFunction*>(statement));
}

// Covers loose declarations only; fields inside buffers are passed over.
void HLSLTreeVisitor::VisitParameters(HLSLRoot* root)
{
    for (HLSLStatement* statement = root->statement; statement != nullptr; statement = statement->nextStatement)
        if (statement->nodeType == HLSLNodeType_Declaration) VisitDeclaration(static_cast<HLSLDeclaration*>(statement));
}

// Keeps just the base types, in argument order, so calls that differ only in their values give
// equal forms. For example float2x2(a, b) with two float2 arguments gives float2x2 with {float2,
// float2}. A null firstArgument gives an empty list.
matrixCtor matrixCtorBuilder(const HLSLType& type, HLSLExpression* firstArgument)
{
    matrixCtor form;
    form.matrixType = type.baseType;
    for (HLSLExpression* argument = firstArgument; argument != nullptr; argument = argument->nextExpression)
        form.argumentTypes.push_back(argument->expressionType.baseType);
    return form;
}

} // namespace Vx
