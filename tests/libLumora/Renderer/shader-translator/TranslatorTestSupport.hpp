// Shared by the generator tests: translate HLSL to GLSL, wrap preset bodies the way the
// renderer does, the renderer's vertex-shader interface, and the reference compilers.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Renderer/shader-translator/GLSLGenerator.hpp"
#include "Renderer/shader-translator/HLSLParser.hpp"
#include "Renderer/shader-translator/HLSLTree.hpp"
#include "CorpusSupport.hpp"

namespace translatortest {

using Version = Vx::GLSLGenerator::Version;

inline const char* VersionName(Version version)
{
    switch (version) {
    case Vx::GLSLGenerator::Version_110: return "110";
    case Vx::GLSLGenerator::Version_120: return "120";
    case Vx::GLSLGenerator::Version_140: return "140";
    case Vx::GLSLGenerator::Version_150: return "150";
    case Vx::GLSLGenerator::Version_330: return "330";
    case Vx::GLSLGenerator::Version_100_ES: return "100es";
    case Vx::GLSLGenerator::Version_300_ES: return "300es";
    }
    return "?";
}

inline const Version kAllVersions[] = {Vx::GLSLGenerator::Version_110,    Vx::GLSLGenerator::Version_120,
                                       Vx::GLSLGenerator::Version_140,    Vx::GLSLGenerator::Version_150,
                                       Vx::GLSLGenerator::Version_330,    Vx::GLSLGenerator::Version_100_ES,
                                       Vx::GLSLGenerator::Version_300_ES};

struct Translation {
    bool parsed = false;
    bool ok = false;
    std::string glsl;
    std::string printed; // what the parser and the generator wrote on stdout
};

// Parses (already preprocessed) HLSL and generates GLSL.
inline Translation Translate(const std::string& hlsl, Version version,
                             Vx::GLSLGenerator::Target target = Vx::GLSLGenerator::Target_FragmentShader,
                             const char* entry = "PS", Vx::GLSLGenerator::Options options = {},
                             const std::function<void(Vx::HLSLTree*)>& rewrite = nullptr)
{
    Translation result;
    Vx::Allocator allocator;
    Vx::HLSLTree tree(&allocator);
    Vx::HLSLParser parser(&allocator, &tree);
    testing::internal::CaptureStdout();
    result.parsed = parser.Parse("test.fx", hlsl.c_str(), hlsl.size());
    if (result.parsed) {
        if (rewrite) rewrite(&tree);
        Vx::GLSLGenerator generator;
        result.ok = generator.Generate(&tree, target, version, entry, options);
        result.glsl = generator.GetResult();
    }
    result.printed = testing::internal::GetCapturedStdout();
    return result;
}

using corpus::ReadFile;

inline std::string DataPath(const std::string& relative) { return std::string(LUMORA_TEST_DATA) + "/" + relative; }

// The preprocessor's result for text; false (reported) when it fails.
inline bool Preprocess(const std::string& text, std::string& out)
{
    Vx::Allocator allocator;
    Vx::HLSLTree tree(&allocator);
    Vx::HLSLParser parser(&allocator, &tree);
    testing::internal::CaptureStdout();
    bool ok = parser.ApplyPreprocessor("body.fx", text.c_str(), text.size(), out);
    std::string printed = testing::internal::GetCapturedStdout();
    if (!ok) ADD_FAILURE() << "preprocessing failed: " << printed;
    return ok;
}

// A preset body prepared as the renderer prepares it (with its own functions): wrapped
// into the PS entry, the header and defines put in front, preprocessed, the body's own
// sampler and texsize declarations replaced by declarations of every texture it can name.
inline bool PrepareShaderBody(const std::string& body, bool warp, std::string& out)
{
    const PresentShaderType type = warp ? PresentWarpShader : PresentCompositeShader;
    std::string program = body;
    if (!PresetShaderSource::WrapBody(type, program)) return false;
    std::string full = ReadFile(DataPath("shader-translator/preset_header.hlsl")) + PresetShaderSource::Defines(type) + program;
    std::string preprocessed;
    if (!Preprocess(full, preprocessed)) return false;
    PresetShaderSource::EraseSamplerDeclarations(preprocessed);
    PresetShaderSource::EraseTexsizeDeclarations(preprocessed);
    out = PresetShaderSource::UniformDeclarations(corpus::PresetSamplers(program)) + preprocessed;
    return true;
}

// The renderer's vertex shaders for preset programs: the warp one writes a vec4
// frag_TEXCOORD0 (uv and the original position), the composite one a vec2.
inline std::string PresetVertexShader(Version version, bool warp)
{
    bool legacy = version == Vx::GLSLGenerator::Version_110 || version == Vx::GLSLGenerator::Version_120 ||
                  version == Vx::GLSLGenerator::Version_100_ES;
    std::string header;
    switch (version) {
    case Vx::GLSLGenerator::Version_110: header = "#version 110\n"; break;
    case Vx::GLSLGenerator::Version_120: header = "#version 120\n"; break;
    case Vx::GLSLGenerator::Version_140: header = "#version 140\n"; break;
    case Vx::GLSLGenerator::Version_150: header = "#version 150\n"; break;
    case Vx::GLSLGenerator::Version_330: header = "#version 330\n"; break;
    case Vx::GLSLGenerator::Version_100_ES: header = "#version 100\n"; break;
    case Vx::GLSLGenerator::Version_300_ES: header = "#version 300 es\n"; break;
    }
    std::string in = legacy ? "attribute " : "in ";
    std::string out = legacy ? "varying " : "out ";
    auto location = [&](int n) {
        return (version == Vx::GLSLGenerator::Version_330 || version == Vx::GLSLGenerator::Version_300_ES)
                   ? "layout(location = " + std::to_string(n) + ") "
                   : std::string();
    };
    std::string text = header;
    text += location(0) + in + "vec2 vertex_position;\n";
    text += location(1) + in + "vec4 vertex_color;\n";
    text += location(2) + in + "vec2 vertex_texture;\n";
    if (warp) {
        text += "uniform mat4 vertex_transformation;\n";
        text += out + "vec4 frag_COLOR;\n" + out + "vec4 frag_TEXCOORD0;\n" + out + "vec2 frag_TEXCOORD1;\n";
        text += "void main() {\n"
                "    vec4 position = vertex_transformation * vec4(vertex_position, 0.0, 1.0);\n"
                "    gl_Position = position;\n"
                "    frag_COLOR = vertex_color;\n"
                "    frag_TEXCOORD0.xy = vertex_texture;\n"
                "    frag_TEXCOORD0.zw = position.xy;\n"
                "    frag_TEXCOORD1 = vec2(0.0, 0.0);\n"
                "}\n";
    } else {
        text += location(3) + in + "vec2 vertex_rad_ang;\n";
        text += out + "vec4 frag_COLOR;\n" + out + "vec2 frag_TEXCOORD0;\n" + out + "vec2 frag_TEXCOORD1;\n";
        text += "void main() {\n"
                "    gl_Position = vec4(vertex_position, 0.0, 1.0);\n"
                "    frag_COLOR = vertex_color;\n"
                "    frag_TEXCOORD0 = vertex_texture;\n"
                "    frag_TEXCOORD1 = vertex_rad_ang;\n"
                "}\n";
    }
    return text;
}

// One program of the translator corpus: a focused program (corpus/) or a preset body
// (presets/) prepared as the renderer prepares it, preprocessed and ready to parse.
struct CorpusProgram {
    std::string file;   // name in its folder
    std::string source; // the file as written
    std::string hlsl;   // ready to parse
    bool warp;          // a warp body (file name starting "warp"); else composite
};

inline std::vector<std::string> ListHlsl(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".hlsl") == 0) names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<CorpusProgram> LoadCorpus()
{
    std::vector<CorpusProgram> corpus;
    std::string focused = DataPath("shader-translator/corpus");
    for (const std::string& name : ListHlsl(focused)) {
        CorpusProgram program{name, ReadFile(focused + "/" + name), "", false};
        EXPECT_TRUE(Preprocess(program.source, program.hlsl)) << name;
        corpus.push_back(program);
    }
    std::string presets = DataPath("shader-translator/presets");
    for (const std::string& name : ListHlsl(presets)) {
        CorpusProgram program{name, ReadFile(presets + "/" + name), "", name.rfind("warp", 0) == 0};
        EXPECT_TRUE(PrepareShaderBody(program.source, program.warp, program.hlsl)) << name;
        corpus.push_back(program);
    }
    return corpus;
}

// Whether tests/data/shader-translator/expected_failures.txt lists file for version.
inline bool ExpectedToFail(Version version, const std::string& file)
{
    std::istringstream lines(ReadFile(DataPath("shader-translator/expected_failures.txt")));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string v, f;
        words >> v >> f;
        if (v == VersionName(version) && f == file) return true;
    }
    return false;
}

// glslangValidator in GLSL mode on one stage; the log in *log.
inline bool GlslangAccepts(const std::string& glsl, const char* stage, std::string* log)
{
    char path[] = "/tmp/lumora_glslXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return false;
    ssize_t written = write(fd, glsl.data(), glsl.size());
    close(fd);
    if (written != static_cast<ssize_t>(glsl.size())) return false;
    std::string command = std::string("glslangValidator -S ") + stage + " " + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    while (pipe != nullptr && fgets(buffer, sizeof(buffer), pipe) != nullptr) output += buffer;
    int status = pipe != nullptr ? pclose(pipe) : -1;
    unlink(path);
    if (log != nullptr) *log = output;
    return status == 0;
}

// Compares text with a reference file; LUMORA_UPDATE_GOLDEN=1 rewrites the reference.
inline void ExpectGolden(const std::string& name, const std::string& text)
{
    std::string path = DataPath("shader-translator/golden/" + name);
    if (std::getenv("LUMORA_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "missing reference " << path << " (run with LUMORA_UPDATE_GOLDEN=1)";
    EXPECT_EQ(ReadFile(path), text) << "reference " << path;
}

} // namespace translatortest
