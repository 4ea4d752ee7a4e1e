// Shared by the parser tests: parse a text and print its expressions as s-expressions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Renderer/shader-translator/HLSLParser.hpp"
#include "Renderer/shader-translator/HLSLTree.hpp"

namespace parsertest {

// One parse with everything it owns; printed holds what the parser wrote on stdout.
struct Parsed {
    // The tree is built on a pointer to this allocator, so it is declared first: members are
    // destroyed in reverse order, and the tree goes before the allocator. It also needs a fixed
    // address, which is why Parse hands the record out on the heap.
    Vx::Allocator allocator;
    std::unique_ptr<Vx::HLSLTree> tree;
    bool ok = false;
    std::string printed;
};

// The parser itself lives only for this call; the tree and its allocator travel on in the result,
// so expressions found in the tree are valid as long as the returned pointer is kept. A failed
// parse still returns a record, with ok false and the messages in printed.
inline std::unique_ptr<Parsed> Parse(const std::string& text, const char* fileName = "test.fx")
{
    auto parsed = std::make_unique<Parsed>();
    parsed->tree = std::make_unique<Vx::HLSLTree>(&parsed->allocator);
    Vx::HLSLParser parser(&parsed->allocator, parsed->tree.get());
    // GoogleTest allows one stdout capture at a time, so a caller must not have its own running
    // here.
    testing::internal::CaptureStdout();
    parsed->ok = parser.Parse(fileName, text.c_str(), text.size());
    parsed->printed = testing::internal::GetCapturedStdout();
    return parsed;
}

inline std::string TypeName(const Vx::HLSLType& type)
{
    // User-defined types leave before the description table and the array suffix, so an array of
    // struct S prints as S while an array of float prints as float[].
    if (type.baseType == Vx::HLSLBaseType_UserDefined) return type.typeName ? type.typeName : "?";
    const char* name = Vx::baseTypeDescriptions[type.baseType].typeName;
    std::string text = name ? name : "?";
    if (type.array) text += "[]";
    return text;
}

inline const char* BinaryOpText(Vx::HLSLBinaryOp op)
{
    // Indexed directly by the enum value: the 21 texts must stand in the order of HLSLBinaryOp,
    // and a new operator needs its text at the same position.
    static const char* const texts[] = {"&&", "||", "+",  "-",  "*", "/", "%",  "<",  ">",  "<=", ">=",
                                        "==", "!=", "&",  "|",  "^", "=", "+=", "-=", "*=", "/="};
    return texts[op];
}

inline const char* UnaryOpText(Vx::HLSLUnaryOp op)
{
    // Also in enum order. The words neg and pos keep a sign apart from the binary - and +, and the
    // prefixes tell ++a from a++.
    static const char* const texts[] = {"neg", "pos", "!", "pre++", "pre--", "post++", "post--", "~"};
    return texts[op];
}

// (op a b) forms; with types, every node is followed by ":" and its type.
inline std::string Shape(const Vx::HLSLExpression* e, bool types = false)
{
    using namespace Vx;
    // A missing child or a null result of StatementExpression prints as a word, so a test can
    // compare it like any other shape.
    if (e == nullptr) return "null";
    std::string s;
    switch (e->nodeType) {
    case HLSLNodeType_BinaryExpression: {
        auto b = static_cast<const HLSLBinaryExpression*>(e);
        // Nesting shows precedence: a + b * c comes out as (+ a (* b c)), and (a + b) * c as (* (+
        // a b) c).
        s = std::string("(") + BinaryOpText(b->binaryOp) + " " + Shape(b->expression1, types) + " " +
            Shape(b->expression2, types) + ")";
        break;
    }
    case HLSLNodeType_UnaryExpression: {
        auto u = static_cast<const HLSLUnaryExpression*>(e);
        s = std::string("(") + UnaryOpText(u->unaryOp) + " " + Shape(u->expression, types) + ")";
        break;
    }
    case HLSLNodeType_ConditionalExpression: {
        auto c = static_cast<const HLSLConditionalExpression*>(e);
        s = "(? " + Shape(c->condition, types) + " " + Shape(c->trueExpression, types) + " " +
            Shape(c->falseExpression, types) + ")";
        break;
    }
    case HLSLNodeType_CastingExpression: {
        auto c = static_cast<const HLSLCastingExpression*>(e);
        s = "(cast " + TypeName(c->type) + " " + Shape(c->expression, types) + ")";
        break;
    }
    case HLSLNodeType_LiteralExpression: {
        auto l = static_cast<const HLSLLiteralExpression*>(e);
        // The literal's own type says which value member is filled; whatever is neither bool nor
        // int is read as a float.
        if (l->type == HLSLBaseType_Bool) s = l->bValue ? "true" : "false";
        else if (l->type == HLSLBaseType_Int) s = std::to_string(l->iValue);
        else {
            char buffer[32];
            std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(l->fValue));
            s = buffer;
            // %g drops a zero fraction, so 1.0 would look like the integer 1; the suffix makes it
            // 1.0. Texts such as 0.5 or 1e+10 already show they are floats and stay as they are.
            if (s.find_first_of(".e") == std::string::npos) s += ".0";
        }
        break;
    }
    case HLSLNodeType_IdentifierExpression: s = static_cast<const HLSLIdentifierExpression*>(e)->name; break;
    case HLSLNodeType_ConstructorExpression: {
        auto c = static_cast<const HLSLConstructorExpression*>(e);
        s = "(" + TypeName(c->type);
        // Arguments form a list through nextExpression. Shape never follows that link itself, so
        // each argument is printed once, in source order.
        for (const HLSLExpression* a = c->argument; a != nullptr; a = a->nextExpression) s += " " + Shape(a, types);
        s += ")";
        break;
    }
    case HLSLNodeType_MemberAccess: {
        auto m = static_cast<const HLSLMemberAccess*>(e);
        s = "(. " + Shape(m->object, types) + " " + m->field + ")";
        break;
    }
    case HLSLNodeType_ArrayAccess: {
        auto a = static_cast<const HLSLArrayAccess*>(e);
        s = "([] " + Shape(a->array, types) + " " + Shape(a->index, types) + ")";
        break;
    }
    case HLSLNodeType_FunctionCall: {
        auto c = static_cast<const HLSLFunctionCall*>(e);
        s = std::string("(call ") + c->function->name;
        for (const HLSLExpression* a = c->argument; a != nullptr; a = a->nextExpression) s += " " + Shape(a, types);
        s += ")";
        break;
    }
    default: s = "<node " + std::to_string(e->nodeType) + ">"; break;
    }
    // The null case has returned by now and gets no type. With types, a sum of two floats reads (+
    // a:float b:float):float.
    if (types) s += ":" + TypeName(e->expressionType);
    return s;
}

// The function of the tree's root named name.
inline const Vx::HLSLFunction* FindFunction(const Parsed& parsed, const char* name)
{
    return parsed.tree->FindFunction(name);
}

// The expression of the index-th statement (expression statements, returns and the
// first initialiser of declarations) in the body of function name.
inline const Vx::HLSLExpression* StatementExpression(const Parsed& parsed, const char* function, int index)
{
    using namespace Vx;
    const HLSLFunction* f = parsed.tree->FindFunction(function);
    if (f == nullptr) return nullptr;
    const HLSLStatement* s = f->statement;
    // Counts from 0 over the top-level statements of every kind, including those without an
    // expression to return; running past the end yields null.
    for (int i = 0; i < index && s != nullptr; ++i) s = s->nextStatement;
    if (s == nullptr) return nullptr;
    switch (s->nodeType) {
    case HLSLNodeType_ExpressionStatement: return static_cast<const HLSLExpressionStatement*>(s)->expression;
    case HLSLNodeType_ReturnStatement: return static_cast<const HLSLReturnStatement*>(s)->expression;
    case HLSLNodeType_Declaration: return static_cast<const HLSLDeclaration*>(s)->assignment;
    default: return nullptr;
    }
}

} // namespace parsertest
