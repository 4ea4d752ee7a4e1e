// Parser: token helpers, the top level (structs, buffers, functions, globals), local
// declarations with their initialisers, statements and the scope stack of variables.
#include <cstring>

#include "Renderer/shader-translator/HLSLIntrinsics.hpp"
#include "Renderer/shader-translator/HLSLParser.hpp"
#include "Renderer/shader-translator/HLSLTreeVisitor.hpp"

namespace Vx {

namespace {

// The functions the calls of a tree resolve to.
class CallsVisitor : public HLSLTreeVisitor {
public:
    // Records the resolved callee by pointer, the same identity m_functions holds, so
    // CheckDeclaredFunctions can look its functions up directly. Overloads that share a name stay
    // apart.
    void VisitFunctionCall(HLSLFunctionCall* node) override
    {
        called.insert(node->function);
        // The base visit goes on into the call's arguments. Without it the inner call of f(g(x))
        // would be missed.
        HLSLTreeVisitor::VisitFunctionCall(node);
    }
    std::unordered_set<const HLSLFunction*> called;
};

// Walks the sibling chain in a loop and recurses only into nested bodies. It asks whether a return
// occurs anywhere, not whether every path reaches one: "if (x > 0) return 1;" alone is enough for
// true. A null statement, such as an empty body or an absent else, gives false.
bool ContainsReturn(const HLSLStatement* statement)
{
    for (; statement != nullptr; statement = statement->nextStatement) {
        switch (statement->nodeType) {
        case HLSLNodeType_ReturnStatement: return true;
        case HLSLNodeType_BlockStatement:
            if (ContainsReturn(static_cast<const HLSLBlockStatement*>(statement)->statement)) return true;
            break;
        case HLSLNodeType_IfStatement: {
            const HLSLIfStatement* ifStatement = static_cast<const HLSLIfStatement*>(statement);
            if (ContainsReturn(ifStatement->statement) || ContainsReturn(ifStatement->elseStatement)) return true;
            break;
        }
        case HLSLNodeType_ForStatement:
            if (ContainsReturn(static_cast<const HLSLForStatement*>(statement)->statement)) return true;
            break;
        case HLSLNodeType_WhileStatement:
            if (ContainsReturn(static_cast<const HLSLWhileStatement*>(statement)->statement)) return true;
            break;
        default: break;
        }
    }
    return false;
}

// These words reach the parser as plain identifiers, so they can also name variables. The callers
// decide from the context which of the two is meant.
bool IsInterpolationWord(const char* word)
{
    return String_Equal(word, "linear") || String_Equal(word, "centroid") || String_Equal(word, "nointerpolation") ||
           String_Equal(word, "noperspective") || String_Equal(word, "sample");
}

} // namespace

// ---------------------------------------------------------------------------------------
// Tokens

bool HLSLParser::Accept(int token)
{
    // The token is consumed only on a match. On false the stream is untouched, so callers can try
    // one alternative after another.
    if (m_tokenizer.GetToken() != token) return false;
    m_tokenizer.Next();
    return true;
}

// Matches a word that the tokenizer delivers as an identifier rather than as a keyword token of
// its own.
bool HLSLParser::Accept(const char* word)
{
    if (m_tokenizer.GetToken() != HLSLToken_Identifier || !String_Equal(word, m_tokenizer.GetIdentifier())) return false;
    m_tokenizer.Next();
    return true;
}

bool HLSLParser::Expect(int token)
{
    if (Accept(token)) return true;
    char want[HLSLTokenizer::s_maxIdentifier];
    char near[HLSLTokenizer::s_maxIdentifier];
    // Two different lookups: the static one names the token that was wanted, the member one names
    // the token the stream stands on.
    HLSLTokenizer::GetTokenName(token, want);
    m_tokenizer.GetTokenName(near);
    m_tokenizer.Error("Syntax error: expected '%s' near '%s'", want, near);
    return false;
}

bool HLSLParser::Expect(const char* word)
{
    if (Accept(word)) return true;
    char near[HLSLTokenizer::s_maxIdentifier];
    m_tokenizer.GetTokenName(near);
    m_tokenizer.Error("Syntax error: expected '%s' near '%s'", word, near);
    return false;
}

bool HLSLParser::AcceptIdentifier(const char*& name)
{
    if (m_tokenizer.GetToken() != HLSLToken_Identifier) return false;
    // The text is copied into the tree's strings before Next() moves the tokenizer on, so the name
    // no longer depends on the tokenizer's current token.
    name = m_tree->AddString(m_tokenizer.GetIdentifier());
    m_tokenizer.Next();
    return true;
}

bool HLSLParser::ExpectIdentifier(const char*& name)
{
    if (AcceptIdentifier(name)) return true;
    char near[HLSLTokenizer::s_maxIdentifier];
    m_tokenizer.GetTokenName(near);
    m_tokenizer.Error("Syntax error: expected identifier near '%s'", near);
    // A failed call still gives the name a value, so no caller is left with a null or stale
    // pointer from here.
    name = "";
    return false;
}

// On false both the stream and value are left as they were. AcceptInt follows the same rule.
bool HLSLParser::AcceptFloat(float& value)
{
    if (m_tokenizer.GetToken() != HLSLToken_FloatLiteral) return false;
    value = m_tokenizer.GetFloat();
    m_tokenizer.Next();
    return true;
}

bool HLSLParser::AcceptInt(int& value)
{
    if (m_tokenizer.GetToken() != HLSLToken_IntLiteral) return false;
    value = m_tokenizer.GetInt();
    m_tokenizer.Next();
    return true;
}

// Loops that run up to a closing token call this on each pass, so that an unclosed block is
// reported by the closer it lacks rather than by whatever rule fails next. Returns true only when
// the input has ended, with the error already raised.
bool HLSLParser::CheckForUnexpectedEndOfStream(int endToken)
{
    if (m_tokenizer.GetToken() != HLSLToken_EndOfStream) return false;
    char want[HLSLTokenizer::s_maxIdentifier];
    HLSLTokenizer::GetTokenName(endToken, want);
    m_tokenizer.Next();
    m_tokenizer.Error("Unexpected end of file while looking for '%s'", want);
    return true;
}

int HLSLParser::GetLineNumber() const { return m_tokenizer.GetLineNumber(); }

// The name goes into the tree's strings because nodes keep the pointer.
const char* HLSLParser::GetFileName() { return m_tree->AddString(m_tokenizer.GetFileName()); }

// Looks one token past the current one without consuming anything.
bool HLSLParser::NextTokenStartsType() const
{
    // The lookahead runs on a copy of the tokenizer, so the real position does not move.
    HLSLTokenizer next = m_tokenizer;
    next.Next();
    int token = next.GetToken();
    // A range test over the token enum: it holds only while the type tokens stay contiguous from
    // Float to Sampler2DArray. A type token added outside that range would not be recognised here.
    if (token >= HLSLToken_Float && token <= HLSLToken_Sampler2DArray) return true;
    if (token == HLSLToken_Const || token == HLSLToken_Static || token == HLSLToken_Uniform || token == HLSLToken_Inline)
        return true;
    if (token != HLSLToken_Identifier) return false;
    // Another interpolation word counts as a start too, so modifiers can be stacked. In "linear
    // centroid float2 uv" the word after "linear" is "centroid", and the word after that is a
    // type.
    return IsInterpolationWord(next.GetIdentifier()) || FindUserDefinedType(next.GetIdentifier()) != nullptr;
}

// Bounds the recursion of the parser, so deeply nested input ends in an error instead of
// exhausting the call stack. A failed call has not raised the counter, so LeaveNesting belongs
// only after a successful one.
bool HLSLParser::EnterNesting()
{
    if (m_nesting >= s_maxNestingDepth) {
        m_tokenizer.Error("Nesting too deep (more than %d levels)", s_maxNestingDepth);
        return false;
    }
    ++m_nesting;
    return true;
}

// ---------------------------------------------------------------------------------------
// Top level

bool HLSLParser::Parse(const char* fileName, const char* text, size_t length)
{
    ResetTokenizer(fileName, text, length);
    m_nesting = 0;
    HLSLRoot* root = m_tree->GetRoot();
    // Starts from the end of what the root already holds, so parsing into a tree that has
    // statements appends to them.
    HLSLStatement* last = root->statement;
    while (last != nullptr && last->nextStatement != nullptr) last = last->nextStatement;

    while (m_tokenizer.GetToken() != HLSLToken_EndOfStream) {
        HLSLStatement* statement = nullptr;
        if (!ParseTopLevel(statement)) return false;
        // Null stands for input that adds no node, such as a lone ";" or a repeated forward
        // declaration.
        if (statement == nullptr) continue;
        if (last == nullptr) root->statement = statement;
        else last->nextStatement = statement;
        // The tail is searched for again because a statement may arrive with others already
        // chained behind it. Linking at its head would cut those off.
        last = statement;
        while (last->nextStatement != nullptr) last = last->nextStatement;
    }
    // The error flag is tested as well, since the tokenizer may have raised an error without any
    // rule returning false. The check of functions has to wait for the whole text, because a
    // definition may follow its calls.
    return !m_tokenizer.HasError() && CheckDeclaredFunctions();
}

bool HLSLParser::CheckDeclaredFunctions()
{
    // A function declared but never defined: a call to it could not link; otherwise its
    // declaration is left out of the output. One walk of the tree finds every call.
    std::vector<HLSLFunction*> undefined;
    for (int i = 0; i < m_functions.GetSize(); ++i) {
        HLSLFunction* function = m_functions[i];
        // A function counts as defined if it has a body, if a later definition is linked through
        // forward, or if it is in m_definedFunctions. The last covers "void f() {}", whose
        // statement pointer stays null.
        bool defined = function->statement != nullptr || function->forward != nullptr ||
                       m_definedFunctions.count(function) != 0;
        if (!defined) undefined.push_back(function);
    }
    if (undefined.empty()) return true;
    CallsVisitor calls;
    calls.VisitRoot(m_tree->GetRoot());
    for (HLSLFunction* function : undefined) {
        if (calls.called.count(function) != 0) {
            m_tokenizer.Error("Function '%s' is called but never defined", function->name);
            return false;
        }
        // Reached only by functions without a call. The node stays in the tree and is merely
        // flagged.
        function->hidden = true;
    }
    return true;
}

// Handles one top-level item. Structs, buffers and globals need a closing ";", while functions and
// the technique, pipeline and stage blocks return before that check. If nothing matches, statement
// is null and Expect(';') either takes a lone ";" or reports the stray token.
bool HLSLParser::ParseTopLevel(HLSLStatement*& statement)
{
    HLSLAttribute* attributes = nullptr;
    if (!ParseAttributeBlock(attributes)) return false;

    // Taken before the keyword is consumed, so the node gets the position where the item starts,
    // after its attributes.
    const char* fileName = GetFileName();
    int line = GetLineNumber();

    if (Accept(HLSLToken_Struct)) {
        if (!ParseStruct(statement, fileName, line)) return false;
    } else if (Accept(HLSLToken_CBuffer) || Accept(HLSLToken_TBuffer)) {
        if (!ParseBuffer(statement, fileName, line)) return false;
    } else {
        bool found = false;
        bool isFunction = false;
        if (!ParseFunctionOrGlobals(statement, attributes, found, isFunction)) return false;
        // A function has already been given its attributes, and statement may be null here for a
        // repeated declaration.
        if (isFunction) return true;
        if (!found) {
            ParseResult result = ParseTechnique(statement);
            // Each further form is tried only if the one before reported NotHere. A Failed result
            // stops the search at once.
            if (result == ParseResult_NotHere) result = ParsePipeline(statement);
            if (result == ParseResult_NotHere) result = ParseStage(statement);
            if (result == ParseResult_Failed) return false;
            if (result == ParseResult_Parsed) {
                if (statement != nullptr) statement->attributes = attributes;
                return true;
            }
        }
    }
    if (statement != nullptr) statement->attributes = attributes;
    return Expect(';');
}

bool HLSLParser::ParseStruct(HLSLStatement*& statement, const char* fileName, int line)
{
    const char* name = nullptr;
    if (!ExpectIdentifier(name)) return false;
    if (FindUserDefinedType(name) != nullptr) {
        m_tokenizer.Error("struct %s already defined", name);
        return false;
    }
    if (!Expect('{')) return false;

    HLSLStruct* structure = m_tree->AddNode<HLSLStruct>(fileName, line);
    structure->name = name;
    // Registered before the fields are read, so the name is already known as a type inside the
    // braces.
    m_userTypes.PushBack(structure);
    // The key is a view that does not own its characters. It relies on name pointing into the
    // tree's strings, which have to live as long as the index.
    m_userTypeIndex.emplace(std::string_view(name), structure);
    // Created even if the struct turns out to have no fields. The key type is a pointer, so
    // lookups go by address and need names that come from the tree's strings.
    std::unordered_map<const char*, HLSLStructField*>& fields = m_fieldIndex[structure];

    HLSLStructField* lastField = nullptr;
    while (!Accept('}')) {
        if (CheckForUnexpectedEndOfStream('}')) return false;
        HLSLStructField* field = nullptr;
        if (!ParseFieldDeclaration(field)) return false;
        if (lastField == nullptr) structure->field = field;
        else lastField->nextField = field;
        lastField = field;
        fields.emplace(field->name, field); // the first of two equal names is the one found
    }
    statement = structure;
    return true;
}

bool HLSLParser::ParseBuffer(HLSLStatement*& statement, const char* fileName, int line)
{
    HLSLBuffer* buffer = m_tree->AddNode<HLSLBuffer>(fileName, line);
    // The name is optional: with "cbuffer {" nothing is consumed and buffer->name keeps its
    // initial value.
    AcceptIdentifier(buffer->name);
    if (Accept(':')) {
        if (!Expect(HLSLToken_Register) || !Expect('(') || !ExpectIdentifier(buffer->registerName) || !Expect(')'))
            return false;
    }
    if (!Expect('{')) return false;

    HLSLDeclaration* lastField = nullptr;
    while (!Accept('}')) {
        if (CheckForUnexpectedEndOfStream('}')) return false;
        HLSLDeclaration* field = nullptr;
        if (!ParseDeclaration(field)) {
            m_tokenizer.Error("Expected variable declaration");
            return false;
        }
        // No scope is opened for the braces, so buffer members land among the globals and are
        // found by their bare name from any function.
        DeclareVariable(field->name, field->type);
        field->buffer = buffer;
        // Fields are chained through nextStatement, because nextDeclaration already links the
        // names of one comma list.
        if (lastField == nullptr) buffer->field = field;
        else lastField->nextStatement = field;
        lastField = field;
        if (!Expect(';')) return false;
    }
    statement = buffer;
    return true;
}

// A function and a global both begin with a type and a name; only the "(" after them tells which
// it is. If no type is present, found is false and the result is true unless an error was raised,
// which lets the caller try other forms.
bool HLSLParser::ParseFunctionOrGlobals(HLSLStatement*& statement, HLSLAttribute* attributes, bool& found,
                                        bool& isFunction)
{
    const char* fileName = GetFileName();
    int line = GetLineNumber();
    HLSLType type;
    found = AcceptType(true, type);
    if (!found) return !m_tokenizer.HasError();

    const char* name = nullptr;
    if (!ExpectIdentifier(name)) return false;

    if (Accept('(')) {
        isFunction = true;
        HLSLFunction* function = m_tree->AddNode<HLSLFunction>(fileName, line);
        function->name = name;
        // Only the base type and type name are copied. Modifiers read with the type, such as
        // static, do not become part of the return type that FindFunction compares.
        function->returnType.baseType = type.baseType;
        function->returnType.typeName = type.typeName;
        function->attributes = attributes;

        // Opened before the parameters so that they share one scope with the body, for which
        // ParseBlock opens none. A body variable that repeats a parameter's name is therefore
        // rejected.
        BeginScope();
        if (!ParseArgumentList(function->argument, function->numArguments, function->numOutputArguments)) return false;
        // Looked up before this function is added, or it would find itself.
        HLSLFunction* declaration = FindFunction(function);

        if (Accept(';')) {
            // A forward declaration; one of an already known signature adds nothing.
            if (declaration == nullptr) {
                AddFunction(function);
                statement = function;
            }
            // Drops the parameters of the declaration, so their names do not stay visible to what
            // follows.
            EndScope();
            return true;
        }
        if (Accept(':') && !ExpectIdentifier(function->semantic)) return false;

        if (declaration != nullptr) {
            bool defined = declaration->statement != nullptr || m_definedFunctions.count(declaration) != 0;
            if (declaration->forward != nullptr || defined) {
                m_tokenizer.Error("Duplicate function definition");
                return false;
            }
            // The definition hangs on the declaration and is not added to the index. Calls before
            // and after it thus resolve to the same node, the declaration.
            declaration->forward = function;
        } else {
            // Added before the body is parsed, so the function can call itself.
            AddFunction(function);
        }
        if (!Expect('{')) return false;
        // Marks the body as present even if it yields no statement, which keeps a second "void f()
        // {}" a duplicate.
        m_definedFunctions.insert(function);
        if (!ParseBlock(function->statement, function->returnType)) return false;
        if (function->returnType.baseType != HLSLBaseType_Void && !ContainsReturn(function->statement)) {
            m_tokenizer.Error("Function '%s' never returns a value", function->name);
            return false;
        }
        EndScope();
        statement = function;
        return true;
    }

    HLSLDeclaration* first = nullptr;
    HLSLDeclaration* last = nullptr;
    for (;;) {
        HLSLDeclaration* declaration = m_tree->AddNode<HLSLDeclaration>(fileName, line);
        declaration->name = name;
        // Each name gets its own copy of the type. In "float a, b[4];" only b becomes an array.
        declaration->type = type;
        if (!ParseArrayPart(declaration->type, true)) return false;
        if (Accept(':')) {
            if (Accept(HLSLToken_Register)) {
                if (!Expect('(') || !ExpectIdentifier(declaration->registerName) || !Expect(')')) return false;
            } else if (!ExpectIdentifier(declaration->semantic)) {
                return false;
            }
        }
        // Declared before its initialiser, which may name it.
        DeclareVariable(name, declaration->type);
        if (!ParseDeclarationAssignment(declaration)) return false;
        if (last == nullptr) first = declaration;
        else last->nextDeclaration = declaration;
        last = declaration;
        if (!Accept(',')) break;
        if (!ExpectIdentifier(name)) return false;
    }
    // HLSL's globals are uniforms unless static: without an initialiser (the shader cannot
    // give them a value) they are declared as such. Initialised ones keep their form.
    bool initialised = false;
    for (HLSLDeclaration* d = first; d != nullptr; d = d->nextDeclaration) initialised = initialised || d->assignment;
    // The flag is set on each declaration's own copy of the type, so the whole list is walked.
    // "float a, b;" marks both names.
    if (!initialised && (type.flags & (HLSLTypeFlag_Static | HLSLTypeFlag_Const)) == 0)
        for (HLSLDeclaration* d = first; d != nullptr; d = d->nextDeclaration) d->type.flags |= HLSLTypeFlag_Uniform;
    statement = first;
    return true;
}

bool HLSLParser::ParseAttributeBlock(HLSLAttribute*& attribute)
{
    // Points at the pointer to fill next, so the first attribute and later ones are linked the
    // same way. Anything already in the list is kept and skipped.
    HLSLAttribute** link = &attribute;
    while (*link != nullptr) link = &(*link)->nextAttribute;
    while (Accept('[')) {
        // One pair of brackets may hold several attributes, and several pairs may follow each
        // other. "[unroll][branch]" and "[unroll, branch]" give the same chain of two nodes.
        if (!ParseAttributeList(*link)) return false;
        if (!Expect(']')) return false;
        while (*link != nullptr) link = &(*link)->nextAttribute;
    }
    return !m_tokenizer.HasError();
}

bool HLSLParser::ParseAttributeList(HLSLAttribute*& attribute)
{
    const char* fileName = GetFileName();
    int line = GetLineNumber();
    HLSLAttribute** link = &attribute;
    do {
        const char* name = nullptr;
        if (!ExpectIdentifier(name)) return false;
        HLSLAttribute* node = m_tree->AddNode<HLSLAttribute>(fileName, line);
        // A name outside these four still gets a node, with the attribute type it was created
        // with.
        if (String_Equal(name, "unroll")) node->attributeType = HLSLAttributeType_Unroll;
        else if (String_Equal(name, "flatten")) node->attributeType = HLSLAttributeType_Flatten;
        else if (String_Equal(name, "branch")) node->attributeType = HLSLAttributeType_Branch;
        else if (String_Equal(name, "nofastmath")) node->attributeType = HLSLAttributeType_NoFastMath;
        *link = node;
        link = &node->nextAttribute;
    } while (Accept(','));
    return true;
}

// ---------------------------------------------------------------------------------------
// Declarations

bool HLSLParser::ParseFieldDeclaration(HLSLStructField*& field)
{
    field = m_tree->AddNode<HLSLStructField>(GetFileName(), GetLineNumber());
    // Struct fields may not leave the array size open, unlike parameters, globals and locals.
    if (!ExpectDeclaration(false, field->type, field->name)) return false;
    if (Accept(':') && !ExpectIdentifier(field->semantic)) return false;
    return Expect(';');
}

// Optional: without "[" the type is unchanged and the result is true. For "x[]" array is true and
// arraySize stays null, while for "x[4]" arraySize holds the expression, not a computed number.
bool HLSLParser::ParseArrayPart(HLSLType& type, bool allowUnsized)
{
    if (!Accept('[')) return true;
    type.array = true;
    type.arraySize = nullptr;
    // Without unsized arrays a "]" at once is taken all the same and the size is required.
    if (Accept(']') && allowUnsized) return true;
    return ParseExpression(type.arraySize) && Expect(']');
}

// A false result has two meanings: no type starts here, or an error was raised. Callers that want
// to try an expression next must ask the tokenizer's HasError() to tell them apart.
bool HLSLParser::ParseDeclaration(HLSLDeclaration*& declaration)
{
    const char* fileName = GetFileName();
    int line = GetLineNumber();
    HLSLType type;
    if (!AcceptType(false, type)) return false;

    HLSLDeclaration* first = nullptr;
    HLSLDeclaration* last = nullptr;
    do {
        const char* name = nullptr;
        if (!ExpectIdentifier(name)) return false;
        HLSLDeclaration* node = m_tree->AddNode<HLSLDeclaration>(fileName, line);
        node->name = name;
        node->type = type; // the array part belongs to this name only
        if (!ParseArrayPart(node->type, true)) return false;
        // Declared with its array part already known and before the initialiser is read, so the
        // initialiser sees the finished type.
        if (!DeclareLocalVariable(name, node->type)) return false;
        if (!ParseDeclarationAssignment(node)) return false;
        if (last == nullptr) first = node;
        else last->nextDeclaration = node;
        last = node;
    } while (Accept(','));
    declaration = first;
    return true;
}

bool HLSLParser::ParseDeclarationAssignment(HLSLDeclaration* declaration)
{
    if (!Accept('=')) return true;
    // An array accepts only a braced list. Other types may use one too, so "float3 v = {1, 2, 3}"
    // stores the three expressions as a chain starting at assignment.
    if (declaration->type.array || m_tokenizer.GetToken() == '{') {
        if (!Expect('{')) return false;
        HLSLExpression* last = nullptr;
        return ParseInitializerList(declaration->type, declaration->assignment, last, 0);
    }
    if (IsSamplerType(declaration->type.baseType)) return ParseSamplerState(declaration->assignment);
    // An initialiser converts to the declared type as an assigned value does.
    return ParseExpression(declaration->assignment) &&
           CheckTypeCast(declaration->assignment->expressionType, declaration->type);
}

// Reads up to and including the closing brace; the opening one has been consumed by the caller.
// Lists inside a non-array are flattened: "{{1, 2}, 3}" becomes 1, 2, 3. For an array each inner
// list becomes one constructor: "float2 a[2] = {{1, 2}, {3, 4}}" becomes float2(1, 2), float2(3,
// 4).
bool HLSLParser::ParseInitializerList(const HLSLType& type, HLSLExpression*& first, HLSLExpression*& last, int depth)
{
    if (!EnterNesting()) return false;
    HLSLType elementType = type;
    elementType.array = false;
    elementType.arraySize = nullptr;
    int count = 0;
    bool ok = true;
    while (ok && !Accept('}')) {
        if (CheckForUnexpectedEndOfStream('}')) {
            // Failures leave the loop through ok and break instead of returning, so that
            // LeaveNesting() below is always reached.
            ok = false;
            break;
        }
        if (count > 0) {
            if (!Expect(',')) {
                ok = false;
                break;
            }
            // Allows a comma after the last element, as in "{1, 2,}".
            if (Accept('}')) break;
        }
        const char* fileName = GetFileName();
        int line = GetLineNumber();
        if (Accept('{')) {
            HLSLExpression* innerFirst = nullptr;
            HLSLExpression* innerLast = nullptr;
            // The inner list is read with the array part removed, so braces one level further down
            // are flattened into the element's arguments.
            ok = ParseInitializerList(elementType, innerFirst, innerLast, depth + 1);
            if (!ok) break;
            if (type.array) {
                // One element of the array written as a list: its element type's constructor.
                HLSLConstructorExpression* constructor = m_tree->AddNode<HLSLConstructorExpression>(fileName, line);
                constructor->type.baseType = elementType.baseType;
                constructor->type.typeName = elementType.typeName;
                constructor->expressionType = constructor->type;
                constructor->expressionType.flags = HLSLTypeFlag_Const;
                constructor->argument = innerFirst;
                if (!TakeListDepth(constructor, innerFirst)) {
                    ok = false;
                    break;
                }
                // The constructor replaces the whole inner chain, so it is both head and tail of
                // what gets linked below.
                innerFirst = innerLast = constructor;
            }
            // An empty inner list of a non-array adds no node, yet it still counts as an element
            // and needs a comma after it.
            if (innerFirst != nullptr) {
                if (last == nullptr) first = innerFirst;
                else last->nextExpression = innerFirst;
                last = innerLast;
            }
        } else {
            HLSLExpression* expression = nullptr;
            ok = ParseExpression(expression);
            if (!ok) break;
            if (last == nullptr) first = expression;
            else last->nextExpression = expression;
            last = expression;
        }
        ++count;
    }
    LeaveNesting();
    return ok;
}

// Starts after the "(" and consumes the ")". The parameters are declared in the scope the caller
// has opened, so two with the same name are an error.
bool HLSLParser::ParseArgumentList(HLSLArgument*& firstArgument, int& numArguments, int& numOutputArguments)
{
    const char* fileName = GetFileName();
    int line = GetLineNumber();
    numArguments = 0;
    numOutputArguments = 0;
    HLSLArgument* last = nullptr;
    while (!Accept(')')) {
        if (CheckForUnexpectedEndOfStream(')')) return false;
        if (numArguments > 0 && !Expect(',')) return false;

        HLSLArgument* argument = m_tree->AddNode<HLSLArgument>(fileName, line);
        if (Accept(HLSLToken_Uniform)) argument->modifier = HLSLArgumentModifier_Uniform;
        else if (Accept(HLSLToken_In)) argument->modifier = HLSLArgumentModifier_In;
        else if (Accept(HLSLToken_Out)) argument->modifier = HLSLArgumentModifier_Out;
        else if (Accept(HLSLToken_InOut)) argument->modifier = HLSLArgumentModifier_Inout;
        else if (Accept(HLSLToken_Const)) argument->modifier = HLSLArgumentModifier_Const;

        if (!ExpectDeclaration(true, argument->type, argument->name)) return false;
        if (!DeclareLocalVariable(argument->name, argument->type)) return false;
        if (Accept(':') && !ExpectIdentifier(argument->semantic)) return false;
        // Parsed after the parameter is declared, so its own name and those of earlier parameters
        // are known in the default value.
        if (Accept('=') && !ParseExpression(argument->defaultValue)) return false;

        if (last == nullptr) firstArgument = argument;
        else last->nextArgument = argument;
        last = argument;
        ++numArguments;
        // Only out and inout count here. "f(float a, out float b, inout float c)" gives 3
        // arguments and 2 outputs.
        if (argument->modifier == HLSLArgumentModifier_Out || argument->modifier == HLSLArgumentModifier_Inout)
            ++numOutputArguments;
    }
    return true;
}

bool HLSLParser::AcceptDeclaration(bool allowUnsizedArray, HLSLType& type, const char*& name)
{
    if (!AcceptType(false, type)) return false;
    if (!ExpectIdentifier(name)) return false;
    return ParseArrayPart(type, allowUnsizedArray);
}

bool HLSLParser::ExpectDeclaration(bool allowUnsizedArray, HLSLType& type, const char*& name)
{
    if (AcceptDeclaration(allowUnsizedArray, type, name)) return true;
    m_tokenizer.Error("Expected declaration");
    return false;
}

// Takes one modifier per call and returns true if it consumed one. "inline" is consumed as well
// but leaves flags unchanged.
bool HLSLParser::AcceptTypeModifier(int& flags)
{
    if (Accept(HLSLToken_Const)) flags |= HLSLTypeFlag_Const;
    else if (Accept(HLSLToken_Static)) flags |= HLSLTypeFlag_Static;
    else if (Accept(HLSLToken_Uniform)) flags |= HLSLTypeFlag_Uniform;
    else if (!Accept(HLSLToken_Inline)) return false;
    return true;
}

bool HLSLParser::AcceptInterpolationModifier(int& flags)
{
    if (m_tokenizer.GetToken() != HLSLToken_Identifier) return false;
    const char* word = m_tokenizer.GetIdentifier();
    int flag = 0;
    if (String_Equal(word, "linear")) flag = HLSLTypeFlag_Linear;
    else if (String_Equal(word, "centroid")) flag = HLSLTypeFlag_Centroid;
    else if (String_Equal(word, "nointerpolation")) flag = HLSLTypeFlag_NoInterpolation;
    else if (String_Equal(word, "noperspective")) flag = HLSLTypeFlag_NoPerspective;
    else if (String_Equal(word, "sample")) flag = HLSLTypeFlag_Sample;
    // Only a modifier in front of a type; elsewhere the word is an ordinary name.
    if (flag == 0 || !NextTokenStartsType()) return false;
    m_tokenizer.Next();
    flags |= flag;
    return true;
}

// ---------------------------------------------------------------------------------------
// Statements

bool HLSLParser::ParseBlock(HLSLStatement*& firstStatement, const HLSLType& returnType)
{
    HLSLStatement* last = nullptr;
    while (!Accept('}')) {
        if (CheckForUnexpectedEndOfStream('}')) return false;
        HLSLStatement* statement = nullptr;
        if (!ParseStatement(statement, returnType)) return false;
        // An empty statement ";" produces no node.
        if (statement == nullptr) continue;
        if (last == nullptr) firstStatement = statement;
        else last->nextStatement = statement;
        last = statement;
        while (last->nextStatement != nullptr) last = last->nextStatement;
    }
    return true;
}

bool HLSLParser::ParseStatementOrBlock(HLSLStatement*& firstStatement, const HLSLType& returnType, bool scoped)
{
    if (scoped) BeginScope();
    bool ok = Accept('{') ? ParseBlock(firstStatement, returnType) : ParseStatement(firstStatement, returnType);
    // After a failure the scope stays open, since the error ends the whole parse.
    if (scoped && ok) EndScope();
    return ok;
}

// Wraps the body so that its many return paths all pass LeaveNesting() once.
bool HLSLParser::ParseStatement(HLSLStatement*& statement, const HLSLType& returnType)
{
    if (!EnterNesting()) return false;
    bool ok = ParseStatementBody(statement, returnType);
    LeaveNesting();
    return ok;
}

bool HLSLParser::ParseStatementBody(HLSLStatement*& statement, const HLSLType& returnType)
{
    const char* fileName = GetFileName();
    int line = GetLineNumber();
    // Leaves statement null, which ParseBlock skips and ContainsReturn treats as holding no
    // return.
    if (Accept(';')) return true;

    HLSLAttribute* attributes = nullptr;
    if (!ParseAttributeBlock(attributes)) return false;

    if (Accept(HLSLToken_If)) {
        HLSLIfStatement* ifStatement = m_tree->AddNode<HLSLIfStatement>(fileName, line);
        ifStatement->attributes = attributes;
        if (!Expect('(') || !ParseExpression(ifStatement->condition) || !Expect(')')) return false;
        statement = ifStatement;
        if (!ParseStatementOrBlock(ifStatement->statement, returnType)) return false;
        // "else if" needs no rule of its own: the second if is simply the statement of the else
        // branch.
        if (Accept(HLSLToken_Else)) return ParseStatementOrBlock(ifStatement->elseStatement, returnType);
        return true;
    }
    if (Accept(HLSLToken_For)) {
        HLSLForStatement* forStatement = m_tree->AddNode<HLSLForStatement>(fileName, line);
        forStatement->attributes = attributes;
        if (!Expect('(')) return false;
        // Opened before the header, so the loop variable ends with the loop and a following loop
        // may reuse its name.
        BeginScope();
        if (!ParseDeclaration(forStatement->initialization)) {
            // Without an error, ParseDeclaration only found no type, so the header starts with an
            // expression such as "i = 0".
            if (m_tokenizer.HasError() || !ParseExpression(forStatement->initializationWithoutType)) return false;
        }
        if (!Expect(';') || !ParseExpression(forStatement->condition) || !Expect(';') ||
            !ParseExpression(forStatement->increment) || !Expect(')'))
            return false;
        statement = forStatement;
        // The body's own declarations share the header's scope, as in GLSL and C++.
        if (!ParseStatementOrBlock(forStatement->statement, returnType, false)) return false;
        EndScope();
        return true;
    }
    if (Accept(HLSLToken_While)) {
        HLSLWhileStatement* whileStatement = m_tree->AddNode<HLSLWhileStatement>(fileName, line);
        whileStatement->attributes = attributes;
        if (!Expect('(') || !ParseExpression(whileStatement->condition) || !Expect(')')) return false;
        statement = whileStatement;
        return ParseStatementOrBlock(whileStatement->statement, returnType);
    }
    if (Accept('{')) {
        HLSLBlockStatement* block = m_tree->AddNode<HLSLBlockStatement>(fileName, line);
        statement = block;
        BeginScope();
        bool ok = ParseBlock(block->statement, returnType);
        EndScope();
        return ok;
    }
    if (Accept(HLSLToken_Discard)) {
        statement = m_tree->AddNode<HLSLDiscardStatement>(fileName, line);
        return Expect(';');
    }
    if (Accept(HLSLToken_Break)) {
        statement = m_tree->AddNode<HLSLBreakStatement>(fileName, line);
        return Expect(';');
    }
    if (Accept(HLSLToken_Continue)) {
        statement = m_tree->AddNode<HLSLContinueStatement>(fileName, line);
        return Expect(';');
    }
    if (Accept(HLSLToken_Return)) {
        HLSLReturnStatement* returnStatement = m_tree->AddNode<HLSLReturnStatement>(fileName, line);
        // A bare "return;" is checked as a void value against the function's type, through the
        // same CheckTypeCast as a returned expression.
        HLSLType valueType(HLSLBaseType_Void);
        if (m_tokenizer.GetToken() != ';') {
            if (!ParseExpression(returnStatement->expression)) return false;
            valueType = returnStatement->expression->expressionType;
        }
        if (!CheckTypeCast(valueType, returnType)) return false;
        statement = returnStatement;
        return Expect(';');
    }

    HLSLDeclaration* declaration = nullptr;
    // A declaration is tried first. If it fails without an error, the statement is read as an
    // expression.
    if (ParseDeclaration(declaration)) {
        statement = declaration;
    } else {
        if (m_tokenizer.HasError()) return false;
        HLSLExpression* expression = nullptr;
        if (!ParseExpression(expression)) return false;
        HLSLExpressionStatement* expressionStatement = m_tree->AddNode<HLSLExpressionStatement>(fileName, line);
        expressionStatement->expression = expression;
        statement = expressionStatement;
    }
    if (Accept(',')) return true;
    return Expect(';');
}

// ---------------------------------------------------------------------------------------
// Scopes and lookups

void HLSLParser::DeclareVariable(const char* name, const HLSLType& type)
{
    // Grows only while the stack holds nothing but globals. With 3 globals a scope marker takes
    // position 3 and the size becomes 4, so later variables no longer match and the count stays 3.
    // The test has to come before the push.
    if (m_variables.GetSize() == m_numGlobals) ++m_numGlobals;
    // The size before the push is the position the new entry will get. A null name is not indexed.
    if (name != nullptr) m_variableIndex[name].push_back(m_variables.GetSize());
    Variable& variable = m_variables.PushBackNew();
    variable.name = name;
    variable.type = type;
}

bool HLSLParser::DeclareLocalVariable(const char* name, const HLSLType& type)
{
    // Globals are left alone: a buffer declares each of its fields twice. A name of the
    // innermost scope is the name's latest declaration, after that scope's marker.
    auto found = m_variableIndex.find(name);
    if (found != m_variableIndex.end()) {
        // The list is never empty here, because EndScope removes a name together with its last
        // position.
        const int latest = found->second.back();
        const int scopeStart = m_scopeMarkers.empty() ? -1 : m_scopeMarkers.back();
        // Take 3 globals, a marker at 3 and a parameter "a" at 4. A second "a" in that scope
        // fails, as 4 is above 3. Inside a nested scope with its marker at 5 it is allowed, as 4
        // is below 5, and it hides the outer one.
        if (latest >= m_numGlobals && latest > scopeStart) {
            m_tokenizer.Error("Variable '%s' already declared in this scope", name);
            return false;
        }
    }
    DeclareVariable(name, type);
    return true;
}

void HLSLParser::BeginScope()
{
    m_scopeMarkers.push_back(m_variables.GetSize());
    Variable& marker = m_variables.PushBackNew();
    // The null name is what marks the entry as a scope boundary; EndScope searches for it.
    marker.name = nullptr;
}

void HLSLParser::EndScope()
{
    int n = m_variables.GetSize() - 1;
    while (n >= 0 && m_variables[n].name != nullptr) --n;
    // No marker means no scope is open, so the globals are left untouched.
    if (n < 0) return;
    if (!m_scopeMarkers.empty()) m_scopeMarkers.pop_back();
    // Goes from the top down, so the position removed from a name's list is the one of the entry
    // being dropped. An outer variable that was hidden becomes the latest again.
    for (int i = m_variables.GetSize() - 1; i > n; --i) {
        auto found = m_variableIndex.find(m_variables[i].name);
        found->second.pop_back();
        if (found->second.empty()) m_variableIndex.erase(found);
    }
    // Cuts the stack at the marker's own position, so the marker goes too.
    m_variables.Resize(n);
}

// Returns the innermost variable of that name, or null. The flag global is written only on
// success. The result points into m_variables, so it should be used before a declaration or the
// end of a scope changes that array.
const HLSLType* HLSLParser::FindVariable(const char* name, bool& global) const
{
    auto found = m_variableIndex.find(name);
    if (found == m_variableIndex.end()) return nullptr;
    const int i = found->second.back();
    global = i < m_numGlobals;
    return &m_variables[i].type;
}

HLSLStruct* HLSLParser::FindUserDefinedType(const char* name) const
{
    if (name == nullptr) return nullptr;
    // Compares by text, not by address, so a word still held by the tokenizer can be looked up, as
    // NextTokenStartsType does.
    auto found = m_userTypeIndex.find(std::string_view(name));
    return found == m_userTypeIndex.end() ? nullptr : found->second;
}

// Finds a function with the same signature, not the best match for a call. The return type, the
// parameter types, the modifiers and the semantics must all agree, so a differing modifier makes a
// separate function.
HLSLFunction* HLSLParser::FindFunction(const HLSLFunction* function)
{
    auto overloads = m_functionIndex.find(function->name);
    if (overloads == m_functionIndex.end()) return nullptr;
    for (HLSLFunction* other : overloads->second) {
        if (other->numArguments != function->numArguments) continue;
        if (GetTypeCastRank(m_tree, function->returnType, other->returnType) != 0) continue;
        const HLSLArgument* a = function->argument;
        const HLSLArgument* b = other->argument;
        bool same = true;
        while (same && a != nullptr && b != nullptr) {
            // Semantics are compared as pointers. Equal text matches only because such names go
            // through the tree's AddString, which has to return one pointer per text.
            same = GetTypeCastRank(m_tree, a->type, b->type) == 0 && a->modifier == b->modifier &&
                   a->semantic == b->semantic && a->sv_semantic == b->sv_semantic;
            a = a->nextArgument;
            b = b->nextArgument;
        }
        // Both lists have the same length by the count test above, so they end together and no
        // leftover needs checking.
        if (same) return other;
    }
    return nullptr;
}

// True for intrinsic names as well as for functions declared so far, in which case it covers every
// overload of the name.
bool HLSLParser::GetIsFunction(const char* name) const
{
    return m_functionIndex.count(name) != 0 || IsIntrinsicName(name);
}

void HLSLParser::AddFunction(HLSLFunction* function)
{
    // Both containers must be filled: CheckDeclaredFunctions goes through m_functions, while
    // lookups by name use the index, where overloads keep the order in which they were added.
    m_functions.PushBack(function);
    m_functionIndex[function->name].push_back(function);
}

} // namespace Vx
