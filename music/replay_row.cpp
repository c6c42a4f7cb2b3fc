// replay_row.cpp - the sequencer: TickHandler advances the song one tick, and on the first tick of
// every row ProcessRow applies each channel's cell (note, instrument, volume column, first-tick
// effect) and the order/row flow (jumps, breaks, pattern loop and delay, restart position).
// Also the tempo, the channel reset for a struck instrument, and the optional tick trace.
//
// Threads: player thread only (inside FillBlock), or the caller of an offline render or a test;
// SetTempo also from Play before the player thread starts.
// Owns nothing; writes the player's ChannelTable, LastTick and calls its trace hook; allocates
// nothing.
//
// Positions are kept inside the song whatever the module holds: an order position past the song
// length or naming a missing pattern, a row past its pattern's end (a break into a shorter
// pattern), and a cell note between 97 and 254 never index outside their arrays.
#include <cstdio>

#include "music/mixer.h"
#include "music/music_player.h"
#include "music/replay.h"
#include "music/song.h"
#include "music/sound_output.h"

namespace {

constexpr uint8_t NOTE_KEY_OFF = 255;

// Effect numbers of the XM effect column (letters after 9 count on from A = 10).
enum {
    FX_ARPEGGIO = 0, FX_PORTA_UP = 1, FX_PORTA_DOWN = 2, FX_TONE_PORTA = 3, FX_VIBRATO = 4,
    FX_TONE_PORTA_VOLSLIDE = 5, FX_VIBRATO_VOLSLIDE = 6, FX_TREMOLO = 7, FX_SET_PANNING = 8,
    FX_SAMPLE_OFFSET = 9, FX_VOLUME_SLIDE = 10, FX_POSITION_JUMP = 11, FX_SET_VOLUME = 12,
    FX_PATTERN_BREAK = 13, FX_EXTENDED = 14, FX_SPEED_TEMPO = 15, FX_GLOBAL_VOLUME = 16,
    FX_GLOBAL_VOLUME_SLIDE = 17, FX_KEY_OFF = 20, FX_ENVELOPE_POSITION = 21, FX_PANNING_SLIDE = 25,
    FX_MULTI_RETRIGGER = 27, FX_TREMOR = 29, FX_EXTRA_FINE_PORTA = 33,
};

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Rows of the pattern an order position plays (0 when there is none).
int32_t OrderRows(const Song* song, int32_t orderPosition)
{
    int32_t p = OrderPattern(song, orderPosition);
    return p < 0 ? 0 : song->patterns[p].rows;
}

// Entries of the order list in use, never more than the list holds.
int32_t SongLength(const Song* song)
{
    return Clamp(song->songLength, 0, MAX_ORDERS);
}

// The order position that follows the last one.
int32_t RestartOrder(const Song* song)
{
    int32_t restart = song->restartPosition;
    return restart >= 0 && restart < SongLength(song) ? restart : 0;
}

// One envelope moved to tick p (Lxx).
void MoveEnvelope(const EnvelopeState& state, const EnvelopeShape& shape, int32_t p)
{
    const EnvelopePoint* P = shape.points;
    int32_t n = shape.pointCount;
    if (n < 1)
        return;
    auto value = [&](int32_t i) { return int32_t(P[i].value > 64 ? 64 : P[i].value); };
    // n is at most 12 and the envelope has 20 slots, so P[i + 1] stays inside for i <= n.
    int32_t i = 0;
    while (p > P[i + 1].tick && i < n)
        i += 1;
    *state.point = i;
    if (state.sustainHeld)
        *state.sustainHeld = 0;
    if (i >= n - 1) {
        *state.output = value(n - 1);
        *state.done = 1;
        return;
    }
    *state.done = 0;
    *state.tick = p;
    int32_t span = int32_t(P[i + 1].tick) - P[i].tick;
    *state.slope = span == 0 ? 0 : (value(i + 1) - value(i)) * 65536 / span;
    int64_t v = int64_t(value(i)) * 65536 + int64_t(*state.slope) * (p - P[i].tick);
    *state.value = int32_t(uint32_t(uint64_t(v)));  // wraps like the 32-bit original
    *state.output = *state.value >> 16;
    *state.point = i + 1;
}

// Lxx: move the volume envelope to tick p. The tracker moves the panning envelope with it only
// when the volume envelope has its sustain flag (what it tests there), whether or not the
// volume envelope is on.
void SetEnvelopePosition(Channel* ch, const Instrument* ins, int32_t p)
{
    if (ins->volumeType & 1)
        MoveEnvelope(VolumeEnvelopeState(ch), VolumeEnvelopeShape(ins), p);
    if (ins->volumeType & 2) {
        MoveEnvelope(PanningEnvelopeState(ch), PanningEnvelopeShape(ins), p);
        ch->updateFlags |= UPD_PANNING;
    }
}

// The first-tick part of an extended effect Exy.
void ExtendedRow(Song* song, Channel* ch, Sample* smp, uint8_t param, int32_t rememberedVolume,
                 int32_t rememberedPeriod, int32_t rememberedPanning)
{
    uint8_t x = param & 0x0F;
    switch (param >> 4) {
    case 0x1:
        if (x)
            ch->finePortaUpMemory = x;
        ch->period = SlideBy(ch->period, -4 * ch->finePortaUpMemory);
        break;
    case 0x2:
        if (x)
            ch->finePortaDownMemory = x;
        ch->period = SlideBy(ch->period, 4 * ch->finePortaDownMemory);
        break;
    case 0x4:
        ch->waveControl = uint8_t((ch->waveControl & 0xF0) | x);
        break;
    case 0x5:
        // The shared empty sample stays all zero.
        if (smp != &EmptySample)
            smp->finetune = int8_t(x);
        break;
    case 0x6:
        if (x == 0) {
            ch->loopStartRow = song->row;
        } else {
            ch->loopCounter = ch->loopCounter == 0 ? x : ch->loopCounter - 1;
            if (ch->loopCounter != 0) {
                song->row = ch->loopStartRow - 1;
                // The tracker keeps the row it jumped to: when this pattern ends, the next one
                // starts there (modules rely on it, and both peer players copy it).
                song->patternStartRow = ch->loopStartRow;
            }
        }
        break;
    case 0x7:
        ch->waveControl = uint8_t((ch->waveControl & 0x0F) | (x << 4));
        break;
    case 0x8:
        ch->panning = 16 * x;
        ch->updateFlags |= UPD_PANNING;
        break;
    case 0xA:
        if (x)
            ch->fineVolumeSlideMemory = x;
        SlideVolume(ch, ch->fineVolumeSlideMemory);
        ch->updateFlags |= UPD_VOLUME;
        break;
    case 0xB:
        if (x)
            ch->fineVolumeSlideMemory = x;
        SlideVolume(ch, -ch->fineVolumeSlideMemory);
        ch->updateFlags |= UPD_VOLUME;
        break;
    case 0xD:
        ch->volume = rememberedVolume;
        ch->period = rememberedPeriod;
        ch->panning = rememberedPanning;
        ch->updateFlags &= uint8_t(~(UPD_FREQUENCY | UPD_VOLUME | UPD_PANNING | UPD_TRIGGER));
        break;
    case 0xE:
        song->patternDelayTicks = x * song->speed;
        break;
    default:  // E0x, E3x, E9x, ECx, EFx: nothing on the first tick
        break;
    }
}

}  // namespace

// [SECTION] Shared helpers

int32_t ReplayChannelCount(const Song* song)
{
    return Clamp(song->channelCount, 0, MAX_CHANNELS);
}

int32_t OrderPattern(const Song* song, int32_t orderPosition)
{
    if (!song->patterns || song->patternSlots <= 0)
        return -1;
    if (orderPosition < 0 || orderPosition >= SongLength(song))
        return -1;
    int32_t p = song->orders[orderPosition];
    // The loader makes every pattern the order list names; a song built otherwise falls back
    // to the first pattern rather than reading past the array.
    return p < song->patternSlots ? p : 0;
}

const PatternCell* RowCells(const Song* song, int32_t pattern, int32_t row)
{
    if (pattern < 0 || pattern >= song->patternSlots || !song->patterns)
        return nullptr;
    const Pattern& pat = song->patterns[pattern];
    if (!pat.cells || row < 0 || row >= pat.rows || song->channelCount <= 0)
        return nullptr;
    return pat.cells + int64_t(row) * song->channelCount;
}

void SelectChannelSample(const Song* song, const Channel* ch, const Instrument** ins, Sample** smp)
{
    if (song->instruments && ch->instrument < song->instrumentCount) {
        const Instrument* i = &song->instruments[ch->instrument];
        uint8_t s = ch->note < INSTRUMENT_NOTES ? i->sampleMap[ch->note] : INSTRUMENT_SAMPLES;
        Sample* chosen = s < INSTRUMENT_SAMPLES && s < i->sampleCount ? i->samples[s] : nullptr;
        *ins = i;
        *smp = chosen ? chosen : &EmptySample;
    } else {
        *ins = &EmptyInstrument;
        *smp = &EmptySample;
    }
}

// [SECTION] Tempo and channel reset

void SetTempo(const MusicPlayer* player, Song* song, int32_t bpm)
{
    song->bpm = bpm;
    // A header tempo of 0 or less has no tick length; play it at the slowest tempo instead of
    // dividing by zero (or letting the block fill spin on ticks of no frames).
    int32_t effective = bpm < 1 ? 1 : bpm;
    int32_t rate = player->SampleRate > 0 ? player->SampleRate : 44100;
    float x = 2.0f * float(effective) / 5.0f;
    double frames = double(rate) * (1000.0 / double(x)) / 1000.0;
    song->samplesPerTick = frames < 1.0 ? 1 : frames > 2147483647.0 ? 2147483647 : int32_t(frames);
}

void ResetChannelForInstrument(Channel* ch, const Sample* smp)
{
    ch->volume = smp->volume;
    ch->panning = smp->panning;
    ch->volumeEnvelopeOutput = 64;
    ch->volumeEnvelopePoint = 0;
    ch->volumeEnvelopeTick = 0;
    ch->volumeEnvelopeSlope = 0;
    ch->panningEnvelopeOutput = 32;
    ch->panningEnvelopePoint = 0;
    ch->panningEnvelopeTick = 0;
    ch->panningEnvelopeSlope = 0;
    ch->keyOff = 0;
    ch->fadeoutVolume = 65536;
    ch->volumeEnvelopeDone = 0;
    ch->panningEnvelopeDone = 0;
    ch->panningSustainHeld = 0;
    ch->autoVibratoSweep = 0;
    ch->autoVibratoPosition = 0;
    if ((ch->waveControl & 0x0F) < 4)
        ch->vibratoPosition = 0;
    if ((ch->waveControl >> 4) < 4)
        ch->tremoloPosition = 0;
    ch->tremorCounter = 0;
    ch->tremorOn = 0;
    ch->tremorMuted = 0;
    ch->retrigCounter = 0;
    ch->updateFlags |= UPD_VOLUME | UPD_PANNING;
}

void VolumeColumnRow(Channel* ch, uint8_t v)
{
    int32_t x = v & 0x0F;
    if (v >= 0x10 && v <= 0x50) {
        ch->volume = v - 16;
        ch->updateFlags |= UPD_VOLUME;
        return;
    }
    // The slides 6x, 7x, Dx and Ex act on the ticks after the first only (replay_tick.cpp), as
    // the tracker plays them: a slide of 2 at speed 6 moves the volume by 10 a row, not 12.
    switch (v >> 4) {
    case 0x8:
        SlideVolume(ch, -x);
        ch->updateFlags |= UPD_VOLUME;
        break;
    case 0x9:
        SlideVolume(ch, x);
        ch->updateFlags |= UPD_VOLUME;
        break;
    case 0xA:
        ch->vibratoSpeed = uint8_t(x);
        break;
    case 0xB:
        ch->vibratoDepth = uint8_t(x);
        break;
    case 0xC:
        ch->panning = 16 * x;
        ch->updateFlags |= UPD_PANNING;
        break;
    case 0xF:
        if (x)
            ch->portaSpeed = uint8_t(16 * x);
        ch->portaTarget = ch->notePeriod;
        ch->updateFlags &= uint8_t(~UPD_TRIGGER);
        break;
    default:  // 0x01..0x0F, 0x51..0x5F, and the slides of the later ticks
        break;
    }
}

void KeyOffChannel(Channel* ch, const Instrument* ins)
{
    ch->keyOff = 1;
    // Without a volume envelope there is nothing to release: the note goes silent at once, and
    // a later volume command makes the still-running sample heard again.
    if (!(ins->volumeType & 1)) {
        ch->volume = 0;
        ch->updateFlags |= UPD_VOLUME;
    }
}

// [SECTION] Rows

void ProcessRow(MusicPlayer* player, Song* song)
{
    song->nextOrder = -1;
    song->nextRow = -1;
    TickPosition& where = player->LastTick;
    where.orderPosition = song->orderPosition;
    where.pattern = OrderPattern(song, song->orderPosition);
    where.row = song->row;
    where.tick = song->tick;
    const PatternCell* cells = RowCells(song, where.pattern, where.row);
    if (!cells)
        return;
    bool positionJumpSeen = false;
    bool linear = (song->flags & LINEAR_FREQUENCIES) != 0;
    int32_t channels = ReplayChannelCount(song);

    for (int32_t c = 0; c < channels; c++) {
        const PatternCell& cell = cells[c];
        Channel* ch = &player->ChannelTable[c];
        uint8_t effect = cell.effect;
        uint8_t param = cell.param;
        uint8_t x = param >> 4;
        uint8_t y = param & 0x0F;
        // Notes 97..254 are no notes: they would index past the 96 entries of sampleMap.
        uint8_t note = cell.note <= INSTRUMENT_NOTES || cell.note == NOTE_KEY_OFF ? cell.note : 0;
        // A key-off now: the key-off note, or K00, which also turns a note of its row into a
        // key-off (the tracker does not play that note). Kxx above 0 keys off on tick xx.
        bool keyOffRow = note == NOTE_KEY_OFF || (effect == FX_KEY_OFF && param == 0);
        bool hasNote = note != 0 && !keyOffRow;

        // 1-3. Instrument and note; tone portamento keeps the old ones. The volume column's
        // portamento (Fx) is the same tone portamento as effect 3: its note is only the target.
        // A key-off with an instrument number keys off the instrument that plays.
        bool porta = effect == FX_TONE_PORTA || effect == FX_TONE_PORTA_VOLSLIDE || cell.volume >= 0xF0;
        if (cell.instrument != 0 && !porta && !keyOffRow)
            ch->instrument = uint8_t(cell.instrument - 1);
        if (hasNote && !porta)
            ch->note = uint8_t(note - 1);
        const Instrument* ins;
        Sample* smp;
        SelectChannelSample(song, ch, &ins, &smp);
        Sample* started = smp;  // what a note start plays: smp, or nothing (an offset past its end)

        // 4. For a note delay, which starts the note later from these values.
        int32_t rememberedVolume = ch->volume;
        int32_t rememberedPeriod = ch->period;
        int32_t rememberedPanning = ch->panning;

        // 5. The last tremolo offset becomes permanent once the tremolo stops.
        if (ch->lastEffect == FX_TREMOLO && effect != FX_TREMOLO)
            ch->volume += ch->tremoloOffset;
        // A row that goes on with the tremolo and sets no volume keeps the last tremolo offset
        // on its first tick (the tremolo moves only on the later ticks).
        bool tremoloHeld = ch->lastEffect == FX_TREMOLO && effect == FX_TREMOLO && cell.instrument == 0 &&
                           cell.volume == 0;
        ch->lastEffect = effect;
        if (!tremoloHeld)
            ch->tremoloOffset = 0;
        ch->updateFlags = 0;

        // 6. The note's period.
        if (hasNote) {
            ch->realNote = uint8_t(note - 1 + smp->relativeNote);
            if (linear)
                ch->notePeriod = 7680 - 64 * ch->realNote - smp->finetune / 2;
            else
                ch->notePeriod = AmigaPeriod(ch->realNote, smp->finetune);
            if (!porta)
                ch->period = ch->notePeriod;
            ch->updateFlags = UPD_TRIGGER;
            ch->retrigCounter = 0;
        }

        // 7. Every channel recomputes frequency and volume on every row.
        ch->periodOffset = 0;
        ch->updateFlags |= UPD_FREQUENCY | UPD_VOLUME;

        // 8-10. Key-off, instrument, volume column. A key-off with an instrument number does not
        // strike it: envelopes and fade-out go on; only the playing sample's volume and panning
        // return. The volume column acts after both, so it can make a keyed-off note heard.
        if (keyOffRow)
            KeyOffChannel(ch, ins);
        if (cell.instrument != 0) {
            if (keyOffRow) {
                ch->volume = smp->volume;
                ch->panning = smp->panning;
                ch->updateFlags |= UPD_VOLUME | UPD_PANNING;
            } else {
                ResetChannelForInstrument(ch, smp);
            }
        }
        if (cell.volume != 0)
            VolumeColumnRow(ch, cell.volume);

        // 11-13. Envelopes and fade-out.
        if ((ins->volumeType & 1) && !ch->volumeEnvelopeDone)
            EnvelopeStep(ch, VolumeEnvelopeState(ch), VolumeEnvelopeShape(ins), UPD_VOLUME);
        if ((ins->panningType & 1) && !ch->panningEnvelopeDone)
            EnvelopeStep(ch, PanningEnvelopeState(ch), PanningEnvelopeShape(ins), UPD_PANNING);
        if (ch->keyOff) {
            ch->fadeoutVolume -= ins->fadeout;
            if (ch->fadeoutVolume < 0)
                ch->fadeoutVolume = 0;
            ch->updateFlags |= UPD_VOLUME;
        }

        // 14. The first-tick part of the effect.
        switch (effect) {
        case FX_PORTA_UP:
            if (param)
                ch->portaUpMemory = param;
            break;
        case FX_PORTA_DOWN:
            if (param)
                ch->portaDownMemory = param;
            break;
        case FX_TONE_PORTA:
            if (param)
                ch->portaSpeed = param;
            ch->portaTarget = ch->notePeriod;
            ch->updateFlags &= uint8_t(~(UPD_TRIGGER | UPD_FREQUENCY));
            break;
        case FX_VIBRATO:
            if (x)
                ch->vibratoSpeed = x;
            if (y)
                ch->vibratoDepth = y;
            Vibrato(ch);
            break;
        case FX_TONE_PORTA_VOLSLIDE:
            ch->portaTarget = ch->notePeriod;
            if (param)
                ch->volumeSlideMemory = param;
            ch->updateFlags &= uint8_t(~(UPD_TRIGGER | UPD_FREQUENCY));
            break;
        case FX_VIBRATO_VOLSLIDE:
            if (param)
                ch->volumeSlideMemory = param;
            Vibrato(ch);
            break;
        case FX_TREMOLO:
            if (x)
                ch->tremoloSpeed = x;
            if (y)
                ch->tremoloDepth = y;
            break;
        case FX_SET_PANNING:
            ch->panning = param;
            ch->updateFlags |= UPD_PANNING;
            break;
        case FX_SAMPLE_OFFSET: {
            if (param)
                ch->sampleOffsetMemory = param;
            int64_t offset = int64_t(256) * ch->sampleOffsetMemory;
            if (offset < int64_t(smp->loopStart) + smp->loopLength) {
                if (ch->voice)
                    ch->voice->startOffset = int32_t(offset);
            } else if (ch->updateFlags & UPD_TRIGGER) {
                // Past the sample's end the tracker starts nothing and the note that sounded
                // stops: start the empty sample (the old note fades out on the other voice).
                started = &EmptySample;
            }
            break;
        }
        case FX_VOLUME_SLIDE:
            if (param)
                ch->volumeSlideMemory = param;
            break;
        case FX_POSITION_JUMP:
            song->nextOrder = param < SongLength(song) ? param : 0;
            song->nextRow = 0;
            positionJumpSeen = true;
            break;
        case FX_SET_VOLUME:
            ch->volume = param > 64 ? 64 : param;
            ch->updateFlags |= UPD_VOLUME;
            break;
        case FX_PATTERN_BREAK:
            song->nextRow = 10 * x + y;
            if (song->nextRow > 63)
                song->nextRow = 0;
            if (!positionJumpSeen)
                song->nextOrder = song->orderPosition + 1;
            if (song->nextOrder >= SongLength(song))
                song->nextOrder = 0;
            break;
        case FX_EXTENDED:
            ExtendedRow(song, ch, smp, param, rememberedVolume, rememberedPeriod, rememberedPanning);
            break;
        case FX_SPEED_TEMPO:
            if (param < 32)
                song->speed = param;
            else
                SetTempo(player, song, param);
            break;
        case FX_GLOBAL_VOLUME:
            song->globalVolume = param > 64 ? 64 : param;
            ch->updateFlags |= UPD_VOLUME;
            break;
        case FX_GLOBAL_VOLUME_SLIDE:
            if (param)
                song->globalVolumeSlideMemory = param;
            break;
        case FX_ENVELOPE_POSITION:
            SetEnvelopePosition(ch, ins, param);
            break;
        case FX_PANNING_SLIDE:
            if (param)
                ch->panningSlideMemory = param;
            ch->updateFlags |= UPD_PANNING;
            break;
        case FX_MULTI_RETRIGGER:
            // Each nibble is remembered on its own. The first tick counts too: on a row without
            // a note it may restart the sounding one; a note just started only counts. A row whose
            // volume column sets the volume (0x10..0x50) does not count its first tick at all (the
            // retrig test module restarts on ticks 2 and 4 of such a row, on 1, 3, 5 without; the
            // volume column's other commands count it, as openmpt123 plays them).
            if (x)
                ch->retrigVolumeChange = x;
            if (y)
                ch->retrigInterval = y;
            if (cell.volume >= 0x10 && cell.volume <= 0x50) {
                // not counted
            } else if (!hasNote) {
                MultiRetrigger(ch, cell.volume);
            } else if (ch->retrigInterval != 0) {
                uint8_t count = uint8_t(ch->retrigCounter + 1);
                ch->retrigCounter = count < ch->retrigInterval ? count : 0;
            }
            break;
        case FX_TREMOR:
            // Only remembered here: the tremor counts the later ticks of its rows. A T00 before
            // any parameter is T00 itself (one tick on, one off).
            if (param || ch->tremorOnTicks == 0) {
                ch->tremorOnTicks = uint8_t(x + 1);
                ch->tremorOffTicks = uint8_t(y + 1);
            }
            break;
        case FX_EXTRA_FINE_PORTA:
            if (x == 1) {
                if (y)
                    ch->extraFinePortaUpMemory = y;
                ch->period = SlideBy(ch->period, -ch->extraFinePortaUpMemory);
            } else if (x == 2) {
                if (y)
                    ch->extraFinePortaDownMemory = y;
                ch->period = SlideBy(ch->period, ch->extraFinePortaDownMemory);
            }
            break;
        default:  // arpeggio, key-off (step 8) and numbers without a first-tick action
            break;
        }

        // 15. Automatic vibrato, then the hand-over to the voice.
        AutoVibrato(ch, ins);
        UpdateVoice(player, ch, started, song);
    }
}

// [SECTION] Ticks

void TickHandler(MusicPlayer* player, Song* song)
{
    if (song->tick == 0) {
        if (song->nextOrder >= 0) {
            song->orderPosition = song->nextOrder;
            song->patternStartRow = 0;  // taken (or overruled by a jump or break)
        }
        if (song->nextRow >= 0)
            song->row = song->nextRow;
        if (song->orderPosition < 0 || song->orderPosition >= SongLength(song))
            song->orderPosition = RestartOrder(song);
        // A break into a shorter pattern, or a loop row marked in a longer one, would point past
        // the pattern's end: start that pattern from its first row.
        if (song->row < 0 || song->row >= OrderRows(song, song->orderPosition))
            song->row = 0;

        ProcessRow(player, song);

        if (song->nextRow == -1) {
            song->nextRow = song->row + 1;
            if (song->nextRow >= OrderRows(song, song->orderPosition)) {
                song->nextOrder = song->orderPosition + 1;
                if (song->nextOrder >= SongLength(song))
                    song->nextOrder = RestartOrder(song);
                song->nextRow = song->patternStartRow;
            }
        }
    } else {
        player->LastTick.tick = song->tick;
        ProcessTickEffects(player, song);
    }

    if (player->traceFunction)
        player->traceFunction(player, song, player->LastTick, player->traceUser);

    song->tick += 1;
    // "Reaches" taken as "reaches or passes", so a speed of 0 makes every tick a first tick.
    if (song->tick >= song->speed + song->patternDelayTicks) {
        song->tick = 0;
        song->patternDelayTicks = 0;
    }
}

// [SECTION] Trace

void SetReplayTrace(MusicPlayer* player, ReplayTraceFunction* function, void* user)
{
    player->traceFunction = function;
    player->traceUser = user;
}

int FormatChannelTrace(const MusicPlayer* player, char* out, int size, const Song* song,
                       const TickPosition& where, int channel)
{
    if (!out || size <= 0)
        return 0;
    if (channel < 0 || channel >= ReplayChannelCount(song)) {
        out[0] = 0;
        return 0;
    }
    const Channel* ch = &player->ChannelTable[channel];
    const Voice* v = ch->voice;
    // order row tick channel | note instrument period+offset | volume+tremolo envelope fade-out |
    // panning panning-envelope | voice: number volume panning step sample-on
    int written = std::snprintf(
        out, size_t(size), "%d %d %d %d n%d i%d p%d%+d v%d%+d e%d f%d pan%d pe%d V%d %d %d s%d+%u%s",
        where.orderPosition, where.row, where.tick, channel, ch->note, ch->instrument, ch->period,
        ch->periodOffset, ch->volume, ch->tremoloOffset, ch->volumeEnvelopeOutput, ch->fadeoutVolume,
        ch->panning, ch->panningEnvelopeOutput, v ? v->index : -1, v ? v->volume : 0,
        v ? v->panning : 0, v ? v->step : 0, v ? v->stepFraction : 0u,
        v && v->sample ? "" : " idle");
    return written < size ? written : size - 1;
}
