// Built-in GLSL programs: dialect choice from the driver's version string, the texts each
// dialect gets, and that every text compiles and links on Mesa and passes glslangValidator.
#include "Renderer/StaticGlShaders.hpp"

#include "support/GlContext.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using lumora::test::GlContext;
using lumora::test::GlProfile;
using Vx::GLSLGeneratorVersion;

// LUMORA_TEST_DATA must expand to a string literal, because the compiler joins it to the path that
// follows. MatchesTranslatorTestCopy reads the file behind this path.
const char kHeaderTestData[] = LUMORA_TEST_DATA "/shader-translator/preset_header.hlsl";

TEST(GlslVersionQuery, ParsesFirstDigitRun)
{
    struct Case {
        const char* text;
        int major, minor;
    };
    const Case cases[] = {
        {"4.10", 4, 10},
        {"1.20", 1, 20},
        {"4.60 NVIDIA via Cg compiler", 4, 60},
        {"OpenGL ES GLSL ES 3.00", 3, 0},
        {"OpenGL ES GLSL ES 3.20", 3, 20},
        {"OpenGL ES GLSL ES 1.00", 1, 0},
        {"0.9 beta", 3, 0},  // major 0 is not believable
        {"", 3, 0},
        {nullptr, 3, 0},
        {"no digits here", 3, 0},
        {"7", 7, 0},
        {"4.", 4, 0},
        {"4.x", 4, 0},
        {"4 5.6", 4, 0},     // only the first run counts
        {"v2.1.3", 2, 1},
    };
    for (const Case& c : cases) {
        // The null row needs a printable text of its own, because the pointer itself serves as the
        // trace message.
        SCOPED_TRACE(c.text ? c.text : "(null)");
        const GlslVersion v = StaticGlShaders::ParseGlslVersion(c.text);
        EXPECT_EQ(v.major, c.major);
        EXPECT_EQ(v.minor, c.minor);
    }
}

TEST(StaticGlShaders, ChoosesDialectFromVersion)
{
    struct Case {
        bool gles;
        GlslVersion version;
        const char* header;
        GLSLGeneratorVersion::Version generator;
        // True for the ES rows as well, since the 300 es dialect shares the layout and in/out
        // syntax of the 3.30 texts and differs from them in the version line.
        bool texts330;
    };
    const Case cases[] = {
        {false, {2, 1}, "#version 120", GLSLGeneratorVersion::Version_120, false},
        {false, {1, 20}, "#version 120", GLSLGeneratorVersion::Version_120, false},
        {false, {3, 0}, "#version 330", GLSLGeneratorVersion::Version_330, true},
        {false, {4, 10}, "#version 330", GLSLGeneratorVersion::Version_330, true},
        {true, {1, 0}, "#version 300 es", GLSLGeneratorVersion::Version_300_ES, true},
        {true, {3, 20}, "#version 300 es", GLSLGeneratorVersion::Version_300_ES, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.header) + " from " + std::to_string(c.version.major) + "." +
                     std::to_string(c.version.minor) + (c.gles ? " es" : ""));
        const StaticGlShaders shaders(c.gles, c.version);
        EXPECT_EQ(shaders.VersionHeader(), c.header);
        EXPECT_EQ(shaders.GetGlslGeneratorVersion(), c.generator);
        const std::string vertex = shaders.GetBlurVertexShader();
        const std::string fragment = shaders.GetBlur1FragmentShader();
        // rfind with position 0 tries the start of the text and nothing else, which makes it a
        // prefix test. Of the two newlines, one ends the version line and the other is the blank
        // line the shader text itself begins with.
        EXPECT_EQ(vertex.rfind(std::string(c.header) + "\n\n", 0), 0u) << vertex;
        EXPECT_EQ(vertex.find("layout(location = 0) in vec2 vertex_position;") != std::string::npos, c.texts330);
        EXPECT_EQ(vertex.find("attribute vec2 vertex_position;") != std::string::npos, !c.texts330);
        // The outcome of the prefix test is compared with the flag, so the precision line must be
        // there in the 3.30 and ES texts and must be absent from the 1.20 text, whose language has
        // no precision statement.
        EXPECT_EQ(fragment.rfind(std::string(c.header) + "\n\nprecision mediump float;\n", 0) == 0, c.texts330);
        EXPECT_EQ(fragment.find("gl_FragColor") != std::string::npos, !c.texts330);
    }
}

// The version line gets exactly one newline and the text follows unchanged. A text that starts
// with its own newline therefore shows a blank line, and an empty text still yields a complete
// version line.
TEST(StaticGlShaders, AddVersionHeaderPutsLineInFront)
{
    EXPECT_EQ(StaticGlShaders(false, {4, 5}).AddVersionHeader("\nvoid main(){}"), "#version 330\n\nvoid main(){}");
    EXPECT_EQ(StaticGlShaders(false, {2, 1}).AddVersionHeader(""), "#version 120\n");
}

TEST(PresetShaderHeader, SameTextInEveryDialect)
{
    // The preset header is HLSL, read before any GLSL is produced, so the dialect must not leak
    // into it. The 3.30 instance is the yardstick for the other two.
    const std::string header = StaticGlShaders(false, {4, 1}).GetPresetShaderHeader();
    EXPECT_EQ(header, StaticGlShaders(false, {2, 1}).GetPresetShaderHeader());
    EXPECT_EQ(header, StaticGlShaders(true, {3, 0}).GetPresetShaderHeader());
    // The exact length catches any edit to the header, even in parts the by-name checks below do
    // not look at. A deliberate change has to update this number and the translator's test copy
    // together.
    EXPECT_EQ(header.size(), 4772u);
    // Thanks to this leading newline, a search for a newline plus a declaration finds that
    // declaration even when it is the first line of the header.
    EXPECT_EQ(header.front(), '\n');
    EXPECT_EQ(header.find("#version"), std::string::npos);
    EXPECT_EQ(header.find("sampler2D"), std::string::npos) << "samplers are declared per shader";
}

// The declarations and macros preset shaders and the shader engine rely on, by name.
TEST(PresetShaderHeader, DeclaresUniformsAndMacros)
{
    const std::string header = StaticGlShaders(false, {3, 3}).GetPresetShaderHeader();
    std::vector<std::string> lines;
    // _c1 to _c4 are missing from this list because they share a single declaration, which is
    // added right after it.
    for (const char* name : {"rand_frame", "rand_preset", "_c0", "_c5", "_c6", "_c7", "_c8", "_c9", "_c10",
                             "_c11", "_c12", "_c13", "_qa", "_qb", "_qc", "_qd", "_qe", "_qf", "_qg", "_qh"})
        lines.push_back(std::string("uniform float4 ") + name + ";");
    lines.push_back("uniform float4 _c1, _c2, _c3, _c4;");
    // Six families with four matrices each give 24 declarations, from rot_s1 to rot_rand4.
    for (const char* family : {"s", "d", "f", "vf", "uf", "rand"})
        for (int i = 1; i <= 4; ++i)
            lines.push_back(std::string("uniform float4x3 rot_") + family + std::to_string(i) + ";");
    // Replacements are compared character by character, inner blanks included. Function-like
    // macros are listed with their parameter attached, such as GetMain(uv), because the lookup
    // below reads the macro name as one blank-free word.
    const char* const macros[][2] = {
        {"M_PI", "3.14159265359"}, {"M_PI_2", "6.28318530718"}, {"M_INV_PI_2", "0.159154943091895"},
        {"time", "_c2.x"}, {"fps", "_c2.y"}, {"frame", "_c2.z"}, {"progress", "_c2.w"},
        {"bass", "_c3.x"}, {"mid", "_c3.y"}, {"treb", "_c3.z"}, {"vol", "_c3.w"},
        {"bass_att", "_c4.x"}, {"mid_att", "_c4.y"}, {"treb_att", "_c4.z"}, {"vol_att", "_c4.w"},
        {"aspect", "_c0"}, {"texsize", "_c7"}, {"roam_cos", "_c8"}, {"roam_sin", "_c9"},
        {"slow_roam_cos", "_c10"}, {"slow_roam_sin", "_c11"},
        {"mip_x", "_c12.x"}, {"mip_y", "_c12.y"}, {"mip_xy", "_c12.xy"}, {"mip_avg", "_c12.z"},
        {"blur1_min", "_c6.z"}, {"blur1_max", "_c6.w"}, {"blur2_min", "_c13.x"}, {"blur2_max", "_c13.y"},
        {"blur3_min", "_c13.z"}, {"blur3_max", "_c13.w"},
        {"sampler_FC_main", "sampler_fc_main"}, {"sampler_PC_main", "sampler_pc_main"},
        {"sampler_FW_main", "sampler_fw_main"}, {"sampler_PW_main", "sampler_pw_main"},
        {"tex2d", "tex2D"}, {"tex3d", "tex3D"},
        {"GetMain(uv)", "(tex2D(sampler_main,uv).xyz)"}, {"GetPixel(uv)", "(tex2D(sampler_main,uv).xyz)"},
        {"GetBlur1(uv)", "(tex2D(sampler_blur1,uv).xyz*_c5.x + _c5.y)"},
        {"GetBlur2(uv)", "(tex2D(sampler_blur2,uv).xyz*_c5.z + _c5.w)"},
        {"GetBlur3(uv)", "(tex2D(sampler_blur3,uv).xyz*_c6.x + _c6.y)"},
        {"lum(x)", "(dot(x,float3(0.32,0.49,0.29)))"},
    };
    // A macro line: "#define", the name, blanks, the replacement, end of line.
    auto hasMacro = [&header](const std::string& name, const std::string& replacement) {
        // A fresh stream per call restarts the scan at the top of the header, so the order of the
        // table does not have to follow the order of the definitions.
        std::istringstream in(header);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string define, macro;
            words >> define >> macro;
            std::string rest;
            // Skipping the blanks first drops the column alignment, and reading to the end of the
            // line then keeps blanks inside the replacement. A macro without a replacement leaves
            // rest empty.
            std::getline(words >> std::ws, rest);
            // Comparing the whole word keeps "mid" from matching the line of "mid_att". The first
            // definition of a name decides the answer, and later lines are not read.
            if (define == "#define" && macro == name)
                return rest == replacement;
        }
        return false;
    };
    for (const auto& m : macros) {
        SCOPED_TRACE(m[0]);
        EXPECT_TRUE(hasMacro(m[0], m[1]));
    }
    const char* const banks[] = {"_qa", "_qb", "_qc", "_qd", "_qe", "_qf", "_qg", "_qh"};
    const char* const fields[] = {".x", ".y", ".z", ".w"};
    // The 32 q values are packed four to a vector. q6 gives (6 - 1) / 4 = 1 and (6 - 1) % 4 = 1,
    // hence _qb.y; q32 gives 7 and 3, hence _qh.w.
    for (int q = 1; q <= 32; ++q) {
        SCOPED_TRACE("q" + std::to_string(q));
        EXPECT_TRUE(hasMacro("q" + std::to_string(q), std::string(banks[(q - 1) / 4]) + fields[(q - 1) % 4]));
    }
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        // The newline in front ties the match to the start of a line, so a declaration that is
        // commented out does not count. Text after the semicolon is tolerated.
        EXPECT_NE(header.find("\n" + line), std::string::npos);
    }
}

// glslang's HLSL front end, as an independent reader of the header: a pixel shader using
// every macro and uniform behind it must compile to SPIR-V.
TEST(PresetShaderHeader, CompilesAsHlslWithGlslang)
{
    // The samplers are declared here because the header leaves them to the shader. They have
    // lowercase names while the body uses sampler_FC_main and its siblings, so the body compiles
    // only if the renaming macros work. Adding every term to ret forces each macro to expand to a
    // valid expression of a fitting type.
    const std::string body = R"(
sampler2D sampler_main;
sampler2D sampler_blur1;
sampler2D sampler_blur2;
sampler2D sampler_blur3;
sampler2D sampler_fc_main;
sampler2D sampler_pc_main;
sampler2D sampler_fw_main;
sampler2D sampler_pw_main;
sampler3D sampler_noisevol_lq;
float4 PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1) : COLOR
{
    float3 ret = GetMain(_uv) + GetPixel(_uv) + GetBlur1(_uv) + GetBlur2(_uv) + GetBlur3(_uv);
    ret += lum(ret) * time * fps * frame * progress;
    ret += bass + mid + treb + vol + bass_att + mid_att + treb_att + vol_att;
    ret += q1 + q2 + q3 + q4 + q5 + q6 + q7 + q8 + q9 + q10 + q11 + q12 + q13 + q14 + q15 + q16;
    ret += q17 + q18 + q19 + q20 + q21 + q22 + q23 + q24 + q25 + q26 + q27 + q28 + q29 + q30 + q31 + q32;
    ret += aspect.xyz + texsize.xyz + roam_cos.xyz + roam_sin.xyz + slow_roam_cos.xyz + slow_roam_sin.xyz;
    ret += mip_x + mip_y + mip_xy.x + mip_avg;
    ret += blur1_min + blur1_max + blur2_min + blur2_max + blur3_min + blur3_max;
    ret += tex2d(sampler_FC_main, _uv).xyz + tex2d(sampler_PC_main, _uv).xyz;
    ret += tex2d(sampler_FW_main, _uv).xyz + tex2d(sampler_PW_main, _uv).xyz;
    ret += tex3d(sampler_noisevol_lq, ret).xyz * (M_PI + M_PI_2 + M_INV_PI_2);
    ret += rand_frame.xyz + rand_preset.xyz + _c1.xyz;
    ret += mul(float4(ret, 1), rot_s1) + mul(float4(ret, 1), rot_s2) + mul(float4(ret, 1), rot_s3);
    ret += mul(float4(ret, 1), rot_s4) + mul(float4(ret, 1), rot_d1) + mul(float4(ret, 1), rot_d2);
    ret += mul(float4(ret, 1), rot_d3) + mul(float4(ret, 1), rot_d4) + mul(float4(ret, 1), rot_f1);
    ret += mul(float4(ret, 1), rot_f2) + mul(float4(ret, 1), rot_f3) + mul(float4(ret, 1), rot_f4);
    ret += mul(float4(ret, 1), rot_vf1) + mul(float4(ret, 1), rot_vf2) + mul(float4(ret, 1), rot_vf3);
    ret += mul(float4(ret, 1), rot_vf4) + mul(float4(ret, 1), rot_uf1) + mul(float4(ret, 1), rot_uf2);
    ret += mul(float4(ret, 1), rot_uf3) + mul(float4(ret, 1), rot_uf4) + mul(float4(ret, 1), rot_rand1);
    ret += mul(float4(ret, 1), rot_rand2) + mul(float4(ret, 1), rot_rand3) + mul(ret, (float3x3)rot_rand4);
    return float4(ret, 1.0);
}
)";
    const std::string dir = lumora::test::testOutputDir();
    const std::string path = dir + "/preset_header_probe.hlsl";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the validator opens it. A named stream would have to be closed by hand first.
    std::ofstream(path) << StaticGlShaders(false, {3, 3}).GetPresetShaderHeader() << body;
    const std::string logPath = path + ".log";
    // -D reads the input as HLSL, -V asks for SPIR-V and -e names the entry point. -S is needed
    // because the .hlsl extension does not tell the stage. Both output streams go to the log, so a
    // failure can show the compiler's messages.
    const int status = std::system(
        ("glslangValidator -D -V -S frag -e PS -o /dev/null '" + path + "' > '" + logPath + "' 2>&1").c_str());
    std::ifstream logFile(logPath);
    std::ostringstream log;
    log << logFile.rdbuf();
    EXPECT_EQ(status, 0) << log.str();
}

// The translator's tests read a copy of the header; this text is the reference. The
// reference is written to the test output folder, ready to replace a missing or stale copy.
TEST(PresetShaderHeader, MatchesTranslatorTestCopy)
{
    // Any dialect would serve as the reference, since SameTextInEveryDialect holds them equal.
    const std::string header = StaticGlShaders(false, {3, 3}).GetPresetShaderHeader();
    const std::string reference = lumora::test::testOutputDir() + "/preset_header.hlsl";
    // Written before the copy is looked for, so that the reference exists even when the test is
    // skipped. Binary mode on both files keeps newlines untouched, which makes the later
    // comparison one of exact bytes.
    std::ofstream(reference, std::ios::binary) << header;
    std::ifstream in(kHeaderTestData, std::ios::binary);
    // A missing copy skips the test, while a copy that differs fails it.
    if (!in)
        GTEST_SKIP() << "no copy at " << kHeaderTestData << "; the reference is " << reference;
    std::ostringstream copy;
    copy << in.rdbuf();
    EXPECT_EQ(copy.str(), header) << "the copy is stale: replace " << kHeaderTestData << " with " << reference;
}

// ---- The nine texts on real compilers ----

struct Stage {
    const char* name;
    std::string source;
    // Chooses between the .vert and .frag extension, from which glslangValidator takes the stage.
    bool vertex;
};

// The two preset entries have vertex texts alone, because their fragment shaders come from
// presets. A new built-in text must be added here to be read by glslangValidator, and to
// allPrograms to be linked.
std::vector<Stage> allTexts(const StaticGlShaders& s)
{
    return {
        {"preset_warp", s.GetPresetWarpVertexShader(), true},
        {"preset_comp", s.GetPresetCompVertexShader(), true},
        {"v2f_c4f", s.GetV2fC4fVertexShader(), true},
        {"v2f_c4f", s.GetV2fC4fFragmentShader(), false},
        {"v2f_c4f_t2f", s.GetV2fC4fT2fVertexShader(), true},
        {"v2f_c4f_t2f", s.GetV2fC4fT2fFragmentShader(), false},
        {"blur", s.GetBlurVertexShader(), true},
        {"blur1", s.GetBlur1FragmentShader(), false},
        {"blur2", s.GetBlur2FragmentShader(), false},
    };
}

// A fragment shader shaped like the translator's output for a preset pixel shader, reading
// the frag_* names the preset vertex shaders write.
std::string presetFragment(const StaticGlShaders& s, const char* texcoord0Type)
{
    // GLSL 1.20 passes values between stages as varying and writes gl_FragData, while the newer
    // dialects use in and a declared output array. This flag switches both together.
    const bool legacy = s.VersionHeader() == "#version 120";
    const std::string in = legacy ? "varying " : "in ";
    std::string text = s.VersionHeader() + "\n";
    // ES fragment shaders have no default precision for floats, so this line must come before the
    // first vec4 declaration.
    if (s.UsesGles())
        text += "precision highp float;\n";
    // The type of frag_TEXCOORD0 must equal the one the vertex shader writes, or the link fails:
    // vec4 for the warp shader, vec2 for the composite shader.
    text += in + "vec4 frag_COLOR;\n" + in + texcoord0Type + " frag_TEXCOORD0;\n" + in + "vec2 frag_TEXCOORD1;\n";
    // The .xy selection is valid on both vec2 and vec4, so one expression serves either type.
    // Reading all three inputs makes the linker require them from the vertex shader.
    const std::string sum = "frag_COLOR + vec4(frag_TEXCOORD0.xy, frag_TEXCOORD1)";
    if (legacy)
        text += "void main(){ gl_FragData[0] = " + sum + "; }\n";
    else
        text += "out vec4 rast_FragData[1];\nvoid main(){ rast_FragData[0] = " + sum + "; }\n";
    return text;
}

// One vertex and fragment pair to link, with what the linked program must expose: attributes
// paired with their expected locations, and names of uniforms that must be active.
struct Program {
    const char* name;
    std::string vertex, fragment;
    std::vector<std::pair<const char*, GLint>> attributes;
    std::vector<const char*> uniforms;
};

// Both blur programs share one vertex shader, and its vertex_texture sits at location 1, not at 2
// as in the other textured programs. An empty uniform list, as for preset_comp, means that no
// uniform is checked.
std::vector<Program> allPrograms(const StaticGlShaders& s)
{
    return {
        {"preset_warp", s.GetPresetWarpVertexShader(), presetFragment(s, "vec4"),
         {{"vertex_position", 0}, {"vertex_color", 1}, {"vertex_texture", 2}},
         {"vertex_transformation"}},
        {"preset_comp", s.GetPresetCompVertexShader(), presetFragment(s, "vec2"),
         {{"vertex_position", 0}, {"vertex_color", 1}, {"vertex_texture", 2}, {"vertex_rad_ang", 3}},
         {}},
        {"v2f_c4f", s.GetV2fC4fVertexShader(), s.GetV2fC4fFragmentShader(),
         {{"vertex_position", 0}, {"vertex_color", 1}},
         {"vertex_transformation", "vertex_point_size"}},
        {"v2f_c4f_t2f", s.GetV2fC4fT2fVertexShader(), s.GetV2fC4fT2fFragmentShader(),
         {{"vertex_position", 0}, {"vertex_color", 1}, {"vertex_texture", 2}},
         {"vertex_transformation", "texture_sampler"}},
        {"blur1", s.GetBlurVertexShader(), s.GetBlur1FragmentShader(),
         {{"vertex_position", 0}, {"vertex_texture", 1}},
         {"texture_sampler", "_c0", "_c1", "_c2", "_c3"}},
        {"blur2", s.GetBlurVertexShader(), s.GetBlur2FragmentShader(),
         {{"vertex_position", 0}, {"vertex_texture", 1}},
         {"texture_sampler", "_c0", "_c5", "_c6"}},
    };
}

// Checks the attribute locations too: the renderer's vertex arrays use the 3.30 texts'
// locations in every dialect (the 1.20 texts get them from the linker's declaration order).
void expectProgramsLink(const StaticGlShaders& shaders)
{
    for (const Program& p : allPrograms(shaders)) {
        SCOPED_TRACE(p.name);
        std::string log;
        const GLuint program = lumora::test::buildProgram(p.vertex.c_str(), p.fragment.c_str(), &log);
        // A failed ASSERT returns from this helper alone, which is why it has to return void. The
        // remaining programs are then skipped, but the calling test carries on.
        ASSERT_NE(program, 0u) << log << "\n" << p.vertex << "\n" << p.fragment;
        for (const auto& attribute : p.attributes) {
            SCOPED_TRACE(attribute.first);
            // An attribute the linker dropped or does not know reports -1, so this comparison also
            // catches a missing or unused attribute.
            EXPECT_EQ(glGetAttribLocation(program, attribute.first), attribute.second);
        }
        for (const char* uniform : p.uniforms)
            EXPECT_GE(glGetUniformLocation(program, uniform), 0) << uniform;
        glDeleteProgram(program);
    }
}

TEST(BuiltinPrograms, CompileAndLinkGlsl330OnCoreContext)
{
    // The context has to exist before Get, because the dialect follows from the version string of
    // the current driver.
    GlContext context(GlProfile::Core33, 64, 64);
    const auto shaders = StaticGlShaders::Get();
    EXPECT_EQ(shaders->VersionHeader(), "#version 330");
    EXPECT_EQ(shaders->GetGlslGeneratorVersion(), GLSLGeneratorVersion::Version_330);
    // Compares the pointers, not the texts: a second call must hand back the same object.
    EXPECT_EQ(StaticGlShaders::Get(), shaders) << "one shared instance";
    expectProgramsLink(*shaders);
    EXPECT_EQ(lumora::test::glErrors(), "");
}

TEST(BuiltinPrograms, CompileAndLinkGlsl120OnGl21)
{
    GlContext context(GlProfile::Compat21, 64, 64);
    // This is the version of the shading language, not of OpenGL: a 2.1 context reports 1.20. The
    // major number 1 is below 3 and leads to the 1.20 texts.
    const GlslVersion version = StaticGlShaders::QueryGlslVersion();
    EXPECT_EQ(version.major, 1);
    EXPECT_EQ(version.minor, 20);
    const auto shaders = StaticGlShaders::Get();
    EXPECT_EQ(shaders->VersionHeader(), "#version 120");
    EXPECT_EQ(shaders->GetGlslGeneratorVersion(), GLSLGeneratorVersion::Version_120);
    expectProgramsLink(*shaders);
    EXPECT_EQ(lumora::test::glErrors(), "");
}

TEST(BuiltinPrograms, CompileAndLinkGlslEs300OnGles3)
{
    GlContext context(GlProfile::Gles3, 64, 64);
    // The ES flag is passed by hand and the version is left to the driver. Its minor number is not
    // checked, since a GLES 3 context may report 3.00, 3.10 or 3.20.
    const StaticGlShaders shaders(true);
    EXPECT_EQ(shaders.Version().major, 3) << glGetString(GL_SHADING_LANGUAGE_VERSION);
    EXPECT_EQ(shaders.VersionHeader(), "#version 300 es");
    EXPECT_EQ(shaders.GetGlslGeneratorVersion(), GLSLGeneratorVersion::Version_300_ES);
    expectProgramsLink(shaders);
    EXPECT_EQ(lumora::test::glErrors(), "");
}

// An independent front end: glslangValidator reads each text as a file whose extension
// names the stage.
TEST(BuiltinPrograms, GlslangValidatorAcceptsEveryText)
{
    const std::string dir = lumora::test::testOutputDir() + "/glslang_builtin";
    // Output streams do not create folders, so nothing below could be written without this one.
    // With -p the command also succeeds when an earlier run left the folder behind.
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    // The versions are given outright, so no GL context is needed. The entries pair up by index
    // with the tags below, and the loop bound of 3 must follow when a dialect is added.
    const StaticGlShaders dialects[] = {StaticGlShaders(false, {2, 1}), StaticGlShaders(false, {4, 5}),
                                        StaticGlShaders(true, {3, 20})};
    const char* const tags[] = {"120", "330", "300es"};
    for (int d = 0; d < 3; ++d) {
        for (const Stage& stage : allTexts(dialects[d])) {
            // The tag keeps the dialects from overwriting each other, and the extension separates
            // the two stages that share a name: v2f_c4f_120.vert stands beside v2f_c4f_120.frag.
            const std::string path =
                dir + "/" + stage.name + "_" + tags[d] + (stage.vertex ? ".vert" : ".frag");
            SCOPED_TRACE(path);
            std::ofstream(path) << stage.source;
            const std::string logPath = path + ".log";
            const int status = std::system(("glslangValidator '" + path + "' > '" + logPath + "' 2>&1").c_str());
            std::ifstream logFile(logPath);
            std::ostringstream log;
            log << logFile.rdbuf();
            EXPECT_EQ(status, 0) << log.str() << "\n" << stage.source;
        }
    }
}

} // namespace
