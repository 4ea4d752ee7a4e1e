// Wall clock of the engine, replaceable by the embedding host through plumora_gettimeofday.
#include "Clock.hpp"

extern "C" {
int (*plumora_gettimeofday)(struct timeval* tv, void* tz) = nullptr;

int lumora_gettimeofday(struct timeval* tv, void* tz)
{
    if (plumora_gettimeofday)
        return plumora_gettimeofday(tv, tz);
    return gettimeofday(tv, static_cast<struct timezone*>(tz));
}
}

timeval GetCurrentTime()
{
    timeval now{};
    lumora_gettimeofday(&now, nullptr);
    return now;
}

uint32_t getTicks(const timeval* start)
{
    timeval now = GetCurrentTime();
    // Seconds and the sum wrap in 32 bits; microseconds truncate toward zero.
    uint32_t seconds = static_cast<uint32_t>(now.tv_sec) - static_cast<uint32_t>(start->tv_sec);
    long micros = static_cast<long>(now.tv_usec) - static_cast<long>(start->tv_usec);
    return seconds * 1000u + static_cast<uint32_t>(static_cast<int32_t>(micros / 1000));
}
