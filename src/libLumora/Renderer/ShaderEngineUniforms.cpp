// The textures and the per-frame uniform set of a preset program. Names follow the HLSL
// header preset shaders are translated with; a name the program does not use has location
// -1, and GL ignores uploads to -1.
#include "Renderer/ShaderEngine.hpp"

#include "Renderer/BeatDetect.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstdlib>
#include <map>

namespace {

// Rotation uniforms in matrix order: 0..19 animated, 20..23 random every call.
const char* const kRotationNames[24] = {
    "rot_s1",  "rot_s2",  "rot_s3",  "rot_s4",  "rot_d1",    "rot_d2",    "rot_d3",    "rot_d4",
    "rot_f1",  "rot_f2",  "rot_f3",  "rot_f4",  "rot_vf1",   "rot_vf2",   "rot_vf3",   "rot_vf4",
    "rot_uf1", "rot_uf2", "rot_uf3", "rot_uf4", "rot_rand1", "rot_rand2", "rot_rand3", "rot_rand4",
};

const char* const kQBankNames[8] = {"_qa", "_qb", "_qc", "_qd", "_qe", "_qf", "_qg", "_qh"};

float randomStep(double scale)
{
    return static_cast<float>((std::rand() % 7381) * scale);
}

// Ry x Rz x T x Rx, angles in radians.
glm::mat4 rotation(const glm::vec3& angles, const glm::vec3& translation)
{
    const glm::mat4 identity(1.0f);
    const glm::mat4 rx = glm::rotate(identity, angles.x, glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::mat4 ry = glm::rotate(identity, angles.y, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 rz = glm::rotate(identity, angles.z, glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::mat4 t = glm::translate(identity, translation);
    return ry * rz * t * rx;
}

} // namespace

void ShaderEngine::SetupTextures(GLuint program, const Shader& shader)
{
    GLint unit = 0;
    std::map<std::string, const Texture*> names;
    for (const auto& entry : shader.textures) {
        const Texture* texture = entry.second.first;
        const Sampler* sampler = entry.second.second;
        if (!texture)
            continue;
        const GLint location = glGetUniformLocation(program, ("sampler_" + entry.first).c_str());
        if (location < 0)
            continue;
        names[entry.first] = texture;
        names[texture->name] = texture;
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(texture->type, texture->texID);
        glBindSampler(unit, sampler ? sampler->samplerID : 0);
        glUniform1i(location, unit);
        ++unit;
    }
    // Later draws (render items, the built-in programs) assume unit 0.
    glActiveTexture(GL_TEXTURE0);

    for (const auto& entry : names) {
        const GLint location = glGetUniformLocation(program, ("texsize_" + entry.first).c_str());
        if (location < 0)
            continue;
        const float w = static_cast<float>(entry.second->width);
        const float h = static_cast<float>(entry.second->height);
        glUniform4f(location, w, h, 1.0f / w, 1.0f / h);
    }
}

void ShaderEngine::SetupShaderVariables(GLuint program, const Pipeline& pipeline, const PipelineContext& context)
{
    auto location = [program](const char* name) { return glGetUniformLocation(program, name); };

    const float t = context.time;
    float presetTime = context.time - context.presetStartTime;
    presetTime = presetTime - 10000.0f * std::trunc(presetTime * 0.0001f);

    // Separate statements: the draws must happen in x, y, z, w order.
    const float randomX = (std::rand() % 100) * 0.01f;
    const float randomY = (std::rand() % 100) * 0.01f;
    const float randomZ = (std::rand() % 100) * 0.01f;
    const float randomW = (std::rand() % 100) * 0.01f;
    glUniform4f(location("rand_frame"), randomX, randomY, randomZ, randomW);
    glUniform4f(location("rand_preset"), rand_preset[0], rand_preset[1], rand_preset[2], rand_preset[3]);

    glUniform4f(location("_c0"), aspectX, aspectY, 1.0f / aspectX, 1.0f / aspectY);
    glUniform4f(location("_c1"), 0.0f, 0.0f, 0.0f, 0.0f);
    glUniform4f(location("_c2"), presetTime, static_cast<float>(context.fps), static_cast<float>(context.frame),
                context.progress);

    // Levels are sent at a hundredth of the detector's scale.
    float levels[8] = {};
    if (beatDetect) {
        const float raw[8] = {beatDetect->bass,     beatDetect->mid,     beatDetect->treb,     beatDetect->vol,
                              beatDetect->bass_att, beatDetect->mid_att, beatDetect->treb_att, beatDetect->vol_att};
        for (int i = 0; i < 8; ++i)
            levels[i] = raw[i] * 0.01f;
    }
    glUniform4f(location("_c3"), levels[0], levels[1], levels[2], levels[3]);
    glUniform4f(location("_c4"), levels[4], levels[5], levels[6], levels[7]);

    glUniform4f(location("_c5"), pipeline.blur1x - pipeline.blur1n, pipeline.blur1n,
                pipeline.blur2x - pipeline.blur2n, pipeline.blur2n);
    glUniform4f(location("_c6"), pipeline.blur3x - pipeline.blur3n, pipeline.blur3n, pipeline.blur1n,
                pipeline.blur1x);

    const float w = static_cast<float>(texsizeX);
    const float h = static_cast<float>(texsizeY);
    glUniform4f(location("_c7"), w, h, 1.0f / w, 1.0f / h);

    // Roaming values: fast (_c8, _c9) and slow (_c10, _c11) oscillators mapped to [0, 1].
    glUniform4f(location("_c8"), 0.5f + 0.5f * std::cos(t * 0.329f + 1.2f), 0.5f + 0.5f * std::cos(t * 1.293f + 3.9f),
                0.5f + 0.5f * std::cos(t * 5.070f + 2.5f), 0.5f + 0.5f * std::cos(t * 20.051f + 5.4f));
    glUniform4f(location("_c9"), 0.5f + 0.5f * std::sin(t * 0.329f + 1.2f), 0.5f + 0.5f * std::sin(t * 1.293f + 3.9f),
                0.5f + 0.5f * std::sin(t * 5.070f + 2.5f), 0.5f + 0.5f * std::sin(t * 20.051f + 5.4f));
    glUniform4f(location("_c10"), 0.5f + 0.5f * std::cos(t * 0.0050f + 2.7f),
                0.5f + 0.5f * std::cos(t * 0.0085f + 5.3f), 0.5f + 0.5f * std::cos(t * 0.0133f + 4.5f),
                0.5f + 0.5f * std::cos(t * 0.0217f + 3.8f));
    glUniform4f(location("_c11"), 0.5f + 0.5f * std::sin(t * 0.0050f + 2.7f),
                0.5f + 0.5f * std::sin(t * 0.0085f + 5.3f), 0.5f + 0.5f * std::sin(t * 0.0133f + 4.5f),
                0.5f + 0.5f * std::sin(t * 0.0217f + 3.8f));

    // Mip levels: log2 of the width only.
    const float mips = std::log(w) * 1.442695f;
    glUniform4f(location("_c12"), mips, mips, mips, 0.0f);
    glUniform4f(location("_c13"), pipeline.blur2n, pipeline.blur2x, pipeline.blur3n, pipeline.blur3x);

    for (int i = 0; i < 24; ++i) {
        glm::vec3 angles;
        glm::vec3 translation;
        if (i < 20) {
            angles = rot_base[i] + t * rot_speed[i];
            translation = xlate[i];
        } else {
            angles.x = randomStep(0.0008509485);
            angles.y = randomStep(0.0008509485);
            angles.z = randomStep(0.0008509485);
            translation.x = randomStep(0.00013550135);
            translation.y = randomStep(0.00013550135);
            translation.z = randomStep(0.00013550135);
        }
        // The first three columns only: the shaders get the rotation without its translation.
        const glm::mat4 matrix = rotation(angles, translation);
        glUniformMatrix3x4fv(location(kRotationNames[i]), 1, GL_FALSE, glm::value_ptr(matrix));
    }

    for (int k = 0; k < 8; ++k)
        glUniform4f(location(kQBankNames[k]), pipeline.q[4 * k], pipeline.q[4 * k + 1], pipeline.q[4 * k + 2],
                    pipeline.q[4 * k + 3]);
}
