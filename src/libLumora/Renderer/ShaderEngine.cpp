// Shader engine: building and linking programs, the per-preset state, and choosing the
// program for the warp and composite draws. Uniforms are in ShaderEngineUniforms.cpp,
// the blur passes in ShaderEngineBlur.cpp, preset shader compilation in
// ShaderEnginePresetShader.cpp.
#include "Renderer/ShaderEngine.hpp"

#include "Renderer/StaticGlShaders.hpp"

#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The blur quad: (x, y, u, v) per vertex as a triangle strip; v runs opposite to y, so
// every blur pass turns the image upside down.
const float kBlurQuad[16] = {
    -1.0f, -1.0f, 0.0f, 1.0f,
    1.0f, -1.0f, 1.0f, 1.0f,
    -1.0f, 1.0f, 0.0f, 0.0f,
    1.0f, 1.0f, 1.0f, 0.0f,
};

std::string shaderInfoLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating null, so 1 also means an empty log.
    if (length <= 1)
        return std::string();
    std::vector<char> log(static_cast<size_t>(length));
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    // Building the string from the pointer stops at the null, which keeps the terminator out of
    // the result.
    return std::string(log.data());
}

std::string programInfoLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1)
        return std::string();
    std::vector<char> log(static_cast<size_t>(length));
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return std::string(log.data());
}

// rand() % 7381 scaled: the per-preset draws use this one range with several scales.
float randomStep(double scale)
{
    // The remainder runs from 0 to 7380, so the result covers 0 to 7380 * scale with both ends
    // included.
    return static_cast<float>((std::rand() % 7381) * scale);
}

} // namespace

ShaderEngine::ShaderEngine()
{
    const auto shaders = StaticGlShaders::Get();

    // A failed build does not stop the constructor: the program's name stays 0 and the others are
    // still built.
    programID_v2f_c4f =
        CompileShaderProgram(shaders->GetV2fC4fVertexShader(), shaders->GetV2fC4fFragmentShader(), "v2f_c4f");
    programID_v2f_c4f_t2f = CompileShaderProgram(shaders->GetV2fC4fT2fVertexShader(),
                                                 shaders->GetV2fC4fT2fFragmentShader(), "v2f_c4f_t2f");
    programID_blur1 =
        CompileShaderProgram(shaders->GetBlurVertexShader(), shaders->GetBlur1FragmentShader(), "blur1");
    programID_blur2 =
        CompileShaderProgram(shaders->GetBlurVertexShader(), shaders->GetBlur2FragmentShader(), "blur2");

    // A program that failed is 0; looking up in it would be a GL error, so leave -1.
    auto location = [](GLuint program, const char* name) {
        return program ? glGetUniformLocation(program, name) : -1;
    };
    // Locations are fixed once a program is linked, so one lookup here serves every later draw.
    // OpenGL silently ignores a glUniform call on location -1, which covers names that were not
    // found.
    uniform_v2f_c4f_vertex_tranformation = location(programID_v2f_c4f, "vertex_transformation");
    uniform_v2f_c4f_vertex_point_size = location(programID_v2f_c4f, "vertex_point_size");
    uniform_v2f_c4f_t2f_vertex_tranformation = location(programID_v2f_c4f_t2f, "vertex_transformation");
    uniform_v2f_c4f_t2f_frag_texture_sampler = location(programID_v2f_c4f_t2f, "texture_sampler");

    uniform_blur1_sampler = location(programID_blur1, "texture_sampler");
    uniform_blur1_c0 = location(programID_blur1, "_c0");
    uniform_blur1_c1 = location(programID_blur1, "_c1");
    uniform_blur1_c2 = location(programID_blur1, "_c2");
    uniform_blur1_c3 = location(programID_blur1, "_c3");

    uniform_blur2_sampler = location(programID_blur2, "texture_sampler");
    uniform_blur2_c0 = location(programID_blur2, "_c0");
    uniform_blur2_c5 = location(programID_blur2, "_c5");
    uniform_blur2_c6 = location(programID_blur2, "_c6");

    glGenBuffers(1, &vboBlur);
    glGenVertexArrays(1, &vaoBlur);
    // The vertex array records the attribute layout and the buffer bound at each
    // glVertexAttribPointer call, so a blur pass only has to bind vaoBlur.
    glBindVertexArray(vaoBlur);
    glBindBuffer(GL_ARRAY_BUFFER, vboBlur);
    glBufferData(GL_ARRAY_BUFFER, sizeof kBlurQuad, kBlurQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Each vertex takes 16 bytes: attribute 0 reads x and y at offset 0, attribute 1 reads u and v
    // at offset 8.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(float) * 4, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(float) * 4,
                          reinterpret_cast<const void*>(sizeof(float) * 2));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Unbound so that later attribute calls elsewhere cannot alter the recorded quad layout.
    glBindVertexArray(0);

}

ShaderEngine::~ShaderEngine()
{
    // The GL context must still be current here. A program that failed to build is 0, which
    // glDeleteProgram ignores.
    glDeleteProgram(programID_v2f_c4f);
    glDeleteProgram(programID_v2f_c4f_t2f);
    glDeleteProgram(programID_blur1);
    glDeleteProgram(programID_blur2);
    glDeleteBuffers(1, &vboBlur);
    glDeleteVertexArrays(1, &vaoBlur);
    disablePresetShaders();
}

GLuint ShaderEngine::CompileShaderProgram(const std::string& VertexShaderCode, const std::string& FragmentShaderCode,
                                          const std::string& shaderTypeString)
{
    // Both shader objects are created up front and result stays 0 until linking succeeds, so every
    // outcome reaches the same two deletes at the end. The fragment stage is compiled only after
    // the vertex stage has passed.
    const GLuint vertexShader = glCreateShader(GL_VERTEX_SHADER);
    const GLuint fragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
    GLuint result = 0;

    const char* vertexSource = VertexShaderCode.c_str();
    glShaderSource(vertexShader, 1, &vertexSource, nullptr);
    glCompileShader(vertexShader);
    if (checkCompileStatus(vertexShader, "Vertex: " + shaderTypeString)) {
        const char* fragmentSource = FragmentShaderCode.c_str();
        glShaderSource(fragmentShader, 1, &fragmentSource, nullptr);
        glCompileShader(fragmentShader);
        if (checkCompileStatus(fragmentShader, "Fragment: " + shaderTypeString)) {
            const GLuint program = glCreateProgram();
            glAttachShader(program, vertexShader);
            glAttachShader(program, fragmentShader);
            const bool linked = linkProgram(program);
            // Deleting a shader that is still attached only marks it for deletion. Detaching first
            // lets the deletes below free it at once, and the linked program no longer needs it.
            glDetachShader(program, vertexShader);
            glDetachShader(program, fragmentShader);
            if (linked)
                result = program;
            else
                glDeleteProgram(program); // nobody holds its name: it would leak
        }
    }

    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    return result;
}

bool ShaderEngine::checkCompileStatus(GLuint shader, const std::string& shaderTitle)
{
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    // A driver may fail a shader without giving a log; then nothing is printed and the false
    // result is the only sign.
    const std::string log = shaderInfoLog(shader);
    if (!log.empty())
        std::fprintf(stderr, "Failed to compile shader '%s'. Error: %s\n", shaderTitle.c_str(), log.c_str());
    return false;
}

bool ShaderEngine::linkProgram(GLuint programID)
{
    glLinkProgram(programID);
    GLint status = GL_FALSE;
    glGetProgramiv(programID, GL_LINK_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    const std::string log = programInfoLog(programID);
    if (!log.empty())
        std::fprintf(stderr, "Failed to link program: %s\n", log.c_str());
    return false;
}

void ShaderEngine::validateProgram(GLuint programID)
{
    // Validation judges the program against the current GL state, so the result means something
    // only when the textures and bindings of the intended draw are in place. The log is printed
    // whether or not validation passed.
    glValidateProgram(programID);
    const std::string log = programInfoLog(programID);
    if (!log.empty())
        std::fprintf(stderr, "%s\n", log.c_str());
}

void ShaderEngine::setParams(int texsizeX_, int texsizeY_, BeatDetect* beatDetect_, TextureManager* textureManager_)
{
    texsizeX = texsizeX_;
    texsizeY = texsizeY_;
    beatDetect = beatDetect_;
    textureManager = textureManager_;

    // Both factors go back to 1 first, since an earlier call may have left the other one below 1;
    // a square size keeps both at 1.
    aspectX = 1.0f;
    aspectY = 1.0f;
    if (texsizeX > texsizeY)
        aspectY = static_cast<float>(texsizeY) / static_cast<float>(texsizeX);
    else if (texsizeY > texsizeX)
        aspectX = static_cast<float>(texsizeX) / static_cast<float>(texsizeY);
}

void ShaderEngine::reset()
{
    // The old programs go first, because loadPresetShaders stores new names over the old ones
    // without deleting them.
    disablePresetShaders();

    // One 7380th, 2 / 7380 and 6.28 / 7380: rand() % 7381 mapped onto [0, 1], [0, 2] and [0, 6.28].
    for (float& value : rand_preset)
        value = randomStep(0.00013550135);

    // The scale grows steeply with the index: 0 for i = 0, which therefore never turns, 0.9 for i
    // = 8 and about 14.3 for i = 19. Subtracting 1 moves the [0, 2] draws to [-1, 1], so a
    // remainder of 3690 gives about 0.
    for (int i = 0; i < 20; ++i) {
        const float scale = 0.9f * std::pow(i * 0.125f, 3.2f);
        xlate[i].x = randomStep(0.0002710027) - 1.0f;
        xlate[i].y = randomStep(0.0002710027) - 1.0f;
        xlate[i].z = randomStep(0.0002710027) - 1.0f;
        rot_base[i].x = randomStep(0.0008509485);
        rot_base[i].y = randomStep(0.0008509485);
        rot_base[i].z = randomStep(0.0008509485);
        rot_speed[i].x = (randomStep(0.0002710027) - 1.0f) * scale;
        rot_speed[i].y = (randomStep(0.0002710027) - 1.0f) * scale;
        rot_speed[i].z = (randomStep(0.0002710027) - 1.0f) * scale;
    }
}

bool ShaderEngine::loadPresetShaders(Pipeline& pipeline, const std::string& presetName)
{
    // Cleared once, before either compilation, because compiling raises the flags for the levels a
    // shader reads. Clearing them between the two would lose what the warp shader asked for.
    blur1_enabled = false;
    blur2_enabled = false;
    blur3_enabled = false;
    m_presetName = presetName;
    bool ok = true;

    if (!pipeline.warpShader.programSource.empty()) {
        // Any earlier preset program must already be gone, through reset or disablePresetShaders:
        // the name is overwritten here, and a loaded flag still set from before would survive a
        // failed compilation.
        programID_presetWarp =
            compilePresetShader(PresentWarpShader, pipeline.warpShader, pipeline.warpShaderFilename);
        if (programID_presetWarp != 0) {
            // The matrix location is kept apart because enableWarpShader sets it itself, outside
            // SetupShaderVariables.
            uniform_vertex_transf_warp_shader = glGetUniformLocation(programID_presetWarp, "vertex_transformation");
            presetWarpShaderLoaded = true;
        } else {
            ok = false;
        }
    }

    // Runs even when the warp shader failed, so one bad stage does not cost the preset its other
    // one.
    if (!pipeline.compositeShader.programSource.empty()) {
        programID_presetComp =
            compilePresetShader(PresentCompositeShader, pipeline.compositeShader, pipeline.compositeShaderFilename);
        if (programID_presetComp != 0)
            presetCompShaderLoaded = true;
        else
            ok = false;
    }

    return ok;
}

GLuint ShaderEngine::loadPresetShader(PresentShaderType shaderType, Shader& shader, const std::string& shaderFilename)
{
    // The program is only returned, not stored, and no loaded flag is set, so disablePresetShaders
    // will not delete it; that is left to the caller.
    return compilePresetShader(shaderType, shader, shaderFilename);
}

void ShaderEngine::disablePresetShaders()
{
    // The flags, not the names, tell whether a program exists. The names keep their old values
    // after this, so code must test the flag before using one; a second call deletes nothing.
    if (presetCompShaderLoaded)
        glDeleteProgram(programID_presetComp);
    if (presetWarpShaderLoaded)
        glDeleteProgram(programID_presetWarp);
    presetCompShaderLoaded = false;
    presetWarpShaderLoaded = false;
    forgetLocations(); // a new program may get a deleted one's name
}

bool ShaderEngine::enableWarpShader(Shader& shader, const Pipeline& pipeline, const PipelineContext& pipelineContext,
                                    const glm::mat4& mat_ortho)
{
    if (presetWarpShaderLoaded) {
        // The program has to be current before the setup calls, since glUniform functions write to
        // the program in use.
        glUseProgram(programID_presetWarp);
        SetupTextures(programID_presetWarp, shader);
        SetupShaderVariables(programID_presetWarp, pipeline, pipelineContext);
        glUniformMatrix4fv(uniform_vertex_transf_warp_shader, 1, GL_FALSE, glm::value_ptr(mat_ortho));
        return true;
    }

    glUseProgram(programID_v2f_c4f_t2f);
    glUniformMatrix4fv(uniform_v2f_c4f_t2f_vertex_tranformation, 1, GL_FALSE, glm::value_ptr(mat_ortho));
    // The sampler uniform takes a texture unit number, not a texture name: 0 means whatever is
    // bound to unit 0.
    glUniform1i(uniform_v2f_c4f_t2f_frag_texture_sampler, 0);
    // The main texture's own wrap and filter (set by the renderer for this frame) must
    // govern, not a sampler object some earlier preset shader left on unit 0.
    glBindSampler(0, 0);
    return false;
}

bool ShaderEngine::enableCompositeShader(Shader& shader, const Pipeline& pipeline,
                                         const PipelineContext& pipelineContext)
{
    if (presetCompShaderLoaded) {
        glUseProgram(programID_presetComp);
        SetupTextures(programID_presetComp, shader);
        SetupShaderVariables(programID_presetComp, pipeline, pipelineContext);
        return true;
    }

    // Uniform values are stored in the program object, so the matrix last set in it, for example
    // by the built-in warp, stays in force until the caller sets another.
    glUseProgram(programID_v2f_c4f_t2f);
    // As for the built-in warp: the renderer sets the main texture's filtering itself.
    glBindSampler(0, 0);
    return false;
}
