// Shader engine costs per frame: the preset program's uniform set (through the engine,
// which finds the locations once per program) against the same uploads written out by
// hand with locations found beforehand, and the three blur levels against one plain
// full-window textured quad.
#include "Renderer/BeatDetect.hpp"
#include "Renderer/ShaderEngine.hpp"
#include "Renderer/StaticGlShaders.hpp"
#include "Renderer/TextureManager.hpp"

#include "support/Bench.hpp"
#include "support/GlContext.hpp"
#include "support/PresetUniforms.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Edge length in pixels for the window, the texture manager, the engine and the plain quad's
// viewport, so the two sides of the blur comparison start from the same size.
const int kSize = 512;

// Angles are in radians. The rightmost factor acts first: turn about x, move by t, turn about z,
// then turn about y. The move is therefore itself turned by z and y but not by x, and reordering
// the factors gives a different matrix.
glm::mat4 rotation(const glm::vec3& a, const glm::vec3& t)
{
    const glm::mat4 one(1.0f);
    return glm::rotate(one, a.y, glm::vec3(0, 1, 0)) * glm::rotate(one, a.z, glm::vec3(0, 0, 1)) *
           glm::translate(one, t) * glm::rotate(one, a.x, glm::vec3(1, 0, 0));
}

// The reference: the engine's uploads for the same program, with every location found once.
struct CachedUploads {
    // Slots 0 to 15 take the values worked out one by one in upload, slots 16 to 23 take the q
    // values in fours. The order must match kPresetVectorUniforms, since upload addresses the
    // slots by number.
    GLint vectors[24];
    GLint rotations[24];
    GLint samplerMain, samplerFwMain, texsizeMain, texsizeFwMain, transformation;

    // The program must already be linked. A uniform the linker dropped gets location -1, and GL
    // silently ignores uploads to -1, so no slot needs a check later.
    explicit CachedUploads(GLuint program)
    {
        for (int i = 0; i < 24; ++i) {
            vectors[i] = glGetUniformLocation(program, lumora::test::kPresetVectorUniforms[i]);
            rotations[i] = glGetUniformLocation(program, lumora::test::kPresetRotationUniforms[i]);
        }
        samplerMain = glGetUniformLocation(program, "sampler_main");
        samplerFwMain = glGetUniformLocation(program, "sampler_fw_main");
        texsizeMain = glGetUniformLocation(program, "texsize_main");
        texsizeFwMain = glGetUniformLocation(program, "texsize_fw_main");
        transformation = glGetUniformLocation(program, "vertex_transformation");
    }

    // Pass the program the constructor was given, because locations are not valid across programs.
    // The shader needs at least one texture, as the first entry supplies the size below.
    void upload(GLuint program, const ShaderEngine& e, const Shader& shader, const Pipeline& p,
                const PipelineContext& c, const BeatDetect& b, const glm::mat4& ortho) const
    {
        glUseProgram(program);
        GLint unit = 0;
        for (const auto& entry : shader.textures) {
            // glActiveTexture wants the enum GL_TEXTURE0 + unit, while glBindSampler and the
            // sampler uniform want the bare index. Any name other than "main" goes to the
            // sampler_fw_main location, so this suits just the two textures main() registers.
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(entry.second.first->type, entry.second.first->texID);
            glBindSampler(unit, entry.second.second->samplerID);
            glUniform1i(entry.first == "main" ? samplerMain : samplerFwMain, unit);
            ++unit;
        }
        // The loop leaves the last unit active; going back to unit 0 keeps later texture binds
        // from landing on the wrong unit.
        glActiveTexture(GL_TEXTURE0);
        const float tw = static_cast<float>(shader.textures.begin()->second.first->width);
        const float th = static_cast<float>(shader.textures.begin()->second.first->height);
        glUniform4f(texsizeMain, tw, th, 1 / tw, 1 / th);
        glUniform4f(texsizeFwMain, tw, th, 1 / tw, 1 / th);

        const float t = c.time;
        float pt = c.time - c.presetStartTime;
        // Removes whole multiples of 10000 seconds so the float keeps its fine steps: 10.5 stays
        // 10.5, and 10010.5 also becomes 10.5.
        pt -= 10000.0f * std::trunc(pt * 0.0001f);
        float r[4];
        // Four new values per call, in steps of 0.01 from 0 to 0.99.
        for (float& v : r)
            v = (std::rand() % 100) * 0.01f;
        glUniform4f(vectors[0], r[0], r[1], r[2], r[3]);
        glUniform4fv(vectors[1], 1, e.rand_preset);
        glUniform4f(vectors[2], e.aspectX, e.aspectY, 1 / e.aspectX, 1 / e.aspectY);
        glUniform4f(vectors[3], 0, 0, 0, 0);
        glUniform4f(vectors[4], pt, float(c.fps), float(c.frame), c.progress);
        glUniform4f(vectors[5], b.bass * 0.01f, b.mid * 0.01f, b.treb * 0.01f, b.vol * 0.01f);
        glUniform4f(vectors[6], b.bass_att * 0.01f, b.mid_att * 0.01f, b.treb_att * 0.01f, b.vol_att * 0.01f);
        // Each blur level is sent as range (max minus min) and then min, which is what a shader
        // needs to expand a stored 0..1 value again.
        glUniform4f(vectors[7], p.blur1x - p.blur1n, p.blur1n, p.blur2x - p.blur2n, p.blur2n);
        glUniform4f(vectors[8], p.blur3x - p.blur3n, p.blur3n, p.blur1n, p.blur1x);
        const float w = float(e.texsizeX), h = float(e.texsizeY);
        glUniform4f(vectors[9], w, h, 1 / w, 1 / h);
        // 0.5 + 0.5 * cos maps the wave from -1..1 to 0..1. The next upload uses sine with the
        // same rates and phases, a quarter turn apart; the pair after that repeats the scheme with
        // much slower rates, the slowest taking about 1257 seconds per cycle.
        glUniform4f(vectors[10], 0.5f + 0.5f * std::cos(t * 0.329f + 1.2f), 0.5f + 0.5f * std::cos(t * 1.293f + 3.9f),
                    0.5f + 0.5f * std::cos(t * 5.070f + 2.5f), 0.5f + 0.5f * std::cos(t * 20.051f + 5.4f));
        glUniform4f(vectors[11], 0.5f + 0.5f * std::sin(t * 0.329f + 1.2f), 0.5f + 0.5f * std::sin(t * 1.293f + 3.9f),
                    0.5f + 0.5f * std::sin(t * 5.070f + 2.5f), 0.5f + 0.5f * std::sin(t * 20.051f + 5.4f));
        glUniform4f(vectors[12], 0.5f + 0.5f * std::cos(t * 0.0050f + 2.7f), 0.5f + 0.5f * std::cos(t * 0.0085f + 5.3f),
                    0.5f + 0.5f * std::cos(t * 0.0133f + 4.5f), 0.5f + 0.5f * std::cos(t * 0.0217f + 3.8f));
        glUniform4f(vectors[13], 0.5f + 0.5f * std::sin(t * 0.0050f + 2.7f), 0.5f + 0.5f * std::sin(t * 0.0085f + 5.3f),
                    0.5f + 0.5f * std::sin(t * 0.0133f + 4.5f), 0.5f + 0.5f * std::sin(t * 0.0217f + 3.8f));
        // 1.442695 is 1 / ln 2, so this is the base 2 logarithm of the width: 512 gives 9.
        const float mips = std::log(w) * 1.442695f;
        glUniform4f(vectors[14], mips, mips, mips, 0);
        glUniform4f(vectors[15], p.blur2n, p.blur2x, p.blur3n, p.blur3x);
        for (int i = 0; i < 24; ++i) {
            glm::vec3 a, tr;
            // The first 20 matrices turn steadily from the engine's stored base, speed and offset.
            // The last four are drawn anew per call: 7380 is the largest remainder, giving angles
            // up to about 6.28 and offsets up to about 1.
            if (i < 20) {
                a = e.rot_base[i] + t * e.rot_speed[i];
                tr = e.xlate[i];
            } else {
                for (int k = 0; k < 3; ++k)
                    a[k] = (std::rand() % 7381) * 0.0008509485f;
                for (int k = 0; k < 3; ++k)
                    tr[k] = (std::rand() % 7381) * 0.00013550135f;
            }
            const glm::mat4 m = rotation(a, tr);
            // A 3x4 uniform is three columns of four rows, so GL reads the first twelve floats of
            // the column-major matrix and the fourth column is not sent.
            glUniformMatrix3x4fv(rotations[i], 1, GL_FALSE, glm::value_ptr(m));
        }
        // Four q values per vector: k = 7 sends q[28] to q[31] into slot 23, so q must hold at
        // least 32 floats.
        for (int k = 0; k < 8; ++k)
            glUniform4fv(vectors[16 + k], 1, &p.q[4 * k]);
        glUniformMatrix4fv(transformation, 1, GL_FALSE, glm::value_ptr(ortho));
    }
};

} // namespace

int main()
{
    // Must come before any GL call below. Being declared first, it is also destroyed last, after
    // the manager and the engine.
    lumora::test::GlContext context(lumora::test::GlProfile::Core33, kSize, kSize);
    const std::string folder = (std::filesystem::temp_directory_path() / "lumora_shaderengine_bench").string();
    std::filesystem::create_directories(folder);

    TextureManager manager(folder, kSize, kSize, folder);
    BeatDetect beat(nullptr);
    // Levels are set by hand, with no audio fed in; upload scales them by 0.01, so a level of 1
    // arrives as 0.01.
    beat.bass = beat.mid = beat.treb = beat.vol = 1.0f;
    ShaderEngine engine;
    // The engine is given pointers to beat and manager; both are declared before it and so outlive
    // it.
    engine.setParams(kSize, kSize, &beat, &manager);
    engine.reset();

    const GLuint program = ShaderEngine::CompileShaderProgram(StaticGlShaders::Get()->GetPresetWarpVertexShader(),
                                                              lumora::test::presetLikeFragment("vec4"), "Warp");
    if (!program) {
        std::fprintf(stderr, "bench program did not build\n");
        return 1;
    }
    // Puts the program into the engine's fields directly, so that enableWarpShader works on the
    // same program whose locations CachedUploads looks up.
    engine.programID_presetWarp = program;
    engine.presetWarpShaderLoaded = true;
    engine.uniform_vertex_transf_warp_shader = glGetUniformLocation(program, "vertex_transformation");

    Shader shader;
    // The key "main" is what upload compares against to pick the sampler location; renaming it
    // would send both units to sampler_fw_main.
    shader.textures["main"] = manager.getTexture("main", GL_REPEAT, GL_LINEAR);
    shader.textures["fw_main"] = manager.getTexture("fw_main", GL_REPEAT, GL_LINEAR);
    Pipeline pipeline;
    PipelineContext frame;
    // Time 12.5 with a preset start of 2.0 gives 10.5 seconds of preset time on the first call.
    frame.fps = 60;
    frame.time = 12.5f;
    frame.presetStartTime = 2.0f;
    frame.frame = 600;
    frame.progress = 0.5f;
    const glm::mat4 ortho = glm::ortho(0.0f, 1.0f, 0.0f, 1.0f, -40.0f, 40.0f);

    // ---- uniform set ----
    const CachedUploads cached(program);
    // The clock moves on by 0.016 in both loops, so the time-based values change from call to call
    // on either side. There is no glFinish inside the loops: they time issuing the uploads, not
    // finishing GL work.
    const double lookedUp = bench::secondsPerCall([&] {
        engine.enableWarpShader(shader, pipeline, frame, ortho);
        frame.time += 0.016f;
    });
    const double reference = bench::secondsPerCall([&] {
        cached.upload(program, engine, shader, pipeline, frame, beat, ortho);
        frame.time += 0.016f;
    });
    // Drains whatever the uniform loops queued, so it is not charged to the first blur or quad
    // timing.
    glFinish();
    bench::figure("preset uniform set per frame", "the same uploads with cached locations", lookedUp, reference,
                  "ratio <= 1.1x");

    // ---- blur levels ----
    engine.blur1_enabled = engine.blur2_enabled = engine.blur3_enabled = true;
    pipeline.blur1n = pipeline.blur2n = pipeline.blur3n = 0.0f;
    // One plain quad over the whole window, sampling the main texture.
    const float quad[16] = {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0};
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    // Each vertex is four floats, 16 bytes: position at offset 0, texture coordinate at offset 8.
    // The call records the buffer bound at that moment, so the vbo has to be bound first.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glEnableVertexAttribArray(2);
    // Attribute 1 has no array enabled in this vao, so every vertex reads this constant white. The
    // value belongs to the context, not to the vao.
    glVertexAttrib4f(1, 1, 1, 1, 1);
    glBindVertexArray(0);
    const glm::mat4 identity(1.0f);
    // Sets viewport, program, texture and vao on each call because the blur passes run in between
    // and may leave other state behind. glFinish makes the time include the drawing itself.
    auto drawPlainQuad = [&] {
        glViewport(0, 0, kSize, kSize);
        glUseProgram(engine.programID_v2f_c4f_t2f);
        glUniformMatrix4fv(engine.uniform_v2f_c4f_t2f_vertex_tranformation, 1, GL_FALSE, glm::value_ptr(identity));
        glUniform1i(engine.uniform_v2f_c4f_t2f_frag_texture_sampler, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, manager.getMainTexture()->texID);
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(0);
        glFinish();
    };
    // Ends in glFinish like the plain quad, so the two times are comparable.
    auto blur = [&] {
        engine.RenderBlurTextures(pipeline, frame);
        glFinish();
    };
    // Alternating rounds, so that a change in the machine's load hits both.
    double blurSeconds = 1e300, plainQuad = 1e300;
    // Each side keeps its fastest of 15 batches, five rounds of three; the 1e300 start value gives
    // way to the first measurement.
    for (int round = 0; round < 5; ++round) {
        plainQuad = std::min(plainQuad, bench::secondsPerCall(drawPlainQuad, 0.05, 3));
        blurSeconds = std::min(blurSeconds, bench::secondsPerCall(blur, 0.05, 3));
    }
    bench::figure("three blur levels (6 passes, 512x512 main texture)", "one full-window textured quad",
                  blurSeconds, plainQuad, "<= 5x");

    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    return 0;
}
