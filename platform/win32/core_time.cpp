// core_time.cpp - the millisecond tick count on Windows: GetTickCount itself, which wraps every
// 2^32 ms exactly as the contract describes. Any thread. Owns nothing.
#include "platform/platform.h"

#include <windows.h>

uint32_t PlatformTickCount()
{
    return (uint32_t)GetTickCount();
}
