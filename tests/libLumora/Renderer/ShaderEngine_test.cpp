// Shader engine: program building and its error paths, the per-preset random values, the
// per-frame uniform set read back from a real program, texture binding, the built-in
// fallbacks, and the blur passes against a CPU model of the two blur programs.
#include "Renderer/ShaderEngine.hpp"

#include "Renderer/BeatDetect.hpp"
#include "Renderer/StaticGlShaders.hpp"
#include "Renderer/TextureManager.hpp"

#include "support/GlContext.hpp"
#include "support/PresetUniforms.hpp"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using lumora::test::GlTest;
using lumora::test::kPresetRotationUniforms;
using lumora::test::presetLikeFragment;

// Adds nothing to GlTest, so these tests run on whatever GL profile that base picks by default.
// The 1.20 fixtures further down differ only by overriding profile().
class ShaderEngineTest : public GlTest {};

// ---- helpers ----

std::array<float, 4> uniform4(GLuint program, const char* name)
{
    // Zero-filled so that a failed lookup returns four zeros after reporting, not stale stack
    // data.
    std::array<float, 4> value{};
    // GL returns -1 for a uniform the linker dropped as unused as well as for an unknown name. A
    // test fragment therefore has to use each uniform that is read back here.
    const GLint location = glGetUniformLocation(program, name);
    EXPECT_GE(location, 0) << name;
    if (location >= 0)
        glGetUniformfv(program, location, value.data());
    return value;
}

// A tolerance of 0 asks for exact equality. That suits values which are plain float copies and
// would be too strict for anything computed on the way.
void expectNear4(const std::array<float, 4>& actual, const std::array<double, 4>& expected, double tolerance,
                 const char* what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << "[" << i << "]";
}

// Number of live GL program and shader objects among the first names (Mesa hands out
// names in increasing order), to see that failed builds leave nothing behind.
int liveShaderObjects()
{
    // Shaders and programs share one name space in GL, so a name adds at most 1. Names from 512 up
    // are not looked at, which means the count is only good for comparing before and after within
    // a short test.
    int count = 0;
    for (GLuint name = 1; name < 512; ++name)
        count += (glIsProgram(name) ? 1 : 0) + (glIsShader(name) ? 1 : 0);
    return count;
}

// Deletes whatever an earlier run left under that name, so a test starts with no stray files. The
// name must be non-empty and relative, because everything below the resulting path is removed.
std::filesystem::path emptyFolder(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::path(lumora::test::testOutputDir()) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// ---- construction and program building ----

TEST_F(ShaderEngineTest, BuildsBuiltinProgramsAndBlurQuad)
{
    ShaderEngine engine;
    // A program name of 0 is what CompileShaderProgram returns on failure, so non-zero means that
    // the program compiled and linked.
    for (GLuint program : {engine.programID_v2f_c4f, engine.programID_v2f_c4f_t2f, engine.programID_blur1,
                           engine.programID_blur2})
        EXPECT_NE(program, 0u);
    for (GLint location : {engine.uniform_v2f_c4f_vertex_tranformation, engine.uniform_v2f_c4f_vertex_point_size,
                           engine.uniform_v2f_c4f_t2f_vertex_tranformation,
                           engine.uniform_v2f_c4f_t2f_frag_texture_sampler, engine.uniform_blur1_sampler,
                           engine.uniform_blur1_c0, engine.uniform_blur1_c1, engine.uniform_blur1_c2,
                           engine.uniform_blur1_c3, engine.uniform_blur2_sampler, engine.uniform_blur2_c0,
                           engine.uniform_blur2_c5, engine.uniform_blur2_c6})
        EXPECT_GE(location, 0);
    // The loop above only shows that the locations exist. These two checks tie a cached location
    // to its GLSL name; note that the member says "tranformation" while the shader spells
    // "transformation".
    EXPECT_EQ(engine.uniform_v2f_c4f_vertex_tranformation,
              glGetUniformLocation(engine.programID_v2f_c4f, "vertex_transformation"));
    EXPECT_EQ(engine.uniform_blur2_c6, glGetUniformLocation(engine.programID_blur2, "_c6"));

    // Quad layout: position at attribute 0, texture coordinate at 1, 16-byte vertices.
    glBindVertexArray(engine.vaoBlur);
    // Attribute state belongs to the bound vertex array, so these queries read vaoBlur and would
    // report something else without the bind above.
    for (GLuint attribute : {0u, 1u}) {
        GLint enabled = 0, size = 0, stride = 0;
        // With a buffer attached, GL's attribute "pointer" is really a byte offset into it: 0 for
        // the position and 8 for the texture coordinate, which follows two 4-byte floats.
        void* offset = nullptr;
        glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        glGetVertexAttribPointerv(attribute, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
        EXPECT_EQ(enabled, GL_TRUE);
        EXPECT_EQ(size, 2);
        EXPECT_EQ(stride, 16);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(offset), attribute * 8u);
    }
    glBindVertexArray(0);
    float quad[16] = {};
    // The GL_ARRAY_BUFFER binding is not part of vertex array state, so the buffer has to be bound
    // by itself before its contents can be read.
    glBindBuffer(GL_ARRAY_BUFFER, engine.vboBlur);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof quad, quad);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Each row of four is x, y, u, v, in the order bottom left, bottom right, top left, top right.
    // The bottom corners carry v = 1 and the top ones v = 0, so a pass drawn with this quad turns
    // its source upside down. modelPass repeats that flip.
    const float expected[16] = {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(quad[i], expected[i]) << i;
}

TEST_F(ShaderEngineTest, CompileFailuresReportAndLeaveNoObjects)
{
    const auto shaders = StaticGlShaders::Get();
    const std::string goodVertex = shaders->GetBlurVertexShader();
    const std::string goodFragment = shaders->GetBlur1FragmentShader();
    const std::string badSource = "#version 330\nvoid main(){ this is not glsl }\n";
    // Compiles, but the stage interface does not match the blur vertex shader's.
    const std::string mismatchedFragment =
        "#version 330\nin vec4 fragment_texture;\nout vec4 color;\nvoid main(){ color = fragment_texture; }\n";
    struct Case {
        const char* what;
        std::string vertex, fragment;
        const char* message;
    };
    // Only the fixed start of each message is compared, because the text after it comes from the
    // GL driver. The name "probe" passed to the compile call has to show up in the two compile
    // messages.
    const Case cases[] = {
        {"vertex", badSource, goodFragment, "Failed to compile shader 'Vertex: probe'. Error: "},
        {"fragment", goodVertex, badSource, "Failed to compile shader 'Fragment: probe'. Error: "},
        {"link", goodVertex, mismatchedFragment, "Failed to link program: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted anew for each case. An equal count afterwards means that the stage which did
        // compile was deleted too, and in the link case both shaders and the program.
        const int before = liveShaderObjects();
        testing::internal::CaptureStderr();
        const GLuint program = ShaderEngine::CompileShaderProgram(c.vertex, c.fragment, "probe");
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(program, 0u);
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_EQ(liveShaderObjects(), before);
    }

    const int before = liveShaderObjects();
    const GLuint program = ShaderEngine::CompileShaderProgram(goodVertex, goodFragment, "probe");
    EXPECT_NE(program, 0u);
    EXPECT_EQ(liveShaderObjects(), before + 1) << "only the program stays; its shaders are deleted";
    // CompileShaderProgram hands the program to its caller. No engine holds this one, so the test
    // deletes it.
    glDeleteProgram(program);
}

TEST_F(ShaderEngineTest, SetParamsGivesAspectOfShorterSide)
{
    struct Case {
        int w, h;
        float aspectX, aspectY;
    };
    // The longer side gets 1 and the shorter side its share of the longer: 800x512 gives aspectY =
    // 512 / 800 = 0.64, and 512x800 gives the same number in aspectX.
    const Case cases[] = {{512, 512, 1.0f, 1.0f}, {800, 512, 1.0f, 0.64f}, {512, 800, 0.64f, 1.0f},
                          {1264, 704, 1.0f, 704.0f / 1264.0f}};
    // One engine serves all the cases, so a value left over from the previous size would make the
    // next case fail.
    ShaderEngine engine;
    BeatDetect beat(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        engine.setParams(c.w, c.h, &beat, nullptr);
        EXPECT_EQ(engine.texsizeX, c.w);
        EXPECT_EQ(engine.texsizeY, c.h);
        EXPECT_FLOAT_EQ(engine.aspectX, c.aspectX);
        EXPECT_FLOAT_EQ(engine.aspectY, c.aspectY);
        // Comparing addresses shows that the engine keeps a pointer to the caller's BeatDetect,
        // which therefore has to stay alive for as long as the engine uses it.
        EXPECT_EQ(engine.beatDetect, &beat);
    }
}

// The draws happen in a fixed order from the C library's rand(), so a seed reproduces them.
TEST_F(ShaderEngineTest, ResetDrawsPresetRandomsInOrder)
{
    // A real program is installed by hand, with its loaded flag set, so that reset() has something
    // to delete. Its name is saved because glIsProgram is asked about it afterwards.
    ShaderEngine engine;
    engine.programID_presetWarp = ShaderEngine::CompileShaderProgram(
        StaticGlShaders::Get()->GetBlurVertexShader(), StaticGlShaders::Get()->GetBlur1FragmentShader(), "warp");
    engine.presetWarpShaderLoaded = true;
    const GLuint oldWarp = engine.programID_presetWarp;

    // Seeded directly before reset(). Any other rand() call in between would shift the sequence
    // that is replayed below.
    std::srand(4242);
    engine.reset();
    EXPECT_FALSE(engine.presetWarpShaderLoaded);
    EXPECT_FALSE(engine.presetCompShaderLoaded);
    EXPECT_FALSE(glIsProgram(oldWarp)) << "reset deletes the preset programs";

    std::srand(4242);
    // The remainder lies in 0..7380 with both ends included, so dividing by 7380 reaches exactly 0
    // and exactly 1.
    auto draw = [] { return std::rand() % 7381; };
    // The replay has to consume draws in the engine's order: 4 preset values, then 9 for each of
    // the 20 rotations, which makes 184 in all. One draw too many or too few breaks every later
    // comparison.
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(engine.rand_preset[k], static_cast<float>(draw() / 7380.0)) << k;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        // The speed range grows steeply with the index: 0 at i = 0, 0.9 at i = 8 and about 14.33
        // at i = 19.
        const double scale = 0.9 * std::pow(i / 8.0, 3.2);
        // Listed in draw order: translation, base angle, speed, each as x, y, z. Translations fall
        // in -1..1, base angles in 0..6.28 and speeds in -scale..scale.
        const glm::vec3* fields[3] = {&engine.xlate[i], &engine.rot_base[i], &engine.rot_speed[i]};
        for (int f = 0; f < 3; ++f) {
            for (int axis = 0; axis < 3; ++axis) {
                const double r = draw();
                const double expected = f == 0 ? r * 2.0 / 7380.0 - 1.0
                                      : f == 1 ? r * 6.28 / 7380.0
                                               : (r * 2.0 / 7380.0 - 1.0) * scale;
                // The tolerance is absolute up to 1 and relative above it, because float rounding
                // grows with the value. A speed near 14 is allowed an error of about 1.4e-4.
                EXPECT_NEAR((*fields[f])[axis], expected, 1e-5 * std::max(1.0, std::fabs(expected)));
            }
        }
    }
    // The static family never turns; the ultra-fast one has the largest speed scale.
    EXPECT_EQ(engine.rot_speed[0], glm::vec3(0.0f));
    // Plain arithmetic on the formula used above: 19 * 0.125 = 2.375, raised to 3.2 is about 15.9,
    // times 0.9 is about 14.33. The engine's own speeds were compared in the loop.
    EXPECT_NEAR(0.9 * std::pow(19 * 0.125, 3.2), 14.33, 0.01);
}

// ---- the per-frame uniform set ----

// 4x4 row-major matrices for the expected rotations, independent of glm.
using Mat4 = std::array<std::array<double, 4>, 4>;

Mat4 multiply(const Mat4& a, const Mat4& b)
{
    // Must start at zero because the loops add into it. With column vectors the product a * b
    // applies b first.
    Mat4 c{};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            for (int col = 0; col < 4; ++col)
                c[r][col] += a[r][k] * b[k][col];
    return c;
}

// Ry * Rz * T * Rx with right-handed rotations (column vectors).
Mat4 expectedRotation(double ax, double ay, double az, double tx, double ty, double tz)
{
    const Mat4 rx = {{{1, 0, 0, 0}, {0, std::cos(ax), -std::sin(ax), 0}, {0, std::sin(ax), std::cos(ax), 0}, {0, 0, 0, 1}}};
    const Mat4 ry = {{{std::cos(ay), 0, std::sin(ay), 0}, {0, 1, 0, 0}, {-std::sin(ay), 0, std::cos(ay), 0}, {0, 0, 0, 1}}};
    const Mat4 rz = {{{std::cos(az), -std::sin(az), 0, 0}, {std::sin(az), std::cos(az), 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const Mat4 t = {{{1, 0, 0, tx}, {0, 1, 0, ty}, {0, 0, 1, tz}, {0, 0, 0, 1}}};
    // Read from right to left for a column vector: turn about x, move by t, turn about z, then
    // about y. The z and y turns therefore also swing the translation, while the x turn does not.
    return multiply(multiply(multiply(ry, rz), t), rx);
}

// The uploaded 3x4 block: the first three columns of the 4x4 matrix.
void expectRotationUniform(GLuint program, const char* name, const Mat4& expected)
{
    SCOPED_TRACE(name);
    // Zero-filled so that a missing uniform shows up as a mismatch: each column of a rotation has
    // length 1 and cannot match zeros within the tolerance.
    float value[12] = {};
    glGetUniformfv(program, glGetUniformLocation(program, name), value);
    // GL returns a mat3x4 as three columns of four rows, so value[5] is row 1 of column 1, while
    // Mat4 is indexed row first. The translation sits in the fourth column of the 4x4 matrix,
    // which is not uploaded, so it has no effect on the values compared here.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            EXPECT_NEAR(value[column * 4 + row], expected[row][column], 2e-4) << "row " << row << " column " << column;
}

TEST_F(ShaderEngineTest, WarpShaderGetsEveryUniformOfTheFrame)
{
    ShaderEngine engine;
    BeatDetect beat(nullptr);
    // The eight levels all differ, so swapped components cannot go unnoticed. The _c3 and _c4
    // checks expect each of them times 0.01.
    beat.bass = 1.5f;
    beat.mid = 2.0f;
    beat.treb = 50.0f;
    beat.vol = 100.0f;
    beat.bass_att = 0.25f;
    beat.mid_att = 3.0f;
    beat.treb_att = 7.5f;
    beat.vol_att = 12.0f;
    engine.setParams(800, 512, &beat, nullptr);
    std::srand(17);
    engine.reset();

    const GLuint program = ShaderEngine::CompileShaderProgram(StaticGlShaders::Get()->GetPresetWarpVertexShader(),
                                                              presetLikeFragment("vec4"), "Warp");
    ASSERT_NE(program, 0u);
    // Program, flag and matrix location are set by hand in place of loadPresetShaders().
    // enableWarpShader() uploads the ortho matrix through that location, so it must come from this
    // same program.
    engine.programID_presetWarp = program;
    engine.presetWarpShaderLoaded = true;
    engine.uniform_vertex_transf_warp_shader = glGetUniformLocation(program, "vertex_transformation");

    Pipeline pipeline;
    // Multiples of 0.25 are exact in float, which lets the bank checks use a tolerance of 0. The
    // values run from q[0] = 0.25 to q[31] = 15.75.
    for (int i = 0; i < 32; ++i)
        pipeline.q[i] = i * 0.5f + 0.25f;
    pipeline.blur1n = 0.1f;
    pipeline.blur1x = 0.9f;
    pipeline.blur2n = 0.2f;
    pipeline.blur2x = 0.8f;
    pipeline.blur3n = 0.3f;
    pipeline.blur3x = 0.7f;
    PipelineContext context;
    context.fps = 60;
    // With a start time of 1.25 the preset clock reads 3.75 - 1.25 = 2.5, the first component
    // expected in _c2.
    context.time = 3.75f;
    context.presetStartTime = 1.25f;
    context.frame = 77;
    context.progress = 0.375f;

    Shader shader;
    // glm takes the numbers column by column, so -1, -1 in the last group is the translation. The
    // matrix maps x and y from 0..1 to -1..1.
    const glm::mat4 ortho = glm::mat4(2.0f, 0, 0, 0, 0, 2.0f, 0, 0, 0, 0, -0.025f, 0, -1.0f, -1.0f, 0, 1.0f);
    // The frame's random values are drawn inside enableWarpShader(), so the seed has to be set
    // right before the call for the replay to match.
    std::srand(99);
    EXPECT_TRUE(engine.enableWarpShader(shader, pipeline, context, ortho));

    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), program);

    // Replay the frame's draws: four for rand_frame, then six per random rotation.
    std::srand(99);
    std::array<double, 4> randFrame;
    // Remainder 0..99 over 100 gives steps of 0.01 from 0 to 0.99, so 1.0 does not occur, unlike
    // with the preset values.
    for (double& r : randFrame)
        r = (std::rand() % 100) / 100.0;
    expectNear4(uniform4(program, "rand_frame"), randFrame, 1e-6, "rand_frame");
    expectNear4(uniform4(program, "rand_preset"),
                {engine.rand_preset[0], engine.rand_preset[1], engine.rand_preset[2], engine.rand_preset[3]}, 0,
                "rand_preset");

    // Holds aspectX and aspectY followed by their reciprocals. At 800x512 only the y parts differ
    // from 1.
    expectNear4(uniform4(program, "_c0"), {1.0, 0.64, 1.0, 1.0 / 0.64}, 1e-5, "_c0");
    expectNear4(uniform4(program, "_c1"), {0, 0, 0, 0}, 0, "_c1");
    expectNear4(uniform4(program, "_c2"), {2.5, 60, 77, 0.375}, 1e-6, "_c2");
    expectNear4(uniform4(program, "_c3"), {0.015, 0.02, 0.5, 1.0}, 1e-6, "_c3");
    expectNear4(uniform4(program, "_c4"), {0.0025, 0.03, 0.075, 0.12}, 1e-6, "_c4");
    // Width of the range and then its lower end, for blur levels 1 and 2: 0.9 - 0.1 = 0.8 with
    // 0.1, and 0.8 - 0.2 = 0.6 with 0.2.
    expectNear4(uniform4(program, "_c5"), {0.8, 0.1, 0.6, 0.2}, 1e-6, "_c5");
    // Level 3 as width and lower end, 0.7 - 0.3 = 0.4 with 0.3, followed by level 1 as plain
    // minimum and maximum. _c13 holds the plain pairs of levels 2 and 3.
    expectNear4(uniform4(program, "_c6"), {0.4, 0.3, 0.1, 0.9}, 1e-6, "_c6");
    expectNear4(uniform4(program, "_c7"), {800, 512, 1.0 / 800, 1.0 / 512}, 1e-6, "_c7");
    // The roaming values and the rotations run on context.time, 3.75, and not on the preset clock
    // of 2.5 that _c2 carries.
    const double t = 3.75;
    // Maps a sine or cosine from -1..1 to 0..1. The function pointer parameter also selects the
    // double overload when std::cos or std::sin is passed.
    auto roam = [t](double (*f)(double), const double rate[4], const double phase[4]) {
        std::array<double, 4> v;
        for (int i = 0; i < 4; ++i)
            v[i] = 0.5 + 0.5 * f(t * rate[i] + phase[i]);
        return v;
    };
    const double fastRate[4] = {0.329, 1.293, 5.07, 20.051}, fastPhase[4] = {1.2, 3.9, 2.5, 5.4};
    const double slowRate[4] = {0.005, 0.0085, 0.0133, 0.0217}, slowPhase[4] = {2.7, 5.3, 4.5, 3.8};
    expectNear4(uniform4(program, "_c8"), roam(std::cos, fastRate, fastPhase), 1e-5, "_c8");
    expectNear4(uniform4(program, "_c9"), roam(std::sin, fastRate, fastPhase), 1e-5, "_c9");
    expectNear4(uniform4(program, "_c10"), roam(std::cos, slowRate, slowPhase), 1e-5, "_c10");
    expectNear4(uniform4(program, "_c11"), roam(std::sin, slowRate, slowPhase), 1e-5, "_c11");
    // About 9.64. It comes from the 800 side, since log2(512) would be exactly 9.
    const double mips = std::log2(800.0);
    expectNear4(uniform4(program, "_c12"), {mips, mips, mips, 0}, 1e-5, "_c12");
    expectNear4(uniform4(program, "_c13"), {0.2, 0.8, 0.3, 0.7}, 1e-6, "_c13");

    // Each bank packs four consecutive q values, so _qb holds q[4]..q[7] = 2.25, 2.75, 3.25, 3.75.
    const char* const banks[8] = {"_qa", "_qb", "_qc", "_qd", "_qe", "_qf", "_qg", "_qh"};
    for (int k = 0; k < 8; ++k)
        expectNear4(uniform4(program, banks[k]),
                    {pipeline.q[4 * k], pipeline.q[4 * k + 1], pipeline.q[4 * k + 2], pipeline.q[4 * k + 3]}, 0,
                    banks[k]);

    // These 20 rotations use the values drawn once in reset(), so between frames only the time
    // moves them. The angle is base plus time times speed.
    for (int i = 0; i < 20; ++i) {
        const glm::vec3 a = engine.rot_base[i] + static_cast<float>(t) * engine.rot_speed[i];
        expectRotationUniform(program, kPresetRotationUniforms[i],
                              expectedRotation(a.x, a.y, a.z, engine.xlate[i].x, engine.xlate[i].y, engine.xlate[i].z));
    }
    // The last four rotations are drawn afresh on each enable call. This continues the sequence
    // seeded with 99 after the four rand_frame draws, so nothing between there and here may call
    // rand().
    for (int i = 20; i < 24; ++i) {
        double v[6];
        // The first three draws are angles in 0..6.28, the last three translations in 0..1. The
        // translations do not reach the uploaded columns, but they must still be drawn to stay in
        // step for the next rotation.
        for (int k = 0; k < 6; ++k)
            v[k] = (std::rand() % 7381) * (k < 3 ? 6.28 / 7380.0 : 1.0 / 7380.0);
        expectRotationUniform(program, kPresetRotationUniforms[i], expectedRotation(v[0], v[1], v[2], v[3], v[4], v[5]));
    }

    float matrix[16] = {};
    glGetUniformfv(program, engine.uniform_vertex_transf_warp_shader, matrix);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrix[i], glm::value_ptr(ortho)[i]) << i;

    // The preset clock wraps every 10000 seconds.
    context.time = 10012.5f;
    context.presetStartTime = 2.5f;
    engine.enableWarpShader(shader, pipeline, context, ortho);
    // 10012.5 - 2.5 = 10010, which wraps to 10. The tolerance leaves room for float steps of about
    // 0.001 near 10000.
    EXPECT_NEAR(uniform4(program, "_c2")[0], 10.0, 1e-3);

    glUseProgram(0); // a program in use is only flagged for deletion
    engine.disablePresetShaders();
    EXPECT_FALSE(glIsProgram(program));
}

// The 1.20 dialect: the same uploads (3x4 matrices included) reach a GLSL 1.20 program.
class ShaderEngineGl21Test : public GlTest {
protected:
    // This profile is what makes StaticGlShaders hand out #version 120 sources, which the test
    // below asserts before it relies on them.
    lumora::test::GlProfile profile() const override { return lumora::test::GlProfile::Compat21; }
};

TEST_F(ShaderEngineGl21Test, WarpShaderGetsUniformsInGlsl120)
{
    ShaderEngine engine;
    BeatDetect beat(nullptr);
    // Only the volume is set, so _c3 is expected as zeros with 40 * 0.01 = 0.4 in the last
    // component.
    beat.vol = 40.0f;
    engine.setParams(512, 800, &beat, nullptr);
    engine.reset();
    const auto shaders = StaticGlShaders::Get();
    ASSERT_EQ(shaders->VersionHeader(), "#version 120");
    // Every declared uniform goes into the output sum, since the linker could drop an unused one
    // and its lookup would then return -1. A mat3x4 times a vec3 gives the vec4 that the sum
    // needs.
    const std::string fragment = "#version 120\nvarying vec4 frag_COLOR;\nvarying vec4 frag_TEXCOORD0;\n"
                                 "varying vec2 frag_TEXCOORD1;\nuniform vec4 _c0;\nuniform vec4 _c3;\n"
                                 "uniform mat3x4 rot_s1;\nuniform vec4 _qh;\n"
                                 "void main(){ gl_FragData[0] = frag_COLOR + frag_TEXCOORD0 + _c0 + _c3 + _qh"
                                 " + rot_s1 * vec3(frag_TEXCOORD1, 1.0); }\n";
    const GLuint program = ShaderEngine::CompileShaderProgram(shaders->GetPresetWarpVertexShader(), fragment, "Warp");
    ASSERT_NE(program, 0u);
    engine.programID_presetWarp = program;
    engine.presetWarpShaderLoaded = true;
    engine.uniform_vertex_transf_warp_shader = glGetUniformLocation(program, "vertex_transformation");

    Pipeline pipeline;
    // q[31] is the last component of the last bank, 4 * 7 + 3, so this one value shows that the
    // banks reach their end.
    pipeline.q[31] = 9.5f;
    PipelineContext context;
    context.fps = 60;
    context.time = 2.0f;
    context.presetStartTime = 0.0f;
    context.frame = 1;
    context.progress = 0.0f;
    Shader shader;
    EXPECT_TRUE(engine.enableWarpShader(shader, pipeline, context, glm::mat4(1.0f)));

    // The size is 512x800 here, the other way round from the previous test, so the 0.64 and its
    // reciprocal move to the x components.
    expectNear4(uniform4(program, "_c0"), {0.64, 1.0, 1.0 / 0.64, 1.0}, 1e-5, "_c0");
    expectNear4(uniform4(program, "_c3"), {0, 0, 0, 0.4}, 1e-6, "_c3");
    EXPECT_EQ(uniform4(program, "_qh")[3], 9.5f);
    const glm::vec3 a = engine.rot_base[0] + 2.0f * engine.rot_speed[0];
    expectRotationUniform(program, "rot_s1",
                          expectedRotation(a.x, a.y, a.z, engine.xlate[0].x, engine.xlate[0].y, engine.xlate[0].z));
    glUseProgram(0);
}

// Units go to the shader's textures in key order, only to those the program samples;
// every texture gets its size under its key and under its own name.
TEST_F(ShaderEngineTest, SetupTexturesBindsUnitsSamplersAndSizes)
{
    ShaderEngine engine;
    BeatDetect beat(nullptr);
    engine.setParams(256, 256, &beat, nullptr);
    engine.reset();

    // Width and height differ, so a swapped texsize would be noticed.
    Texture main("main", 64, 32, false);
    GLuint volume = 0;
    glGenTextures(1, &volume);
    glBindTexture(GL_TEXTURE_3D, volume);
    // A null data pointer only allocates storage. The contents do not matter, because the test
    // checks bindings and sizes and draws nothing.
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_3D, 0);
    Texture noise("noisevol_lq", volume, GL_TEXTURE_3D, 8, 8, false);
    Texture clouds("clouds", 48, 16, true);
    // The copy keeps the name "clouds" and the same GL texture. Stored under the key "rand00" it
    // must bind clouds' texture and fill both texsize_rand00 and texsize_clouds.
    Texture randomCopy(clouds);

    Shader shader;
    // fw_main and main share one texture but have different samplers, so each key needs a unit of
    // its own.
    shader.textures["fw_main"] = {&main, main.getSampler(GL_REPEAT, GL_LINEAR)};
    shader.textures["main"] = {&main, main.getSampler(GL_CLAMP_TO_EDGE, GL_NEAREST)};
    shader.textures["noisevol_lq"] = {&noise, noise.getSampler(GL_REPEAT, GL_LINEAR)};
    // The program does not sample this entry, so it must not use up a unit: rand00 comes after it
    // in key order and still gets unit 3, not 4.
    shader.textures["pc_unused"] = {&main, main.getSampler(GL_CLAMP_TO_EDGE, GL_NEAREST)};
    shader.textures["rand00"] = {&randomCopy, randomCopy.getSampler(GL_REPEAT, GL_NEAREST)};

    const GLuint program = ShaderEngine::CompileShaderProgram(StaticGlShaders::Get()->GetPresetCompVertexShader(),
                                                              presetLikeFragment("vec2"), "Comp");
    ASSERT_NE(program, 0u);
    engine.programID_presetComp = program;
    engine.presetCompShaderLoaded = true;

    Pipeline pipeline;
    PipelineContext context;
    context.fps = 30;
    context.time = 1.0f;
    context.presetStartTime = 0.0f;
    context.frame = 1;
    context.progress = 0.0f;
    EXPECT_TRUE(engine.enableCompositeShader(shader, pipeline, context));

    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0) << "unit 0 is active again afterwards";

    struct Binding {
        const char* uniform;
        GLint unit;
        GLenum target;
        GLuint texture;
        GLuint sampler;
    };
    const Binding bindings[] = {
        {"sampler_fw_main", 0, GL_TEXTURE_BINDING_2D, main.texID, shader.textures["fw_main"].second->samplerID},
        {"sampler_main", 1, GL_TEXTURE_BINDING_2D, main.texID, shader.textures["main"].second->samplerID},
        {"sampler_noisevol_lq", 2, GL_TEXTURE_BINDING_3D, volume, shader.textures["noisevol_lq"].second->samplerID},
        {"sampler_rand00", 3, GL_TEXTURE_BINDING_2D, clouds.texID, shader.textures["rand00"].second->samplerID},
    };
    // Texture and sampler bindings are kept per unit, so each unit has to be made active before
    // its bindings can be queried.
    for (const Binding& b : bindings) {
        SCOPED_TRACE(b.uniform);
        GLint unit = -1;
        glGetUniformiv(program, glGetUniformLocation(program, b.uniform), &unit);
        EXPECT_EQ(unit, b.unit);
        glActiveTexture(GL_TEXTURE0 + b.unit);
        GLint texture = 0, sampler = 0;
        glGetIntegerv(b.target, &texture);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        EXPECT_EQ(static_cast<GLuint>(texture), b.texture);
        EXPECT_EQ(static_cast<GLuint>(sampler), b.sampler);
    }
    glActiveTexture(GL_TEXTURE0);

    expectNear4(uniform4(program, "texsize_main"), {64, 32, 1.0 / 64, 1.0 / 32}, 1e-7, "texsize_main");
    expectNear4(uniform4(program, "texsize_fw_main"), {64, 32, 1.0 / 64, 1.0 / 32}, 1e-7, "texsize_fw_main");
    expectNear4(uniform4(program, "texsize_noisevol_lq"), {8, 8, 0.125, 0.125}, 1e-7, "texsize_noisevol_lq");
    expectNear4(uniform4(program, "texsize_rand00"), {48, 16, 1.0 / 48, 1.0 / 16}, 1e-7, "texsize_rand00");
    expectNear4(uniform4(program, "texsize_clouds"), {48, 16, 1.0 / 48, 1.0 / 16}, 1e-7, "texsize_clouds");
    // Uniforms are zero after linking, so four zeros mean that nothing was uploaded for this key.
    expectNear4(uniform4(program, "texsize_pc_unused"), {0, 0, 0, 0}, 0, "an unsampled entry gets no size");

    // A sampler object stays bound to its unit and overrides the parameters of any texture bound
    // there, so the four used units are released.
    for (GLint unit = 0; unit < 4; ++unit)
        glBindSampler(unit, 0);
    engine.disablePresetShaders();
}

// Without preset programs both stages use the textured program, and neither lets a
// sampler object left on unit 0 override the main texture's own wrap and filter.
TEST_F(ShaderEngineTest, FallsBackToTexturedProgram)
{
    const std::string dir = emptyFolder("fallback_textures").string();
    TextureManager manager(dir, 256, 256, dir);
    ShaderEngine engine;
    BeatDetect beat(nullptr);
    engine.setParams(256, 256, &beat, &manager);
    engine.reset();
    Pipeline pipeline;
    // The operand after the plus sign is missing, so the source is present but fails to parse.
    pipeline.warpShader.programSource = "shader_body { ret = 1 +; }"; // never a usable shader
    PipelineContext context;
    // Set beforehand so that the check after the failed load shows the flag being cleared.
    engine.blur2_enabled = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(engine.loadPresetShaders(pipeline, "broken preset"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to parse HLSL(step2) Warp shader"),
              std::string::npos);
    // The preset name is stored even though the load failed.
    EXPECT_EQ(engine.m_presetName, "broken preset");
    EXPECT_FALSE(engine.presetWarpShaderLoaded);
    EXPECT_FALSE(engine.blur2_enabled) << "blur flags are cleared before compiling";

    context.fps = 30;
    context.time = context.presetStartTime = context.progress = 0.0f;
    context.frame = 0;

    // No shader source at all counts as success, so a false result from loadPresetShaders() means
    // a source that failed and not one that is absent.
    Pipeline plain;
    EXPECT_TRUE(engine.loadPresetShaders(plain, "plain")) << "a preset without shaders loads";

    GLuint leftover = 0;
    glGenSamplers(1, &leftover);
    const glm::mat4 ortho = glm::mat4(2.0f, 0, 0, 0, 0, 2.0f, 0, 0, 0, 0, -0.025f, 0, -1.0f, -1.0f, 0, 1.0f);
    for (int stage = 0; stage < 2; ++stage) {
        SCOPED_TRACE(stage == 0 ? "warp" : "composite");
        // Sampler and program are put in this state again for each stage. Otherwise the composite
        // stage could pass on what the warp stage had left behind.
        glBindSampler(0, leftover);
        glUseProgram(0);
        const bool preset = stage == 0 ? engine.enableWarpShader(pipeline.warpShader, pipeline, context, ortho)
                                       : engine.enableCompositeShader(pipeline.compositeShader, pipeline, context);
        EXPECT_FALSE(preset);
        GLint current = 0, sampler = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        EXPECT_EQ(static_cast<GLuint>(current), engine.programID_v2f_c4f_t2f);
        EXPECT_EQ(sampler, 0);
    }
    // The warp fallback sets the matrix and unit 0 (checked after the composite call,
    // which leaves uniforms alone).
    float matrix[16] = {};
    GLint unit = -1;
    glGetUniformfv(engine.programID_v2f_c4f_t2f, engine.uniform_v2f_c4f_t2f_vertex_tranformation, matrix);
    glGetUniformiv(engine.programID_v2f_c4f_t2f, engine.uniform_v2f_c4f_t2f_frag_texture_sampler, &unit);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrix[i], glm::value_ptr(ortho)[i]) << i;
    EXPECT_EQ(unit, 0);
    glDeleteSamplers(1, &leftover);
}

// ---- blur passes ----

struct Image {
    // Tightly packed 8-bit RGB. at() returns 0..1 and does no range check, so callers pass
    // coordinates inside the image; bilinear() clamps them first.
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // bottom row first, as GL stores it
    float at(int x, int y, int c) const { return rgb[(static_cast<size_t>(y) * width + x) * 3 + c] / 255.0f; }
};

Image readTexture(const Texture* texture)
{
    Image image;
    image.width = texture->width;
    image.height = texture->height;
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    // By default GL pads each row to a multiple of 4 bytes. A row of 5 RGB pixels has 15 bytes and
    // would take 16, which would overrun a buffer sized without padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture->texID);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, image.rgb.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return image;
}

void writeTexture(const Texture* texture, const Image& image)
{
    // Matches the unpadded rows of Image. The image must not be larger than the texture, because
    // the upload replaces part of the existing storage and cannot grow it.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture->texID);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGB, GL_UNSIGNED_BYTE, image.rgb.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Bilinear lookup with clamp to edge, texel centres at (i + 0.5) / size.
float bilinear(const Image& image, double u, double v, int c)
{
    // Subtracting 0.5 puts texel centres on whole numbers: u = 0.5 / width gives x = 0 and so the
    // first texel unmixed.
    const double x = u * image.width - 0.5, y = v * image.height - 0.5;
    // floor and not truncation: u = 0 gives x = -0.5, which must become texel -1 with weight 0.5.
    // Truncation would give texel 0 with a negative weight. The clamp then turns -1 into 0.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto texel = [&](int xi, int yi) {
        return image.at(std::clamp(xi, 0, image.width - 1), std::clamp(yi, 0, image.height - 1), c);
    };
    return static_cast<float>((texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx) * (1 - fy) +
                              (texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx) * fy);
}

// A pass reads only the pair for its own direction, which is why the tables below fill the other
// two numbers with 0.
struct PassParams {
    bool horizontal;
    double scale, bias;            // horizontal pass
    double edgeC1, edgeC2;         // vertical pass: t = c1 + c2 * clamp(sqrt(edge distance) * 5, 0, 1)
};

// One blur pass as the blur programs compute it, drawn into a target of the given size
// through the blur quad (v runs opposite to y).
Image modelPass(const Image& source, int width, int height, const PassParams& p)
{
    // 36.6 is twice the sum of the weights, 2 * (7.8 + 6.4 + 3.1 + 1.0) and also 2 * (14.2 + 4.1).
    // Both directions therefore keep the brightness of a flat image before scale, bias or edge
    // factor.
    const double wDiv = 1.0 / 36.6;
    const double hw[4] = {7.8, 6.4, 3.1, 1.0}, hd[4] = {0.9743589, 2.90625, 4.774194, 6.6};
    const double vw[2] = {14.2, 4.1}, vd[2] = {0.9014084, 2.4878049};
    // Steps are measured in source texels, not target pixels, so they stay right when the target
    // has another size.
    const double du = 1.0 / source.width, dv = 1.0 / source.height;
    Image out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The bottom target row reads the top of the source, so each pass flips the picture
            // and the second pass of a level turns it upright again.
            const double u = (x + 0.5) / width, v = 1.0 - (y + 0.5) / height;
            for (int c = 0; c < 3; ++c) {
                double value = 0;
                if (p.horizontal) {
                    // The horizontal pass samples one whole source texel further along both axes.
                    // Leaving this out would shift the result against the program's.
                    const double u2 = u + du, v2 = v + dv;
                    for (int k = 0; k < 4; ++k)
                        value += hw[k] * (bilinear(source, u2 + hd[k] * du, v2, c) +
                                          bilinear(source, u2 - hd[k] * du, v2, c));
                    value = value * wDiv * p.scale + p.bias;
                } else {
                    for (int k = 0; k < 2; ++k)
                        value += vw[k] * (bilinear(source, u, v + vd[k] * dv, c) +
                                          bilinear(source, u, v - vd[k] * dv, c));
                    value *= wDiv;
                    // Distance to the nearest border in texture units. The square root times 5
                    // reaches 1 at a distance of 0.04, so with c1 = c2 = 0.5 the factor rises from
                    // 0.5 at the border to 1 from 4% inwards.
                    const double edge = std::sqrt(std::min(std::min(u, v), 1.0 - std::max(u, v)));
                    value *= p.edgeC1 + p.edgeC2 * std::clamp(edge * 5.0, 0.0, 1.0);
                }
                // Clamped and rounded to 8 bits as in the target texture, so the model loses the
                // same range and precision as the drawn pass.
                out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
            }
        }
    }
    return out;
}

// Walks the bytes of a, so both images must have the same size. The result is in steps of 1/255.
int maxDifference(const Image& a, const Image& b)
{
    int worst = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        worst = std::max(worst, std::abs(int(a.rgb[i]) - int(b.rgb[i])));
    return worst;
}

// Sets up a 128x96 engine with its texture manager and neutral blur ranges of 0..1. Tests change
// the pipeline values they care about and then call runAndCompare(), or RenderBlurTextures()
// directly.
class BlurTest : public GlTest {
protected:
    void SetUp() override
    {
        // The base comes first because the manager and the engine create GL objects.
        GlTest::SetUp();
        const std::string dir = emptyFolder("blur_textures").string();
        manager = std::make_unique<TextureManager>(dir, kWidth, kHeight, dir);
        engine = std::make_unique<ShaderEngine>();
        engine->setParams(kWidth, kHeight, &beat, manager.get());
        engine->reset();
        pipeline.blur1n = pipeline.blur2n = pipeline.blur3n = 0.0f;
        pipeline.blur1x = pipeline.blur2x = pipeline.blur3x = 1.0f;
        context.fps = 30;
        context.time = context.presetStartTime = 0.0f;
        context.frame = 0;
        context.progress = 0.0f;
    }
    void TearDown() override
    {
        // The engine goes first, since it was given a pointer to the manager. Both go before the
        // base is torn down, so that their GL objects are released while the context is still
        // there.
        engine.reset();
        manager.reset();
        GlTest::TearDown();
    }

    Image mainImage(uint8_t background) const
    {
        Image image;
        image.width = kWidth;
        image.height = kHeight;
        image.rgb.assign(static_cast<size_t>(kWidth) * kHeight * 3, background);
        return image;
    }

    // Runs the passes with a nearest / repeat sampler left on unit 0 (as a preset shader
    // may leave it), then checks each pass against the model fed with the GPU's own
    // source, so every pass is judged on its own.
    void runAndCompare(const Image& input, int passes, const PassParams (&params)[6], const char* name)
    {
        writeTexture(manager->getMainTexture(), input);
        GLuint leftover = 0;
        glGenSamplers(1, &leftover);
        glSamplerParameteri(leftover, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glSamplerParameteri(leftover, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glSamplerParameteri(leftover, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glSamplerParameteri(leftover, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glBindSampler(0, leftover);

        engine->RenderBlurTextures(pipeline, context);

        GLint sampler = -1, vao = -1, source = -1, destination = -1;
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
        glGetIntegerv(GL_BLEND_SRC_RGB, &source);
        glGetIntegerv(GL_BLEND_DST_RGB, &destination);
        // The sampler left on unit 0 must be gone, as it would have overridden the filtering
        // during the passes. Vertex array and blend function must be back in the state that later
        // drawing expects.
        EXPECT_EQ(sampler, 0);
        EXPECT_EQ(vao, 0);
        EXPECT_EQ(source, GL_SRC_ALPHA);
        EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
        glDeleteSamplers(1, &leftover);

        const auto& blur = manager->getBlurTextures();
        Image previous = readTexture(manager->getMainTexture());
        for (int i = 0; i < passes; ++i) {
            SCOPED_TRACE(std::string(name) + " pass " + std::to_string(i));
            // Pass i writes blur texture i. Even passes are horizontal and odd ones vertical, so
            // textures 1, 3 and 5 are the finished levels.
            const Image actual = readTexture(blur[i]);
            const Image expected = modelPass(previous, blur[i]->width, blur[i]->height, params[i]);
            // Two steps of 1/255 allow for the GPU's filter precision and rounding.
            EXPECT_LE(maxDifference(actual, expected), 2);
            previous = actual;
        }
    }

    // Defined after the fixtures so that the default profile and the 1.20 profile run the same
    // body.
    void runImpulse();

    static constexpr int kWidth = 128;
    static constexpr int kHeight = 96;
    BeatDetect beat{nullptr};
    std::unique_ptr<TextureManager> manager;
    std::unique_ptr<ShaderEngine> engine;
    Pipeline pipeline;
    PipelineContext context;
};

TEST_F(BlurTest, ImpulseSpreadsLikeTheWeights)
{
    runImpulse();
}

// The 1.20 blur programs compute the same passes.
class BlurTestGl21 : public BlurTest {
protected:
    lumora::test::GlProfile profile() const override { return lumora::test::GlProfile::Compat21; }
};

TEST_F(BlurTestGl21, ImpulseSpreadsLikeTheWeights)
{
    ASSERT_EQ(StaticGlShaders::Get()->VersionHeader(), "#version 120");
    runImpulse();
}

void BlurTest::runImpulse()
{
    // Enabling level 3 alone is enough to get all six passes, since each level is made from the
    // one before.
    engine->blur3_enabled = true;
    // For level 1 the edge factor is expected as c1 = 1 - blur1ed and c2 = blur1ed, here 0.5 and
    // 0.5. The deeper levels use 1 and 0, which leaves their edges alone.
    pipeline.blur1ed = 0.5f;
    Image input = mainImage(0);
    for (int c = 0; c < 3; ++c)
        input.rgb[(static_cast<size_t>(40) * kWidth + 70) * 3 + c] = 255;
    const PassParams identity[6] = {{true, 1, 0, 0, 0},  {false, 0, 0, 0.5, 0.5}, {true, 1, 0, 0, 0},
                                    {false, 0, 0, 1, 0}, {true, 1, 0, 0, 0},      {false, 0, 0, 1, 0}};
    runAndCompare(input, 6, identity, "impulse");

    // The impulse survives into the first level.
    const Image level1 = readTexture(manager->getBlurTextures()[1]);
    // The comparison tolerates a difference of 2, so a nearly black model and an entirely black
    // texture would still agree. This check makes sure that some light came through.
    int brightest = 0;
    for (uint8_t v : level1.rgb)
        brightest = std::max<int>(brightest, v);
    EXPECT_GT(brightest, 0);
}

// Constant images show the scale and bias of each level: values chosen so each level's
// range is clamped into the previous one and the last is widened to 0.1.
TEST_F(BlurTest, ConstantImageShowsLevelScaleAndBias)
{
    engine->blur3_enabled = true;
    pipeline.blur1n = 0.2f;
    pipeline.blur1x = 0.7f;  // level 1: scale 2, bias -0.4
    pipeline.blur2n = 0.3f;
    pipeline.blur2x = 0.9f;  // clamped to [0.3, 0.7]: lo 0.2, hi 1 -> scale 1.25, bias -0.25
    pipeline.blur3n = 0.45f;
    pipeline.blur3x = 0.48f; // widened to [0.415, 0.515]: lo 0.2875, hi 0.5375 -> scale 4, bias -1.15
    // The strongest edge setting: level 1 falls to 0 at the border and reaches full brightness 4%
    // inwards, so the centre read below is not affected.
    pipeline.blur1ed = 1.0f;
    const PassParams params[6] = {{true, 2, -0.4, 0, 0},     {false, 0, 0, 0, 1}, {true, 1.25, -0.25, 0, 0},
                                  {false, 0, 0, 1, 0},       {true, 4, -1.15, 0, 0}, {false, 0, 0, 1, 0}};
    // 153 / 255 = 0.6. Away from the edges level 1 gives 0.6 * 2 - 0.4 = 0.8, level 2 gives 0.8 *
    // 1.25 - 0.25 = 0.75, and level 3 gives 0.75 * 4 - 1.15 = 1.85, which is cut to 1.
    runAndCompare(mainImage(153), 6, params, "constant 0.6");

    // Away from the edges each level holds the constant through its own scale.
    const auto& blur = manager->getBlurTextures();
    const Image level1 = readTexture(blur[1]);
    EXPECT_NEAR(level1.at(level1.width / 2, level1.height / 2, 0), 0.6 * 2 - 0.4, 2.5 / 255);
}

TEST_F(BlurTest, AllBlurValuesOneWidenLevelOne)
{
    engine->blur1_enabled = true;
    // Every blur value 1.0, as in a new pipeline: level 1 becomes [0.95, 1.05].
    pipeline.blur1n = pipeline.blur2n = pipeline.blur3n = 1.0f;
    pipeline.blur1x = pipeline.blur2x = pipeline.blur3x = 1.0f;
    // A range of 0.1 gives scale 1 / 0.1 = 10 and bias -0.95 * 10 = -9.5. The four entries not
    // listed are zero and go unread, since only two passes are compared.
    const PassParams params[6] = {{true, 10, -9.5, 0, 0}, {false, 0, 0, 0, 1}};
    // 250 / 255 is about 0.98 and lies inside the widened range, so the result is about 0.30 and
    // not clipped at either end.
    runAndCompare(mainImage(250), 2, params, "all ones");
}

TEST_F(BlurTest, RunsTwoPassesPerLevelOfTheDeepestEnabled)
{
    struct Case {
        bool blur1, blur2, blur3;
        int passes;
    };
    // Only the deepest flag counts: level 2 alone needs 4 passes because its source is level 1,
    // and adding the level 1 flag changes nothing.
    const Case cases[] = {{false, false, false, 0}, {true, false, false, 2}, {false, true, false, 4},
                          {true, true, false, 4},   {false, false, true, 6}};
    const auto& blur = manager->getBlurTextures();
    writeTexture(manager->getMainTexture(), mainImage(200));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passes);
        // Each case refills the textures, because the one before has drawn over some of them. The
        // main image is 200, so a drawn texture cannot come out as 7 throughout.
        for (Texture* texture : blur) {
            Image marker;
            marker.width = texture->width;
            marker.height = texture->height;
            marker.rgb.assign(static_cast<size_t>(marker.width) * marker.height * 3, 7);
            writeTexture(texture, marker);
        }
        engine->blur1_enabled = c.blur1;
        engine->blur2_enabled = c.blur2;
        engine->blur3_enabled = c.blur3;
        engine->RenderBlurTextures(pipeline, context);
        for (size_t i = 0; i < blur.size(); ++i) {
            const Image image = readTexture(blur[i]);
            const bool untouched = std::all_of(image.rgb.begin(), image.rgb.end(), [](uint8_t v) { return v == 7; });
            // With 4 passes, textures 0 to 3 must have changed and textures 4 and 5 must still
            // hold the marker, so both missing and surplus passes are caught.
            EXPECT_EQ(untouched, static_cast<int>(i) >= c.passes) << "texture " << i;
        }
    }
}

} // namespace
