// Fuzzes the text half of preset shader preparation with arbitrary bodies: wrapping,
// sampler names, blur levels, the engine's declarations and the translation behind the
// renderer's header (no GL: every texture a name could resolve to is declared). Besides
// crashes, hangs and leaks it checks that sampler names lie inside the body and, on short
// texts, that both erasures give exactly what repeated std::regex searches give.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "Renderer/PresetShaderSource.hpp"

namespace {

const char* const kHeader =
#include "Renderer/PresetShaderHeader.inc"
    ;

// std::regex recurses per character: only short texts are compared with it.
const size_t kRegexLimit = 512;

std::string eraseWithRegex(std::string text, const std::regex& pattern)
{
    std::smatch match;
    while (std::regex_search(text, match, pattern))
        text.erase(static_cast<size_t>(match.position(0)), static_cast<size_t>(match.length(0)));
    return text;
}

void checkErasures(const std::string& text)
{
    static const std::regex samplers("sampler(2D|3D|)(\\s+|\\().*");
    static const std::regex texsizes("float4\\s+texsize_.*");
    std::string ours = text;
    PresetShaderSource::EraseSamplerDeclarations(ours);
    const std::string expected = eraseWithRegex(text, samplers);
    if (ours != expected) {
        std::fprintf(stderr, "sampler erasure differs from std::regex\n");
        std::abort();
    }
    PresetShaderSource::EraseTexsizeDeclarations(ours);
    if (ours != eraseWithRegex(expected, texsizes)) {
        std::fprintf(stderr, "texsize erasure differs from std::regex\n");
        std::abort();
    }
}

} // namespace

// Only libFuzzer calls this: the translator's error lines would flood its output.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the stage and the dialect.
    const PresentShaderType type = (data[0] & 1) ? PresentWarpShader : PresentCompositeShader;
    const auto version = (data[0] & 2) ? Vx::GLSLGeneratorVersion::Version_120 : Vx::GLSLGeneratorVersion::Version_330;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    if (body.size() <= kRegexLimit)
        checkErasures(body);

    std::string program = body;
    if (!PresetShaderSource::WrapBody(type, program))
        return 0;

    // Keys in order and once each, as the engine's texture map gives them.
    std::map<std::string, PresetShaderSource::SamplerUniform> textures;
    auto bind = [&](const std::string& key, const std::string& texture, bool volume) {
        textures.emplace(key, PresetShaderSource::SamplerUniform{key, texture, volume});
    };
    for (const char* key : {"main", "fc_main", "pc_main", "fw_main", "pw_main"})
        bind(key, "main", false);
    for (const char* key : {"noise_lq", "noise_lq_lite", "noise_mq", "noise_hq"})
        bind(key, key, false);
    for (const char* key : {"noisevol_lq", "noisevol_hq"})
        bind(key, key, true);
    for (const std::string_view name : PresetShaderSource::SamplerNames(program)) {
        if (name.data() < program.data() || name.data() + name.size() > program.data() + program.size())
            std::abort();
        if (name.size() <= 255)
            bind(std::string(name), PresetShaderSource::IsRandomTextureName(std::string(name)) ? "picked" : "own",
                 false);
    }
    for (int level = 1; level <= PresetShaderSource::BlurLevels(program); ++level)
        bind("blur" + std::to_string(level), "blur" + std::to_string(level), false);
    std::vector<PresetShaderSource::SamplerUniform> samplers;
    for (const auto& entry : textures)
        samplers.push_back(entry.second);

    std::string glsl;
    std::string failure;
    const bool ok = PresetShaderSource::Translate(
        type, "fuzz.swrl", kHeader + std::string(PresetShaderSource::Defines(type)) + program,
        PresetShaderSource::UniformDeclarations(samplers), version, glsl, failure);
    if (ok == glsl.empty() || ok != failure.empty()) {
        std::fprintf(stderr, "a translation gives either GLSL or a failure report\n");
        std::abort();
    }
    return 0;
}
