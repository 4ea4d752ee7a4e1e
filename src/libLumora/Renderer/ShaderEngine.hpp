// The GLSL programs the renderer draws with: the built-in coloured and textured programs,
// the two blur programs and the warp and composite programs made from the current
// preset's shaders. Every frame it renders the blur levels the preset needs and, before
// the warp and composite draws, binds the right program with its textures and uniforms.
// Main (GL) thread only.
#pragma once

#include "Renderer/FramebufferCopy.hpp"
#include "Renderer/Pipeline.hpp"
#include "Renderer/PipelineContext.hpp"
#include "Renderer/Shader.hpp"

#include <GL/gl.h>
#include <GL/glext.h>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <string>
#include <vector>

class BeatDetect;
class TextureManager;

enum PresentShaderType {
    PresentCompositeShader = 0,
    PresentWarpShader = 1,
    PresentBlur1Shader = 2,
    PresentBlur2Shader = 3,
};

class ShaderEngine {
public:
    // Compiles the four built-in programs (a failed one stays 0 after its messages) and
    // makes the blur quad. Needs a current GL context. setParams, reset and
    // loadPresetShaders must run before the first frame.
    ShaderEngine();
    // Deletes the built-in programs, the blur quad and any preset program.
    virtual ~ShaderEngine();

    ShaderEngine(const ShaderEngine&) = delete;
    ShaderEngine& operator=(const ShaderEngine&) = delete;

    // Compiles and links one program; its name, or 0 after the compile or link messages
    // on standard error (titled "Vertex: " / "Fragment: " + shaderTypeString). The shader
    // objects are always deleted, and so is a program that fails to link.
    static GLuint CompileShaderProgram(const std::string& VertexShaderCode, const std::string& FragmentShaderCode,
                                       const std::string& shaderTypeString);
    // True when the shader compiled; otherwise writes its info log, titled, to standard error.
    static bool checkCompileStatus(GLuint shader, const std::string& shaderTitle);
    // Links; true on success, otherwise writes the info log to standard error.
    static bool linkProgram(GLuint programID);
    // Validates and writes the info log, if any, to standard error (a debugging aid).
    static void validateProgram(GLuint programID);

    // Sizes of the render textures, the audio levels and the textures to use. The aspect
    // factors make the shorter side 1 relative to the longer: 800 x 512 gives (1, 0.64).
    void setParams(int texsizeX, int texsizeY, BeatDetect* beatDetect, TextureManager* textureManager);

    // Drops the preset programs and draws the per-preset random values with rand().
    void reset();

    // Compiles the pipeline's warp and composite shaders (those with a non-empty source).
    // False when one of them failed; that stage then draws with the built-in program.
    bool loadPresetShaders(Pipeline& pipeline, const std::string& presetName);

    // Turns one preset shader into a linked program, filling shader.textures and raising
    // the blur flags it needs; 0 when the shader cannot be used (the stage then falls
    // back to the built-in textured program). Failures are reported on standard error;
    // an empty body, or one without "}", "shader_body" or a "{" after it, silently.
    GLuint compilePresetShader(PresentShaderType shaderType, Shader& shader, const std::string& shaderFilename);
    // The preparation and translation behind compilePresetShader, without compiling:
    // the GLSL fragment shader in glsl, false on failure. shaderFilename names the
    // source in the translator's messages. Needs the texture manager of setParams.
    bool translatePresetShader(PresentShaderType shaderType, Shader& shader, const std::string& shaderFilename,
                               std::string& glsl);
    GLuint loadPresetShader(PresentShaderType shaderType, Shader& shader, const std::string& shaderFilename);

    // Deletes the preset programs.
    void disablePresetShaders();

    // Binds the preset warp program with its textures, uniforms and mat_ortho and returns
    // true; without one, binds the built-in textured program with mat_ortho and sampler
    // unit 0 and returns false.
    bool enableWarpShader(Shader& shader, const Pipeline& pipeline, const PipelineContext& pipelineContext,
                          const glm::mat4& mat_ortho);
    // Binds the preset composite program with its textures and uniforms and returns true;
    // without one, binds the built-in textured program (uniforms untouched), returns false.
    bool enableCompositeShader(Shader& shader, const Pipeline& pipeline, const PipelineContext& pipelineContext);

    // Renders the blur levels the preset shaders use from the main texture into the blur
    // textures (two passes per level), drawing into the lower-left corner of the current
    // framebuffer and copying from it. Changes the viewport; restores blending.
    void RenderBlurTextures(const Pipeline& pipeline, const PipelineContext& pipelineContext);

    // ---- State (read by the renderer; set here and by preset shader compilation) ----

    GLuint programID_v2f_c4f = 0;
    GLuint programID_v2f_c4f_t2f = 0;

    GLint uniform_v2f_c4f_vertex_tranformation = -1;
    GLint uniform_v2f_c4f_vertex_point_size = -1;
    GLint uniform_v2f_c4f_t2f_vertex_tranformation = -1;
    GLint uniform_v2f_c4f_t2f_frag_texture_sampler = -1;

    int texsizeX = 0; // render texture size, texels
    int texsizeY = 0;
    float aspectX = 1.0f; // aspect factors; one of them is 1
    float aspectY = 1.0f;
    BeatDetect* beatDetect = nullptr;         // not owned
    TextureManager* textureManager = nullptr; // not owned

    GLint uniform_vertex_transf_warp_shader = -1;

    GLuint programID_blur1 = 0;
    GLuint programID_blur2 = 0;

    // Blur levels the current preset shaders read (set by preset shader compilation).
    bool blur1_enabled = false;
    bool blur2_enabled = false;
    bool blur3_enabled = false;

    GLint uniform_blur1_sampler = -1;
    GLint uniform_blur1_c0 = -1;
    GLint uniform_blur1_c1 = -1;
    GLint uniform_blur1_c2 = -1;
    GLint uniform_blur1_c3 = -1;

    GLint uniform_blur2_sampler = -1;
    GLint uniform_blur2_c0 = -1;
    GLint uniform_blur2_c5 = -1;
    GLint uniform_blur2_c6 = -1;

    GLuint vboBlur = 0;
    GLuint vaoBlur = 0;

    float rand_preset[4] = {};  // per-preset random values in [0, 1]
    glm::vec3 xlate[20];        // translations of the 20 animated rotations, in [-1, 1]
    glm::vec3 rot_base[20];     // their base angles, radians in [0, 6.28]
    glm::vec3 rot_speed[20];    // their angular speeds, radians per second

    GLuint programID_presetComp = 0;
    GLuint programID_presetWarp = 0;
    bool presetCompShaderLoaded = false;
    bool presetWarpShaderLoaded = false;

    std::string m_presetName; // preset whose shaders were loaded last

private:
    // Where a preset program takes its per-frame values, found once per program and
    // texture set instead of by name on every frame.
    struct PresetProgramLocations {
        GLuint program = 0;           // 0: nothing found yet
        const Shader* shader = nullptr; // the texture set the units below were found for
        GLint vectors[24];   // rand_frame, rand_preset, _c0 .. _c13, _qa .. _qh
        GLint rotations[24]; // rot_s1 .. rot_rand4
        struct Unit {
            GLint location; // of "sampler_" + key
            GLenum target;
            GLuint texture;
            GLuint sampler;
        };
        std::vector<Unit> units; // texture units in key order, only samplers the program uses
        struct Size {
            GLint location; // of "texsize_" + key or texture name
            float width, height;
        };
        std::vector<Size> sizes; // in name order
    };

    // The cache of a preset program (the warp or the composite one), its uniforms found
    // when the program changed and its texture units when its texture set changed.
    PresetProgramLocations& locationsFor(GLuint program);
    PresetProgramLocations& locationsFor(GLuint program, const Shader& shader);
    // Forgets both caches: the preset programs were deleted or their textures rebuilt.
    void forgetLocations();

    // Binds the shader's textures and samplers to units 0, 1, ... (in key order, those the
    // program uses) and sets their "texsize_" uniforms; leaves unit 0 active.
    void SetupTextures(GLuint program, const Shader& shader);
    // Sets the per-frame uniform set (audio, time, random values, blur ranges, rotations,
    // q variables) of a preset program.
    void SetupShaderVariables(GLuint program, const Pipeline& pipeline, const PipelineContext& context);

    PresetProgramLocations warpLocations_;
    PresetProgramLocations compLocations_;
    FramebufferCopy blurCopy_; // each blur pass into its texture
};
