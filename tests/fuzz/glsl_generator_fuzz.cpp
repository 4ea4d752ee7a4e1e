// Fuzzes the whole translation of a shader text: preprocess, parse and, when the parse
// succeeds, generate GLSL for every version of the fragment target and for the renderer's
// entry "PS". Crashes, hangs, out-of-bounds writes and leaks are the failures.
#include <cstdint>
#include <cstdio>
#include <string>

#include "Renderer/shader-translator/GLSLGenerator.hpp"
#include "Renderer/shader-translator/HLSLParser.hpp"

// Only libFuzzer calls this: the translator's error lines would flood its output.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int version = Vx::GLSLGenerator::Version_110; version <= Vx::GLSLGenerator::Version_300_ES; ++version) {
        Vx::Allocator allocator;
        Vx::HLSLTree tree(&allocator);
        Vx::HLSLParser parser(&allocator, &tree);
        std::string preprocessed;
        if (!parser.ApplyPreprocessor("fuzz.fx", text.c_str(), text.size(), preprocessed)) return 0;
        if (!parser.Parse("fuzz.fx", preprocessed.c_str(), preprocessed.size())) return 0;
        Vx::GLSLGenerator generator;
        generator.Generate(&tree, Vx::GLSLGenerator::Target_FragmentShader,
                           static_cast<Vx::GLSLGenerator::Version>(version), "PS", {});
        const char* result = generator.GetResult();
        if (result == nullptr) __builtin_trap();
    }
    return 0;
}
