// The three tree passes the GLSL generator runs on every translation: which helper
// functions are called, local copies of uniforms that a function writes, and the matrix
// constructor forms the output must define.
#include <map>
#include <set>
#include <string>

#include "Renderer/shader-translator/HLSLTreeVisitor.hpp"

namespace Vx {

namespace {

class NeedsFunctionVisitor : public HLSLTreeVisitor {
public:
    explicit NeedsFunctionVisitor(const char* name_) : name(name_) {}

    void VisitTopLevelStatement(HLSLStatement* node) override
    {
        if (!node->hidden) HLSLTreeVisitor::VisitTopLevelStatement(node);
    }
    void VisitFunctionCall(HLSLFunctionCall* node) override
    {
        result = result || (node->function != nullptr && String_Equal(name, node->function->name));
        HLSLTreeVisitor::VisitFunctionCall(node);
    }

    const char* name;
    bool result = false;
};

// Collects the global uniforms named anywhere under the left side of an assignment.
// Only identifiers that resolve to a global count, so a local or parameter that shadows
// a uniform's name is never taken for it.
class AssignedUniformsVisitor : public HLSLTreeVisitor {
public:
    explicit AssignedUniformsVisitor(const std::map<std::string, HLSLDeclaration*>& uniforms_) : uniforms(uniforms_) {}

    void VisitBinaryExpression(HLSLBinaryExpression* node) override
    {
        if (node->expression2 != nullptr) VisitExpression(node->expression2);
        bool outer = withinAssignment;
        if (IsAssignOp(node->binaryOp)) withinAssignment = true;
        if (node->expression1 != nullptr) VisitExpression(node->expression1);
        withinAssignment = outer;
    }
    void VisitIdentifierExpression(HLSLIdentifierExpression* node) override
    {
        if (withinAssignment && node->global && uniforms.count(node->name) != 0) assigned.insert(node->name);
    }

    const std::map<std::string, HLSLDeclaration*>& uniforms;
    std::set<std::string> assigned;
    bool withinAssignment = false;
};

// Points every global use of a replaced uniform at its copy.
class RenameUniformsVisitor : public HLSLTreeVisitor {
public:
    RenameUniformsVisitor(HLSLTree* tree_, const std::map<std::string, std::string>& replaced_)
        : tree(tree_), replaced(replaced_)
    {
    }
    void VisitIdentifierExpression(HLSLIdentifierExpression* node) override
    {
        if (!node->global) return;
        auto found = replaced.find(node->name);
        if (found == replaced.end()) return;
        node->name = tree->AddString(found->second.c_str());
        node->global = false; // now the function's local copy
    }

    HLSLTree* tree;
    const std::map<std::string, std::string>& replaced;
};

// A function that writes a uniform reads and writes a local copy of it everywhere in its
// body, so a loop that reads the uniform before writing it sees its own earlier writes.
class ReplaceUniformsAssignmentsVisitor : public HLSLTreeVisitor {
public:
    explicit ReplaceUniformsAssignmentsVisitor(HLSLTree* tree_) : tree(tree_) {}

    void VisitDeclaration(HLSLDeclaration* node) override
    {
        HLSLTreeVisitor::VisitDeclaration(node);
        if ((node->type.flags & HLSLTypeFlag_Uniform) != 0 && node->name != nullptr) uniforms[node->name] = node;
    }

    void VisitFunction(HLSLFunction* node) override
    {
        uniformsReplaced.clear();
        AssignedUniformsVisitor assigned(uniforms);
        assigned.VisitFunction(node);
        for (const std::string& name : assigned.assigned) {
            std::string copy = "new" + name;
            while (tree->GetContainsString(copy.c_str())) copy = "new" + copy;
            tree->AddString(copy.c_str()); // reserve it against the next uniform's choice
            uniformsReplaced[name] = copy;
        }
        if (uniformsReplaced.empty()) return;
        RenameUniformsVisitor rename(tree, uniformsReplaced);
        rename.VisitFunction(node);

        for (const auto& entry : uniformsReplaced) {
            HLSLDeclaration* uniform = uniforms[entry.first];
            HLSLDeclaration* copy = tree->AddNode<HLSLDeclaration>(node->fileName, node->line);
            copy->name = tree->AddString(entry.second.c_str());
            copy->type = uniform->type;
            HLSLIdentifierExpression* source = tree->AddNode<HLSLIdentifierExpression>(node->fileName, node->line);
            source->name = uniform->name;
            source->expressionType = uniform->type;
            source->global = true;
            copy->assignment = source;
            copy->nextStatement = node->statement;
            node->statement = copy;
        }
    }

    HLSLTree* tree;
    std::map<std::string, HLSLDeclaration*> uniforms;
    std::map<std::string, std::string> uniformsReplaced;
};

bool HasMatrixArgument(const matrixCtor& form)
{
    for (HLSLBaseType type : form.argumentTypes)
        if (IsMatrixType(type)) return true;
    return false;
}

class EnumerateMatrixCtorsVisitor : public HLSLTreeVisitor {
public:
    void Add(const matrixCtor& form)
    {
        for (const matrixCtor& known : matrixCtorsNeeded)
            if (known == form) return;
        matrixCtorsNeeded.push_back(form);
    }

    void VisitDeclaration(HLSLDeclaration* node) override
    {
        if (IsMatrixType(node->type.baseType) && (node->type.flags & HLSLTypeFlag_Uniform) == 0) {
            matrixCtor form = matrixCtorBuilder(node->type, node->assignment);
            if (!HasMatrixArgument(form)) Add(form);
        }
        HLSLTreeVisitor::VisitDeclaration(node);
    }
    void VisitConstructorExpression(HLSLConstructorExpression* node) override
    {
        if (IsMatrixType(node->expressionType.baseType)) Add(matrixCtorBuilder(node->expressionType, node->argument));
        HLSLTreeVisitor::VisitConstructorExpression(node);
    }

    std::vector<matrixCtor> matrixCtorsNeeded;
};

} // namespace

bool HLSLTree::NeedsFunction(const char* name)
{
    if (!GetContainsString(name)) return false;
    NeedsFunctionVisitor visitor(name);
    visitor.VisitRoot(GetRoot());
    return visitor.result;
}

bool HLSLTree::ReplaceUniformsAssignments()
{
    ReplaceUniformsAssignmentsVisitor visitor(this);
    visitor.VisitRoot(GetRoot());
    return true;
}

void HLSLTree::EnumerateMatrixCtorsNeeded(std::vector<matrixCtor>& matrixCtors)
{
    EnumerateMatrixCtorsVisitor visitor;
    visitor.VisitRoot(GetRoot());
    matrixCtors = visitor.matrixCtorsNeeded;
}

} // namespace Vx
