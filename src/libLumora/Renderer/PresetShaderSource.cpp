// Text steps of preset shader preparation and the call into the translator.
#include "Renderer/PresetShaderSource.hpp"

#include "Renderer/shader-translator/GLSLGenerator.hpp"
#include "Renderer/shader-translator/HLSLParser.hpp"
#include "Renderer/shader-translator/HLSLTree.hpp"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstring>
#include <set>

namespace PresetShaderSource {

namespace {

const size_t npos = std::string::npos;

// \s of std::regex in the C locale.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// What "." of an ECMAScript expression does not match.
bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool startsWith(const std::string& text, size_t at, const char* word, size_t length)
{
    return at <= text.size() && text.size() - at >= length && text.compare(at, length, word, length) == 0;
}

bool endsWith(const std::string& text, const char* word, size_t length)
{
    return text.size() >= length && text.compare(text.size() - length, length, word, length) == 0;
}

size_t skipSpaces(const std::string& text, size_t at)
{
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at;
}

size_t lineEnd(const std::string& text, size_t at)
{
    while (at < text.size() && !isLineEnd(text[at]))
        ++at;
    return at;
}

// End of the match of sampler(2D|3D|)(\s+|\().* that starts at `at`, or npos. The
// alternatives are tried in order, so "2D" is taken only when white space or "(" follows.
size_t samplerMatchEnd(const std::string& text, size_t at)
{
    if (!startsWith(text, at, "sampler", 7))
        return npos;
    size_t p = at + 7;
    if ((startsWith(text, p, "2D", 2) || startsWith(text, p, "3D", 2)) && p + 2 < text.size() &&
        (isSpace(text[p + 2]) || text[p + 2] == '('))
        p += 2;
    if (p >= text.size())
        return npos;
    if (isSpace(text[p]))
        p = skipSpaces(text, p);
    else if (text[p] == '(')
        ++p;
    else
        return npos;
    return lineEnd(text, p);
}

// End of the match of float4\s+texsize_.* that starts at `at`, or npos.
size_t texsizeMatchEnd(const std::string& text, size_t at)
{
    if (!startsWith(text, at, "float4", 6))
        return npos;
    const size_t spaces = skipSpaces(text, at + 6);
    if (spaces == at + 6 || !startsWith(text, spaces, "texsize_", 8))
        return npos;
    return lineEnd(text, spaces + 8);
}

} // namespace

// Both erasures stream the text into `out`, which never holds the start of a match: at
// each position a match found in the rest of the text is skipped (erased). A match always
// ends at a line end or the end of the text, so erasing one can only create a new match
// that starts in the last few characters of `out` and now runs on into the white space
// of that line end; those are the only earlier positions looked at again. This gives the
// leftmost-first result of erasing from the start again and again, in one pass.
void EraseSamplerDeclarations(std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t next = text.find('s', i);
        if (next == npos) {
            out.append(text, i, npos);
            break;
        }
        out.append(text, i, next - i);
        i = next;
        const size_t end = samplerMatchEnd(text, i);
        if (end == npos) {
            out.push_back(text[i++]);
            continue;
        }
        i = end;
        // "sampler" or "sampler2D" / "sampler3D" left in front now meets the line end.
        while (i < text.size()) {
            assert(isLineEnd(text[i]) && "a match ends at a line end");
            size_t start;
            if (endsWith(out, "sampler", 7))
                start = out.size() - 7;
            else if (endsWith(out, "sampler2D", 9) || endsWith(out, "sampler3D", 9))
                start = out.size() - 9;
            else
                break;
            out.resize(start);
            i = lineEnd(text, skipSpaces(text, i));
        }
    }
    text.swap(out);
}

void EraseTexsizeDeclarations(std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // Positions in `out` of the characters that are not white space, so the white space
    // at the end of `out` is found without walking back over it.
    std::vector<size_t> solid;
    size_t i = 0;
    while (i < text.size()) {
        const size_t end = text[i] == 'f' ? texsizeMatchEnd(text, i) : npos;
        if (end == npos) {
            if (!isSpace(text[i]))
                solid.push_back(out.size());
            out.push_back(text[i++]);
            continue;
        }
        i = end;
        // "float4" and white space left in front now run on into the line end's white space.
        while (i < text.size()) {
            assert(isLineEnd(text[i]) && "a match ends at a line end");
            const size_t spaceStart = solid.empty() ? 0 : solid.back() + 1;
            if (spaceStart < 6 || out.compare(spaceStart - 6, 6, "float4") != 0)
                break;
            const size_t spaces = skipSpaces(text, i);
            if (!startsWith(text, spaces, "texsize_", 8))
                break;
            out.resize(spaceStart - 6);
            while (!solid.empty() && solid.back() >= out.size())
                solid.pop_back();
            i = lineEnd(text, spaces + 8);
        }
    }
    text.swap(out);
}

const char* TypeString(PresentShaderType type)
{
    switch (type) {
    case PresentCompositeShader: return "Comp";
    case PresentWarpShader: return "Warp";
    case PresentBlur1Shader: return "Blur1";
    case PresentBlur2Shader: return "Blur2";
    }
    return "Other";
}

bool WrapBody(PresentShaderType type, std::string& program)
{
    const size_t last = program.rfind('}');
    if (last == npos)
        return false;
    program.replace(last, 1, "_return_value = float4(ret.xyz, 1.0);\n}\n");

    const size_t entry = program.find("shader_body");
    if (entry == npos)
        return false;
    program.replace(entry, 11,
                    type == PresentWarpShader
                        ? "void PS(float4 _vDiffuse : COLOR, float4 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, "
                          "out float4 _return_value : COLOR)\n"
                        : "void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, "
                          "out float4 _return_value : COLOR)\n");

    const size_t brace = program.find('{', entry);
    if (brace == npos)
        return false;
    program.replace(brace, 1, "{\nfloat3 ret = 0;\n");
    return true;
}

const char* Defines(PresentShaderType type)
{
    if (type == PresentWarpShader)
        return "#define rad _rad_ang.x\n#define ang _rad_ang.y\n#define uv _uv.xy\n#define uv_orig _uv.zw\n";
    return "#define rad _rad_ang.x\n#define ang _rad_ang.y\n#define uv _uv.xy\n#define uv_orig _uv.xy\n"
           "#define hue_shader _vDiffuse.xyz\n";
}

std::vector<std::string_view> SamplerNames(const std::string& program)
{
    std::vector<std::string_view> names;
    // Occurrences inside one name share its end: it is looked for once.
    size_t end = 0;
    for (size_t at = program.find("sampler_"); at != npos; at = program.find("sampler_", at + 8)) {
        if (end < at + 8) {
            end = program.find_first_of("\n\r ),;", at + 8);
            if (end == npos)
                break; // no later occurrence has an end either
        }
        names.push_back(std::string_view(program).substr(at + 8, end - at - 8));
    }
    return names;
}

bool IsRandomTextureName(const std::string& name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.compare(0, 4, "rand") == 0 || (lower.size() >= 7 && lower.compare(2, 5, "_rand") == 0);
}

int BlurLevels(const std::string& program)
{
    if (program.find("GetBlur3") != npos)
        return 3;
    if (program.find("GetBlur2") != npos)
        return 2;
    if (program.find("GetBlur1") != npos)
        return 1;
    return 0;
}

std::string UniformDeclarations(const std::vector<SamplerUniform>& samplers)
{
    std::set<std::string> texsizes;
    for (const SamplerUniform& sampler : samplers) {
        texsizes.insert(sampler.key);
        texsizes.insert(sampler.textureName);
    }
    std::string text;
    for (auto name = texsizes.rbegin(); name != texsizes.rend(); ++name)
        text += "uniform float4 texsize_" + *name + ";\n";
    for (auto sampler = samplers.rbegin(); sampler != samplers.rend(); ++sampler)
        text += std::string(sampler->volume ? "uniform sampler3D sampler_" : "uniform sampler2D sampler_") +
                sampler->key + ";\n";
    return text;
}

bool Translate(PresentShaderType type, const std::string& fileName, const std::string& fullSource,
               const std::string& declarations, Vx::GLSLGeneratorVersion::Version version, std::string& glsl,
               std::string& failure)
{
    auto fail = [&failure](const std::string& message, const std::string& source) {
        failure = message + "\nSource: \n" + source + "\n";
        return false;
    };
    const std::string typeString = TypeString(type);
    Vx::Allocator allocator;
    Vx::HLSLTree tree(&allocator);
    Vx::HLSLParser parser(&allocator, &tree);

    std::string source;
    if (!parser.ApplyPreprocessor(fileName.c_str(), fullSource.c_str(), fullSource.size(), source)) {
        return fail("Failed to preprocess HLSL(step1) " + typeString + " shader", fullSource);
    }
    EraseSamplerDeclarations(source);
    EraseTexsizeDeclarations(source);
    source.insert(0, declarations);

    if (!parser.Parse(fileName.c_str(), source.c_str(), source.size())) {
        return fail("Failed to parse HLSL(step2) " + typeString + " shader", source);
    }

    Vx::GLSLGenerator generator;
    Vx::GLSLGenerator::Options options;
    options.flags = 0;
    options.constantBufferPrefix = "";
    if (!generator.Generate(&tree, Vx::GLSLGenerator::Target_FragmentShader,
                            static_cast<Vx::GLSLGenerator::Version>(version), "PS", options)) {
        return fail("Failed to transpile HLSL(step3) " + typeString + " shader to GLSL", source);
    }
    glsl = generator.GetResult();
    return true;
}

} // namespace PresetShaderSource
