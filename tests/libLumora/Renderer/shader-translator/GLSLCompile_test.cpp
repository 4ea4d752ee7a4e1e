// Every corpus program (focused programs, and preset bodies prepared as the renderer
// prepares them) translated for each version, checked by glslangValidator and compiled
// and linked by Mesa with a vertex shader of the renderer's interface. Programs a version
// cannot run are listed with the reason in tests/data/shader-translator/expected_failures.txt:
// the generator must refuse those, and translate every other one.
#include "TranslatorTestSupport.hpp"

#include "support/GlContext.hpp"

using namespace translatortest;
using lumora::test::GlContext;
using lumora::test::GlProfile;
using Vx::GLSLGenerator;

namespace {

// Translates, validates, compiles and links every program for each version with the
// current context.
void CheckCorpus(const std::vector<Version>& versions)
{
    std::vector<CorpusProgram> corpus = LoadCorpus();
    ASSERT_GE(corpus.size(), 30u);
    for (Version version : versions) {
        for (const CorpusProgram& program : corpus) {
            SCOPED_TRACE(std::string(VersionName(version)) + " " + program.file);
            Translation t = Translate(program.hlsl, version);
            if (ExpectedToFail(version, program.file)) {
                // The generator refuses it, naming what the version lacks, rather than
                // reporting a success the driver then rejects.
                EXPECT_FALSE(t.ok) << "translates now: remove it from expected_failures.txt";
                EXPECT_NE(t.printed.find(" has no "), std::string::npos) << t.printed;
                continue;
            }
            ASSERT_TRUE(t.ok) << t.printed;
            std::string glslangLog, mesaLog;
            bool glslang = GlslangAccepts(t.glsl, "frag", &glslangLog);
            GLuint linked = lumora::test::buildProgram(PresetVertexShader(version, program.warp).c_str(),
                                                       t.glsl.c_str(), &mesaLog);
            if (linked != 0) glDeleteProgram(linked);
            EXPECT_TRUE(glslang) << glslangLog << t.glsl;
            EXPECT_NE(linked, 0u) << mesaLog << t.glsl;
        }
    }
}

} // namespace

TEST(GeneratedGlsl, CompilesAndLinksOnMesaGl21)
{
    GlContext context(GlProfile::Compat21, 64, 64); // first context of this process
    CheckCorpus({GLSLGenerator::Version_120, GLSLGenerator::Version_110});
}

TEST(GeneratedGlsl, CompilesAndLinksOnMesaCore33)
{
    GlContext context(GlProfile::Core33, 64, 64);
    CheckCorpus({GLSLGenerator::Version_330, GLSLGenerator::Version_150, GLSLGenerator::Version_140});
}

TEST(GeneratedGlsl, CompilesAndLinksOnMesaGles3)
{
    GlContext context(GlProfile::Gles3, 64, 64);
    CheckCorpus({GLSLGenerator::Version_300_ES, GLSLGenerator::Version_100_ES});
}
