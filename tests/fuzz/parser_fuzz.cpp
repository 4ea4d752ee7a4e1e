// Fuzzes the shader preprocessor followed by the parser, as the renderer runs them on a
// preset's shader text. Crashes, hangs, stack exhaustion and leaks are the failures.
#include <cstdint>
#include <cstdio>
#include <string>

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
    Vx::Allocator allocator;
    Vx::HLSLTree tree(&allocator);
    Vx::HLSLParser parser(&allocator, &tree);
    std::string preprocessed;
    if (!parser.ApplyPreprocessor("fuzz.fx", text.c_str(), text.size(), preprocessed)) return 0;
    parser.Parse("fuzz.fx", preprocessed.c_str(), preprocessed.size());
    return 0;
}
