// Tokenizer boundaries: numbers against words, operators, comments, #line and #pragma,
// the reserved words, long words, and float literals against the C library.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Renderer/shader-translator/HLSLTokenizer.hpp"

namespace {

using namespace Vx;

// Compact description of a token stream: "id:a", "int:1", "float:1.5", "op:<=", "c:(".
std::vector<std::string> Tokens(const std::string& text, std::string* printed = nullptr, int* lastLine = nullptr)
{
    std::vector<std::string> out;
    // The capture starts before the tokenizer exists because the constructor already reads the
    // first token and can print an error while doing so.
    if (printed) testing::internal::CaptureStdout();
    HLSLTokenizer t("t.fx", text.c_str(), text.size());
    // Stops after 1000 tokens, so a tokenizer that fails to advance gives a failed comparison
    // instead of a hang. The inputs here stay far below that.
    int guard = 0;
    while (t.GetToken() != HLSLToken_EndOfStream && guard++ < 1000) {
        char name[HLSLTokenizer::s_maxIdentifier];
        t.GetTokenName(name);
        int token = t.GetToken();
        // The order matters: identifiers and literals are picked out by their own token values
        // first. What remains below 256 is a single character, and the rest are reserved words and
        // multi-character operators. A float shows the tokenizer's own name for it, with six
        // decimals, so 2e-3 appears as float:0.002000.
        if (token == HLSLToken_Identifier) out.push_back(std::string("id:") + name);
        else if (token == HLSLToken_IntLiteral) out.push_back("int:" + std::to_string(t.GetInt()));
        else if (token == HLSLToken_FloatLiteral) out.push_back(std::string("float:") + name);
        else if (token < 256) out.push_back(std::string("c:") + name);
        else out.push_back(std::string("w:") + name);
        // Stored before advancing, so it ends up as the line of the last real token, not of the
        // end of the stream. Without tokens the caller's value stays as it was.
        if (lastLine) *lastLine = t.GetLineNumber();
        t.Next();
    }
    // Ends the capture begun above. The two calls must stay paired, since gtest allows one stdout
    // capture at a time.
    if (printed) *printed = testing::internal::GetCapturedStdout();
    return out;
}

std::string Join(const std::vector<std::string>& v)
{
    std::string s;
    // The separator depends on the text so far, so the first token gets none and an empty stream
    // gives an empty string.
    for (const std::string& x : v) s += (s.empty() ? "" : " ") + x;
    return s;
}

TEST(HLSLTokenizer, SplitsBoundaryCases)
{
    // A digit run joined to letters that make no number becomes one word, as in 1abc or 2e. Only
    // lower case f and h count as suffixes, so 1.5F falls apart into int 1, a dot and the word 5F.
    // Quotes, #, $, the backquote and bytes above 127 are word characters.
    const struct {
        // A std::string rather than a char pointer, because one case holds an embedded NUL and its
        // full length of 3 has to reach the tokenizer.
        std::string input;
        const char* tokens;
    } cases[] = {
        {"", ""},
        {"a<=b", "id:a w:<= id:b"},
        {"a<<b", "id:a c:< c:< id:b"},
        {"-1", "c:- int:1"},
        {"0x1F", "int:31"},
        {"0xFFFFFFFF", "int:-1"},
        {"0x1f+1", "int:31 c:+ int:1"},
        {"0x-1", "id:0x c:- int:1"},   // hex digits must follow 0x at once
        {"0x 5", "id:0x int:5"},
        {"0x", "id:0x"},
        {"0xg", "id:0xg"},
        {"1.5f", "float:1.500000"},
        {"1.5h", "float:1.500000"},
        {"1.5F", "int:1 c:. id:5F"},
        {"1.", "float:1.000000"},
        {".5", "float:0.500000"},
        {"1f", "float:1.000000"},
        {"2e3", "float:2000.000000"},
        {"2e-3", "float:0.002000"},
        {"2e", "id:2e"},
        {"1e+", "id:1e c:+"},
        {"1abc", "id:1abc"},
        {"x.xyz", "id:x c:. id:xyz"},
        {"a.5", "id:a float:0.500000"},
        {"inf", "id:inf"},
        {"nan", "id:nan"},
        {"infinity 1", "id:infinity int:1"},
        {"0x1p3", "id:0x1p3"},
        {"1e999", "float:inf"},
        {"#include \"a\"", "id:#include id:\"a\""},
        {"#ifdef X", "id:#ifdef id:X"},
        {"#define #if #else #endif", "w:#define w:#if w:#else w:#endif"},
        {"a+=b-=c*=d/=e", "id:a w:+= id:b w:-= id:c w:*= id:d w:/= id:e"},
        {"a&&b||!c!=d==e>=f", "id:a w:&& id:b w:|| c:! id:c w:!= id:d w:== id:e w:>= id:f"},
        {"a++ --b", "id:a w:++ w:-- id:b"},
        {"a%=b", "id:a c:% c:= id:b"},
        {"$x @y `z", "id:$x c:@ id:y id:`z"},
        {"\xc3\xa9t\xc3\xa9", "id:\xc3\xa9t\xc3\xa9"},
        {"float2x4 half1x1 double uint4 samplerCUBE sampler_state",
         "w:float2x4 w:half1x1 w:double w:uint4 w:samplerCUBE w:sampler_state"},
        {"Float FLOAT", "id:Float id:FLOAT"},
        {"a /* x */ b // y\nc", "id:a id:b id:c"},
        {"a /* unterminated", "id:a"},
        {"#pragma once\nx", "id:x"},
        {"# pragma warning(disable)\nx", "id:x"},
        {"#pragma", "id:#pragma"},
        {std::string("a\0b", 3), "id:a"}, // a NUL ends the text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // Integers print as signed values, so the 32 set bits of 0xFFFFFFFF come out as -1.
        EXPECT_EQ(Join(Tokens(c.input)), c.tokens);
    }
}

TEST(HLSLTokenizer, CountsLines)
{
    const struct {
        const char* input;
        int line;
    } cases[] = {
        {"x", 1},
        {"/*\n\n*/ x", 3},
        {"// c\n\nx", 3},
        {"#pragma once\nx", 2},
        {"#line 10\nx", 10},
        {"#line 10 \"x.fx\"\nx", 10},
        {"\n\n#line 7\n\nx", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // Zero matches no expected line, so an input that yields no token fails the comparison.
        int line = 0;
        Tokens(c.input, nullptr, &line);
        EXPECT_EQ(line, c.line);
    }
    const char* text = "#line 10 \"x.fx\"\nx";
    HLSLTokenizer t("t.fx", text, std::strlen(text));
    EXPECT_STREQ(t.GetFileName(), "x.fx");
    HLSLTokenizer copy = t; // the copy keeps its own file name
    EXPECT_STREQ(copy.GetFileName(), "x.fx");
    // Compares the pointers, not the text: equal names at different addresses show that the copy
    // does not point into the original's storage.
    EXPECT_NE(copy.GetFileName(), t.GetFileName());
}

TEST(HLSLTokenizer, LineModeStopsAtLineFeeds)
{
    const char* text = "a // c\nb";
    HLSLTokenizer t("t.fx", text, std::strlen(text));
    // The constructor has already taken "a". Passing false makes the line feed a token of its own,
    // and the comment before it is still skipped.
    t.Next(false);
    EXPECT_EQ(t.GetToken(), HLSLToken_EndOfLine);
    t.Next(false);
    EXPECT_EQ(t.GetToken(), HLSLToken_EndOfLine); // the line feed is not consumed
    t.Next(true);
    EXPECT_EQ(t.GetToken(), HLSLToken_Identifier);
    EXPECT_EQ(t.GetLineNumber(), 2);
    char name[HLSLTokenizer::s_maxIdentifier];
    // The static form needs only a token value. The end of a line has no spelling of its own and
    // gets the fallback name.
    HLSLTokenizer::GetTokenName(HLSLToken_EndOfLine, name);
    EXPECT_STREQ(name, "unknown");
    HLSLTokenizer::GetTokenName(HLSLToken_LessEqual, name);
    EXPECT_STREQ(name, "<=");
    HLSLTokenizer::GetTokenName(HLSLToken_EndOfStream, name);
    EXPECT_STREQ(name, "<eof>");
}

TEST(HLSLTokenizer, ReportsLineDirectiveErrors)
{
    // One character over the limit for a file name in #line; the end of this test shows that 254
    // still pass.
    const std::string longName(255, 'f');
    const struct {
        std::string input;
        const char* message;
    } cases[] = {
        {"#line x\ny", "t.fx(1) : Syntax error: expected line number after #line\n"},
        {"\n#line \ny", "t.fx(2) : Syntax error: expected line number after #line\n"},
        {"#line 5x\ny", "t.fx(1) : Syntax error: expected line number after #line\n"},
        {"#line 5 x.fx\ny", "t.fx(1) : Syntax error: expected '\"' after line number near #line\n"},
        {"#line 5 \"x.fx\ny", "t.fx(1) : Syntax error: expected '\"' before end of line near #line\n"},
        {"#line 5 \"x.fx", "t.fx(1) : Syntax error: expected '\"' before end of file near #line\n"},
        {"#line 5 \"x.fx\" z\ny", "t.fx(1) : Syntax error: unexpected input after file name near #line\n"},
        {"#line 5 \"" + longName + "\"\ny", "t.fx(1) : Syntax error: file name too long near #line\n"},
        {"#line 5 \"a\"\n#line x\n#line y\n", "a(5) : Syntax error: expected line number after #line\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::string printed;
        std::vector<std::string> tokens = Tokens(c.input, &printed);
        EXPECT_EQ(printed, c.message);
        EXPECT_TRUE(tokens.empty()); // the stream ends at the error
    }
    std::string printed;
    Tokens("#line 5 \"" + std::string(254, 'f') + "\"\ny", &printed);
    EXPECT_EQ(printed, "");
}

TEST(HLSLTokenizer, LongWordsAreAnErrorWithoutOverrun)
{
    std::string word(300, 'w');
    std::string printed;
    std::vector<std::string> tokens = Tokens("a " + word + " b", &printed);
    // The token before the long word is kept, while "b" after it is never delivered because the
    // error ends the stream.
    EXPECT_EQ(Join(tokens), "id:a");
    EXPECT_EQ(printed, "t.fx(1) : Syntax error: word of 300 characters is too long (at most 255)\n");
    // The longest accepted word: 255 characters come back whole.
    EXPECT_EQ(Join(Tokens(std::string(255, 'w'))), "id:" + std::string(255, 'w'));
}

TEST(HLSLTokenizer, EveryReservedWordRoundTrips)
{
    // Reserved words fill 256 up to the first multi-character operator, 103 values in all. Going
    // from value to spelling and back fails if two words share a spelling or the names and values
    // fall out of step.
    for (int token = 256; token < HLSLToken_LessEqual; ++token) {
        char name[HLSLTokenizer::s_maxIdentifier];
        HLSLTokenizer::GetTokenName(token, name);
        SCOPED_TRACE(name);
        HLSLTokenizer t("t.fx", name, std::strlen(name));
        EXPECT_EQ(t.GetToken(), token);
        // The end must follow at once, which shows that the whole spelling was taken as one token.
        t.Next();
        EXPECT_EQ(t.GetToken(), HLSLToken_EndOfStream);
    }
    // Words next to reserved ones stay names: a longer or shorter spelling, another case.
    for (const char* near : {"floats", "floa", "Float", "float5", "half4x5", "i", "ino", "inout_", "passes"}) {
        SCOPED_TRACE(near);
        HLSLTokenizer t("t.fx", near, std::strlen(near));
        EXPECT_EQ(t.GetToken(), HLSLToken_Identifier);
    }
    // Fixed numbers catch what the round trip cannot: a word added in the middle shifts names and
    // values together and would still pass the loop above.
    EXPECT_EQ(HLSLToken_LessEqual, 359);
    EXPECT_EQ(HLSLToken_EndOfStream, 375);
    char name[HLSLTokenizer::s_maxIdentifier];
    HLSLTokenizer::GetTokenName(256 + 9, name);
    EXPECT_STREQ(name, "float2x4");
    HLSLTokenizer::GetTokenName(256 + 18, name);
    EXPECT_STREQ(name, "half");
    HLSLTokenizer::GetTokenName(256 + 36, name);
    EXPECT_STREQ(name, "double");
    EXPECT_EQ(HLSLToken_Float2x3, 256 + 10);
    EXPECT_EQ(HLSLToken_Bool, 256 + 54);
    EXPECT_EQ(HLSLToken_Texture, 256 + 66);
    EXPECT_EQ(HLSLToken_If, 256 + 74);
    EXPECT_EQ(HLSLToken_Pass, 256 + 102);
}

TEST(HLSLTokenizer, PrintsOnlyTheFirstError)
{
    const char* text = "a";
    testing::internal::CaptureStdout();
    HLSLTokenizer t("t.fx", text, 1);
    t.Error("first %d", 1);
    t.Error("second");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "t.fx(1) : first 1\n");
    // Reporting an error leaves the current token in place; the caller can still read it.
    EXPECT_EQ(t.GetToken(), HLSLToken_Identifier);
    t.Next();
    EXPECT_EQ(t.GetToken(), HLSLToken_EndOfStream);

    // Tokenizers that share a latch print one error between them.
    bool latch = false;
    testing::internal::CaptureStdout();
    HLSLTokenizer a("a.fx", text, 1, 1, &latch);
    HLSLTokenizer b("b.fx", text, 1, 1, &latch);
    a.Error("from a");
    b.Error("from b");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a.fx(1) : from a\n");
    // The latch silences only the printing. The second tokenizer still records its own error.
    EXPECT_TRUE(b.HasError());
}

// A text made from another reports the other's lines where the table names one.
TEST(HLSLTokenizer, ErrorsReportTheLinesOfTheTextItWasMadeFrom)
{
    const int lines[] = {0, 0, 7, 7, 8};
    const struct {
        const char* text;
        int errorAfterTokens; // tokens taken before the error
        const char* printed;
    } cases[] = {
        {"a\nb", 1, "t.fx(2) : e\n"},                 // 0: the text's own line
        {"a\nb\nc", 2, "t.fx(7) : e\n"},
        {"a\nb\nc\nd\ne", 4, "t.fx(8) : e\n"},
        {"a\nb\nc\nd\ne\nf", 5, "t.fx(6) : e\n"},     // past the table
        {"a\nb\n#line 30\nc", 2, "t.fx(30) : e\n"},   // a #line directive numbers the rest
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testing::internal::CaptureStdout();
        HLSLTokenizer t("t.fx", c.text, std::strlen(c.text), 1, nullptr, lines, 5);
        for (int i = 0; i < c.errorAfterTokens; ++i) t.Next();
        t.Error("e");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
    // The first token's own error is mapped too.
    testing::internal::CaptureStdout();
    const std::string longWord = "\n\n" + std::string(300, 'w');
    HLSLTokenizer first("t.fx", longWord.c_str(), longWord.size(), 1, nullptr, lines, 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout().substr(0, 9), "t.fx(7) :");
}

// Random decimal literal texts in every form the tokenizer reads as a float.
std::string RandomLiteral(std::mt19937& rng)
{
    std::uniform_int_distribution<int> digit(0, 9), count(0, 12), form(0, 5), exponent(-50, 50);
    // A count of 0 gives an empty string, which is how a literal such as "12." with nothing after
    // the point arises.
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>('0' + digit(rng));
        return s;
    };
    std::string text;
    switch (form(rng)) {
    case 0: text = digits(1 + count(rng)) + "." + digits(count(rng)); break;
    case 1: text = "." + digits(1 + count(rng)); break;
    case 2: text = digits(1 + count(rng)) + "e" + std::to_string(exponent(rng)); break;
    // Multiplying by 8 spreads the exponent over -400 to 400, well past the range of float, and of
    // double, at both ends.
    case 3: text = digits(1 + count(rng)) + "." + digits(1 + count(rng)) + "e" + std::to_string(exponent(rng) * 8); break;
    // Up to 37 digits before the point and 36 after it, more than a double can hold exactly.
    // Adding 50 keeps the exponent from 0 to 100, so no second sign follows the "E+".
    case 4: text = digits(1 + count(rng) * 3) + "." + digits(count(rng) * 3) + "E+" + std::to_string(exponent(rng) + 50); break;
    // Exponents from -250 to -350 reach the smallest doubles and beyond. Adding 300 keeps the
    // number positive after the written minus sign.
    default: text = "0.000" + digits(1 + count(rng)) + "e-" + std::to_string(exponent(rng) + 300); break;
    }
    return text;
}

void ExpectFloatLiteralsMatchStrtod()
{
    // A fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937 rng(20251221);
    for (int i = 0; i < 20000; ++i) {
        std::string text = RandomLiteral(rng);
        // Every third literal carries the suffix. It goes only into the tokenizer's source; strtod
        // gets the plain number.
        bool suffix = (i % 3) == 0;
        std::string source = text + (suffix ? "f" : "");
        HLSLTokenizer t("t.fx", source.c_str(), source.size());
        // A fatal check stops at the first bad literal and prints it, instead of reporting up to
        // 20000 failures.
        ASSERT_EQ(t.GetToken(), HLSLToken_FloatLiteral) << source;
        // Rounds to double first and then to float. Rounding straight to float can differ in the
        // last bit for rare inputs, so strtof would not be an equal replacement here.
        float expected = static_cast<float>(std::strtod(text.c_str(), nullptr));
        float actual = t.GetFloat();
        uint32_t a, b;
        // Comparing the bits is stricter than ==, which treats 0 and -0 as equal.
        std::memcpy(&a, &actual, 4);
        std::memcpy(&b, &expected, 4);
        ASSERT_EQ(a, b) << source;
        t.Next();
        ASSERT_EQ(t.GetToken(), HLSLToken_EndOfStream) << source;
    }
}

TEST(HLSLTokenizer, FloatLiteralsMatchStrtodBitForBit)
{
    // strtod takes its decimal point from the locale. Under one that uses a comma it would stop at
    // the "." and give wrong expected values.
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    ExpectFloatLiteralsMatchStrtod();
}

} // namespace
