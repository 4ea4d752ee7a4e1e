// Text steps of preset shader preparation and the call into the translator.
#include "Renderer/PresetShaderSource.hpp"

#include "Renderer/shader-translator/GLSLGenerator.hpp"
#include "Renderer/shader-translator/HLSLParser.hpp"
#include "Renderer/shader-translator/HLSLTree.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace PresetShaderSource {

namespace {

const size_t npos = std::string::npos;

// White space of the translator's tokenizer (the C locale's).
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// The tokenizer's symbol characters; together with white space (and NUL) they end words.
bool isSymbol(char c)
{
    return c != '\0' && std::strchr("!%&()*+,-./:;<=>?@[]^{|}~", c) != nullptr;
}

bool isWordChar(char c)
{
    return c != '\0' && !isSpace(c) && !isSymbol(c);
}

bool isCommentStart(const std::string& text, size_t at)
{
    return text[at] == '/' && at + 1 < text.size() && (text[at + 1] == '/' || text[at + 1] == '*');
}

bool wordIs(const std::string& text, size_t begin, size_t end, const char* word)
{
    return text.compare(begin, end - begin, word) == 0;
}

// End of the #pragma or #line directive that the word at `at` begins, through its line
// feed, or npos. Read as the tokenizer reads them: it passes over such a line as white
// space, so the line survives preprocessing and ends the statement before it.
size_t directiveEnd(const std::string& text, size_t at)
{
    if (text[at] != '#')
        return npos;
    // "#line" and white space; "#", any white space, "pragma" and white space.
    const bool line = text.compare(at, 5, "#line") == 0 && at + 5 < text.size() && isSpace(text[at + 5]);
    size_t p = at + 1;
    while (!line && p < text.size() && isSpace(text[p]))
        ++p;
    if (!line && (text.compare(p, 6, "pragma") != 0 || p + 6 >= text.size() || !isSpace(text[p + 6])))
        return npos;
    const size_t lineFeed = text.find('\n', p);
    return lineFeed == npos ? text.size() : lineFeed + 1;
}

bool isDirectiveStart(const std::string& text, size_t at)
{
    return (at == 0 || !isWordChar(text[at - 1])) && directiveEnd(text, at) != npos;
}

// End of a declaration whose text runs on from `at`: just past its ";" (one inside braces
// it opened does not count), or at the first line end, comment, directive or "}" it did
// not open. So an erasure never takes a line end, a comment or code after the declaration.
size_t declarationEnd(const std::string& text, size_t at)
{
    int depth = 0;
    for (size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (isLineEnd(c) || isCommentStart(text, i) || (c == '#' && isDirectiveStart(text, i)))
            return i;
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth == 0)
                return i;
            --depth;
        } else if (c == ';' && depth == 0) {
            return i + 1;
        }
    }
    return text.size();
}

// "sampler", "sampler2D" or "sampler3D" begins a sampler declaration. The white space
// after the word may span lines (sampler2D alone on its line, the name on the next): the
// declaration runs on from where the text resumes.
size_t samplerDeclarationEnd(const std::string& text, size_t word, size_t wordEnd)
{
    if (!wordIs(text, word, wordEnd, "sampler") && !wordIs(text, word, wordEnd, "sampler2D") &&
        !wordIs(text, word, wordEnd, "sampler3D"))
        return npos;
    size_t rest = wordEnd;
    while (rest < text.size() && isSpace(text[rest]))
        ++rest;
    return declarationEnd(text, rest);
}

// "float4", white space, and a word beginning with "texsize_" begin a texture-size
// declaration.
size_t texsizeDeclarationEnd(const std::string& text, size_t word, size_t wordEnd)
{
    if (!wordIs(text, word, wordEnd, "float4"))
        return npos;
    size_t name = wordEnd;
    while (name < text.size() && isSpace(text[name]))
        ++name;
    if (name == wordEnd || text.compare(name, 8, "texsize_") != 0)
        return npos;
    return declarationEnd(text, name);
}

// Copies text without the declarations declarationAt finds at the start of a statement:
// a word outside comments and directives whose previous token (past white space and
// comments) is none, ";", "{", "}" or a directive, or a "uniform" or "static" that stands
// at the start of a statement itself. What follows an erased declaration stands where it
// stood, at a statement start, so one pass gives what erasing the first declaration again
// and again would. Line ends inside an erased declaration stay, so every line keeps its
// number.
template <typename DeclarationEnd>
void eraseDeclarations(std::string& text, DeclarationEnd declarationAt)
{
    std::string out;
    out.reserve(text.size());
    bool statementStart = true;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (isCommentStart(text, i)) {
            size_t end;
            if (text[i + 1] == '/') {
                end = text.find('\n', i);
                end = end == npos ? text.size() : end;
            } else {
                end = text.find("*/", i + 2);
                end = end == npos ? text.size() : end + 2;
            }
            out.append(text, i, end - i);
            i = end;
        } else if (const size_t directive = c == '#' ? directiveEnd(text, i) : npos; directive != npos) {
            // (Words are taken whole, so a word starts here, as a directive must.)
            out.append(text, i, directive - i);
            i = directive;
            statementStart = true;
        } else if (isWordChar(c)) {
            size_t wordEnd = i;
            while (wordEnd < text.size() && isWordChar(text[wordEnd]))
                ++wordEnd;
            const size_t end = statementStart ? declarationAt(text, i, wordEnd) : npos;
            if (end != npos) {
                for (size_t k = i; k < end; ++k)
                    if (isLineEnd(text[k]))
                        out.push_back(text[k]);
                i = end;
                continue;
            }
            statementStart =
                statementStart && (wordIs(text, i, wordEnd, "uniform") || wordIs(text, i, wordEnd, "static"));
            out.append(text, i, wordEnd - i);
            i = wordEnd;
        } else {
            if (!isSpace(c))
                statementStart = c == ';' || c == '{' || c == '}';
            out.push_back(c);
            ++i;
        }
    }
    text.swap(out);
}

} // namespace

void EraseSamplerDeclarations(std::string& text)
{
    eraseDeclarations(text, samplerDeclarationEnd);
}

void EraseTexsizeDeclarations(std::string& text)
{
    eraseDeclarations(text, texsizeDeclarationEnd);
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

namespace {

// For each line of the wrapped body, the line of the body it starts on: an inserted text's
// line ends start lines that still count as the line it was inserted on.
std::vector<int> wrappedBodyLines(const std::string& body, size_t tail, size_t entry, size_t brace)
{
    struct Insertion {
        size_t at;
        int lineEnds;
    };
    Insertion insertions[] = {{tail, 2}, {entry, 1}, {brace, 2}};
    std::sort(std::begin(insertions), std::end(insertions),
              [](const Insertion& a, const Insertion& b) { return a.at < b.at; });
    std::vector<int> lines = {1};
    int line = 1;
    size_t from = 0;
    for (const Insertion& insertion : insertions) {
        for (size_t at = body.find('\n', from); at < insertion.at; at = body.find('\n', at + 1))
            lines.push_back(++line);
        lines.insert(lines.end(), insertion.lineEnds, line);
        from = insertion.at;
    }
    for (size_t at = body.find('\n', from); at != npos; at = body.find('\n', at + 1))
        lines.push_back(++line);
    return lines;
}

} // namespace

bool WrapBody(PresentShaderType type, std::string& program, std::vector<int>* bodyLines)
{
    // Where the three pieces go in the body as written: the inserted texts hold no
    // "shader_body" and no "{", so the searches below find these same places.
    const size_t entryInBody = program.find("shader_body");
    const size_t braceInBody = entryInBody == npos ? npos : program.find('{', entryInBody + 11);
    const std::string body = bodyLines != nullptr ? program : std::string();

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
    if (bodyLines != nullptr)
        *bodyLines = wrappedBodyLines(body, last, entryInBody, braceInBody);
    return true;
}

std::vector<int> SourceLines(const std::string& prefix, const std::vector<int>& bodyLines)
{
    std::vector<int> lines(static_cast<size_t>(std::count(prefix.begin(), prefix.end(), '\n')), 0);
    lines.insert(lines.end(), bodyLines.begin(), bodyLines.end());
    return lines;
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
               std::string& failure, const std::vector<int>& sourceLines)
{
    auto fail = [&failure](const std::string& message, const std::string& source) {
        failure = message + "\nSource: \n" + source + "\n";
        return false;
    };
    const std::string typeString = TypeString(type);
    Vx::Allocator allocator;
    Vx::HLSLTree tree(&allocator);
    Vx::HLSLParser parser(&allocator, &tree);

    // The preprocessor and the erasures keep every line where it was; the declarations put
    // their own lines in front.
    std::vector<int> preparedLines = SourceLines(declarations, sourceLines);
    std::string source;
    parser.SetReportedLines(sourceLines.data(), sourceLines.size());
    if (!parser.ApplyPreprocessor(fileName.c_str(), fullSource.c_str(), fullSource.size(), source)) {
        return fail("Failed to preprocess HLSL(step1) " + typeString + " shader", fullSource);
    }
    EraseSamplerDeclarations(source);
    EraseTexsizeDeclarations(source);
    source.insert(0, declarations);
    parser.SetReportedLines(preparedLines.data(), preparedLines.size());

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
