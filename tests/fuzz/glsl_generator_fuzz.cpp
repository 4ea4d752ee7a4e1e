// Fuzzes the whole translation of a shader text for every version of the fragment target
// and the renderer's entry "PS": a whole program, or a preset body behind the renderer's
// header (glsl_generator_input.hpp). Crashes, hangs, out-of-bounds writes and leaks are the
// failures here; GLSLFuzzCorpus_test checks that the corpus's successful translations
// compile. The dictionary next to this file holds the tokens preset shaders are made of.
#include <cstdint>
#include <cstdio>
#include <string>

#include "glsl_generator_input.hpp"

// Only libFuzzer calls this: the translator's error lines would flood its output. It also
// puts the dictionary and a length that fits a preset body in front of the caller's
// options (which, coming later, still win).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::string dictionary = "-dict=" + std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/') + 1) +
                                    "glsl_generator.dict";
    static char maxLength[] = "-max_len=8192";
    static char* arguments[256];
    if (*argc >= 1 && *argc < 250) {
        int n = 0;
        arguments[n++] = (*argv)[0];
        arguments[n++] = &dictionary[0];
        arguments[n++] = maxLength;
        for (int i = 1; i < *argc; ++i) arguments[n++] = (*argv)[i];
        arguments[n] = nullptr;
        *argc = n;
        *argv = arguments;
    }
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int version = Vx::GLSLGenerator::Version_110; version <= Vx::GLSLGenerator::Version_300_ES; ++version) {
        std::string glsl;
        if (fuzzinput::Translate(text, static_cast<Vx::GLSLGenerator::Version>(version), &glsl) ==
            fuzzinput::Outcome::NotParsed)
            return 0;
    }
    return 0;
}
