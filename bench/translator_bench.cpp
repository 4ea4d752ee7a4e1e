// Shader translation of preset-like bodies (preprocess, parse, generate GLSL 330) against
// the reference pipeline doing the same job in the same run: glslangValidator HLSL to
// SPIR-V, then spirv-cross to GLSL 330, run as processes on the same texts. Also ours
// against Mesa compiling and linking what we produce, for those bodies and for a program
// of 20,000 macros and uses (a new text for Mesa each time, so that its cache cannot
// answer).
#include "Renderer/shader-translator/GLSLGenerator.hpp"
#include "Renderer/shader-translator/HLSLParser.hpp"
#include "Renderer/shader-translator/HLSLTree.hpp"

#include "support/Bench.hpp"
#include "support/GlContext.hpp"
#include "libLumora/Renderer/shader-translator/CorpusSupport.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The included file supplies the initialiser itself, so it must expand to string literals and
// nothing else.
const char* const kHeader =
#include "Renderer/PresetShaderHeader.inc"
    ;

// A preset body as the renderer prepares it: wrapped into the PS entry behind the header
// and the defines (the text the preprocessor gets), and after preprocessing with the
// body's own sampler declarations replaced by the engine's (the text the parser gets).
struct Body {
    std::string full;
    std::string prepared;
    // Selects the vertex shader whose outputs fit this body's inputs when the programs are linked.
    bool warp = false;
};

// The parser's result is not checked here. translate() preprocesses the same full text and does
// check, and main() stops if that fails for a body.
std::string preprocess(const std::string& source)
{
    Vx::Allocator allocator;
    Vx::HLSLTree tree(&allocator);
    Vx::HLSLParser parser(&allocator, &tree);
    std::string preprocessed;
    parser.ApplyPreprocessor("bench.fx", source.c_str(), source.size(), preprocessed);
    return preprocessed;
}

// Builds both texts of a Body. Sampler names are collected from the raw body, the old declarations
// are cut from the preprocessed text, and one uniform pair per name is put in front.
Body wrap(const std::string& body, bool warp)
{
    std::string wrapped;
    corpus::WrapPresetBody(body, warp, wrapped);
    // Names declared whether or not the body mentions them. Being a set, it gives each name one
    // declaration even when a body uses a sampler many times.
    std::set<std::string> samplers = {"main", "fc_main", "pc_main", "fw_main", "pw_main", "noise_lq", "noise_mq",
                                      "noise_hq", "noisevol_lq", "noisevol_hq", "blur1", "blur2", "blur3"};
    // The 8 is the length of "sampler_". In "tex2D(sampler_main, uv)" the name runs up to the
    // comma, giving "main". A name that reaches the end of the text with no delimiter is not
    // added.
    for (size_t at = body.find("sampler_"); at != std::string::npos; at = body.find("sampler_", at + 8)) {
        size_t end = body.find_first_of("\n\r ),;", at + 8);
        if (end != std::string::npos) samplers.insert(body.substr(at + 8, end - at - 8));
    }
    Body result;
    result.warp = warp;
    result.full = kHeader + wrapped;
    std::string edited = preprocess(result.full);
    // The first pattern wants whitespace or a parenthesis straight after the type name, so a use
    // such as sampler_main is left alone.
    for (const char* pattern : {"sampler(2D|3D|)(\\s+|\\().*", "float4\\s+texsize_.*"}) {
        std::smatch match;
        // Each pass removes one match and searches again from the start. The text shrinks every
        // time, so the loop ends when nothing matches.
        while (std::regex_search(edited, match, std::regex(pattern)))
            edited.erase(static_cast<size_t>(match.position(0)), static_cast<size_t>(match.length(0)));
    }
    std::string declarations;
    // The noisevol prefix marks volume textures: noisevol_lq becomes a sampler3D, noise_lq a
    // sampler2D, and each gets a float4 texsize_ companion.
    for (const std::string& name : samplers)
        declarations += std::string("uniform ") + (name.rfind("noisevol", 0) == 0 ? "sampler3D" : "sampler2D") +
                        " sampler_" + name + ";\nuniform float4 texsize_" + name + ";\n";
    // The declarations go first because the code that follows refers to them.
    result.prepared = declarations + edited;
    return result;
}

// Preprocesses the full text, then parses the prepared one (the renderer's edits between
// the two are not the translator's work) and generates GLSL 330.
bool translate(const Body& body, std::string* glsl)
{
    // The tree and the parser work from this allocator, so it is declared before them and
    // destroyed after them.
    Vx::Allocator allocator;
    Vx::HLSLTree tree(&allocator);
    Vx::HLSLParser parser(&allocator, &tree);
    std::string preprocessed;
    if (!parser.ApplyPreprocessor("bench.fx", body.full.c_str(), body.full.size(), preprocessed)) return false;
    // The preprocessed text is not parsed, so it is marked as used to keep its cost in the timing.
    bench::keep(preprocessed.c_str());
    if (!parser.Parse("bench.fx", body.prepared.c_str(), body.prepared.size())) return false;
    Vx::GLSLGenerator generator;
    if (!generator.Generate(&tree, Vx::GLSLGenerator::Target_FragmentShader, Vx::GLSLGenerator::Version_330, "PS", {}))
        return false;
    // Copied into the caller's string because the generator is local to this call. Timed runs pass
    // null and skip the copy.
    if (glsl != nullptr) *glsl = generator.GetResult();
    bench::keep(generator.GetResult());
    return true;
}

// Both variants exist so that each translated fragment shader can link: the types of outputs and
// inputs with the same name must agree between stages. Nothing is drawn with them.
std::string vertexShader(bool warp)
{
    std::string text = "#version 330\nlayout(location = 0) in vec2 vertex_position;\n"
                       "layout(location = 1) in vec4 vertex_color;\nlayout(location = 2) in vec2 vertex_texture;\n";
    // The warp variant hands over frag_TEXCOORD0 as a vec4, with the transformed position in its
    // last two components.
    if (warp)
        return text + "uniform mat4 vertex_transformation;\nout vec4 frag_COLOR;\nout vec4 frag_TEXCOORD0;\n"
                      "out vec2 frag_TEXCOORD1;\nvoid main() { vec4 p = vertex_transformation * "
                      "vec4(vertex_position, 0.0, 1.0); gl_Position = p; frag_COLOR = vertex_color; "
                      "frag_TEXCOORD0 = vec4(vertex_texture, p.xy); frag_TEXCOORD1 = vec2(0.0); }\n";
    // The other variant passes positions through unchanged, declares frag_TEXCOORD0 as a vec2 and
    // fills frag_TEXCOORD1 from an extra attribute.
    return text + "layout(location = 3) in vec2 vertex_rad_ang;\nout vec4 frag_COLOR;\nout vec2 frag_TEXCOORD0;\n"
                  "out vec2 frag_TEXCOORD1;\nvoid main() { gl_Position = vec4(vertex_position, 0.0, 1.0); "
                  "frag_COLOR = vertex_color; frag_TEXCOORD0 = vertex_texture; frag_TEXCOORD1 = vertex_rad_ang; }\n";
}

// 20,000 #defines, each used once in the entry.
std::string macroHeavyProgram()
{
    const int n = 20000;
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "#define PRESET_SHADER_CONSTANT_" + std::to_string(i) + " " + std::to_string(i % 97) + ".5\n";
    text += "float4 PS(float2 uv : TEXCOORD0) : COLOR\n{\n    float x = uv.x;\n";
    for (int i = 0; i < n; ++i)
        text += "    x = x * 0.5 + PRESET_SHADER_CONSTANT_" + std::to_string(i) + ";\n";
    text += "    return float4(x, 0, 0, 1);\n}\n";
    return text;
}

bool translateWhole(const std::string& text, std::string* glsl)
{
    Vx::Allocator allocator;
    Vx::HLSLTree tree(&allocator);
    Vx::HLSLParser parser(&allocator, &tree);
    std::string preprocessed;
    if (!parser.ApplyPreprocessor("bench.fx", text.c_str(), text.size(), preprocessed)) return false;
    if (!parser.Parse("bench.fx", preprocessed.c_str(), preprocessed.size())) return false;
    Vx::GLSLGenerator generator;
    if (!generator.Generate(&tree, Vx::GLSLGenerator::Target_FragmentShader, Vx::GLSLGenerator::Version_330, "PS", {}))
        return false;
    if (glsl != nullptr) *glsl = generator.GetResult();
    bench::keep(generator.GetResult());
    return true;
}

} // namespace

int main()
{
    // The run's own shader cache, removed at the end: no text of an earlier run is found
    // in it, and the user's cache does not fill with this run's texts.
    const std::filesystem::path cache = std::filesystem::temp_directory_path() / "lumora_translator_bench_cache";
    std::filesystem::remove_all(cache);
    setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), 1);
    std::filesystem::path presets = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "data" /
                                    "shader-translator" / "presets";
    std::vector<Body> sources;
    for (const auto& entry : std::filesystem::directory_iterator(presets)) {
        bool warp = entry.path().filename().string().rfind("warp", 0) == 0;
        sources.push_back(wrap(corpus::ReadFile(entry.path()), warp));
    }
    if (sources.empty()) {
        std::fprintf(stderr, "no preset bodies in %s\n", presets.c_str());
        return 1;
    }
    std::vector<std::string> glsl(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!translate(sources[i], &glsl[i])) {
            std::fprintf(stderr, "\ntranslation failed for body %zu\n", i);
            return 1;
        }
    }

    const double ours = bench::secondsPerCall([&] {
                            for (const Body& source : sources) translate(source, nullptr);
                        }) /
                        static_cast<double>(sources.size());

    // The reference pipeline on the texts our parser gets, files written beforehand.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "lumora_translator_bench";
    std::filesystem::create_directories(dir);
    std::vector<std::string> commands;
    for (size_t i = 0; i < sources.size(); ++i) {
        std::filesystem::path hlsl = dir / ("body" + std::to_string(i) + ".hlsl");
        std::ofstream(hlsl, std::ios::binary) << sources[i].prepared;
        std::string spv = (dir / ("body" + std::to_string(i) + ".spv")).string();
        std::string out = (dir / ("body" + std::to_string(i) + ".glsl")).string();
        commands.push_back("glslangValidator -D -V -S frag -e PS --auto-map-bindings --auto-map-locations -o " + spv +
                           " " + hlsl.string() + " >/dev/null 2>&1 && spirv-cross --version 330 --no-es " + spv +
                           " --output " + out + " >/dev/null 2>&1");
    }
    // Both sides time the bodies the reference pipeline accepts (glslang's HLSL front end
    // rejects a few that are valid for ours).
    std::vector<std::string> accepted;
    std::vector<Body> both;
    for (size_t i = 0; i < commands.size(); ++i) {
        if (std::system(commands[i].c_str()) == 0) {
            accepted.push_back(commands[i]);
            both.push_back(sources[i]);
        }
    }
    std::printf("reference pipeline accepts %zu of %zu bodies\n", accepted.size(), commands.size());
    if (accepted.empty()) return 1;
    commands = accepted;
    const double oursSame = bench::secondsPerCall([&] {
                                for (const Body& source : both) translate(source, nullptr);
                            }) /
                            static_cast<double>(both.size());
    double reference = 1e30;
    for (int round = 0; round < 3; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (const std::string& command : commands)
            if (std::system(command.c_str()) != 0) return 1;
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        reference = std::min(reference, seconds / static_cast<double>(commands.size()));
    }
    bench::figure("translate a preset shader to GLSL 330 (preprocess + parse + generate)",
                  "glslangValidator HLSL->SPIR-V + spirv-cross -> GLSL 330", oursSame, reference,
                  "ours >= 10x faster: ratio <= 0.1x");

    lumora::test::GlContext context(lumora::test::GlProfile::Core33, 64, 64);
    std::vector<std::string> vertex = {vertexShader(false), vertexShader(true)};
    const double mesa = bench::secondsPerCall(
                            [&] {
                                for (size_t i = 0; i < glsl.size(); ++i) {
                                    std::string log;
                                    GLuint program = lumora::test::buildProgram(vertex[sources[i].warp ? 1 : 0].c_str(),
                                                                                glsl[i].c_str(), &log);
                                    glDeleteProgram(program);
                                }
                            },
                            0.2, 3) /
                        static_cast<double>(glsl.size());
    bench::figure("translate a preset shader to GLSL 330", "Mesa compiling and linking the result", ours, mesa);

    const std::string heavy = macroHeavyProgram();
    std::string heavyGlsl;
    if (!translateWhole(heavy, &heavyGlsl)) {
        std::fprintf(stderr, "the macro-heavy program does not translate\n");
        return 1;
    }
    const double heavyOurs = bench::secondsPerCall([&] { translateWhole(heavy, nullptr); }, 0.2, 5);
    // A comment after the version line makes every text new to Mesa's shader cache.
    const size_t versionEnd = heavyGlsl.find('\n') + 1;
    int compiles = 0;
    const double heavyMesa = bench::secondsPerCall(
        [&] {
            std::string text = heavyGlsl;
            text.insert(versionEnd, "// " + std::to_string(compiles++) + "\n");
            std::string log;
            GLuint program = lumora::test::buildProgram(vertex[0].c_str(), text.c_str(), &log);
            if (program == 0) std::fprintf(stderr, "%s\n", log.c_str());
            glDeleteProgram(program);
        },
        0.2, 3);
    bench::figure("translate 20,000 macros and their uses to GLSL 330", "Mesa compiling and linking the result",
                  heavyOurs, heavyMesa, "ratio <= 1x");
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(cache);
    return 0;
}
