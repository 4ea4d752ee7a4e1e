// Further tree passes: prune, sort, splice, group parameters, hide unused arguments,
// alpha-test emulation and expression flattening, all on the tree visitor.
#include "Renderer/shader-translator/HLSLTreePasses.hpp"

#include "Renderer/shader-translator/HLSLTreeVisitor.hpp"

namespace Vx {

namespace {

// Hides the top-level statements so that a later marking pass can reveal only what is reachable.
// It does not descend into function bodies or structs. Buffers are the one kind it enters, because
// their fields are pruned one by one.
class ResetHiddenFlagVisitor : public HLSLTreeVisitor {
public:
    void VisitTopLevelStatement(HLSLStatement* statement) override
    {
        statement->hidden = true;
        if (statement->nodeType == HLSLNodeType_Buffer) VisitBuffer(static_cast<HLSLBuffer*>(statement));
    }
    void VisitDeclaration(HLSLDeclaration* declaration) override { declaration->hidden = true; }
    void VisitArgument(HLSLArgument* argument) override { argument->hidden = false; }
};

// Walks outward from a function and clears the hidden flag on whatever it reaches: called
// functions, global declarations and user-defined structs. It relies on everything having been
// hidden beforehand, because the hidden flag also serves as its "not visited yet" mark. A global
// that is already visible is skipped along with whatever its type and initialiser refer to.
class MarkVisibleStatementsVisitor : public HLSLTreeVisitor {
public:
    explicit MarkVisibleStatementsVisitor(HLSLTree* tree_) : tree(tree_) {}

    void VisitFunction(HLSLFunction* function) override
    {
        // Cleared before the body is walked, so a call back to this function finds it visible and
        // the walk ends there instead of recursing forever.
        function->hidden = false;
        HLSLTreeVisitor::VisitFunction(function);
        if (function->forward != nullptr) VisitFunction(function->forward);
    }
    void VisitFunctionCall(HLSLFunctionCall* call) override
    {
        // The arguments belong to this call and not to the callee, so they are walked on each
        // call, even when the callee was marked earlier.
        HLSLTreeVisitor::VisitFunctionCall(call);
        if (call->function != nullptr && call->function->hidden)
            VisitFunction(const_cast<HLSLFunction*>(call->function));
    }
    void VisitIdentifierExpression(HLSLIdentifierExpression* identifier) override
    {
        // Locals and parameters need no marking of their own. Without this test, a local that
        // shares its name with a global would keep that global alive.
        if (!identifier->global) return;
        HLSLDeclaration* declaration = tree->FindGlobalDeclaration(identifier->name);
        if (declaration != nullptr && declaration->hidden) {
            declaration->hidden = false;
            // Walking the declaration itself brings in what it depends on, such as the struct that
            // is its type or other globals named in its initialiser.
            VisitDeclaration(declaration);
        }
    }
    void VisitType(HLSLType& type) override
    {
        // Built-in types have no declaration in the tree, so only user-defined ones are looked up.
        // A struct's fields are then walked in turn, which reveals structs nested inside it.
        if (type.baseType != HLSLBaseType_UserDefined) return;
        HLSLStruct* structure = tree->FindGlobalStruct(type.typeName);
        if (structure != nullptr && structure->hidden) {
            structure->hidden = false;
            VisitStruct(structure);
        }
    }

    HLSLTree* tree;
};

// Searches statements for an identifier with a given name. It does not look at the global flag, so
// any identifier of that name counts as a use and the error, if there is one, is towards keeping
// an argument.
class FindArgumentVisitor : public HLSLTreeVisitor {
public:
    explicit FindArgumentVisitor(const char* name_) : name(name_) {}

    void VisitStatements(HLSLStatement* statement) override
    {
        // The loop stops at the first statement that contains a match, since one use settles the
        // question.
        for (; statement != nullptr && !found; statement = statement->nextStatement) VisitStatement(statement);
    }
    void VisitIdentifierExpression(HLSLIdentifierExpression* identifier) override
    {
        // The name handed to the constructor must therefore come from the same string pool as the
        // tree's names. An equal string stored elsewhere would never match.
        if (identifier->name == name) found = true; // pooled names compare by pointer
    }

    bool found = false;
    const char* name;
};

void MarkEntryVisible(HLSLTree* tree, const char* entryName)
{
    // An entry point that is not in the tree marks nothing, and the caller is not told.
    HLSLFunction* entry = tree->FindFunction(entryName);
    if (entry == nullptr) return;
    MarkVisibleStatementsVisitor visitor(tree);
    visitor.VisitFunction(entry); // the return type's struct, arguments, body, definition
}

} // namespace

// Works in three steps whose order matters: hide everything, reveal what each entry point reaches,
// then reveal the buffers that hold a visible field. Nothing is unlinked; statements stay in the
// list with their hidden flag set. The second entry name may be null when only one entry point is
// wanted.
void PruneTree(HLSLTree* tree, const char* entryName0, const char* entryName1)
{
    HLSLRoot* root = tree->GetRoot();
    ResetHiddenFlagVisitor reset;
    reset.VisitRoot(root);
    MarkEntryVisible(tree, entryName0);
    if (entryName1 != nullptr) MarkEntryVisible(tree, entryName1);
    // Marking reveals a buffer's fields but not the buffer around them, so this has to run after
    // both entry points have been marked. One visible field is enough, and a buffer with none
    // stays hidden.
    for (HLSLStatement* statement = root->statement; statement != nullptr; statement = statement->nextStatement) {
        if (statement->nodeType != HLSLNodeType_Buffer) continue;
        HLSLBuffer* buffer = static_cast<HLSLBuffer*>(statement);
        for (HLSLStatement* field = buffer->field; field != nullptr; field = field->nextStatement) {
            if (!field->hidden) {
                buffer->hidden = false;
                break;
            }
        }
    }
}

// A stable bucket sort of the top-level statements: structs, then constants, then other
// declarations together with buffers, then functions, then the rest. For example, function F,
// uniform U, struct S, constant C, uniform V becomes S, C, U, V, F, with U still ahead of V. Types
// and constants thus come before the code that can use them.
void SortTree(HLSLTree* tree)
{
    HLSLRoot* root = tree->GetRoot();
    HLSLStatement* heads[5] = {};
    HLSLStatement* tails[5] = {};
    HLSLStatement* statement = root->statement;
    while (statement != nullptr) {
        // The successor is saved first because the next line cuts the link. The cut is needed so
        // that the last statement of the final group ends the list instead of pointing back into
        // the old order.
        HLSLStatement* next = statement->nextStatement;
        statement->nextStatement = nullptr;
        int group = 4;
        if (statement->nodeType == HLSLNodeType_Struct) group = 0;
        else if (statement->nodeType == HLSLNodeType_Declaration)
            group = (static_cast<HLSLDeclaration*>(statement)->type.flags & HLSLTypeFlag_Const) != 0 ? 1 : 2;
        else if (statement->nodeType == HLSLNodeType_Buffer) group = 2;
        else if (statement->nodeType == HLSLNodeType_Function) group = 3;
        if (heads[group] == nullptr) heads[group] = statement;
        else tails[group]->nextStatement = statement;
        tails[group] = statement;
        statement = next;
    }
    HLSLStatement* first = nullptr;
    HLSLStatement* last = nullptr;
    for (int group = 0; group < 5; ++group) {
        // Empty groups are passed over, so last still points to the tail of the nearest non-empty
        // group before this one. An empty tree leaves first null.
        if (heads[group] == nullptr) continue;
        if (first == nullptr) first = heads[group];
        else last->nextStatement = heads[group];
        last = tails[group];
    }
    root->statement = first;
}

// Splices an already linked chain, first to last, into the top-level list after the statement
// named before, or at the front when that is null. Only the chain's last link is written here, so
// the statements between first and last must already be joined and last must not be null.
void AddStatements(HLSLRoot* root, HLSLStatement* before, HLSLStatement* first, HLSLStatement* last)
{
    if (before == nullptr) {
        last->nextStatement = root->statement;
        root->statement = first;
    } else {
        last->nextStatement = before->nextStatement;
        before->nextStatement = first;
    }
}

void AddSingleStatement(HLSLRoot* root, HLSLStatement* before, HLSLStatement* statement)
{
    AddStatements(root, before, statement, statement);
}

namespace {

// A singly linked statement list with constant-time append. It owns nothing, since the nodes
// belong to the tree. A statement can be in only one list at a time, because the link is the
// node's own nextStatement.
struct StatementList {
    HLSLStatement* head = nullptr;
    HLSLStatement* tail = nullptr;

    void Append(HLSLStatement* statement)
    {
        // Appending cuts the statement off from whatever followed it, so a caller that is walking
        // a list must save the successor first.
        statement->nextStatement = nullptr;
        if (head == nullptr) head = statement;
        else tail->nextStatement = statement;
        tail = statement;
    }
};

// Wraps a list of declarations in a new buffer node and points each declaration back at it. The
// list must not be empty, as the buffer takes its file name and line from the first field, and it
// must hold declarations only, as the casts are unchecked.
HLSLBuffer* MakeBuffer(HLSLTree* tree, const char* name, const char* registerName, StatementList& fields)
{
    HLSLBuffer* buffer = tree->AddNode<HLSLBuffer>(fields.head->fileName, fields.head->line);
    buffer->name = tree->AddString(name);
    buffer->registerName = tree->AddString(registerName);
    buffer->field = static_cast<HLSLDeclaration*>(fields.head);
    for (HLSLStatement* field = fields.head; field != nullptr; field = field->nextStatement)
        static_cast<HLSLDeclaration*>(field)->buffer = buffer;
    return buffer;
}

} // namespace

// Moves the global declarations that are neither const nor static out of the top-level list and
// regroups them by semantic. Samplers stay loose declarations, while other values go into the
// per_item and per_pass buffers. No semantic, PER_ITEM or PER_MATERIAL means per item, and any
// other semantic apart from PER_INSTANCED_ITEM means per pass. So a float4 with no semantic lands
// in per_item at b0, and one marked PER_FRAME lands in per_pass at b1.
void GroupParameters(HLSLTree* tree)
{
    HLSLRoot* root = tree->GetRoot();
    StatementList itemSamplers, passSamplers, itemValues, passValues;
    HLSLDeclaration* instanced = nullptr;
    HLSLStatement* insertionPoint = nullptr;

    HLSLStatement* previous = nullptr;
    HLSLStatement* statement = root->statement;
    while (statement != nullptr) {
        HLSLStatement* next = statement->nextStatement;
        bool isDeclaration = statement->nodeType == HLSLNodeType_Declaration;
        HLSLDeclaration* declaration = isDeclaration ? static_cast<HLSLDeclaration*>(statement) : nullptr;
        // Tracks the last struct or constant, so the regrouped parameters are inserted after every
        // type and constant they may refer to. Neither kind is removed below, so the insertion
        // point is still in the list when it is used. It stays null if there is none, which puts
        // the parameters at the front.
        if (statement->nodeType == HLSLNodeType_Struct ||
            (isDeclaration && (declaration->type.flags & HLSLTypeFlag_Const) != 0))
            insertionPoint = statement;
        if (!isDeclaration || (declaration->type.flags & (HLSLTypeFlag_Const | HLSLTypeFlag_Static)) != 0) {
            // previous moves forward only over statements that stay. When a declaration is taken
            // out, previous keeps its place so the next removal links around it correctly.
            previous = statement;
            statement = next;
            continue;
        }
        // Take it out and split it into single declarations.
        if (previous == nullptr) root->statement = next;
        else previous->nextStatement = next;
        for (HLSLDeclaration* single = declaration; single != nullptr;) {
            // Saved before the chain is cut. Each variable of a declaration such as "float a, b;"
            // becomes a statement of its own, so the two can go to different groups.
            HLSLDeclaration* following = single->nextDeclaration;
            single->nextDeclaration = nullptr;
            // Registers written in the source are dropped here, on samplers as well as values. The
            // buffers made below get registers of their own.
            single->registerName = nullptr;
            const char* semantic = single->semantic;
            bool sampler = IsSamplerType(single->type.baseType);
            if (semantic != nullptr && String_EqualNoCase(semantic, "PER_INSTANCED_ITEM")) {
                instanced = single;
            } else if (semantic == nullptr || String_EqualNoCase(semantic, "PER_ITEM") ||
                       String_EqualNoCase(semantic, "PER_MATERIAL")) {
                (sampler ? itemSamplers : itemValues).Append(single);
            } else {
                (sampler ? passSamplers : passValues).Append(single);
            }
            single = following;
        }
        statement = next;
    }
    // Held back until the walk is over so that it comes after every other field of per_item,
    // wherever it stood in the source.
    if (instanced != nullptr) itemValues.Append(instanced);

    // The final order is item samplers, pass samplers, per_item, per_pass. A group with no members
    // adds nothing, so a shader without per-pass values gets no per_pass buffer.
    StatementList added;
    for (StatementList* samplers : {&itemSamplers, &passSamplers}) {
        for (HLSLStatement* s = samplers->head; s != nullptr;) {
            HLSLStatement* following = s->nextStatement;
            added.Append(s);
            s = following;
        }
    }
    if (itemValues.head != nullptr) added.Append(MakeBuffer(tree, "per_item", "b0", itemValues));
    if (passValues.head != nullptr) added.Append(MakeBuffer(tree, "per_pass", "b1", passValues));
    if (added.head != nullptr) AddStatements(root, insertionPoint, added.head, added.tail);
}

// Hides each argument whose name does not occur in the function's body. A write counts as a use
// just as a read does. The flag is only ever set here, so an argument hidden earlier stays hidden
// even if the body names it.
void HideUnusedArguments(HLSLFunction* function)
{
    for (HLSLArgument* argument = function->argument; argument != nullptr; argument = argument->nextArgument) {
        FindArgumentVisitor visitor(argument->name);
        visitor.VisitStatements(function->statement);
        if (!visitor.found) argument->hidden = true;
    }
}

// Puts "if (alpha < alphaRef) discard;" in front of the return statements in the function's own
// statement list. With alphaRef 0.5, an alpha of 0.3 is discarded and one of exactly 0.5 is kept.
// A missing entry function counts as success with nothing to do. A return with no value, or of a
// type other than Float or Float4, gives false, and tests already inserted ahead of earlier
// returns remain in the tree.
bool EmulateAlphaTest(HLSLTree* tree, const char* entryName, float alphaRef)
{
    HLSLFunction* function = tree->FindFunction(entryName);
    if (function == nullptr) return true;
    // Holds the address of the link that leads to the current statement, so a test can be inserted
    // ahead of a return without a special case for the first statement.
    HLSLStatement** link = &function->statement;
    while (*link != nullptr) {
        HLSLStatement* statement = *link;
        if (statement->nodeType != HLSLNodeType_ReturnStatement) {
            link = &statement->nextStatement;
            continue;
        }
        HLSLReturnStatement* returnStatement = static_cast<HLSLReturnStatement*>(statement);
        HLSLExpression* value = returnStatement->expression;
        if (value == nullptr) return false;
        const char* fileName = statement->fileName;
        int line = statement->line;
        HLSLExpression* alpha = nullptr;
        if (value->expressionType.baseType == HLSLBaseType_Float) {
            alpha = value;
        } else if (value->expressionType.baseType == HLSLBaseType_Float4) {
            // For a four-component result the tested value is a new ".a" access on the returned
            // expression. The access shares that expression's node with the return statement, so a
            // later change to the node affects both.
            HLSLMemberAccess* access = tree->AddNode<HLSLMemberAccess>(fileName, line);
            access->object = value;
            access->field = tree->AddString("a");
            access->swizzle = true;
            access->expressionType.baseType = HLSLBaseType_Float;
            alpha = access;
        } else {
            return false;
        }
        HLSLLiteralExpression* reference = tree->AddNode<HLSLLiteralExpression>(fileName, line);
        reference->type = HLSLBaseType_Float;
        reference->fValue = alphaRef;
        reference->expressionType.baseType = HLSLBaseType_Float;
        reference->expressionType.flags = HLSLTypeFlag_Const;
        HLSLBinaryExpression* less = tree->AddNode<HLSLBinaryExpression>(fileName, line);
        less->binaryOp = HLSLBinaryOp_Less;
        less->expression1 = alpha;
        less->expression2 = reference;
        less->expressionType.baseType = HLSLBaseType_Bool;
        HLSLIfStatement* test = tree->AddNode<HLSLIfStatement>(fileName, line);
        test->condition = less;
        test->statement = tree->AddNode<HLSLDiscardStatement>(fileName, line);
        test->nextStatement = statement;
        *link = test;
        // Steps past the return and not past the new test. Continuing from the test would reach
        // the same return again and insert tests without end.
        link = &statement->nextStatement;
    }
    return true;
}

// Tells whether a call with output arguments sits inside a larger expression, where it has to be
// moved to a statement of its own. The level is the nesting depth: 0 means the expression is a
// whole statement, and callers pass 1 when its value is used. So with f taking an output argument,
// "f(y);" gives false at level 0, while "a = f(y);" gives true because the right side is checked
// at level 1. A null expression gives false.
bool NeedsFlattening(HLSLExpression* expression, int level)
{
    // Call arguments and constructor arguments are chained through nextExpression, so one call on
    // the first of them checks the siblings too.
    for (; expression != nullptr; expression = expression->nextExpression) {
        switch (expression->nodeType) {
        case HLSLNodeType_UnaryExpression:
            if (NeedsFlattening(static_cast<HLSLUnaryExpression*>(expression)->expression, level + 1)) return true;
            break;
        case HLSLNodeType_BinaryExpression: {
            HLSLBinaryExpression* binary = static_cast<HLSLBinaryExpression*>(expression);
            if (IsAssignOp(binary->binaryOp)) {
                // Only the right side of an assignment is examined, which matches Flatten, where
                // the left side is kept as written.
                if (NeedsFlattening(binary->expression2, level + 1)) return true;
            } else if (NeedsFlattening(binary->expression1, level + 1) ||
                       NeedsFlattening(binary->expression2, level + 1)) {
                return true;
            }
            break;
        }
        case HLSLNodeType_ConditionalExpression: {
            HLSLConditionalExpression* conditional = static_cast<HLSLConditionalExpression*>(expression);
            if (NeedsFlattening(conditional->condition, level + 1) ||
                NeedsFlattening(conditional->trueExpression, level + 1) ||
                NeedsFlattening(conditional->falseExpression, level + 1))
                return true;
            break;
        }
        case HLSLNodeType_CastingExpression:
            if (NeedsFlattening(static_cast<HLSLCastingExpression*>(expression)->expression, level + 1)) return true;
            break;
        case HLSLNodeType_LiteralExpression:
        case HLSLNodeType_IdentifierExpression: break;
        case HLSLNodeType_ConstructorExpression:
            if (NeedsFlattening(static_cast<HLSLConstructorExpression*>(expression)->argument, level + 1)) return true;
            break;
        case HLSLNodeType_MemberAccess: ++level; break; // its object is not looked into
        case HLSLNodeType_ArrayAccess: {
            HLSLArrayAccess* access = static_cast<HLSLArrayAccess*>(expression);
            if (NeedsFlattening(access->array, level + 1) || NeedsFlattening(access->index, level + 1)) return true;
            break;
        }
        case HLSLNodeType_FunctionCall: {
            HLSLFunctionCall* call = static_cast<HLSLFunctionCall*>(expression);
            // A call at level 0 already is a statement of its own, so it passes even with output
            // arguments, but its arguments are still checked one level down.
            if (call->function != nullptr && call->function->numOutputArguments > 0 && level > 0) return true;
            if (NeedsFlattening(call->argument, level + 1)) return true;
            break;
        }
        default: return false;
        }
    }
    return false;
}

namespace {

// Rewrites statements inside functions so that calls with output arguments run as separate
// statements whose results are held in temporaries. The visit methods find the statements and
// Flatten builds the replacements. They work together through statement_pointer, which must hold
// the link to the statement being visited whenever a replacement is made.
class ExpressionFlattener : public HLSLTreeVisitor {
public:
    explicit ExpressionFlattener(HLSLTree* tree) : m_tree(tree) {}

    void VisitFunction(HLSLFunction* function) override
    {
        current_function = function;
        // Saved and restored because VisitStatements leaves statement_pointer null when it
        // finishes. The nested statement visitors do the same, as the enclosing loop reads
        // statement_pointer again right after they return.
        HLSLStatement** saved = statement_pointer;
        statement_pointer = &function->statement;
        VisitStatements(function->statement);
        statement_pointer = saved;
        current_function = nullptr;
    }

    // statement_pointer is the link to the first statement; each visit may replace the
    // statement and leaves statement_pointer at the link to the last one it put there.
    void VisitStatements(HLSLStatement* first) override
    {
        // Rewriting is possible only when statement_pointer leads to this very list. Otherwise the
        // list is walked by the base visitor, and the checks in the visit methods leave its
        // statements as they are.
        if (statement_pointer == nullptr || *statement_pointer != first) {
            HLSLTreeVisitor::VisitStatements(first);
            return;
        }
        HLSLStatement** link = statement_pointer;
        while (*link != nullptr) {
            statement_pointer = link;
            VisitStatement(*link);
            // Read through statement_pointer and not through link, because the visit may have put
            // several statements here. This goes on after the last of them and skips the new
            // temporaries, which would otherwise be tested again: "tmp0 = f(y)" itself counts as
            // needing flattening at level 1.
            link = &(*statement_pointer)->nextStatement;
        }
        statement_pointer = nullptr;
    }

    void VisitDeclaration(HLSLDeclaration* declaration) override
    {
        // Global declarations have no statement list in which to place temporaries, so they are
        // left alone. A declaration without an initialiser passes a null expression and needs
        // nothing.
        if (current_function == nullptr || statement_pointer == nullptr || *statement_pointer != declaration ||
            !NeedsFlattening(declaration->assignment, 1))
            return;
        StatementList list;
        declaration->assignment = Flatten(declaration->assignment, list, true);
        Splice(list, declaration, declaration);
    }

    void VisitExpressionStatement(HLSLExpressionStatement* statement) override
    {
        // Level 0, because the value of an expression statement is not used. A plain call with
        // output arguments is therefore left as it is.
        if (current_function == nullptr || statement_pointer == nullptr || *statement_pointer != statement ||
            !NeedsFlattening(statement->expression, 0))
            return;
        StatementList list;
        Flatten(statement->expression, list, false);
        if (list.head == nullptr) return;
        // The original statement is dropped, since the list already ends with its rewritten form.
        // Its successor is attached before the incoming link is redirected, so the rest of the
        // body stays connected.
        list.tail->nextStatement = statement->nextStatement;
        *statement_pointer = list.head;
        statement_pointer = LinkTo(list.tail);
    }

    void VisitReturnStatement(HLSLReturnStatement* statement) override
    {
        // Level 1, because the returned value is used: "return f(y);" becomes a temporary holding
        // f(y) followed by a return of that temporary.
        if (current_function == nullptr || statement_pointer == nullptr || *statement_pointer != statement ||
            !NeedsFlattening(statement->expression, 1))
            return;
        StatementList list;
        statement->expression = Flatten(statement->expression, list, true);
        Splice(list, statement, statement);
    }

    void VisitIfStatement(HLSLIfStatement* statement) override
    {
        HLSLStatement** saved = statement_pointer;
        statement_pointer = &statement->statement;
        VisitStatements(statement->statement);
        if (statement->elseStatement != nullptr) {
            // Set again for the else branch, because walking the first branch has left
            // statement_pointer null.
            statement_pointer = &statement->elseStatement;
            VisitStatements(statement->elseStatement);
        }
        statement_pointer = saved;
    }

    void VisitForStatement(HLSLForStatement* statement) override
    {
        HLSLStatement** saved = statement_pointer;
        statement_pointer = &statement->statement;
        VisitStatements(statement->statement);
        statement_pointer = saved;
    }

    void VisitWhileStatement(HLSLWhileStatement* statement) override
    {
        HLSLStatement** saved = statement_pointer;
        statement_pointer = &statement->statement;
        VisitStatements(statement->statement);
        statement_pointer = saved;
    }

    void VisitBlockStatement(HLSLBlockStatement* statement) override
    {
        HLSLStatement** saved = statement_pointer;
        statement_pointer = &statement->statement;
        VisitStatements(statement->statement);
        statement_pointer = saved;
    }

private:
    // The list goes in front of statement, which stays in place as the last of them.
    void Splice(StatementList& list, HLSLStatement* statement, HLSLStatement* last)
    {
        if (list.head == nullptr) return;
        // The list is joined to the statement before the incoming link is redirected. LinkTo walks
        // from that link and could not reach the statement if either step were missing.
        list.tail->nextStatement = statement;
        *statement_pointer = list.head;
        statement_pointer = LinkTo(last);
    }

    // The link whose target is statement, searched from statement_pointer.
    HLSLStatement** LinkTo(HLSLStatement* statement)
    {
        // The statement must be reachable from statement_pointer, as the loop has no check for the
        // end of the list.
        HLSLStatement** link = statement_pointer;
        while (*link != statement) link = &(*link)->nextStatement;
        return link;
    }

    // Appends to list the statements that compute expression, in evaluation order, and returns an
    // identifier for the result, or null when no result is wanted. For "a = b + f(y);" the list
    // becomes tmp0 = b, tmp1 = f(y), tmp2 = tmp0 + tmp1, a = tmp2. Copying b into tmp0 first keeps
    // its value from before the call, even if f changes b through its output argument.
    HLSLExpression* Flatten(HLSLExpression* expression, StatementList& list, bool wantResult)
    {
        // An expression with siblings is not rebuilt, because the new node does not carry
        // nextExpression and the rest of the chain would be lost.
        if (NeedsFlattening(expression, wantResult ? 1 : 0) && expression->nextExpression == nullptr) {
            if (expression->nodeType == HLSLNodeType_UnaryExpression) {
                HLSLUnaryExpression* unary = static_cast<HLSLUnaryExpression*>(expression);
                HLSLUnaryExpression* rebuilt = m_tree->AddNode<HLSLUnaryExpression>(unary->fileName, unary->line);
                rebuilt->unaryOp = unary->unaryOp;
                rebuilt->expressionType = unary->expressionType;
                rebuilt->expression = Flatten(unary->expression, list, true);
                expression = rebuilt;
            } else if (expression->nodeType == HLSLNodeType_BinaryExpression) {
                HLSLBinaryExpression* binary = static_cast<HLSLBinaryExpression*>(expression);
                HLSLBinaryExpression* rebuilt = m_tree->AddNode<HLSLBinaryExpression>(binary->fileName, binary->line);
                rebuilt->binaryOp = binary->binaryOp;
                rebuilt->expressionType = binary->expressionType;
                rebuilt->expression1 =
                    IsAssignOp(binary->binaryOp) ? binary->expression1 : Flatten(binary->expression1, list, true);
                rebuilt->expression2 = Flatten(binary->expression2, list, true);
                expression = rebuilt;
            }
            // A call whose own arguments are flat is taken as it is; other forms are kept.
        }
        if (!wantResult) {
            HLSLExpressionStatement* statement =
                m_tree->AddNode<HLSLExpressionStatement>(expression->fileName, expression->line);
            statement->expression = expression;
            list.Append(statement);
            return nullptr;
        }
        // A void value cannot be stored in a variable, so the expression itself is returned and
        // nothing is added to the list.
        if (expression->expressionType.baseType == HLSLBaseType_Void) return expression;
        HLSLDeclaration* temporary = m_tree->AddNode<HLSLDeclaration>(expression->fileName, expression->line);
        temporary->name = m_tree->AddStringFormat("tmp%d", tmp_index++);
        temporary->type = expression->expressionType;
        // The type is copied from the expression, which may be flagged const, as a literal can be.
        // The temporary is an ordinary local that may hold a runtime value, so the flag is
        // removed.
        temporary->type.flags &= ~HLSLTypeFlag_Const;
        temporary->assignment = expression;
        list.Append(temporary);
        HLSLIdentifierExpression* identifier =
            m_tree->AddNode<HLSLIdentifierExpression>(expression->fileName, expression->line);
        identifier->name = temporary->name;
        identifier->expressionType = temporary->type;
        return identifier;
    }

    HLSLTree* m_tree;
    // Not reset between functions, so the numbers go on rising through the whole tree and two
    // temporaries from one run never share a name.
    int tmp_index = 0;
    // The address of the link to the statement being visited, or null when no list is being
    // rewritten. After a replacement it holds the link to the last statement put there.
    HLSLStatement** statement_pointer = nullptr;
    HLSLFunction* current_function = nullptr;
};

} // namespace

// Changes the tree in place. Each run creates a new flattener, so the numbering of temporaries
// starts at tmp0 every time.
void FlattenExpressions(HLSLTree* tree)
{
    ExpressionFlattener flattener(tree);
    flattener.VisitRoot(tree->GetRoot());
}

} // namespace Vx
