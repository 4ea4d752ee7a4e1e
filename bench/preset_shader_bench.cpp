// Preset shader preparation on a preset change: the shader engine's work on each body of
// the test corpus (sampler scan and texture resolution, preprocessing, the erasures,
// parsing and generating GLSL) against Mesa compiling and linking the program it gives,
// measured in the same run on the same bodies. Mesa keeps a shader cache keyed by the
// source text: a new text (a preset shown for the first time) is compiled in full, a
// text it has seen is mostly looked up. Both are measured; a comment line makes each
// text new.
#include "Renderer/BeatDetect.hpp"
#include "Renderer/ShaderEngine.hpp"
#include "Renderer/StaticGlShaders.hpp"
#include "Renderer/TextureManager.hpp"

#include "support/Bench.hpp"
#include "support/GlContext.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Body {
    PresentShaderType type;
    Shader shader;
    std::string name;
    std::string glsl;
};

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int main()
{
    const std::filesystem::path corpus =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "data" / "preset-shaders";
    const std::string folder = (std::filesystem::temp_directory_path() / "lumora_preset_shader_bench").string();
    std::filesystem::create_directories(folder);
    // The many new texts go to a shader cache of this run's own, removed at the end.
    setenv("MESA_SHADER_CACHE_DIR", (folder + "/shader-cache").c_str(), 1);
    lumora::test::GlContext context(lumora::test::GlProfile::Core33, 64, 64);
    TextureManager manager(folder, 512, 512, folder);
    BeatDetect beat(nullptr);
    ShaderEngine engine;
    engine.setParams(512, 512, &beat, &manager);
    engine.reset();

    std::vector<Body> bodies;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        Body body;
        body.name = entry.path().filename().string();
        body.type = body.name.rfind("warp_", 0) == 0 ? PresentWarpShader : PresentCompositeShader;
        body.shader.programSource = readFile(entry.path());
        bodies.push_back(std::move(body));
    }
    std::sort(bodies.begin(), bodies.end(), [](const Body& a, const Body& b) { return a.name < b.name; });
    for (Body& body : bodies) {
        if (!engine.translatePresetShader(body.type, body.shader, body.name, body.glsl)) {
            std::fprintf(stderr, "%s does not translate\n", body.name.c_str());
            return 1;
        }
    }
    if (bodies.empty()) {
        std::fprintf(stderr, "no preset bodies in %s\n", corpus.c_str());
        return 1;
    }

    const double prepare = bench::secondsPerCall([&] {
                               for (Body& body : bodies) {
                                   engine.translatePresetShader(body.type, body.shader, body.name, body.glsl);
                                   bench::keep(body.glsl.data());
                               }
                           }) /
                           static_cast<double>(bodies.size());

    const auto shaders = StaticGlShaders::Get();
    const std::string warpVertex = shaders->GetPresetWarpVertexShader();
    const std::string compVertex = shaders->GetPresetCompVertexShader();
    auto compileAll = [&](bool newTexts) {
        static int variant = 0;
        for (const Body& body : bodies) {
            const std::string text = newTexts ? body.glsl + "// " + std::to_string(++variant) + "\n" : body.glsl;
            const GLuint program = ShaderEngine::CompileShaderProgram(
                body.type == PresentWarpShader ? warpVertex : compVertex, text, "bench");
            glDeleteProgram(program);
        }
    };
    const double mesaNew = bench::secondsPerCall([&] { compileAll(true); }, 0.2, 3) / static_cast<double>(bodies.size());
    const double mesaSeen =
        bench::secondsPerCall([&] { compileAll(false); }, 0.2, 3) / static_cast<double>(bodies.size());
    bench::figure("prepare a preset shader (scan, resolve, preprocess, erase, parse, generate GLSL 330)",
                  "Mesa compiling and linking the result, new text", prepare, mesaNew, "ratio <= 1x");
    bench::figure("prepare a preset shader", "Mesa compiling and linking the result, text in its shader cache",
                  prepare, mesaSeen);
    std::filesystem::remove_all(folder);
    return 0;
}
