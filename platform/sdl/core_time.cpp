// core_time.cpp - the millisecond tick count (GetTickCount) on a monotonic clock.
// Any thread. Owns nothing.
#include "platform/platform.h"

#include <time.h>

uint32_t PlatformTickCount()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Truncated to 32 bits on purpose: callers take unsigned differences, as with GetTickCount.
    uint64_t ms = (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
    return (uint32_t)ms;
}
