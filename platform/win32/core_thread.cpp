// core_thread.cpp - thread priority on Windows: the music player's thread asks for the
// time-critical priority, which Windows grants to any process at its normal priority class.
// Any thread, for itself. Owns nothing; a refusal is ignored as the contract allows.
#include "platform/platform.h"

#include <windows.h>

void PlatformRaiseThreadPriority()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}
