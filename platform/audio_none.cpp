// audio_none.cpp - the wave output of a program that has no sound device and wants none: the
// offline renderers (xmrender). Every open fails, so OpenSound reports no device; the offline
// block fill (OpenOffline/StartOffline/RenderBlock) never asks for one. Linking this instead of
// kry_platform_audio keeps SDL (and its few dozen shared libraries) out of the process, which
// a short render would otherwise spend a good part of its time loading.
//
// Threads: any; holds no state.
#include "platform/platform.h"

bool WaveOutOpen(int) { return false; }
bool WaveOutStartLoop(void*, uint32_t) { return false; }
uint64_t WaveOutPosition() { return 0; }
void WaveOutReset() {}
void WaveOutClose() {}
void WaveOutSetMuted(bool) {}
