// Translator support code: formatting, number conversion (also under a German locale),
// string equality, the array, the string pool and the code writer.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Renderer/shader-translator/CodeWriter.hpp"
#include "Renderer/shader-translator/Engine.hpp"
#include "Renderer/shader-translator/HLSLTokenizer.hpp"
#include "Renderer/shader-translator/StringPool.hpp"

namespace {

using namespace Vx;

// Returns a std::string, so the text is copied out before the local buffer goes away.
std::string FormatFloat(float value)
{
    char buffer[64];
    String_FormatFloat(buffer, sizeof(buffer), value);
    return buffer;
}

TEST(TranslatorStrings, FormatsBounded)
{
    // Eight bytes hold seven characters and the terminator. A text of eight characters is already
    // cut but still returns 8, and only a longer one returns -1, so a caller that must detect
    // truncation has to test for both results.
    char buffer[8];
    EXPECT_EQ(String_Printf(buffer, sizeof(buffer), "%s", "abc"), 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(String_Printf(buffer, sizeof(buffer), "%s", "abcdefgh"), 8); // length == size
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(String_Printf(buffer, sizeof(buffer), "%s", "abcdefghi"), -1);
    EXPECT_STREQ(buffer, "abcdefg");
}

// Six significant digits with trailing zeros dropped. The exponent form starts below 0.0001 and
// from one million upwards, so 123456 stays plain while 1234567 is rounded to 1.23457e+06.
TEST(TranslatorStrings, FormatsFloatsInGeneralForm)
{
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {2.0f, "2"}, {0.1f, "0.1"}, {1200000.0f, "1.2e+06"}, {-0.5f, "-0.5"}, {1e-5f, "1e-05"},
        {123456.0f, "123456"}, {1234567.0f, "1.23457e+06"}, {0.0001f, "0.0001"}, {3.14159265f, "3.14159"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.value), c.text) << c.text;
}

TEST(TranslatorStrings, ComparesNullSafely)
{
    // Two null pointers count as equal, while null never equals a text.
    EXPECT_TRUE(String_Equal(nullptr, nullptr));
    EXPECT_FALSE(String_Equal("a", nullptr));
    EXPECT_FALSE(String_Equal(nullptr, "a"));
    EXPECT_TRUE(String_Equal("abc", "abc"));
    EXPECT_FALSE(String_Equal("abc", "abd"));
    EXPECT_TRUE(String_EqualNoCase("Float", "FLOAT"));
    EXPECT_FALSE(String_EqualNoCase("Float", "FLOATS"));
    EXPECT_FALSE(String_EqualNoCase(nullptr, "a"));
}

TEST(TranslatorStrings, ParsesOnlyDecimalNumbers)
{
    const struct {
        const char* text;
        double value;
        // An exponent without digits is not consumed, so "1e+" stops after the 1, and "0x10" stops
        // after its leading 0. Out-of-range values still consume the whole text and give infinity
        // or zero, and a huge exponent on a zero mantissa stays zero.
        int consumed; // -1: the whole text
    } cases[] = {
        {"1.5f", 1.5, 3}, {"x", 0.0, 0}, {"  2e3", 2000.0, -1}, {"-1.25", -1.25, -1}, {"+.5", 0.5, -1},
        {"1.", 1.0, -1}, {".", 0.0, 0}, {"-", 0.0, 0}, {"1e", 1.0, 1}, {"1e+", 1.0, 1}, {"1e-2x", 0.01, 4},
        {"inf", 0.0, 0}, {"nan", 0.0, 0}, {"infinity", 0.0, 0}, {"0x10", 0.0, 1}, {"1,5", 1.0, 1},
        {"1e400", HUGE_VAL, -1}, {"-1e400", -HUGE_VAL, -1}, {"1e-400", 0.0, -1}, {"0.0e99999999999999", 0.0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char* end = nullptr;
        double value = String_ToDouble(c.text, &end);
        EXPECT_EQ(value, c.value);
        int consumed = c.consumed < 0 ? static_cast<int>(std::strlen(c.text)) : c.consumed;
        EXPECT_EQ(end - c.text, consumed);
    }
    char* end = nullptr;
    EXPECT_EQ(String_ToInteger(" -42x", &end), -42);
    EXPECT_EQ(*end, 'x');
    EXPECT_EQ(String_ToInteger("x", &end), 0);
    EXPECT_STREQ(end, "x");
    // Values out of range saturate at the limits of long instead of wrapping.
    EXPECT_EQ(String_ToInteger("99999999999999999999999", &end), LONG_MAX);
    EXPECT_EQ(String_ToInteger("-99999999999999999999999", &end), LONG_MIN);
}

// Compiles a German locale (decimal comma) into a temporary folder; empty when the
// system cannot.
bool UseGermanLocale()
{
    std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "vx_locales";
    std::filesystem::create_directories(dir);
    std::string command = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' > /dev/null 2>&1";
    // A failing exit status alone is not decisive: if the compiled locale exists in the folder,
    // the function goes on and tries it.
    if (std::system(command.c_str()) != 0 && !std::filesystem::exists(dir / "de_DE.UTF-8")) return false;
    // This has to come before setlocale, which uses the variable to find the compiled locale in
    // the temporary folder.
    setenv("LOCPATH", dir.c_str(), 1);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) return false;
    char probe[16];
    // Prints a number to prove that the decimal comma is really in effect; otherwise the number
    // tests would pass without testing anything.
    std::snprintf(probe, sizeof(probe), "%.1f", 1.5);
    return std::strcmp(probe, "1,5") == 0;
}

TEST(TranslatorStrings, NumbersIgnoreTheProcessLocale)
{
    if (!UseGermanLocale()) GTEST_SKIP() << "cannot build a German locale here";
    EXPECT_EQ(FormatFloat(0.1f), "0.1");
    EXPECT_EQ(FormatFloat(1200000.0f), "1.2e+06");
    char* end = nullptr;
    EXPECT_EQ(String_ToDouble("1.5", &end), 1.5);
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(String_ToDouble("1,5", &end), 1.0);

    // A conversion that followed the locale would stop at the point in 3.5 and take 2,5 as one
    // number. The expected tokens are 3.5, then 2, then the comma. The first token is ready after
    // construction, without a call to Next.
    const char* text = "3.5 2,5";
    HLSLTokenizer t("t.fx", text, std::strlen(text));
    ASSERT_EQ(t.GetToken(), HLSLToken_FloatLiteral);
    EXPECT_EQ(t.GetFloat(), 3.5f);
    char name[HLSLTokenizer::s_maxIdentifier];
    t.GetTokenName(name);
    EXPECT_STREQ(name, "3.500000");
    t.Next();
    EXPECT_EQ(t.GetToken(), HLSLToken_IntLiteral);
    t.Next();
    EXPECT_EQ(t.GetToken(), ',');
}

TEST(TranslatorArray, GrowsByAQuarter)
{
    Allocator allocator;
    Array<int> array(&allocator);
    std::vector<int> capacities;
    for (int i = 0; i < 9; ++i) {
        array.PushBack(i);
        capacities.push_back(array.capacity);
    }
    // When the array is full, the new capacity is the needed size plus a quarter of it, rounded
    // down. The fourth element gives 4 + 1 = 5, the sixth 6 + 1 = 7 and the eighth 8 + 2 = 10.
    // Resize follows the same rule, so 20 gives 25.
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 3, 5, 5, 7, 7, 10, 10}));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(array[i], i);
    array.Resize(20);
    EXPECT_EQ(array.capacity, 25);
    // Elements added by Resize read as zero, although nothing was assigned to them.
    EXPECT_EQ(array[19], 0);
    // Shrinking lowers only the size; the capacity stays until SetCapacity changes it, and a
    // capacity of 0 releases the buffer and empties the array.
    array.Resize(3);
    EXPECT_EQ(array.GetSize(), 3);
    EXPECT_EQ(array.capacity, 25);
    array.PushBackNew() = 7;
    EXPECT_EQ(array[3], 7);
    array.SetCapacity(0);
    EXPECT_EQ(array.buffer, nullptr);
    EXPECT_EQ(array.GetSize(), 0);
}

TEST(TranslatorStringPool, InternsEqualTexts)
{
    Allocator allocator;
    StringPool pool(&allocator);
    // A local array guarantees an address of its own, so the comparison with a below shows that
    // the pool keeps a copy and not the caller's pointer.
    char text[] = "name";
    const char* a = pool.AddString(text);
    const char* b = pool.AddString("name");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, text);
    EXPECT_EQ(pool.stringArray.GetSize(), 1);
    // Formatted text is interned like plain text: the result is the existing pointer and the pool
    // does not grow.
    EXPECT_EQ(pool.AddStringFormat("na%s", "me"), a);
    EXPECT_EQ(pool.stringArray.GetSize(), 1);
    EXPECT_TRUE(pool.GetContainsString("name"));
    EXPECT_FALSE(pool.GetContainsString("other"));
    std::string longText(1000, 'x');
    const char* formatted = pool.AddStringFormat("%s%d", longText.c_str(), 7);
    EXPECT_EQ(std::string(formatted), longText + "7");
    std::string exact(255, 'y'); // formats to 255 characters plus the terminator: exactly 256
    EXPECT_EQ(std::string(pool.AddStringFormat("%s", exact.c_str())), exact);
    // One character more than the case above, so the text needs 257 bytes with its terminator and
    // must still come back whole.
    std::string edge(256, 'z');
    EXPECT_EQ(std::string(pool.AddStringFormat("%s", edge.c_str())), edge);
}

TEST(TranslatorCodeWriter, WritesIndentedPieces)
{
    CodeWriter writer;
    writer.WriteLine(2, "%s", "x");
    // One indentation level is four spaces, so level 2 gives eight.
    EXPECT_STREQ(writer.GetResult(), "        x\n");
    // The writer keeps appending to the same result, so each case has to start from an empty one.
    writer.Reset();
    std::string longText(3000, 'a');
    writer.WriteLine(0, "%s", longText.c_str());
    // A single formatted piece is cut at 2047 characters, but the line break is still added after
    // it.
    EXPECT_EQ(std::string(writer.GetResult()), longText.substr(0, 2047) + "\n");
    writer.Reset();
    // BeginLine writes the indentation only, so the text and the ending can follow in separate
    // calls; EndLine adds its own text and then the line break.
    writer.BeginLine(1, "f.fx", 12);
    writer.Write("a = %d;", 1);
    writer.EndLine(" // end");
    writer.WriteLineTagged(0, "f.fx", 13, "%s", "b");
    EXPECT_STREQ(writer.GetResult(), "    a = 1; // end\nb\n"); // line directives stay off
}

} // namespace
