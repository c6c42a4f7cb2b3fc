// mixer.cpp - the software mixer (see mixer.h).
//
// Threads: player thread only. Owns VoiceTable. Allocates nothing.
#include "music/mixer.h"

Voice VoiceTable[VOICE_COUNT];
int32_t RampFrames = 128;
float RampReciprocal = 1.0f / 128.0f;

void SetRampFrames(int32_t rate)
{
    RampFrames = rate * 128 / 44100;
    if (RampFrames < 1)
        RampFrames = 1;
    RampReciprocal = 1.0f / (float)RampFrames;
}
