// Fuzzes the shader preprocessor with arbitrary text. Besides crashes, hangs and memory
// growth it checks that a successful run keeps the number of lines of its input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
    std::string result;
    bool ok = parser.ApplyPreprocessor("fuzz.fx", text.c_str(), text.size(), result);
    if (ok && text.find('\0') == std::string::npos &&
        std::count(text.begin(), text.end(), '\n') != std::count(result.begin(), result.end(), '\n')) {
        std::fprintf(stderr, "line count changed\n");
        std::abort();
    }
    return 0;
}
