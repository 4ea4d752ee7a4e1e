// The integer constant expression of an #if or #elif line, evaluated the way a C
// preprocessor evaluates it, once its macros are expanded and every "defined" operand is
// replaced by 0 or 1.
#pragma once

#include <string>

namespace Vx {

// Evaluates text (C operators and precedence; a name left in the text is 0, true 1 and
// false 0). Integer literals are C's: decimal, octal after a leading 0, hex after 0x or
// 0X, with the suffixes u, l and ll in either case and order. Values are 64-bit signed or
// unsigned as C's intmax_t and uintmax_t, with C's conversions; value takes the result's
// bits. False with a short reason in error ("not an integer", "invalid integer literal
// '08'", "integer literal '...' is too large", "integer overflow", "division by zero",
// "shift out of range", "syntax error near ')'") when the text is no such expression or
// an operand whose value is used overflows; an operand C does not evaluate (after a
// decided && or ||, the branch a ?: does not take) gives no arithmetic error.
bool EvaluatePreprocessorCondition(const std::string& text, long long& value, std::string& error);

} // namespace Vx
