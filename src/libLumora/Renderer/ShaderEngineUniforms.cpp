// The textures and the per-frame uniform set of a preset program. Names follow the HLSL
// header preset shaders are translated with; their locations are looked up once per
// program. A name the program does not use has location -1, and GL ignores uploads to -1.
#include "Renderer/ShaderEngine.hpp"

#include "Renderer/BeatDetect.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstdlib>
#include <map>

namespace {

// The vec4 uniforms in upload order: random values, _c0 .. _c13, then the q banks.
const char* const kVectorNames[24] = {
    "rand_frame", "rand_preset", "_c0",  "_c1",  "_c2",  "_c3",  "_c4",  "_c5",  "_c6",  "_c7",  "_c8",  "_c9",
    "_c10",       "_c11",        "_c12", "_c13", "_qa",  "_qb",  "_qc",  "_qd",  "_qe",  "_qf",  "_qg",  "_qh",
};
enum VectorSlot { RandFrame, RandPreset, C0, C1, C2, C3, C4, C5, C6, C7, C8, C9, C10, C11, C12, C13, QBanks };

// Rotation uniforms in matrix order: 0..19 animated, 20..23 random every call.
const char* const kRotationNames[24] = {
    "rot_s1",  "rot_s2",  "rot_s3",  "rot_s4",  "rot_d1",    "rot_d2",    "rot_d3",    "rot_d4",
    "rot_f1",  "rot_f2",  "rot_f3",  "rot_f4",  "rot_vf1",   "rot_vf2",   "rot_vf3",   "rot_vf4",
    "rot_uf1", "rot_uf2", "rot_uf3", "rot_uf4", "rot_rand1", "rot_rand2", "rot_rand3", "rot_rand4",
};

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

ShaderEngine::PresetProgramLocations& ShaderEngine::locationsFor(GLuint program)
{
    PresetProgramLocations& slot = program == programID_presetWarp ? warpLocations_ : compLocations_;
    if (slot.program == program)
        return slot;
    slot = PresetProgramLocations();
    slot.program = program;
    for (int i = 0; i < 24; ++i) {
        slot.vectors[i] = glGetUniformLocation(program, kVectorNames[i]);
        slot.rotations[i] = glGetUniformLocation(program, kRotationNames[i]);
    }
    return slot;
}

ShaderEngine::PresetProgramLocations& ShaderEngine::locationsFor(GLuint program, const Shader& shader)
{
    PresetProgramLocations& slot = locationsFor(program);
    if (slot.shader == &shader)
        return slot;
    slot.shader = &shader;
    slot.units.clear();
    slot.sizes.clear();
    // A texture's size goes under its key and under its own name (they differ for
    // prefixed and random keys); a later entry of the same name wins.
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
        slot.units.push_back({location, texture->type, texture->texID, sampler ? sampler->samplerID : 0});
    }
    for (const auto& entry : names) {
        const GLint location = glGetUniformLocation(program, ("texsize_" + entry.first).c_str());
        if (location >= 0)
            slot.sizes.push_back(
                {location, static_cast<float>(entry.second->width), static_cast<float>(entry.second->height)});
    }
    return slot;
}

void ShaderEngine::forgetLocations()
{
    warpLocations_ = PresetProgramLocations();
    compLocations_ = PresetProgramLocations();
}

void ShaderEngine::SetupTextures(GLuint program, const Shader& shader)
{
    const PresetProgramLocations& slot = locationsFor(program, shader);
    GLint unit = 0;
    for (const PresetProgramLocations::Unit& u : slot.units) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(u.target, u.texture);
        glBindSampler(unit, u.sampler);
        glUniform1i(u.location, unit);
        ++unit;
    }
    // Later draws (render items, the built-in programs) assume unit 0.
    glActiveTexture(GL_TEXTURE0);

    for (const PresetProgramLocations::Size& size : slot.sizes)
        glUniform4f(size.location, size.width, size.height, 1.0f / size.width, 1.0f / size.height);
}

void ShaderEngine::SetupShaderVariables(GLuint program, const Pipeline& pipeline, const PipelineContext& context)
{
    const PresetProgramLocations& slot = locationsFor(program);
    const GLint* vectors = slot.vectors;

    const float t = context.time;
    float presetTime = context.time - context.presetStartTime;
    presetTime = presetTime - 10000.0f * std::trunc(presetTime * 0.0001f);

    // Separate statements: the draws must happen in x, y, z, w order.
    const float randomX = (std::rand() % 100) * 0.01f;
    const float randomY = (std::rand() % 100) * 0.01f;
    const float randomZ = (std::rand() % 100) * 0.01f;
    const float randomW = (std::rand() % 100) * 0.01f;
    glUniform4f(vectors[RandFrame], randomX, randomY, randomZ, randomW);
    glUniform4f(vectors[RandPreset], rand_preset[0], rand_preset[1], rand_preset[2], rand_preset[3]);

    glUniform4f(vectors[C0], aspectX, aspectY, 1.0f / aspectX, 1.0f / aspectY);
    glUniform4f(vectors[C1], 0.0f, 0.0f, 0.0f, 0.0f);
    glUniform4f(vectors[C2], presetTime, static_cast<float>(context.fps), static_cast<float>(context.frame),
                context.progress);

    // Levels are sent at a hundredth of the detector's scale.
    float levels[8] = {};
    if (beatDetect) {
        const float raw[8] = {beatDetect->bass,     beatDetect->mid,     beatDetect->treb,     beatDetect->vol,
                              beatDetect->bass_att, beatDetect->mid_att, beatDetect->treb_att, beatDetect->vol_att};
        for (int i = 0; i < 8; ++i)
            levels[i] = raw[i] * 0.01f;
    }
    glUniform4f(vectors[C3], levels[0], levels[1], levels[2], levels[3]);
    glUniform4f(vectors[C4], levels[4], levels[5], levels[6], levels[7]);

    glUniform4f(vectors[C5], pipeline.blur1x - pipeline.blur1n, pipeline.blur1n,
                pipeline.blur2x - pipeline.blur2n, pipeline.blur2n);
    glUniform4f(vectors[C6], pipeline.blur3x - pipeline.blur3n, pipeline.blur3n, pipeline.blur1n,
                pipeline.blur1x);

    const float w = static_cast<float>(texsizeX);
    const float h = static_cast<float>(texsizeY);
    glUniform4f(vectors[C7], w, h, 1.0f / w, 1.0f / h);

    // Roaming values: fast (_c8, _c9) and slow (_c10, _c11) oscillators mapped to [0, 1].
    glUniform4f(vectors[C8], 0.5f + 0.5f * std::cos(t * 0.329f + 1.2f), 0.5f + 0.5f * std::cos(t * 1.293f + 3.9f),
                0.5f + 0.5f * std::cos(t * 5.070f + 2.5f), 0.5f + 0.5f * std::cos(t * 20.051f + 5.4f));
    glUniform4f(vectors[C9], 0.5f + 0.5f * std::sin(t * 0.329f + 1.2f), 0.5f + 0.5f * std::sin(t * 1.293f + 3.9f),
                0.5f + 0.5f * std::sin(t * 5.070f + 2.5f), 0.5f + 0.5f * std::sin(t * 20.051f + 5.4f));
    glUniform4f(vectors[C10], 0.5f + 0.5f * std::cos(t * 0.0050f + 2.7f),
                0.5f + 0.5f * std::cos(t * 0.0085f + 5.3f), 0.5f + 0.5f * std::cos(t * 0.0133f + 4.5f),
                0.5f + 0.5f * std::cos(t * 0.0217f + 3.8f));
    glUniform4f(vectors[C11], 0.5f + 0.5f * std::sin(t * 0.0050f + 2.7f),
                0.5f + 0.5f * std::sin(t * 0.0085f + 5.3f), 0.5f + 0.5f * std::sin(t * 0.0133f + 4.5f),
                0.5f + 0.5f * std::sin(t * 0.0217f + 3.8f));

    // Mip levels: log2 of the width only.
    const float mips = std::log(w) * 1.442695f;
    glUniform4f(vectors[C12], mips, mips, mips, 0.0f);
    glUniform4f(vectors[C13], pipeline.blur2n, pipeline.blur2x, pipeline.blur3n, pipeline.blur3x);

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
        glUniformMatrix3x4fv(slot.rotations[i], 1, GL_FALSE, glm::value_ptr(matrix));
    }

    for (int k = 0; k < 8; ++k)
        glUniform4f(vectors[QBanks + k], pipeline.q[4 * k], pipeline.q[4 * k + 1], pipeline.q[4 * k + 2],
                    pipeline.q[4 * k + 3]);
}
