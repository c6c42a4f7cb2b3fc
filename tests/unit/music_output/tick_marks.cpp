// tick_marks.cpp - the stand-in song of the output tests (see tick_marks.h).
#include "tick_marks.h"

#include <cstring>

#include "music/mixer.h"
#include "music/music_player.h"

TickMarks Marks;

namespace {

// Runs as the song's tick handler: each call counts the tick, writes MarkOf(count) into the
// one-value sample and restarts voice 0 at its start, so the tick's first frame carries its mark.
void MarkTick(MusicPlayer* player, Song* song)
{
    Marks.ticks++;
    Marks.values[0] = MarkOf(Marks.ticks);
    Voice* v = &player->VoiceTable[0];
    v->sample = &Marks.sample;
    v->position = 0;
    v->positionFraction = 0;
    v->step = 1;
    v->stepFraction = 0;
    v->direction = 1;
    v->leftGain = v->rightGain = UNITY_GAIN;
    v->rampTargetLeft = v->rampTargetRight = UNITY_GAIN;
    v->currentLeft = v->currentRight = UNITY_GAIN * 256;
    v->rampFramesLeft = 0;
    // A positive value overrides the tempo's length each tick, e.g. 884 gives one tick per 44100
    // Hz block; 0 keeps 882.
    if (Marks.framesPerTick > 0)
        song->samplesPerTick = Marks.framesPerTick;
}

}  // namespace

void ResetTickMarks(int bpm, int32_t framesPerTick)
{
    Marks.song = Song{};
    Marks.song.defaultBpm = (int16_t)bpm;
    Marks.song.defaultSpeed = 6;
    Marks.song.initialGlobalVolume = 64;
    Marks.song.tickHandler = MarkTick;
    std::memset(Marks.values, 0, sizeof(Marks.values));
    Marks.sample = Sample{};
    // The sample reads from values, so MarkTick's write to values[0] changes what voice 0 plays
    // next.
    Marks.sample.data = Marks.values;
    Marks.sample.length = 1;
    Marks.sample.loopLength = 1;
    Marks.sample.loopType = LOOP_NONE;
    Marks.sample.bits = 16;
    Marks.ticks = 0;
    Marks.framesPerTick = framesPerTick;
}
