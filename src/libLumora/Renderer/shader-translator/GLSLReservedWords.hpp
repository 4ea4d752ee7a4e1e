// The names an HLSL program may use that the GLSL the generator writes may not: keywords
// and reserved words of every GLSL version it writes, and the GLSL built-in functions it
// calls that HLSL has no function of (a variable of that name would hide them).
#pragma once

namespace Vx {

bool IsGlslReservedWord(const char* name);

// Whether GLSL can spell name as an identifier of the program's own: a letter or an
// underscore, then letters, digits and underscores, and not GLSL's gl_ prefix (HLSL's words
// may start with a digit or hold signs such as $).
bool IsGlslIdentifier(const char* name);

} // namespace Vx
