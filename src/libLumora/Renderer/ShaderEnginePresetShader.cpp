// Preset shader compilation: the preset's HLSL body is wrapped into the PS entry, the
// textures it names are resolved through the texture manager, the blur levels it reads
// are switched on, and the text goes through the translator (PresetShaderSource) before
// it is compiled with the built-in warp or composite vertex shader.
#include "Renderer/ShaderEngine.hpp"

#include "Renderer/PresetShaderSource.hpp"
#include "PrintableText.hpp"
#include "Renderer/StaticGlShaders.hpp"
#include "Renderer/TextureManager.hpp"

#include <cstdio>
#include <string_view>

namespace {

// Longer names are no texture or file name, and looking them up would only copy them:
// the text of a hostile body can nest thousands of such names inside each other.
const size_t kMaxTextureNameLength = 255;

// Textures every preset shader can sample, whether or not its body names them.
struct AlwaysBound {
    const char* key;
    const char* texture;
    GLint wrap;
    GLint filter;
};

const AlwaysBound kAlwaysBound[] = {
    {"main", "main", GL_REPEAT, GL_LINEAR},
    {"fc_main", "main", GL_CLAMP_TO_EDGE, GL_LINEAR},
    {"pc_main", "main", GL_CLAMP_TO_EDGE, GL_NEAREST},
    {"fw_main", "main", GL_REPEAT, GL_LINEAR},
    {"pw_main", "main", GL_REPEAT, GL_NEAREST},
    {"noise_lq", "noise_lq", GL_CLAMP_TO_EDGE, GL_LINEAR},
    {"noise_lq_lite", "noise_lq_lite", GL_CLAMP_TO_EDGE, GL_LINEAR},
    {"noise_mq", "noise_mq", GL_CLAMP_TO_EDGE, GL_LINEAR},
    {"noise_hq", "noise_hq", GL_CLAMP_TO_EDGE, GL_LINEAR},
    {"noisevol_lq", "noisevol_lq", GL_CLAMP_TO_EDGE, GL_LINEAR},
    {"noisevol_hq", "noisevol_hq", GL_CLAMP_TO_EDGE, GL_LINEAR},
};

// One sampler name of the body: a registered texture, a random user texture, or an image
// of the preset folder (the texture manager decides which names may become file names).
TextureSamplerDesc resolveSamplerName(TextureManager& textures, const std::string& name)
{
    TextureSamplerDesc result = textures.getTexture(name, GL_REPEAT, GL_LINEAR);
    if (result.first)
        return result;
    if (PresetShaderSource::IsRandomTextureName(name))
        return textures.getRandomTextureName(name);
    return textures.tryLoadingTexture(name);
}

void reportUnresolved(std::string_view name)
{
    std::string message = "Texture loading error for: ";
    message += printableText(name.substr(0, kMaxTextureNameLength));
    if (name.size() > kMaxTextureNameLength)
        message += "...";
    message += "\n";
    std::fwrite(message.data(), 1, message.size(), stderr);
}

} // namespace

bool ShaderEngine::translatePresetShader(PresentShaderType shaderType, Shader& shader,
                                         const std::string& shaderFilename, std::string& glsl)
{
    std::string program = shader.programSource;
    // Without the texture manager of setParams nothing can be bound: the stage falls back.
    if (program.empty() || textureManager == nullptr)
        return false;
    std::vector<int> bodyLines;
    if (!PresetShaderSource::WrapBody(shaderType, program, &bodyLines))
        return false;

    shader.textures.clear();
    forgetLocations(); // texture units were found for the old entries
    for (const AlwaysBound& bound : kAlwaysBound)
        shader.textures[bound.key] = textureManager->getTexture(bound.texture, bound.wrap, bound.filter);

    for (const std::string_view name : PresetShaderSource::SamplerNames(program)) {
        if (name.size() <= kMaxTextureNameLength) {
            const std::string key(name);
            const TextureSamplerDesc result = resolveSamplerName(*textureManager, key);
            if (result.first) {
                shader.textures.emplace(key, result); // the first entry of a name wins
                continue;
            }
        }
        reportUnresolved(name);
    }
    textureManager->clearRandomTextures();

    // The flags only go up here: loadPresetShaders clears them before the warp and the
    // composite shader of one preset add theirs.
    const int blurLevels = PresetShaderSource::BlurLevels(program);
    static const char* const kBlurNames[3] = {"blur1", "blur2", "blur3"};
    bool* const flags[3] = {&blur1_enabled, &blur2_enabled, &blur3_enabled};
    for (int level = blurLevels; level >= 1; --level) {
        *flags[level - 1] = true;
        shader.textures[kBlurNames[level - 1]] =
            textureManager->getTexture(kBlurNames[level - 1], GL_CLAMP_TO_EDGE, GL_LINEAR);
    }

    const auto shaders = StaticGlShaders::Get();
    const std::string prefix = shaders->GetPresetShaderHeader() + PresetShaderSource::Defines(shaderType);
    const std::string fullSource = prefix + program;

    std::vector<PresetShaderSource::SamplerUniform> samplers;
    for (const auto& entry : shader.textures) {
        const Texture* texture = entry.second.first;
        if (texture != nullptr)
            samplers.push_back({entry.first, texture->name, texture->type == GL_TEXTURE_3D});
    }
    std::string failure;
    if (PresetShaderSource::Translate(shaderType, shaderFilename, fullSource,
                                      PresetShaderSource::UniformDeclarations(samplers),
                                      shaders->GetGlslGeneratorVersion(), glsl, failure,
                                      PresetShaderSource::SourceLines(prefix, bodyLines)))
        return true;
    failure = printableText(failure, LineBreaks::Keep); // holds the preset's own text
    std::fwrite(failure.data(), 1, failure.size(), stderr);
    return false;
}

GLuint ShaderEngine::compilePresetShader(PresentShaderType shaderType, Shader& shader,
                                         const std::string& shaderFilename)
{
    std::string glsl;
    if (!translatePresetShader(shaderType, shader, shaderFilename, glsl))
        return 0;

    const auto shaders = StaticGlShaders::Get();
    const std::string vertex =
        shaderType == PresentWarpShader ? shaders->GetPresetWarpVertexShader() : shaders->GetPresetCompVertexShader();
    const char* typeString = PresetShaderSource::TypeString(shaderType);
    const GLuint program = CompileShaderProgram(vertex, glsl, typeString);
    if (program == 0)
        std::fprintf(stderr, "Compilation error (step3) of %s\nSource:\n%s\n", typeString, glsl.c_str());
    return program;
}
