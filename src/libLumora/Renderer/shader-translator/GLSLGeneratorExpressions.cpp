// GLSL generator: expressions, with HLSL's implicit conversions written out as constructor
// calls and the constructs GLSL spells differently (vector comparisons, selection on
// vectors, scalar swizzles, matrix rows and elements, remainders, intrinsic names).
#include "Renderer/shader-translator/GLSLGenerator.hpp"

#include "Renderer/shader-translator/HLSLTreeVisitor.hpp"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Vx {

namespace {

// These have static lifetime because destination types travel as pointers: commonScalarType
// returns the address of one of them, and callers hand that address on to OutputExpression.
const HLSLType kFloatType(HLSLBaseType_Float);
const HLSLType kUintType(HLSLBaseType_Uint);
const HLSLType kIntType(HLSLBaseType_Int);
const HLSLType kBoolType(HLSLBaseType_Bool);

// Counts the scalars a type holds. For a matrix, numComponents is the row count of the HLSL type
// and height its column count, so float2x3 gives 2 * 3 = 6.
int ElementCount(HLSLBaseType type)
{
    const BaseTypeDescription& description = baseTypeDescriptions[type];
    return description.numComponents * description.height;
}

bool IsVectorOrMatrix(HLSLBaseType type) { return IsVectorType(type) || IsMatrixType(type); }

// The elements a matrix swizzle names (at most four), as zero-based rows and columns.
int MatrixSwizzleElements(const char* field, int rows[4], int columns[4])
{
    // Accepts both HLSL spellings and advances past whichever matched. "_m01_m13" gives rows 0, 1
    // and columns 1, 3, while "_12" gives row 0, column 1 after subtracting one from each digit.
    // Parsing stops at the first text that fits neither form. The && chains stop at the
    // terminating zero, so nothing beyond the end of the string is read.
    int count = 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (const char* n = field; count < 4;) {
        if (n[0] == '_' && n[1] == 'm' && digit(n[2]) && digit(n[3])) {
            rows[count] = n[2] - '0';
            columns[count] = n[3] - '0';
            n += 4;
        } else if (n[0] == '_' && digit(n[1]) && digit(n[2])) {
            rows[count] = n[1] - '1';
            columns[count] = n[2] - '1';
            n += 3;
        } else {
            break;
        }
        ++count;
    }
    return count;
}

// Accepts both the xyzw and rgba letter sets. The default stands for w and a, so the field must
// already be known to be a swizzle.
int SwizzleComponent(char c)
{
    switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    default: return 3;
    }
}

// Indexing an array of matrices yields a whole matrix, not a row, which is why the type's array
// flag is tested along with its base type.
bool IsMatrixRow(const HLSLExpression* expression)
{
    if (expression->nodeType != HLSLNodeType_ArrayAccess) return false;
    const HLSLType& type = static_cast<const HLSLArrayAccess*>(expression)->array->expressionType;
    return !type.array && IsMatrixType(type.baseType);
}

// A target GLSL cannot assign to as written: a matrix row (a column-wise vector there),
// components of a row, several matrix elements at once.
bool IsMatrixElementsTarget(const HLSLExpression* expression)
{
    if (IsMatrixRow(expression)) return true;
    if (expression->nodeType != HLSLNodeType_MemberAccess) return false;
    const HLSLMemberAccess* access = static_cast<const HLSLMemberAccess*>(expression);
    if (IsMatrixRow(access->object)) return true;
    int rows[4], columns[4];
    // The comparison is with more than one element because a single one, such as m._m01, is
    // written as (m)[1][0], which GLSL can assign to directly.
    return IsMatrixType(access->object->expressionType.baseType) &&
           MatrixSwizzleElements(access->field, rows, columns) > 1;
}

bool IsOutput(const HLSLArgument* parameter)
{
    return parameter->modifier == HLSLArgumentModifier_Out || parameter->modifier == HLSLArgumentModifier_Inout;
}

// An out or inout argument GLSL cannot pass as it is: of another type, or not a variable
// there.
bool NeedsTemporary(const HLSLExpression* argument, const HLSLArgument* parameter)
{
    // Parameters that are plain inputs never need this, since their conversion can be written
    // inline as a constructor call. An output needs storage that the callee can write to, and a
    // converted value such as int(x) is not a variable.
    return IsOutput(parameter) &&
           (argument->expressionType.baseType != parameter->type.baseType || IsMatrixElementsTarget(argument));
}

// Every call with an out or inout argument whose type is not the parameter's own.
class MismatchedOutArgumentsVisitor : public HLSLTreeVisitor {
public:
    // A call is recorded before the base visit runs and at most once, because the loop breaks at
    // its first mismatch. Calls without a resolved function, or with no parameters, are never
    // recorded. DeclareOutArgumentTemporaries relies on that when it reads call->function without
    // a test.
    void VisitFunctionCall(HLSLFunctionCall* node) override
    {
        const HLSLArgument* parameter = node->function != nullptr ? node->function->argument : nullptr;
        for (HLSLExpression* argument = node->argument; argument != nullptr && parameter != nullptr;
             argument = argument->nextExpression, parameter = parameter->nextArgument) {
            if (NeedsTemporary(argument, parameter)) {
                calls.push_back(node);
                break;
            }
        }
        HLSLTreeVisitor::VisitFunctionCall(node);
    }
    std::vector<HLSLFunctionCall*> calls;
};

// Shortest decimal text that reads back as the same float, always with a point or an
// exponent so GLSL reads a float (a bare 2 would be an int, and 1 / 3 integer division).
void FormatFloatLiteral(float value, char* buffer, int size)
{
    // GLSL has no literal for NaN or infinity, and printf's text for them would read as an
    // identifier. NaN is therefore written as zero and an infinity as the largest finite float of
    // the same sign.
    if (std::isnan(value)) value = 0.0f;
    if (std::isinf(value)) value = value > 0 ? 3.40282347e+38f : -3.40282347e+38f;
    // Nine significant digits are enough to identify any float, so the loop can stop there even
    // when no shorter text matched. For 16777216 the six and seven digit texts read back as other
    // values, and the eight digit text "16777216" is the first that matches.
    for (int precision = 6; precision <= 9; ++precision) {
        std::snprintf(buffer, static_cast<size_t>(size), "%.*g", precision, static_cast<double>(value));
        for (char* c = buffer; *c != 0; ++c)
            if (*c == ',') *c = '.'; // a decimal comma from a foreign locale
        double back = String_ToDouble(buffer, nullptr);
        // The range test comes first because converting a double beyond the float range to float
        // is undefined. For FLT_MAX the eight and nine digit texts both read slightly above it as
        // doubles, so the test fails and the loop ends with the nine digit text left in the
        // buffer.
        if (std::fabs(back) <= static_cast<double>(FLT_MAX) && static_cast<float>(back) == value) break;
    }
    // A whole number such as 2 prints as "2" and becomes "2.0" here, while "1e+10" already reads
    // as a float. The 3 counts the point, the zero and the terminator, all of which memcpy copies.
    if (std::strpbrk(buffer, ".e") == nullptr) {
        size_t length = std::strlen(buffer);
        if (length + 3 <= static_cast<size_t>(size)) std::memcpy(buffer + length, ".0", 3);
    }
}

} // namespace

const char* GLSLGenerator::GetTypeName(const HLSLType& type) const
{
    switch (type.baseType) {
    case HLSLBaseType_Void: return "void";
    case HLSLBaseType_Float: return "float";
    case HLSLBaseType_Float2: return "vec2";
    case HLSLBaseType_Float3: return "vec3";
    case HLSLBaseType_Float4: return "vec4";
    // GLSL names a matrix by columns first and HLSL by rows first, so float2x4 becomes mat4x2 with
    // the same shape. Element row r, column c is therefore written m[c][r] in the output, an order
    // that the row, swizzle and assignment code depends on.
    case HLSLBaseType_Float2x4: return "mat4x2";
    case HLSLBaseType_Float2x3: return "mat3x2";
    case HLSLBaseType_Float2x2: return "mat2";
    case HLSLBaseType_Float3x4: return "mat4x3";
    case HLSLBaseType_Float3x3: return "mat3";
    case HLSLBaseType_Float3x2: return "mat2x3";
    case HLSLBaseType_Float4x4: return "mat4";
    case HLSLBaseType_Float4x3: return "mat3x4";
    case HLSLBaseType_Float4x2: return "mat2x4";
    case HLSLBaseType_Bool: return "bool";
    case HLSLBaseType_Bool2: return "bvec2";
    case HLSLBaseType_Bool3: return "bvec3";
    case HLSLBaseType_Bool4: return "bvec4";
    case HLSLBaseType_Int: return "int";
    case HLSLBaseType_Int2: return "ivec2";
    case HLSLBaseType_Int3: return "ivec3";
    case HLSLBaseType_Int4: return "ivec4";
    case HLSLBaseType_Uint: return "uint";
    case HLSLBaseType_Uint2: return "uvec2";
    case HLSLBaseType_Uint3: return "uvec3";
    case HLSLBaseType_Uint4: return "uvec4";
    case HLSLBaseType_Texture: return "texture";
    case HLSLBaseType_Sampler: return "sampler";
    case HLSLBaseType_Sampler2D: return "sampler2D";
    case HLSLBaseType_Sampler3D: return "sampler3D";
    case HLSLBaseType_SamplerCube: return "samplerCube";
    case HLSLBaseType_Sampler2DMS: return "sampler2DMS";
    case HLSLBaseType_Sampler2DArray: return "sampler2DArray";
    // Struct names pass through the same reserved word replacement as identifiers, so a type and
    // its uses must both be written through it to agree.
    case HLSLBaseType_UserDefined: return type.typeName != nullptr ? GetSafeIdentifierName(type.typeName) : "?";
    default: return "?";
    }
}

// Picks the type two scalar operands are compared or combined in, ranking float over uint, uint
// over int and int over bool. An int against a float gives float. Null means that at least one
// side is not a scalar, and OutputExpression then writes the operands without conversion.
const HLSLType* GLSLGenerator::commonScalarType(const HLSLType& lhs, const HLSLType& rhs)
{
    if (!IsScalarType(lhs.baseType) || !IsScalarType(rhs.baseType)) return nullptr;
    if (lhs.baseType == HLSLBaseType_Float || rhs.baseType == HLSLBaseType_Float) return &kFloatType;
    if (lhs.baseType == HLSLBaseType_Uint || rhs.baseType == HLSLBaseType_Uint) return &kUintType;
    if (lhs.baseType == HLSLBaseType_Int || rhs.baseType == HLSLBaseType_Int) return &kIntType;
    return &kBoolType;
}

// Writes just the name to be called; the caller adds the parentheses and the value. Without a
// source type the plain type name is used, even in 1.10.
void GLSLGenerator::OutputCast(const HLSLType& type, const HLSLType* source)
{
    // GLSL builds a matrix from a larger one (its upper left) from 1.20 on; 1.10 calls the
    // helpers, which exist for its square types.
    if (m_version == Version_110 && IsMatrixType(type.baseType) && source != nullptr &&
        IsMatrixType(source->baseType))
        m_writer.Write("%s", type.baseType == HLSLBaseType_Float2x2 ? m_matrix2CtorFunction : m_matrixCtorFunction);
    else
        OutputDeclaration(type, "");
}

// Fills up a constructor whose source has fewer elements than its target, because GLSL rejects
// vec4(v) for a two component v. With float2 made float4 the loop runs for i = 2 and 3 and gives
// vec4(v, 0, 0). Scalars are left alone since vec4(x) already repeats x, and a source that is as
// large or larger adds nothing.
void GLSLGenerator::CompleteConstructorArguments(HLSLExpression* expression, HLSLBaseType dstType)
{
    HLSLBaseType srcType = expression->expressionType.baseType;
    if (!IsVectorOrMatrix(srcType) || !IsVectorOrMatrix(dstType)) return;
    for (int i = ElementCount(srcType); i < ElementCount(dstType); ++i) m_writer.Write(", 0");
}

// The common entry for writing an expression, where HLSL's implicit conversions become visible. A
// null dstType asks for the expression in its own type, which is also what an assignment target
// needs, because a constructor call cannot be assigned to. Only base types are compared; when they
// agree, no conversion is written.
void GLSLGenerator::OutputExpression(HLSLExpression* expression, const HLSLType* dstType)
{
    const HLSLType& srcType = expression->expressionType;
    bool cast = dstType != nullptr && dstType->baseType != srcType.baseType &&
                expression->nodeType != HLSLNodeType_CastingExpression;
    if (cast && IsMatrixType(dstType->baseType) && IsScalarType(srcType.baseType)) {
        // GLSL's mat(x) sets only the diagonal; HLSL fills every element.
        m_writer.Write("(%s(0.0) + float(", GetTypeName(*dstType));
        // Adding a scalar to a matrix works on each element, so a 2x2 target filled from x becomes
        // (mat2(0.0) + float(x)), which holds x four times. The float() lets an int or bool source
        // take part, and the outer parentheses keep the sum a single operand.
        OutputExpressionBody(expression, nullptr);
        m_writer.Write("))");
        return;
    }
    if (cast) {
        OutputCast(*dstType, &srcType);
        m_writer.Write("(");
    }
    OutputExpressionBody(expression, dstType);
    if (cast) {
        // The padding has to come after the value and before the closing parenthesis, as further
        // arguments of the same constructor.
        CompleteConstructorArguments(expression, dstType->baseType);
        m_writer.Write(")");
    }
}

void GLSLGenerator::OutputExpressionBody(HLSLExpression* expression, const HLSLType* dstType)
{
    (void)dstType;
    // This test precedes the switch so that the outermost node of an access into an emulated
    // buffer is caught first and the whole chain is written as one read. Left to the switch, the
    // chain would be written as ordinary member and index accesses. The trailing 0 is the starting
    // offset.
    if ((m_options.flags & Flag_EmulateConstantBuffer) != 0) {
        HLSLBuffer* buffer = GetBufferAccessExpression(expression);
        if (buffer != nullptr) {
            OutputBufferAccessExpression(buffer, expression, expression->expressionType, 0);
            return;
        }
    }
    switch (expression->nodeType) {
    case HLSLNodeType_UnaryExpression: {
        HLSLUnaryExpression* unary = static_cast<HLSLUnaryExpression*>(expression);
        const char* op = "?";
        bool post = false;
        switch (unary->unaryOp) {
        case HLSLUnaryOp_Negative: op = "-"; break;
        case HLSLUnaryOp_Positive: op = "+"; break;
        case HLSLUnaryOp_Not: op = "!"; break;
        case HLSLUnaryOp_PreIncrement: op = "++"; break;
        case HLSLUnaryOp_PreDecrement: op = "--"; break;
        case HLSLUnaryOp_PostIncrement: op = "++"; post = true; break;
        case HLSLUnaryOp_PostDecrement: op = "--"; post = true; break;
        case HLSLUnaryOp_BitNot: op = "~"; break;
        }
        // The operand of a logical not is written in the type of the result, because GLSL's not
        // takes no numbers. With a bool result and an int operand x the text is (!bool(x)). The
        // other operators keep the operand's own type, and increments need that to stay
        // assignable.
        const HLSLType* operandType = unary->unaryOp == HLSLUnaryOp_Not ? &unary->expressionType : nullptr;
        if (unary->unaryOp == HLSLUnaryOp_Not && IsVectorType(unary->expressionType.baseType)) {
            // GLSL's ! takes one bool; not() a bool vector.
            m_writer.Write("not(");
            OutputExpression(unary->expression, operandType);
            m_writer.Write(")");
            return;
        }
        // The parentheses also separate nested signs: a negation of a negation gives (-(-x)),
        // where bare text would run together as --x and be read as a decrement.
        m_writer.Write("(");
        if (!post) m_writer.Write("%s", op);
        OutputExpression(unary->expression, operandType);
        if (post) m_writer.Write("%s", op);
        m_writer.Write(")");
        return;
    }
    case HLSLNodeType_BinaryExpression: OutputBinaryExpression(static_cast<HLSLBinaryExpression*>(expression)); return;
    case HLSLNodeType_ConditionalExpression:
        OutputConditional(static_cast<HLSLConditionalExpression*>(expression));
        return;
    case HLSLNodeType_CastingExpression: {
        HLSLCastingExpression* castExpression = static_cast<HLSLCastingExpression*>(expression);
        if (IsMatrixType(castExpression->type.baseType) && IsScalarType(castExpression->expression->expressionType.baseType)) {
            OutputExpression(castExpression->expression, &castExpression->type); // fills every element
            return;
        }
        // The source type is passed along so that a matrix made from another matrix can be given
        // its helper in GLSL 1.10. The operand itself is written without a destination, since the
        // constructor around it performs the conversion.
        OutputCast(castExpression->type, &castExpression->expression->expressionType);
        m_writer.Write("(");
        OutputExpression(castExpression->expression);
        m_writer.Write(")");
        return;
    }
    case HLSLNodeType_LiteralExpression: OutputLiteral(static_cast<HLSLLiteralExpression*>(expression)); return;
    case HLSLNodeType_IdentifierExpression:
        // A variable is written as it is declared: renaming a variable called lerp to mix
        // would leave its uses without a declaration.
        m_writer.Write("%s", GetSafeIdentifierName(static_cast<HLSLIdentifierExpression*>(expression)->name));
        return;
    case HLSLNodeType_ConstructorExpression: {
        HLSLConstructorExpression* constructor = static_cast<HLSLConstructorExpression*>(expression);
        const char* matrixName = nullptr;
        // HLSL matrix constructors take their values row by row and GLSL's column by column, so
        // float2x2(a, b, c, d) and mat2(a, b, c, d) differ in b and c. A form that has a
        // registered helper is written as a call to it; otherwise matrixName stays null and the
        // plain type name is used.
        if (IsMatrixType(constructor->expressionType.baseType))
            matrixName = MatrixCtorName(matrixCtorBuilder(constructor->expressionType, constructor->argument));
        m_writer.Write("%s(", matrixName != nullptr ? matrixName : GetTypeName(constructor->type));
        OutputExpressionList(constructor->argument);
        m_writer.Write(")");
        return;
    }
    case HLSLNodeType_MemberAccess: OutputMemberAccess(static_cast<HLSLMemberAccess*>(expression)); return;
    case HLSLNodeType_ArrayAccess: {
        HLSLArrayAccess* access = static_cast<HLSLArrayAccess*>(expression);
        const HLSLType& arrayType = access->array->expressionType;
        // GLSL indexes only with integers; HLSL also takes a float index.
        const HLSLType* indexType = access->index->expressionType.baseType == HLSLBaseType_Float ? &kIntType : nullptr;
        // Arrays, including arrays of matrices, and vectors index the same way in both languages,
        // so the subscript can be written directly.
        if (arrayType.array || !IsMatrixType(arrayType.baseType)) {
            OutputExpression(access->array);
            m_writer.Write("[");
            OutputExpression(access->index, indexType);
            m_writer.Write("]");
        } else {
            // GLSL's m[i] selects a column while HLSL's selects a row, so a row is read through a
            // helper call. The result of a call cannot be assigned to, which is why
            // OutputBinaryExpression tries OutputMatrixElementsAssignment before it writes a
            // target through this path.
            m_writer.Write("%s(", m_matrixRowFunction);
            OutputExpression(access->array);
            m_writer.Write(",");
            OutputExpression(access->index, indexType);
            m_writer.Write(")");
        }
        return;
    }
    case HLSLNodeType_FunctionCall: OutputFunctionCall(static_cast<HLSLFunctionCall*>(expression)); return;
    default: m_writer.Write("<unknown expression>"); return;
    }
}

void GLSLGenerator::OutputLiteral(HLSLLiteralExpression* literal)
{
    switch (literal->type) {
    case HLSLBaseType_Float: {
        char buffer[64];
        FormatFloatLiteral(literal->fValue, buffer, sizeof(buffer));
        m_writer.Write("%s", buffer);
        return;
    }
    case HLSLBaseType_Bool: m_writer.Write("%s", literal->bValue ? "true" : "false"); return;
    case HLSLBaseType_Int:
    case HLSLBaseType_Uint: m_writer.Write("%d", literal->iValue); return;
    default: m_writer.Write("<unknown literal>"); return;
    }
}

// Handles the operators whose GLSL form differs first, each returning once written: vector
// comparisons, remainders, matrix products, then assignments to matrix elements. What is left goes
// through the operator text and operand types chosen below. The order matters, because the final
// part would write a vector comparison or a matrix * with GLSL's different meaning.
void GLSLGenerator::OutputBinaryExpression(HLSLBinaryExpression* binary)
{
    HLSLExpression* left = binary->expression1;
    HLSLExpression* right = binary->expression2;
    const HLSLType& leftType = left->expressionType;
    const HLSLType& rightType = right->expressionType;
    const HLSLBinaryOp op = binary->binaryOp;
    // GLSL's < and its relatives take scalars only, and its == on vectors yields one bool, whereas
    // HLSL compares component by component. One vector operand is enough to need the function
    // form.
    const bool vectorCompare = IsCompareOp(op) && (IsVectorType(leftType.baseType) || IsVectorType(rightType.baseType));

    if (vectorCompare) {
        // Indexed by the distance from HLSLBinaryOp_Less, so the entries must follow the enum's
        // order of comparison operators. GreaterEqual, three after Less, selects greaterThanEqual.
        static const char* const functions[] = {"lessThan(",  "greaterThan(", "lessThanEqual(",
                                                "greaterThanEqual(", "equal(", "notEqual("};
        m_writer.Write("%s", functions[op - HLSLBinaryOp_Less]);
        // The functions need two vectors of the same size, so a scalar side is widened to the
        // other side's type: v < x with a float3 v and a float x becomes lessThan(v, vec3(x)). Two
        // vector operands are written as they are.
        const HLSLType* leftDst = IsScalarType(leftType.baseType) ? &rightType : nullptr;
        const HLSLType* rightDst = IsScalarType(rightType.baseType) ? &leftType : nullptr;
        OutputExpression(left, leftDst);
        m_writer.Write(", ");
        OutputExpression(right, rightDst);
        m_writer.Write(")");
        return;
    }

    if (op == HLSLBinaryOp_Mod) {
        if (IsMatrixType(binary->expressionType.baseType) ||
            baseTypeDescriptions[binary->expressionType.baseType].numericType == NumericType_Float) {
            // A float remainder is fmod's, with the dividend's sign; made int it would be
            // the remainder of the truncated operands.
            m_writer.Write("%s(", m_fmodFunction);
            // Both operands are converted to the result's type so that the helper receives two
            // arguments of one type even when the source mixes a scalar with a vector or an int
            // with a float.
            OutputExpression(left, &binary->expressionType);
            m_writer.Write(", ");
            OutputExpression(right, &binary->expressionType);
            m_writer.Write(")");
            return;
        }
        // Component by component in the result's type (int2 % int2 keeps both).
        const HLSLType& type = binary->expressionType;
        const int components = baseTypeDescriptions[type.baseType].numComponents;
        if (m_versionLegacy) {
            // No integer % before 1.30: the remainder of the exact float values, with
            // HLSL's sign (the dividend's).
            const char* floatType = GetTypeName(HLSLType(static_cast<HLSLBaseType>(HLSLBaseType_Float + components - 1)));
            // The operands are converted twice, first to the integer result type and then to
            // float, and the helper's result is made integer again. For int2 the text is
            // (ivec2(fmod(vec2(a),vec2(b)))) with the helper's own name, and -7 % 3 gives -1. The
            // float type is found by counting from HLSLBaseType_Float, so two components select
            // Float2.
            m_writer.Write("(%s(%s(%s(", GetTypeName(type), m_fmodFunction, floatType);
            OutputExpression(left, &type);
            m_writer.Write("),%s(", floatType);
            OutputExpression(right, &type);
            m_writer.Write("))))");
        } else if (baseTypeDescriptions[type.baseType].numericType == NumericType_Int) {
            // Signed operands go through a helper because GLSL leaves the result of % undefined
            // when either operand is negative.
            m_writer.Write("%s(", m_intRemainderFunction);
            OutputExpression(left, &type);
            m_writer.Write(", ");
            OutputExpression(right, &type);
            m_writer.Write(")");
        } else {
            // Unsigned values have no sign to preserve, so the operator itself serves. The doubled
            // percent sign below is the writer's printf-style escape for one.
            m_writer.Write("(");
            OutputExpression(left, &type);
            m_writer.Write(" %% ");
            OutputExpression(right, &type);
            m_writer.Write(")");
        }
        return;
    }

    // HLSL's * on two matrices is component-wise; GLSL's is the linear-algebra product.
    if ((op == HLSLBinaryOp_Mul || op == HLSLBinaryOp_MulAssign) && IsMatrixType(leftType.baseType) &&
        IsMatrixType(rightType.baseType)) {
        m_writer.Write("(");
        // GLSL has no compound form of a component-wise product, so a *= b is spelled out as (a =
        // matrixCompMult(a, b)), with the target written once as the destination and once as an
        // operand.
        if (op == HLSLBinaryOp_MulAssign) {
            OutputExpression(left);
            m_writer.Write(" = ");
        }
        m_writer.Write("matrixCompMult(");
        OutputExpression(left, &binary->expressionType);
        m_writer.Write(", ");
        OutputExpression(right, &binary->expressionType);
        m_writer.Write("))");
        return;
    }

    // OutputMatrixElementsAssignment returns false before it writes anything, so an ordinary
    // target can carry on below with no partial text in the output.
    if (IsAssignOp(op) && OutputMatrixElementsAssignment(left, op, right)) return;

    const char* text = "?";
    switch (op) {
    case HLSLBinaryOp_And: text = " && "; break;
    case HLSLBinaryOp_Or: text = " || "; break;
    case HLSLBinaryOp_Add: text = " + "; break;
    case HLSLBinaryOp_Sub: text = " - "; break;
    case HLSLBinaryOp_Mul: text = " * "; break;
    case HLSLBinaryOp_Div: text = " / "; break;
    case HLSLBinaryOp_Less: text = " < "; break;
    case HLSLBinaryOp_Greater: text = " > "; break;
    case HLSLBinaryOp_LessEqual: text = " <= "; break;
    case HLSLBinaryOp_GreaterEqual: text = " >= "; break;
    case HLSLBinaryOp_Equal: text = " == "; break;
    case HLSLBinaryOp_NotEqual: text = " != "; break;
    case HLSLBinaryOp_BitAnd: text = " & "; break;
    case HLSLBinaryOp_BitOr: text = " | "; break;
    case HLSLBinaryOp_BitXor: text = " ^ "; break;
    case HLSLBinaryOp_Assign: text = " = "; break;
    case HLSLBinaryOp_AddAssign: text = " += "; break;
    case HLSLBinaryOp_SubAssign: text = " -= "; break;
    case HLSLBinaryOp_MulAssign: text = " *= "; break;
    case HLSLBinaryOp_DivAssign: text = " /= "; break;
    default: break;
    }

    // Null leaves an operand in its own type. The switch below picks a destination for each side,
    // and OutputExpression writes a conversion only where the base types differ.
    const HLSLType* leftDst = nullptr;
    const HLSLType* rightDst = nullptr;
    switch (op) {
    case HLSLBinaryOp_And:
    case HLSLBinaryOp_Or:
    case HLSLBinaryOp_Add:
    case HLSLBinaryOp_Sub:
    case HLSLBinaryOp_Mul:
    case HLSLBinaryOp_Div:
        // Arithmetic operands take the type of the result, so an int i times a float3 v becomes
        // (vec3(i) * v). For && and || the same rule turns numeric operands into bool when the
        // result is bool, as GLSL requires.
        leftDst = rightDst = &binary->expressionType;
        // A scalar works on a matrix element by element as it is; made a matrix it
        // would turn * into a product.
        if (IsMatrixType(binary->expressionType.baseType)) {
            // Using float rather than null still converts an int or bool scalar, which GLSL would
            // not combine with a matrix in versions without implicit conversions.
            if (IsScalarType(leftType.baseType)) leftDst = &kFloatType;
            if (IsScalarType(rightType.baseType)) rightDst = &kFloatType;
        }
        break;
    case HLSLBinaryOp_Less:
    case HLSLBinaryOp_Greater:
    case HLSLBinaryOp_LessEqual:
    case HLSLBinaryOp_GreaterEqual:
    case HLSLBinaryOp_Equal:
    case HLSLBinaryOp_NotEqual:
    case HLSLBinaryOp_BitAnd:
    case HLSLBinaryOp_BitOr:
    case HLSLBinaryOp_BitXor:
        // A comparison's result type is bool, which says nothing about its operands, so the type
        // is worked out from the two sides instead. An int i against a float f gives (float(i) <
        // f). Operands that are not both scalars get null and stay unchanged.
        leftDst = rightDst = commonScalarType(leftType, rightType);
        break;
    default: // the assignments
        // Only the right side is converted, because the left has to remain a variable. A scalar
        // assigned to a matrix with plain = keeps the matrix type and so fills the elements, while
        // a compound operator takes a float: m *= s made with a matrix on the right would become a
        // linear-algebra product.
        rightDst = &binary->expressionType;
        if (IsMatrixType(binary->expressionType.baseType) && IsScalarType(rightType.baseType) &&
            op != HLSLBinaryOp_Assign)
            rightDst = &kFloatType;
        break;
    }
    // Each operation is enclosed in parentheses, so the grouping of the tree survives without any
    // knowledge of operator precedence.
    m_writer.Write("(");
    OutputExpression(left, leftDst);
    m_writer.Write("%s", text);
    OutputExpression(right, rightDst);
    m_writer.Write(")");
}

// Works out which matrix, row and columns the target names, then writes a parenthesised comma
// sequence of scalar assignments. Besides HLSL assignments, OutputCallWithTemporaries uses it to
// copy an out argument back. The op must be an assignment operator, since it indexes the text
// table.
bool GLSLGenerator::OutputMatrixElementsAssignment(HLSLExpression* left, HLSLBinaryOp op, HLSLExpression* right)
{
    // Each element is assigned its own component of the value, written once per element.
    if (!IsMatrixElementsTarget(left)) return false;
    HLSLExpression* matrix = nullptr;
    HLSLExpression* row = nullptr; // the row index, or null for fixed elements
    int rows[4], columns[4];
    int count = 0;
    if (IsMatrixRow(left)) {
        HLSLArrayAccess* access = static_cast<HLSLArrayAccess*>(left);
        matrix = access->array;
        row = access->index;
        // A row has as many elements as the matrix has columns, which is what height holds. For a
        // float2x3 that is 3, giving columns 0, 1 and 2.
        count = baseTypeDescriptions[matrix->expressionType.baseType].height;
        for (int i = 0; i < count; ++i) columns[i] = i;
    } else if (left->nodeType == HLSLNodeType_MemberAccess) {
        HLSLMemberAccess* access = static_cast<HLSLMemberAccess*>(left);
        // Components of a row combine both sources: m[1].zx takes its row from the index
        // expression and columns 2 and 0 from the letters, in the order they are written.
        if (IsMatrixRow(access->object)) {
            matrix = static_cast<HLSLArrayAccess*>(access->object)->array;
            row = static_cast<HLSLArrayAccess*>(access->object)->index;
            for (const char* c = access->field; *c != 0 && count < 4; ++c) columns[count++] = SwizzleComponent(*c);
        } else {
            // Here the swizzle supplies both coordinates, so row stays null and the rows array is
            // filled. The loop below reads rows only in this case.
            matrix = access->object;
            count = MatrixSwizzleElements(access->field, rows, columns);
        }
    }

    static const char* const texts[] = {" = ", " += ", " -= ", " *= ", " /= "};
    // The table depends on the enum listing Assign, AddAssign, SubAssign, MulAssign and DivAssign
    // consecutively in that order.
    const char* text = texts[op - HLSLBinaryOp_Assign];
    const HLSLType& valueType = left->expressionType;
    const HLSLType indexType(HLSLBaseType_Int);
    m_writer.Write("(");
    // For m[1].zx = v the loop gives ((m)[2][1] = (v).x, (m)[0][1] = (v).y). Column comes before
    // row, as GLSL subscripts require.
    for (int i = 0; i < count; ++i) {
        if (i > 0) m_writer.Write(", ");
        m_writer.Write("(");
        OutputExpression(matrix);
        m_writer.Write(")[%d][", columns[i]);
        if (row != nullptr) OutputExpression(row, row->expressionType.baseType == HLSLBaseType_Float ? &indexType : nullptr);
        else m_writer.Write("%d", rows[i]);
        m_writer.Write("]%s", text);
        m_writer.Write("(");
        // The value is converted to the target's type as a whole before a component is taken, so a
        // scalar assigned to two elements becomes vec2(s) and has both an x and a y to select.
        OutputExpression(right, &valueType);
        m_writer.Write(")");
        // The letter follows the position in the value, not the matrix column. A target of one
        // element, such as m[1].x, has a scalar value and takes no letter.
        if (IsVectorType(valueType.baseType)) m_writer.Write(".%c", "xyzw"[i]);
    }
    m_writer.Write(")");
    return true;
}

void GLSLGenerator::OutputConditional(HLSLConditionalExpression* conditional)
{
    // Both branches take the conditional's own type, so mixed int and float parts agree.
    const HLSLType* branchType = &conditional->expressionType;
    // GLSL's ?: accepts only a single bool, so selection per component is a helper call, and as
    // call arguments both branches are evaluated. The condition type is counted from
    // HLSLBaseType_Bool by the branch's size: three components add 2 and give bool3.
    if (IsVectorType(conditional->condition->expressionType.baseType) && IsVectorType(branchType->baseType)) {
        // A numeric vector condition means "component != 0"; bvecN() says so.
        const HLSLType conditionType(static_cast<HLSLBaseType>(
            HLSLBaseType_Bool + baseTypeDescriptions[branchType->baseType].numComponents - 1));
        m_writer.Write("%s( ", m_bvecTernary);
        OutputExpression(conditional->condition, &conditionType);
        m_writer.Write(", ");
        OutputExpression(conditional->trueExpression, branchType);
        m_writer.Write(", ");
        OutputExpression(conditional->falseExpression, branchType);
        m_writer.Write(" )");
        return;
    }
    m_writer.Write("((");
    // HLSL allows a number as the condition; converting to bool turns an int x into bool(x), which
    // is true when x is not zero.
    OutputExpression(conditional->condition, &kBoolType);
    m_writer.Write(")?(");
    OutputExpression(conditional->trueExpression, branchType);
    m_writer.Write("):(");
    OutputExpression(conditional->falseExpression, branchType);
    m_writer.Write("))");
}

void GLSLGenerator::OutputMemberAccess(HLSLMemberAccess* access)
{
    HLSLBaseType objectType = access->object->expressionType.baseType;
    if (objectType == HLSLBaseType_Bool) {
        // bvecN(b) repeats the value; one letter is the value itself.
        size_t length = std::strlen(access->field);
        // The letters themselves need no look, as a scalar has one component to repeat: b.xxx
        // becomes bvec3(b) and b.x becomes (b).
        if (length > 1) m_writer.Write("bvec%d", static_cast<int>(length));
        m_writer.Write("(");
        OutputExpression(access->object);
        m_writer.Write(")");
        return;
    }
    if (objectType == HLSLBaseType_Float || objectType == HLSLBaseType_Int || objectType == HLSLBaseType_Uint) {
        size_t length = std::strlen(access->field);
        // Swizzling a scalar is not available in the GLSL versions that lack it, so the length of
        // the field selects a helper that builds a vector of that size. A single letter selects
        // none and leaves the value in parentheses.
        if (length == 2) m_writer.Write("%s", m_scalarSwizzle2Function);
        else if (length == 3) m_writer.Write("%s", m_scalarSwizzle3Function);
        else if (length == 4) m_writer.Write("%s", m_scalarSwizzle4Function);
        m_writer.Write("(");
        OutputExpression(access->object);
        m_writer.Write(")");
        return;
    }
    if (!IsMatrixType(objectType)) {
        m_writer.Write("(");
        OutputExpression(access->object);
        // Swizzle letters are written unchanged, while a struct field may have a name GLSL
        // reserves and goes through the replacement table.
        m_writer.Write(").%s", access->swizzle ? access->field : GetSafeIdentifierName(access->field));
        return;
    }
    // _m01 (zero-based) or _12 (one-based) names row 0, column 1: GLSL's [1][0]. Several
    // of them make a vector of those elements.
    int rows[4], columns[4];
    // For m._m01_m10 the text is vec2((m)[1][0], (m)[0][1]). A single element gets no vec wrapper,
    // which keeps it a scalar that can also stand on the left of an assignment.
    const int count = MatrixSwizzleElements(access->field, rows, columns);
    if (count > 1) m_writer.Write("vec%d(", count);
    for (int i = 0; i < count; ++i) {
        if (i > 0) m_writer.Write(", ");
        m_writer.Write("(");
        OutputExpression(access->object);
        m_writer.Write(")[%d][%d]", columns[i], rows[i]);
    }
    if (count > 1) m_writer.Write(")");
}

// Intrinsics that need a different expression are tried first, by name, and return when written. A
// remaining call goes through OutputCallWithTemporaries if temporaries were declared for its
// arguments, and otherwise becomes a plain call whose arguments are converted to the parameter
// types.
void GLSLGenerator::OutputFunctionCall(HLSLFunctionCall* call)
{
    const char* name = call->function != nullptr ? call->function->name : nullptr;
    HLSLArgument* parameters = call->function != nullptr ? call->function->argument : nullptr;
    if (String_Equal(name, "mul")) {
        HLSLExpression* a = call->argument;
        HLSLExpression* b = a != nullptr ? a->nextExpression : nullptr;
        if (call->numArguments != 2 || a == nullptr || b == nullptr) {
            Error("mul expects 2 arguments");
            return;
        }
        const HLSLType* typeA = parameters != nullptr ? &parameters->type : nullptr;
        const HLSLType* typeB =
            parameters != nullptr && parameters->nextArgument != nullptr ? &parameters->nextArgument->type : nullptr;
        // GLSL's * on two vectors multiplies by component, whereas mul of two vectors is their dot
        // product. With a matrix on either side * already is the algebraic product, and because
        // floatRxC is declared as matCxR the operands keep their order with no transposition.
        bool vectors = typeA != nullptr && typeB != nullptr && IsVectorType(typeA->baseType) &&
                       IsVectorType(typeB->baseType);
        m_writer.Write(vectors ? "dot((" : "((");
        OutputExpression(a, typeA);
        m_writer.Write(vectors ? "),(" : ")*(");
        OutputExpression(b, typeB);
        m_writer.Write("))");
        return;
    }
    if (String_Equal(name, "saturate")) {
        if (call->numArguments != 1 || call->argument == nullptr) {
            Error("saturate expects 1 argument");
            return;
        }
        // The range tests rely on the enum placing Float to Float4, and Int to Uint4, next to each
        // other. The bounds are written with or without a point to suit the argument's kind. For
        // any other type an error is reported after part of the text is written, and Generate then
        // returns false.
        HLSLBaseType type = call->argument->expressionType.baseType;
        m_writer.Write("clamp(");
        OutputExpression(call->argument);
        if (type >= HLSLBaseType_Float && type <= HLSLBaseType_Float4) m_writer.Write(", 0.0, 1.0)");
        else if (type >= HLSLBaseType_Int && type <= HLSLBaseType_Uint4) m_writer.Write(", 0, 1)");
        else Error("saturate unhandled type: %s", GetTypeName(call->argument->expressionType));
        return;
    }
    if (String_Equal(name, "rsqrt")) {
        if (call->numArguments != 1 || call->argument == nullptr) {
            Error("rsqrt expects 1 argument");
            return;
        }
        m_writer.Write("inversesqrt(");
        OutputExpression(call->argument);
        m_writer.Write(")");
        return;
    }
    if (String_Equal(name, "any") || String_Equal(name, "all")) {
        OutputAnyAll(call, String_Equal(name, "all"));
        return;
    }
    HLSLExpression* first = call->argument;
    if (String_Equal(name, "log10") && first != nullptr) {
        // GLSL has no log10, so the base 2 logarithm is scaled by log10(2). For 8 this gives 3 *
        // 0.30103, about 0.90309.
        m_writer.Write("(log2(");
        OutputExpression(first, parameters != nullptr ? &parameters->type : nullptr);
        m_writer.Write(") * 0.30102999566398120)");
        return;
    }
    if (String_Equal(name, "ldexp") && first != nullptr && first->nextExpression != nullptr && parameters != nullptr) {
        // Computes x * 2^e, so ldexp(3, 2) gives 3 * 4 = 12. The exponent is written in the first
        // parameter's type because exp2 takes floating-point arguments, not integers.
        m_writer.Write("((");
        OutputExpression(first, &parameters->type);
        m_writer.Write(") * exp2(");
        OutputExpression(first->nextExpression, &parameters->type);
        m_writer.Write("))");
        return;
    }
    if (String_Equal(name, "isfinite") && first != nullptr && parameters != nullptr) {
        // Neither infinite nor NaN: NaN fails every comparison.
        const HLSLType& type = parameters->type;
        bool vector = IsVectorType(type.baseType);
        // A vector needs lessThanEqual to get one bool per component, with the limit widened to
        // the same vector type; a scalar can use <= directly.
        m_writer.Write(vector ? "lessThanEqual(abs(" : "(abs(");
        OutputExpression(first, &type);
        if (vector) m_writer.Write("), %s(3.40282347e+38))", GetTypeName(type));
        else m_writer.Write(") <= 3.40282347e+38)");
        return;
    }
    // This must be asked before any part of the call is written, because a call with temporaries
    // opens with a parenthesis and copies rather than with its name.
    if (OutputCallWithTemporaries(call, name != nullptr ? name : "?")) return;
    OutputIdentifier(name != nullptr ? name : "?");
    m_writer.Write("(");
    OutputExpressionList(call->argument, parameters);
    m_writer.Write(")");
}

// Writes whole lines, so it has to run before the text of the statement that holds the expression
// is started. It follows nextExpression and so covers a list of expressions. The temporaries are
// remembered by node address, which means that the same tree nodes must later be passed to
// OutputExpression for the call to find them.
void GLSLGenerator::DeclareOutArgumentTemporaries(int indent, HLSLExpression* expression)
{
    MismatchedOutArgumentsVisitor visitor;
    for (HLSLExpression* e = expression; e != nullptr; e = e->nextExpression) visitor.VisitExpression(e);
    if (visitor.calls.empty()) return;
    char name[s_nameSize];
    auto declare = [&](const HLSLType& type) {
        // The name buffer is shared by successive declarations, so the lambda returns a copy for
        // the maps to keep.
        ChooseUniqueName("out_arg", name, s_nameSize);
        m_tree->AddString(name); // taken: the next temporary is named differently
        m_writer.BeginLine(indent);
        OutputDeclaration(type, name);
        m_writer.EndLine(";");
        return std::string(name);
    };
    for (HLSLFunctionCall* call : visitor.calls) {
        const HLSLArgument* parameter = call->function->argument;
        for (HLSLExpression* argument = call->argument; argument != nullptr && parameter != nullptr;
             argument = argument->nextExpression, parameter = parameter->nextArgument) {
            if (NeedsTemporary(argument, parameter)) m_outArgumentTemporaries[argument] = declare(parameter->type);
        }
        // The call's value must be stored because the copies back follow the call, and a comma
        // sequence yields its last operand. A void function has no value to keep.
        if (call->function->returnType.baseType != HLSLBaseType_Void)
            m_callResultTemporaries[call] = declare(call->function->returnType);
    }
}

// Covers each declarator in a list, so the temporaries for later initialisers are also declared
// ahead of the whole declaration. A declarator without an initialiser passes null, which declares
// nothing.
void GLSLGenerator::DeclareOutArgumentTemporaries(int indent, HLSLDeclaration* declaration)
{
    for (HLSLDeclaration* d = declaration; d != nullptr; d = d->nextDeclaration)
        DeclareOutArgumentTemporaries(indent, d->assignment);
}

// Writes copy-in, call, copy-back and result as one comma sequence, which GLSL evaluates from left
// to right. For an int function f with an inout int parameter and a float x, using temporaries t
// and r, it gives (t = int(x), r = f(t), x = float(t), r). Being one expression, it can stand
// wherever the call stood.
bool GLSLGenerator::OutputCallWithTemporaries(HLSLFunctionCall* call, const char* name)
{
    const HLSLArgument* parameters = call->function != nullptr ? call->function->argument : nullptr;
    bool any = false;
    // Returns false with nothing written when no argument has a temporary, which leaves the plain
    // form to OutputFunctionCall.
    for (HLSLExpression* argument = call->argument; argument != nullptr; argument = argument->nextExpression)
        any = any || m_outArgumentTemporaries.count(argument) != 0;
    if (!any) return false;

    // A temporary written as an identifier of the parameter's type, so the conversions
    // back take the generator's own forms.
    auto temporary = [&](const HLSLExpression* argument, const HLSLType& type) {
        HLSLIdentifierExpression identifier;
        // The identifier borrows the characters of the string in the map. That stays valid because
        // std::map does not move its elements when others are added and the entry is not removed
        // here.
        identifier.name = m_outArgumentTemporaries[argument].c_str();
        identifier.expressionType = type;
        return identifier;
    };
    m_writer.Write("(");
    const HLSLArgument* parameter = parameters;
    for (HLSLExpression* argument = call->argument; argument != nullptr && parameter != nullptr;
         argument = argument->nextExpression, parameter = parameter->nextArgument) {
        // Only an inout parameter is given a starting value. For an out parameter the function
        // does not receive the argument's old value, so there is nothing to copy in.
        if (parameter->modifier != HLSLArgumentModifier_Inout || m_outArgumentTemporaries.count(argument) == 0) continue;
        m_writer.Write("%s = ", m_outArgumentTemporaries[argument].c_str());
        OutputExpression(argument, &parameter->type);
        m_writer.Write(", ");
    }
    auto result = m_callResultTemporaries.find(call);
    if (result != m_callResultTemporaries.end()) m_writer.Write("%s = ", result->second.c_str());
    OutputIdentifier(name);
    m_writer.Write("(");
    parameter = parameters;
    // Arguments without a temporary are converted to their parameter's type as in an ordinary
    // call. If the arguments outnumber the parameters, the extra ones are written in their own
    // types.
    for (HLSLExpression* argument = call->argument; argument != nullptr; argument = argument->nextExpression) {
        if (argument != call->argument) m_writer.Write(", ");
        auto found = m_outArgumentTemporaries.find(argument);
        if (found != m_outArgumentTemporaries.end()) m_writer.Write("%s", found->second.c_str());
        else OutputExpression(argument, parameter != nullptr ? &parameter->type : nullptr);
        if (parameter != nullptr) parameter = parameter->nextArgument;
    }
    m_writer.Write(")");
    parameter = parameters;
    for (HLSLExpression* argument = call->argument; argument != nullptr && parameter != nullptr;
         argument = argument->nextExpression, parameter = parameter->nextArgument) {
        if (m_outArgumentTemporaries.count(argument) == 0) continue;
        m_writer.Write(", ");
        HLSLIdentifierExpression back = temporary(argument, parameter->type);
        // Matrix rows and multi-element swizzles cannot be the target of a single assignment, so
        // they are copied back element by element. This returns false without writing for other
        // targets, which then take the plain assignment below.
        if (OutputMatrixElementsAssignment(argument, HLSLBinaryOp_Assign, &back)) continue;
        // The target is written without a destination type, since a conversion around it would
        // stop it being assignable. The conversion goes on the temporary instead, from the
        // parameter's type to the argument's.
        OutputExpression(argument);
        m_writer.Write(" = ");
        OutputExpression(&back, &argument->expressionType);
    }
    // Placed last so that the whole sequence has the value the function returned, after the
    // arguments have been updated.
    if (result != m_callResultTemporaries.end()) m_writer.Write(", %s", result->second.c_str());
    m_writer.Write(")");
    return true;
}

// The type that decides the form is the parameter's, falling back to the argument's own when there
// is no parameter. The callee is known to be resolved, because OutputFunctionCall recognised it by
// the function's name.
void GLSLGenerator::OutputAnyAll(HLSLFunctionCall* call, bool all)
{
    HLSLExpression* argument = call->argument;
    if (argument == nullptr) return;
    const HLSLType* parameter = call->function->argument != nullptr ? &call->function->argument->type : nullptr;
    const HLSLBaseType type = parameter != nullptr ? parameter->baseType : argument->expressionType.baseType;
    const BaseTypeDescription& description = baseTypeDescriptions[type];
    const char* function = all ? "all" : "any";
    if (IsScalarType(type)) {
        // One value: true when it is not zero.
        m_writer.Write("bool(");
        OutputExpression(argument, parameter);
        m_writer.Write(")");
    } else if (IsVectorType(type)) {
        m_writer.Write("%s(", function);
        // A bool vector can be passed directly; a numeric one is wrapped in a bvec constructor,
        // which makes a component true when it is not zero.
        if (description.numericType == NumericType_Bool) {
            OutputExpression(argument, parameter);
        } else {
            m_writer.Write("bvec%d(", description.numComponents);
            OutputExpression(argument, parameter);
            m_writer.Write(")");
        }
        m_writer.Write(")");
    } else if (IsMatrixType(type)) {
        // Column by column: HLSL's floatRxC is GLSL's matCxR, C columns of R elements.
        m_writer.Write("(");
        // GLSL cannot turn a matrix into bools in one step, so the columns are tested separately
        // and joined. For any on a float2x3 the three terms are any(bvec2((m)[0])) ||
        // any(bvec2((m)[1])) || any(bvec2((m)[2])); all uses && instead.
        for (int column = 0; column < description.height; ++column) {
            if (column > 0) m_writer.Write(all ? " && " : " || ");
            m_writer.Write("%s(bvec%d((", function, description.numComponents);
            OutputExpression(argument, parameter);
            m_writer.Write(")[%d]))", column);
        }
        m_writer.Write(")");
    }
}

// Walks arguments and parameters together. With no parameter list, as for constructors, or once
// the parameters run out, an expression is written in its own type.
void GLSLGenerator::OutputExpressionList(HLSLExpression* expression, HLSLArgument* argument)
{
    for (HLSLExpression* e = expression; e != nullptr; e = e->nextExpression) {
        if (e != expression) m_writer.Write(", ");
        OutputExpression(e, argument != nullptr ? &argument->type : nullptr);
        if (argument != nullptr) argument = argument->nextArgument;
    }
}

// Maps the name of a called function; variables do not come through here. The tables are searched
// in turn and the first match wins, and a name found in none of them goes through the reserved
// word replacement.
void GLSLGenerator::OutputIdentifier(const char* name)
{
    struct Rename {
        const char* hlsl;
        const char* legacy;
        const char* modern;
    };
    struct Helper {
        const char* hlsl;
        const char* helper;
    };
    // These names need no helper, only another spelling. GLSL 1.30 overloads texture by sampler
    // type, so several HLSL functions share one modern name where the legacy versions have one
    // function per sampler kind.
    static const Rename kRenames[] = {
        {"tex2D", "texture2D", "texture"},   {"tex2Dproj", "texture2DProj", "textureProj"},
        {"texCUBE", "textureCube", "texture"}, {"tex3D", "texture3D", "texture"},
        {"tex2DArray", "texture", "texture"}, {"atan2", "atan", "atan"},
        {"lerp", "mix", "mix"},               {"frac", "fract", "fract"},
        {"ddx", "dFdx", "dFdx"},              {"ddy", "dFdy", "dFdy"},
    };
    for (const Rename& rename : kRenames) {
        if (String_Equal(name, rename.hlsl)) {
            m_writer.Write("%s", m_versionLegacy ? rename.legacy : rename.modern);
            return;
        }
    }
    // GLSL 1.30 and later have these under their own names (round as roundEven, which
    // rounds halves to even as HLSL's round does); older versions call the helpers.
    const bool math130 = HasGlsl130Math();
    // Built on each call, unlike the static table above, because its entries depend on the version
    // and point at name buffers belonging to this generator. A static table would keep the
    // pointers of the first generator that used it.
    const Helper math[] = {
        {"round", math130 ? "roundEven" : m_roundFunction},
        {"trunc", math130 ? "trunc" : m_truncFunction},
        {"sinh", math130 ? "sinh" : m_sinhFunction},
        {"cosh", math130 ? "cosh" : m_coshFunction},
        {"tanh", math130 ? "tanh" : m_tanhFunction},
        {"determinant", HasDeterminant() ? "determinant" : m_determinantFunction},
        {"lit", m_litFunction},
        {"frexp", m_frexpFunction},
    };
    for (const Helper& helper : math) {
        if (String_Equal(name, helper.hlsl)) {
            m_writer.Write("%s", helper.helper);
            return;
        }
    }
    // These go to the generator's helpers in every version, either because GLSL has no function of
    // that name or because its own behaves or is called differently, as with modf.
    const Helper helpers[] = {
        {"fmod", m_fmodFunction},           {"clip", m_clipFunction},
        {"tex2Dlod", m_tex2DlodFunction},   {"tex2Dbias", m_tex2DbiasFunction},
        {"tex2Dgrad", m_tex2DgradFunction}, {"tex3Dlod", m_tex3DlodFunction},
        {"texCUBEbias", m_texCUBEbiasFunction}, {"texCUBElod", m_texCUBElodFunction},
        {"sincos", m_sinCosFunction},       {"modf", m_modfFunction},
    };
    for (const Helper& helper : helpers) {
        if (String_Equal(name, helper.hlsl)) {
            m_writer.Write("%s", helper.helper);
            return;
        }
    }
    m_writer.Write("%s", GetSafeIdentifierName(name));
}

} // namespace Vx
