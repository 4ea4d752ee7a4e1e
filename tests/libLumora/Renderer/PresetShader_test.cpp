// Preset shaders through the shader engine: the texture map and blur flags a compilation
// leaves, the texture-name rules, the failure reports and fallbacks, known outputs read
// back in the 3.30 and 1.20 dialects, and a corpus of preset bodies translated, checked
// by glslangValidator, compiled by Mesa and rendered by the renderer.
#include "Renderer/BeatDetect.hpp"
#include "Renderer/PerlinNoise.hpp"
#include "Renderer/Renderer.hpp"
#include "Renderer/ShaderEngine.hpp"
#include "Renderer/StaticGlShaders.hpp"
#include "Renderer/TextureManager.hpp"

#include "libLumora/Renderer/shader-translator/TranslatorTestSupport.hpp"
#include "support/GlContext.hpp"
#include "support/OpenWatch.hpp"
#include "support/TempDir.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lumora::test::GlProfile;

// Both data paths hang off the LUMORA_TEST_DATA macro, which the build has to define as a string
// literal.
const fs::path kImages = fs::path(LUMORA_TEST_DATA) / "images";
const fs::path kCorpus = fs::path(LUMORA_TEST_DATA) / "preset-shaders";

// Keys each compiled shader is expected to hold whatever its body names. There are eleven, and
// HugeNestedSamplerNamesAreRefusedCheaply checks that number as a literal, so a name added here
// must be counted there too.
const char* const kAlwaysBound[] = {"fc_main",  "fw_main",       "main",     "noise_hq",    "noise_lq",
                                    "noise_lq_lite", "noise_mq", "noisevol_hq", "noisevol_lq", "pc_main",
                                    "pw_main"};

// Reduces the texture map to its keys. As a std::set the result compares independently of the
// map's own order, and a failed EXPECT_EQ prints both lists of names.
std::set<std::string> keysOf(const Shader& shader)
{
    std::set<std::string> keys;
    for (const auto& entry : shader.textures)
        keys.insert(entry.first);
    return keys;
}

std::set<std::string> withAlwaysBound(std::set<std::string> keys)
{
    // The argument is a copy, so a test case's extra names stay as written. A name already in the
    // set is simply not inserted twice.
    keys.insert(std::begin(kAlwaysBound), std::end(kAlwaysBound));
    return keys;
}

// RGBA8 pixels of a w x h image, bottom row first.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // Points at the four bytes of one texel, with no bounds check. In an image 13 wide, texel (2,
    // 1) starts at byte (1 * 13 + 2) * 4 = 60.
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Reads mip level 0 back, converted to RGBA whatever the internal format. The buffer is sized from
// the Texture's width and height fields, so these must match the GL texture, or glGetTexImage
// writes past the end.
Pixels readTexture(const Texture& texture)
{
    Pixels image;
    image.width = texture.width;
    image.height = texture.height;
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    // Rows are packed without padding, which the index in Pixels::at() relies on.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture.texID);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return image;
}

// Fills an RGB texture with a pattern every texel of which differs from its neighbours.
void fillPattern(const Texture& texture, int seed)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(texture.width) * texture.height * 3);
    for (int y = 0; y < texture.height; ++y)
        for (int x = 0; x < texture.width; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * texture.width + x) * 3];
            // The cast wraps modulo 256, e.g. x = 52 with seed 0 gives 260, stored as 4. Because 5
            // and 3 are odd, red is distinct for 256 columns and green for 256 rows, so up to 256
            // x 256 no two texels are equal and a shifted, flipped or transposed image shows up.
            p[0] = static_cast<uint8_t>(x * 5 + seed);
            p[1] = static_cast<uint8_t>(y * 3 + seed * 7);
            p[2] = static_cast<uint8_t>((x * 7 + y * 13 + seed) & 255);
        }
    // RGB rows are 3 * width bytes, often not a multiple of four: with the default alignment of 4,
    // a 13-texel row of 39 bytes would be read as if it took 40.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture.texID);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.width, texture.height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

using lumora::test::OpenWatch;

class PresetShaderTest : public lumora::test::GlTest {
protected:
    void SetUp() override
    {
        // The base set-up comes before makeEngine(), whose objects work with GL textures and
        // programs.
        GlTest::SetUp();
        folder = std::make_unique<lumora::test::TempDir>("preset-shaders");
        presets = folder->path() / "presets";
        fs::create_directories(presets);
        makeEngine();
        // A fixed clock keeps the shader inputs the same in each run; the values agree with each
        // other, 120 frames at 60 fps being 2 seconds.
        context.fps = 60;
        context.time = 2.0f;
        context.presetStartTime = 0.0f;
        context.frame = 120;
        context.progress = 0.25f;
    }
    void TearDown() override
    {
        // GL only marks a program for deletion while it is current, so none may stay in use when
        // the engine goes.
        glUseProgram(0);
        // The engine was given a raw pointer to the manager and so goes first. Both go before the
        // base tear-down, and the folder last, once nothing refers to its files.
        engine.reset();
        manager.reset();
        GlTest::TearDown();
        folder.reset();
    }

    // A new texture manager (which scans the preset folder) and engine.
    void makeEngine()
    {
        // Same order as in TearDown(): the old engine must not outlive the manager it points to.
        // Files copied into the preset folder before this call are seen by the new scan, later
        // ones are not.
        engine.reset();
        manager.reset();
        manager = std::make_unique<TextureManager>(presets.string(), kSize, kSize, (folder->path() / "data").string());
        engine = std::make_unique<ShaderEngine>();
        // The engine gets plain pointers; the beat member and the manager stay owned by the
        // fixture.
        engine->setParams(kSize, kSize, &beat, manager.get());
        engine->reset();
    }

    // One stage compiled alone, with what it wrote on standard error.
    // out: the translator's first error, on standard output.
    GLuint compile(PresentShaderType type, Shader& shader, std::string* err = nullptr, std::string* out = nullptr)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const GLuint program = engine->compilePresetShader(type, shader, "test.swrl");
        const std::string log = testing::internal::GetCapturedStderr();
        const std::string printed = testing::internal::GetCapturedStdout();
        if (err)
            *err = log;
        if (out)
            *out = printed;
        glDeleteProgram(program);
        return program;
    }

    // The pipeline's shaders loaded as on a preset change; false when one failed.
    bool load(const std::string& warp, const std::string& comp, std::string* err = nullptr)
    {
        // Both sources are overwritten on each call, so nothing of an earlier pair stays. An empty
        // string means the preset has no shader for that stage, which by itself is not a failure.
        pipeline.warpShader.programSource = warp;
        pipeline.compositeShader.programSource = comp;
        engine->reset();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = engine->loadPresetShaders(pipeline, "test preset");
        const std::string log = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        if (err)
            *err = log;
        return ok;
    }

    // Draws one quad over a w x h viewport with the stage's preset program, each pixel
    // getting the texture coordinate of its centre, and reads the result back.
    Pixels draw(PresentShaderType type, int w, int h)
    {
        // The viewport has to fit the framebuffer bound by the caller, since glReadPixels gives
        // undefined values outside it.
        glViewport(0, 0, w, h);
        // Cleared to black first, so that a pixel the quad misses is not left over from an earlier
        // draw.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        const bool warp = type == PresentWarpShader;
        // The orthographic matrix takes the warp's [0, 1] positions to clip space, so both stages
        // cover the whole viewport although their vertices differ.
        const bool used = warp ? engine->enableWarpShader(pipeline.warpShader, pipeline, context,
                                                          glm::ortho(0.0f, 1.0f, 0.0f, 1.0f, -40.0f, 40.0f))
                               : engine->enableCompositeShader(pipeline.compositeShader, pipeline, context);
        // Not an ASSERT, which would need a function returning void. After a failure the draw goes
        // on with whatever program is current.
        EXPECT_TRUE(used) << "the preset program is used";
        // x, y, u, v, rad, ang; the warp draws in [0, 1] through its matrix, the
        // composite in clip space.
        const float lo = warp ? 0.0f : -1.0f;
        // Strip order: lower left, lower right, upper left, upper right. Interpolated u at pixel x
        // is (x + 0.5) / w, so a texture of the viewport's size is sampled exactly at its texel
        // centres, where even linear filtering returns the unmixed texel. The exact comparisons in
        // the tests depend on this.
        const float quad[24] = {lo, lo, 0, 0, 0.5f, 0.25f, 1, lo, 1, 0, 0.5f, 0.25f,
                                lo, 1,  0, 1, 0.5f, 0.25f, 1, 1, 1, 1, 0.5f, 0.25f};
        GLuint vao = 0, vbo = 0;
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        // Each vertex is six floats, 24 bytes: position at offset 0, texture coordinate at 8, rad
        // and ang at 16, on attributes 0, 2 and 3.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 24, nullptr);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(8));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(16));
        // Attribute 1 has no array enabled in the new vertex array object, so all four vertices
        // take this constant, opaque white.
        glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
        // With blending on, the alpha a preset writes would mix its colour with the cleared
        // background.
        glDisable(GL_BLEND);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(0);
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
        // A bound sampler object overrides the texture's own filter and wrap settings, so one left
        // on a unit would change what later draws sample there.
        for (GLuint unit = 0; unit < 16; ++unit)
            glBindSampler(unit, 0);

        Pixels image;
        image.width = w;
        image.height = h;
        image.rgba.resize(static_cast<size_t>(w) * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Rows come bottom first, matching v = 0 at the lower edge of the quad, so image row y
        // corresponds to texture row y.
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
        return image;
    }

    // Largest difference of any colour channel against expected(x, y, channel) in [0, 1].
    static int worstDifference(const Pixels& image, const std::function<double(int, int, int)>& expected)
    {
        // Alpha is not compared. An image without pixels gives 0, which would pass a check, so
        // callers need a non-empty viewport.
        int worst = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    // The expected value is clamped and rounded as an 8-bit target stores it: 0.05
                    // becomes 12.75 and then 13, and anything above 1 becomes 255.
                    const int want = static_cast<int>(std::lround(std::clamp(expected(x, y, c), 0.0, 1.0) * 255));
                    worst = std::max(worst, std::abs(image.at(x, y)[c] - want));
                }
        return worst;
    }

    // Shared bodies, run once for each dialect. They return void so that ASSERT macros work in
    // them, though a failed ASSERT leaves only the function it stands in.
    void runKnownOutputs();
    void runCorpus();

    // Side of the square render texture. The texsize check expects 256 / 512 = 0.5, and
    // fillPattern() has no repeated texel up to this size, so a larger value weakens or breaks
    // those tests.
    static constexpr int kSize = 256;
    BeatDetect beat{nullptr};
    std::unique_ptr<lumora::test::TempDir> folder;
    fs::path presets;
    std::unique_ptr<TextureManager> manager;
    std::unique_ptr<ShaderEngine> engine;
    Pipeline pipeline;
    PipelineContext context;
};

// Runs the fixture in a compatibility 2.1 context, where the generator is expected to write GLSL
// 1.20.
class PresetShaderGl21Test : public PresetShaderTest {
protected:
    GlProfile profile() const override { return GlProfile::Compat21; }
};

// ---- what a compilation leaves behind ----

TEST_F(PresetShaderTest, CompilationBindsTheTexturesTheBodyNames)
{
    fillPattern(*manager->getMainTexture(), 0);
    struct Case {
        const char* body;
        std::set<std::string> extra; // besides the always-bound textures
    };
    // Higher blur levels bring the lower ones with them: GetBlur3 alone yields all three keys. Map
    // keys keep the prefix as the body spells it, capitals included, while the prefix is dropped
    // to find the texture.
    const Case cases[] = {
        {"shader_body { ret = GetPixel(uv); }", {}},
        {"shader_body { ret = tex2D(sampler_fw_main, uv).xyz; }", {}}, // bound already
        {"shader_body { ret = GetBlur1(uv); }", {"blur1"}},
        {"shader_body { ret = GetBlur3(uv); }", {"blur1", "blur2", "blur3"}},
        // A prefix only picks the sampler, of the texture the rest names.
        {"shader_body { ret = tex2D(sampler_FW_headphones, uv).xyz + tex2D(sampler_pc_L, uv).xyz; }",
         {"FW_headphones", "pc_L"}},
        {"shader_body { ret = tex2D(sampler_noise_hq, uv).xyz; }", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Shader shader;
        shader.programSource = c.body;
        EXPECT_NE(compile(PresentCompositeShader, shader), 0u);
        EXPECT_EQ(keysOf(shader), withAlwaysBound(c.extra));
    }

    // The entries' textures and samplers.
    Shader shader;
    // Index 4 is the case with the FW_headphones and pc_L samplers that the table below looks up,
    // so a case inserted before it would break this.
    shader.programSource = cases[4].body;
    compile(PresentCompositeShader, shader);
    struct Entry {
        const char* key;
        const char* texture;
        GLint wrap, filter;
    };
    // The table pins the two-letter prefixes: f is linear and p nearest, w repeats and c clamps.
    // Without a prefix, main repeats while the noise textures listed here clamp, all of them
    // linear.
    const Entry entries[] = {
        {"main", "main", GL_REPEAT, GL_LINEAR},           {"fc_main", "main", GL_CLAMP_TO_EDGE, GL_LINEAR},
        {"pc_main", "main", GL_CLAMP_TO_EDGE, GL_NEAREST}, {"fw_main", "main", GL_REPEAT, GL_LINEAR},
        {"pw_main", "main", GL_REPEAT, GL_NEAREST},        {"noise_lq", "noise_lq", GL_CLAMP_TO_EDGE, GL_LINEAR},
        {"noisevol_hq", "noisevol_hq", GL_CLAMP_TO_EDGE, GL_LINEAR},
        {"FW_headphones", "headphones", GL_REPEAT, GL_LINEAR},
        {"pc_L", "L", GL_CLAMP_TO_EDGE, GL_NEAREST},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.key);
        // operator[] adds an empty entry for a missing key, so the null check has to come before
        // desc.second is used.
        const TextureSamplerDesc& desc = shader.textures[e.key];
        ASSERT_NE(desc.first, nullptr);
        // Compares pointers: the shader must refer to the manager's registered texture itself, not
        // to a copy with the same content.
        EXPECT_EQ(desc.first, manager->getTextures().at(e.texture));
        EXPECT_EQ(desc.second->wrap_mode, e.wrap);
        EXPECT_EQ(desc.second->filter_mode, e.filter);
    }
    EXPECT_EQ(shader.textures["noisevol_hq"].first->type, static_cast<GLenum>(GL_TEXTURE_3D));
}

TEST_F(PresetShaderTest, BlurFlagsAddUpOverWarpAndComposite)
{
    struct Case {
        const char* warp;
        const char* comp;
        bool blur1, blur2, blur3;
    };
    const char* none = "shader_body { ret = GetPixel(uv); }";
    // The expected flags are the union over both stages, with each level implying those below it:
    // GetBlur2 in the warp and GetBlur3 in the composite need all three. Cases with fewer levels
    // follow cases with more, so a flag surviving from an earlier load would fail.
    const Case cases[] = {
        {none, none, false, false, false},
        {"shader_body { ret = GetBlur1(uv); }", none, true, false, false},
        {"shader_body { ret = GetBlur2(uv); }", "shader_body { ret = GetBlur3(uv); }", true, true, true},
        {none, "shader_body { ret = GetBlur2(uv) + GetBlur1(uv); }", true, true, false},
        {"", "shader_body { ret = GetBlur1(uv); }", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.warp) + " / " + c.comp);
        EXPECT_TRUE(load(c.warp, c.comp));
        EXPECT_EQ(engine->blur1_enabled, c.blur1);
        EXPECT_EQ(engine->blur2_enabled, c.blur2);
        EXPECT_EQ(engine->blur3_enabled, c.blur3);
        // With an empty source the load as a whole still succeeds, but the stage counts as not
        // loaded.
        EXPECT_EQ(engine->presetWarpShaderLoaded, *c.warp != '\0');
        EXPECT_TRUE(engine->presetCompShaderLoaded);
    }
}

TEST_F(PresetShaderTest, RandomNamesPickUserTexturesForOneCompilation)
{
    Shader shader;
    shader.programSource = "shader_body { ret = tex2D(sampler_rand02, uv).xyz + tex2D(sampler_fw_rand03, uv).xyz"
                           " + tex2D(sampler_rand04_nothing, uv).xyz; }";
    // Seeded so that runs repeat; the checks accept either embedded image and do not depend on
    // which one is picked.
    std::srand(7);
    std::string err;
    EXPECT_EQ(compile(PresentCompositeShader, shader, &err), 0u) << "rand04_nothing has no declaration";
    EXPECT_NE(err.find("Texture loading error for: rand04_nothing\n"), std::string::npos) << err;
    // The map is filled although the compilation failed: the two names that resolved are there,
    // and the third has no entry.
    EXPECT_EQ(keysOf(shader), withAlwaysBound({"fw_rand03", "rand02"}));
    for (const char* key : {"rand02", "fw_rand03"}) {
        SCOPED_TRACE(key);
        // The copy is a Texture object with a name of its own, but its texID is that of an
        // embedded image, so both refer to one GL texture.
        const Texture* copy = shader.textures[key].first;
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->userTexture);
        // The map key keeps its prefix and the texture's name does not: the last six characters of
        // fw_rand03 start at 9 - 6 = 3.
        EXPECT_EQ(copy->name, std::string(key).substr(std::string(key).size() - 6)); // rand02, rand03
        // The embedded images are the only user textures here.
        EXPECT_TRUE(copy->texID == manager->getTextures().at("L")->texID ||
                    copy->texID == manager->getTextures().at("headphones")->texID);
        // The shader's entry stays usable after the manager has dropped the name, as the reads
        // through copy above require.
        EXPECT_EQ(manager->getTextures().count(key), 0u) << "random registrations last one compilation";
    }

    // Without the unresolvable name the same body compiles and samples the random copies.
    shader.programSource = "shader_body { ret = tex2D(sampler_rand02, uv).xyz * texsize_rand02.x; }";
    // The body also uses texsize_rand02, so the size declaration must follow the random name as
    // well as the sampler.
    EXPECT_NE(compile(PresentCompositeShader, shader, &err), 0u) << err;
}

TEST_F(PresetShaderTest, DeclaredSamplerIsRedeclaredOnlyWhenItResolves)
{
    // The engine removes the body's own sampler line and writes a declaration only for a texture
    // it finds. While the image is missing the sampler is therefore undeclared, and parsing fails
    // in step 2.
    const char* body = "sampler2D sampler_clouds;\nshader_body { ret = tex2D(sampler_clouds, uv).xyz; }";
    Shader shader;
    shader.programSource = body;
    std::string err;
    EXPECT_EQ(compile(PresentWarpShader, shader, &err), 0u);
    EXPECT_NE(err.find("Failed to locate texture clouds\nTexture loading error for: clouds\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("Failed to parse HLSL(step2) Warp shader\nSource: \n"), std::string::npos) << err;
    // The failure report prints the source after that removal, so the line must be absent from the
    // captured text.
    EXPECT_EQ(err.find("sampler2D sampler_clouds;"), std::string::npos) << "the body's own line is erased";

    // Added after the scan: found in the preset folder by the name, and declared.
    folder->copy(kImages / "rgb_13x7.png", "presets/clouds.png");
    // makeEngine() is deliberately not called between the copy and this compilation, so success
    // shows that the lookup happens at compile time.
    EXPECT_NE(compile(PresentWarpShader, shader, &err), 0u) << err;
    EXPECT_NE(err.find("Located texture clouds\n"), std::string::npos) << err;
    ASSERT_NE(shader.textures["clouds"].first, nullptr);
    // 13 is the width of the copied image, which rules out some substitute texture.
    EXPECT_EQ(shader.textures["clouds"].first->width, 13);
}

// Only a declaration of the body's own sampler is erased: a comment, a sampler parameter
// and a name that merely contains the word keep their code, which renders.
TEST_F(PresetShaderTest, SamplerWordsOutsideDeclarationsKeepTheirCode)
{
    fillPattern(*manager->getMainTexture(), 4);
    const Pixels mainPixels = readTexture(*manager->getMainTexture());
    auto grey = [](int, int, int) { return 0.5; };
    auto main = [&](int x, int y, int c) { return mainPixels.at(x, y)[c] / 255.0; };
    struct Case {
        const char* body;
        std::function<double(int, int, int)> expected;
    };
    const Case cases[] = {
        {"shader_body {\nret = 1; /* sampler (x) */\nret = 0.5; /* */\n}", grey},
        {"float3 f(sampler2D s, float2 p) { return tex2D(s, p).xyz; }\nshader_body { ret = f(sampler_main, uv); }",
         main},
        {"float resampler(float x) { return x * 0.5; }\nshader_body { ret = resampler(1); }", grey},
        // A real declaration, after other code on its line, still goes; the code stays.
        {"float g() { return 0.5; } sampler2D sampler_main; float h() { return g(); }\n"
         "shader_body { ret = h(); }",
         grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::string err;
        ASSERT_TRUE(load("", c.body, &err)) << err;
        EXPECT_LE(worstDifference(draw(PresentCompositeShader, kSize, kSize), c.expected), 1);
    }
}

// A declaration split over lines, or one after a #pragma or #line line (which survive
// preprocessing), is erased whole: the engine's own declaration is then the only one, and
// the body samples the main texture through it.
TEST_F(PresetShaderTest, SplitDeclarationsAndOnesAfterADirectiveAreErased)
{
    fillPattern(*manager->getMainTexture(), 6);
    const Pixels mainPixels = readTexture(*manager->getMainTexture());
    auto main = [&](int x, int y, int c) { return mainPixels.at(x, y)[c] / 255.0; };
    const char* shaderBody = "shader_body { ret = tex2D(sampler_main, uv).xyz * (texsize_main.x * texsize_main.z); }";
    const std::string bodies[] = {
        std::string("sampler2D\n    sampler_main;\nfloat4\n  texsize_main;\n") + shaderBody,
        std::string("#pragma once\nsampler2D sampler_main;\n") + shaderBody,
        std::string("#line 1\nuniform sampler2D sampler_main;\n#pragma warning(disable : 3571)\nfloat4 texsize_main;\n") +
            shaderBody,
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        std::string err;
        const bool loaded = load("", body, &err);
        EXPECT_TRUE(loaded) << err;
        if (loaded)
            EXPECT_LE(worstDifference(draw(PresentCompositeShader, kSize, kSize), main), 1);
    }
}

// The warp and the composite shader of one preset load the same late image one after the
// other: the second load replaces the manager's entry, and the first shader must still
// sample a live texture.
TEST_F(PresetShaderTest, SameUnregisteredNameInBothStagesKeepsBothTexturesAlive)
{
    // Copied after the fixture's scan, so the manager has no entry yet when the warp stage asks
    // for the name.
    folder->copy(kImages / "rgb_13x7.png", "presets/late.png"); // after the scan
    const char* body = "shader_body { ret = tex2D(sampler_fw_late, uv).xyz; }";
    ASSERT_TRUE(load(body, body));
    const Texture* warpTexture = pipeline.warpShader.textures["fw_late"].first;
    const Texture* compTexture = pipeline.compositeShader.textures["fw_late"].first;
    ASSERT_NE(warpTexture, nullptr);
    ASSERT_NE(compTexture, nullptr);
    for (const Texture* texture : {warpTexture, compTexture}) {
        // glIsTexture is false for a deleted name, so this fails if replacing the entry freed the
        // texture the warp shader holds.
        EXPECT_TRUE(glIsTexture(texture->texID));
        EXPECT_EQ(texture->width, 13);
        EXPECT_EQ(texture->height, 7);
    }
    // Both stages sample the image (13 x 7 texels, nearest to each pixel centre).
    const Pixels expected = readTexture(*warpTexture);
    // The warp was loaded first, so its texture is the one whose entry was replaced. At 13 x 7
    // each pixel centre falls on a texel centre, hence the exact match despite the linear fw
    // sampler.
    const Pixels image = draw(PresentWarpShader, 13, 7);
    EXPECT_EQ(worstDifference(image, [&](int x, int y, int c) { return expected.at(x, y)[c] / 255.0; }), 0);
}

TEST_F(PresetShaderTest, NamesFromShaderTextStayInsideThePresetFolder)
{
    // Placed one level above the preset folder, exactly where ../outside would lead, so a lookup
    // that followed the name would find a real image.
    const fs::path outside = folder->copy(kImages / "rgb_13x7.png", "outside.png");
    folder->copy(kImages / "rgb_13x7.png", "presets/sub/inner.png");
    // Scans again now that sub/inner.png exists, so that its refusal is not merely due to the file
    // being too new.
    makeEngine();
    // Starts after the file has been copied, so the copy itself is not counted.
    const OpenWatch watch(outside);
    for (const char* name : {"../outside", "..%2Foutside", "/tmp/../outside", "sub/inner"}) {
        SCOPED_TRACE(name);
        Shader shader;
        shader.programSource = std::string("shader_body { ret = tex2D(sampler_") + name + ", uv).xyz; }";
        std::string err;
        // The result is ignored: what matters is that the name is reported in full, gets no entry
        // and opens nothing, whether or not the remaining text compiles.
        compile(PresentCompositeShader, shader, &err);
        EXPECT_NE(err.find(std::string("Texture loading error for: ") + name + "\n"), std::string::npos) << err;
        EXPECT_EQ(shader.textures.count(name), 0u);
    }
    EXPECT_EQ(watch.opens(), 0);
}

TEST_F(PresetShaderTest, FailuresReportTheirStepAndFallBack)
{
    struct Case {
        const char* body;
        const char* message; // null: silent
    };
    const Case cases[] = {
        {"shader_body ret = 1;", nullptr},
        {"{ ret = 1; }", nullptr},
        {"{ } shader_body", nullptr},
        {"#if 1.5\n#endif\nshader_body { ret = 1; }", "Failed to preprocess HLSL(step1) Comp shader\nSource: \n"},
        {"shader_body { ret = undefined_name; }", "Failed to parse HLSL(step2) Comp shader\nSource: \n"},
        // GLSL refuses a name declared twice in one scope: the translator refuses it first.
        {"shader_body { float a = 1; float a = 2; ret = a; }", "Failed to parse HLSL(step2) Comp shader\nSource: \n"},
        {"shader_body { float2x2 m = {1,2,3,4,5}; ret = m[0].xyy; }",
         "Failed to transpile HLSL(step3) Comp shader to GLSL\nSource: \n"},
        // GLSL forbids recursion: Mesa refuses what the translator wrote.
        {"float f(float x) { return x > 0 ? f(x - 1) : 0; }\nshader_body { ret = f(2); }",
         "Compilation error (step3) of Comp\nSource:\n#version 330\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::string err;
        EXPECT_FALSE(load("", c.body, &err));
        EXPECT_FALSE(engine->presetCompShaderLoaded);
        if (c.message)
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
        EXPECT_FALSE(engine->enableCompositeShader(pipeline.compositeShader, pipeline, context));
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(static_cast<GLuint>(current), engine->programID_v2f_c4f_t2f) << "the built-in program draws";
    }
}

// The translator's error names the line of the body as its author wrote it, whatever the
// header, the defines, the engine's declarations and the entry's wrapper put around it;
// the prepared text still follows on standard error.
TEST_F(PresetShaderTest, ShaderErrorsNameTheLineOfTheBody)
{
    struct Case {
        PresentShaderType type;
        const char* body;
        const char* printed;
    };
    const Case cases[] = {
        {PresentCompositeShader, "// a blur\nshader_body\n{\n  ret = GetBlur1(uv) + undefined_name;\n}",
         "test.swrl(4) : Undeclared identifier 'undefined_name'\n"},
        // The body's own declarations are erased and its directives dropped, line ends kept.
        {PresentWarpShader,
         "sampler2D sampler_main;\nfloat4 texsize_main;\n#define K 2\n#if 1\nfloat f() { return K; }\n#endif\n"
         "shader_body {\n  ret = f();\n  ret = ret +;\n}",
         "test.swrl(9) : Syntax error: expected identifier near ';'\n"},
        // A declaration split over lines is erased with its line ends kept.
        {PresentCompositeShader, "sampler2D\n  sampler_main;\nshader_body {\n  ret = undefined_name;\n}",
         "test.swrl(4) : Undeclared identifier 'undefined_name'\n"},
        // Code on the lines of shader_body and of its brace, and the wrapper's own text at
        // the last "}" (here it meets a missing ";").
        {PresentCompositeShader, "shader_body { ret = undefined_name; }", "test.swrl(1) : Undeclared identifier 'undefined_name'\n"},
        {PresentCompositeShader, "shader_body\n{\n  ret = 1\n}\n", "test.swrl(4) : Syntax error: expected ';' near '_return_value'\n"},
        {PresentWarpShader, "shader_body {\n  if (true) {\n    ret = 1;\n}",
         "test.swrl(4) : Unexpected end of file while looking for '}'\n"},
        // The preprocessor's errors too.
        {PresentCompositeShader, "shader_body {\n#if 1.5\n#endif\n  ret = 1;\n}", "test.swrl(2) : #if evaluation failed"},
        {PresentCompositeShader, "shader_body {\n  ret = 1;\n#if 1\n}", "test.swrl(4) : #if on line 3 has no #endif\n"},
        {PresentCompositeShader, "shader_body {\n  float a = 1;\n  float a = 2;\n  ret = a;\n}",
         "test.swrl(3) : Variable 'a' already declared in this scope\n"},
        // A header macro's use over two lines: the error stands on the second.
        {PresentCompositeShader, "shader_body {\n  ret = GetPixel(uv +\n  undeclared_thing);\n}",
         "test.swrl(3) : Undeclared identifier 'undeclared_thing'\n"},
        {PresentWarpShader, "shader_body {\n  ret = lum(GetBlur1(uv) *\n    2) +\n  undeclared_thing;\n}",
         "test.swrl(4) : Undeclared identifier 'undeclared_thing'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Shader shader;
        shader.programSource = c.body;
        std::string err, out;
        EXPECT_EQ(compile(c.type, shader, &err, &out), 0u);
        EXPECT_EQ(out.substr(0, std::strlen(c.printed)), c.printed);
        EXPECT_NE(err.find("Source: \n"), std::string::npos) << err;
    }
}

// A hostile body: a 200,000-character comment of 25,000 sampler names nested in each
// other. Names longer than a file name are not looked up and are cut in the messages;
// the shader itself still compiles.
TEST_F(PresetShaderTest, HugeNestedSamplerNamesAreRefusedCheaply)
{
    // Builds 25,000 * 8 = 200,000 characters. The rest of the text after each occurrence is a
    // candidate name itself, so the names shrink by eight characters at a time down to the final
    // x.
    std::string names;
    for (int i = 0; i < 25000; ++i)
        names += "sampler_";
    Shader shader;
    shader.programSource = "shader_body { ret = 1; } // " + names + "x;";
    std::string err;
    EXPECT_NE(compile(PresentCompositeShader, shader, &err), 0u);
    // The text sits in a comment, so the name search runs over comments too, yet none of the names
    // may leave an entry in the map.
    EXPECT_EQ(shader.textures.size(), 11u) << "only the always-bound textures";
    EXPECT_NE(err.find("Texture loading error for: x\n"), std::string::npos);
    // The limit is 7.5 million bytes, about 300 for each name. Printed whole, the names would add
    // up to some 8 * 25000 * 25000 / 2 = 2.5 billion characters.
    EXPECT_LT(err.size(), 25000u * 300u) << "long names are cut in the messages";
}

// ---- known outputs, read back ----

TEST_F(PresetShaderTest, KnownOutputsIn330)
{
    // Stops at once if the context selected another dialect, since the outputs would then pass
    // without having tested 3.30.
    ASSERT_EQ(StaticGlShaders::Get()->GetGlslGeneratorVersion(), Vx::GLSLGenerator::Version_330);
    runKnownOutputs();
}

TEST_F(PresetShaderGl21Test, KnownOutputsIn120)
{
    ASSERT_EQ(StaticGlShaders::Get()->GetGlslGeneratorVersion(), Vx::GLSLGenerator::Version_120);
    runKnownOutputs();
}

// Each block loads a body whose colour can be computed here, draws it and compares. The q values
// are number / 40, so the largest, q32, is 0.8 and none is clamped. A tolerance of 1 covers
// rounding where arithmetic is involved; plain copies of the main texture must match exactly.
void PresetShaderTest::runKnownOutputs()
{
    // ret = float3(qa, qb, qc) shows the q values, every one of the 32.
    for (int i = 0; i < 32; ++i)
        pipeline.q[i] = (i + 1) / 40.0f;
    for (int first = 1; first <= 30; first += 3) {
        const int a = first, b = first + 1, c = std::min(first + 2, 32);
        const std::string body = "shader_body { ret = float3(q" + std::to_string(a) + ", q" + std::to_string(b) +
                                 ", q" + std::to_string(c) + "); }";
        SCOPED_TRACE(body);
        ASSERT_TRUE(load("", body));
        const Pixels image = draw(PresentCompositeShader, 8, 8);
        // (Adjacent q values lie 6 levels apart; 1 allows the driver's rounding.)
        EXPECT_LE(worstDifference(image, [&](int, int, int ch) { return (ch == 0 ? a : ch == 1 ? b : c) / 40.0; }),
                  1);
    }
    {
        SCOPED_TRACE("q32 and lum");
        ASSERT_TRUE(load("", "shader_body { ret = float3(q32, lum(float3(q1, q2, q3)), 0); }"));
        // The weights of lum applied to q1 = 0.025, q2 = 0.05 and q3 = 0.075: 0.008 + 0.0245 +
        // 0.02175 = 0.05425, which is level 14 of 255.
        const double lum = 0.32 * 0.025 + 0.49 * 0.05 + 0.29 * 0.075;
        EXPECT_LE(worstDifference(draw(PresentCompositeShader, 8, 8),
                                  [&](int, int, int ch) { return ch == 0 ? 0.8 : ch == 1 ? lum : 0.0; }),
                  1);
    }

    // GetPixel(uv) reproduces the main texture, in both stages.
    const Texture& main = *manager->getMainTexture();
    fillPattern(main, 3);
    // Read back from GL rather than taken from the pattern, so the expectation includes whatever
    // the texture's storage format did to it.
    const Pixels mainPixels = readTexture(main);
    auto mainAt = [&](int x, int y, int c) { return mainPixels.at(x, y)[c] / 255.0; };
    ASSERT_TRUE(load("shader_body { ret = GetPixel(uv); }", "shader_body { ret = GetMain(uv); }"));
    // The viewport equals the texture size, so each pixel reads exactly one texel and no tolerance
    // is needed.
    EXPECT_EQ(worstDifference(draw(PresentWarpShader, kSize, kSize), mainAt), 0) << "warp";
    EXPECT_EQ(worstDifference(draw(PresentCompositeShader, kSize, kSize), mainAt), 0) << "composite";

    // The warp's uv_orig is the position its matrix gives (clip space).
    ASSERT_TRUE(load("shader_body { ret = float3(uv_orig * 0.5 + 0.5, rad); }", ""));
    EXPECT_LE(worstDifference(draw(PresentWarpShader, 64, 32),
                              [](int x, int y, int c) { return c == 0 ? (x + 0.5) / 64 : c == 1 ? (y + 0.5) / 32 : 0; }),
              1);

    // The texture sizes: texsize is the render texture, texsize_<name> each sampled
    // texture's (a texture the program does not sample gets no size).
    ASSERT_TRUE(load("", "shader_body { ret = float3(texsize.x, texsize_noise_lq.y, texsize_noise_lq_lite.x) / 512"
                         " + 0.0001 * (tex2D(sampler_noise_lq, uv).x + tex2D(sampler_noise_lq_lite, uv).x); }"));
    // 256 / 512 gives 0.5 and 32 / 512 gives 0.0625. The two noise terms keep the samplers in use
    // and add at most 0.0002, about a twentieth of a level, which the tolerance absorbs.
    EXPECT_LE(worstDifference(draw(PresentCompositeShader, 8, 8),
                              [](int, int, int c) { return c == 0 ? 0.5 : c == 1 ? 0.5 : 32.0 / 512; }),
              1);

    // The noise samplers reproduce the noise tables (texel centres, so no filtering).
    std::unique_ptr<PerlinNoise> noise(new PerlinNoise());
    // The expectation comes from a PerlinNoise made here, so its tables must equal those behind
    // the manager's textures. They are indexed row first, [y][x][channel].
    ASSERT_TRUE(load("", "shader_body { ret = tex2D(sampler_noise_lq, uv).xyz; }"));
    EXPECT_LE(worstDifference(draw(PresentCompositeShader, 256, 256),
                              [&](int x, int y, int c) { return noise->noise_lq[y][x][c]; }),
              1);
    ASSERT_TRUE(load("", "shader_body { ret = tex2D(sampler_pw_noise_lq_lite, uv).xyz; }"));
    EXPECT_LE(worstDifference(draw(PresentCompositeShader, 32, 32),
                              [&](int x, int y, int c) { return noise->noise_lq_lite[y][x][c]; }),
              1);
    // 16.5 / 32 is the centre of slice 16 in a volume 32 deep, so linear filtering does not blend
    // in a neighbouring slice.
    ASSERT_TRUE(load("", "shader_body { ret = tex3D(sampler_noisevol_lq, float3(uv, 16.5 / 32)).xyz; }"));
    EXPECT_LE(worstDifference(draw(PresentCompositeShader, 32, 32),
                              [&](int x, int y, int c) { return noise->noise_lq_vol[16][y][x][c]; }),
              1);

    // GetBlur1..3 read the blur textures through the pipeline's ranges.
    pipeline.blur1n = 0.2f;
    pipeline.blur1x = 0.7f;
    pipeline.blur2n = 0.1f;
    pipeline.blur2x = 0.9f;
    pipeline.blur3n = 0.0f;
    pipeline.blur3x = 0.5f;
    struct Level {
        const char* body;
        int texture; // in blurTextures
        double scale, bias;
    };
    // Scale is the range's maximum minus its minimum and bias is the minimum: for blur1, 0.7 - 0.2
    // = 0.5 and 0.2. A stored 128 then reads as 128 / 255 * 0.5 + 0.2 = 0.451, level 115. The
    // three ranges differ, so using another level's range fails.
    const Level levels[] = {{"shader_body { ret = GetBlur1(uv); }", 1, 0.5, 0.2},
                            {"shader_body { ret = GetBlur2(uv); }", 3, 0.8, 0.1},
                            {"shader_body { ret = GetBlur3(uv); }", 5, 0.5, 0.0}};
    for (const Level& level : levels) {
        SCOPED_TRACE(level.body);
        const Texture& blur = *manager->getBlurTextures()[level.texture];
        // The seed differs for each level, so sampling the wrong blur texture gives different
        // pixels.
        fillPattern(blur, level.texture);
        const Pixels blurPixels = readTexture(blur);
        ASSERT_TRUE(load("", level.body));
        EXPECT_LE(worstDifference(draw(PresentCompositeShader, blur.width, blur.height),
                                  [&](int x, int y, int c) {
                                      return blurPixels.at(x, y)[c] / 255.0 * level.scale + level.bias;
                                  }),
                  1);
    }

    // A random name samples the user texture it picked.
    std::srand(11);
    ASSERT_TRUE(load("", "shader_body { ret = tex2D(sampler_rand00, uv).xyz; }"));
    // Whichever image was picked, the shader's map tells which texture it was, and the viewport
    // takes that texture's size to hit texel centres.
    const Texture& picked = *pipeline.compositeShader.textures["rand00"].first;
    const Pixels pickedPixels = readTexture(picked);
    EXPECT_LE(worstDifference(draw(PresentCompositeShader, picked.width, picked.height),
                              [&](int x, int y, int c) { return pickedPixels.at(x, y)[c] / 255.0; }),
              1);
}

// ---- the corpus ----

TEST_F(PresetShaderTest, CorpusTranslatesCompilesAndRendersIn330)
{
    runCorpus();
}

TEST_F(PresetShaderGl21Test, CorpusTranslatesCompilesAndRendersIn120)
{
    runCorpus();
}

void PresetShaderTest::runCorpus()
{
    std::vector<fs::path> bodies;
    for (const auto& entry : fs::directory_iterator(kCorpus))
        bodies.push_back(entry.path());
    // Directory order is unspecified; sorting makes the run and its log the same everywhere.
    std::sort(bodies.begin(), bodies.end());
    // Without a lower limit, an empty corpus folder would pass with nothing tested.
    ASSERT_GE(bodies.size(), 15u);
    // Skips the nine characters of "#version ". What follows goes into the image names, so the two
    // dialects do not overwrite each other's pictures.
    const std::string dialect = StaticGlShaders::Get()->VersionHeader().substr(9);

    for (const fs::path& path : bodies) {
        const std::string name = path.stem().string();
        SCOPED_TRACE(name);
        // The file name decides the stage: the prefix warp_ means a warp shader, anything else a
        // composite shader.
        const bool warp = name.rfind("warp_", 0) == 0;
        const PresentShaderType type = warp ? PresentWarpShader : PresentCompositeShader;

        // The generated program is valid GLSL for glslang too.
        Shader shader;
        shader.programSource = corpus::ReadFile(path);
        std::string glsl;
        testing::internal::CaptureStderr();
        // Yields only the GLSL text, which glslang then judges independently of the driver.
        const bool translated = engine->translatePresetShader(type, shader, path.string(), glsl);
        const std::string err = testing::internal::GetCapturedStderr();
        // Ends the whole corpus run at the first body that does not translate, while the EXPECT
        // checks further down let the remaining bodies run.
        ASSERT_TRUE(translated) << err;
        std::string log;
        EXPECT_TRUE(translatortest::GlslangAccepts(glsl, "frag", &log)) << log;

        // In the product: the renderer compiles it on SetPipeline and draws frames with it.
        Pipeline preset;
        preset.screenDecay = 0.98f;
        preset.blur1n = preset.blur2n = preset.blur3n = 0.0f;
        for (int i = 0; i < 32; ++i)
            preset.q[i] = 0.5f + 0.4f * std::sin(i * 1.3f);
        (warp ? preset.warpShader : preset.compositeShader).programSource = shader.programSource;
        (warp ? preset.warpShaderFilename : preset.compositeShaderFilename) = path.string();
        BeatDetect music(nullptr);
        music.bass = music.bass_att = 1.2f;
        music.mid = music.mid_att = 0.8f;
        music.treb = music.treb_att = 1.0f;
        music.vol = music.vol_att = 1.0f;
        // The renderer has a texture manager and shader engine of its own, so the fixture's engine
        // plays no part from here on.
        Renderer renderer(kSize, kSize, 32, 24, &music, presets.string(), "", "", "");
        testing::internal::CaptureStderr();
        const std::string problem = renderer.SetPipeline(preset);
        renderer.reset(kSize, kSize);
        const std::string compileLog = testing::internal::GetCapturedStderr();
        EXPECT_EQ(problem, "");
        // Read after both SetPipeline() and reset(), so the shader has to be loaded in the state
        // the frames are drawn from.
        EXPECT_TRUE(warp ? renderer.shaderEngine.presetWarpShaderLoaded : renderer.shaderEngine.presetCompShaderLoaded)
            << compileLog;
        fillPattern(*renderer.textureManager->getMainTexture(), 5); // a picture to warp
        // A copy, so that advancing time and frame for one body does not change the start values
        // of the next.
        PipelineContext frame = context;
        // Several frames, so that later ones warp what earlier ones drew, with time and frame
        // number advancing together at 60 fps.
        for (int i = 0; i < 4; ++i) {
            frame.time += 1.0f / 60;
            frame.frame += 1;
            renderer.RenderFrame(preset, frame);
        }
        EXPECT_EQ(lumora::test::glErrors(), "");
        gl().savePng("preset_shader_" + name + "_" + dialect + ".png");
    }
}

// The preset programs read the frame pass 1 drew last: a warp that halves "main" and a
// composite that shows it, over a flat grey, halve the grey every frame in the main
// texture and the window alike. A main texture filled a frame late, or a program bound to
// another texture than "main", breaks the halving or shows the frame before. The same
// after a new window size and after the textures are rebuilt, which make every texture
// anew (new GL names) under the same preset: programs still bound to the old ones fail.
TEST_F(PresetShaderTest, PresetProgramsReadTheFrameDrawnLast)
{
    Pipeline preset;
    preset.screenDecay = 1.0f;
    preset.warpShader.programSource = "shader_body { ret = tex2D(sampler_main, uv).xyz * 0.5; }";
    preset.compositeShader.programSource = "shader_body { ret = tex2D(sampler_main, uv).xyz; }";
    BeatDetect music(nullptr);
    Renderer renderer(kSize, kSize, 32, 24, &music, presets.string(), "", "", "");
    renderer.reset(kSize, kSize);
    ASSERT_EQ(renderer.SetPipeline(preset), "");

    const struct {
        const char* what;
        std::function<void()> rebuild;
    } cases[] = {
        {"first frames", [] {}},
        {"after a new size", [&] { renderer.reset(kSize - 32, kSize - 48); }},
        {"after the textures are rebuilt", [&] { renderer.ResetTextures(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.rebuild();
        ASSERT_TRUE(renderer.shaderEngine.presetWarpShaderLoaded && renderer.shaderEngine.presetCompShaderLoaded);
        const Texture& main = *renderer.textureManager->getMainTexture();
        std::vector<uint8_t> grey(static_cast<size_t>(main.width) * main.height * 3, 200);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_2D, main.texID);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, main.width, main.height, GL_RGB, GL_UNSIGNED_BYTE, grey.data());
        glBindTexture(GL_TEXTURE_2D, 0);

        int expected = 200;
        for (int frame = 0; frame < 4; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            expected /= 2;
            renderer.RenderFrame(preset, context);
            const Pixels drawn = readTexture(main);
            std::vector<uint8_t> window(static_cast<size_t>(renderer.vw) * renderer.vh * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, renderer.vw, renderer.vh, GL_RGBA, GL_UNSIGNED_BYTE, window.data());
            for (size_t i = 0; i < drawn.rgba.size(); i += 4 * 37)
                ASSERT_NEAR(drawn.rgba[i], expected, 1) << "main texel " << i / 4;
            for (size_t i = 0; i < window.size(); i += 4 * 41)
                ASSERT_EQ(window[i], drawn.rgba[0]) << "window pixel " << i / 4;
            expected = drawn.rgba[0];
        }
    }
}

// A preset whose shader does not translate draws as one without shaders.
TEST_F(PresetShaderTest, UntranslatableShaderRendersWithTheBuiltinPrograms)
{
    BeatDetect music(nullptr);
    auto renderFrames = [&](Pipeline& preset) {
        // A fresh renderer for each call gives both presets the same starting state; pixels of the
        // first run cannot reach the second.
        Renderer renderer(kSize, kSize, 32, 24, &music, presets.string(), "", "", "");
        renderer.reset(kSize, kSize);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const std::string problem = renderer.SetPipeline(preset); // as on a preset change
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // The same seed in both runs, and filled after SetPipeline(), so the starting picture is
        // identical.
        fillPattern(*renderer.textureManager->getMainTexture(), 9); // something to warp and decay
        // The context is passed unchanged for each frame, so the presets' shaders are the only
        // difference between the runs.
        for (int i = 0; i < 3; ++i)
            renderer.RenderFrame(preset, context);
        // The pixels are read while the renderer still exists, as locals are destroyed only after
        // the return value is built.
        return std::make_pair(problem + err, gl().readPixels());
    };
    Pipeline plain;
    plain.screenDecay = 0.9f;
    Pipeline broken;
    broken.screenDecay = 0.9f;
    // Both bodies have syntax errors, a missing operand here and a missing semicolon below, so
    // each stage fails in step 2.
    broken.warpShader.programSource = "shader_body { ret = tex2D(sampler_main, uv) +; }";
    broken.compositeShader.programSource = "shader_body { ret = 1 }";
    const auto expected = renderFrames(plain);
    const auto actual = renderFrames(broken);
    // The plain preset must report nothing at all, as the string joins SetPipeline's result with
    // the captured error output.
    EXPECT_EQ(expected.first, "");
    EXPECT_NE(actual.first.find("Shader compilation error"), std::string::npos);
    EXPECT_NE(actual.first.find("Failed to parse HLSL(step2) Warp shader"), std::string::npos);
    // Both stages must be reported, so a failed warp may not keep the composite from being tried.
    EXPECT_NE(actual.first.find("Failed to parse HLSL(step2) Comp shader"), std::string::npos);
    // Written as EXPECT_TRUE so that a mismatch prints the message and not two whole pixel
    // buffers.
    EXPECT_TRUE(actual.second == expected.second) << "the same frames as without shaders";
}

} // namespace
