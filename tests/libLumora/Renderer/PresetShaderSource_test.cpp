// The text steps of preset shader preparation: the wrapped entry, the defines, sampler
// names, random names, blur levels, the engine's declarations, the two erasures against
// std::regex (the behaviour they reproduce), and the failure messages of the translation.
#include "Renderer/PresetShaderSource.hpp"

#include <gtest/gtest.h>

#include <random>
#include <regex>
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
    };
    const std::string end = "_return_value = float4(ret.xyz, 1.0);\n}\n";
    const Case cases[] = {
        {PresentCompositeShader, "shader_body { ret = GetPixel(uv); }",
         std::string(kCompSignature) + " {\nfloat3 ret = 0;\n ret = GetPixel(uv); " + end},
        {PresentWarpShader, "shader_body\n{\n  ret = 1;\n}\n",
         std::string(kWarpSignature) + "\n{\nfloat3 ret = 0;\n\n  ret = 1;\n" + end + "\n"},
        // The preset's own functions stay in front; only the entry's braces change.
        {PresentWarpShader, "float f(float x) { return x; }\nshader_body { ret = f(1); }",
         "float f(float x) { return x; }\n" + std::string(kWarpSignature) + " {\nfloat3 ret = 0;\n ret = f(1); " + end},
        // Every stage but the warp takes the composite entry.
        {PresentBlur1Shader, "shader_body{}", std::string(kCompSignature) + "{\nfloat3 ret = 0;\n" + end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::string program = c.body;
        ASSERT_TRUE(WrapBody(c.type, program));
        EXPECT_EQ(program, c.expected);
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

const char kSamplerPattern[] = "sampler(2D|3D|)(\\s+|\\().*";
const char kTexsizePattern[] = "float4\\s+texsize_.*";

// The behaviour the scanners reproduce: erase the leftmost match, search again from the
// start, until nothing matches (fine for short texts only: std::regex recurses per
// character).
std::string eraseWithRegex(std::string text, const char* pattern)
{
    std::smatch match;
    while (std::regex_search(text, match, std::regex(pattern)))
        text.erase(static_cast<size_t>(match.position(0)), static_cast<size_t>(match.length(0)));
    return text;
}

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

TEST(PresetShaderSource, ErasuresRemoveDeclarationsToTheLineEnd)
{
    struct Case {
        const char* text;
        const char* samplersErased;
        const char* texsizesErased;
    };
    const Case cases[] = {
        {"uniform sampler2D sampler_clouds;\nkeep", "uniform \nkeep", nullptr},
        {"sampler3D sampler_v; x\r\ny", "\r\ny", nullptr},
        {"sampler sampler_s;", "", nullptr},
        {"sampler(x) y\nz", "\nz", nullptr},
        {"sampler2D(x)\nz", "\nz", nullptr},
        // White space runs on over line ends, and the rest of that next line goes too.
        {"sampler2D\n\n  next line\nstays", "\nstays", nullptr},
        // Matches inside longer words, and only with the exact case.
        {"mysampler s;\nSampler2D t;\nsampler2Dx u;\nsampler_v w;", "my\nSampler2D t;\nsampler2Dx u;\nsampler_v w;",
         nullptr},
        // An erasure that leaves "sampler" before a line end makes a new match.
        {"samplersampler x\nnext line\nz", "\nz", nullptr},
        {"float4 texsize_main;\nfloat4\ttexsize_x ; y\nz", nullptr, "\n\nz"},
        {"float4 texsize;\nfloat4texsize_a;\nmyfloat4 texsize_b\nc", nullptr, "float4 texsize;\nfloat4texsize_a;\nmy\nc"},
        {"float4 float4 texsize_a\n texsize_b\nc", nullptr, "\nc"},
        {"float4\n\ntexsize_a = 1;\nb", nullptr, "\nb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.samplersErased) {
            EXPECT_EQ(eraseSamplers(c.text), c.samplersErased);
            EXPECT_EQ(eraseWithRegex(c.text, kSamplerPattern), c.samplersErased) << "the regex agrees";
        }
        if (c.texsizesErased) {
            EXPECT_EQ(eraseTexsizes(c.text), c.texsizesErased);
            EXPECT_EQ(eraseWithRegex(c.text, kTexsizePattern), c.texsizesErased) << "the regex agrees";
        }
    }
}

// Random short texts built from the pieces that matter give what std::regex gives.
TEST(PresetShaderSource, ErasuresEqualRepeatedRegexSearch)
{
    const char* const pieces[] = {"sampler", "sampler2D", "sampler3D", "2D", "3D", "D", "2", "float4", "texsize_",
                                  "texsize", "float", " ", " ", "\t", "\n", "\r", "\v", "\f", "(", ")", "x", "s",
                                  "f", "4", "_", "uniform ", ";"};
    const int pieceCount = static_cast<int>(sizeof pieces / sizeof pieces[0]);
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> length(1, 14), piece(0, pieceCount - 1);
    const std::regex samplerRegex(kSamplerPattern), texsizeRegex(kTexsizePattern);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n)
            text += pieces[piece(random)];
        std::string expected = text;
        std::smatch match;
        while (std::regex_search(expected, match, samplerRegex))
            expected.erase(static_cast<size_t>(match.position(0)), static_cast<size_t>(match.length(0)));
        std::string actual = eraseSamplers(text);
        ASSERT_EQ(actual, expected) << "samplers in: " << testing::PrintToString(text);
        while (std::regex_search(expected, match, texsizeRegex))
            expected.erase(static_cast<size_t>(match.position(0)), static_cast<size_t>(match.length(0)));
        actual = eraseTexsizes(actual);
        ASSERT_EQ(actual, expected) << "texsizes in: " << testing::PrintToString(text);
    }
}

// std::regex overflows the stack on lines like these; the scanners stay linear.
TEST(PresetShaderSource, ErasuresSurviveVeryLongLines)
{
    // (EXPECT_TRUE: a failure must not print 200,000 characters.)
    const std::string longRun(200000, 'x');
    EXPECT_TRUE(eraseSamplers("a\nuniform sampler2D " + longRun + "\nb") == "a\nuniform \nb");
    EXPECT_TRUE(eraseTexsizes("a\nfloat4 texsize_" + longRun + "\nb") == "a\n\nb");
    EXPECT_TRUE(eraseSamplers(longRun + "\n") == longRun + "\n");

    // Each erasure makes the next one in front of it, 28,000 times on one line: the
    // "sampler" left in front meets the line end and takes the next line with it.
    std::string chain;
    std::string lines;
    for (int i = 0; i < 28000; ++i) {
        chain += "sampler";
        lines += "y\n";
    }
    EXPECT_TRUE(eraseSamplers(chain + " x\n" + lines) == "\ny\n");
    std::string floats;
    lines.clear();
    for (int i = 0; i < 20000; ++i) {
        floats += "float4 ";
        lines += "texsize_a\n";
    }
    EXPECT_TRUE(eraseTexsizes(floats + lines + "end") == "\nend");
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
