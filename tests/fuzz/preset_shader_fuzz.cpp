// Fuzzes the text half of preset shader preparation with arbitrary bodies: wrapping,
// sampler names, blur levels, the engine's declarations and the translation behind the
// renderer's header (no GL: every texture a name could resolve to is declared). Besides
// crashes, hangs and leaks it checks that sampler names lie inside the body, that the
// wrapped lines map onto the body's in order and, on short texts, that both erasures give
// exactly what a plain reading of their rule gives.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Renderer/PresetShaderSource.hpp"
#include "preset_shader_erasure_reference.hpp"

namespace {

const char* const kHeader =
#include "Renderer/PresetShaderHeader.inc"
    ;

// The reference restarts after every erasure: only short texts are compared with it.
const size_t kReferenceLimit = 512;

void checkErasures(const std::string& text)
{
    std::string ours = text;
    PresetShaderSource::EraseSamplerDeclarations(ours);
    const std::string expected = erasureref::EraseSamplers(text);
    if (ours != expected) {
        std::fprintf(stderr, "sampler erasure differs from the reference\n");
        std::abort();
    }
    PresetShaderSource::EraseTexsizeDeclarations(ours);
    if (ours != erasureref::EraseTexsizes(expected)) {
        std::fprintf(stderr, "texsize erasure differs from the reference\n");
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
    if (body.size() <= kReferenceLimit)
        checkErasures(body);

    std::string program = body;
    std::vector<int> bodyLines;
    if (!PresetShaderSource::WrapBody(type, program, &bodyLines))
        return 0;
    // Every wrapped line names a body line, in order, from the first to the last.
    const int lastLine = static_cast<int>(std::count(body.begin(), body.end(), '\n')) + 1;
    if (bodyLines.size() != static_cast<size_t>(std::count(program.begin(), program.end(), '\n')) + 1 ||
        bodyLines.front() != 1 || bodyLines.back() != lastLine ||
        !std::is_sorted(bodyLines.begin(), bodyLines.end())) {
        std::fprintf(stderr, "the wrapped body's lines do not follow the body's\n");
        std::abort();
    }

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
    const std::string prefix = kHeader + std::string(PresetShaderSource::Defines(type));
    const bool ok = PresetShaderSource::Translate(type, "fuzz.swrl", prefix + program,
                                                  PresetShaderSource::UniformDeclarations(samplers), version, glsl,
                                                  failure, PresetShaderSource::SourceLines(prefix, bodyLines));
    if (ok == glsl.empty() || ok != failure.empty()) {
        std::fprintf(stderr, "a translation gives either GLSL or a failure report\n");
        std::abort();
    }
    return 0;
}
