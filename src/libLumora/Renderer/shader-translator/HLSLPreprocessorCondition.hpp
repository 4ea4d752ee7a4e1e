// The integer constant expression of an #if or #elif line, evaluated the way a C
// preprocessor evaluates it, once its macros are expanded and every "defined" operand is
// replaced by 0 or 1.
#pragma once

#include <string>

namespace Vx {

// Evaluates text (C operators and precedence, 64-bit arithmetic; a name left in the text
// is 0, true 1 and false 0). False with a short reason in error ("not an integer",
// "division by zero", "syntax error near ')'") when the text is no such expression.
bool EvaluatePreprocessorCondition(const std::string& text, long long& value, std::string& error);

} // namespace Vx
