// Shared by the translator tests and fuzz targets: reading the corpus files, and a preset
// body wrapped and prepared the way the renderer does it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Renderer/PresetShaderSource.hpp"

namespace corpus {

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The body's shader_body becomes the PS entry (the warp entry takes a float4 uv with the
// original position, the composite one a float2 uv), ret is declared at its opening brace
// and written out at its closing one, and the defines naming the inputs go in front.
// False when the body has no closing brace, no shader_body or no brace after it.
inline bool WrapPresetBody(std::string body, bool warp, std::string& out)
{
    size_t last = body.rfind('}');
    if (last == std::string::npos) return false;
    body.replace(last, 1, "_return_value = float4(ret.xyz, 1.0);\n}\n");
    size_t entry = body.find("shader_body");
    if (entry == std::string::npos) return false;
    body.replace(entry, 11,
                 warp ? "void PS(float4 _vDiffuse : COLOR, float4 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out "
                        "float4 _return_value : COLOR)\n"
                      : "void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out "
                        "float4 _return_value : COLOR)\n");
    size_t brace = body.find('{', entry);
    if (brace == std::string::npos) return false;
    body.replace(brace, 1, "{\nfloat3 ret = 0;\n");
    std::string defines = warp ? "#define rad _rad_ang.x\n#define ang _rad_ang.y\n#define uv _uv.xy\n#define uv_orig _uv.zw\n"
                               : "#define rad _rad_ang.x\n#define ang _rad_ang.y\n#define uv _uv.xy\n#define uv_orig "
                                 "_uv.xy\n#define hue_shader _vDiffuse.xyz\n";
    out = defines + body;
    return true;
}

// The samplers the renderer declares for a wrapped body, in key order: the ones it always
// binds, every sampler_ name of the body, the blur levels (noisevol names are 3D).
inline std::vector<PresetShaderSource::SamplerUniform> PresetSamplers(const std::string& program)
{
    std::map<std::string, PresetShaderSource::SamplerUniform> samplers;
    auto add = [&](const std::string& key) {
        samplers[key] = PresetShaderSource::SamplerUniform{key, key, key.rfind("noisevol", 0) == 0};
    };
    for (const char* key : {"main", "fc_main", "pc_main", "fw_main", "pw_main", "noise_lq", "noise_lq_lite", "noise_mq",
                            "noise_hq", "noisevol_lq", "noisevol_hq", "blur1", "blur2", "blur3"})
        add(key);
    for (std::string_view name : PresetShaderSource::SamplerNames(program)) add(std::string(name));
    std::vector<PresetShaderSource::SamplerUniform> list;
    for (const auto& entry : samplers) list.push_back(entry.second);
    return list;
}

// A body as above with the header in front; which entry it takes follows its first line
// ("// warp" marks a warp body).
inline std::string WrapPresetBodyWithHeader(const std::string& header, const std::string& body)
{
    std::string wrapped;
    if (!WrapPresetBody(body, body.rfind("// warp", 0) == 0, wrapped)) {
        ADD_FAILURE() << "not a preset body (no shader_body or braces)";
        return header + body;
    }
    return header + wrapped;
}

} // namespace corpus
