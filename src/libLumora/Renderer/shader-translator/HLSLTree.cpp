// Page allocation, lookups and constant folding of the syntax tree.
#include "Renderer/shader-translator/HLSLTree.hpp"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>

namespace Vx {

// clang-format off
const BaseTypeDescription baseTypeDescriptions[HLSLBaseType_Count] = {
    { "unknown type",    NumericType_NaN,   0, 0, 0, -1 }, // Unknown
    { "void",            NumericType_NaN,   0, 0, 0, -1 }, // Void
    { "float",           NumericType_Float, 1, 0, 1,  0 }, // Float
    { "float2",          NumericType_Float, 2, 1, 1,  0 }, // Float2
    { "float3",          NumericType_Float, 3, 1, 1,  0 }, // Float3
    { "float4",          NumericType_Float, 4, 1, 1,  0 }, // Float4
    { "float2x4",        NumericType_Float, 2, 2, 4,  0 }, // Float2x4
    { "float2x3",        NumericType_Float, 2, 2, 3,  0 }, // Float2x3
    { "float2x2",        NumericType_Float, 2, 2, 2,  0 }, // Float2x2
    { "float3x4",        NumericType_Float, 3, 2, 4,  0 }, // Float3x4
    { "float3x3",        NumericType_Float, 3, 2, 3,  0 }, // Float3x3
    { "float3x2",        NumericType_Float, 3, 2, 2,  0 }, // Float3x2
    { "float4x4",        NumericType_Float, 4, 2, 4,  0 }, // Float4x4
    { "float4x3",        NumericType_Float, 4, 2, 3,  0 }, // Float4x3
    { "float4x2",        NumericType_Float, 4, 2, 2,  0 }, // Float4x2
    { "bool",            NumericType_Bool,  1, 0, 1,  4 }, // Bool
    { "bool2",           NumericType_Bool,  2, 1, 1,  4 }, // Bool2
    { "bool3",           NumericType_Bool,  3, 1, 1,  4 }, // Bool3
    { "bool4",           NumericType_Bool,  4, 1, 1,  4 }, // Bool4
    { "int",             NumericType_Int,   1, 0, 1,  3 }, // Int
    { "int2",            NumericType_Int,   2, 1, 1,  3 }, // Int2
    { "int3",            NumericType_Int,   3, 1, 1,  3 }, // Int3
    { "int4",            NumericType_Int,   4, 1, 1,  3 }, // Int4
    { "uint",            NumericType_Uint,  1, 0, 1,  2 }, // Uint
    { "uint2",           NumericType_Uint,  2, 1, 1,  2 }, // Uint2
    { "uint3",           NumericType_Uint,  3, 1, 1,  2 }, // Uint3
    { "uint4",           NumericType_Uint,  4, 1, 1,  2 }, // Uint4
    { "texture",         NumericType_NaN,   1, 0, 0, -1 }, // Texture
    { "sampler",         NumericType_NaN,   1, 0, 0, -1 }, // Sampler
    { "sampler2D",       NumericType_NaN,   1, 0, 0, -1 }, // Sampler2D
    { "sampler3D",       NumericType_NaN,   1, 0, 0, -1 }, // Sampler3D
    { "samplerCUBE",     NumericType_NaN,   1, 0, 0, -1 }, // SamplerCube
    { "sampler2DShadow", NumericType_NaN,   1, 0, 0, -1 }, // Sampler2DShadow
    { "sampler2DMS",     NumericType_NaN,   1, 0, 0, -1 }, // Sampler2DMS
    { "sampler2DArray",  NumericType_NaN,   1, 0, 0, -1 }, // Sampler2DArray
    { "user defined",    NumericType_NaN,   1, 0, 0, -1 }, // UserDefined
    { "expression",      NumericType_NaN,   1, 0, 0, -1 }, // Expression
    { nullptr,           NumericType_Float, 0, 0, 0,  0 }, // Auto
};
// clang-format on

namespace {
// Folding recurses through expressions and constant initialisers; the depth bound stops
// self-referencing constants (static const int N = N;), the step budget stops chains of
// constants that each name the previous one twice.
const int kMaxFoldDepth = 256;
// One budget serves a whole GetExpressionValue call: it is passed by reference, so each visited
// expression in either operand takes from the same 65536 steps.
const int kFoldBudget = 1 << 16;
} // namespace

// The page has to exist before the root, because the root itself is placed in page memory by
// AllocateMemory. The root is not registered for destruction; it holds only plain values and
// pointers.
HLSLTree::HLSLTree(Allocator* allocator)
    : m_allocator(allocator), m_stringPool(allocator), m_destructors(allocator)
{
    AllocatePage();
    // Pages link forward only, so the first one is remembered here for the destructor to start
    // from.
    m_firstPage = m_currentPage;
    m_root = new (AllocateMemory(sizeof(HLSLRoot))) HLSLRoot();
    m_root->line = 1;
}

HLSLTree::~HLSLTree()
{
    // Node destructors run before any page is released, since the nodes live inside the pages.
    // They run in reverse order of registration, newest node first.
    for (int i = m_destructors.GetSize() - 1; i >= 0; --i) m_destructors[i].destroy(m_destructors[i].node);
    NodePage* page = m_firstPage;
    while (page != nullptr) {
        // The link is read before the delete because it is stored in the page being released.
        NodePage* next = page->next;
        m_allocator->Delete(page);
        page = next;
    }
}

// Appends a page to the chain and makes it current. Whatever was left of the previous page stays
// unused, as allocation does not go back to it.
void HLSLTree::AllocatePage()
{
    NodePage* page = m_allocator->New<NodePage>();
    page->next = nullptr;
    // During construction there is no current page yet, so the first page gets no predecessor.
    if (m_currentPage != nullptr) m_currentPage->next = page;
    m_currentPage = page;
    m_currentPageOffset = 0;
}

// Bump allocation: hands out the next bytes of the current page and moves the offset. No
// constructor runs here, so the caller builds the object in place. A request may fill a page
// exactly but must not exceed it, and single blocks cannot be given back.
void* HLSLTree::AllocateMemory(size_t size)
{
    // Rounds up to a multiple of 8, which keeps the offset aligned for the next node: 20 + 7 = 27,
    // and clearing the low three bits gives 24.
    size = (size + 7) & ~static_cast<size_t>(7);
    assert(size <= s_nodePageSize && "a node fits one page");
    // With 4080 bytes used, a 24-byte request would end at 4104, past 4096, so it starts a new
    // page at offset 0.
    if (m_currentPageOffset + size > s_nodePageSize) AllocatePage();
    void* p = m_currentPage->buffer + m_currentPageOffset;
    m_currentPageOffset += size;
    return p;
}

// AddNode calls this for node types with a non-trivial destructor, such as HLSLMacro with its
// std::string. Other nodes need no entry and simply vanish with their page.
void HLSLTree::RegisterDestructor(void* node, void (*destroy)(void*))
{
    Destructor& d = m_destructors.PushBackNew();
    d.node = node;
    d.destroy = destroy;
}

// The formatted text is stored in the string pool, so the returned pointer lives as long as the
// tree and must not be freed by the caller.
const char* HLSLTree::AddStringFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const char* result = m_stringPool.AddStringFormatList(format, args);
    va_end(args);
    return result;
}

// Compares names only and returns the first match in statement order. With overloads that is the
// earliest one, and it may be a declaration without a body, whose forward field then leads to the
// definition.
HLSLFunction* HLSLTree::FindFunction(const char* name)
{
    for (HLSLStatement* s = m_root->statement; s != nullptr; s = s->nextStatement) {
        if (s->nodeType == HLSLNodeType_Function && String_Equal(static_cast<HLSLFunction*>(s)->name, name))
            return static_cast<HLSLFunction*>(s);
    }
    return nullptr;
}

// Walks the program in order and searches a buffer's fields at the buffer's position, so an
// earlier match hides a later one of the same name. Declarations hanging off nextDeclaration are
// not visited.
HLSLDeclaration* HLSLTree::FindGlobalDeclaration(const char* name, HLSLBuffer** buffer)
{
    for (HLSLStatement* s = m_root->statement; s != nullptr; s = s->nextStatement) {
        if (s->nodeType == HLSLNodeType_Declaration) {
            HLSLDeclaration* d = static_cast<HLSLDeclaration*>(s);
            if (String_Equal(d->name, name)) {
                // Null tells the caller that the name is a plain global and not a buffer field.
                if (buffer) *buffer = nullptr;
                return d;
            }
        } else if (s->nodeType == HLSLNodeType_Buffer) {
            HLSLBuffer* b = static_cast<HLSLBuffer*>(s);
            for (HLSLStatement* f = b->field; f != nullptr; f = f->nextStatement) {
                // The walk goes through nextStatement, which can link any kind of statement, so
                // the tag is checked before the cast.
                if (f->nodeType != HLSLNodeType_Declaration) continue;
                HLSLDeclaration* d = static_cast<HLSLDeclaration*>(f);
                if (String_Equal(d->name, name)) {
                    if (buffer) *buffer = b;
                    return d;
                }
            }
        }
    }
    if (buffer) *buffer = nullptr;
    return nullptr;
}

namespace {
// T must have a static s_type and a name member. The tag is compared first, so the cast to T
// happens only on nodes that really are T. The first match wins, and null means none.
template <typename T> T* FindNamed(HLSLStatement* first, const char* name)
{
    for (HLSLStatement* s = first; s != nullptr; s = s->nextStatement) {
        if (s->nodeType == T::s_type && String_Equal(static_cast<T*>(s)->name, name)) return static_cast<T*>(s);
    }
    return nullptr;
}
} // namespace

// These four lookups see top-level statements only; anything nested inside another statement is
// not reached.
HLSLStruct* HLSLTree::FindGlobalStruct(const char* name) { return FindNamed<HLSLStruct>(m_root->statement, name); }
HLSLTechnique* HLSLTree::FindTechnique(const char* name) { return FindNamed<HLSLTechnique>(m_root->statement, name); }
HLSLPipeline* HLSLTree::FindPipeline(const char* name) { return FindNamed<HLSLPipeline>(m_root->statement, name); }
HLSLBuffer* HLSLTree::FindBuffer(const char* name) { return FindNamed<HLSLBuffer>(m_root->statement, name); }

HLSLPipeline* HLSLTree::FindFirstPipeline() { return FindNextPipeline(nullptr); }

// Resumes right after previous, so a loop that starts with FindFirstPipeline and feeds each result
// back in visits the top-level pipelines in order until it gets null. The previous pipeline must
// still be linked, as its nextStatement is the starting point.
HLSLPipeline* HLSLTree::FindNextPipeline(HLSLPipeline* previous)
{
    HLSLStatement* s = previous ? previous->nextStatement : m_root->statement;
    for (; s != nullptr; s = s->nextStatement) {
        if (s->nodeType == HLSLNodeType_Pipeline) return static_cast<HLSLPipeline*>(s);
    }
    return nullptr;
}

// Starts each request with a fresh budget at depth 0. Use value only after a true result, since a
// failed fold may already have overwritten it.
bool HLSLTree::GetExpressionValue(HLSLExpression* expression, int& value)
{
    int budget = kFoldBudget;
    return FoldInt(expression, value, 0, budget);
}

// Evaluates the expression recursively, with bools as 0 or 1. An expression must be typed as a
// const scalar int or bool at each level, so one unsuitable operand makes the whole expression
// unfoldable.
bool HLSLTree::FoldInt(HLSLExpression* expression, int& value, int depth, int& budget)
{
    // A null expression is a normal case, such as a constant without an initialiser. Depth 256 is
    // still accepted and 257 refused, which ends static const int N = N after a bounded number of
    // rounds.
    if (expression == nullptr || depth > kMaxFoldDepth || --budget < 0) return false;
    const HLSLType& type = expression->expressionType;
    if ((type.flags & HLSLTypeFlag_Const) == 0) return false;
    if (type.baseType != HLSLBaseType_Int && type.baseType != HLSLBaseType_Bool) return false;
    if (type.array) return false;

    switch (expression->nodeType) {
    case HLSLNodeType_LiteralExpression: {
        HLSLLiteralExpression* literal = static_cast<HLSLLiteralExpression*>(expression);
        // The literal's own type says which union member was set, so it is checked before reading
        // one.
        if (literal->type == HLSLBaseType_Bool) value = literal->bValue ? 1 : 0;
        else if (literal->type == HLSLBaseType_Int) value = literal->iValue;
        else return false;
        return true;
    }
    case HLSLNodeType_IdentifierExpression: {
        HLSLIdentifierExpression* identifier = static_cast<HLSLIdentifierExpression*>(expression);
        HLSLDeclaration* declaration = FindGlobalDeclaration(identifier->name, nullptr);
        if (declaration == nullptr) return false;
        if ((declaration->type.flags & HLSLTypeFlag_Const) == 0) return false;
        // The constant's value is that of its initialiser, found again by name on each use. The
        // extra depth is what bounds a chain of constants.
        return FoldInt(declaration->assignment, value, depth + 1, budget);
    }
    case HLSLNodeType_UnaryExpression: {
        HLSLUnaryExpression* unary = static_cast<HLSLUnaryExpression*>(expression);
        // The operand is folded straight into value, and the operator then changes it in place.
        if (!FoldInt(unary->expression, value, depth + 1, budget)) return false;
        switch (unary->unaryOp) {
        // Negating through unsigned wraps instead of overflowing a signed int: INT_MIN stays
        // INT_MIN, and 3 becomes -3 as usual.
        case HLSLUnaryOp_Negative: value = static_cast<int>(0u - static_cast<unsigned>(value)); return true;
        case HLSLUnaryOp_Positive: return true;
        case HLSLUnaryOp_Not: value = value == 0 ? 1 : 0; return true;
        case HLSLUnaryOp_BitNot: value = ~value; return true;
        // Increments and decrements modify a variable, so they have no constant value.
        default: return false;
        }
    }
    case HLSLNodeType_BinaryExpression: {
        HLSLBinaryExpression* binary = static_cast<HLSLBinaryExpression*>(expression);
        int a = 0, b = 0;
        if (!FoldInt(binary->expression1, a, depth + 1, budget)) return false;
        value = a;
        // Both operands must fold, even for the logical operators: 0 && x is refused when x is not
        // constant.
        if (!FoldInt(binary->expression2, b, depth + 1, budget)) return false;
        // Add, subtract and multiply use these unsigned copies because signed overflow is
        // undefined in C++. 2147483647 + 1 wraps to -2147483648.
        unsigned ua = static_cast<unsigned>(a), ub = static_cast<unsigned>(b);
        switch (binary->binaryOp) {
        case HLSLBinaryOp_And: value = (a && b) ? 1 : 0; return true;
        case HLSLBinaryOp_Or: value = (a || b) ? 1 : 0; return true;
        case HLSLBinaryOp_Add: value = static_cast<int>(ua + ub); return true;
        case HLSLBinaryOp_Sub: value = static_cast<int>(ua - ub); return true;
        case HLSLBinaryOp_Mul: value = static_cast<int>(ua * ub); return true;
        case HLSLBinaryOp_Div:
        case HLSLBinaryOp_Mod:
            // Both cases are undefined in C++: division by zero, and INT_MIN / -1, whose result
            // 2147483648 does not fit an int. The remainder has the same limits.
            if (b == 0 || (a == INT_MIN && b == -1)) return false;
            // C++ division truncates toward zero: -7 / 2 gives -3 and -7 % 2 gives -1.
            value = binary->binaryOp == HLSLBinaryOp_Div ? a / b : a % b;
            return true;
        case HLSLBinaryOp_Less: value = a < b; return true;
        case HLSLBinaryOp_Greater: value = a > b; return true;
        case HLSLBinaryOp_LessEqual: value = a <= b; return true;
        case HLSLBinaryOp_GreaterEqual: value = a >= b; return true;
        case HLSLBinaryOp_Equal: value = a == b; return true;
        case HLSLBinaryOp_NotEqual: value = a != b; return true;
        case HLSLBinaryOp_BitAnd: value = a & b; return true;
        case HLSLBinaryOp_BitOr: value = a | b; return true;
        case HLSLBinaryOp_BitXor: value = a ^ b; return true;
        default: return false;
        }
    }
    default:
        return false;
    }
}

// Returns how many leading entries of values are set. Entries past that count are left alone, and
// after a 0 the array may hold partial results.
int HLSLTree::GetExpressionValue(HLSLExpression* expression, float values[4])
{
    int budget = kFoldBudget;
    return FoldFloat(expression, values, 0, budget);
}

// Float counterpart of FoldInt that also handles vectors of up to four components. The component
// count travels up as the return value, with 0 for failure at any level.
int HLSLTree::FoldFloat(HLSLExpression* expression, float values[4], int depth, int& budget)
{
    if (expression == nullptr || depth > kMaxFoldDepth || --budget < 0) return 0;
    const HLSLType& type = expression->expressionType;
    if ((type.flags & HLSLTypeFlag_Const) == 0 || type.array) return 0;
    if (type.baseType == HLSLBaseType_Int || type.baseType == HLSLBaseType_Bool) {
        int value = 0;
        // Integer expressions keep integer rules and are converted only at the end, so a const int
        // 7 / 2 arrives as 3.0. Large values may round: 16777217 becomes 16777216.
        if (!FoldInt(expression, value, depth, budget)) return 0;
        values[0] = static_cast<float>(value);
        return 1;
    }
    // Relies on Float to Float4 being adjacent in the enum; matrices and other types fall outside
    // the range.
    if (type.baseType < HLSLBaseType_Float || type.baseType > HLSLBaseType_Float4) return 0;

    switch (expression->nodeType) {
    case HLSLNodeType_LiteralExpression: {
        HLSLLiteralExpression* literal = static_cast<HLSLLiteralExpression*>(expression);
        if (literal->type != HLSLBaseType_Float) return 0;
        values[0] = literal->fValue;
        return 1;
    }
    case HLSLNodeType_IdentifierExpression: {
        HLSLIdentifierExpression* identifier = static_cast<HLSLIdentifierExpression*>(expression);
        HLSLDeclaration* declaration = FindGlobalDeclaration(identifier->name, nullptr);
        if (declaration == nullptr || (declaration->type.flags & HLSLTypeFlag_Const) == 0) return 0;
        // The component count comes from the initialiser and not from the declared type.
        return FoldFloat(declaration->assignment, values, depth + 1, budget);
    }
    case HLSLNodeType_UnaryExpression: {
        HLSLUnaryExpression* unary = static_cast<HLSLUnaryExpression*>(expression);
        int n = FoldFloat(unary->expression, values, depth + 1, budget);
        if (n == 0) return 0;
        if (unary->unaryOp == HLSLUnaryOp_Negative) {
            for (int i = 0; i < n; ++i) values[i] = -values[i];
            return n;
        }
        return unary->unaryOp == HLSLUnaryOp_Positive ? n : 0;
    }
    case HLSLNodeType_BinaryExpression: {
        HLSLBinaryExpression* binary = static_cast<HLSLBinaryExpression*>(expression);
        float a[4], b[4];
        int na = FoldFloat(binary->expression1, a, depth + 1, budget);
        if (na == 0) return 0;
        int nb = FoldFloat(binary->expression2, b, depth + 1, budget);
        if (nb == 0) return 0;
        // A scalar operand is spread over the other's components: in 2.0 * float3(1, 2, 3), a
        // becomes 2, 2, 2 and the result is 2, 4, 6.
        if (na == 1) for (int i = 1; i < nb; ++i) a[i] = a[0];
        if (nb == 1) for (int i = 1; i < na; ++i) b[i] = b[0];
        int n = na > nb ? na : nb;
        // Sizes must now agree unless one side was scalar. A float2 with a float3 gives n = 3 but
        // na = 2, and a[2] was not set, so the fold stops.
        if ((na != 1 && na != n) || (nb != 1 && nb != n)) return 0;
        for (int i = 0; i < n; ++i) {
            switch (binary->binaryOp) {
            case HLSLBinaryOp_Add: values[i] = a[i] + b[i]; break;
            case HLSLBinaryOp_Sub: values[i] = a[i] - b[i]; break;
            case HLSLBinaryOp_Mul: values[i] = a[i] * b[i]; break;
            // Unlike the integer case, no divisor is refused; IEEE division by zero yields
            // infinity or NaN as the folded value.
            case HLSLBinaryOp_Div: values[i] = a[i] / b[i]; break;
            case HLSLBinaryOp_Mod: {
                // Truncated integer remainder; values outside int range are not foldable.
                if (!(std::fabs(a[i]) < 2147483648.0f) || !(std::fabs(b[i]) < 2147483648.0f)) return 0;
                // The check above comes first because casting an out-of-range float to int is
                // undefined; its negated form also refuses NaN. 7.9 % 2.5 becomes 7 % 2 = 1, while
                // a divisor of 0.5 truncates to 0 and is refused.
                int ia = static_cast<int>(a[i]), ib = static_cast<int>(b[i]);
                if (ib == 0 || (ia == INT_MIN && ib == -1)) return 0;
                values[i] = static_cast<float>(ia % ib);
                break;
            }
            default: return 0;
            }
        }
        return n;
    }
    // Joins the components of all arguments in order: float4(float3(1, 2, 3), 1) adds 3 and then 1
    // for a count of 4. Without arguments the count is 0, which reads as not foldable.
    case HLSLNodeType_ConstructorExpression: {
        HLSLConstructorExpression* constructor = static_cast<HLSLConstructorExpression*>(expression);
        int n = 0;
        for (HLSLExpression* arg = constructor->argument; arg != nullptr; arg = arg->nextExpression) {
            float part[4];
            int m = FoldFloat(arg, part, depth + 1, budget);
            // Checked before copying, so nothing is written past the fourth entry of values.
            if (m == 0 || n + m > 4) return 0;
            for (int i = 0; i < m; ++i) values[n + i] = part[i];
            n += m;
        }
        return n;
    }
    default:
        return 0;
    }
}

// Component count of a float scalar or vector, taken from its enum position: Float3 is two after
// Float, so 2 + 1 = 3. Matrices and integer or bool types give 0, and the array flag is not
// considered.
int HLSLTree::GetVectorDimension(const HLSLType& type)
{
    if (type.baseType >= HLSLBaseType_Float && type.baseType <= HLSLBaseType_Float4)
        return type.baseType - HLSLBaseType_Float + 1;
    return 0;
}

} // namespace Vx
