// voice_update.cpp - the one hand-over from the replay to the mixer: at the end of every tick each
// channel's updateFlags say what to push into its Voice (note start, final volume and stereo
// gains, panning, frequency and 32.32 step, rewind).
//
// Threads: player thread only (inside FillBlock, between two MixVoices calls), so the mixer never
// sees a half-written voice.
// Owns and allocates nothing; writes only the Voice fields the mixer documents as the replay's, in
// the VoiceTable of the player it is given, and the player's FrequencyCache.
#include <cmath>
#include <cstdint>

#include "music/mixer.h"
#include "music/music_player.h"
#include "music/replay.h"
#include "music/song.h"
#include "music/sound_output.h"

namespace {

// The other voice of channel c's pair: c <-> c + 32.
Voice* PairedVoice(MusicPlayer* player, const Voice* v)
{
    int32_t other = v->index < MAX_CHANNELS ? v->index + MAX_CHANNELS : v->index - MAX_CHANNELS;
    if (other < 0 || other >= MIXED_VOICES)
        other = 0;  // a voice outside the mixed slots never happens; stay inside the table anyway
    return &player->VoiceTable[other];
}

// The 32.32 step per output frame for the channel's period and offset, from the exact frequency
// of the period: a frequency rounded to whole Hz would put channels an octave apart out of phase
// within seconds, and the mix's loudness would beat. Below 100 Hz the step of 100 Hz is taken,
// except that a linear period of 9984 or more gives step 0 (the voice stands still).
constexpr int64_t LINEAR_PERIOD_STALL = 13 * 768;  // 9984

uint64_t ChannelStep(MusicPlayer* player, const Channel* ch, const Song* song, int64_t rate)
{
    const uint64_t floorStep = (uint64_t(100) << 32) / uint64_t(rate);
    if (song->flags & LINEAR_FREQUENCIES) {
        // The same exponent gives the same frequency: remembered ones are taken as they are.
        int64_t key = int64_t(4608) - ch->period + ch->periodOffset;
        // The tracker's linear frequencies end thirteen octaves below period 0: from period 9984
        // on (below 65.3 Hz) a voice stands still where it is. A slide down that far goes quiet
        // (frozen-mainzik-2p's three sweeps from its fourth pattern on, as openmpt123 plays them)
        // instead of buzzing on at the floor.
        if (key <= int64_t(4608) - LINEAR_PERIOD_STALL)
            return 0;
        FrequencyMemo& memo = player->FrequencyCache[uint64_t(key) % FREQUENCY_MEMOS];
        double f = memo.frequency;
        if (f == 0.0 || memo.exponent != key) {
            double exponent = double(key) / 768.0;
            f = 8363.0 * std::pow(2.0, exponent);
            memo.exponent = key;
            memo.frequency = f;
        }
        if (!(f >= 100.0))
            return floorStep;
        // A period slid far beyond any note would overflow the step; the mixer could not play
        // such a step usefully anyway. f x 2^32 is exact in a double (a power-of-two scale), so
        // only its fraction below 2^-32 Hz is cut before the integer division.
        if (!(f < 2147483647.0))
            f = 2147483647.0;
        return uint64_t(f * 4294967296.0) / uint64_t(rate);
    }
    // Amiga: 14317056 / period Hz, as one exact division of the 32.32 numerator.
    int64_t period = int64_t(ch->period) + ch->periodOffset;
    if (period <= 0 || int64_t(14317056) < 100 * period)
        return floorStep;
    return (uint64_t(14317056) << 32) / (uint64_t(period) * uint64_t(rate));
}

}  // namespace

void UpdateVoice(MusicPlayer* player, Channel* ch, Sample* smp, const Song* song)
{
    Voice* v = ch->voice;
    if (!v)
        return;
    if (!smp)
        smp = &EmptySample;

    // 1. A period sum of 0 has no frequency: keep the last one.
    if (int64_t(ch->period) + ch->periodOffset == 0)
        ch->updateFlags &= uint8_t(~UPD_FREQUENCY);

    // 2. Note start. A voice that still sounds is copied to the other voice of the pair, which
    // becomes the channel's voice; the old one plays on at gain 0 so the mixer ramps it out
    // without a click. Whatever the other voice played before is dropped.
    if (ch->updateFlags & UPD_TRIGGER) {
        if (v->sample) {
            Voice* w = PairedVoice(player, v);
            int32_t ownIndex = w->index;
            *w = *v;
            w->index = ownIndex;
            v->volume = 0;
            v->leftGain = 0;
            v->rightGain = 0;
            ch->voice = w;
            v = w;
        }
        v->sample = smp;
        uint64_t playableEnd = uint64_t(smp->loopStart) + smp->loopLength;
        if (v->startOffset < 0 || uint64_t(v->startOffset) >= playableEnd)
            v->startOffset = 0;
        v->position = uint32_t(v->startOffset);
        v->positionFraction = 0;
        v->direction = 1;
        v->startOffset = 0;
        v->currentLeft = 0;
        v->currentRight = 0;
        v->rampFramesLeft = 0;
    }

    // 3. Final volume, with the single/double precision steps that make full scale exactly 127.5,
    // kept to 1/256 of a step (MAX_FINAL_VOLUME = 32640) instead of truncated to 0..127.
    if (ch->updateFlags & UPD_VOLUME) {
        // The tremor's off phase holds the channel silent whatever its volume.
        float a = ch->tremorMuted ? 0.0f : float(ch->volumeEnvelopeOutput);
        float b = float(double(ch->volume + ch->tremoloOffset) * a);
        float c = float(double(ch->fadeoutVolume) * b);
        double product = double(song->globalVolume) * c * 255.0 / 134217728.0;  // x 256 / 2^35
        // Values outside the model's ranges (a module's sample volume above 64, say) must not
        // drive the gains past what the mixer expects.
        int32_t vol = product <= 0.0 ? 0 : product >= MAX_FINAL_VOLUME ? MAX_FINAL_VOLUME : int32_t(product);
        v->volume = vol;
        v->leftGain = vol * (255 - v->panning) / 255;
        v->rightGain = vol * v->panning / 255;
    }

    // 4. Final panning: the envelope swings it around the channel's panning, less near the edges.
    if (ch->updateFlags & UPD_PANNING) {
        int64_t distance = ch->panning - int64_t(128);
        if (distance < 0)
            distance = -distance;
        int64_t pan = (int64_t(ch->panningEnvelopeOutput) - 32) * ((128 - distance) / 32) + ch->panning;
        if (pan < 0)
            pan = 0;
        if (pan > 255)
            pan = 255;
        v->panning = int32_t(pan);
        v->leftGain = (255 - v->panning) * v->volume / 255;
        v->rightGain = v->panning * v->volume / 255;
    }

    // 5. Frequency and the 32.32 step per output frame.
    if (ch->updateFlags & UPD_FREQUENCY) {
        int64_t rate = player->SampleRate > 0 ? player->SampleRate : 44100;
        uint64_t step = ChannelStep(player, ch, song, rate);
        v->step = int32_t(step >> 32);
        v->stepFraction = uint32_t(step);
    }

    // 6. Rewind of the voice the channel plays on now.
    if (ch->updateFlags & UPD_REWIND) {
        v->position = 0;
        v->positionFraction = 0;
        v->startOffset = 0;
    }
}
