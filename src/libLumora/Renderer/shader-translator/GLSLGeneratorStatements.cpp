// GLSL generator: statement lists, declarations and their initialisers, structs,
// functions and constant buffers (as std140 blocks or emulated as a vec4 array).
#include "Renderer/shader-translator/GLSLGenerator.hpp"

namespace Vx {

namespace {

// Walks the HLSL tree and writes the matching GLSL text through m_writer. OutputStatements hands
// each visible node of a list to OutputStatement, which recurses into nested bodies and takes a
// null returnType to mean global scope. Constant globals are recorded in m_constGlobals once
// written, so later declarations can build on them, while initialisers of other non-uniform
// globals are queued in globalVarsAssignments. For emulated constant buffers the layout methods
// count offsets in floats, and OutputBufferAccessIndex repeats the same walk, so the declared size
// and the offsets of accesses must follow one set of packing rules.
bool IsTextureType(HLSLBaseType type) { return type == HLSLBaseType_Texture; }

// Passed as the expected type of conditions: HLSL accepts a number there, GLSL wants a bool.
const HLSLType kBoolType(HLSLBaseType_Bool);

bool IsNumericScalarOrVector(HLSLBaseType type) { return IsScalarType(type) || IsVectorType(type); }

// Length of a nextExpression chain, 0 for null; OutputDeclaration uses it to size arrays declared
// without a size.
int CountElements(const HLSLExpression* first)
{
    int count = 0;
    for (const HLSLExpression* e = first; e != nullptr; e = e->nextExpression) ++count;
    return count;
}

} // namespace

// Decides by recursion whether the generated text of an expression is itself a GLSL constant
// expression. It looks at this node and its operands, not at nextExpression, so a caller holding a
// list must loop over it. Node kinds without a case, function calls among them, count as not
// constant, which merely sends the declaration down the ordinary path.
bool GLSLGenerator::IsConstantExpression(const HLSLExpression* expression) const
{
    const HLSLType& type = expression->expressionType;
    if (type.array || !IsNumericScalarOrVector(type.baseType)) return false;
    switch (expression->nodeType) {
    case HLSLNodeType_LiteralExpression: return true;
    case HLSLNodeType_IdentifierExpression: {
        const HLSLIdentifierExpression* identifier = static_cast<const HLSLIdentifierExpression*>(expression);
        // A global counts once OutputStatement has written it with const. The global flag keeps a
        // local of the same name from being mistaken for it.
        return identifier->global && m_constGlobals.count(identifier->name) != 0;
    }
    case HLSLNodeType_ConstructorExpression:
        // The arguments are siblings in a list, so each is tested here; one that is not constant
        // spoils the whole constructor.
        for (const HLSLExpression* a = static_cast<const HLSLConstructorExpression*>(expression)->argument; a != nullptr;
             a = a->nextExpression)
            if (!IsConstantExpression(a)) return false;
        return true;
    case HLSLNodeType_CastingExpression:
        return IsConstantExpression(static_cast<const HLSLCastingExpression*>(expression)->expression);
    case HLSLNodeType_UnaryExpression: {
        const HLSLUnaryExpression* unary = static_cast<const HLSLUnaryExpression*>(expression);
        // The operators that change their operand, such as increments, are left out, as they
        // cannot stand in a constant expression.
        return (unary->unaryOp == HLSLUnaryOp_Negative || unary->unaryOp == HLSLUnaryOp_Positive ||
                unary->unaryOp == HLSLUnaryOp_Not) &&
               IsConstantExpression(unary->expression);
    }
    case HLSLNodeType_BinaryExpression: {
        // Operators GLSL writes as operators (no remainder helper, no lessThan()).
        const HLSLBinaryExpression* binary = static_cast<const HLSLBinaryExpression*>(expression);
        bool arithmetic = binary->binaryOp == HLSLBinaryOp_Add || binary->binaryOp == HLSLBinaryOp_Sub ||
                          binary->binaryOp == HLSLBinaryOp_Mul || binary->binaryOp == HLSLBinaryOp_Div;
        // Comparison and logic count for scalars alone: 1 < 2 qualifies, float2(1, 2) < float2(3,
        // 4) does not, while adding the same two vectors passes as arithmetic.
        bool scalarLogic = IsScalarType(binary->expression1->expressionType.baseType) &&
                           IsScalarType(binary->expression2->expressionType.baseType) &&
                           (binary->binaryOp == HLSLBinaryOp_And || binary->binaryOp == HLSLBinaryOp_Or ||
                            IsCompareOp(binary->binaryOp));
        return (arithmetic || scalarLogic) && IsConstantExpression(binary->expression1) &&
               IsConstantExpression(binary->expression2);
    }
    case HLSLNodeType_MemberAccess: {
        const HLSLMemberAccess* access = static_cast<const HLSLMemberAccess*>(expression);
        // Covers swizzles of vectors. A swizzle of a scalar, such as f.xxx in HLSL, and a struct
        // member both fail here.
        return access->swizzle && IsVectorType(access->object->expressionType.baseType) &&
               IsConstantExpression(access->object);
    }
    default: return false;
    }
}

// Accepts or rejects the whole comma list, because one const in front covers all its declarators.
// For const int a = 2, b = a; at global scope, a is not yet in m_constGlobals while b is tested,
// so the list is not treated as constant.
bool GLSLGenerator::IsConstantDeclaration(const HLSLDeclaration* declaration) const
{
    const HLSLType& type = declaration->type;
    // A const uniform gets its value from outside the shader, so it must stay a uniform.
    if ((type.flags & HLSLTypeFlag_Const) == 0 || (type.flags & HLSLTypeFlag_Uniform) != 0) return false;
    // GLSL 1.10 and ES 1.00 have no array constructors to initialise a constant array.
    if (type.array && (m_version == Version_110 || m_version == Version_100_ES)) return false;
    for (const HLSLDeclaration* d = declaration; d != nullptr; d = d->nextDeclaration) {
        // GLSL requires an initialiser on a const, so a single declarator without one rejects the
        // list.
        if (d->assignment == nullptr || !IsNumericScalarOrVector(d->type.baseType)) return false;
        // Several values are accepted for arrays alone; a vector filled from a list of scalars
        // takes the ordinary path.
        if (!d->type.array && d->assignment->nextExpression != nullptr) return false;
        for (const HLSLExpression* e = d->assignment; e != nullptr; e = e->nextExpression)
            if (!IsConstantExpression(e)) return false;
    }
    return true;
}

// A null list writes nothing. Hidden statements are skipped with all they contain. The returnType
// is handed down unchanged, so a return nested in loops and blocks still knows its function's
// type.
void GLSLGenerator::OutputStatements(int indent, HLSLStatement* statement, const HLSLType* returnType)
{
    for (; statement != nullptr; statement = statement->nextStatement) {
        if (statement->hidden) continue;
        OutputStatement(indent, statement, returnType);
    }
}

// Writes one statement, ending its line itself. Where a statement holds expressions,
// DeclareOutArgumentTemporaries runs before BeginLine, so that what it writes forms lines of its
// own instead of landing in the middle of the statement.
void GLSLGenerator::OutputStatement(int indent, HLSLStatement* statement, const HLSLType* returnType)
{
    switch (statement->nodeType) {
    case HLSLNodeType_Declaration: {
        HLSLDeclaration* declaration = static_cast<HLSLDeclaration*>(statement);
        // Leaves before BeginLine, so a texture declaration does not even produce an empty line.
        if (IsTextureType(declaration->type.baseType)) return;
        // Inside a function returnType is set, even for void, since OutputFunction passes the
        // address of the type. At global scope there is no place for temporaries.
        if (returnType != nullptr) DeclareOutArgumentTemporaries(indent, declaration);
        m_writer.BeginLine(indent, declaration->fileName, declaration->line);
        // Tested before the other cases, so that a constant global keeps its initialiser in place
        // instead of having it queued.
        if (IsConstantDeclaration(declaration)) {
            // Written as a GLSL constant in place, so it can size an array.
            m_writer.Write("const ");
            OutputDeclaration(declaration, false);
            // Names are added after the whole list is written, and for globals alone:
            // IsConstantExpression looks up nothing but identifiers marked global.
            if (returnType == nullptr)
                for (HLSLDeclaration* d = declaration; d != nullptr; d = d->nextDeclaration) m_constGlobals.insert(d->name);
        } else if (returnType != nullptr) {
            OutputDeclaration(declaration, false);
        } else if ((declaration->type.flags & HLSLTypeFlag_Uniform) != 0) {
            m_writer.Write("uniform ");
            // False although this is global scope: the initialiser of a uniform stays in the
            // declaration and is not queued.
            OutputDeclaration(declaration, false);
        } else {
            // True sends the initialisers to globalVarsAssignments, leaving a bare declaration
            // here.
            OutputDeclaration(declaration, true);
        }
        m_writer.EndLine(";");
        return;
    }
    case HLSLNodeType_Struct: OutputStruct(indent, static_cast<HLSLStruct*>(statement)); return;
    case HLSLNodeType_Buffer: OutputBuffer(indent, static_cast<HLSLBuffer*>(statement)); return;
    case HLSLNodeType_Function: OutputFunction(indent, static_cast<HLSLFunction*>(statement)); return;
    case HLSLNodeType_ExpressionStatement: {
        HLSLExpressionStatement* expressionStatement = static_cast<HLSLExpressionStatement*>(statement);
        DeclareOutArgumentTemporaries(indent, expressionStatement->expression);
        m_writer.BeginLine(indent, statement->fileName, statement->line);
        OutputExpression(expressionStatement->expression);
        m_writer.EndLine(";");
        return;
    }
    case HLSLNodeType_ReturnStatement: {
        HLSLReturnStatement* returnStatement = static_cast<HLSLReturnStatement*>(statement);
        if (returnStatement->expression != nullptr) {
            DeclareOutArgumentTemporaries(indent, returnStatement->expression);
            m_writer.BeginLine(indent, statement->fileName, statement->line);
            m_writer.Write("return ");
            // The function's return type goes along as the expected type, so the value can be
            // converted where HLSL would do it silently.
            OutputExpression(returnStatement->expression, returnType);
            m_writer.EndLine(";");
        } else {
            m_writer.WriteLineTagged(indent, statement->fileName, statement->line, "return;");
        }
        return;
    }
    case HLSLNodeType_DiscardStatement:
        // GLSL knows discard in fragment shaders only. For other targets the statement is dropped,
        // so a function shared between stages still compiles.
        if (m_target == Target_FragmentShader)
            m_writer.WriteLineTagged(indent, statement->fileName, statement->line, "discard;");
        return;
    case HLSLNodeType_BreakStatement:
        m_writer.WriteLineTagged(indent, statement->fileName, statement->line, "break;");
        return;
    case HLSLNodeType_ContinueStatement:
        m_writer.WriteLineTagged(indent, statement->fileName, statement->line, "continue;");
        return;
    case HLSLNodeType_IfStatement: {
        HLSLIfStatement* ifStatement = static_cast<HLSLIfStatement*>(statement);
        DeclareOutArgumentTemporaries(indent, ifStatement->condition);
        m_writer.BeginLine(indent, statement->fileName, statement->line);
        m_writer.Write("if (");
        OutputExpression(ifStatement->condition, &kBoolType);
        m_writer.Write(") {");
        m_writer.EndLine();
        // Braces are written even around a single statement. They keep the body valid when it
        // writes nothing, and they give temporaries declared for a nested statement a scope inside
        // the branch.
        OutputStatements(indent + 1, ifStatement->statement, returnType);
        m_writer.WriteLine(indent, "}");
        // An else if arrives as an if statement inside the else branch and becomes a nested if
        // within these braces, so its temporaries are declared after the first condition has
        // failed.
        if (ifStatement->elseStatement != nullptr) {
            m_writer.WriteLine(indent, "else {");
            OutputStatements(indent + 1, ifStatement->elseStatement, returnType);
            m_writer.WriteLine(indent, "}");
        }
        return;
    }
    case HLSLNodeType_ForStatement: {
        HLSLForStatement* forStatement = static_cast<HLSLForStatement*>(statement);
        // The header of a for loop has no room for extra declarations, so the temporaries of all
        // its parts are written ahead of the loop.
        DeclareOutArgumentTemporaries(indent, forStatement->initialization);
        DeclareOutArgumentTemporaries(indent, forStatement->initializationWithoutType);
        DeclareOutArgumentTemporaries(indent, forStatement->condition);
        DeclareOutArgumentTemporaries(indent, forStatement->increment);
        m_writer.BeginLine(indent, statement->fileName, statement->line);
        m_writer.Write("for (");
        // The two forms of initialisation exclude each other: one declares its variable, the other
        // is a plain expression. Any of the three header parts may be missing, and the semicolons
        // are still written, giving for (; ; ) when all are.
        if (forStatement->initialization != nullptr) OutputDeclaration(forStatement->initialization, false);
        else if (forStatement->initializationWithoutType != nullptr)
            OutputExpression(forStatement->initializationWithoutType);
        m_writer.Write("; ");
        if (forStatement->condition != nullptr) OutputExpression(forStatement->condition, &kBoolType);
        m_writer.Write("; ");
        if (forStatement->increment != nullptr) OutputExpression(forStatement->increment);
        m_writer.Write(") {");
        m_writer.EndLine();
        OutputStatements(indent + 1, forStatement->statement, returnType);
        m_writer.WriteLine(indent, "}");
        return;
    }
    case HLSLNodeType_WhileStatement: {
        HLSLWhileStatement* whileStatement = static_cast<HLSLWhileStatement*>(statement);
        DeclareOutArgumentTemporaries(indent, whileStatement->condition);
        m_writer.BeginLine(indent, statement->fileName, statement->line);
        m_writer.Write("while (");
        if (whileStatement->condition != nullptr) OutputExpression(whileStatement->condition, &kBoolType);
        m_writer.Write(") {");
        m_writer.EndLine();
        OutputStatements(indent + 1, whileStatement->statement, returnType);
        m_writer.WriteLine(indent, "}");
        return;
    }
    case HLSLNodeType_BlockStatement: {
        HLSLBlockStatement* block = static_cast<HLSLBlockStatement*>(statement);
        m_writer.WriteLineTagged(indent, statement->fileName, statement->line, "{");
        OutputStatements(indent + 1, block->statement, returnType);
        m_writer.WriteLine(indent, "}");
        return;
    }
    default: return; // macros, techniques, pipelines and stages write nothing
    }
}

// Fields go through the type and name overload of OutputDeclaration, so an array field needs an
// explicit size to get one in the output.
void GLSLGenerator::OutputStruct(int indent, HLSLStruct* structure)
{
    m_writer.WriteLineTagged(indent, structure->fileName, structure->line, "struct %s {",
                             GetSafeIdentifierName(structure->name));
    for (HLSLStructField* field = structure->field; field != nullptr; field = field->nextField) {
        m_writer.BeginLine(indent + 1, field->fileName, field->line);
        OutputDeclaration(field->type, field->name);
        m_writer.EndLine(";");
    }
    m_writer.WriteLine(indent, "};");
}

// Writes a prototype or a full definition, depending on whether forward is set.
void GLSLGenerator::OutputFunction(int indent, HLSLFunction* function)
{
    m_writer.BeginLine(indent, function->fileName, function->line);
    m_writer.Write("%s %s(", GetTypeName(function->returnType), GetSafeIdentifierName(function->name));
    OutputArguments(function->argument);
    // With forward set the node ends as a prototype and its statement list is not visited.
    if (function->forward != nullptr) {
        m_writer.EndLine(");");
        return;
    }
    m_writer.Write(") {");
    m_writer.EndLine();
    // Passing a non-null type is also what tells OutputStatement that the body is not at global
    // scope.
    OutputStatements(indent + 1, function->statement, &function->returnType);
    m_writer.WriteLine(indent, "}");
}

// Writes the type once, then each declarator with its own array brackets and initialiser. For
// float a, b[] = { 2, 3 }; the element count of b gives b[2], and a has none. With isGlobal set,
// declarators that have an initialiser are queued in globalVarsAssignments in source order and
// their values are not written here.
void GLSLGenerator::OutputDeclaration(HLSLDeclaration* declaration, bool isGlobal)
{
    OutputDeclarationType(declaration->type);
    for (HLSLDeclaration* d = declaration; d != nullptr; d = d->nextDeclaration) {
        if (d != declaration) m_writer.Write(", ");
        // An unsized array takes its size from its initialiser: GLSL indexes an array of
        // unknown size only with constants.
        OutputDeclarationBody(d->type, d->name, d->type.array ? CountElements(d->assignment) : 0);
        if (d->assignment == nullptr) continue;
        if (isGlobal) globalVarsAssignments.push_back(d);
        else OutputDeclarationAssignment(d);
    }
}

// Form without initialiser, used for struct fields, arguments and members of a uniform block.
void GLSLGenerator::OutputDeclaration(const HLSLType& type, const char* name)
{
    OutputDeclarationType(type);
    OutputDeclarationBody(type, name);
}

void GLSLGenerator::OutputDeclarationType(const HLSLType& type) { m_writer.Write("%s ", GetTypeName(type)); }

// Writes the name and, for arrays, a size from the first source that applies: the folded number,
// the size expression as written, impliedSize, or empty brackets. impliedSize is thus ignored when
// the declaration names a size.
void GLSLGenerator::OutputDeclarationBody(const HLSLType& type, const char* name, int impliedSize)
{
    m_writer.Write("%s", GetSafeIdentifierName(name));
    if (type.array) {
        // A size that folds to a number is written as the number: a GLSL array size must
        // be a constant, and a static const int of HLSL may be a plain global here.
        int size = 0;
        if (type.arraySize != nullptr && m_tree->GetExpressionValue(type.arraySize, size)) m_writer.Write("[%d]", size);
        else if (type.arraySize != nullptr) {
            m_writer.Write("[");
            OutputExpression(type.arraySize);
            m_writer.Write("]");
        } else if (impliedSize > 0) {
            m_writer.Write("[%d]", impliedSize);
        } else {
            m_writer.Write("[]");
        }
    }
}

// Writes the equals sign and the value. Forms are tried in order: array constructor, matrix
// constructor helper, plain copy, and last a constructor of the declared type, which also does the
// conversions HLSL leaves implicit.
void GLSLGenerator::OutputDeclarationAssignment(HLSLDeclaration* declaration)
{
    m_writer.Write(" = ");
    HLSLExpression* first = declaration->assignment;
    const HLSLType& type = declaration->type;
    if (type.array) {
        // The copy must lose its array flag and size, or the elements would be written as if each
        // were a whole array.
        HLSLType elementType = type;
        elementType.array = false;
        elementType.arraySize = nullptr;
        m_writer.Write("%s[]( ", GetTypeName(elementType));
        // Each element as the element type: GLSL ES converts nothing implicitly.
        for (HLSLExpression* e = first; e != nullptr; e = e->nextExpression) {
            if (e != first) m_writer.Write(", ");
            OutputExpression(e, &elementType);
        }
        m_writer.Write(" )");
        return;
    }
    if (IsMatrixType(type.baseType)) {
        // A null name means no helper fits these arguments; control then falls through to the
        // plain copy or the ordinary constructor.
        const char* name = MatrixCtorName(matrixCtorBuilder(type, first));
        if (name != nullptr) {
            m_writer.Write("%s(", name);
            OutputExpressionList(first);
            m_writer.Write(")");
            return;
        }
    }
    // A struct copied from one of its own type has no constructor form in GLSL, and
    // GLSL 1.10 builds no matrix from a matrix: such values are written as they are.
    if (first != nullptr && first->nextExpression == nullptr && !first->expressionType.array &&
        ((type.baseType == HLSLBaseType_UserDefined && first->expressionType.baseType == HLSLBaseType_UserDefined &&
          String_Equal(first->expressionType.typeName, type.typeName)) ||
         (IsMatrixType(type.baseType) && first->expressionType.baseType == type.baseType))) {
        OutputExpression(first);
        return;
    }
    // float4 v = { 1, 2, 3, 4 } becomes a vec4 constructor with four arguments. With a single
    // argument the constructor also converts an int to float and cuts a longer vector: vec3 of a
    // vec4 drops the last component.
    m_writer.Write("%s( ", GetTypeName(type));
    OutputExpressionList(first);
    // A shorter vector is padded with zeros, as in an assignment.
    if (first != nullptr && first->nextExpression == nullptr) CompleteConstructorArguments(first, type.baseType);
    m_writer.Write(" )");
}

void GLSLGenerator::OutputArguments(HLSLArgument* argument)
{
    for (HLSLArgument* a = argument; a != nullptr; a = a->nextArgument) {
        if (a != argument) m_writer.Write(", ");
        switch (a->modifier) {
        case HLSLArgumentModifier_In: m_writer.Write("in "); break;
        case HLSLArgumentModifier_Out: m_writer.Write("out "); break;
        case HLSLArgumentModifier_Inout: m_writer.Write("inout "); break;
        // Without a qualifier GLSL treats the parameter as in, so nothing needs to be written.
        default: break;
        }
        OutputDeclaration(a->type, a->name);
    }
}

// Writes either one vec4 array holding the whole buffer or a std140 block with named members. The
// emulated array has no members, so reads from it must be rewritten through
// OutputBufferAccessExpression.
void GLSLGenerator::OutputBuffer(int indent, HLSLBuffer* buffer)
{
    // GLSL allows neither an empty block nor an array of size zero.
    if (buffer->field == nullptr) return;
    if ((m_options.flags & Flag_EmulateConstantBuffer) != 0) {
        unsigned int size = 0;
        // The size comes back in floats and is rounded up to whole vectors. A float3 followed by a
        // float2 ends at 3, moves to 4 and ends at 6, so the array gets (6 + 3) / 4 = 2 elements.
        LayoutBuffer(buffer, size);
        m_writer.WriteLine(indent, "uniform vec4 %s%s[%u];", m_options.constantBufferPrefix, buffer->name,
                           (size + 3) / 4);
        return;
    }
    m_writer.WriteLineTagged(indent, buffer->fileName, buffer->line, "layout (std140) uniform %s%s {",
                             m_options.constantBufferPrefix, buffer->name);
    for (HLSLStatement* field = buffer->field; field != nullptr; field = field->nextStatement) {
        // Hidden members are left out of the block. The emulated layout still reserves room for
        // them, as does OutputBufferAccessIndex, so offsets there do not depend on what is hidden.
        if (field->nodeType != HLSLNodeType_Declaration || field->hidden) continue;
        HLSLDeclaration* declaration = static_cast<HLSLDeclaration*>(field);
        m_writer.BeginLine(indent + 1, field->fileName, field->line);
        OutputDeclaration(declaration->type, declaration->name);
        m_writer.EndLine(";");
    }
    m_writer.WriteLine(indent, "};");
}

// Advances offset past each declaration in order. OutputBufferAccessIndex makes the same walk up
// to one member, so a change to the packing must reach both.
void GLSLGenerator::LayoutBuffer(HLSLBuffer* buffer, unsigned int& offset)
{
    for (HLSLStatement* field = buffer->field; field != nullptr; field = field->nextStatement)
        if (field->nodeType == HLSLNodeType_Declaration)
            LayoutBuffer(static_cast<HLSLDeclaration*>(field)->type, offset);
}

// Moves offset, counted in floats, to where a value of this type may start. Four floats make a
// vector, and a vector type must not straddle two of them; arrays, matrices and structs start on a
// fresh one. A scalar float fits anywhere and needs no case.
void GLSLGenerator::LayoutBufferAlign(const HLSLType& type, unsigned int& offset)
{
    if (type.array || type.baseType == HLSLBaseType_Float4 || type.baseType == HLSLBaseType_Float4x4 ||
        type.baseType == HLSLBaseType_UserDefined) {
        offset = (offset + 3) & ~3u;
    } else if (type.baseType == HLSLBaseType_Float2) {
        // A float2 fits at component 0, 1 or 2; at offset 3 it would cross into the next vector
        // and moves to 4.
        if (offset % 4 > 2) offset = (offset + 3) & ~3u;
    } else if (type.baseType == HLSLBaseType_Float3) {
        // A float3 fits at component 0 or 1, so from offset 2 or 3 it moves to 4.
        if (offset % 4 > 1) offset = (offset + 3) & ~3u;
    }
}

// Aligns, then advances offset past the value, array elements included.
void GLSLGenerator::LayoutBuffer(const HLSLType& type, unsigned int& offset)
{
    LayoutBufferAlign(type, offset);
    if (type.array) {
        int count = 0;
        // An array whose size is absent, negative or not foldable to a number takes no room.
        if (type.arraySize == nullptr || !m_tree->GetExpressionValue(type.arraySize, count) || count < 0) count = 0;
        HLSLType elementType = type;
        elementType.array = false;
        unsigned int elementSize = 0;
        LayoutBufferElement(elementType, elementSize);
        // Each element, the last one too, fills whole vectors. A float[3] after a single float
        // starts at 4, has a stride of 4 and ends at 4 + 4 * 3 = 16.
        offset += ((elementSize + 3) & ~3u) * static_cast<unsigned int>(count);
    } else {
        LayoutBufferElement(type, offset);
    }
}

// Adds the size of one value and ignores the array flag. It does not align the value itself, so a
// struct must start on a multiple of 4; callers ensure this by aligning first or by measuring from
// 0. Unsupported types report an error and leave offset unchanged.
void GLSLGenerator::LayoutBufferElement(const HLSLType& type, unsigned int& offset)
{
    switch (type.baseType) {
    case HLSLBaseType_Float: offset += 1; return;
    case HLSLBaseType_Float2: offset += 2; return;
    case HLSLBaseType_Float3: offset += 3; return;
    case HLSLBaseType_Float4: offset += 4; return;
    case HLSLBaseType_Float4x4: offset += 16; return;
    case HLSLBaseType_UserDefined: {
        HLSLStruct* structure = m_tree->FindGlobalStruct(type.typeName);
        if (structure == nullptr) {
            Error("Unknown type %s", type.typeName != nullptr ? type.typeName : "?");
            return;
        }
        // Fields are laid out by LayoutBuffer in turn, so nested structs and arrays inside a
        // struct follow the same packing.
        for (HLSLStructField* field = structure->field; field != nullptr; field = field->nextField)
            LayoutBuffer(field->type, offset);
        return;
    }
    default: Error("Constant buffer layout is not supported for %s", GetTypeName(type)); return;
    }
}

// Follows an access inwards to its root identifier and returns the buffer holding it, or null when
// the expression is not a plain path into a buffer. For lights[i].color the walk goes from member
// to array access to identifier.
HLSLBuffer* GLSLGenerator::GetBufferAccessExpression(HLSLExpression* expression)
{
    for (;;) {
        if (expression->nodeType == HLSLNodeType_IdentifierExpression) {
            HLSLIdentifierExpression* identifier = static_cast<HLSLIdentifierExpression*>(expression);
            // A local can share its name with a buffer member, so it must be ruled out before the
            // lookup by name.
            if (!identifier->global) return nullptr;
            HLSLBuffer* buffer = nullptr;
            HLSLDeclaration* declaration = m_tree->FindGlobalDeclaration(identifier->name, &buffer);
            return declaration != nullptr ? buffer : nullptr;
        }
        if (expression->nodeType == HLSLNodeType_MemberAccess) {
            HLSLMemberAccess* access = static_cast<HLSLMemberAccess*>(expression);
            // A swizzle is no step on the path: for v.xy the answer is null, while v alone still
            // yields its buffer.
            if (access->object->expressionType.baseType != HLSLBaseType_UserDefined) return nullptr;
            expression = access->object;
        } else if (expression->nodeType == HLSLNodeType_ArrayAccess) {
            HLSLArrayAccess* access = static_cast<HLSLArrayAccess*>(expression);
            // Subscripting a vector or matrix stops here, since the layout knows array elements
            // but not parts of a value.
            if (!access->array->expressionType.array) return nullptr;
            expression = access->array;
        } else {
            return nullptr;
        }
    }
}

// Writes a read of one value from the emulated vec4 array. The expression gives the start, and
// postOffset adds floats beyond it, which is how the recursion over struct fields reaches each
// field without having an expression for it.
void GLSLGenerator::OutputBufferAccessExpression(HLSLBuffer* buffer, HLSLExpression* expression,
                                                 const HLSLType& type, unsigned int postOffset)
{
    if (type.array) {
        Error("Constant buffer access is not supported for arrays (use indexing instead)");
        return;
    }
    const char* prefix = m_options.constantBufferPrefix;
    static const char kComponents[] = "xyzw";
    if (type.baseType == HLSLBaseType_Float4x4) {
        // Each row reads its own vector, the dynamic part of the index written again.
        m_writer.Write("mat4(");
        // A matrix starts on a multiple of 4, so index / 4 is its first vector and row steps
        // through the four it fills.
        for (unsigned int row = 0; row < 4; ++row) {
            m_writer.Write(row == 0 ? "%s%s[" : ",%s%s[", prefix, buffer->name);
            unsigned int index = OutputBufferAccessIndex(expression, postOffset);
            m_writer.Write("%u]", index / 4 + row);
        }
        m_writer.Write(")");
        return;
    }
    if (type.baseType == HLSLBaseType_UserDefined) {
        HLSLStruct* structure = m_tree->FindGlobalStruct(type.typeName);
        if (structure == nullptr) {
            Error("Unknown type %s", type.typeName != nullptr ? type.typeName : "?");
            return;
        }
        // GLSL cannot reinterpret the array as a struct, so the struct is rebuilt with its
        // constructor, one argument per field in declaration order.
        m_writer.Write("%s(", type.typeName);
        unsigned int offset = 0;
        for (HLSLStructField* field = structure->field; field != nullptr; field = field->nextField) {
            if (field != structure->field) m_writer.Write(",");
            // The field must be aligned before it is read and passed afterwards. A float followed
            // by a float4 reads the first at 0 and the second at 4, not at 1.
            LayoutBufferAlign(field->type, offset);
            OutputBufferAccessExpression(buffer, expression, field->type, postOffset + offset);
            LayoutBuffer(field->type, offset);
        }
        m_writer.Write(")");
        return;
    }
    m_writer.Write("%s%s[", prefix, buffer->name);
    // This call may write the dynamic part of the index, so it has to come between the opening
    // bracket and the number that closes it.
    unsigned int index = OutputBufferAccessIndex(expression, postOffset);
    switch (type.baseType) {
    // The offset splits into vector and component: 6 gives element 1 and component z.
    case HLSLBaseType_Float: m_writer.Write("%u].%c", index / 4, kComponents[index % 4]); return;
    case HLSLBaseType_Float2:
        // LayoutBufferAlign lets a float2 start at component 0, 1 or 2, which are exactly the
        // three swizzles here.
        m_writer.Write("%u].%s", index / 4, index % 4 == 0 ? "xy" : index % 4 == 1 ? "yz" : "zw");
        return;
    // A float3 starts at component 0 or 1, so two swizzles are enough.
    case HLSLBaseType_Float3: m_writer.Write("%u].%s", index / 4, index % 4 == 0 ? "xyz" : "yzw"); return;
    case HLSLBaseType_Float4: m_writer.Write("%u]", index / 4); return;
    default: m_writer.Write("0]"); Error("Constant buffer layout is not supported for %s", GetTypeName(type)); return;
    }
}

// Returns the constant part of the position in floats and writes the dynamic parts, if there are
// any, as terms ending in a plus sign. The caller then adds the returned value divided by 4.
// postOffset gathers the constant offsets on the way in to the root identifier.
unsigned int GLSLGenerator::OutputBufferAccessIndex(HLSLExpression* expression, unsigned int postOffset)
{
    if (expression->nodeType == HLSLNodeType_IdentifierExpression) {
        HLSLIdentifierExpression* identifier = static_cast<HLSLIdentifierExpression*>(expression);
        HLSLBuffer* buffer = nullptr;
        HLSLDeclaration* target = m_tree->FindGlobalDeclaration(identifier->name, &buffer);
        unsigned int offset = 0;
        if (buffer != nullptr) {
            for (HLSLStatement* field = buffer->field; field != nullptr; field = field->nextStatement) {
                if (field->nodeType != HLSLNodeType_Declaration) continue;
                HLSLDeclaration* declaration = static_cast<HLSLDeclaration*>(field);
                // Aligning comes before the comparison, so that the offset at the break is the
                // start of the member and not the end of the one before it.
                LayoutBufferAlign(declaration->type, offset);
                if (declaration == target) break;
                LayoutBuffer(declaration->type, offset);
            }
        }
        return offset + postOffset;
    }
    if (expression->nodeType == HLSLNodeType_MemberAccess) {
        HLSLMemberAccess* access = static_cast<HLSLMemberAccess*>(expression);
        const HLSLType& objectType = access->object->expressionType;
        HLSLStruct* structure = m_tree->FindGlobalStruct(objectType.typeName);
        unsigned int offset = 0;
        if (structure != nullptr) {
            for (HLSLStructField* field = structure->field; field != nullptr; field = field->nextField) {
                LayoutBufferAlign(field->type, offset);
                // The names are compared with ==, not by their characters, so field and access
                // must share one stored string.
                if (field->name == access->field) break;
                LayoutBuffer(field->type, offset);
            }
        }
        return OutputBufferAccessIndex(access->object, offset + postOffset);
    }
    if (expression->nodeType == HLSLNodeType_ArrayAccess) {
        HLSLArrayAccess* access = static_cast<HLSLArrayAccess*>(expression);
        HLSLType elementType = access->array->expressionType;
        elementType.array = false;
        unsigned int elementSize = 0;
        // Measured from 0, then rounded up to whole vectors, the same stride LayoutBuffer uses for
        // arrays.
        LayoutBufferElement(elementType, elementSize);
        unsigned int stride = (elementSize + 3) & ~3u;
        int index = 0;
        // A constant index is folded into the offset and writes nothing. With float4 a[8] starting
        // at offset 4, a[2] adds 2 * 4, giving 12 and thus element 3.
        if (m_tree->GetExpressionValue(access->index, index))
            return OutputBufferAccessIndex(access->array, postOffset + stride * static_cast<unsigned int>(index));
        // A dynamic index counts in vectors: a[i] of the same array is written as 1*(i)+1. The
        // stride is a multiple of 4, so i moves the element but not the component, and the caller
        // can pick its swizzle from the constant part alone.
        m_writer.Write("%u*(", stride / 4);
        OutputExpression(access->index);
        m_writer.Write(")+");
        return OutputBufferAccessIndex(access->array, postOffset);
    }
    return postOffset;
}

} // namespace Vx
