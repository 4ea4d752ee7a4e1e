// Evaluates the tokens of an #if condition by precedence climbing over C's binary
// operators, with the conditional operator above them and unary operators below.
#include "Renderer/shader-translator/HLSLPreprocessorCondition.hpp"

#include <climits>

#include "Renderer/shader-translator/HLSLTokenizer.hpp"

namespace Vx {

namespace {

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
    // The tokenizer keeps pointing into text, so text must outlive the evaluator. It reads its
    // first token while being constructed and may consult the latch then, so m_latch has to be
    // declared before it.
    explicit ConditionEvaluator(const std::string& text)
        : m_latch(true), m_tokenizer("", text.c_str(), text.size(), 1, &m_latch)
    {
    }

    bool Evaluate(long long& value, std::string& error)
    {
        bool ok = m_tokenizer.GetToken() != HLSLToken_EndOfStream && Conditional(value);
        // Input left after a complete expression is an error: "7 8" yields 7 and then fails near
        // '8'.
        if (ok && m_tokenizer.GetToken() != HLSLToken_EndOfStream) ok = Unexpected();
        // A tokenizer error looks like the end of the text, so an overlong word after a valid
        // expression is caught only by HasError.
        if (ok && !m_tokenizer.HasError()) return true;
        error = m_error.empty() ? "not an integer" : m_error;
        return false;
    }

private:
    // 255 nested parentheses around a number pass and one more fails, since the outermost
    // Conditional takes a level too.
    static const int kMaxDepth = 256;

    bool Failed(const char* reason)
    {
        if (m_error.empty()) m_error = reason;
        return false;
    }
    bool Unexpected()
    {
        char name[HLSLTokenizer::s_maxIdentifier];
        m_tokenizer.GetTokenName(name);
        return Failed((std::string("syntax error near '") + name + "'").c_str());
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
        // Advancing a copy leaves the real scan in place. In "1 < < 2" the second '<' starts
        // beyond the scan position, so it forms no shift.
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

    bool Conditional(long long& value)
    {
        if (++m_depth > kMaxDepth) return Failed("nesting too deep");
        bool ok = Binary(1, value);
        if (ok && Accept('?')) {
            long long a = 0, b = 0;
            // Both branches go through Conditional, so "0 ? 1 : 0 ? 2 : 3" groups to the right and
            // gives 3.
            ok = Conditional(a) && (Accept(':') || Unexpected()) && Conditional(b);
            value = value != 0 ? a : b;
        }
        --m_depth;
        return ok;
    }

    // Folds operators of at least minPrecedence into value, left to right. The right operand is
    // read one level higher, so an equal operator comes back to this loop: 10 - 4 - 3 makes 6,
    // then 3. In 2 + 3 * 4 the operand of '+' is read at level 10, takes in the product 12, and
    // the sum is 14.
    bool Binary(int minPrecedence, long long& value)
    {
        if (!Unary(value)) return false;
        for (;;) {
            Operator op = PeekOperator();
            if (op == Op_None || kPrecedence[op] < minPrecedence) return true;
            m_tokenizer.Next();
            // A shift arrives as two tokens, so the second one is consumed as well.
            if (op == Op_ShiftLeft || op == Op_ShiftRight) m_tokenizer.Next();
            if (++m_depth > kMaxDepth) return Failed("nesting too deep");
            long long right = 0;
            bool ok = Binary(kPrecedence[op] + 1, right) && Apply(op, value, right);
            --m_depth;
            if (!ok) return false;
        }
    }

    // 64-bit arithmetic that wraps instead of overflowing.
    bool Apply(Operator op, long long& value, long long right)
    {
        const unsigned long long a = static_cast<unsigned long long>(value), b = static_cast<unsigned long long>(right);
        switch (op) {
        case Op_Or: value = value != 0 || right != 0; break;
        case Op_And: value = value != 0 && right != 0; break;
        case Op_BitOr: value |= right; break;
        case Op_BitXor: value ^= right; break;
        case Op_BitAnd: value &= right; break;
        case Op_Equal: value = value == right; break;
        case Op_NotEqual: value = value != right; break;
        case Op_Less: value = value < right; break;
        case Op_Greater: value = value > right; break;
        case Op_LessEqual: value = value <= right; break;
        case Op_GreaterEqual: value = value >= right; break;
        case Op_ShiftLeft:
        case Op_ShiftRight:
            // Tested first, because C++ leaves a shift by a negative count or by 64 and more
            // undefined.
            if (right < 0 || right > 62) return Failed("shift out of range");
            value = op == Op_ShiftLeft ? static_cast<long long>(a << right) : value >> right;
            break;
        case Op_Add: value = static_cast<long long>(a + b); break;
        case Op_Sub: value = static_cast<long long>(a - b); break;
        case Op_Mul: value = static_cast<long long>(a * b); break;
        case Op_Div:
        case Op_Mod:
            if (right == 0) return Failed("division by zero");
            // The quotient 2^63 does not fit and C++ leaves both operations undefined here, so the
            // wrapped results are set directly.
            if (value == LLONG_MIN && right == -1) value = op == Op_Div ? LLONG_MIN : 0;
            else value = op == Op_Div ? value / right : value % right;
            break;
        case Op_None: break;
        }
        return true;
    }

    // The operator is applied after its operand is read, so the innermost acts first: -~1 is
    // -(-2), or 2. The operand is a Unary, not a Binary, so !0 + 1 is 2.
    bool Unary(long long& value)
    {
        int token = m_tokenizer.GetToken();
        if (token != '+' && token != '-' && token != '!' && token != '~') return Primary(value);
        if (++m_depth > kMaxDepth) return Failed("nesting too deep");
        m_tokenizer.Next();
        bool ok = Unary(value);
        --m_depth;
        if (!ok) return false;
        if (token == '-') value = static_cast<long long>(0ull - static_cast<unsigned long long>(value));
        else if (token == '!') value = value == 0 ? 1 : 0;
        else if (token == '~') value = ~value;
        return true;
    }

    bool Primary(long long& value)
    {
        switch (m_tokenizer.GetToken()) {
        case HLSLToken_IntLiteral: value = m_tokenizer.GetInt(); break;
        case HLSLToken_True: value = 1; break;
        case HLSLToken_False: value = 0; break;
        case HLSLToken_FloatLiteral: return Failed("not an integer");
        case '(':
            m_tokenizer.Next();
            // Returns directly because Accept has already consumed the ')'; the Next below serves
            // the one-token operands.
            return Conditional(value) && (Accept(')') || Unexpected());
        default:
            // A name no macro stands for counts as 0, as in C.
            if (m_tokenizer.GetToken() != HLSLToken_Identifier &&
                !(m_tokenizer.GetToken() >= HLSLToken_Float && m_tokenizer.GetToken() < HLSLToken_LessEqual))
                return Unexpected();
            value = 0;
            break;
        }
        m_tokenizer.Next();
        return true;
    }

    bool m_latch; // set from the start: the tokenizer prints nothing of its own
    HLSLTokenizer m_tokenizer;
    std::string m_error;
    int m_depth = 0;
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
