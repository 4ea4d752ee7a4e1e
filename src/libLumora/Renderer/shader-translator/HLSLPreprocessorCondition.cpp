// Evaluates the tokens of an #if condition by precedence climbing over C's binary
// operators, with the conditional operator above them and unary operators below.
// Literals are read from their text: the tokenizer's own numbers are HLSL's, 32 bits.
#include "Renderer/shader-translator/HLSLPreprocessorCondition.hpp"

#include <climits>
#include <cstring>

#include "Renderer/shader-translator/HLSLTokenizer.hpp"

namespace Vx {

namespace {

// A value as C's preprocessor holds it: intmax_t or uintmax_t, both 64 bits here.
struct Value {
    unsigned long long bits = 0;
    bool isUnsigned = false;

    long long Signed() const { return static_cast<long long>(bits); }
    static Value Of(long long value) { return Value{static_cast<unsigned long long>(value), false}; }
    static Value Truth(bool value) { return Value{value ? 1ull : 0ull, false}; }
};

bool IsLiteralChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
}

// The end of C's preprocessing number that starts at begin: digits, letters, "_", "." and
// a sign after an exponent letter, so that 0x1e+5 is one (invalid) number as in C.
const char* NumberEnd(const char* begin, const char* end)
{
    const char* p = begin;
    while (p < end) {
        if ((*p == '+' || *p == '-') && std::strchr("eEpP", p[-1]) != nullptr) ++p;
        else if (IsLiteralChar(*p)) ++p;
        else break;
    }
    return p;
}

int DigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

enum class Literal { Read, Invalid, TooLarge, SignedTooLarge };

// C's integer literal: decimal, octal after a leading 0, hex after 0x or 0X, then a
// suffix of u or U, l, L, ll or LL, or u with one of those before or after it. Decimal
// without u is signed; hex and octal become unsigned past the signed range.
Literal ReadLiteral(const std::string& text, Value& value)
{
    size_t p = 0;
    unsigned base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        p = 2;
    } else if (text[0] == '0') {
        base = 8;
    }
    const size_t digits = p;
    unsigned long long bits = 0;
    bool tooLarge = false;
    for (; p < text.size() && DigitValue(text[p]) < static_cast<int>(base); ++p) {
        const unsigned digit = static_cast<unsigned>(DigitValue(text[p]));
        if (bits > (ULLONG_MAX - digit) / base) tooLarge = true;
        else bits = bits * base + digit;
    }
    std::string suffix = text.substr(p);
    bool u = false;
    if (!suffix.empty() && (suffix.front() == 'u' || suffix.front() == 'U')) {
        u = true;
        suffix.erase(0, 1);
    } else if (!suffix.empty() && (suffix.back() == 'u' || suffix.back() == 'U')) {
        u = true;
        suffix.pop_back();
    }
    if (p == digits || !(suffix.empty() || suffix == "l" || suffix == "L" || suffix == "ll" || suffix == "LL"))
        return Literal::Invalid;
    if (tooLarge) return Literal::TooLarge;
    if (base == 10 && !u && bits > static_cast<unsigned long long>(LLONG_MAX)) return Literal::SignedTooLarge;
    value = Value{bits, u || bits > static_cast<unsigned long long>(LLONG_MAX)};
    return Literal::Read;
}

// Computes the 64-bit value of a condition while parsing it, with no tree in between. Evaluate
// starts Conditional, which calls Binary, then Unary, then Primary, and a parenthesis sends
// Primary back into Conditional. They share one tokenizer, which stands on the first token not yet
// consumed, and one counter that bounds the recursion. A false return means failure and goes
// straight up, with its reason kept in m_error. The enumerators index kPrecedence, so the two must
// change together.
enum Operator {
    Op_None,
    Op_Or, Op_And, Op_BitOr, Op_BitXor, Op_BitAnd, Op_Equal, Op_NotEqual,
    Op_Less, Op_Greater, Op_LessEqual, Op_GreaterEqual, Op_ShiftLeft, Op_ShiftRight,
    Op_Add, Op_Sub, Op_Mul, Op_Div, Op_Mod,
};

// C's precedence, higher binds tighter; indexed by Operator.
const int kPrecedence[] = {0, 1, 2, 3, 4, 5, 6, 6, 7, 7, 7, 7, 8, 8, 9, 9, 10, 10, 10};

class ConditionEvaluator {
public:
    explicit ConditionEvaluator(const std::string& text)
        : m_latch(true), m_tokenizer("", text.c_str(), text.size(), 1, &m_latch), m_textEnd(text.c_str() + text.size())
    {
    }

    bool Evaluate(long long& value, std::string& error)
    {
        Value result;
        bool ok = m_tokenizer.GetToken() != HLSLToken_EndOfStream && Conditional(result);
        if (ok && m_tokenizer.GetToken() != HLSLToken_EndOfStream) ok = Unexpected();
        value = result.Signed();
        if (ok && !m_tokenizer.HasError()) return true;
        error = m_error.empty() ? "not an integer" : m_error;
        return false;
    }

private:
    // 255 nested parentheses around a number pass and one more fails, since the outermost
    // Conditional takes a level too.
    static const int kMaxDepth = 256;

    bool Failed(const std::string& reason)
    {
        if (m_error.empty()) m_error = reason;
        return false;
    }
    // An arithmetic error counts only where the value is used: C evaluates neither the
    // right operand of a decided && or || nor the branch ?: does not take. The value
    // keeps its type, which the common type of a ?: still depends on.
    bool ArithmeticError(const char* reason, Value& value, bool isUnsigned = false)
    {
        value = Value{0, isUnsigned};
        return m_unevaluated > 0 || Failed(reason);
    }
    bool Unexpected()
    {
        char name[HLSLTokenizer::s_maxIdentifier];
        m_tokenizer.GetTokenName(name);
        return Failed(std::string("syntax error near '") + name + "'");
    }
    bool Accept(int token)
    {
        if (m_tokenizer.GetToken() != token) return false;
        m_tokenizer.Next();
        return true;
    }
    // The current token and the next form a pair written together (the two '<' of a shift).
    bool PairAhead() const
    {
        HLSLTokenizer next = m_tokenizer;
        next.Next();
        return next.GetToken() == m_tokenizer.GetToken() && next.GetTokenStart() == m_tokenizer.GetScanPos();
    }

    Operator PeekOperator() const
    {
        switch (m_tokenizer.GetToken()) {
        case HLSLToken_BarBar: return Op_Or;
        case HLSLToken_AndAnd: return Op_And;
        case '|': return Op_BitOr;
        case '^': return Op_BitXor;
        case '&': return Op_BitAnd;
        case HLSLToken_EqualEqual: return Op_Equal;
        case HLSLToken_NotEqual: return Op_NotEqual;
        case '<': return PairAhead() ? Op_ShiftLeft : Op_Less;
        case '>': return PairAhead() ? Op_ShiftRight : Op_Greater;
        case HLSLToken_LessEqual: return Op_LessEqual;
        case HLSLToken_GreaterEqual: return Op_GreaterEqual;
        case '+': return Op_Add;
        case '-': return Op_Sub;
        case '*': return Op_Mul;
        case '/': return Op_Div;
        case '%': return Op_Mod;
        default: return Op_None;
        }
    }

    bool Conditional(Value& value)
    {
        if (++m_depth > kMaxDepth) return Failed("nesting too deep");
        bool ok = Binary(1, value);
        if (ok && Accept('?')) {
            const bool condition = value.bits != 0;
            Value a, b;
            m_unevaluated += condition ? 0 : 1;
            ok = Conditional(a);
            m_unevaluated += condition ? 1 : -1;
            ok = ok && (Accept(':') || Unexpected()) && Conditional(b);
            m_unevaluated -= condition ? 1 : 0;
            // The result has the two branches' common type.
            value = Value{condition ? a.bits : b.bits, a.isUnsigned || b.isUnsigned};
        }
        --m_depth;
        return ok;
    }

    bool Binary(int minPrecedence, Value& value)
    {
        if (!Unary(value)) return false;
        for (;;) {
            Operator op = PeekOperator();
            if (op == Op_None || kPrecedence[op] < minPrecedence) return true;
            m_tokenizer.Next();
            if (op == Op_ShiftLeft || op == Op_ShiftRight) m_tokenizer.Next();
            if (++m_depth > kMaxDepth) return Failed("nesting too deep");
            // The right operand of a decided && or || is not evaluated.
            const int decided = (op == Op_And && value.bits == 0) || (op == Op_Or && value.bits != 0) ? 1 : 0;
            Value right;
            m_unevaluated += decided;
            bool ok = Binary(kPrecedence[op] + 1, right);
            m_unevaluated -= decided;
            ok = ok && Apply(op, value, right);
            --m_depth;
            if (!ok) return false;
        }
    }

    // C's arithmetic on intmax_t and uintmax_t: an unsigned operand makes the operation
    // unsigned (except for shifts, which take the left operand's type), unsigned results
    // wrap, and a signed result out of range is an error.
    bool Apply(Operator op, Value& value, const Value& right)
    {
        const bool isUnsigned = value.isUnsigned || right.isUnsigned;
        const unsigned long long a = value.bits, b = right.bits;
        const long long x = value.Signed(), y = right.Signed();
        long long result = 0;
        switch (op) {
        case Op_Or: value = Value::Truth(a != 0 || b != 0); return true;
        case Op_And: value = Value::Truth(a != 0 && b != 0); return true;
        case Op_Equal: value = Value::Truth(a == b); return true;
        case Op_NotEqual: value = Value::Truth(a != b); return true;
        case Op_Less: value = Value::Truth(isUnsigned ? a < b : x < y); return true;
        case Op_Greater: value = Value::Truth(isUnsigned ? a > b : x > y); return true;
        case Op_LessEqual: value = Value::Truth(isUnsigned ? a <= b : x <= y); return true;
        case Op_GreaterEqual: value = Value::Truth(isUnsigned ? a >= b : x >= y); return true;
        case Op_BitOr: value = Value{a | b, isUnsigned}; return true;
        case Op_BitXor: value = Value{a ^ b, isUnsigned}; return true;
        case Op_BitAnd: value = Value{a & b, isUnsigned}; return true;
        case Op_ShiftLeft:
        case Op_ShiftRight: return Shift(op == Op_ShiftLeft, value, right);
        case Op_Add:
            if (isUnsigned) value = Value{a + b, true};
            else if (__builtin_add_overflow(x, y, &result)) return ArithmeticError("integer overflow", value);
            else value = Value::Of(result);
            return true;
        case Op_Sub:
            if (isUnsigned) value = Value{a - b, true};
            else if (__builtin_sub_overflow(x, y, &result)) return ArithmeticError("integer overflow", value);
            else value = Value::Of(result);
            return true;
        case Op_Mul:
            if (isUnsigned) value = Value{a * b, true};
            else if (__builtin_mul_overflow(x, y, &result)) return ArithmeticError("integer overflow", value);
            else value = Value::Of(result);
            return true;
        case Op_Div:
        case Op_Mod:
            if (b == 0) return ArithmeticError("division by zero", value, isUnsigned);
            if (isUnsigned) value = Value{op == Op_Div ? a / b : a % b, true};
            else if (x == LLONG_MIN && y == -1 && op == Op_Div) return ArithmeticError("integer overflow", value);
            else if (x == LLONG_MIN && y == -1) value = Value::Of(0); // the remainder is 0 all the same
            else value = Value::Of(op == Op_Div ? x / y : x % y);
            return true;
        case Op_None: break;
        }
        return true;
    }

    // A count outside 0..63 is refused; a signed value shifted left must keep its value
    // times the power of two, and one shifted right keeps its sign.
    bool Shift(bool left, Value& value, const Value& count)
    {
        if ((!count.isUnsigned && count.Signed() < 0) || count.bits > 63)
            return ArithmeticError("shift out of range", value, value.isUnsigned);
        const unsigned n = static_cast<unsigned>(count.bits);
        const long long x = value.Signed();
        if (value.isUnsigned) value.bits = left ? value.bits << n : value.bits >> n;
        else if (!left) value = Value::Of(x >> n);
        else if (x > (LLONG_MAX >> n) || x < (LLONG_MIN >> n)) return ArithmeticError("integer overflow", value);
        else value.bits <<= n;
        return true;
    }

    bool Unary(Value& value)
    {
        int token = m_tokenizer.GetToken();
        if (token != '+' && token != '-' && token != '!' && token != '~') return Primary(value);
        if (++m_depth > kMaxDepth) return Failed("nesting too deep");
        m_tokenizer.Next();
        bool ok = Unary(value);
        --m_depth;
        if (!ok) return false;
        if (token == '-') {
            if (!value.isUnsigned && value.Signed() == LLONG_MIN) return ArithmeticError("integer overflow", value);
            value.bits = 0ull - value.bits;
        } else if (token == '!') {
            value = Value::Truth(value.bits == 0);
        } else if (token == '~') {
            value.bits = ~value.bits;
        }
        return true;
    }

    bool Primary(Value& value)
    {
        const int token = m_tokenizer.GetToken();
        if (token == HLSLToken_IntLiteral ||
            (token == HLSLToken_Identifier && m_tokenizer.GetIdentifier()[0] >= '0' && m_tokenizer.GetIdentifier()[0] <= '9'))
            return Number(value);
        switch (token) {
        case HLSLToken_True: value = Value::Of(1); break;
        case HLSLToken_False: value = Value::Of(0); break;
        case HLSLToken_FloatLiteral: return Failed("not an integer");
        case '(':
            m_tokenizer.Next();
            return Conditional(value) && (Accept(')') || Unexpected());
        default:
            // A name no macro stands for counts as 0, as in C.
            if (token != HLSLToken_Identifier && !(token >= HLSLToken_Float && token < HLSLToken_LessEqual))
                return Unexpected();
            value = Value::Of(0);
            break;
        }
        m_tokenizer.Next();
        return true;
    }

    // An integer literal, or a word that starts with a digit, read as C reads the
    // preprocessing number it begins.
    bool Number(Value& value)
    {
        const char* start = m_tokenizer.GetTokenStart();
        const char* end = NumberEnd(start, m_textEnd);
        const char* tokenEnd = m_tokenizer.GetScanPos();
        const std::string text(start, end > tokenEnd ? end : tokenEnd);
        switch (end == tokenEnd ? ReadLiteral(text, value) : Literal::Invalid) {
        case Literal::Read: break;
        case Literal::Invalid: return Failed("invalid integer literal '" + text + "'");
        case Literal::TooLarge: return Failed("integer literal '" + text + "' is too large");
        case Literal::SignedTooLarge: return Failed("integer literal '" + text + "' is too large without a u suffix");
        }
        m_tokenizer.Next();
        return true;
    }

    bool m_latch; // set from the start: the tokenizer prints nothing of its own
    HLSLTokenizer m_tokenizer;
    const char* m_textEnd;
    std::string m_error;
    int m_depth = 0;
    int m_unevaluated = 0; // > 0 inside an operand whose value is not used
};

} // namespace

bool EvaluatePreprocessorCondition(const std::string& text, long long& value, std::string& error)
{
    ConditionEvaluator evaluator(text);
    // Evaluate does not touch value for empty text, hence the zero. After other failures value may
    // hold a partial result.
    value = 0;
    return evaluator.Evaluate(value, error);
}

} // namespace Vx
