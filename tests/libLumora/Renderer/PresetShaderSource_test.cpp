// The text steps of preset shader preparation: the wrapped entry, the defines, sampler
// names, random names, blur levels, the engine's declarations, the two erasures (against a
// plain reading of their rule), and the failure messages of the translation.
#include "Renderer/PresetShaderSource.hpp"
#include "fuzz/preset_shader_erasure_reference.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace PresetShaderSource;

const char kWarpSignature[] = "void PS(float4 _vDiffuse : COLOR, float4 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, "
                              "out float4 _return_value : COLOR)\n";
const char kCompSignature[] = "void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, "
                              "out float4 _return_value : COLOR)\n";

TEST(PresetShaderSource, WrapsTheBodyIntoTheEntryOfItsStage)
{
    struct Case {
        PresentShaderType type;
        std::string body, expected;
        std::vector<int> bodyLines; // of each line of expected
    };
    const std::string end = "_return_value = float4(ret.xyz, 1.0);\n}\n";
    const Case cases[] = {
        {PresentCompositeShader, "shader_body { ret = GetPixel(uv); }",
         std::string(kCompSignature) + " {\nfloat3 ret = 0;\n ret = GetPixel(uv); " + end, {1, 1, 1, 1, 1, 1}},
        {PresentWarpShader, "shader_body\n{\n  ret = 1;\n}\n",
         std::string(kWarpSignature) + "\n{\nfloat3 ret = 0;\n\n  ret = 1;\n" + end + "\n",
         {1, 1, 2, 2, 2, 3, 4, 4, 4, 5}},
        // The preset's own functions stay in front; only the entry's braces change.
        {PresentWarpShader, "float f(float x) { return x; }\nshader_body { ret = f(1); }",
         "float f(float x) { return x; }\n" + std::string(kWarpSignature) + " {\nfloat3 ret = 0;\n ret = f(1); " + end,
         {1, 2, 2, 2, 2, 2, 2}},
        // The last "}" may stand in front of shader_body.
        {PresentCompositeShader, "float f() { return 1; }\nshader_body\n{ ret = f();",
         "float f() { return 1; " + end + "\n" + kCompSignature + "\n{\nfloat3 ret = 0;\n ret = f();",
         {1, 1, 1, 2, 2, 3, 3, 3}},
        // Every stage but the warp takes the composite entry.
        {PresentBlur1Shader, "shader_body{}", std::string(kCompSignature) + "{\nfloat3 ret = 0;\n" + end,
         {1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::string program = c.body;
        std::vector<int> bodyLines;
        ASSERT_TRUE(WrapBody(c.type, program, &bodyLines));
        EXPECT_EQ(program, c.expected);
        EXPECT_EQ(bodyLines, c.bodyLines);
        EXPECT_EQ(bodyLines.size(), std::count(program.begin(), program.end(), '\n') + 1u);
    }

    for (const char* broken : {"shader_body ret = 1;", "{ ret = 1; }", "{ } shader_body", "", "shader_body"}) {
        SCOPED_TRACE(broken);
        std::string program = broken;
        EXPECT_FALSE(WrapBody(PresentCompositeShader, program));
    }
}

TEST(PresetShaderSource, DefinesAndStageNames)
{
    EXPECT_STREQ(Defines(PresentWarpShader),
                 "#define rad _rad_ang.x\n#define ang _rad_ang.y\n#define uv _uv.xy\n#define uv_orig _uv.zw\n");
    for (PresentShaderType type : {PresentCompositeShader, PresentBlur1Shader, PresentBlur2Shader})
        EXPECT_STREQ(Defines(type), "#define rad _rad_ang.x\n#define ang _rad_ang.y\n#define uv _uv.xy\n"
                                    "#define uv_orig _uv.xy\n#define hue_shader _vDiffuse.xyz\n");
    EXPECT_STREQ(TypeString(PresentCompositeShader), "Comp");
    EXPECT_STREQ(TypeString(PresentWarpShader), "Warp");
    EXPECT_STREQ(TypeString(PresentBlur1Shader), "Blur1");
    EXPECT_STREQ(TypeString(PresentBlur2Shader), "Blur2");
    EXPECT_STREQ(TypeString(static_cast<PresentShaderType>(7)), "Other");
}

TEST(PresetShaderSource, SamplerNamesEndAtTheListedCharacters)
{
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"tex2D(sampler_fw_main, uv)", {"fw_main"}},
        {"sampler_a;sampler_b)sampler_c\nsampler_d\rsampler_e f", {"a", "b", "c", "d", "e"}},
        {"sampler2D sampler_clouds;\nret = tex2D(sampler_clouds, uv);", {"clouds", "clouds"}},
        {"tex2D(sampler_clouds\t, uv)", {"clouds\t"}}, // a tab does not end a name
        {"sampler_sampler_x;", {"sampler_x", "x"}},      // the next search starts 8 further on
        {"sampler_ x", {""}},
        {"sampler_end", {}}, // nothing ends it: no name
        {"sampler_a; sampler_tail", {"a"}},
        {"Sampler_A; SAMPLER_B;", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        const std::vector<std::string_view> names = SamplerNames(text);
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), c.names);
    }
}

TEST(PresetShaderSource, RandomNamesAndBlurLevels)
{
    for (const char* name : {"rand00", "RAND01_smalltiled", "random", "fw_rand05", "PC_Rand00", "xy_rand"})
        EXPECT_TRUE(IsRandomTextureName(name)) << name;
    for (const char* name : {"", "ran", "xrand", "fw_ran", "fw__rand", "clouds", "main"})
        EXPECT_FALSE(IsRandomTextureName(name)) << name;

    struct Case {
        const char* text;
        int levels;
    };
    const Case cases[] = {{"", 0},         {"getblur1(uv)", 0},         {"GetBlur1(uv)", 1}, {"GetBlur2(uv)", 2},
                          {"GetBlur1 GetBlur2", 2}, {"GetBlur3(uv) + GetBlur1(uv)", 3}, {"GetBlur", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(BlurLevels(c.text), c.levels) << c.text;
}

TEST(PresetShaderSource, DeclarationsComeInDescendingOrderSizesFirst)
{
    const std::vector<SamplerUniform> samplers = {
        {"fw_main", "main", false}, {"main", "main", false}, {"noisevol_lq", "noisevol_lq", true},
        {"rand00", "clouds", false}};
    EXPECT_EQ(UniformDeclarations(samplers), "uniform float4 texsize_rand00;\n"
                                             "uniform float4 texsize_noisevol_lq;\n"
                                             "uniform float4 texsize_main;\n"
                                             "uniform float4 texsize_fw_main;\n"
                                             "uniform float4 texsize_clouds;\n"
                                             "uniform sampler2D sampler_rand00;\n"
                                             "uniform sampler3D sampler_noisevol_lq;\n"
                                             "uniform sampler2D sampler_main;\n"
                                             "uniform sampler2D sampler_fw_main;\n");
    EXPECT_EQ(UniformDeclarations({}), "");
}

// ---- the two erasures ----

std::string eraseSamplers(std::string text)
{
    EraseSamplerDeclarations(text);
    return text;
}

std::string eraseTexsizes(std::string text)
{
    EraseTexsizeDeclarations(text);
    return text;
}

TEST(PresetShaderSource, ErasuresRemoveOnlyDeclarationsAtAStatementStart)
{
    struct Case {
        const char* text;
        const char* samplersErased; // null: this case is about the other erasure
        const char* texsizesErased;
    };
    const Case cases[] = {
        // A declaration goes up to and including its ";"; "uniform" stays behind.
        {"uniform sampler2D sampler_clouds;\nkeep", "uniform \nkeep", nullptr},
        {"sampler3D sampler_v; x\r\ny", " x\r\ny", nullptr},
        {"sampler sampler_s;", "", nullptr},
        {"x = 1; sampler2D s; y = 2;", "x = 1;  y = 2;", nullptr},
        {"static sampler2D s;\n{ sampler a; } sampler b;", "static \n{  } ", nullptr},
        {"uniform static sampler2D s;", "uniform static ", nullptr},
        {"sampler2D s = sampler_state { Filter = LINEAR; }; x", " x", nullptr},
        // Without a ";" on its line it ends at the line end, a comment or an unopened "}".
        {"sampler(x) y\nz", "\nz", nullptr},
        {"sampler2D s // the clouds\nx", "// the clouds\nx", nullptr},
        {"sampler2D s /* a\n b */ x", "/* a\n b */ x", nullptr},
        {"{ sampler2D s }", "{ }", nullptr},
        // White space after the word may span lines: the declaration then runs on from
        // where the text resumes, and the line ends inside it stay.
        {"sampler2D\n    sampler_main;\nx", "\n\nx", nullptr},
        {"sampler2D\n\n  next line\nstays", "\n\n\nstays", nullptr},
        {"uniform sampler3D\r\n\tsampler_v; y\r\nz", "uniform \r\n y\r\nz", nullptr},
        {"sampler2D\n}\nx", "\n}\nx", nullptr},
        {"sampler(\nx);", "\nx);", nullptr}, // a parenthesis does not carry it over
        // What follows an erasure stands at the start of a statement.
        {"sampler2D a\nsampler2D b;\nc", "\n\nc", nullptr},
        // So does what follows a #pragma or #line directive (the tokenizer reads them as
        // white space up to their line feed); their own text is kept as it is.
        {"#pragma once\nsampler2D sampler_main;\nx", "#pragma once\n\nx", nullptr},
        {"#line 7\nsampler2D s;", "#line 7\n", nullptr},
        {"a = 1; # pragma x\r\nsampler s; b", "a = 1; # pragma x\r\n b", nullptr},
        {"a;#\npragma once\nsampler2D s;", "a;#\npragma once\n", nullptr}, // through the line feed after pragma
        {"#pragma sampler2D s; /* x\nsampler2D t; */", "#pragma sampler2D s; /* x\n */", nullptr},
        {"sampler2D s #pragma x;\nt", "#pragma x;\nt", nullptr},
        {"#pragmas\nsampler2D s;\n# line 1\nsampler2D t;\nx#pragma y\nsampler2D u;",
         "#pragmas\nsampler2D s;\n# line 1\nsampler2D t;\nx#pragma y\nsampler2D u;", nullptr},
        {"/* #pragma x */ sampler2D s;\n// #pragma y\nsampler2D t;", "/* #pragma x */ \n// #pragma y\n", nullptr},
        // Comments, parameters and other words keep their text.
        {"ret = 1; /* sampler (x) */\nret = 0.5; /* */", "ret = 1; /* sampler (x) */\nret = 0.5; /* */", nullptr},
        {"// sampler2D s;\nx", "// sampler2D s;\nx", nullptr},
        {"/* x */ sampler2D s; /* y */", "/* x */  /* y */", nullptr},
        {"float3 f(sampler2D s) { return tex2D(s, uv).xyz; }", "float3 f(sampler2D s) { return tex2D(s, uv).xyz; }",
         nullptr},
        {"void g(uniform sampler2D t, sampler u);", "void g(uniform sampler2D t, sampler u);", nullptr},
        {"const sampler2D s;\nx = sampler2D;", "const sampler2D s;\nx = sampler2D;", nullptr},
        {"float3 resampler(float2 p);\nmysampler s;\nSampler2D t;\nsampler2Dx u;\nsampler_v w;\nsamplerCUBE c;",
         "float3 resampler(float2 p);\nmysampler s;\nSampler2D t;\nsampler2Dx u;\nsampler_v w;\nsamplerCUBE c;",
         nullptr},
        {"samplersampler x\nnext", "samplersampler x\nnext", nullptr},
        // The same rules for texture sizes; white space before the name may span lines,
        // whose line ends stay.
        {"float4 texsize_main;\nfloat4\ttexsize_x ; y\nz", nullptr, "\n y\nz"},
        {"float4\n\ntexsize_a = 1;\nb", nullptr, "\n\n\nb"},
        {"uniform float4\r\n  texsize_a;\r\nb", nullptr, "uniform \r\n\r\nb"},
        {"#pragma once\nfloat4 texsize_a;\n#line 3\nfloat4\ntexsize_b;", nullptr, "#pragma once\n\n#line 3\n\n"},
        {"uniform float4 texsize_a; x", nullptr, "uniform  x"},
        {"float4 texsize;\nfloat4texsize_a;\nmyfloat4 texsize_b\nfloat4 /**/ texsize_c;", nullptr,
         "float4 texsize;\nfloat4texsize_a;\nmyfloat4 texsize_b\nfloat4 /**/ texsize_c;"},
        {"float4 f(float4 texsize_a);\n// float4 texsize_b;\nx = 1; float4 texsize_c; y", nullptr,
         "float4 f(float4 texsize_a);\n// float4 texsize_b;\nx = 1;  y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.samplersErased) {
            EXPECT_EQ(eraseSamplers(c.text), c.samplersErased);
            EXPECT_EQ(erasureref::EraseSamplers(c.text), c.samplersErased) << "the reference agrees";
        }
        if (c.texsizesErased) {
            EXPECT_EQ(eraseTexsizes(c.text), c.texsizesErased);
            EXPECT_EQ(erasureref::EraseTexsizes(c.text), c.texsizesErased) << "the reference agrees";
        }
    }
}

// Random short texts built from the pieces that matter give what the plain reading of the
// rule (the fuzz target's reference) gives.
TEST(PresetShaderSource, ErasuresEqualTheReference)
{
    const char* const pieces[] = {"sampler", "sampler2D", "sampler3D", "2D", "float4", "texsize_", "texsize",
                                  " ", " ", "\t", "\n", "\r", "(", ")", "{", "}", ";", ";", "/*", "*/", "//",
                                  "/", "*", "x", "s", "_", "uniform", "static", "const", ",", "#pragma ",
                                  "#line 1", "#", "pragma", "line"};
    const int pieceCount = static_cast<int>(sizeof pieces / sizeof pieces[0]);
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> length(1, 16), piece(0, pieceCount - 1);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n)
            text += pieces[piece(random)];
        std::string expected = erasureref::EraseSamplers(text);
        std::string actual = eraseSamplers(text);
        ASSERT_EQ(actual, expected) << "samplers in: " << testing::PrintToString(text);
        expected = erasureref::EraseTexsizes(expected);
        actual = eraseTexsizes(actual);
        ASSERT_EQ(actual, expected) << "texsizes in: " << testing::PrintToString(text);
    }
}

// A hostile body's long lines, long comments and thousands of declarations on one line:
// the scanners make one pass, so none of this costs more than its length.
TEST(PresetShaderSource, ErasuresSurviveVeryLongLines)
{
    // (EXPECT_TRUE: a failure must not print 200,000 characters.)
    const std::string longRun(200000, 'x');
    EXPECT_TRUE(eraseSamplers("a;\nuniform sampler2D " + longRun + "\nb") == "a;\nuniform \nb");
    EXPECT_TRUE(eraseTexsizes("a;\nfloat4 texsize_" + longRun + "\nb") == "a;\n\nb");
    EXPECT_TRUE(eraseSamplers(longRun + "\n") == longRun + "\n");
    const std::string comment = "/* " + longRun + " sampler2D s; float4 texsize_a; */";
    EXPECT_TRUE(eraseTexsizes(eraseSamplers(comment)) == comment);

    std::string samplers, texsizes, words;
    for (int i = 0; i < 28000; ++i) {
        samplers += "sampler2D s;";
        texsizes += "float4 texsize_a;";
        words += "sampler2D ";
    }
    EXPECT_TRUE(eraseSamplers(samplers + "\nend") == "\nend");
    EXPECT_TRUE(eraseTexsizes(texsizes + "\nend") == "\nend");
    // Only the first of a run of words starts a statement; it takes the rest of the line.
    EXPECT_TRUE(eraseSamplers(words + "\nend") == "\nend");
}

// ---- the translation's failure messages ----

struct Translation {
    bool ok;
    std::string glsl, out, err; // err: the failure report
};

Translation translate(PresentShaderType type, const std::string& fullSource, const std::string& declarations = "")
{
    Translation run;
    testing::internal::CaptureStdout();
    run.ok = Translate(type, "test.swrl", fullSource, declarations, Vx::GLSLGeneratorVersion::Version_330, run.glsl,
                       run.err);
    run.out = testing::internal::GetCapturedStdout();
    return run;
}

std::string wrapped(PresentShaderType type, const std::string& body)
{
    std::string program = body;
    EXPECT_TRUE(WrapBody(type, program));
    return Defines(type) + program;
}

// An error outside the body (here in a broken prefix) names the line of the text shown
// after "Source: ": the text handed in for preprocessing, the prepared one for parsing.
TEST(PresetShaderSource, ErrorsOutsideTheBodyNameTheLineOfTheShownText)
{
    struct Case {
        const char* prefix;
        const char* printed;
    };
    const Case cases[] = {
        {"float ok;\n#if 1.5\n#endif\n", "test.swrl(2) : #if evaluation failed"},
        {"float ok;\nfloat broken = ;\n", "test.swrl(4) : Syntax error: expected identifier near ';'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        std::string program = "shader_body {\n  ret = 1;\n}";
        std::vector<int> bodyLines;
        ASSERT_TRUE(WrapBody(PresentCompositeShader, program, &bodyLines));
        const std::string prefix = std::string(c.prefix) + Defines(PresentCompositeShader);
        Translation run;
        testing::internal::CaptureStdout();
        run.ok = Translate(PresentCompositeShader, "test.swrl", prefix + program, "uniform float4 a;\nuniform float4 b;\n",
                           Vx::GLSLGeneratorVersion::Version_330, run.glsl, run.err, SourceLines(prefix, bodyLines));
        run.out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.out.substr(0, std::strlen(c.printed)), c.printed);
    }
    EXPECT_EQ(SourceLines("a\nb\n", {1, 1, 2}), (std::vector<int>{0, 0, 1, 1, 2}));
}

TEST(PresetShaderSource, TranslationFailuresNameTheStepAndShowTheSource)
{
    // Preprocessing fails: the text handed in is shown.
    const std::string badIf = wrapped(PresentWarpShader, "#if 1.5\n#endif\nshader_body { ret = 1; }");
    Translation run = translate(PresentWarpShader, badIf);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.err, "Failed to preprocess HLSL(step1) Warp shader\nSource: \n" + badIf + "\n");
    EXPECT_NE(run.out.find("#if evaluation failed: not an integer"), std::string::npos) << run.out;

    // Parsing fails: the edited text, declarations in front, is shown.
    const std::string badStatement = wrapped(PresentCompositeShader, "sampler2D sampler_x;\nshader_body { ret = 1 +; }");
    run = translate(PresentCompositeShader, badStatement, "uniform sampler2D sampler_x;\n");
    EXPECT_FALSE(run.ok);
    const std::string parseHead = "Failed to parse HLSL(step2) Comp shader\nSource: \nuniform sampler2D sampler_x;\n";
    EXPECT_EQ(run.err.substr(0, parseHead.size()), parseHead);
    EXPECT_EQ(run.err.find("sampler2D sampler_x;", parseHead.size()), std::string::npos) << "its own line is gone";
    EXPECT_FALSE(run.out.empty()) << "the parser printed its error";

    // Generating fails (a matrix constructor with too many elements).
    run = translate(PresentCompositeShader,
                    wrapped(PresentCompositeShader, "shader_body { float2x2 m = {1,2,3,4,5}; ret = m[0].xyy; }"));
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.err.rfind("Failed to transpile HLSL(step3) Comp shader to GLSL\nSource: \n", 0), 0u) << run.err;
    EXPECT_NE(run.out.find("Too many elements in constructor of mat2"), std::string::npos) << run.out;

    // Success reports nothing and gives a fragment shader of the version asked for.
    run = translate(PresentWarpShader, wrapped(PresentWarpShader, "shader_body { ret = float3(uv, 0); }"));
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.glsl.rfind("#version 330\n", 0), 0u);
    EXPECT_NE(run.glsl.find("in vec4 frag_TEXCOORD0;"), std::string::npos);
}

} // namespace
