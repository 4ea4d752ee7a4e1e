// Every corpus program (focused programs and preset bodies wrapped as the renderer wraps
// them) translated for each version, checked by glslangValidator and compiled and linked
// by Mesa with a vertex shader of the renderer's interface. Known failures are listed
// with a reason in tests/data/shader-translator/expected_failures.txt; a listed program
// that starts to compile must leave the list.
#include "TranslatorTestSupport.hpp"

#include <dirent.h>

#include <algorithm>
#include <vector>

#include "support/GlContext.hpp"

using namespace translatortest;
using lumora::test::GlContext;
using lumora::test::GlProfile;
using Vx::GLSLGenerator;

namespace {

struct Program {
    std::string file; // name in its folder
    std::string hlsl; // ready to parse
    bool warp;
};

std::vector<std::string> ListHlsl(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".hlsl") == 0) names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<Program> LoadCorpus()
{
    std::vector<Program> corpus;
    std::string focused = DataPath("shader-translator/corpus");
    for (const std::string& name : ListHlsl(focused)) corpus.push_back({name, ReadFile(focused + "/" + name), false});
    std::string presets = DataPath("shader-translator/presets");
    for (const std::string& name : ListHlsl(presets)) {
        Program program{name, "", name.rfind("warp", 0) == 0};
        EXPECT_TRUE(PrepareShaderBody(ReadFile(presets + "/" + name), program.warp, program.hlsl)) << name;
        corpus.push_back(program);
    }
    return corpus;
}

bool ExpectedToFail(Version version, const std::string& file)
{
    std::istringstream lines(ReadFile(DataPath("shader-translator/expected_failures.txt")));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string v, f;
        words >> v >> f;
        if (v == VersionName(version) && f == file) return true;
    }
    return false;
}

// Translates, validates, compiles and links every program for each version with the
// current context.
void CheckCorpus(const std::vector<Version>& versions)
{
    std::vector<Program> corpus = LoadCorpus();
    ASSERT_GE(corpus.size(), 30u);
    for (Version version : versions) {
        for (const Program& program : corpus) {
            SCOPED_TRACE(std::string(VersionName(version)) + " " + program.file);
            Translation t = Translate(program.hlsl, version);
            ASSERT_TRUE(t.ok) << t.printed;
            std::string glslangLog, mesaLog;
            bool glslang = GlslangAccepts(t.glsl, "frag", &glslangLog);
            GLuint linked = lumora::test::buildProgram(PresetVertexShader(version, program.warp).c_str(),
                                                       t.glsl.c_str(), &mesaLog);
            if (linked != 0) glDeleteProgram(linked);
            if (ExpectedToFail(version, program.file)) {
                EXPECT_FALSE(glslang && linked != 0) << "compiles now: remove it from expected_failures.txt";
                continue;
            }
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
