// song_check.h - the promises a loaded Song makes to the replay and the mixer, as one check.
//
// Every index the replay takes must stay inside its array whatever the module said: orders name
// allocated patterns, patterns have cells for 1..256 rows of every channel, instruments have 16
// sample slots, envelope indexes lie below their counts, loops end inside the data. Returns an
// empty string when all hold, else the first broken promise. Used by the unit, corpus and fuzz
// tests; allocates only the message.
#pragma once

#include <string>

#include "music/song.h"

inline std::string CheckSong(const Song* s)
{
    if (s->channelCount < 1 || s->channelCount > MAX_CHANNELS) return "channel count";
    if (s->songLength < 0 || s->songLength > MAX_ORDERS) return "song length";
    if (s->patternSlots < 1) return "no pattern 0";
    if (s->restartPosition < 0 || (s->songLength > 0 && s->restartPosition >= s->songLength)) return "restart position";
    if (s->patternSlots < s->patternCount || !s->patterns) return "pattern slots";
    for (int i = 0; i < s->songLength; i++)
        if (s->orders[i] >= s->patternSlots) return "order names a missing pattern";
    for (int p = 0; p < s->patternSlots; p++) {
        const Pattern& pattern = s->patterns[p];
        if (pattern.rows < 1 || pattern.rows > MAX_PATTERN_ROWS || !pattern.cells)
            return "pattern " + std::to_string(p);
        for (int c = 0; c < pattern.rows * s->channelCount; c++) {
            const PatternCell& cell = pattern.cells[c];
            if ((cell.note > 96 && cell.note != 255) || cell.instrument > 128)
                return "pattern " + std::to_string(p) + " cell " + std::to_string(c);
        }
    }
    if (s->instrumentCount < 0 || (s->instrumentCount > 0 && !s->instruments)) return "instruments";
    if (s->tickHandler != &TickHandler || s->initialGlobalVolume != 64) return "song defaults";
    for (int i = 0; i < s->instrumentCount; i++) {
        const Instrument& ins = s->instruments[i];
        std::string where = "instrument " + std::to_string(i) + ": ";
        if (ins.sampleCount < 0 || ins.sampleCount > INSTRUMENT_SAMPLES) return where + "sample count";
        for (int k = 0; k < INSTRUMENT_SAMPLES; k++) {
            const Sample* smp = ins.samples[k];
            if (!smp) return where + "null sample slot";
            if (k >= ins.sampleCount) {
                if (smp != &EmptySample) return where + "unused slot not EmptySample";
                continue;
            }
            if (smp->length > 0 && smp->bits != 16) return where + "sample not 16-bit";
            if ((smp->length == 0) != (smp->data == nullptr)) return where + "sample data";
            if (smp->loopType != 1 && smp->loopType != 2 && smp->loopType != 4) return where + "loop type";
            if (smp->loopType != 1 && smp->loopLength == 0) return where + "empty loop";
            if (uint64_t(smp->loopStart) + smp->loopLength > smp->length) return where + "loop past data";
            if (smp->loopType == 1 && (smp->loopStart != 0 || smp->loopLength != smp->length))
                return where + "no-loop bounds";
            if (smp->volume > 64) return where + "sample volume";
        }
        struct Env { uint8_t count, type, sustain, loopStart, loopEnd; const EnvelopePoint* points; };
        const Env envs[2] = {
            {ins.volumePointCount, ins.volumeType, ins.volumeSustainPoint, ins.volumeLoopStart,
             ins.volumeLoopEnd, ins.volumeEnvelope},
            {ins.panningPointCount, ins.panningType, ins.panningSustainPoint, ins.panningLoopStart,
             ins.panningLoopEnd, ins.panningEnvelope}};
        for (const Env& e : envs) {
            if (e.count > ENVELOPE_STORED_POINTS) return where + "envelope count";
            if (e.count < 2 && e.type != 0) return where + "envelope on with < 2 points";
            if (e.count > 0 && (e.sustain >= e.count || e.loopStart >= e.count || e.loopEnd >= e.count))
                return where + "envelope index";
            for (int k = 0; k < e.count; k++) {
                if (e.points[k].value > 64) return where + "envelope value";
                if (k > 0 && e.points[k].tick < e.points[k - 1].tick) return where + "envelope tick order";
            }
        }
    }
    return "";
}
