// replay_tick.cpp - every tick of a row but the first: envelopes and fade-out, the continuous
// volume-column and effect-column effects (slides, portamento, vibrato, tremolo, arpeggio,
// retrigger, note cut and delay, tremor), the automatic vibrato, and the hand-over to the voices.
// Also the building blocks the first tick shares: Amiga periods, tone portamento, the vibrato,
// tremolo and tremor generators, the automatic vibrato and the envelope stepper.
//
// Threads: player thread only (inside FillBlock), or the caller of an offline render or a test.
// Owns and allocates nothing; all state is in the Channel records (the player's ChannelTable) and
// the Song.
//
// The sines are evaluated with pi taken as 3.141592, truncated exactly where the replay's
// arithmetic truncates, so that vibrato and tremolo depths match the module format's players.
#include <cmath>
#include <cstdint>

#include "music/music_player.h"
#include "music/replay.h"
#include "music/song.h"

void SlideVolume(Channel* ch, int32_t delta)
{
    ch->volume += delta;
    if (delta > 0 && ch->volume > 64)
        ch->volume = 64;
    if (delta < 0 && ch->volume < 0)
        ch->volume = 0;
}

namespace {

constexpr double PI_APPROX = 3.141592;

enum {
    FX_ARPEGGIO = 0, FX_PORTA_UP = 1, FX_PORTA_DOWN = 2, FX_TONE_PORTA = 3, FX_VIBRATO = 4,
    FX_TONE_PORTA_VOLSLIDE = 5, FX_VIBRATO_VOLSLIDE = 6, FX_TREMOLO = 7, FX_VOLUME_SLIDE = 10,
    FX_EXTENDED = 14, FX_GLOBAL_VOLUME_SLIDE = 17, FX_KEY_OFF = 20, FX_PANNING_SLIDE = 25,
    FX_MULTI_RETRIGGER = 27, FX_TREMOR = 29,
};

// Envelope point value, kept to the model's 0..64 so the 16.16 arithmetic cannot overflow.
int32_t PointValue(const EnvelopePoint& p) { return p.value > 64 ? 64 : p.value; }

// Adds in 32 bits with wrap-around: an envelope whose points do not rise in time never reaches
// its next point, and its value then drifts; it must not become undefined behaviour.
int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// Magnitude 0..255 of a sine, ramp or square waveform at a position of -32..31.
int32_t WaveMagnitude(int32_t waveform, int32_t position)
{
    switch (waveform) {
    case 0:
        return int32_t(std::fabs(std::sin(2.0 * PI_APPROX * position / 64.0)) * 256.0);
    case 1:
        return position >= 0 ? 8 * (position & 31) : 255 - 8 * (position & 31);
    default:
        return 255;
    }
}

// Moves a vibrato or tremolo position on by speed, keeping it in -32..31.
int8_t AdvancePosition(int8_t position, uint8_t speed)
{
    int8_t next = int8_t(uint8_t(position) + speed);
    if (next > 31)
        next = int8_t(next - 64);
    return next;
}

void AdvanceVibrato(Channel* ch) { ch->vibratoPosition = AdvancePosition(ch->vibratoPosition, ch->vibratoSpeed); }

// Volume slide by a memory byte: the high nibble slides up, else the low nibble down.
void VolumeSlide(Channel* ch, uint8_t memory)
{
    int32_t up = memory >> 4;
    int32_t down = memory & 0x0F;
    if (up)
        SlideVolume(ch, up);
    else if (down)
        SlideVolume(ch, -down);
}

// The volume change of multi retrigger; false for 0 (no change, no clamp, no flag).
bool RetriggerVolume(Channel* ch)
{
    int32_t v = ch->volume;
    switch (ch->retrigVolumeChange) {
    case 0: return false;
    case 1: v -= 1; break;
    case 2: v -= 2; break;
    case 3: v -= 4; break;
    case 4: v -= 8; break;
    case 5: v -= 16; break;
    case 6: v = v * 2 / 3; break;
    case 7: v >>= 1; break;
    case 8: break;
    case 9: v += 1; break;
    case 10: v += 2; break;
    case 11: v += 4; break;
    case 12: v += 8; break;
    case 13: v += 16; break;
    case 14: v = v * 3 / 2; break;
    default: v *= 2; break;  // 15
    }
    ch->volume = v < 0 ? 0 : v > 64 ? 64 : v;
    return true;
}

// The effect column on a tick after the first.
void TickEffect(Song* song, Channel* ch, Sample* smp, const PatternCell& cell)
{
    uint8_t param = cell.param;
    uint8_t x = param >> 4;
    uint8_t y = param & 0x0F;
    int32_t tick = song->tick;
    switch (cell.effect) {
    case FX_ARPEGGIO:
        if (param) {
            int32_t k = tick % 3;
            int32_t n = k == 1 ? x : k == 2 ? y : 0;
            if (n != 0) {
                if (song->flags & LINEAR_FREQUENCIES)
                    ch->periodOffset = 64 * n;
                else
                    ch->periodOffset = AmigaPeriod(ch->realNote + n, smp->finetune) -
                                       AmigaPeriod(ch->realNote, smp->finetune);
            }
            ch->updateFlags |= UPD_FREQUENCY;
        }
        break;
    case FX_PORTA_UP:
        ch->period = SlideBy(ch->period, -4 * ch->portaUpMemory);
        if (ch->period < 56)
            ch->period = 56;
        ch->updateFlags |= UPD_FREQUENCY;
        break;
    case FX_PORTA_DOWN:
        ch->period = SlideBy(ch->period, 4 * ch->portaDownMemory);
        ch->updateFlags |= UPD_FREQUENCY;
        break;
    case FX_TONE_PORTA:
        TonePortamento(ch);
        break;
    case FX_VIBRATO:
        Vibrato(ch);
        AdvanceVibrato(ch);
        break;
    case FX_TONE_PORTA_VOLSLIDE:
        TonePortamento(ch);
        VolumeSlide(ch, ch->volumeSlideMemory);
        ch->updateFlags |= UPD_VOLUME;
        break;
    case FX_VIBRATO_VOLSLIDE:
        Vibrato(ch);
        AdvanceVibrato(ch);
        VolumeSlide(ch, ch->volumeSlideMemory);
        ch->updateFlags |= UPD_VOLUME;
        break;
    case FX_TREMOLO:
        Tremolo(ch);
        break;
    case FX_VOLUME_SLIDE:
        VolumeSlide(ch, ch->volumeSlideMemory);
        ch->updateFlags |= UPD_VOLUME;
        break;
    case FX_EXTENDED:
        // x here is the sub-effect, y its argument.
        if (x == 0x9) {
            if (y != 0 && tick % y == 0)
                ch->updateFlags |= UPD_TRIGGER | UPD_VOLUME | UPD_FREQUENCY;
        } else if (x == 0xC) {
            if (tick == y) {
                ch->volume = 0;
                ch->updateFlags |= UPD_VOLUME;
            }
        } else if (x == 0xD) {
            if (tick == y) {
                ResetChannelForInstrument(ch, smp);
                ch->period = ch->notePeriod;
                ch->updateFlags |= UPD_FREQUENCY;
                if (cell.volume != 0)
                    VolumeColumnRow(ch, cell.volume);
                ch->updateFlags |= UPD_TRIGGER;
            } else {
                ch->updateFlags &= uint8_t(~(UPD_VOLUME | UPD_FREQUENCY | UPD_PANNING | UPD_TRIGGER));
            }
        }
        break;
    case FX_GLOBAL_VOLUME_SLIDE: {
        // No flag: channels hear the new global volume when their volume is next recomputed.
        int32_t up = song->globalVolumeSlideMemory >> 4;
        int32_t down = song->globalVolumeSlideMemory & 0x0F;
        if (up) {
            song->globalVolume += up;
            if (song->globalVolume > 64)
                song->globalVolume = 64;
        } else if (down) {
            song->globalVolume -= down;
            if (song->globalVolume < 0)
                song->globalVolume = 0;
        }
        break;
    }
    case FX_PANNING_SLIDE: {
        int32_t right = ch->panningSlideMemory >> 4;
        int32_t left = ch->panningSlideMemory & 0x0F;
        if (right) {
            ch->panning += right;
            if (ch->panning > 255)
                ch->panning = 255;
        } else if (left) {
            ch->panning -= left;
            if (ch->panning < 0)
                ch->panning = 0;
        }
        ch->updateFlags |= UPD_PANNING;
        break;
    }
    case FX_MULTI_RETRIGGER:
        MultiRetrigger(ch, cell.volume);
        break;
    case FX_TREMOR:
        Tremor(ch);
        break;
    default:  // every other effect has nothing to do after the first tick
        break;
    }
}

}  // namespace

// [SECTION] Other ticks

void ProcessTickEffects(MusicPlayer* player, Song* song)
{
    // The cells the row's first tick read, even if a pattern loop has moved the song's row since.
    const PatternCell* cells = RowCells(song, player->LastTick.pattern, player->LastTick.row);
    if (!cells)
        return;
    int32_t channels = ReplayChannelCount(song);
    for (int32_t c = 0; c < channels; c++) {
        const PatternCell& cell = cells[c];
        Channel* ch = &player->ChannelTable[c];
        const Instrument* ins;
        Sample* smp;
        SelectChannelSample(song, ch, &ins, &smp);

        ch->tremoloOffset = 0;
        ch->periodOffset = 0;
        ch->updateFlags = 0;

        // Kxx keys off on tick xx, before the envelopes and the fade-out of that tick, as the
        // first tick does for K00.
        if (cell.effect == FX_KEY_OFF && cell.param == song->tick)
            KeyOffChannel(ch, ins);

        // Envelopes and fade-out.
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

        // The volume column's continuous effects.
        int32_t v = cell.volume;
        int32_t low = v & 0x0F;
        switch (v >> 4) {
        case 0x6:
            SlideVolume(ch, -low);
            ch->updateFlags |= UPD_VOLUME;
            break;
        case 0x7:
            SlideVolume(ch, low);
            ch->updateFlags |= UPD_VOLUME;
            break;
        case 0xB:
            ch->vibratoDepth = uint8_t(low);
            Vibrato(ch);
            AdvanceVibrato(ch);
            break;
        case 0xD:
            // A slide left by 0 is the tracker's hard left.
            ch->panning = low == 0 ? 0 : SlideBy(ch->panning, -low);
            ch->updateFlags |= UPD_PANNING;
            break;
        case 0xE:
            ch->panning = SlideBy(ch->panning, low);
            ch->updateFlags |= UPD_PANNING;
            break;
        case 0xF:
            TonePortamento(ch);
            break;
        default:
            break;
        }

        TickEffect(song, ch, smp, cell);

        AutoVibrato(ch, ins);
        UpdateVoice(player, ch, smp, song);
    }
}

// [SECTION] Periods and generators

int32_t AmigaPeriod(int32_t note, int32_t finetune)
{
    auto T = [](int64_t k) -> int64_t {
        double t = 13.375 * std::pow(2.0, double(132 - k) / 12.0);
        return t < 1e15 ? int64_t(t) : int64_t(1e15);  // notes far below the scale stay finite
    };
    int64_t result;
    if (finetune < 0 && note != 0) {
        int64_t magnitude = -int64_t(finetune);
        result = T(note) - ((T(note) - T(int64_t(note) - 1)) * magnitude) / 128;
    } else {
        result = T(note) + ((T(int64_t(note) + 1) - T(note)) * finetune) / 128;
    }
    return result > 2147483647 ? 2147483647 : int32_t(result);
}

void TonePortamento(Channel* ch)
{
    int32_t speed = 4 * ch->portaSpeed;
    if (ch->period < ch->portaTarget) {
        ch->period += speed;
        if (ch->period > ch->portaTarget)
            ch->period = ch->portaTarget;
    } else if (ch->period > ch->portaTarget) {
        ch->period -= speed;
        if (ch->period < ch->portaTarget)
            ch->period = ch->portaTarget;
    }
    ch->updateFlags |= UPD_FREQUENCY;
}

void Vibrato(Channel* ch)
{
    int32_t m = WaveMagnitude(ch->waveControl & 3, ch->vibratoPosition);
    int32_t d = 4 * ((m * ch->vibratoDepth) >> 7);
    ch->periodOffset = ch->vibratoPosition >= 0 ? -d : d;
    ch->updateFlags |= UPD_FREQUENCY;
}

void Tremolo(Channel* ch)
{
    int32_t waveform = (ch->waveControl >> 4) & 3;
    // Waveform 3 is a square, as 2 is (and as for the vibrato). The ramp takes its direction
    // from the vibrato's position: with no vibrato running it only rises. Both as the tracker
    // plays them (its recording in the tremolo waveform test module shows it).
    int32_t m = waveform == 1 ? WaveMagnitude(1, ch->vibratoPosition >= 0 ? ch->tremoloPosition & 31
                                                                         : -32 + (ch->tremoloPosition & 31))
                              : WaveMagnitude(waveform, ch->tremoloPosition);
    int32_t o = (m * ch->tremoloDepth) >> 6;
    if (ch->tremoloPosition >= 0) {
        if (ch->volume + o > 64)
            o = 64 - ch->volume;
        ch->tremoloOffset = o;
    } else {
        if (ch->volume - o < 0)
            o = ch->volume;
        ch->tremoloOffset = -o;
    }
    ch->tremoloPosition = AdvancePosition(ch->tremoloPosition, ch->tremoloSpeed);
    ch->updateFlags |= UPD_VOLUME;
}

void Tremor(Channel* ch)
{
    // A phase runs its full length even when the row changes the parameters; the new lengths
    // take effect at the next turn. A struck instrument starts over with the on phase.
    if (ch->tremorCounter == 0) {
        ch->tremorOn = !ch->tremorOn;
        uint8_t length = ch->tremorOn ? ch->tremorOnTicks : ch->tremorOffTicks;
        ch->tremorCounter = length > 0 ? length : 1;
    }
    ch->tremorCounter = uint8_t(ch->tremorCounter - 1);
    // The off phase keeps the channel silent past the end of the effect, until a tremor tick
    // turns it on again or an instrument is struck (UpdateVoice reads the flag).
    ch->tremorMuted = !ch->tremorOn;
    ch->updateFlags |= UPD_VOLUME;
}

void MultiRetrigger(Channel* ch, uint8_t volumeColumn)
{
    // The tracker's counter runs on across rows (and through the first tick of a row without a
    // note), so a retrigger interval longer than the row still fires.
    if (ch->retrigInterval == 0)
        return;
    uint8_t count = uint8_t(ch->retrigCounter + 1);
    if (count < ch->retrigInterval) {
        ch->retrigCounter = count;
        return;
    }
    ch->retrigCounter = 0;
    if (RetriggerVolume(ch))
        ch->updateFlags |= UPD_VOLUME;
    if (volumeColumn >= 0x10 && volumeColumn <= 0x50) {
        ch->volume = volumeColumn - 0x10;
        ch->updateFlags |= UPD_VOLUME;
    } else if (volumeColumn >= 0xC0 && volumeColumn <= 0xCF) {
        ch->panning = 16 * (volumeColumn & 0x0F);
        ch->updateFlags |= UPD_PANNING;
    }
    ch->updateFlags |= UPD_TRIGGER;
}

void AutoVibrato(Channel* ch, const Instrument* ins)
{
    int32_t p = ch->autoVibratoPosition;
    int32_t a;
    switch (ins->vibratoType) {
    case 0: a = int32_t(std::sin(p * 2 * PI_APPROX / 256.0) * 64.0); break;
    case 1: a = p < 128 ? 64 : -64; break;
    case 2: a = (128 - ((p + 128) & 255)) >> 1; break;
    case 3: a = (128 - ((384 - p) & 255)) >> 1; break;
    default: a = 0; break;  // no waveform of the format: no automatic vibrato
    }
    a *= ins->vibratoDepth;
    if (ins->vibratoSweep != 0)
        a = a * ch->autoVibratoSweep / ins->vibratoSweep;
    // Toward zero, not toward minus infinity: a shift would flatten the average pitch.
    ch->periodOffset += a / 64;
    ch->autoVibratoSweep += 1;
    if (ch->autoVibratoSweep > ins->vibratoSweep)
        ch->autoVibratoSweep = ins->vibratoSweep;
    ch->autoVibratoPosition += ins->vibratoRate;
    if (ch->autoVibratoPosition > 255)
        ch->autoVibratoPosition -= 256;
    ch->updateFlags |= UPD_FREQUENCY;
}

// [SECTION] Envelopes

EnvelopeState VolumeEnvelopeState(Channel* ch)
{
    return {&ch->volumeEnvelopeTick, &ch->volumeEnvelopePoint, &ch->volumeEnvelopeValue,
            &ch->volumeEnvelopeOutput, &ch->volumeEnvelopeSlope, &ch->volumeEnvelopeDone, nullptr};
}

EnvelopeState PanningEnvelopeState(Channel* ch)
{
    return {&ch->panningEnvelopeTick, &ch->panningEnvelopePoint, &ch->panningEnvelopeValue,
            &ch->panningEnvelopeOutput, &ch->panningEnvelopeSlope, &ch->panningEnvelopeDone,
            &ch->panningSustainHeld};
}

EnvelopeShape VolumeEnvelopeShape(const Instrument* ins)
{
    int32_t n = ins->volumePointCount < ENVELOPE_STORED_POINTS ? ins->volumePointCount : ENVELOPE_STORED_POINTS;
    return {ins->volumeEnvelope, n, ins->volumeType, ins->volumeSustainPoint, ins->volumeLoopStart,
            ins->volumeLoopEnd};
}

EnvelopeShape PanningEnvelopeShape(const Instrument* ins)
{
    int32_t n = ins->panningPointCount < ENVELOPE_STORED_POINTS ? ins->panningPointCount : ENVELOPE_STORED_POINTS;
    return {ins->panningEnvelope, n, ins->panningType, ins->panningSustainPoint, ins->panningLoopStart,
            ins->panningLoopEnd};
}

void EnvelopeStep(Channel* ch, const EnvelopeState& state, const EnvelopeShape& shape, uint8_t flagBit)
{
    const EnvelopePoint* P = shape.points;
    int32_t n = shape.pointCount;
    int32_t& point = *state.point;
    int32_t& tick = *state.tick;
    // Points that share a tick are passed on the same tick, up to the last of them (as the
    // trackers that write such envelopes play them); n rounds bound the walk.
    for (int32_t round = 0; round <= n && point >= 0 && point < n; round++) {
        if (P[point].tick == tick) {
            // Loop back first, so a loop end on the sustain point loops while the key is held;
            // once the key is released such a loop end loops no more and the envelope runs on
            // to its last point. A loop start past the points in use is no loop.
            bool sustainEndsLoop = (shape.type & 2) && shape.loopEnd == shape.sustainPoint && ch->keyOff;
            if ((shape.type & 4) && point == shape.loopEnd && shape.loopStart < n && !sustainEndsLoop) {
                point = shape.loopStart;
                tick = P[point].tick;
            }
            if (point == n - 1) {
                *state.output = PointValue(P[point]);
                *state.done = 1;
                ch->updateFlags |= flagBit;
                return;
            }
            // An envelope with a hold flag (the panning envelope) that has sat at its sustain
            // point stays there after the key-off; one that reaches it after the key-off runs on.
            bool held = state.sustainHeld && *state.sustainHeld;
            if ((shape.type & 2) && point == shape.sustainPoint && (!ch->keyOff || held)) {
                if (state.sustainHeld)
                    *state.sustainHeld = 1;
                *state.output = PointValue(P[point]);
                ch->updateFlags |= flagBit;
                return;
            }
            int32_t span = int32_t(P[point + 1].tick) - P[point].tick;
            *state.slope = span == 0 ? 0 : (PointValue(P[point + 1]) - PointValue(P[point])) * 65536 / span;
            *state.value = PointValue(P[point]) * 65536;
            point += 1;
            if (span != 0)
                break;
        } else {
            *state.value = WrapAdd(*state.value, *state.slope);
            break;
        }
    }
    *state.output = *state.value >> 16;
    tick = WrapAdd(tick, 1);
    ch->updateFlags |= flagBit;
}
