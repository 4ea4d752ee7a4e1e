// The glsl_generator fuzz corpus translated as the fuzz target translates it, for every
// version: a translation reported as a success must be GLSL that glslangValidator accepts
// (the fuzz target itself only looks for crashes).
#include "TranslatorTestSupport.hpp"

#include <filesystem>

#include "fuzz/glsl_generator_input.hpp"

using namespace translatortest;

TEST(GLSLFuzzCorpus, SuccessfulTranslationsCompile)
{
    if (std::system("glslangValidator --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no glslangValidator";
    const std::filesystem::path folder = std::filesystem::path(LUMORA_SOURCE_DIR) / "tests/fuzz/corpus/glsl_generator";
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    int compiled = 0, bodies = 0;
    for (const std::filesystem::path& input : inputs) {
        const std::string text = ReadFile(input);
        bodies += fuzzinput::IsPresetBody(text);
        for (Version version : kAllVersions) {
            SCOPED_TRACE(input.filename().string() + " " + VersionName(version));
            std::string glsl;
            testing::internal::CaptureStdout();
            fuzzinput::Outcome outcome = fuzzinput::Translate(text, version, &glsl);
            testing::internal::GetCapturedStdout();
            if (outcome != fuzzinput::Outcome::Generated) continue;
            std::string log;
            EXPECT_TRUE(GlslangAccepts(glsl, "frag", &log)) << log << glsl;
            ++compiled;
        }
    }
    EXPECT_GT(compiled, 100);
    EXPECT_GT(bodies, 3); // preset bodies behind the header are part of the corpus
}
