// tick_marks.h - a stand-in song for the output tests: every tick starts the player's voice 0 on a
// one-value sample whose value is the tick's number (1, 2, ...), at unity gain on both sides with
// no ramp.
// So the output holds exactly one non-zero frame per tick, at the tick's first frame, and its value
// tells which tick (and so which fill) wrote it.
#pragma once

#include <cstdint>

#include "music/song.h"

struct TickMarks {
    Song song{};
    int16_t values[1 + SAMPLE_PADDING] = {};
    Sample sample{};
    int32_t ticks = 0;        // ticks run so far
    int32_t framesPerTick = 0;  // 0: keep the tempo's samplesPerTick; else force it
};

extern TickMarks Marks;

// Resets Marks: a song at tempo bpm whose ticks last framesPerTick frames (0 = as the tempo says).
void ResetTickMarks(int bpm, int32_t framesPerTick);

// The mark value written by tick number n (1-based), as it comes out in the PCM.
inline int16_t MarkOf(int32_t n) { return (int16_t)(n % 30000 + 1); }
