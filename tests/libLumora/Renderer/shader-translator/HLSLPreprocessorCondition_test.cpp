// The #if expression evaluator: C's integer literals, signed and unsigned 64-bit
// arithmetic as a C preprocessor does it, and the errors for what C does not define.
// Every expected value and error below was checked against GCC's preprocessor.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Renderer/shader-translator/HLSLParser.hpp"
#include "Renderer/shader-translator/HLSLPreprocessorCondition.hpp"

namespace {

struct Case {
    const char* text;
    long long value;   // the result's 64 bits
    const char* error; // null when the text evaluates
};

void Check(const Case& c)
{
    SCOPED_TRACE(c.text);
    long long value = 12345;
    std::string error;
    const bool ok = Vx::EvaluatePreprocessorCondition(c.text, value, error);
    if (c.error == nullptr) {
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(value, c.value);
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.error);
    }
}

TEST(HLSLPreprocessorCondition, ReadsCIntegerLiteralsIn64Bits)
{
    const Case cases[] = {
        {"4294967296 == 0", 0, nullptr},
        {"4294967296", 4294967296LL, nullptr},
        {"0xFFFFFFFF > 0", 1, nullptr},
        {"0xFFFFFFFF", 4294967295LL, nullptr},
        {"010 == 8", 1, nullptr},
        {"0777", 511, nullptr},
        {"00", 0, nullptr},
        {"0", 0, nullptr},
        {"0X10 == 16", 1, nullptr},
        {"0xaBcD", 0xabcd, nullptr},
        {"9223372036854775807", LLONG_MAX, nullptr},
        {"0x7fffffffffffffff == 9223372036854775807", 1, nullptr},
        // Beyond the signed range a hex or octal literal is unsigned; a decimal one has no
        // type in C unless a u makes it unsigned.
        {"0xFFFFFFFFFFFFFFFF == -1", 1, nullptr},
        {"0xFFFFFFFFFFFFFFFF > 0", 1, nullptr},
        {"01777777777777777777777 > 0", 1, nullptr},
        {"18446744073709551615u == -1", 1, nullptr},
        {"9223372036854775808U > 0", 1, nullptr},
        {"-9223372036854775808u < 0", 0, nullptr},
        {"9223372036854775808", 0, "integer literal '9223372036854775808' is too large without a u suffix"},
        {"18446744073709551615L", 0, "integer literal '18446744073709551615L' is too large without a u suffix"},
        // Literals C does not read.
        {"18446744073709551616", 0, "integer literal '18446744073709551616' is too large"},
        {"0x10000000000000000", 0, "integer literal '0x10000000000000000' is too large"},
        {"02000000000000000000000", 0, "integer literal '02000000000000000000000' is too large"},
        {"08", 0, "invalid integer literal '08'"},
        {"0x", 0, "invalid integer literal '0x'"},
        {"0xg", 0, "invalid integer literal '0xg'"},
        {"1abc", 0, "invalid integer literal '1abc'"},
        {"0b101", 0, "invalid integer literal '0b101'"}, // a form C has only since C23
        {"0x1e+5", 0, "invalid integer literal '0x1e+5'"}, // one preprocessing number in C
        {"1.5u", 0, "invalid integer literal '1.5u'"},
        {"1.0", 0, "not an integer"},
        {"1e5", 0, "not an integer"},
        {"1f", 0, "not an integer"},
        // A literal is read even where its value is not used.
        {"0 && 08", 0, "invalid integer literal '08'"},
        {"1 || 18446744073709551616", 0, "integer literal '18446744073709551616' is too large"},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(HLSLPreprocessorCondition, TakesEverySuffixCAllowsAndNoOther)
{
    for (const char* suffix : {"u", "U", "l", "L", "ll", "LL", "ul", "uL", "Ul", "UL", "lu", "lU", "Lu", "LU", "ull",
                               "uLL", "Ull", "ULL", "llu", "llU", "LLu", "LLU"}) {
        Check({(std::string("7") + suffix + " == 7").c_str(), 1, nullptr});
        Check({(std::string("0x10") + suffix + " == 16").c_str(), 1, nullptr});
        Check({(std::string("010") + suffix + " == 8").c_str(), 1, nullptr});
    }
    for (const char* suffix : {"uu", "lL", "Ll", "lll", "LUL", "ulu", "lul", "x", "_"}) {
        const std::string literal = std::string("1") + suffix;
        Check({literal.c_str(), 0, ("invalid integer literal '" + literal + "'").c_str()});
    }
}

TEST(HLSLPreprocessorCondition, ComputesAsCWithUnsignedValuesAndOverflowErrors)
{
    const Case cases[] = {
        // An unsigned operand makes the operation unsigned; comparisons give signed 0 or 1.
        {"1u", 1, nullptr},
        {"-1 > 0u", 1, nullptr},
        {"-1 < 0u", 0, nullptr},
        {"0u - 1 > 0", 1, nullptr},
        {"0u - 1", -1, nullptr},
        {"-1 / 2u", LLONG_MAX, nullptr},
        {"~0u == 0xFFFFFFFFFFFFFFFF", 1, nullptr},
        {"0xFFFFFFFFFFFFFFFFu * 2 == 0xFFFFFFFFFFFFFFFE", 1, nullptr},
        {"(1 ? -1 : 0u) > 0", 1, nullptr}, // the two branches' common type
        {"(0 ? 1u : -1) > 0", 1, nullptr},
        {"(1 > 0u) - 2 < 0", 1, nullptr},
        {"!0u - 2 < 0", 1, nullptr},
        {"1u << 63 > 0", 1, nullptr},
        {"-1 >> 63", -1, nullptr},
        {"0xFFFFFFFFFFFFFFFF >> 63", 1, nullptr},
        {"-1 << 1", -2, nullptr},
        {"-3 % 2", -1, nullptr},
        {"(-9223372036854775807 - 1) % -1", 0, nullptr},
        {"-9223372036854775807 - 1", LLONG_MIN, nullptr},
        {"4611686018427387904 * -2", LLONG_MIN, nullptr},
        // Signed overflow is an error.
        {"9223372036854775807 + 1", 0, "integer overflow"},
        {"-9223372036854775807 - 2", 0, "integer overflow"},
        {"2 * 4611686018427387904", 0, "integer overflow"},
        {"-(-9223372036854775807 - 1)", 0, "integer overflow"},
        {"(-9223372036854775807 - 1) / -1", 0, "integer overflow"},
        {"1 << 63", 0, "integer overflow"},
        {"-2 << 62", LLONG_MIN, nullptr},
        {"-3 << 62", 0, "integer overflow"},
        {"1 / 0", 0, "division by zero"},
        {"1 % 0", 0, "division by zero"},
        {"1 / 0u", 0, "division by zero"},
        // An operand that is not evaluated gives no error, as in C.
        {"0 && 1 / 0", 0, nullptr},
        {"1 || 1 / 0", 1, nullptr},
        {"1 ? 2 : 1 / 0", 2, nullptr},
        {"0 ? 9223372036854775807 + 1 : 3", 3, nullptr},
        {"0 && (9223372036854775807 + 1) || 4", 1, nullptr},
        {"1 && (9223372036854775807 + 1)", 0, "integer overflow"},
    };
    for (const Case& c : cases)
        Check(c);
}

// Through the preprocessor: the error names the directive, and macros carry literals.
TEST(HLSLPreprocessorCondition, PreprocessorKeepsTheMessageForm)
{
    struct Run {
        const char* source;
        bool ok;
        const char* text;    // the result when ok
        const char* printed; // the message otherwise
    };
    const Run runs[] = {
        {"#if 4294967296 == 0\na\n#endif\nb", true, "\n\n\nb", ""},
        {"#define BIG 0x100000000\n#if BIG > 0xFFFFFFFF && 1u\na\n#endif", true, "\n\na\n", ""},
        {"#if 08\n#endif", false, nullptr, "test.fx(1) : #if evaluation failed: invalid integer literal '08'\n"},
        {"#if 0\n#elif 9223372036854775807 + 1\n#endif", false, nullptr,
         "test.fx(2) : #elif evaluation failed: integer overflow\n"},
        {"\n#if 99999999999999999999\n#endif", false, nullptr,
         "test.fx(2) : #if evaluation failed: integer literal '99999999999999999999' is too large\n"},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.source);
        Vx::Allocator allocator;
        Vx::HLSLTree tree(&allocator);
        Vx::HLSLParser parser(&allocator, &tree);
        const std::string source = run.source;
        std::string result;
        testing::internal::CaptureStdout();
        const bool ok = parser.ApplyPreprocessor("test.fx", source.c_str(), source.size(), result);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, run.ok);
        EXPECT_EQ(printed, run.printed);
        if (run.ok) {
            EXPECT_EQ(result, run.text);
        }
    }
}

} // namespace
