// Sanitizer settings built into every test program (compiled into each one: the runtime
// looks these up by name, so they cannot come from a static library). They hold however
// a test is started; ctest's ENVIRONMENT property reaches a discovered test with only its
// first variable. Variables set in the environment still override them, and a test that
// needs its own defaults defines them (these are weak).
extern "C" {
__attribute__((weak)) const char* __asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0:strict_string_checks=1";
}
__attribute__((weak)) const char* __lsan_default_options()
{
    return "suppressions=" LUMORA_SOURCE_DIR "/tests/sanitizers/lsan.supp:print_suppressions=0";
}
__attribute__((weak)) const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
__attribute__((weak)) const char* __tsan_default_options()
{
    return "suppressions=" LUMORA_SOURCE_DIR "/tests/sanitizers/tsan.supp:halt_on_error=1";
}
}
