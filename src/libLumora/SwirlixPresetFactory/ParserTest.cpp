// The built-in self check of the reader: value readers and a few expressions, read with
// the idle preset's names (nothing in the system runs it; it needs a current GL context).
#include "SwirlixPresetFactory/Parser.hpp"

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include "SwirlixPresetFactory/Expr.hpp"
#include "SwirlixPresetFactory/IdlePresets.hpp"
#include "SwirlixPresetFactory/SwirlixPreset.hpp"
#include "SwirlixPresetFactory/SwirlixPresetFactory.hpp"

namespace {

// The comparison is exact, so the reader must produce the same float as the compiler's literal.
// When a refusal is expected, the value is ignored.
bool readsFloat(const char* text, bool ok, float expected)
{
    std::istringstream in(text);
    float value = 0.0f;
    const bool read = Parser::parse_float(in, &value) == LUMORA_SUCCESS;
    return read == ok && (!ok || value == expected);
}

bool readsInt(const char* text, bool ok, int expected)
{
    std::istringstream in(text);
    int value = 0;
    const bool read = Parser::parse_int(in, &value) == LUMORA_SUCCESS;
    return read == ok && (!ok || value == expected);
}

// Reports a mismatch the way the check's callers read it.
bool near(float expected, float found)
{
    // The tolerance grows with both values: for 1.0 against about 1.0 it is 0.001 * 2 + 0.001 =
    // 0.003. A NaN fails the comparison and is reported as a mismatch.
    if (std::fabs(expected - found) <= 0.001f * (std::fabs(expected) + std::fabs(found)) + 0.001f)
        return true;
    std::printf("failed: expected %f found %f\n", static_cast<double>(expected), static_cast<double>(found));
    return false;
}

bool evaluates(SwirlixPreset* preset, const char* text, float expected)
{
    std::istringstream in(text);
    Expr* expr = Parser::_parse_gen_expr(in, nullptr, preset);
    // A failed parse is turned into NaN, which can match no expected value, so it is printed and
    // counted like a wrong result.
    if (!expr)
        return near(expected, std::nanf(""));
    expr = Expr::optimize(expr);
    const float value = expr->eval(-1, -1);
    Expr::delete_expr(expr);
    return near(expected, value);
}

} // namespace

// The object is newly allocated, and deleting it is up to the caller.
Test* Parser::test() { return new ParserTest(); }

// Checks the value readers on streams of their own, then evaluates expressions against the loaded
// idle preset, which supplies the parameters that names resolve to.
bool ParserTest::test()
{
    SwirlixPresetFactory factory(400, 400);
    std::unique_ptr<Preset> preset = factory.allocate("idle://" + IdlePresets::IDLE_PRESET_NAME);
    // Everything after the value readers needs a loaded preset, so a failed load ends the check at
    // once.
    if (!verify("the idle preset", preset != nullptr))
        return false;
    auto* idle = static_cast<SwirlixPreset*>(preset.get());

    // The results are joined with &=, which does not short-circuit, so a failed check does not
    // stop the later ones from running and being reported.
    bool ok = true;
    ok &= verify("parse_float 1.1", readsFloat("1.1", true, 1.1f));
    ok &= verify("parse_float +1.2", readsFloat("+1.2", true, 1.2f));
    ok &= verify("parse_float -1.3", readsFloat("-1.3", true, -1.3f));
    ok &= verify("parse_float refuses an empty text", readsFloat("", false, 0.0f));
    ok &= verify("parse_float refuses a line end", readsFloat("\n", false, 0.0f));
    ok &= verify("parse_float refuses a lone sign", readsFloat("+", false, 0.0f));
    ok &= verify("parse_int 1", readsInt("1", true, 1));
    ok &= verify("parse_int +2", readsInt("+2", true, 2));
    ok &= verify("parse_int -3", readsInt("-3", true, -3));
    ok &= verify("parse_int refuses an empty text", readsInt("", false, 0));
    ok &= verify("parse_int refuses a line end", readsInt("\n", false, 0));
    ok &= verify("parse_int refuses a lone sign", readsInt("+", false, 0));

    // The value readers above went through the same static reader state, so it is cleared before
    // the expressions are read.
    Parser::reset();
    ok &= verify("1.0", evaluates(idle, "1.0", 1.0f));
    // Covers a sign before a group: the sign puts in a 0, the group becomes the right side, and 0
    // - 1 gives -1.
    ok &= verify("-(1.0)", evaluates(idle, "-(1.0)", -1.0f));
    ok &= verify("5/10.000", evaluates(idle, "5/10.000", 0.5f));
    // The argument is an expression itself, ended by ")". Its value, about 1.570795, has a sine
    // within the tolerance of 1.
    ok &= verify("sin(3.14159/2)", evaluates(idle, "sin(3.14159/2)", 1.0f));
    ok &= verify("an empty expression", evaluates(idle, "", 0.0f));
    // The tokenizer drops spaces, so this ends as an empty token at the end of input and gives the
    // constant 0 too.
    ok &= verify("a blank expression", evaluates(idle, "   ", 0.0f));
    // Set before the expression is read, so the check shows that the name leads to the preset's
    // own output value and not to a new variable.
    idle->presetOutputs().rot = 0.99f;
    ok &= verify("rot", evaluates(idle, "rot", 0.99f));
    return ok;
}
