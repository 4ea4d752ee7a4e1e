// One preset shader (warp or composite) as the preset language collects it, with the
// textures its compiled program samples.
#pragma once

#include "Renderer/Texture.hpp"

#include <map>
#include <string>

class Shader {
public:
    Shader() = default;

    // Sampler name -> texture and sampler, filled when the shader is compiled. The
    // textures and samplers belong to the texture manager.
    std::map<std::string, TextureSamplerDesc> textures;
    std::string programSource; // HLSL body; empty when the preset has no such shader
    std::string presetPath;    // the preset the shader belongs to
};
