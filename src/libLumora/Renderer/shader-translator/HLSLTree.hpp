// Syntax tree of one parsed HLSL program. Nodes live in 4096-byte pages released together
// with the tree; every name a node points to is interned in the tree's string pool.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "Renderer/shader-translator/Engine.hpp"
#include "Renderer/shader-translator/StringPool.hpp"

namespace Vx {

// The name alone is enough here: EnumerateMatrixCtorsNeeded takes its vector by reference, so the
// full type is needed only where the vector is used.
struct matrixCtor; // HLSLTreeVisitor.hpp

// Tag naming the concrete struct behind an HLSLNode pointer. Nodes have no virtual functions, so
// check this value before casting down. Each concrete node struct passes its own s_type up to
// HLSLNode; BufferField and Expression have no struct of their own, and buffer fields are
// HLSLDeclaration nodes.
enum HLSLNodeType {
    HLSLNodeType_Root = 0,
    HLSLNodeType_Declaration,
    HLSLNodeType_Struct,
    HLSLNodeType_StructField,
    HLSLNodeType_Buffer,
    HLSLNodeType_BufferField,
    HLSLNodeType_Function,
    HLSLNodeType_Argument,
    HLSLNodeType_Macro,
    HLSLNodeType_ExpressionStatement,
    HLSLNodeType_Expression,
    HLSLNodeType_ReturnStatement,
    HLSLNodeType_DiscardStatement,
    HLSLNodeType_BreakStatement,
    HLSLNodeType_ContinueStatement,
    HLSLNodeType_IfStatement,
    HLSLNodeType_ForStatement,
    HLSLNodeType_WhileStatement,
    HLSLNodeType_BlockStatement,
    HLSLNodeType_UnaryExpression,
    HLSLNodeType_BinaryExpression,
    HLSLNodeType_ConditionalExpression,
    HLSLNodeType_CastingExpression,
    HLSLNodeType_LiteralExpression,
    HLSLNodeType_IdentifierExpression,
    HLSLNodeType_ConstructorExpression,
    HLSLNodeType_MemberAccess,
    HLSLNodeType_ArrayAccess,
    HLSLNodeType_FunctionCall,
    HLSLNodeType_StateAssignment,
    HLSLNodeType_SamplerState,
    HLSLNodeType_Pass,
    HLSLNodeType_Technique,
    HLSLNodeType_Attribute,
    HLSLNodeType_Pipeline,
    HLSLNodeType_Stage,
};

// The order matters: the Is...Type helpers compare ranges of these values and baseTypeDescriptions
// is indexed by them. A new entry must go inside the right run, with the table changed in step.
enum HLSLBaseType {
    HLSLBaseType_Unknown = 0,
    HLSLBaseType_Void,
    HLSLBaseType_Float,
    HLSLBaseType_Float2,
    HLSLBaseType_Float3,
    HLSLBaseType_Float4,
    HLSLBaseType_Float2x4,
    HLSLBaseType_Float2x3,
    HLSLBaseType_Float2x2,
    HLSLBaseType_Float3x4,
    HLSLBaseType_Float3x3,
    HLSLBaseType_Float3x2,
    HLSLBaseType_Float4x4,
    HLSLBaseType_Float4x3,
    HLSLBaseType_Float4x2,
    // Bool opens the integer range (FirstInteger), so a range test from FirstInteger to
    // LastInteger accepts bool vectors as well as int and uint ones.
    HLSLBaseType_Bool,
    HLSLBaseType_Bool2,
    HLSLBaseType_Bool3,
    HLSLBaseType_Bool4,
    HLSLBaseType_Int,
    HLSLBaseType_Int2,
    HLSLBaseType_Int3,
    HLSLBaseType_Int4,
    HLSLBaseType_Uint,
    HLSLBaseType_Uint2,
    HLSLBaseType_Uint3,
    HLSLBaseType_Uint4,
    HLSLBaseType_Texture,
    HLSLBaseType_Sampler,
    HLSLBaseType_Sampler2D,
    HLSLBaseType_Sampler3D,
    HLSLBaseType_SamplerCube,
    HLSLBaseType_Sampler2DShadow,
    HLSLBaseType_Sampler2DMS,
    HLSLBaseType_Sampler2DArray,
    HLSLBaseType_UserDefined,
    HLSLBaseType_Expression,
    HLSLBaseType_Auto,
    HLSLBaseType_Count,

    // Aliases placed after Count so that they do not enlarge it. With Float at 2 and Uint4 at 26,
    // NumericCount is 26 - 2 + 1 = 25; subtract FirstNumeric before indexing an array of that
    // size.
    HLSLBaseType_FirstNumeric = HLSLBaseType_Float,
    HLSLBaseType_LastNumeric = HLSLBaseType_Uint4,
    HLSLBaseType_FirstInteger = HLSLBaseType_Bool,
    HLSLBaseType_LastInteger = HLSLBaseType_Uint4,
    HLSLBaseType_NumericCount = HLSLBaseType_LastNumeric - HLSLBaseType_FirstNumeric + 1,
};

// IsCompareOp and IsAssignOp test ranges of this enum, so the comparisons (Less to NotEqual) and
// the assignments (Assign to DivAssign) must each stay contiguous.
enum HLSLBinaryOp {
    HLSLBinaryOp_And = 0,
    HLSLBinaryOp_Or,
    HLSLBinaryOp_Add,
    HLSLBinaryOp_Sub,
    HLSLBinaryOp_Mul,
    HLSLBinaryOp_Div,
    HLSLBinaryOp_Mod,
    HLSLBinaryOp_Less,
    HLSLBinaryOp_Greater,
    HLSLBinaryOp_LessEqual,
    HLSLBinaryOp_GreaterEqual,
    HLSLBinaryOp_Equal,
    HLSLBinaryOp_NotEqual,
    HLSLBinaryOp_BitAnd,
    HLSLBinaryOp_BitOr,
    HLSLBinaryOp_BitXor,
    HLSLBinaryOp_Assign,
    HLSLBinaryOp_AddAssign,
    HLSLBinaryOp_SubAssign,
    HLSLBinaryOp_MulAssign,
    HLSLBinaryOp_DivAssign,
};

enum HLSLUnaryOp {
    HLSLUnaryOp_Negative = 0,
    HLSLUnaryOp_Positive,
    HLSLUnaryOp_Not,
    HLSLUnaryOp_PreIncrement,
    HLSLUnaryOp_PreDecrement,
    HLSLUnaryOp_PostIncrement,
    HLSLUnaryOp_PostDecrement,
    HLSLUnaryOp_BitNot,
};

// A single choice, not a set of bits: an argument holds one of these at a time. Combinable
// qualifiers are in HLSLTypeFlags.
enum HLSLArgumentModifier {
    HLSLArgumentModifier_None = 0,
    HLSLArgumentModifier_In,
    HLSLArgumentModifier_Out,
    HLSLArgumentModifier_Inout,
    HLSLArgumentModifier_Uniform,
    HLSLArgumentModifier_Const,
};

// Separate bits, combined with | in HLSLType::flags; Const and Static together give 0x03. The
// field is an int because or-ing two enumerators yields an integer, not an HLSLTypeFlags.
enum HLSLTypeFlags {
    HLSLTypeFlag_None = 0,
    HLSLTypeFlag_Const = 0x01,
    HLSLTypeFlag_Static = 0x02,
    HLSLTypeFlag_Uniform = 0x04,
    HLSLTypeFlag_Input = 0x100,
    HLSLTypeFlag_Output = 0x200,
    HLSLTypeFlag_Linear = 0x10000,
    HLSLTypeFlag_Centroid = 0x20000,
    HLSLTypeFlag_NoInterpolation = 0x40000,
    HLSLTypeFlag_NoPerspective = 0x80000,
    HLSLTypeFlag_Sample = 0x100000,
    HLSLTypeFlag_NoPromote = 0x200000,
};

enum HLSLAttributeType {
    HLSLAttributeType_Unknown = 0,
    HLSLAttributeType_Unroll,
    HLSLAttributeType_Branch,
    HLSLAttributeType_Flatten,
    HLSLAttributeType_NoFastMath,
};

enum HLSLAddressSpace {
    HLSLAddressSpace_Undefined = 0,
    HLSLAddressSpace_Constant,
    HLSLAddressSpace_Device,
    HLSLAddressSpace_Thread,
    HLSLAddressSpace_Shared,
};

// Count is 4 and covers the real kinds only. NaN comes after it with value 5, so it must not index
// an array sized by NumericType_Count.
enum NumericType {
    NumericType_Float = 0,
    NumericType_Bool,
    NumericType_Int,
    NumericType_Uint,
    NumericType_Count,
    NumericType_NaN,
};

// One row of the type table. A float3x2 has numComponents 3, numDimensions 2 and height 2; a
// float3 has 3, 1 and 1.
struct BaseTypeDescription {
    const char* typeName;
    NumericType numericType;
    int numComponents; // scalar or vector components; a matrix's first size
    int numDimensions; // 0 scalar, 1 vector, 2 matrix
    int height;        // a matrix's second size; 1 for scalars and vectors, 0 if not numeric
    int binaryOpRank;
};

// Indexed by HLSLBaseType.
extern const BaseTypeDescription baseTypeDescriptions[HLSLBaseType_Count];

// Texture sits just before Sampler in the enum, so it is not counted as a sampler, while the
// untyped Sampler is.
inline bool IsSamplerType(HLSLBaseType t) { return t >= HLSLBaseType_Sampler && t <= HLSLBaseType_Sampler2DArray; }
inline bool IsMatrixType(HLSLBaseType t) { return t >= HLSLBaseType_Float2x4 && t <= HLSLBaseType_Float4x2; }
// Each numeric base type satisfies exactly one of IsScalarType, IsVectorType and IsMatrixType;
// void, samplers, textures and structs satisfy none.
inline bool IsScalarType(HLSLBaseType t)
{
    return t == HLSLBaseType_Float || t == HLSLBaseType_Bool || t == HLSLBaseType_Int || t == HLSLBaseType_Uint;
}
inline bool IsVectorType(HLSLBaseType t)
{
    // Four separate ranges are needed because scalars and matrices lie between the vector runs: a
    // single test from Float2 to Uint4 would also accept Float4x4 and Int.
    return (t >= HLSLBaseType_Float2 && t <= HLSLBaseType_Float4) || (t >= HLSLBaseType_Bool2 && t <= HLSLBaseType_Bool4) ||
           (t >= HLSLBaseType_Int2 && t <= HLSLBaseType_Int4) || (t >= HLSLBaseType_Uint2 && t <= HLSLBaseType_Uint4);
}
// The logical And and Or come before Less, so they are not comparisons here even though they also
// yield truth values.
inline bool IsCompareOp(HLSLBinaryOp op) { return op >= HLSLBinaryOp_Less && op <= HLSLBinaryOp_NotEqual; }
// Plain Assign counts as well as the compound forms.
inline bool IsAssignOp(HLSLBinaryOp op) { return op >= HLSLBinaryOp_Assign && op <= HLSLBinaryOp_DivAssign; }

// Declared ahead because the two types refer to each other: HLSLType points to an expression, and
// HLSLExpression holds an HLSLType by value.
struct HLSLExpression;

// A plain value type. Copying it copies the typeName and arraySize pointers, so both copies share
// the same size expression in the tree.
struct HLSLType {
    HLSLType() = default;
    // Explicit, so a bare HLSLBaseType does not silently turn into a full type with default flags
    // and no array.
    explicit HLSLType(HLSLBaseType _baseType) : baseType(_baseType) {}

    HLSLBaseType baseType = HLSLBaseType_Unknown;
    HLSLBaseType samplerType = HLSLBaseType_Float; // element type of a sampler
    const char* typeName = nullptr;                 // struct name for UserDefined
    bool array = false;
    // Also null when the type is no array at all, so test array first.
    HLSLExpression* arraySize = nullptr; // null for an unsized array
    int flags = 0;                       // HLSLTypeFlags bits
    HLSLAddressSpace addressSpace = HLSLAddressSpace_Undefined;
};

// Common head of all nodes. Without a virtual destructor, destroying through this base would skip
// the members of the derived struct; the tree therefore registers a typed destroy function where
// one is needed.
struct HLSLNode {
    explicit HLSLNode(HLSLNodeType type) : nodeType(type) {}
    HLSLNodeType nodeType;
    // Only the pointer is stored, so the text must live as long as the node is read. A name from
    // HLSLTokenizer::GetFileName may lie inside the tokenizer, and should be interned in the tree
    // first.
    const char* fileName = nullptr;
    int line = 0;
};

struct HLSLAttribute;
struct HLSLStatement : HLSLNode {
    explicit HLSLStatement(HLSLNodeType type) : HLSLNode(type) {}
    // The only link a statement has, so it can be in one list at a time. To move it, unlink it
    // from its old list first, or the tail of that list comes along.
    HLSLStatement* nextStatement = nullptr;
    HLSLAttribute* attributes = nullptr;
    // Marks the statement without unlinking it, so a pass that walks the list still meets it and
    // has to test the flag.
    bool hidden = false;
};

struct HLSLExpression : HLSLNode {
    explicit HLSLExpression(HLSLNodeType type) : HLSLNode(type) {}
    // Type of the value this expression yields. Casts, constructors and literals have a further
    // field called type for what was written in the source.
    HLSLType expressionType;
    // Links the arguments of one call or constructor. A node already in such a list cannot be
    // reused in another; it needs a copy.
    HLSLExpression* nextExpression = nullptr;
    // A leaf has 1; in a + b * c the product has 2 and the sum 3. A node made by a later pass
    // keeps 1 unless that pass sets it.
    int depth = 1; // levels of the tree from this node down (set by the parser)
};

// Entry point of the tree, whose statement heads the top-level list. It is not an HLSLStatement
// itself, so it cannot end up inside a list.
struct HLSLRoot : HLSLNode {
    static const HLSLNodeType s_type = HLSLNodeType_Root;
    HLSLRoot() : HLSLNode(s_type) {}
    HLSLStatement* statement = nullptr;
};

// Declared ahead because a buffer and its field declarations point at each other.
struct HLSLBuffer;
struct HLSLDeclaration : HLSLStatement {
    static const HLSLNodeType s_type = HLSLNodeType_Declaration;
    HLSLDeclaration() : HLSLStatement(s_type) {}
    const char* name = nullptr;
    HLSLType type;
    const char* registerName = nullptr;
    const char* semantic = nullptr;
    // Further names declared in the same statement: in float a, b; the node for a is in the
    // statement list and b hangs from it here. This is separate from nextStatement, and
    // FindGlobalDeclaration does not follow it.
    HLSLDeclaration* nextDeclaration = nullptr;
    HLSLExpression* assignment = nullptr;
    // Way back from a buffer field to the buffer holding it; null for a declaration outside
    // buffers.
    HLSLBuffer* buffer = nullptr;
};

// Not a statement, so it has its own link and its own hidden flag in place of those in
// HLSLStatement.
struct HLSLStructField : HLSLNode {
    static const HLSLNodeType s_type = HLSLNodeType_StructField;
    HLSLStructField() : HLSLNode(s_type) {}
    const char* name = nullptr;
    HLSLType type;
    const char* semantic = nullptr;
    const char* sv_semantic = nullptr;
    HLSLStructField* nextField = nullptr;
    bool hidden = false;
};

struct HLSLStruct : HLSLStatement {
    static const HLSLNodeType s_type = HLSLNodeType_Struct;
    HLSLStruct() : HLSLStatement(s_type) {}
    const char* name = nullptr;
    HLSLStructField* field = nullptr;
};

struct HLSLBuffer : HLSLStatement {
    static const HLSLNodeType s_type = HLSLNodeType_Buffer;
    HLSLBuffer() : HLSLStatement(s_type) {}
    const char* name = nullptr;
    const char* registerName = nullptr;
    // Because the fields use the statement link, a field cannot be in the top-level list at the
    // same time.
    HLSLDeclaration* field = nullptr; // fields chained through nextStatement
};

// Serves function parameters and macro parameters alike. On a macro, type stays Unknown and
// modifier None, so code that reads them must know which kind of owner it has.
struct HLSLArgument : HLSLNode {
    static const HLSLNodeType s_type = HLSLNodeType_Argument;
    HLSLArgument() : HLSLNode(s_type) {}
    const char* name = nullptr;
    HLSLArgumentModifier modifier = HLSLArgumentModifier_None;
    HLSLType type;
    const char* semantic = nullptr;
    const char* sv_semantic = nullptr;
    HLSLExpression* defaultValue = nullptr;
    HLSLArgument* nextArgument = nullptr;
    bool hidden = false;
};

struct HLSLFunction : HLSLStatement {
    static const HLSLNodeType s_type = HLSLNodeType_Function;
    HLSLFunction() : HLSLStatement(s_type) {}
    const char* name = nullptr;
    HLSLType returnType;
    const char* semantic = nullptr;
    const char* sv_semantic = nullptr;
    // Kept beside the argument list, not derived from it, so a pass that adds or removes a
    // parameter must update the count too.
    int numArguments = 0;
    int numOutputArguments = 0;
    HLSLArgument* argument = nullptr;
    HLSLStatement* statement = nullptr; // null for a declaration without body
    // A call may point at the body-less declaration; follow this link to reach the statements.
    HLSLFunction* forward = nullptr;    // on a body-less declaration: the definition after it
};

// A preprocessor macro. Made in the tree's pages but never linked into the statements;
// the tree destroys it (its texts are heap text) when the tree dies.
struct HLSLMacro : HLSLStatement {
    static const HLSLNodeType s_type = HLSLNodeType_Macro;
    HLSLMacro() : HLSLStatement(s_type) {}
    const char* name = nullptr;
    HLSLArgument* argument = nullptr; // parameters, only their names are set
    unsigned numArguments = 0;
    // The std::string members make this node need a real destructor call, which AddNode arranges
    // when it creates the node.
    std::string definition;               // the value as written; parameter uses encoded as #index#
    std::string value;                    // the definition with the macros it names expanded
    HLSLMacro* macroAliased = nullptr;    // the macro a use stands for when the value is a bare macro name
    // Tells #define F() 1 from #define F 1. Both have numArguments 0, so the count cannot decide
    // whether a use needs parentheses.
    bool functionLike = false;            // defined with a parameter list, empty or not
    // Lets an expansion keep its precedence: for #define A (1 + 2) the stored text is 1 + 2, and A
    // * 3 must still give 9, not 1 + 2 * 3 = 7.
    bool grouped = false;                 // the definition was one parenthesised group (its pair dropped)
    // value is a cached result; read it only while this is true, since a macro defined later can
    // change what the definition expands to.
    bool resolved = false;                // value and macroAliased follow the macros defined so far
    // With A defined as B and B as A, expanding A leads to B and back to A, whose flag is still
    // set; that stops endless recursion.
    bool resolving = false;               // value is being built (a use met now is a cycle)
};

struct HLSLExpressionStatement : HLSLStatement {
    static const HLSLNodeType s_type = HLSLNodeType_ExpressionStatement;
    HLSLExpressionStatement() : HLSLStatement(s_type) {}
    HLSLExpression* expression = nullptr;
};

struct HLSLReturnStatement : HLSLStatement {
    static const HLSLNodeType s_type = HLSLNodeType_ReturnStatement;
    HLSLReturnStatement() : HLSLStatement(s_type) {}
    HLSLExpression* expression = nullptr;
};

// Has no data of its own, like break and continue below: the node type and its place in the list
// say everything.
struct HLSLDiscardStatement : HLSLStatement {
    static const HLSLNodeType s_type = HLSLNodeType_DiscardStatement;
    HLSLDiscardStatement() : HLSLStatement(s_type) {}
};

struct HLSLBreakStatement : HLSLStatement {
    static const HLSLNodeType s_type = HLSLNodeType_BreakStatement;
    HLSLBreakStatement() : HLSLStatement(s_type) {}
};

struct HLSLContinueStatement : HLSLStatement {
    static const HLSLNodeType s_type = HLSLNodeType_ContinueStatement;
    HLSLContinueStatement() : HLSLStatement(s_type) {}
};

struct HLSLIfStatement : HLSLStatement {
    static const HLSLNodeType s_type = HLSLNodeType_IfStatement;
    HLSLIfStatement() : HLSLStatement(s_type) {}
    HLSLExpression* condition = nullptr;
    HLSLStatement* statement = nullptr;
    // Null when there is no else. An else if is simply another HLSLIfStatement here.
    HLSLStatement* elseStatement = nullptr;
    bool isStatic = false;
};

struct HLSLForStatement : HLSLStatement {
    static const HLSLNodeType s_type = HLSLNodeType_ForStatement;
    HLSLForStatement() : HLSLStatement(s_type) {}
    // Two alternatives for the first part of the header: for (int i = 0; ...) uses this field, for
    // (i = 0; ...) the next one. Both are null when that part is empty.
    HLSLDeclaration* initialization = nullptr;
    HLSLExpression* initializationWithoutType = nullptr;
    HLSLExpression* condition = nullptr;
    HLSLExpression* increment = nullptr;
    HLSLStatement* statement = nullptr;
};

struct HLSLWhileStatement : HLSLStatement {
    static const HLSLNodeType s_type = HLSLNodeType_WhileStatement;
    HLSLWhileStatement() : HLSLStatement(s_type) {}
    HLSLExpression* condition = nullptr;
    HLSLStatement* statement = nullptr;
};

struct HLSLBlockStatement : HLSLStatement {
    static const HLSLNodeType s_type = HLSLNodeType_BlockStatement;
    HLSLBlockStatement() : HLSLStatement(s_type) {}
    // Head of the inner list; the block's own nextStatement continues the enclosing list.
    HLSLStatement* statement = nullptr;
};

struct HLSLUnaryExpression : HLSLExpression {
    static const HLSLNodeType s_type = HLSLNodeType_UnaryExpression;
    HLSLUnaryExpression() : HLSLExpression(s_type) {}
    // The default is merely the zero value, a valid operator, so a forgotten assignment shows up
    // as a negation and not as an error.
    HLSLUnaryOp unaryOp = HLSLUnaryOp_Negative;
    HLSLExpression* expression = nullptr;
};

// Assignments are expressions too: a += b has AddAssign with a in expression1. Use IsAssignOp
// before assuming that evaluating the node changes nothing.
struct HLSLBinaryExpression : HLSLExpression {
    static const HLSLNodeType s_type = HLSLNodeType_BinaryExpression;
    HLSLBinaryExpression() : HLSLExpression(s_type) {}
    HLSLBinaryOp binaryOp = HLSLBinaryOp_And;
    HLSLExpression* expression1 = nullptr;
    HLSLExpression* expression2 = nullptr;
};

struct HLSLConditionalExpression : HLSLExpression {
    static const HLSLNodeType s_type = HLSLNodeType_ConditionalExpression;
    HLSLConditionalExpression() : HLSLExpression(s_type) {}
    HLSLExpression* condition = nullptr;
    HLSLExpression* trueExpression = nullptr;
    HLSLExpression* falseExpression = nullptr;
};

struct HLSLCastingExpression : HLSLExpression {
    static const HLSLNodeType s_type = HLSLNodeType_CastingExpression;
    HLSLCastingExpression() : HLSLExpression(s_type) {}
    HLSLType type;
    HLSLExpression* expression = nullptr;
};

struct HLSLLiteralExpression : HLSLExpression {
    static const HLSLNodeType s_type = HLSLNodeType_LiteralExpression;
    HLSLLiteralExpression() : HLSLExpression(s_type) {}
    HLSLBaseType type = HLSLBaseType_Unknown; // Bool, Int, Uint or Float
    // type decides which member is valid; reading another one gives meaningless data. Set type and
    // the matching member together.
    union {
        bool bValue;
        float fValue;
        int iValue = 0;
    };
};

struct HLSLIdentifierExpression : HLSLExpression {
    static const HLSLNodeType s_type = HLSLNodeType_IdentifierExpression;
    HLSLIdentifierExpression() : HLSLExpression(s_type) {}
    // Must be a pooled string: the tokenizer's identifier buffer is overwritten by the next word,
    // so its pointer cannot be kept here.
    const char* name = nullptr;
    bool global = false;
};

struct HLSLConstructorExpression : HLSLExpression {
    static const HLSLNodeType s_type = HLSLNodeType_ConstructorExpression;
    HLSLConstructorExpression() : HLSLExpression(s_type) {}
    HLSLType type;
    // First argument, the rest following through nextExpression. Unlike HLSLFunctionCall there is
    // no count, so float4(v, 1.0) has to be walked to learn that it has two.
    HLSLExpression* argument = nullptr;
};

struct HLSLMemberAccess : HLSLExpression {
    static const HLSLNodeType s_type = HLSLNodeType_MemberAccess;
    HLSLMemberAccess() : HLSLExpression(s_type) {}
    HLSLExpression* object = nullptr;
    const char* field = nullptr;
    // Separates v.xy, which picks vector components, from s.pos, which names a struct field; field
    // holds the text in both cases.
    bool swizzle = false;
};

// Holds one index only, so a[1][2] is an access with index 2 whose array is the access a[1].
struct HLSLArrayAccess : HLSLExpression {
    static const HLSLNodeType s_type = HLSLNodeType_ArrayAccess;
    HLSLArrayAccess() : HLSLExpression(s_type) {}
    HLSLExpression* array = nullptr;
    HLSLExpression* index = nullptr;
};

struct HLSLFunctionCall : HLSLExpression {
    static const HLSLNodeType s_type = HLSLNodeType_FunctionCall;
    HLSLFunctionCall() : HLSLExpression(s_type) {}
    const HLSLFunction* function = nullptr;
    HLSLExpression* argument = nullptr;
    // Number of expressions in this call; function->numArguments counts the declared parameters.
    int numArguments = 0;
};

struct HLSLStateAssignment : HLSLNode {
    static const HLSLNodeType s_type = HLSLNodeType_StateAssignment;
    HLSLStateAssignment() : HLSLNode(s_type), sValue(nullptr) {}
    const char* stateName = nullptr;
    int d3dRenderState = 0;
    // The node has no tag for the member in use, so a reader must know from the state which kind
    // of value it takes.
    union {
        int iValue;
        float fValue;
        const char* sValue;
    };
    HLSLStateAssignment* nextStateAssignment = nullptr;
};

// An expression, so that it can be the initializer in a declaration such as sampler s =
// sampler_state { ... }.
struct HLSLSamplerState : HLSLExpression {
    static const HLSLNodeType s_type = HLSLNodeType_SamplerState;
    HLSLSamplerState() : HLSLExpression(s_type) {}
    int numStateAssignments = 0;
    HLSLStateAssignment* stateAssignments = nullptr;
};

struct HLSLPass : HLSLNode {
    static const HLSLNodeType s_type = HLSLNodeType_Pass;
    HLSLPass() : HLSLNode(s_type) {}
    const char* name = nullptr;
    int numStateAssignments = 0;
    HLSLStateAssignment* stateAssignments = nullptr;
    HLSLPass* nextPass = nullptr;
};

struct HLSLTechnique : HLSLStatement {
    static const HLSLNodeType s_type = HLSLNodeType_Technique;
    HLSLTechnique() : HLSLStatement(s_type) {}
    const char* name = nullptr;
    int numPasses = 0;
    HLSLPass* passes = nullptr;
};

struct HLSLAttribute : HLSLNode {
    static const HLSLNodeType s_type = HLSLNodeType_Attribute;
    HLSLAttribute() : HLSLNode(s_type) {}
    HLSLAttributeType attributeType = HLSLAttributeType_Unknown;
    // The value in brackets, as 4 in [unroll(4)]; null for an attribute without one, such as
    // [branch].
    HLSLExpression* argument = nullptr;
    HLSLAttribute* nextAttribute = nullptr;
};

struct HLSLPipeline : HLSLStatement {
    static const HLSLNodeType s_type = HLSLNodeType_Pipeline;
    HLSLPipeline() : HLSLStatement(s_type) {}
    const char* name = nullptr;
    int numStateAssignments = 0;
    HLSLStateAssignment* stateAssignments = nullptr;
};

struct HLSLStage : HLSLStatement {
    static const HLSLNodeType s_type = HLSLNodeType_Stage;
    HLSLStage() : HLSLStatement(s_type) {}
    const char* name = nullptr;
    HLSLStatement* statement = nullptr;
    HLSLDeclaration* inputs = nullptr;  // never filled
    HLSLDeclaration* outputs = nullptr; // never filled
};

// Owns its nodes and names. Nodes are carved from pages one after another and are not freed
// singly: an unlinked node keeps its memory until the tree dies, and node addresses stay valid
// until then. No pointer into the tree may outlive it.
class HLSLTree {
public:
    static const size_t s_nodePageSize = 4096;

    explicit HLSLTree(Allocator* allocator);
    ~HLSLTree(); // releases every page (and the macros' texts), then the pool
    // A copy would own the same pages, and both trees would release them.
    HLSLTree(const HLSLTree&) = delete;
    HLSLTree& operator=(const HLSLTree&) = delete;

    // A default-constructed node of type T with its file name and line.
    template <typename T> T* AddNode(const char* fileName, int line)
    {
        static_assert(sizeof(T) % 8 == 0 && alignof(T) <= 8, "nodes keep pages 8-byte aligned");
        // A node cannot span two pages, so a bigger one could not be placed even on a fresh page.
        static_assert(sizeof(T) <= s_nodePageSize, "a node fits one page");
        T* node = new (AllocateMemory(sizeof(T))) T();
        node->fileName = fileName;
        node->line = line;
        // Of the node types above only HLSLMacro, with its strings, gets here. The others hold
        // plain values and pointers, so dropping their page is enough; without this call the macro
        // texts would leak.
        if (!std::is_trivially_destructible<T>::value) RegisterDestructor(node, &DestroyNode<T>);
        return node;
    }

    const char* AddString(const char* text) { return m_stringPool.AddString(text); }
    // The format is argument 2 for the check because the implicit this counts as argument 1.
    const char* AddStringFormat(const char* format, ...) VX_PRINTF_LIKE(2, 3);
    bool GetContainsString(const char* text) const { return m_stringPool.GetContainsString(text); }
    const StringPool& GetStringPool() const { return m_stringPool; }

    HLSLRoot* GetRoot() const { return m_root; }

    // Looks up by name only, so overloads cannot be told apart through this call.
    HLSLFunction* FindFunction(const char* name);
    // First top-level declaration statement (its own name only) or buffer field named
    // name; *buffer gets the holding buffer or null.
    HLSLDeclaration* FindGlobalDeclaration(const char* name, HLSLBuffer** buffer = nullptr);
    HLSLStruct* FindGlobalStruct(const char* name);
    HLSLTechnique* FindTechnique(const char* name);
    HLSLPipeline* FindFirstPipeline();
    // Since null starts over, a loop must stop on a null result before calling again, or it would
    // run through the pipelines forever.
    HLSLPipeline* FindNextPipeline(HLSLPipeline* previous); // null previous: the first
    HLSLPipeline* FindPipeline(const char* name);
    HLSLBuffer* FindBuffer(const char* name);

    // Integer constant folding of const Int/Bool expressions; false when not foldable.
    bool GetExpressionValue(HLSLExpression* expression, int& value);
    // Float folding into up to four components; the component count, 0 when not foldable.
    int GetExpressionValue(HLSLExpression* expression, float values[4]);
    static int GetVectorDimension(const HLSLType& type);

    // Passes the GLSL generator runs (HLSLTreeGeneratorPasses.cpp).
    // Whether a call in a visible top-level statement resolves to a function named name.
    bool NeedsFunction(const char* name);
    // Gives every function that assigns to a uniform a local copy of it; always true.
    bool ReplaceUniformsAssignments();
    // The matrix constructor forms the program uses, in order of discovery, no duplicates.
    void EnumerateMatrixCtorsNeeded(std::vector<matrixCtor>& matrixCtors);

    // Raw node storage (size rounded up to 8); a new page when the current one is full.
    void* AllocateMemory(size_t size);

private:
    // With 8-byte pointers, buffer begins at offset 8, so nodes at multiples of 8 inside it are
    // aligned as long as the page is.
    struct NodePage {
        NodePage* next;
        char buffer[s_nodePageSize];
    };
    struct Destructor {
        void* node;
        void (*destroy)(void*);
    };
    // Restores the type erased in Destructor and runs only the destructor; the memory belongs to
    // the page and is not freed here.
    template <typename T> static void DestroyNode(void* node) { static_cast<T*>(node)->~T(); }
    void RegisterDestructor(void* node, void (*destroy)(void*));
    void AllocatePage();

    // depth is passed by value, so each branch counts its own nesting, while budget is a reference
    // shared by the whole recursion and so can limit the total work, even on a wide, shallow
    // expression.
    bool FoldInt(HLSLExpression* expression, int& value, int depth, int& budget);
    int FoldFloat(HLSLExpression* expression, float values[4], int depth, int& budget);

    Allocator* m_allocator;
    // Members are destroyed after the destructor body has run, so names in the pool are still
    // there while nodes are being destroyed.
    StringPool m_stringPool;
    HLSLRoot* m_root = nullptr;
    // Start of the page chain, needed to release all pages; m_currentPage is the one being filled.
    NodePage* m_firstPage = nullptr;
    NodePage* m_currentPage = nullptr;
    // Next free byte in the current page. A 24-byte node at offset 4080 would end at 4104, past
    // 4096, so it goes to a new page and the last 16 bytes stay unused.
    size_t m_currentPageOffset = 0;
    // Must be run before the pages are released, because the nodes it points to live in them.
    Array<Destructor> m_destructors;
};

} // namespace Vx
