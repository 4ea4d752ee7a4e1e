// Shared by the translator tests and fuzz targets: reading the corpus files, and a preset
// body wrapped and prepared the way the renderer does it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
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

// The renderer's edit between preprocessing and parsing: the body's own sampler and
// texsize declarations (to the end of their line, line feeds kept) give way to uniform
// declarations of every texture the body can name, put in front.
inline std::string ReplaceSamplerDeclarations(const std::string& body, const std::string& preprocessed)
{
    std::set<std::string> samplers = {"main",     "fc_main",       "pc_main",  "fw_main",  "pw_main",
                                      "noise_lq", "noise_lq_lite", "noise_mq", "noise_hq", "noisevol_lq",
                                      "noisevol_hq", "blur1",      "blur2",    "blur3"};
    for (size_t at = body.find("sampler_"); at != std::string::npos; at = body.find("sampler_", at + 8)) {
        size_t end = body.find_first_of("\n\r ),;", at + 8);
        if (end == std::string::npos) continue;
        samplers.insert(body.substr(at + 8, end - at - 8));
    }
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::string edited = preprocessed;
    for (size_t at = 0; at < edited.size(); ++at) {
        if (at > 0 && isWord(edited[at - 1])) continue;
        size_t after = 0;
        for (const char* word : {"sampler2D", "sampler3D", "sampler"}) {
            size_t n = std::char_traits<char>::length(word);
            if (edited.compare(at, n, word) == 0) {
                after = at + n;
                break;
            }
        }
        bool sampler = after > 0 && after < edited.size() && (std::isspace(static_cast<unsigned char>(edited[after])) ||
                                                               edited[after] == '(');
        bool texsize = false;
        if (!sampler && edited.compare(at, 6, "float4") == 0) {
            size_t name = edited.find_first_not_of(" \t\r\n", at + 6);
            texsize = name != at + 6 && name != std::string::npos && edited.compare(name, 8, "texsize_") == 0;
        }
        if (!sampler && !texsize) continue;
        size_t end = edited.find('\n', at);
        edited.erase(at, (end == std::string::npos ? edited.size() : end) - at);
    }
    std::string declarations;
    for (const std::string& name : samplers) {
        bool volume = name.rfind("noisevol", 0) == 0;
        declarations += std::string("uniform ") + (volume ? "sampler3D" : "sampler2D") + " sampler_" + name + ";\n";
    }
    for (const std::string& name : samplers) declarations += "uniform float4 texsize_" + name + ";\n";
    return declarations + edited;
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
