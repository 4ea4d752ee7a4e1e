// Parser: types, expressions with their types, member access and swizzles, indexing,
// and the conversion ranks every implicit conversion is measured by.
#include <cstring>

#include "Renderer/shader-translator/HLSLIntrinsics.hpp"
#include "Renderer/shader-translator/HLSLParser.hpp"

namespace Vx {

namespace {

// Indexed by HLSLBinaryOp; assignments have no priority.
const int _binaryOpPriority[] = {
    2, 1,                // &&, ||
    8, 8,                // +, -
    9, 9, 9,             // *, /, %
    7, 7, 7, 7,          // <, >, <=, >=
    6, 6,                // ==, !=
    5, 3, 4,             // &, |, ^
    0, 0, 0, 0, 0,       // assignments
};

// Shares its index order with the priority table above, so a new HLSLBinaryOp needs an entry at
// the same position in both. TypeBinaryExpression reads the spelling for its error message.
const char* const _binaryOpText[] = {
    "&&", "||", "+", "-", "*", "/", "%", "<", ">", "<=", ">=", "==", "!=", "&", "|", "^", "=", "+=", "-=", "*=", "/=",
};

// Cost of a conversion between numeric kinds, [from][to] in the order Float, Bool, Int, Uint.
const int _numberTypeRank[NumericType_Count][NumericType_Count] = {
    {0, 4, 4, 4},
    {5, 0, 5, 5},
    {2, 4, 0, 1},
    {2, 4, 1, 0},
};

// A range test, so it holds only while the numeric types stay contiguous in the enum between
// FirstNumeric and LastNumeric.
bool IsNumeric(HLSLBaseType type) { return type >= HLSLBaseType_FirstNumeric && type <= HLSLBaseType_LastNumeric; }

const BaseTypeDescription& Describe(HLSLBaseType type) { return baseTypeDescriptions[type]; }

// The scalar types returned here are the starting points from which VectorOfKind counts, so each
// must be the first enumerator of its kind. Any kind not listed falls back to Float.
HLSLBaseType ScalarOfKind(NumericType kind)
{
    switch (kind) {
    case NumericType_Bool: return HLSLBaseType_Bool;
    case NumericType_Int: return HLSLBaseType_Int;
    case NumericType_Uint: return HLSLBaseType_Uint;
    default: return HLSLBaseType_Float;
    }
}

// The scalar or vector of a kind with 1 to 4 components.
HLSLBaseType VectorOfKind(NumericType kind, int components)
{
    // Relies on each scalar being followed in the enum by its 2, 3 and 4 component vectors: Float
    // with 3 components is Float + 2, which is Float3. A count outside 1 to 4 would land on an
    // unrelated type.
    return static_cast<HLSLBaseType>(ScalarOfKind(kind) + (components - 1));
}

// Result type of an arithmetic or bitwise operation on two numeric types, or Unknown.
HLSLBaseType BinaryOpResultType(HLSLBaseType a, HLSLBaseType b)
{
    const BaseTypeDescription& da = Describe(a);
    const BaseTypeDescription& db = Describe(b);
    // Float wins over Uint and Uint over Int. Two bools match neither test and stay at Int, so
    // bool + bool is an int; GetCommonType has to undo this for conditionals.
    NumericType kind = NumericType_Int;
    if (da.numericType == NumericType_Float || db.numericType == NumericType_Float) kind = NumericType_Float;
    else if (da.numericType == NumericType_Uint || db.numericType == NumericType_Uint) kind = NumericType_Uint;

    if (da.numDimensions == 2 || db.numDimensions == 2) {
        // Matrices exist only as float: one with a scalar or with the same matrix.
        if (da.numDimensions == 0) return b;
        if (db.numDimensions == 0) return a;
        // A matrix with a vector, or with a matrix of another size, ends here as Unknown, which
        // the callers turn into a failure.
        return a == b ? a : HLSLBaseType_Unknown;
    }
    // A scalar takes the size of the other operand, and two vectors are cut to the shorter one:
    // float + float3 is float3, float4 + float2 is float2.
    int components;
    if (da.numDimensions == 0) components = db.numComponents;
    else if (db.numDimensions == 0) components = da.numComponents;
    else components = da.numComponents < db.numComponents ? da.numComponents : db.numComponents;
    return VectorOfKind(kind, components);
}

HLSLBaseType TokenToBaseType(int token)
{
    // One run of 18 tokens in enum order, mapped to the type each stands for. Several neighbouring
    // entries repeat a type because more than one token names it.
    static const HLSLBaseType floatFamily[18] = {
        HLSLBaseType_Float,    HLSLBaseType_Float,    HLSLBaseType_Float,    HLSLBaseType_Float2,   HLSLBaseType_Float2,
        HLSLBaseType_Float3,   HLSLBaseType_Float3,   HLSLBaseType_Float4,   HLSLBaseType_Float4,   HLSLBaseType_Float2x4,
        HLSLBaseType_Float2x3, HLSLBaseType_Float2x2, HLSLBaseType_Float3x4, HLSLBaseType_Float3x3, HLSLBaseType_Float3x2,
        HLSLBaseType_Float4x4, HLSLBaseType_Float4x3, HLSLBaseType_Float4x2,
    };
    // The tokens from Float up to Bool are read as consecutive runs of 18 in the same order, all
    // folding onto the float types: offset 27 gives 27 % 18 = 9, Float2x4. Adding or moving a
    // token in a run shifts everything after it.
    if (token >= HLSLToken_Float && token < HLSLToken_Bool) return floatFamily[(token - HLSLToken_Float) % 18];
    // A plain offset, so the tokens from Bool to Uint4 must follow the same order as the base
    // types from Bool on.
    if (token >= HLSLToken_Bool && token <= HLSLToken_Uint4)
        return static_cast<HLSLBaseType>(HLSLBaseType_Bool + (token - HLSLToken_Bool));
    switch (token) {
    case HLSLToken_Texture: return HLSLBaseType_Texture;
    case HLSLToken_Sampler: return HLSLBaseType_Sampler2D;
    case HLSLToken_Sampler2D: return HLSLBaseType_Sampler2D;
    case HLSLToken_Sampler3D: return HLSLBaseType_Sampler3D;
    case HLSLToken_SamplerCube: return HLSLBaseType_SamplerCube;
    case HLSLToken_Sampler2DShadow: return HLSLBaseType_Sampler2DShadow;
    case HLSLToken_Sampler2DMS: return HLSLBaseType_Sampler2DMS;
    case HLSLToken_Sampler2DArray: return HLSLBaseType_Sampler2DArray;
    default: return HLSLBaseType_Unknown;
    }
}

// The common type of the two branches of a conditional, or false.
bool GetCommonType(HLSLTree* tree, const HLSLType& a, const HLSLType& b, HLSLType& common)
{
    // Rank 0 both ways means the types are the same, which is the only way for structs, samplers
    // and arrays to pass. The flags are cleared so that the result doesn't inherit const from the
    // first branch.
    if (GetTypeCastRank(tree, a, b) == 0 && GetTypeCastRank(tree, b, a) == 0) {
        common = a;
        common.flags = 0;
        return true;
    }
    // Different types can still meet if both are plain numeric values; the result then follows the
    // arithmetic rules, so int and float3 give float3.
    if (!IsNumeric(a.baseType) || !IsNumeric(b.baseType) || a.array || b.array) return false;
    HLSLBaseType result = BinaryOpResultType(a.baseType, b.baseType);
    if (result == HLSLBaseType_Unknown) return false;
    // BinaryOpResultType turns two bools into an int, but choosing between bools must stay bool:
    // bool and bool2 come back as Int2 and are turned into Bool2 here.
    if (Describe(a.baseType).numericType == NumericType_Bool && Describe(b.baseType).numericType == NumericType_Bool)
        result = VectorOfKind(NumericType_Bool, Describe(result).numComponents);
    common = HLSLType(result);
    return true;
}

// Whether an expression names storage a shader may write: a variable that is neither a
// constant nor a sampler, or an element, field or swizzle (without repeated components)
// of one.
bool IsAssignable(const HLSLExpression* expression)
{
    // Works from the outside in: element and member accesses pass the question to the object they
    // are taken from until an identifier decides. Const is therefore read from the variable
    // itself, not from the type of the access.
    const HLSLType& type = expression->expressionType;
    switch (expression->nodeType) {
    case HLSLNodeType_IdentifierExpression:
        // An Unknown base type marks the name of a function, as left by ParsePrimaryExpression.
        return type.baseType != HLSLBaseType_Unknown && (type.flags & HLSLTypeFlag_Const) == 0 &&
               !IsSamplerType(type.baseType) && type.baseType != HLSLBaseType_Texture;
    case HLSLNodeType_ArrayAccess: return IsAssignable(static_cast<const HLSLArrayAccess*>(expression)->array);
    case HLSLNodeType_MemberAccess: {
        const HLSLMemberAccess* access = static_cast<const HLSLMemberAccess*>(expression);
        if (!IsAssignable(access->object)) return false;
        // A struct field adds no condition of its own; GetMemberType sets the swizzle flag only
        // for component selections, which need the checks below.
        if (!access->swizzle) return true;
        const HLSLBaseType objectType = access->object->expressionType.baseType;
        if (IsScalarType(objectType)) return std::strlen(access->field) == 1; // several copies of one value
        // No element may be named twice (v.xx = ... has no meaning).
        bool seen[16] = {};
        const char* c = access->field;
        while (*c != 0) {
            int element = 0;
            if (IsMatrixType(objectType)) {
                // _mRC (zero-based) or _RC (one-based); GetMemberType has checked the form.
                bool zeroBased = c[1] == 'm';
                // Both spellings reach the same element index, row * 4 + column: _m12 gives 1 * 4
                // + 2 = 6, and _23 gives (2 - 1) * 4 + (3 - 1) = 6.
                const char* digits = c + (zeroBased ? 2 : 1);
                element = (digits[0] - '0' - (zeroBased ? 0 : 1)) * 4 + (digits[1] - '0' - (zeroBased ? 0 : 1));
                c = digits + 2;
            } else {
                static const char kLetters[] = "xyzwrgba";
                // The two letter sets lie four apart, so the remainder makes them equal: g is at 5
                // and 5 % 4 = 1, the same as y. That way v.xr counts as a repeat. The lookup can't
                // miss, since GetMemberType has already refused other letters.
                element = static_cast<int>(std::strchr(kLetters, *c) - kLetters) % 4;
                ++c;
            }
            if (element < 0 || element >= 16 || seen[element]) return false;
            seen[element] = true;
        }
        return true;
    }
    // Literals, calls, casts, constructors and operator results are values without storage. This
    // also covers x++ and ++x, so neither can be assigned to or incremented again.
    default: return false;
    }
}

} // namespace

// Returns -1 if no conversion exists, 0 for the same type, and otherwise a cost where lower is
// better. The cost is the numeric kind rank times 8 plus a small amount for a change of shape, or
// plus 64 when values are dropped.
int GetTypeCastRank(HLSLTree* tree, const HLSLType& from, const HLSLType& to)
{
    if (from.array != to.array) return -1;
    if (from.array) {
        // A size that is not given stays at -1, so two unsized arrays match each other but an
        // unsized one doesn't match one of 4 elements.
        int fromSize = -1;
        int toSize = -1;
        if (from.arraySize != nullptr) tree->GetExpressionValue(from.arraySize, fromSize);
        if (to.arraySize != nullptr) tree->GetExpressionValue(to.arraySize, toSize);
        if (fromSize != toSize) return -1;
    }
    // Has to come before the comparison of base types: all structs share UserDefined, and that
    // test alone would treat any two of them as the same type.
    if (from.baseType == HLSLBaseType_UserDefined && to.baseType == HLSLBaseType_UserDefined)
        return String_Equal(from.typeName, to.typeName) ? 0 : -1;
    if (from.baseType == to.baseType) {
        // Samplers of the same shape are still different types if their element types differ.
        if (IsSamplerType(from.baseType) && from.samplerType != to.samplerType) return -1;
        return 0;
    }
    if (!IsNumeric(from.baseType) || !IsNumeric(to.baseType)) return -1;

    const BaseTypeDescription& f = Describe(from.baseType);
    const BaseTypeDescription& t = Describe(to.baseType);
    // The factor 8 leaves room for the shape costs 1, 2 and 4, so the numeric kind weighs more
    // than the shape: int to float is 2 * 8 = 16 and int to float3 is 16 + 4 = 20.
    int rank = _numberTypeRank[f.numericType][t.numericType] * 8;
    if (f.numDimensions == 0 && t.numDimensions > 0) return rank + 4;
    // Losing components costs 64, more than any conversion that keeps them, whose highest cost is
    // 5 * 8 + 4 = 44. So float4 to float3 (64) ranks behind float to int (32).
    if (f.numDimensions == t.numDimensions && (f.numComponents > t.numComponents || f.height > t.height))
        return rank + 64;
    if (f.numDimensions > 0 && t.numDimensions == 0) return rank + 64;
    // Scalars have been dealt with above, so what is left here is a vector against a matrix, which
    // never converts.
    if (f.numDimensions != t.numDimensions) return -1;
    // The target is larger from here on. These cases do get a rank, for example 1 for float2 to
    // float3; CheckTypeCast is what refuses the growth for matrices.
    if (f.height != t.height) return rank + 2;
    if (f.numComponents != t.numComponents) return rank + 1;
    return rank;
}

// Gives an empty string instead of null, because the results go straight into "%s" in the error
// messages.
const char* HLSLParser::GetTypeName(const HLSLType& type) const
{
    if (type.baseType == HLSLBaseType_UserDefined) return type.typeName != nullptr ? type.typeName : "";
    const char* name = Describe(type.baseType).typeName;
    return name != nullptr ? name : "";
}

// Reports the error itself, so callers only pass the false on and must not report a second one.
bool HLSLParser::CheckAssignable(const HLSLExpression* expression)
{
    if (IsAssignable(expression)) return true;
    m_tokenizer.Error("Cannot assign to an expression that is not a variable (or is constant)");
    return false;
}

bool HLSLParser::CheckTypeCast(const HLSLType& srcType, const HLSLType& dstType)
{
    // A matrix never grows implicitly (GLSL could not fill it either); a vector is padded.
    bool widensMatrix = IsMatrixType(srcType.baseType) && IsMatrixType(dstType.baseType) &&
                        (Describe(srcType.baseType).numComponents < Describe(dstType.baseType).numComponents ||
                         Describe(srcType.baseType).height < Describe(dstType.baseType).height);
    // The rank alone would let a matrix grow: float2x2 to float3x3 has rank 2, not -1. That is why
    // the separate size test comes first.
    if (!widensMatrix && GetTypeCastRank(m_tree, srcType, dstType) != -1) return true;
    m_tokenizer.Error("Cannot implicitly convert from '%s' to '%s'", GetTypeName(srcType), GetTypeName(dstType));
    return false;
}

// ---------------------------------------------------------------------------------------
// Types

bool HLSLParser::AcceptType(bool allowVoid, HLSLType& type)
{
    // False can mean two things: no type stands here, or an error was reported. Callers that go on
    // to try something else must ask m_tokenizer.HasError() first, as ParsePrimaryExpression does.
    // Modifiers already read stay consumed either way.
    int flags = 0;
    // The loop has no body because the calls do the work: each consumes one modifier and adds to
    // flags, so both sorts may be mixed in any order.
    while (AcceptTypeModifier(flags) || AcceptInterpolationModifier(flags)) {
    }
    type.flags = flags;
    type.typeName = nullptr;
    type.array = false;
    type.arraySize = nullptr;

    int token = m_tokenizer.GetToken();
    HLSLBaseType baseType = TokenToBaseType(token);
    if (baseType != HLSLBaseType_Unknown) {
        m_tokenizer.Next();
        type.baseType = baseType;
        if (IsSamplerType(baseType) && Accept('<')) {
            int element = m_tokenizer.GetToken();
            if (element != HLSLToken_Float && element != HLSLToken_Float1 && element != HLSLToken_Half &&
                element != HLSLToken_Half1) {
                m_tokenizer.Error("Expected half or float.");
                return false;
            }
            m_tokenizer.Next();
            // Half elements are stored as float, so a sampler declared with half and one declared
            // with float compare as equal in GetTypeCastRank.
            type.samplerType = HLSLBaseType_Float;
            if (!Expect('>')) return false;
        }
        return true;
    }
    // Void is consumed only if the caller allows it. The expression parser passes false, so void
    // can't start a cast or a constructor.
    if (allowVoid && Accept(HLSLToken_Void)) {
        type.baseType = HLSLBaseType_Void;
        return true;
    }
    if (token == HLSLToken_Identifier) {
        // An identifier is a type only if a struct of that name is known. Otherwise it is left
        // unread, so the caller can still take it as a variable or function name.
        HLSLStruct* structure = FindUserDefinedType(m_tokenizer.GetIdentifier());
        if (structure != nullptr) {
            m_tokenizer.Next();
            type.baseType = HLSLBaseType_UserDefined;
            type.typeName = structure->name;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Operators

bool HLSLParser::AcceptAssign(HLSLBinaryOp& binaryOp)
{
    // Consumes the token only when it is an assignment; on false both the token and binaryOp are
    // left as they were.
    switch (m_tokenizer.GetToken()) {
    case '=': binaryOp = HLSLBinaryOp_Assign; break;
    case HLSLToken_PlusEqual: binaryOp = HLSLBinaryOp_AddAssign; break;
    case HLSLToken_MinusEqual: binaryOp = HLSLBinaryOp_SubAssign; break;
    case HLSLToken_TimesEqual: binaryOp = HLSLBinaryOp_MulAssign; break;
    case HLSLToken_DivideEqual: binaryOp = HLSLBinaryOp_DivAssign; break;
    default: return false;
    }
    m_tokenizer.Next();
    return true;
}

// Takes the next operator only if it binds tighter than priority. An operator that is too weak
// stays unread for a caller further out.
bool HLSLParser::AcceptBinaryOperator(int priority, HLSLBinaryOp& binaryOp)
{
    HLSLBinaryOp op;
    switch (m_tokenizer.GetToken()) {
    case HLSLToken_AndAnd: op = HLSLBinaryOp_And; break;
    case HLSLToken_BarBar: op = HLSLBinaryOp_Or; break;
    case '+': op = HLSLBinaryOp_Add; break;
    case '-': op = HLSLBinaryOp_Sub; break;
    case '*': op = HLSLBinaryOp_Mul; break;
    case '/': op = HLSLBinaryOp_Div; break;
    case '%': op = HLSLBinaryOp_Mod; break;
    case '<': op = HLSLBinaryOp_Less; break;
    case '>': op = HLSLBinaryOp_Greater; break;
    case HLSLToken_LessEqual: op = HLSLBinaryOp_LessEqual; break;
    case HLSLToken_GreaterEqual: op = HLSLBinaryOp_GreaterEqual; break;
    case HLSLToken_EqualEqual: op = HLSLBinaryOp_Equal; break;
    case HLSLToken_NotEqual: op = HLSLBinaryOp_NotEqual; break;
    case '&': op = HLSLBinaryOp_BitAnd; break;
    case '|': op = HLSLBinaryOp_BitOr; break;
    case '^': op = HLSLBinaryOp_BitXor; break;
    default: return false;
    }
    // The comparison must refuse equal priorities to make operators group to the left. In a - b -
    // c the right side of the first minus is parsed with priority 8, so the second minus (8) is
    // refused there and the outer loop applies it to (a - b).
    if (_binaryOpPriority[op] <= priority) return false;
    binaryOp = op;
    m_tokenizer.Next();
    return true;
}

// After an operand (pre is false) only ++ and -- are taken. A minus or plus there must stay
// unread, as it is the binary operator in a - b.
bool HLSLParser::AcceptUnaryOperator(bool pre, HLSLUnaryOp& unaryOp)
{
    int token = m_tokenizer.GetToken();
    if (token == HLSLToken_PlusPlus) unaryOp = pre ? HLSLUnaryOp_PreIncrement : HLSLUnaryOp_PostIncrement;
    else if (token == HLSLToken_MinusMinus) unaryOp = pre ? HLSLUnaryOp_PreDecrement : HLSLUnaryOp_PostDecrement;
    else if (pre && token == '-') unaryOp = HLSLUnaryOp_Negative;
    else if (pre && token == '+') unaryOp = HLSLUnaryOp_Positive;
    else if (pre && token == '!') unaryOp = HLSLUnaryOp_Not;
    else if (pre && token == '~') unaryOp = HLSLUnaryOp_BitNot;
    else return false;
    m_tokenizer.Next();
    return true;
}

// ---------------------------------------------------------------------------------------
// Expressions

bool HLSLParser::TakeDepth(HLSLExpression* expression, const HLSLExpression* a, const HLSLExpression* b,
                           const HLSLExpression* c)
{
    // The depth of a node is one more than that of its deepest operand, so operands must be
    // complete before this is called. Null operands are skipped. The nesting counter can't replace
    // this limit: a + b + c + ... is built by a loop, which deepens the tree without deepening the
    // parser's recursion.
    int deepest = 0;
    for (const HLSLExpression* operand : {a, b, c})
        if (operand != nullptr && operand->depth > deepest) deepest = operand->depth;
    expression->depth = deepest + 1;
    if (expression->depth <= s_maxExpressionDepth) return true;
    m_tokenizer.Error("Expression nested too deep (more than %d levels)", s_maxExpressionDepth);
    return false;
}

// For nodes whose operands form a linked list, such as the arguments of a call. Only the deepest
// one matters; an empty list passes null and gives depth 1.
bool HLSLParser::TakeListDepth(HLSLExpression* expression, const HLSLExpression* first)
{
    const HLSLExpression* deepest = nullptr;
    for (const HLSLExpression* e = first; e != nullptr; e = e->nextExpression)
        if (deepest == nullptr || e->depth > deepest->depth) deepest = e;
    return TakeDepth(expression, deepest);
}

bool HLSLParser::ParseExpression(HLSLExpression*& expression)
{
    // Each successful EnterNesting is matched by one LeaveNesting, also when parsing fails in
    // between, which is why the result is held in ok instead of returning early.
    if (!EnterNesting()) return false;
    bool ok = ParseConditionalExpression(expression) && ParseAssignmentTail(expression);
    LeaveNesting();
    return ok;
}

// Called with the left side already parsed. Finding no assignment operator is a success and leaves
// the expression as it is.
bool HLSLParser::ParseAssignmentTail(HLSLExpression*& expression)
{
    HLSLBinaryOp op;
    if (!AcceptAssign(op)) return true;
    HLSLExpression* right = nullptr;
    // The right side is parsed as a whole expression, assignments included, so a = b = c is a = (b
    // = c).
    if (!ParseExpression(right)) return false;
    HLSLBinaryExpression* assignment = m_tree->AddNode<HLSLBinaryExpression>(expression->fileName, expression->line);
    assignment->binaryOp = op;
    assignment->expression1 = expression;
    assignment->expression2 = right;
    // An assignment has the type of its target. The right side must convert to that type, for the
    // compound forms too.
    assignment->expressionType = expression->expressionType;
    if (!TakeDepth(assignment, expression, right)) return false;
    if (!CheckAssignable(expression) || !CheckTypeCast(right->expressionType, expression->expressionType)) return false;
    expression = assignment;
    return true;
}

bool HLSLParser::ParseConditionalExpression(HLSLExpression*& expression)
{
    // Priority 0 lets in every operator that has a priority, since the lowest is 1 for ||.
    // Assignments are not among them and are left to ParseAssignmentTail.
    return ParseBinaryExpression(0, expression) && ParseConditionalTail(expression);
}

bool HLSLParser::ParseConditionalTail(HLSLExpression*& expression)
{
    if (!Accept('?')) return true;
    // Counted here as well because a chain like a ? b : c ? d : e recurses through
    // ParseConditionalExpression, which doesn't pass through ParseExpression and so wouldn't be
    // counted there.
    if (!EnterNesting()) return false;
    HLSLConditionalExpression* conditional =
        m_tree->AddNode<HLSLConditionalExpression>(expression->fileName, expression->line);
    conditional->condition = expression;
    // Both branches are whole expressions; the false one binds further conditionals to
    // its right (a ? b : c ? d : e is a ? b : (c ? d : e)).
    bool ok = ParseExpression(conditional->trueExpression) && Expect(':') &&
              ParseConditionalExpression(conditional->falseExpression);
    LeaveNesting();
    if (!ok || !TakeDepth(conditional, conditional->condition, conditional->trueExpression, conditional->falseExpression))
        return false;
    const HLSLType& trueType = conditional->trueExpression->expressionType;
    const HLSLType& falseType = conditional->falseExpression->expressionType;
    if (!GetCommonType(m_tree, trueType, falseType, conditional->expressionType)) {
        m_tokenizer.Error("':' no possible conversion from '%s' to '%s'", GetTypeName(falseType), GetTypeName(trueType));
        return false;
    }
    // A vector condition selects component by component: scalar branches take its size,
    // vectors keep the smaller one.
    const HLSLType& conditionType = conditional->condition->expressionType;
    // A reference to the type stored in the node, so the assignment below changes the conditional
    // itself.
    HLSLType& type = conditional->expressionType;
    if (IsNumeric(conditionType.baseType) && !conditionType.array && Describe(conditionType.baseType).numDimensions == 1 &&
        IsNumeric(type.baseType) && !type.array && Describe(type.baseType).numDimensions < 2) {
        // A bool3 condition with two float branches gives float3; a bool2 condition with float4
        // branches gives float2. A scalar condition or a matrix result doesn't get here and keeps
        // the common type.
        int components = Describe(conditionType.baseType).numComponents;
        if (Describe(type.baseType).numDimensions == 1 && Describe(type.baseType).numComponents < components)
            components = Describe(type.baseType).numComponents;
        type = HLSLType(VectorOfKind(Describe(type.baseType).numericType, components));
    }
    expression = conditional;
    return true;
}

bool HLSLParser::ParseBinaryExpression(int priority, HLSLExpression*& expression)
{
    // The operand comes first, then every operator after it that binds tighter than priority.
    return ParseTerminalExpression(expression) && ContinueBinaryExpression(priority, expression);
}

// Extends an operand that is already parsed. For a + b * c, the plus (8) is accepted, its right
// side is parsed with priority 8 and takes the * (9) into b * c, and the loop then builds a + (b *
// c). For a * b + c, the right side refuses the plus, so (a * b) becomes the left operand of it.
bool HLSLParser::ContinueBinaryExpression(int priority, HLSLExpression*& expression)
{
    HLSLBinaryOp op;
    while (AcceptBinaryOperator(priority, op)) {
        HLSLExpression* right = nullptr;
        if (!ParseBinaryExpression(_binaryOpPriority[op], right)) return false;
        HLSLBinaryExpression* binary = m_tree->AddNode<HLSLBinaryExpression>(expression->fileName, expression->line);
        binary->binaryOp = op;
        binary->expression1 = expression;
        binary->expression2 = right;
        if (!TakeDepth(binary, expression, right) || !TypeBinaryExpression(binary)) return false;
        expression = binary;
    }
    return true;
}

// Resumes an expression whose first operand was read by other code, as in a group that opens with
// a constructor. The order runs from the tightest binding to the loosest: binary operators, then
// ?:, then assignment.
bool HLSLParser::ContinueExpression(HLSLExpression*& expression)
{
    return ContinueBinaryExpression(0, expression) && ParseConditionalTail(expression) && ParseAssignmentTail(expression);
}

bool HLSLParser::TypeBinaryExpression(HLSLBinaryExpression* binary)
{
    const HLSLType& type1 = binary->expression1->expressionType;
    const HLSLType& type2 = binary->expression2->expressionType;
    HLSLBinaryOp op = binary->binaryOp;
    bool usable = IsNumeric(type1.baseType) && IsNumeric(type2.baseType) && !type1.array && !type2.array;
    // Unknown serves as the one failure signal: it remains if an operand is a struct, sampler or
    // array, or if the sizes don't fit, and a single error message covers all of these.
    HLSLBaseType result = HLSLBaseType_Unknown;
    if (usable) {
        if (op == HLSLBinaryOp_And || op == HLSLBinaryOp_Or || IsCompareOp(op)) {
            // Logical and comparison operators work per component, so a scalar against a vector
            // takes the size of the vector: float3 < float is a bool3.
            int components = Describe(type1.baseType).numComponents;
            if (Describe(type2.baseType).numComponents > components) components = Describe(type2.baseType).numComponents;
            result = VectorOfKind(NumericType_Bool, components);
        } else if (op == HLSLBinaryOp_BitAnd || op == HLSLBinaryOp_BitOr || op == HLSLBinaryOp_BitXor) {
            if (Describe(type1.baseType).numericType != NumericType_Float)
                result = BinaryOpResultType(type1.baseType, type2.baseType);
        } else {
            result = BinaryOpResultType(type1.baseType, type2.baseType);
        }
    }
    if (result == HLSLBaseType_Unknown) {
        m_tokenizer.Error("binary '%s' : no global operator found which takes types '%s' and '%s' (or there is no "
                          "acceptable conversion)",
                          _binaryOpText[op], GetTypeName(type1), GetTypeName(type2));
        return false;
    }
    binary->expressionType = HLSLType(result);
    if ((type1.flags | type2.flags) & HLSLTypeFlag_Const) binary->expressionType.flags = HLSLTypeFlag_Const;
    return true;
}

bool HLSLParser::TypeUnaryExpression(HLSLUnaryExpression* unary)
{
    // Keep using this pointer for the original operand: wrap puts a cast in unary->expression,
    // while type and description must go on describing what was written in the source.
    HLSLExpression* operand = unary->expression;
    const HLSLType& type = operand->expressionType;
    const BaseTypeDescription& description = Describe(type.baseType);
    bool isBool = IsNumeric(type.baseType) && description.numericType == NumericType_Bool;

    // Inserts a cast between the operator and its operand, so the tree states the conversion
    // openly. The depth is set without a limit check here; the TakeDepth call that follows in
    // ParseTerminalExpression counts the added level.
    auto wrap = [&](HLSLBaseType target) {
        HLSLCastingExpression* cast = m_tree->AddNode<HLSLCastingExpression>(operand->fileName, operand->line);
        cast->type = HLSLType(target);
        cast->expressionType = cast->type;
        cast->expression = operand;
        cast->depth = operand->depth + 1;
        unary->expression = cast;
    };

    switch (unary->unaryOp) {
    case HLSLUnaryOp_Not:
        // A plain bool needs no cast; other operands are converted to bool first, so !x for a
        // float x becomes !(bool)x.
        if (type.baseType != HLSLBaseType_Bool) {
            // A vector keeps its components: !float3 is a bool3.
            HLSLBaseType target = IsNumeric(type.baseType) && description.numDimensions == 1
                                      ? VectorOfKind(NumericType_Bool, description.numComponents)
                                      : HLSLBaseType_Bool;
            wrap(target);
            unary->expressionType = HLSLType(target);
        } else {
            unary->expressionType = type;
        }
        return true;
    case HLSLUnaryOp_Negative:
    case HLSLUnaryOp_Positive:
        unary->expressionType = type;
        if (isBool) wrap(VectorOfKind(NumericType_Int, description.numComponents));
        return true;
    case HLSLUnaryOp_BitNot: {
        bool integer = IsNumeric(type.baseType) && !type.array &&
                       (description.numericType == NumericType_Int || description.numericType == NumericType_Uint);
        // A bool has no bits of its own to flip, so it is widened to int first: ~bool3 is an int3.
        if (isBool && !type.array) {
            HLSLBaseType target = VectorOfKind(NumericType_Int, description.numComponents);
            wrap(target);
            unary->expressionType = HLSLType(target);
            return true;
        }
        if (!integer) {
            m_tokenizer.Error("unary '~' : no global operator found which takes type '%s' (or there is no acceptable "
                              "conversion)",
                              GetTypeName(type));
            return false;
        }
        unary->expressionType = type;
        return true;
    }
    default:
        // Increments and decrements keep the type and get no cast, so their operand stays a node
        // that CheckAssignable can judge.
        unary->expressionType = type;
        return true;
    }
}

bool HLSLParser::ParseTerminalExpression(HLSLExpression*& expression)
{
    // Prefix operators and casts recurse straight back into this method, so a long run of them
    // such as - - - x is limited here.
    if (!EnterNesting()) return false;
    // Taken before the operator is consumed, so that the node carries the position where the
    // expression starts.
    const char* fileName = GetFileName();
    int line = GetLineNumber();
    bool ok;
    HLSLUnaryOp unaryOp;
    if (AcceptUnaryOperator(true, unaryOp)) {
        // A prefix operator applies to the whole unary expression after it.
        HLSLUnaryExpression* unary = m_tree->AddNode<HLSLUnaryExpression>(fileName, line);
        unary->unaryOp = unaryOp;
        // The order matters: typing may replace the operand with a cast, and the depth has to be
        // taken from what is then in unary->expression.
        ok = ParseTerminalExpression(unary->expression) && TypeUnaryExpression(unary) &&
             TakeDepth(unary, unary->expression);
        if (ok && (unaryOp == HLSLUnaryOp_PreIncrement || unaryOp == HLSLUnaryOp_PreDecrement))
            ok = CheckAssignable(unary->expression);
        expression = unary;
    } else {
        // Primary expressions that allow no postfix operator, namely literals and casts, clear
        // this flag.
        bool postfix = true;
        ok = ParsePrimaryExpression(expression, postfix);
        if (ok && postfix) ok = ParsePostfixOperators(expression);
        // ParsePostfixOperators replaces a function's identifier with the call node, so an
        // identifier that still has no type here was not called.
        if (ok && expression->nodeType == HLSLNodeType_IdentifierExpression &&
            expression->expressionType.baseType == HLSLBaseType_Unknown) {
            // A function's name that no call follows has no value.
            m_tokenizer.Error("Function '%s' used as a value", static_cast<HLSLIdentifierExpression*>(expression)->name);
            ok = false;
        }
    }
    LeaveNesting();
    return ok;
}

bool HLSLParser::ParsePrimaryExpression(HLSLExpression*& expression, bool& postfix)
{
    const char* fileName = GetFileName();
    int line = GetLineNumber();

    if (Accept('(')) {
        HLSLType type;
        // Three things can follow the parenthesis: a type and a second parenthesis start a group,
        // a type alone is a cast, and anything else is an ordinary group. The type has to be tried
        // first, since it is consumed when found.
        if (AcceptType(false, type)) {
            if (Accept('(')) {
                // A group that starts with a constructor: (float2(1, 2) + x).
                if (!ParsePartialConstructor(expression, type.baseType, type.typeName) ||
                    !ParsePostfixOperators(expression) || !ContinueExpression(expression))
                    return false;
                return Expect(')');
            }
            // A cast binds to the unary expression that follows: (float)a + b is ((float)a) + b.
            HLSLCastingExpression* cast = m_tree->AddNode<HLSLCastingExpression>(fileName, line);
            cast->type = type;
            cast->expressionType = type;
            expression = cast;
            // The operand has already taken its own postfix operators: (float2)a.xyz casts a.xyz,
            // and the result of the cast gets none.
            postfix = false;
            if (!Expect(')') || !ParseTerminalExpression(cast->expression) || !TakeDepth(cast, cast->expression))
                return false;
            // A cast may drop values but not invent them: float4 from a float2 is no cast.
            const HLSLType& from = cast->expression->expressionType;
            // Compares the total number of values: float3 from float4 passes (4 is not below 3),
            // float4 from float2 fails (2 < 4). Scalars are left out of the check because one
            // value may fill any size.
            if (IsNumeric(from.baseType) && IsNumeric(type.baseType) && Describe(from.baseType).numDimensions > 0 &&
                Describe(from.baseType).numComponents * Describe(from.baseType).height <
                    Describe(type.baseType).numComponents * Describe(type.baseType).height) {
                m_tokenizer.Error("Cannot convert from '%s' to '%s'", GetTypeName(from), GetTypeName(type));
                return false;
            }
            return true;
        }
        // AcceptType may have failed with an error instead of finding no type; parsing on would
        // treat the rest as an ordinary group.
        if (m_tokenizer.HasError()) return false;
        return ParseExpression(expression) && Expect(')');
    }

    // At most one of the following tests consumes a token. If none does, literal stays null and
    // the token is tried as a type and then as a name. A sign is not part of a literal but a
    // prefix operator around it.
    float fValue = 0.0f;
    int iValue = 0;
    HLSLLiteralExpression* literal = nullptr;
    if (AcceptFloat(fValue)) {
        literal = m_tree->AddNode<HLSLLiteralExpression>(fileName, line);
        literal->type = HLSLBaseType_Float;
        literal->fValue = fValue;
    } else if (AcceptInt(iValue)) {
        literal = m_tree->AddNode<HLSLLiteralExpression>(fileName, line);
        literal->type = HLSLBaseType_Int;
        literal->iValue = iValue;
    } else if (m_tokenizer.GetToken() == HLSLToken_True || m_tokenizer.GetToken() == HLSLToken_False) {
        literal = m_tree->AddNode<HLSLLiteralExpression>(fileName, line);
        literal->type = HLSLBaseType_Bool;
        // The value must be read before Next, which moves past the true or false token.
        literal->bValue = m_tokenizer.GetToken() == HLSLToken_True;
        m_tokenizer.Next();
    }
    if (literal != nullptr) {
        literal->expressionType = HLSLType(literal->type);
        literal->expressionType.flags = HLSLTypeFlag_Const;
        expression = literal;
        postfix = false;
        return true;
    }

    HLSLType type;
    // A type that isn't in parentheses can only start a constructor here, so the opening
    // parenthesis is required.
    if (AcceptType(false, type)) {
        if (!Expect('(') || !ParsePartialConstructor(expression, type.baseType, type.typeName)) return false;
        // ParsePartialConstructor records the line after the parenthesis was read, which may be a
        // later one; this sets it back to the line of the type name.
        expression->line = line;
        return true;
    }
    if (m_tokenizer.HasError()) return false;

    HLSLIdentifierExpression* identifier = m_tree->AddNode<HLSLIdentifierExpression>(fileName, line);
    if (!ExpectIdentifier(identifier->name)) return false;
    bool global = false;
    // Variables are looked up before functions, so a variable hides a function of the same name.
    const HLSLType* variableType = FindVariable(identifier->name, global);
    if (variableType != nullptr) {
        // Copies the flags too, which is how IsAssignable later learns that the variable is const.
        identifier->expressionType = *variableType;
        identifier->global = global;
    } else if (GetIsFunction(identifier->name)) {
        // The type is left unset on purpose: it marks the name as a function until a call replaces
        // it.
        identifier->global = true;
    } else {
        m_tokenizer.Error("Undeclared identifier '%s'", identifier->name);
        return false;
    }
    expression = identifier;
    return true;
}

// Each pass wraps the expression so far in a new node, so operators apply from left to right:
// a.b[2].x is ((a.b)[2]).x. Finding no further operator ends the loop with success.
bool HLSLParser::ParsePostfixOperators(HLSLExpression*& expression)
{
    for (;;) {
        // A postfix construct begins where its operand does.
        const char* fileName = expression->fileName;
        int line = expression->line;
        HLSLUnaryOp unaryOp;
        if (AcceptUnaryOperator(false, unaryOp)) {
            HLSLUnaryExpression* unary = m_tree->AddNode<HLSLUnaryExpression>(fileName, line);
            unary->unaryOp = unaryOp;
            unary->expression = expression;
            unary->expressionType = expression->expressionType;
            if (!TakeDepth(unary, expression) || !CheckAssignable(expression)) return false;
            expression = unary;
        } else if (Accept('.')) {
            HLSLMemberAccess* access = m_tree->AddNode<HLSLMemberAccess>(fileName, line);
            access->object = expression;
            if (!TakeDepth(access, expression) || !ExpectIdentifier(access->field)) return false;
            // Sets the type and the swizzle flag of the access. It must succeed before the node is
            // used, as the next pass reads the type of this one.
            if (!GetMemberType(expression->expressionType, access)) {
                m_tokenizer.Error("Couldn't access '%s'", access->field);
                return false;
            }
            expression = access;
        } else if (Accept('[')) {
            HLSLArrayAccess* access = m_tree->AddNode<HLSLArrayAccess>(fileName, line);
            access->array = expression;
            if (!ParseExpression(access->index) || !Expect(']') || !TakeDepth(access, expression, access->index))
                return false;
            const HLSLType& type = expression->expressionType;
            // An array loses its array part first, and only a further index reaches into the
            // element: for float4 a[3], a[1] is a float4 and a[1][0] a float. The copy keeps the
            // flags and any struct name.
            if (type.array) {
                access->expressionType = type;
                access->expressionType.array = false;
                access->expressionType.arraySize = nullptr;
            } else if (IsNumeric(type.baseType) && Describe(type.baseType).numDimensions == 1) {
                access->expressionType = HLSLType(ScalarOfKind(Describe(type.baseType).numericType));
            } else if (IsMatrixType(type.baseType)) {
                // Indexing a matrix yields one row, whose length is the column count held in
                // height.
                access->expressionType = HLSLType(VectorOfKind(NumericType_Float, Describe(type.baseType).height));
            } else {
                m_tokenizer.Error("array, matrix, vector, or indexable object type expected in index expression");
                return false;
            }
            expression = access;
        } else if (Accept('(')) {
            HLSLFunctionCall* call = m_tree->AddNode<HLSLFunctionCall>(expression->fileName, expression->line);
            // The arguments are parsed before the function is chosen, because MatchFunctionCall
            // picks it by their types and number.
            if (!ParseExpressionList(')', false, call->argument, call->numArguments) ||
                !TakeListDepth(call, call->argument))
                return false;
            if (expression->nodeType != HLSLNodeType_IdentifierExpression) {
                m_tokenizer.Error("Expected function identifier");
                return false;
            }
            const HLSLFunction* function =
                MatchFunctionCall(call, static_cast<HLSLIdentifierExpression*>(expression)->name);
            if (function == nullptr) return false;
            call->function = function;
            call->expressionType = function->returnType;
            const HLSLArgument* parameter = function->argument;
            for (const HLSLExpression* a = call->argument; a != nullptr && parameter != nullptr;
                 a = a->nextExpression, parameter = parameter->nextArgument) {
                // The function writes to these arguments, so each must name storage; a literal or
                // the result of a + b is refused.
                bool output = parameter->modifier == HLSLArgumentModifier_Out ||
                              parameter->modifier == HLSLArgumentModifier_Inout;
                if (output && !CheckAssignable(a)) return false;
            }
            expression = call;
        } else {
            return true;
        }
    }
}

// Called once the type name and the opening parenthesis have been consumed; reads the arguments up
// to and including the closing one.
bool HLSLParser::ParsePartialConstructor(HLSLExpression*& expression, HLSLBaseType type, const char* typeName)
{
    HLSLConstructorExpression* constructor = m_tree->AddNode<HLSLConstructorExpression>(GetFileName(), GetLineNumber());
    constructor->type.baseType = type;
    constructor->type.typeName = typeName;
    int numArguments = 0;
    if (!ParseExpressionList(')', false, constructor->argument, numArguments) ||
        !TakeListDepth(constructor, constructor->argument))
        return false;
    constructor->expressionType = constructor->type;
    constructor->expressionType.flags = HLSLTypeFlag_Const;
    expression = constructor;
    // Comes last, since the check needs the types of all arguments.
    return CheckConstructorArguments(constructor);
}

bool HLSLParser::CheckConstructorArguments(const HLSLConstructorExpression* constructor)
{
    const HLSLBaseType type = constructor->type.baseType;
    if (!IsNumeric(type)) {
        // HLSL builds structs from brace lists and samplers from sampler states.
        m_tokenizer.Error("Cannot construct a value of type '%s'", GetTypeName(constructor->type));
        return false;
    }
    // Numeric values only, enough to fill it (or one scalar for all), none wholly unused.
    const int needed = Describe(type).numComponents * Describe(type).height;
    // For a float4, needed is 4: float4(v3, 1) gives 3 + 1 = 4 and fits, while float4(v2, 1) gives
    // 3 and is refused.
    int given = 0;
    int count = 0;
    bool unused = false;
    for (const HLSLExpression* a = constructor->argument; a != nullptr; a = a->nextExpression, ++count) {
        const HLSLType& argument = a->expressionType;
        if (!IsNumeric(argument.baseType) || argument.array) {
            m_tokenizer.Error("Cannot use a value of type '%s' in a constructor of '%s'", GetTypeName(argument),
                              GetTypeName(constructor->type));
            return false;
        }
        // Tested before this argument is added, so it asks whether the type was already full. In
        // float2(a, b, c) with scalars, c arrives at given = 2 and is unused; in float3(v4) the
        // only argument arrives at 0 and is merely cut.
        unused = unused || given >= needed;
        given += Describe(argument.baseType).numComponents * Describe(argument.baseType).height;
    }
    // The count is tested first because an empty list has no argument to look at. Without
    // arguments, given stays 0 and the constructor is refused below; float4(0) passes as a single
    // scalar for all components.
    bool oneScalar = count == 1 && Describe(constructor->argument->expressionType.baseType).numDimensions == 0;
    if (unused || (given < needed && !oneScalar)) {
        m_tokenizer.Error("Wrong number of values in constructor of '%s'", GetTypeName(constructor->type));
        return false;
    }
    return true;
}

// Consumes the end token as well. An empty list succeeds with a count of 0 and leaves
// firstExpression untouched, so callers must have it set to null beforehand.
bool HLSLParser::ParseExpressionList(int endToken, bool allowEmptyEnd, HLSLExpression*& firstExpression,
                                     int& numExpressions)
{
    numExpressions = 0;
    HLSLExpression* last = nullptr;
    while (!Accept(endToken)) {
        // Without this stop, an unclosed list would only fail on some later token, with a message
        // that doesn't point to the missing end.
        if (CheckForUnexpectedEndOfStream(endToken)) return false;
        if (numExpressions > 0) {
            if (!Expect(',')) return false;
            // Permits a comma before the end token, as in {1, 2, }, if the caller asks for it.
            // Calls and constructors don't.
            if (allowEmptyEnd && Accept(endToken)) break;
        }
        HLSLExpression* expression = nullptr;
        if (!ParseExpression(expression)) return false;
        // The list runs through the nodes themselves, so an expression can be in only one list at
        // a time.
        if (last == nullptr) firstExpression = expression;
        else last->nextExpression = expression;
        last = expression;
        ++numExpressions;
    }
    return true;
}

// Fills in the type of the access and decides between a struct field and a swizzle. Most failures
// return false silently, and ParsePostfixOperators reports them.
bool HLSLParser::GetMemberType(const HLSLType& objectType, HLSLMemberAccess* memberAccess)
{
    const char* fieldName = memberAccess->field;
    if (objectType.baseType == HLSLBaseType_UserDefined) {
        HLSLStruct* structure = FindUserDefinedType(objectType.typeName);
        if (structure == nullptr) return false;
        // Fields are found through the index kept per struct, so a struct must have been entered
        // in m_fieldIndex before its members can be used.
        auto fields = m_fieldIndex.find(structure);
        if (fields == m_fieldIndex.end()) return false;
        auto field = fields->second.find(fieldName);
        if (field == fields->second.end()) return false;
        // The swizzle flag is not set here, which is how IsAssignable recognises a field.
        memberAccess->expressionType = field->second->type;
        return true;
    }
    if (!IsNumeric(objectType.baseType)) return false;

    const BaseTypeDescription& description = Describe(objectType.baseType);
    int count = 0;
    if (description.numDimensions == 2) {
        // _RC (1-based) or _mRC (0-based): R below the row count, C below the column count.
        for (const char* p = fieldName; *p != '\0';) {
            if (*p++ != '_') return false;
            bool zeroBased = *p == 'm';
            if (zeroBased) ++p;
            // At the end of the string the first test already fails on the terminator, so p[1] is
            // never read past it.
            if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return false;
            // _m31 and _42 both give row 3 and column 1. A zero in the one-based form, as in _01,
            // gives -1 and is refused by the range check.
            int row = p[0] - '0' - (zeroBased ? 0 : 1);
            int column = p[1] - '0' - (zeroBased ? 0 : 1);
            p += 2;
            if (row < 0 || row >= description.numComponents || column < 0 || column >= description.height) return false;
            // A result has at most 4 components, the largest vector VectorOfKind can name.
            if (++count > 4) {
                m_tokenizer.Error("Invalid swizzle '%s'", fieldName);
                return false;
            }
        }
    } else {
        // Letters of either set, each naming a component the value has.
        static const char kLetters[] = "xyzwrgba";
        for (const char* p = fieldName; *p != '\0'; ++p) {
            const char* letter = std::strchr(kLetters, *p);
            // The remainder gives the component: on a float2, g is 5 % 4 = 1 and fits, z is 2 and
            // doesn't. A scalar has only component 0, so s.xxx is allowed and builds a vector of
            // three.
            if (letter == nullptr || (letter - kLetters) % 4 >= description.numComponents || ++count > 4) {
                m_tokenizer.Error("Invalid swizzle '%s'", fieldName);
                return false;
            }
        }
    }
    if (count == 0) return false;
    // Keeps the numeric kind and takes the size from the number of components named: int4.xy is an
    // int2, and a single component gives a scalar.
    memberAccess->expressionType = HLSLType(VectorOfKind(description.numericType, count));
    memberAccess->swizzle = true;
    return true;
}

} // namespace Vx
