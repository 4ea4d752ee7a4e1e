// Shared by the translator tests: reading the corpus files, and a preset body wrapped the
// way the renderer wraps it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
