// The text half of turning a preset's HLSL shader body into a GLSL program: wrapping the
// body into the PS entry, finding the sampler names and blur levels it uses, the defines
// naming the entry's inputs, replacing the body's own sampler and texsize declarations
// with the engine's, and the translation itself. No GL here: the shader engine resolves
// the textures (ShaderEnginePresetShader.cpp) and compiles the result.
#pragma once

#include "Renderer/ShaderEngine.hpp"
#include "Renderer/shader-translator/GLSLGeneratorVersion.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace PresetShaderSource {

// "Comp", "Warp", "Blur1", "Blur2", or "Other" for any other value: the stage's name in
// messages and program titles.
const char* TypeString(PresentShaderType type);

// Makes the body's "shader_body" the entry function PS: the last "}" writes ret out with
// alpha 1, the first "shader_body" becomes the entry signature (the warp entry takes a
// float4 _uv whose zw hold the original position, the others a float2) and the first "{"
// after it declares ret. Text in front of shader_body (the preset's own functions) stays.
// False when the body has no "}", no "shader_body" or no "{" after it; program may then
// be partly rewritten. With bodyLines, a success fills it with the body's line (from 1)
// of each line of the wrapped program: the lines the wrapper's own line ends start count
// as the body line where its text went in.
bool WrapBody(PresentShaderType type, std::string& program, std::vector<int>* bodyLines = nullptr);

// The body's line of each line of prefix + body, from the body's own (WrapBody): 0 for
// each line of prefix, which must end with a line end.
std::vector<int> SourceLines(const std::string& prefix, const std::vector<int>& bodyLines);

// The defines that name the entry's inputs for the stage: rad, ang, uv, uv_orig, and
// hue_shader outside the warp stage.
const char* Defines(PresentShaderType type);

// The name after every "sampler_" in program, in text order with repeats: it runs up to
// the first line feed, carriage return, space, ")", "," or ";" (a tab does not end it);
// an occurrence with no such character after it gives no name. The next occurrence is
// looked for 8 characters after the previous one, so occurrences inside a name count.
// The names point into program (nested names would make copies quadratic).
std::vector<std::string_view> SamplerNames(const std::string& program);

// Whether a sampler name asks for a random user texture: its lower-cased text begins with
// "rand", or carries "_rand" after a two-letter prefix (fw_rand05).
bool IsRandomTextureName(const std::string& name);

// The deepest blur level the text reads: 3 when it names GetBlur3, else 2 for GetBlur2,
// else 1 for GetBlur1, else 0.
int BlurLevels(const std::string& program);

// The erasure of the body's own declarations from the preprocessed text, which the engine
// declares itself. A declaration begins with a whole word (as the tokenizer reads words)
// outside comments and directives, at the start of a statement: nothing but white space
// and comments before it since the start of the text, a ";", "{" or "}", a #pragma or
// #line directive (which the tokenizer passes over as white space up to its line feed,
// so it survives preprocessing), or a "uniform" or "static" that stands there itself (and
// stays behind). It runs up to and including its ";" (one inside braces it opened does
// not count), or up to the line end, a comment, a directive or a "}" it did not open when
// that comes first. Sampler declarations begin with "sampler", "sampler2D" or
// "sampler3D"; texture-size declarations with "float4", white space and a word beginning
// with "texsize_". The white space after "sampler", "sampler2D", "sampler3D" or "float4"
// may span lines: the declaration then runs on from where the text resumes. Function
// parameters, longer words containing these, comments and directives are left alone, and
// line ends are never erased, so every line keeps its number. One linear pass without
// recursion, so very long lines are safe.
void EraseSamplerDeclarations(std::string& text);
void EraseTexsizeDeclarations(std::string& text);

// One sampler the engine declares for a shader: the key the shader names it by, the
// texture's own name, and whether it is a 3D texture.
struct SamplerUniform {
    std::string key;
    std::string textureName;
    bool volume = false;
};

// The engine's declarations for samplers given in key order: a "uniform float4 texsize_"
// line for every key and texture name, in descending name order, then a "uniform
// sampler2D sampler_" (or sampler3D) line for every key, in descending key order.
std::string UniformDeclarations(const std::vector<SamplerUniform>& samplers);

// Preprocesses fullSource (the header, the defines and the wrapped body), erases the
// body's sampler and texsize declarations, puts declarations in front, parses and
// generates a GLSL fragment shader of the given version with entry "PS" into glsl. On
// failure returns false with the report for standard error in failure: the step's
// message, then "Source: " and the text that step worked on, each ending a line (the
// translator has printed its own first error on standard output). sourceLines gives the
// body's line for each line of fullSource (SourceLines): an error on a body line names
// that line, one elsewhere the line of the text shown after "Source: ".
bool Translate(PresentShaderType type, const std::string& fileName, const std::string& fullSource,
               const std::string& declarations, Vx::GLSLGeneratorVersion::Version version, std::string& glsl,
               std::string& failure, const std::vector<int>& sourceLines = {});

} // namespace PresetShaderSource
