// The GLSL generator's texts: preamble and helper lines per version and target and the
// main() of the renderer's two entries against reviewed references, and the rewrites the
// generator makes, each also checked by glslangValidator where the result is a program.
#include "TranslatorTestSupport.hpp"

#include <vector>

using namespace translatortest;
using Vx::GLSLGenerator;

namespace {

// Calls every helper the generator can write.
const char* kEveryHelperFragment = R"(
uniform sampler2D s2;
uniform sampler3D s3;
uniform samplerCUBE sc;
void PS(float2 uv : TEXCOORD0, out float4 o : COLOR)
{
    clip(uv.x);
    float4 a = tex2Dlod(s2, float4(uv, 0, 1)) + tex2Dbias(s2, float4(uv, 0, 1)) + tex2Dgrad(s2, uv, uv, uv);
    a += tex3Dlod(s3, float4(uv, 0, 1)) + texCUBEbias(sc, float4(uv, 0, 1)) + texCUBElod(sc, float4(uv, 0, 1));
    float w;
    float f = modf(uv.x, w);
    float s, c;
    sincos(uv.x, s, c);
    float m = fmod(uv.x, 0.3);
    float2 v = mul(float2x2(1, 0, 0, 1), uv);
    o = a + float4(f, s, c, m) + ddx(uv.x) + v.x;
}
)";

// The vertex counterpart of the program above. It has no 3D lookup, so GLSL ES 1.00 can translate
// it in full, while the fragment program is refused there. It also calls fmod on a float2 rather
// than a float, which asks for the vector form of that helper.
const char* kEveryHelperVertex = R"(
uniform sampler2D s2;
uniform samplerCUBE sc;
float4 VS(float2 p : POSITION, out float2 t : TEXCOORD0) : POSITION
{
    clip(p.x);
    float4 a = tex2Dlod(s2, float4(p, 0, 1)) + tex2Dbias(s2, float4(p, 0, 1)) + texCUBEbias(sc, float4(p, 0, 1));
    float w;
    float f = modf(p.x, w);
    float s, c;
    sincos(p.x, s, c);
    t = mul(float2x2(1, 0, 0, 1), p) + fmod(p, 0.5);
    return a + float4(f, s, c, w);
}
)";

// The text before the program's own declarations: version lines, extensions, helpers,
// matrix constructors.
std::string Preamble(const std::string& glsl)
{
    // Copies line by line and stops at the first line that begins with an interface keyword. A
    // text without such a line comes back whole, and every copied line ends in a line feed even if
    // the last one had none.
    std::string out;
    std::istringstream lines(glsl);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind with position 0 matches at the very start of the line, so "in " or "out " inside a
        // helper's parameter list doesn't end the preamble. The trailing space keeps a longer word
        // such as "int" from matching "in ".
        for (const char* start : {"uniform ", "in ", "out ", "varying ", "attribute "})
            if (line.rfind(start, 0) == 0) return out;
        out += line + "\n";
    }
    return out;
}

// Takes everything from the opening of main to the end of the text, without looking for the
// closing brace, so anything written after main would be part of the comparison. A text without
// main gives an empty string.
std::string MainFunction(const std::string& glsl)
{
    size_t start = glsl.find("void main() {");
    return start == std::string::npos ? std::string() : glsl.substr(start);
}

// Short stage name used in the reference file names; every target other than the fragment shader
// counts as a vertex shader.
const char* StageName(GLSLGenerator::Target target)
{
    return target == GLSLGenerator::Target_FragmentShader ? "frag" : "vert";
}

} // namespace

// Both stages and all versions use the same two sources and the same options, so references for
// one stage differ through the version alone.
TEST(GLSLGenerator, PreambleAndHelpersPerVersionAndTarget)
{
    GLSLGenerator::Options options;
    options.flags = GLSLGenerator::Flag_LowerMatrixMultiplication;
    for (GLSLGenerator::Target target : {GLSLGenerator::Target_FragmentShader, GLSLGenerator::Target_VertexShader}) {
        for (Version version : kAllVersions) {
            // Stage and version both go into the name, because each combination is compared with a
            // reference file of its own.
            std::string name = std::string("preamble_") + StageName(target) + "_" + VersionName(version) + ".glsl";
            SCOPED_TRACE(name);
            bool fragment = target == GLSLGenerator::Target_FragmentShader;
            Translation t = Translate(fragment ? kEveryHelperFragment : kEveryHelperVertex, version, target,
                                      fragment ? "PS" : "VS", options);
            // Asks for a successful parse rather than a successful translation: the GLSL ES 1.00
            // fragment program is refused by the generator, yet its text is still compared below.
            ASSERT_TRUE(t.parsed) << t.printed;
            // Compared ahead of the branch for GLSL ES 1.00, so that the refused program's
            // preamble is held to its reference too.
            ExpectGolden(name, Preamble(t.glsl));
            // The whole program compiles, except where the version lacks 3D textures: that
            // one is written all the same but reported.
            if (fragment && version == GLSLGenerator::Version_100_ES) {
                EXPECT_FALSE(t.ok);
                EXPECT_EQ(t.printed, "GLSL ES 1.00 has no 3D textures");
                continue;
            }
            // Reached by every vertex program and by the fragment programs of the versions with 3D
            // textures; from here the output must be a complete, valid shader and not just a
            // matching preamble.
            EXPECT_TRUE(t.ok) << t.printed;
            std::string log;
            EXPECT_TRUE(GlslangAccepts(t.glsl, fragment ? "frag" : "vert", &log)) << log << t.glsl;
        }
    }
}

// GLSL wants #extension lines ahead of any other code. The outcome of the translation isn't
// asserted, since the fragment program samples a 3D texture and GLSL ES 1.00 refuses it while
// still writing the text.
TEST(GLSLGenerator, ExtensionsComeRightAfterTheVersionLine)
{
    for (Version version : {GLSLGenerator::Version_110, GLSLGenerator::Version_120, GLSLGenerator::Version_100_ES}) {
        SCOPED_TRACE(VersionName(version));
        Translation t = Translate(kEveryHelperFragment, version);
        std::istringstream lines(t.glsl);
        std::string line;
        std::vector<std::string> all;
        while (std::getline(lines, line)) all.push_back(line);
        size_t lastExtension = 0, firstCode = all.size();
        for (size_t i = 0; i < all.size(); ++i) {
            // For a version line at 0, extensions at 1 and 2 and a helper at 3, the loop ends with
            // lastExtension 2 and firstCode 3. One more extension at 4 would raise lastExtension
            // above firstCode and fail the check. A blank line counts as code.
            if (all[i].rfind("#extension", 0) == 0) lastExtension = i;
            else if (i > 0 && firstCode == all.size()) firstCode = i;
        }
        // Without this check an output with no extensions at all would pass the comparison below,
        // as 0 is less than any firstCode.
        ASSERT_GT(lastExtension, 0u) << t.glsl;
        EXPECT_LT(lastExtension, firstCode) << t.glsl;
    }
}

// The preset bodies go through PrepareShaderBody first, and the flag tells it whether the body is
// a warp or a composite one. The result is then translated with the default entry and target, once
// for a modern and once for an old dialect.
TEST(GLSLGenerator, MainOfTheRenderersWarpAndCompositeEntries)
{
    struct Case {
        const char* file;
        bool warp;
    } cases[] = {{"presets/warp_zoom.hlsl", true}, {"presets/comp_basic.hlsl", false}};
    for (const Case& c : cases) {
        for (Version version : {GLSLGenerator::Version_330, GLSLGenerator::Version_120}) {
            std::string name = std::string("main_") + (c.warp ? "warp_" : "comp_") + VersionName(version) + ".glsl";
            SCOPED_TRACE(name);
            std::string hlsl;
            ASSERT_TRUE(PrepareShaderBody(ReadFile(DataPath(std::string("shader-translator/") + c.file)), c.warp, hlsl));
            Translation t = Translate(hlsl, version);
            ASSERT_TRUE(t.ok) << t.printed;
            // Compares main alone, so a change to a helper or to the declarations above it leaves
            // these references valid.
            ExpectGolden(name, MainFunction(t.glsl));
        }
    }
}

// Rewrites the generator makes, each shown by a piece of the output text.
TEST(GLSLGenerator, WritesHlslConstructsAsGlsl)
{
    // One rewrite: the HLSL statements, the version to write them for, and a piece the output must
    // contain.
    struct Case {
        const char* what;
        const char* body; // statements of PS, with float2 uv and float4 o
        Version version;
        // Searched for in the whole output, helper definitions included, and matched character by
        // character: spaces such as those in "float( 1.0 )" count.
        const char* expected;
    };
    // Most rewrites are shown on 3.30; 1.20 is chosen where the output has to differ. The int
    // remainder, for instance, goes through float values and fmod0 and back to int on 1.20, but
    // through imod0 on 3.30.
    const Version v330 = GLSLGenerator::Version_330, v120 = GLSLGenerator::Version_120;
    // The matrix cases rest on HLSL naming the row first and GLSL the column. In float2x2(1, 2, 3,
    // 4), _m01 and _12 both name row 0, column 1, the value 2, written as [1][0]. For the same
    // reason the constructor helper passes a, c, b, d: GLSL fills columns, so 1 and 3 make the
    // first one. A float4x3 has 4 rows of 3, which is GLSL's mat3x4, and a row of it is gathered
    // from three columns. On digits, 43758.5453 isn't a float; the nearest is 43758.546875, and
    // 43758.547 reads back as that same value.
    const Case cases[] = {
        {"local initialiser is a constructor; whole floats stay floats", "float x = 1.0; o = x;", v330,
         "float x = float( 1.0 );"},
        {"one third is float division", "o = 1.0 / 3.0;", v330, "(1.0 / 3.0)"},
        {"round-trip digits", "o = 43758.5453;", v330, "43758.547"},
        {"largest float", "o = 3.4028234e38;", v330, "3.40282347e+38"},
        {"large whole float", "o = 100000000.0;", v330, "1e+08"},
        {"vector against scalar comparison", "float4 a = uv.xyxy; bool4 r = a < uv.x; o = r.x;", v330,
         "lessThan(a, vec4 ((uv).x))"},
        {"int remainder on 120", "int a = 7; int b = 3; o = a % b;", v120, "(int(fmod0(float(a),float(b))))"},
        {"int remainder on 330", "int a = 7; int b = 3; o = a % b;", v330, "imod0(a, b)"},
        {"int vector remainder on 120", "int2 a = int2(7, -7); o = (a % 3).y;", v120,
         "(ivec2(fmod0(vec2(a),vec2(ivec2 (3)))))"},
        {"vector conditional", "bool3 c = uv.xyx > 0.5; float3 r = c ? float3(1, 1, 1) : float3(0, 0, 0); o = r.x;",
         v330, "bvecTernary0( c, "},
        {"scalar conditional", "bool c = uv.x > 0.5; o = c ? 1.0 : 0.5;", v330, "((c)?(1.0):(0.5))"},
        {"matrix element zero-based", "float2x2 m = float2x2(1, 2, 3, 4); o = m._m01;", v330, "(m)[1][0]"},
        {"matrix element one-based", "float2x2 m = float2x2(1, 2, 3, 4); o = m._12;", v330, "(m)[1][0]"},
        {"matrix row", "float2x2 m = float2x2(1, 2, 3, 4); o = m[1].x;", v330, "matrix_row0(m,1)"},
        {"row of a non-square matrix", "float4x3 m = 1; o = m[3].x;", v330,
         "vec3 matrix_row0(mat3x4 m, int i) { return vec3( m[0][i], m[1][i], m[2][i] ); }"},
        {"several matrix elements make a vector", "float4x4 m = 1; o = m._m00_m11.y;", v330,
         "vec2((m)[0][0], (m)[1][1])"},
        {"a cast to a smaller matrix on 1.20 is GLSL's own", "float4x3 m = 1; float3x3 r = (float3x3)m; o = r._m00;", v120,
         "mat3 r = mat3 (m);"},
        {"scalar swizzle", "float f = uv.x; float3 t = f.xxx; o = t.y;", v330, "m_scalar_swizzle30(f)"},
        {"saturate float3", "float3 x = uv.xyx; o = saturate(x).x;", v330, "clamp(x, 0.0, 1.0)"},
        {"saturate int2", "int2 k = int2(2, -1); o = saturate(k).x;", v330, "clamp(k, 0, 1)"},
        {"lerp is mix", "o = lerp(0.0, 1.0, uv.x);", v330, "mix(0.0, 1.0, (uv).x)"},
        {"frac is fract", "o = frac(uv.x);", v330, "fract((uv).x)"},
        {"rsqrt", "o = rsqrt(uv.x);", v330, "inversesqrt((uv).x)"},
        {"fmod keeps the dividend's sign", "o = fmod(uv.x, 0.3);", v330, "fmod0((uv).x, 0.3)"},
        {"component-wise matrix product", "float2x2 a = float2x2(1, 2, 3, 4); float2x2 p = a * a; o = p._m00;", v330,
         "matrixCompMult(a, a)"},
        {"scalar to matrix fills every element", "float3x3 f = 3.0; o = f._m21;", v330,
         "mat3 mat3_from_float(float a) { return mat3(a,a,a,a,a,a,a,a,a); }"},
        {"matrix from matrices", "float2x2 a = float2x2(1, 2, 3, 4); float2x2 c = float2x2(a); o = c._m10;", v330,
         "mat2 mat2_from_mat2(mat2 a) { return mat2(a[0][0],a[0][1],a[1][0],a[1][1]); }"},
        {"unsigned integers", "uint a = 7; uint b = a / 2; uint2 v = uint2(a, b).xy; o = a.x + v.y;", v330,
         "uint b = uint( (a / uint (2)) );"},
        {"matrix constructor helper", "float2x2 m = {1.0, 2.0, 3.0, 4.0}; o = m._m00;", v330,
         "mat2 mat2_from_float_float_float_float(float a, float b, float c, float d) { return mat2(a,c,b,d); }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each body becomes the whole entry function, so the snippets can use uv and o without
        // declaring them. Since o is a float4, assigning a scalar to it also exercises the
        // widening conversion.
        std::string hlsl = std::string("void PS(float2 uv : TEXCOORD0, out float4 o : COLOR) {\n") + c.body + "\n}\n";
        Translation t = Translate(hlsl, c.version);
        // A body that doesn't parse ends the test at that case, while the softer checks below let
        // the remaining cases run and report too.
        ASSERT_TRUE(t.parsed) << t.printed;
        EXPECT_TRUE(t.ok) << t.printed;
        EXPECT_NE(t.glsl.find(c.expected), std::string::npos) << t.glsl;
        std::string log;
        // Finding the piece shows the rewrite was written; compiling the whole program shows that
        // it fits its helpers and the types around it.
        EXPECT_TRUE(GlslangAccepts(t.glsl, "frag", &log)) << log << t.glsl;
    }
}

// The initialisers of plain static globals move into main, in source order, because v reads g: g
// must hold 1 before v becomes {1, 2}. A uniform keeps its initialiser in its declaration, and the
// unsized v takes its length 2 from the list.
TEST(GLSLGenerator, GlobalsAreAssignedAtTheStartOfMain)
{
    Translation t = Translate("static float g = 1.0;\nstatic float v[] = {g, 2};\n"
                              "uniform float u = 2.0;\ntexture tex;\n"
                              "float4 PS() : COLOR { return g * v[1] * u; }\n",
                              GLSLGenerator::Version_330);
    ASSERT_TRUE(t.ok) << t.printed;
    EXPECT_NE(t.glsl.find("\nfloat g;\n"), std::string::npos) << t.glsl;
    EXPECT_NE(t.glsl.find("\nfloat v[2];\n"), std::string::npos) << t.glsl;
    EXPECT_NE(t.glsl.find("\nuniform float u = float( 2.0 );\n"), std::string::npos) << t.glsl;
    // The unused texture object must leave no trace. The search is for the bare letters "tex", so
    // this source has to stay free of samplers, whose lookups would put "texture" into the output.
    EXPECT_EQ(t.glsl.find("tex"), std::string::npos) << t.glsl;
    // Searching from this position onwards proves that the assignments stand inside main and not
    // among the global declarations.
    size_t main = t.glsl.find("void main() {");
    ASSERT_NE(main, std::string::npos);
    EXPECT_NE(t.glsl.find("    g = float( 1.0 );\n", main), std::string::npos) << t.glsl;
    EXPECT_NE(t.glsl.find("    v = float[]( g, float (2) );\n", main), std::string::npos) << t.glsl;
}

// A static const whose initialiser is made of literals and constructors stays const in GLSL and
// can size an array. S, whose initialiser calls sin, becomes a plain global instead.
TEST(GLSLGenerator, ConstantsStayConstantsAndSizeArrays)
{
    Translation t = Translate("static const int N = 4;\nstatic const float w[] = {1, 2, 3};\n"
                              "static const float3 L = float3(0.3, 0.6, 0.1) * 2;\nstatic const float S = sin(1.0);\n"
                              "float4 PS() : COLOR { const int M = N; float a[N]; float b[M]; int i = 1;\n"
                              "  a[i] = w[i]; b[i] = 0; return a[1] * L.x * S + b[1]; }\n",
                              GLSLGenerator::Version_330);
    ASSERT_TRUE(t.ok) << t.printed;
    // The global N is replaced by its value in a[4], while b keeps the local constant M as its
    // size. The array w gets its length from its three initialisers, each converted to float
    // because the source lists ints.
    for (const char* piece : {"\nconst int N = int( 4 );\n", "\nconst float w[3] = float[]( float (1), float (2), float (3) );\n",
                              "\nconst vec3 L = vec3( (vec3(0.3, 0.6, 0.1) * vec3 (2)) );\n",
                              "\nfloat S;\n", "    const int M = int( N );\n", "    float a[4];\n", "    float b[M];\n"})
        EXPECT_NE(t.glsl.find(piece), std::string::npos) << piece << "\n" << t.glsl;
    std::string log;
    // The validator confirms that M still counts as a constant expression, which GLSL demands of
    // an array size.
    EXPECT_TRUE(GlslangAccepts(t.glsl, "frag", &log)) << log << t.glsl;
}

TEST(GLSLGenerator, TextureLookupsAndNamesByVersion)
{
    // The source's functions mix and main collide with a GLSL built-in and with the main the
    // generator writes, so both must be renamed at definition and call. The parameter lerp shares
    // its name with an HLSL intrinsic that is written as mix, and must not be turned into that.
    const char* hlsl = "uniform sampler2D s;\nfloat mix(float lerp) { return lerp; }\nfloat main(float x) { return x; }\n"
                       "float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(s, uv) * mix(main(1.0)); }\n";
    Translation t120 = Translate(hlsl, GLSLGenerator::Version_120);
    Translation t330 = Translate(hlsl, GLSLGenerator::Version_330);
    ASSERT_TRUE(t120.ok) << t120.printed;
    ASSERT_TRUE(t330.ok) << t330.printed;
    // tex2D becomes texture2D on 1.20 and the overloaded texture on 3.30.
    EXPECT_NE(t120.glsl.find("texture2D(s, uv)"), std::string::npos) << t120.glsl;
    EXPECT_NE(t330.glsl.find("texture(s, uv)"), std::string::npos) << t330.glsl;
    // A variable keeps its name where it is declared and where it is used.
    EXPECT_NE(t330.glsl.find("float mix0(float lerp) {\n    return lerp;"), std::string::npos) << t330.glsl;
    EXPECT_NE(t330.glsl.find("float main0(float x)"), std::string::npos) << t330.glsl;
    EXPECT_NE(t330.glsl.find("mix0(main0(1.0))"), std::string::npos) << t330.glsl;
    // On 1.20 the colour goes to the built-in gl_FragData, which needs no declaration. On 3.30 the
    // generator declares an output array of its own and writes to that.
    EXPECT_EQ(t120.glsl.find("rast_FragData["), std::string::npos) << t120.glsl;
    EXPECT_NE(t120.glsl.find("gl_FragData[0] = result;"), std::string::npos) << t120.glsl;
    EXPECT_NE(t330.glsl.find("out vec4 rast_FragData[1];"), std::string::npos) << t330.glsl;
    EXPECT_NE(t330.glsl.find("    rast_FragData[0] = result;"), std::string::npos) << t330.glsl;
}

TEST(GLSLGenerator, OnlyNamesAreRenamed)
{
    // The pool also holds file names, empty ones too: the conversion prefix writes the
    // type and an empty name, which must stay empty.
    const std::string hlsl = "float4 PS(float2 uv : TEXCOORD0) : COLOR { return uv.x; }\n";
    // One empty name and one with a space and a dot, which is no valid identifier: neither is a
    // name from the source, so neither may affect the output.
    for (const char* fileName : {"", "a b.fx"}) {
        SCOPED_TRACE(fileName);
        // Parses by hand instead of through Translate in order to choose the file name. The tree
        // and the parser hold the allocator's address, so it is declared first and destroyed last.
        Vx::Allocator allocator;
        Vx::HLSLTree tree(&allocator);
        Vx::HLSLParser parser(&allocator, &tree);
        ASSERT_TRUE(parser.Parse(fileName, hlsl.c_str(), hlsl.size()));
        // Puts the empty string into the pool for both rounds, so the second one tests it as well.
        tree.AddString("");
        Vx::GLSLGenerator generator;
        ASSERT_TRUE(generator.Generate(&tree, GLSLGenerator::Target_FragmentShader, GLSLGenerator::Version_330, "PS", {}));
        std::string glsl = generator.GetResult();
        // The conversion is written as the type, an empty name and the parenthesis. Had the empty
        // name been replaced, text would stand between "vec4 " and the parenthesis and this piece
        // would not be found.
        EXPECT_NE(glsl.find("return vec4 ((uv).x);"), std::string::npos) << glsl;
        EXPECT_EQ(glsl.find("name0"), std::string::npos) << glsl;
    }
}

// Helpers normally end in 0, as fmod0 does, but here the source already defines clip0, so the
// helper moves on to clip1. Definition and call are both checked, as a mismatch would call the
// source's function or an undefined one.
TEST(GLSLGenerator, HelperNamesAvoidTheSourcesNames)
{
    Translation t = Translate("float clip0(float x) { return x; }\n"
                              "float4 PS(float2 uv : TEXCOORD0) : COLOR { clip(uv.x); return clip0(1.0); }\n",
                              GLSLGenerator::Version_330);
    ASSERT_TRUE(t.ok) << t.printed;
    EXPECT_NE(t.glsl.find("void clip1(float x)"), std::string::npos) << t.glsl;
    EXPECT_NE(t.glsl.find("clip1((uv).x);"), std::string::npos) << t.glsl;
}

TEST(GLSLGenerator, OutputTargetsAndVersionHeader)
{
    // The index in the semantic decides both the element written and the array's length: COLOR1
    // writes element 1 and so needs two elements, though nothing writes element 0.
    Translation color1 = Translate("float4 PS() : COLOR1 { return 1.0; }\n", GLSLGenerator::Version_330);
    ASSERT_TRUE(color1.ok) << color1.printed;
    EXPECT_NE(color1.glsl.find("out vec4 rast_FragData[2];"), std::string::npos) << color1.glsl;
    EXPECT_NE(color1.glsl.find("rast_FragData[1] = result;"), std::string::npos) << color1.glsl;

    Translation v110 = Translate("float4 PS() : COLOR { return 1.0; }\n", GLSLGenerator::Version_110);
    ASSERT_TRUE(v110.ok) << v110.printed;
    // Anchored at the start of the text: on 1.10 the first helper follows the version line
    // directly, with no blank or extension line between them.
    EXPECT_EQ(v110.glsl.rfind("#version 110\nvec2 matrix_row0", 0), 0u) << v110.glsl;

    // GLSL allows discard in fragment shaders alone, so a vertex program must lose the statement
    // and still translate. The input takes its semantic as its name, and the POSITION output goes
    // to gl_Position.
    Translation vertex = Translate("float4 VS(float4 p : POSITION) : POSITION { if (p.x > 2) discard; return p; }\n",
                                   GLSLGenerator::Version_330, GLSLGenerator::Target_VertexShader, "VS");
    ASSERT_TRUE(vertex.ok) << vertex.printed;
    EXPECT_EQ(vertex.glsl.find("discard"), std::string::npos) << vertex.glsl;
    EXPECT_NE(vertex.glsl.find("in vec4 POSITION;"), std::string::npos) << vertex.glsl;
    EXPECT_NE(vertex.glsl.find("gl_Position = result;"), std::string::npos) << vertex.glsl;

    // With a struct as the result, each member's semantic picks its output. Member d has none, so
    // main must not mention it, though the function still assigns it.
    Translation structOut = Translate("struct O { float4 c : COLOR0; float4 d; };\nO PS() { O o; o.c = 1.0; o.d = 0.0; "
                                      "return o; }\n",
                                      GLSLGenerator::Version_330);
    ASSERT_TRUE(structOut.ok) << structOut.printed;
    EXPECT_NE(structOut.glsl.find("rast_FragData[0] = result.c;"), std::string::npos) << structOut.glsl;
    EXPECT_EQ(structOut.glsl.find("result.d"), std::string::npos) << structOut.glsl;
}

TEST(GLSLGenerator, ReportsErrors)
{
    // Faults in the program itself, which don't depend on the version and are all tried on 3.30.
    // The entry is a field so that one case can ask for a function the source doesn't define.
    struct Case {
        const char* hlsl;
        const char* entry;
        const char* message;
    } cases[] = {
        {"float4 PS() : COLOR { return 1.0; }\n", "Missing", "Entry point 'Missing' doesn't exist"},
        {"float4 PS() : COLOR { bool b = true; return saturate(b); }\n", "PS", "saturate unhandled type: bool"},
        {"void PS(out float4 c : COLOR, out float4 t : TEXCOORD1) { c = 1.0; t = 0.0; }\n", "PS",
         "Output attribute TEXCOORD1 does not map to any built-ins"},
        {"void PS(float4 p : TEXCOORD0) { }\n", "PS", "Fragment shader must output a color"},
        {"float4 PS(float4 p : TEX$COORD0) : COLOR { return p; }\n", "PS", "Semantic TEX$COORD0 cannot name a GLSL variable"},
        {"float3x3 PS() : COLOR { return 1; }\n", "PS", "Colour output COLOR must be a scalar or a vector"},
        {"float4 PS() : COLOR { float2x2 m = {1.0, 2.0, 3.0, 4.0, 5.0}; return m._m00; }\n", "PS",
         "Too many elements in constructor of mat2"},
    };
    // Sound programs that use a feature the given version lacks. Each is translated a second time
    // for 3.30, where it must succeed; this shows that the refusal comes from the version and not
    // from a slip in the source.
    const struct {
        const char* hlsl;
        Version version;
        const char* message;
    } limits[] = {
        {"float4 PS() : COLOR { float4x3 m = 1; return m._m00; }\n", GLSLGenerator::Version_110,
         "GLSL 1.10 has no non-square matrices"},
        {"float4 PS() : COLOR { uint u = 1; return u; }\n", GLSLGenerator::Version_120, "GLSL 1.20 has no unsigned integers"},
        {"sampler3D v;\nfloat4 PS() : COLOR { return tex3D(v, 0.5); }\n", GLSLGenerator::Version_100_ES,
         "GLSL ES 1.00 has no 3D textures"},
        {"float4 PS() : COLOR { float a[2] = {1, 2}; return a[0]; }\n", GLSLGenerator::Version_100_ES,
         "GLSL ES 1.00 has no array constructors"},
        {"cbuffer B { float4 c; };\nfloat4 PS() : COLOR { return c; }\n", GLSLGenerator::Version_120,
         "GLSL 1.20 has no uniform blocks"},
        {"float4 PS() : COLOR { int i = 6; return i & 3; }\n", GLSLGenerator::Version_120,
         "GLSL 1.20 has no bitwise operators"},
        {"float4 PS() : COLOR { int2 k = 2; return saturate(k).x; }\n", GLSLGenerator::Version_110,
         "GLSL 1.10 has no integer clamp (saturate of an int)"},
    };
    for (const auto& c : limits) {
        SCOPED_TRACE(c.message);
        Translation t = Translate(c.hlsl, c.version);
        // The parser must accept the source, so that the message compared below comes from the
        // generator.
        ASSERT_TRUE(t.parsed) << t.printed;
        EXPECT_FALSE(t.ok);
        EXPECT_EQ(t.printed, c.message);
        EXPECT_TRUE(Translate(c.hlsl, GLSLGenerator::Version_330).ok); // which has them all
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Translation t = Translate(c.hlsl, GLSLGenerator::Version_330, GLSLGenerator::Target_FragmentShader, c.entry);
        ASSERT_TRUE(t.parsed) << t.printed;
        EXPECT_FALSE(t.ok);
        EXPECT_EQ(t.printed, c.message); // the first error alone, no line feed
    }
}

// Writes the same cbuffer in two ways: as a std140 block, where GLSL lays out the members, and as
// one array of vec4, where the generator has to work out each member's place.
TEST(GLSLGenerator, ConstantBuffersAsBlocksOrEmulatedVectors)
{
    const char* hlsl = "cbuffer B { float a; float2 b; float3 c; float4x4 m; };\n"
                       "float4 PS() : COLOR { return a + float4(b, 0, 0) + float4(c, 1) + m[1]; }\n";
    Translation block = Translate(hlsl, GLSLGenerator::Version_330);
    ASSERT_TRUE(block.ok) << block.printed;
    EXPECT_NE(block.glsl.find("layout (std140) uniform B {\n    float a;\n    vec2 b;\n"), std::string::npos)
        << block.glsl;

    GLSLGenerator::Options options;
    options.flags = GLSLGenerator::Flag_EmulateConstantBuffer;
    // The prefix is put before the buffer's name, so B becomes the array cb_B.
    options.constantBufferPrefix = "cb_";
    Translation emulated = Translate(hlsl, GLSLGenerator::Version_330, GLSLGenerator::Target_FragmentShader, "PS", options);
    ASSERT_TRUE(emulated.ok) << emulated.printed;
    // HLSL packing lets no vector straddle a register. The float a takes x of element 0 and b
    // takes yz; one component is left, too few for c, which starts element 1. The matrix fills
    // elements 2 to 5, giving six in all.
    for (const char* piece : {"uniform vec4 cb_B[6];", "cb_B[0].x", "cb_B[0].yz", "cb_B[1].xyz",
                              "mat4(cb_B[2],cb_B[3],cb_B[4],cb_B[5])"})
        EXPECT_NE(emulated.glsl.find(piece), std::string::npos) << piece << "\n" << emulated.glsl;
    std::string log;
    EXPECT_TRUE(GlslangAccepts(block.glsl, "frag", &log)) << log << block.glsl;
    EXPECT_TRUE(GlslangAccepts(emulated.glsl, "frag", &log)) << log << emulated.glsl;
}
