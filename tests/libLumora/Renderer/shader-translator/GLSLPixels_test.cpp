// Generated programs drawn into a float framebuffer give the values HLSL's rules give,
// worked out by hand: matrix layout and mul, swizzles, division, frac, saturate, clip,
// the conditional, fmod with negative operands, lod lookups, matrix construction, the
// local copies of written uniforms, vector comparisons and products, scalars in matrix
// arithmetic; and every corpus program that names its pixels gives them.
#include "PixelTestSupport.hpp"

#include <algorithm>
#include <cmath>

using namespace translatortest;
using lumora::test::GlContext;
using lumora::test::GlProfile;
using Vx::GLSLGenerator;

namespace {

struct PixelCase {
    const char* what;
    const char* hlsl; // the whole program; entry PS with float2 uv : TEXCOORD0
    int x, y;         // texel read; uv = ((x + 0.5) / 4, (y + 0.5) / 4)
    Pixel expected;
};

// A string literal, joined to the body by literal concatenation. Cases with uniforms or functions
// of their own place them before it.
#define PS_HEAD "void PS(float2 uv : TEXCOORD0, out float4 o : COLOR)\n"

// Two expectations traced. In the uniform case gain starts at 1, so the loop adds 1, 2 and 3 to
// give 6 and leaves gain at 4; reading the untouched uniform each time would give 3. In the
// comparison case the weights make each sum tell which operators held: 1 against 2 satisfies <=, <
// and !=, so 1 + 4 + 32 = 37, while 2 against 2 gives 1 + 2 + 16 = 19 and 3 against 2 gives 2 + 8
// + 32 = 42.
const PixelCase kCases[] = {
    {"mul with a matrix on either side; m._m10 is row 1, column 0",
     PS_HEAD "{ float2x2 m = float2x2(1, 2, 3, 4); float2 v = float2(1, 0);\n"
             "  o = float4(mul(m, v), mul(v, m).y, m._m10); }\n",
     0, 0, {1, 3, 2, 3}},
    {"m[1] is row 1; _m01 and _12 name row 0, column 1",
     PS_HEAD "{ float2x2 m = float2x2(1, 2, 3, 4); o = float4(m[1], m._m01, m._12); }\n", 0, 0, {3, 4, 2, 2}},
    {"mul of a float4 by a float4x3 uniform row by row",
     "uniform float4x3 r;\n" PS_HEAD "{ o = float4(mul(float4(1, 0, 0, 1), r), 1); }\n", 0, 0, {1 + 10, 2 + 11, 3 + 12, 1}},
    {"swizzles, write masks and a scalar swizzle",
     PS_HEAD "{ float4 c = float4(0.1, 0.2, 0.3, 0.4); c.xy = c.yx; float f = 0.5; float3 t = f.xxx;\n"
             "  o = float4(c.x, c.w, t.z + c.y, c.bgr.x); }\n",
     0, 0, {0.2f, 0.4f, 0.6f, 0.3f}},
    {"float and integer division", PS_HEAD "{ o = float4(1.0 / 4.0, 1 / 4, 3 / 2, 1.0 / 3.0 * 3.0); }\n", 0, 0,
     {0.25f, 0, 1, 1}},
    {"frac is x - floor(x); saturate clamps to [0, 1]",
     PS_HEAD "{ o = float4(frac(-1.25), frac(2.5), saturate(1.5), saturate(0.25)); }\n", 0, 0, {0.75f, 0.5f, 1, 0.25f}},
    {"clip keeps the texel on the right", PS_HEAD "{ clip(uv.x - 0.5); o = float4(1, 0, 0, 1); }\n", 3, 0, {1, 0, 0, 1}},
    {"clip discards the texel on the left: the clear colour stays",
     PS_HEAD "{ clip(uv.x - 0.5); o = float4(1, 0, 0, 1); }\n", 0, 0, {0.5f, 0.5f, 0.5f, 0.5f}},
    {"the conditional on a scalar and on a vector, left",
     PS_HEAD "{ float a = uv.x > 0.5 ? 1 : 0.25; float3 w = (float3(uv, 0.5) > 0.4) ? float3(1, 1, 1) : float3(0, 0, 0);\n"
             "  o = float4(a, w); }\n",
     0, 0, {0.25f, 0, 0, 1}},
    {"the conditional on a scalar and on a vector, right",
     PS_HEAD "{ float a = uv.x > 0.5 ? 1 : 0.25; float3 w = (float3(uv, 0.5) > 0.4) ? float3(1, 1, 1) : float3(0, 0, 0);\n"
             "  o = float4(a, w); }\n",
     3, 0, {1, 1, 0, 1}},
    {"fmod takes the dividend's sign",
     PS_HEAD "{ o = float4(fmod(-7.5, 2), fmod(7.5, -2), fmod(-7.5, -2), fmod(float2(5, 0), float2(3, 1)).x); }\n", 0, 0,
     {-1.5f, 1.5f, -1.5f, 2}},
    {"% on floats is fmod; on ints the remainder of the ints",
     PS_HEAD "{ float a = -7.5; float b = 2; int i = -7; int j = 2; o = float4(a % b, 7.5 % -2.0, i % j, 7 % 3); }\n",
     0, 0, {-1.5f, 1.5f, -1, 1}},
    {"tex2Dlod reads the level asked for",
     "uniform sampler2D s;\n" PS_HEAD "{ o = float4(tex2Dlod(s, float4(uv, 0, 0)).r, tex2Dlod(s, float4(uv, 0, 1)).r,\n"
     "  tex2Dlod(s, float4(uv, 0, 3)).r, tex2D(s, uv).r); }\n",
     1, 2, {0.1f, 0.2f, 0.4f, 0.3f}},
    {"tex3Dlod reads the level asked for, not a bias",
     "uniform sampler3D v;\n" PS_HEAD "{ o = float4(tex3Dlod(v, float4(uv, 0.5, 0)).r, tex3Dlod(v, float4(uv, 0.5, 1)).r,\n"
     "  tex3Dlod(v, float4(uv, 0.5, 4)).r, 1); }\n",
     2, 1, {1.0f, 1.5f, 3.0f, 1}},
    {"* on two matrices is element by element",
     PS_HEAD "{ float2x2 a = float2x2(1, 2, 3, 4); float2x2 p = a * a; o = float4(p._m00, p._m01, p._m10, p._m11); }\n", 0,
     0, {1, 4, 9, 16}},
    {"a scalar made a matrix fills every element",
     PS_HEAD "{ float3x3 f = 3.0; float2x2 g = (float2x2)0.5; o = float4(f._m21, f._m01, g._m10, f._m00); }\n", 0, 0,
     {3, 3, 0.5f, 3}},
    {"a matrix from a matrix keeps its elements; a cast takes the upper left",
     PS_HEAD "{ float2x2 a = float2x2(1, 2, 3, 4); float2x2 c = float2x2(a);\n"
             "  float4x4 m = float4x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16); float3x3 t = (float3x3)m;\n"
             "  o = float4(c._m01 + c._m10, t._m22, t._m12, t._m21); }\n",
     0, 0, {5, 11, 7, 10}},
    {"a written uniform is copied once and read back inside a loop; locals and out parameters of its name stay",
     "uniform float gain;\n"
     "float shadow() { float gain = 0.5; gain = gain * 2; return gain; }\n"
     "void setOut(out float gain) { gain = 0.25; }\n" PS_HEAD
     "{ float acc = 0; for (int i = 0; i < 3; i++) { acc += gain; gain = gain + 1; }\n"
     "  float w; setOut(w); o = float4(acc, gain, shadow(), w); }\n",
     0, 0, {6, 4, 1, 0.25f}},
    {"modf and sincos", PS_HEAD "{ float w; float f = modf(2.75, w); float s, c; sincos(0.0, s, c); o = float4(f, w, s, c); }\n",
     0, 0, {0.75f, 2, 0, 1}},
    {"each vector comparison on its own components: <=, >=, <, >, ==, != weighted 1, 2, 4, 8, 16, 32",
     PS_HEAD "{ float4 a = float4(1, 2, 3, 2); float4 b = float4(2, 2, 2, 3);\n"
             "  float4 le = a <= b; float4 ge = a >= b; float4 lt = a < b; float4 gt = a > b;\n"
             "  float4 eq = a == b; float4 ne = a != b; o = le + 2 * ge + 4 * lt + 8 * gt + 16 * eq + 32 * ne; }\n",
     0, 0, {37, 19, 42, 37}},
    {"mul of two vectors is their dot product; of a scalar and a vector, a scaled vector",
     PS_HEAD "{ float2 s = mul(2.0, float2(1, 3)); o = float4(mul(float3(1, 2, 3), float3(4, 5, 6)), s, mul(uv, uv)); }\n",
     1, 2, {32, 2, 6, 0.375f * 0.375f + 0.625f * 0.625f}},
    {"a scalar works on a matrix element by element: * is no matrix product, + reaches every element",
     PS_HEAD "{ float2x2 m = float2x2(1, 2, 3, 4); float2x2 p = 2 * m; float2x2 q = m * 3; float2x2 s = m + 1;\n"
             "  q /= 3; o = float4(p._m01, q._m10, s._m00, s._m01); }\n",
     0, 0, {4, 3, 2, 3}},
};

// A different value per level, so the value read tells which level was sampled: levels 0, 1 and 3
// give 0.1, 0.2 and 0.4. The expectations of the lod cases above are these numbers and must change
// with them.
float Level2D(int level) { return 0.1f * static_cast<float>(level + 1); }
// Starts at 1.0, so its levels 0, 1 and 4 give 1.0, 1.5 and 3.0, as the tex3Dlod case expects.
float Level3D(int level) { return 1.0f + 0.5f * static_cast<float>(level); }

// Serves every case: a program without one of these uniforms gets location -1, which glUniform
// ignores. The values go to the program in use, so the given program must be current when this
// runs.
void SetUniforms(GLuint program)
{
    // A sampler takes a texture unit, not a texture name; 0 and 1 are the units that
    // AddLevelTextures fills.
    glUniform1i(glGetUniformLocation(program, "s"), 0);
    glUniform1i(glGetUniformLocation(program, "v"), 1);
    glUniform1f(glGetUniformLocation(program, "gain"), 1.0f);
    // HLSL float4x3 r with rows (1,2,3) (4,5,6) (7,8,9) (10,11,12); GLSL mat3x4 holds
    // 3 columns of 4 rows, so the transpose of the row list goes in column-major.
    const float rows[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // GL_TRUE makes GL read the array as rows. The case that uses r multiplies by (1, 0, 0, 1),
    // which adds the first and last row: (11, 13, 15).
    glUniformMatrix3x4fv(glGetUniformLocation(program, "r"), 1, GL_TRUE, rows);
}

// GLSL ES reads textures through a lowp sampler2D by default: those values come back at
// half precision.
float Tolerance(Version version) { return version == GLSLGenerator::Version_300_ES ? 1e-3f : 1e-5f; }

// Unit 0 a 2D and unit 1 a 3D texture whose levels hold known values.
void AddLevelTextures(FloatTarget& target)
{
    // These unit numbers must agree with the ones SetUniforms gives to the samplers s and v.
    target.MakeLevelTexture(GL_TEXTURE_2D, 0, Level2D);
    target.MakeLevelTexture(GL_TEXTURE_3D, 1, Level3D);
}

// Needs a current GL context, and one target with its textures serves all cases.
void CheckCases(Version version)
{
    FloatTarget target;
    ASSERT_TRUE(target.complete());
    AddLevelTextures(target);
    for (const PixelCase& c : kCases) {
        SCOPED_TRACE(c.what);
        Translation t = Translate(c.hlsl, version);
        ASSERT_TRUE(t.ok) << t.printed;
        std::vector<Pixel> pixels = target.Render(version, t.glsl, SetUniforms);
        // The target has 4 by 4 texels; checking the count first keeps the index below within the
        // vector.
        ASSERT_EQ(pixels.size(), 16u);
        // Texels are stored row by row: x 1, y 2 is element 2 * 4 + 1 = 9.
        Pixel got = pixels[static_cast<size_t>(c.y * FloatTarget::kSize + c.x)];
        EXPECT_TRUE(Near(got, c.expected, Tolerance(version))) << PixelText(got) << " expected " << PixelText(c.expected) << "\n" << t.glsl;
    }
}

// Every corpus program with pixel lines, translated for version (unless the version is
// expected to fail it), drawn with its uniforms and compared texel by texel.
void CheckCorpusPixels(Version version)
{
    // Uses the same level textures as the cases above, so a corpus program can rely on their
    // values too.
    FloatTarget target;
    ASSERT_TRUE(target.complete());
    AddLevelTextures(target);
    int checked = 0;
    for (const CorpusProgram& program : LoadCorpus()) {
        CorpusExpectations expected = ReadExpectations(program.source);
        // Programs without pixel lines are left to the compile tests, and refused ones produce
        // nothing to draw.
        if (expected.pixels.empty() || ExpectedToFail(version, program.file)) continue;
        SCOPED_TRACE(program.file);
        Translation t = Translate(program.hlsl, version);
        ASSERT_TRUE(t.ok) << t.printed;
        std::vector<Pixel> pixels = target.Render(
            version, t.glsl, [&](GLuint p) { SetCorpusUniforms(p, expected.uniforms); }, program.warp);
        ASSERT_EQ(pixels.size(), 16u);
        for (const CorpusPixel& e : expected.pixels) {
            Pixel got = pixels[static_cast<size_t>(e.y * FloatTarget::kSize + e.x)];
            // The larger tolerance wins: a program may ask for more room than its dialect gets,
            // but can't demand more precision than the dialect delivers.
            EXPECT_TRUE(Near(got, e.value, std::max(expected.tolerance, Tolerance(version))))
                << "texel " << e.x << " " << e.y << ": " << PixelText(got) << " expected " << PixelText(e.value) << "\n"
                << t.glsl;
        }
        ++checked;
    }
    // Guards against a pass in which every program was skipped and nothing was compared.
    EXPECT_GT(checked, 0);
}

// The renderer's three dialects, each test in a process of its own (a 2.1 context must
// be the process's first).
struct Dialect {
    // Used as the suffix of the test names, so it has to be unique and made of letters, digits or
    // underscores, as GoogleTest requires.
    const char* name;
    GlProfile profile;
    Version version;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in its messages; without
// it a struct parameter is printed as raw bytes.
void PrintTo(const Dialect& dialect, std::ostream* out) { *out << dialect.name; }

// No set-up of its own: each test builds its context from the parameter.
class GeneratedGlslPixels : public testing::TestWithParam<Dialect> {};

} // namespace

TEST_P(GeneratedGlslPixels, FollowHlslRules)
{
    // The context must exist before CheckCases makes its GL objects and outlive them. It does,
    // since the target is local to that function and is gone when it returns. The 16 by 16 size is
    // independent of the 4 by 4 target that is drawn into.
    GlContext context(GetParam().profile, 16, 16);
    CheckCases(GetParam().version);
}

TEST_P(GeneratedGlslPixels, CorpusProgramsGiveTheirPixels)
{
    GlContext context(GetParam().profile, 16, 16);
    CheckCorpusPixels(GetParam().version);
}

// Pairs each context profile with the version translated for it. The last argument makes readable
// names, such as Dialects/GeneratedGlslPixels.FollowHlslRules/Glsl120, in place of a running
// number.
INSTANTIATE_TEST_SUITE_P(Dialects, GeneratedGlslPixels,
                         testing::Values(Dialect{"Glsl120", GlProfile::Compat21, GLSLGenerator::Version_120},
                                         Dialect{"Glsl330", GlProfile::Core33, GLSLGenerator::Version_330},
                                         Dialect{"GlslEs300", GlProfile::Gles3, GLSLGenerator::Version_300_ES}),
                         [](const testing::TestParamInfo<Dialect>& info) { return std::string(info.param.name); });
