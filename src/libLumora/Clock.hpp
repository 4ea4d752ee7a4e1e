// The engine's wall clock. A host may replace it (tests use a fake clock) by setting
// plumora_gettimeofday before the engine is created.
#pragma once

#include <cstdint>
#include <sys/time.h>

extern "C" {
// Hook with gettimeofday's signature; null unless the host sets it.
extern int (*plumora_gettimeofday)(struct timeval* tv, void* tz);
// The hook's answer when it is set, else the C library's gettimeofday.
int lumora_gettimeofday(struct timeval* tv, void* tz);
}

// The current time through the hook (time zone null).
timeval GetCurrentTime();

// Milliseconds since `start`, in wrapping 32-bit arithmetic.
uint32_t getTicks(const timeval* start);
