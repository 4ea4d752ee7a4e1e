// What the glsl_generator fuzz target does with one input, shared with the test that
// checks that every translation of its corpus reported as a success compiles. A text with
// "shader_body" is a preset body: wrapped into the entry behind the renderer's preset
// header, preprocessed and given the renderer's sampler declarations, as the renderer
// prepares it. Any other text is a whole program.
#pragma once

#include <string>

#include "Renderer/shader-translator/GLSLGenerator.hpp"
#include "Renderer/shader-translator/HLSLParser.hpp"
#include "../libLumora/Renderer/shader-translator/CorpusSupport.hpp"

namespace fuzzinput {

inline const char* PresetHeader()
{
    static const char* const header =
#include "Renderer/PresetShaderHeader.inc"
        ;
    return header;
}

inline bool IsPresetBody(const std::string& text) { return text.find("shader_body") != std::string::npos; }

// A warp body starts with "// warp", as in the translator's corpus.
inline bool IsWarpBody(const std::string& text) { return IsPresetBody(text) && text.rfind("// warp", 0) == 0; }

enum class Outcome { NotParsed, NotGenerated, Generated };

// Translates input for version into *glsl (the generator's text, also after a failure).
// NotParsed does not depend on the version.
inline Outcome Translate(const std::string& input, Vx::GLSLGenerator::Version version, std::string* glsl)
{
    const bool body = IsPresetBody(input);
    std::string text = input;
    if (body) {
        std::string wrapped;
        if (!corpus::WrapPresetBody(input, IsWarpBody(input), wrapped)) return Outcome::NotParsed;
        text = PresetHeader() + wrapped;
    }
    Vx::Allocator allocator;
    Vx::HLSLTree tree(&allocator);
    Vx::HLSLParser parser(&allocator, &tree);
    std::string preprocessed;
    if (!parser.ApplyPreprocessor("fuzz.fx", text.c_str(), text.size(), preprocessed)) return Outcome::NotParsed;
    if (body) preprocessed = corpus::ReplaceSamplerDeclarations(input, preprocessed);
    if (!parser.Parse("fuzz.fx", preprocessed.c_str(), preprocessed.size())) return Outcome::NotParsed;
    Vx::GLSLGenerator generator;
    bool ok = generator.Generate(&tree, Vx::GLSLGenerator::Target_FragmentShader, version, "PS", {});
    if (glsl != nullptr) *glsl = generator.GetResult();
    return ok ? Outcome::Generated : Outcome::NotGenerated;
}

} // namespace fuzzinput
