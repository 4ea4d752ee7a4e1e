// Base of the built-in self checks.
#include "Test.hpp"

#include <cstdio>

bool Test::verify(const char* message, bool ok)
{
    if (!ok) {
        std::printf("failed %s\n", message);
        std::fflush(stdout);
    }
    return ok;
}
