// What the glsl_generator fuzz target does with one input, shared with the test that
// checks that every translation of its corpus reported as a success compiles. A text with
// "shader_body" is a preset body: prepared and translated by the renderer's own functions
// (PresetShaderSource) behind its preset header. Any other text is a whole program.
#pragma once

#include <string>

#include "Renderer/PresetShaderSource.hpp"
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

// Translates input for version into *glsl (the generator's text, also after a failure of
// a whole program). NotParsed does not depend on the version.
inline Outcome Translate(const std::string& input, Vx::GLSLGenerator::Version version, std::string* glsl)
{
    if (IsPresetBody(input)) {
        // The renderer's own preparation and translation call.
        const PresentShaderType type = IsWarpBody(input) ? PresentWarpShader : PresentCompositeShader;
        std::string program = input;
        if (!PresetShaderSource::WrapBody(type, program)) return Outcome::NotParsed;
        const std::string full = PresetHeader() + std::string(PresetShaderSource::Defines(type)) + program;
        std::string text, failure;
        bool ok = PresetShaderSource::Translate(type, "fuzz.fx", full,
                                                PresetShaderSource::UniformDeclarations(corpus::PresetSamplers(program)),
                                                version, text, failure);
        if (glsl != nullptr) *glsl = text;
        if (ok) return Outcome::Generated;
        return failure.find("(step3)") != std::string::npos ? Outcome::NotGenerated : Outcome::NotParsed;
    }
    Vx::Allocator allocator;
    Vx::HLSLTree tree(&allocator);
    Vx::HLSLParser parser(&allocator, &tree);
    std::string preprocessed;
    if (!parser.ApplyPreprocessor("fuzz.fx", input.c_str(), input.size(), preprocessed)) return Outcome::NotParsed;
    if (!parser.Parse("fuzz.fx", preprocessed.c_str(), preprocessed.size())) return Outcome::NotParsed;
    Vx::GLSLGenerator generator;
    bool ok = generator.Generate(&tree, Vx::GLSLGenerator::Target_FragmentShader, version, "PS", {});
    if (glsl != nullptr) *glsl = generator.GetResult();
    return ok ? Outcome::Generated : Outcome::NotGenerated;
}

} // namespace fuzzinput
