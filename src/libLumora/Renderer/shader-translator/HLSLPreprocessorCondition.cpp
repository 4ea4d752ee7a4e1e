// Recursive descent over the tokens of an #if condition, one function per C precedence
// level, from the conditional operator down to unary operators and literals.
#include "Renderer/shader-translator/HLSLPreprocessorCondition.hpp"

#include <climits>

#include "Renderer/shader-translator/HLSLTokenizer.hpp"

namespace Vx {

namespace {

class ConditionEvaluator {
public:
    explicit ConditionEvaluator(const std::string& text)
        : m_latch(true), m_tokenizer("", text.c_str(), text.size(), 1, &m_latch)
    {
    }

    bool Evaluate(long long& value, std::string& error)
    {
        bool ok = m_tokenizer.GetToken() != HLSLToken_EndOfStream && Conditional(value);
        if (ok && m_tokenizer.GetToken() != HLSLToken_EndOfStream) ok = Unexpected();
        if (ok && !m_tokenizer.HasError()) return true;
        error = m_error.empty() ? "not an integer" : m_error;
        return false;
    }

private:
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
    // Two characters written together, such as the two '<' of a shift.
    bool AcceptPair(char c)
    {
        if (m_tokenizer.GetToken() != c) return false;
        HLSLTokenizer next = m_tokenizer;
        next.Next();
        if (next.GetToken() != c || next.GetTokenStart() != m_tokenizer.GetScanPos()) return false;
        m_tokenizer = next;
        m_tokenizer.Next();
        return true;
    }

    bool Conditional(long long& value)
    {
        if (++m_depth > kMaxDepth) return Failed("nesting too deep");
        bool ok = LogicalOr(value);
        if (ok && Accept('?')) {
            long long a = 0, b = 0;
            ok = Conditional(a) && (Accept(':') || Unexpected()) && Conditional(b);
            value = value != 0 ? a : b;
        }
        --m_depth;
        return ok;
    }

    bool LogicalOr(long long& value)
    {
        if (!LogicalAnd(value)) return false;
        while (Accept(HLSLToken_BarBar)) {
            long long right = 0;
            if (!LogicalAnd(right)) return false;
            value = (value != 0 || right != 0) ? 1 : 0;
        }
        return true;
    }

    bool LogicalAnd(long long& value)
    {
        if (!BitOr(value)) return false;
        while (Accept(HLSLToken_AndAnd)) {
            long long right = 0;
            if (!BitOr(right)) return false;
            value = (value != 0 && right != 0) ? 1 : 0;
        }
        return true;
    }

    bool BitOr(long long& value)
    {
        if (!BitXor(value)) return false;
        while (Accept('|')) {
            long long right = 0;
            if (!BitXor(right)) return false;
            value |= right;
        }
        return true;
    }

    bool BitXor(long long& value)
    {
        if (!BitAnd(value)) return false;
        while (Accept('^')) {
            long long right = 0;
            if (!BitAnd(right)) return false;
            value ^= right;
        }
        return true;
    }

    bool BitAnd(long long& value)
    {
        if (!Equality(value)) return false;
        while (Accept('&')) {
            long long right = 0;
            if (!Equality(right)) return false;
            value &= right;
        }
        return true;
    }

    bool Equality(long long& value)
    {
        if (!Relation(value)) return false;
        for (;;) {
            bool equal = Accept(HLSLToken_EqualEqual);
            if (!equal && !Accept(HLSLToken_NotEqual)) return true;
            long long right = 0;
            if (!Relation(right)) return false;
            value = ((value == right) == equal) ? 1 : 0;
        }
    }

    bool Relation(long long& value)
    {
        if (!Shift(value)) return false;
        for (;;) {
            int token = m_tokenizer.GetToken();
            if (token != '<' && token != '>' && token != HLSLToken_LessEqual && token != HLSLToken_GreaterEqual)
                return true;
            if ((token == '<' || token == '>') && IsShiftAhead()) return true;
            m_tokenizer.Next();
            long long right = 0;
            if (!Shift(right)) return false;
            switch (token) {
            case '<': value = value < right; break;
            case '>': value = value > right; break;
            case HLSLToken_LessEqual: value = value <= right; break;
            default: value = value >= right; break;
            }
        }
    }

    bool IsShiftAhead() const
    {
        HLSLTokenizer next = m_tokenizer;
        next.Next();
        return next.GetToken() == m_tokenizer.GetToken() && next.GetTokenStart() == m_tokenizer.GetScanPos();
    }

    bool Shift(long long& value)
    {
        if (!Additive(value)) return false;
        for (;;) {
            bool left = AcceptPair('<');
            if (!left && !AcceptPair('>')) return true;
            long long right = 0;
            if (!Additive(right)) return false;
            if (right < 0 || right > 62) return Failed("shift out of range");
            unsigned long long bits = static_cast<unsigned long long>(value);
            value = left ? static_cast<long long>(bits << right) : value >> right;
        }
    }

    bool Additive(long long& value)
    {
        if (!Multiplicative(value)) return false;
        for (;;) {
            bool add = Accept('+');
            if (!add && !Accept('-')) return true;
            long long right = 0;
            if (!Multiplicative(right)) return false;
            // Wraps instead of overflowing.
            unsigned long long a = static_cast<unsigned long long>(value), b = static_cast<unsigned long long>(right);
            value = static_cast<long long>(add ? a + b : a - b);
        }
    }

    bool Multiplicative(long long& value)
    {
        if (!Unary(value)) return false;
        for (;;) {
            int token = m_tokenizer.GetToken();
            if (token != '*' && token != '/' && token != '%') return true;
            m_tokenizer.Next();
            long long right = 0;
            if (!Unary(right)) return false;
            if (token == '*') {
                unsigned long long product =
                    static_cast<unsigned long long>(value) * static_cast<unsigned long long>(right);
                value = static_cast<long long>(product);
                continue;
            }
            if (right == 0) return Failed("division by zero");
            if (value == LLONG_MIN && right == -1) {
                value = token == '/' ? LLONG_MIN : 0;
                continue;
            }
            value = token == '/' ? value / right : value % right;
        }
    }

    bool Unary(long long& value)
    {
        int token = m_tokenizer.GetToken();
        if (token == '+' || token == '-' || token == '!' || token == '~') {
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
        return Primary(value);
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
    value = 0;
    return evaluator.Evaluate(value, error);
}

} // namespace Vx
