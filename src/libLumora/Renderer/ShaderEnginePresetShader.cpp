// Preset shader compilation. Preset shaders are HLSL and need the shader translator,
// which the renderer does not have yet: no preset shader yields a program, so both
// stages draw with the built-in textured program and loadPresetShaders reports failure
// for presets that carry shaders.
#include "Renderer/ShaderEngine.hpp"

GLuint ShaderEngine::compilePresetShader(PresentShaderType /*shaderType*/, Shader& /*shader*/,
                                         const std::string& /*shaderFilename*/)
{
    return 0;
}
