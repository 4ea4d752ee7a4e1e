// The names an HLSL program may use that the GLSL the generator writes may not: keywords
// and reserved words of every GLSL version it writes, and the GLSL built-in functions it
// calls that HLSL has no function of (a variable of that name would hide them).
#pragma once

namespace Vx {

bool IsGlslReservedWord(const char* name);

} // namespace Vx
