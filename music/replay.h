// replay.h - the replay engine: tick sequencing and rows (replay_row.cpp), the effects of the
// other ticks with periods, vibrato, tremolo, tremor, automatic vibrato and envelopes
// (replay_tick.cpp), and the hand-over of each channel's state to its mixer voice
// (voice_update.cpp).
//
// Threads: everything here runs on the player thread inside FillBlock (or on the caller of an
// offline render or a test), one tick at a time; nothing locks. SetTempo is also called by Play
// before the player thread starts.
// Owns: nothing. The operations that need more than a Song and a Channel take the MusicPlayer
// (music_player.h) first: its ChannelTable, VoiceTable, SampleRate, LastTick (where the last tick
// played) and the optional trace hook.
#pragma once

#include <cstdint>

struct Channel;
struct EnvelopePoint;
struct MusicPlayer;
struct Instrument;
struct PatternCell;
struct Sample;
struct Song;

// [SECTION] Row processing (replay_row.cpp)

// One tick of the song on the player's channels: ProcessRow on the first tick of a row,
// ProcessTickEffects on the others, then the tick count moves on. Declared in song.h too, where
// the loader stores it in the Song.
void TickHandler(MusicPlayer* player, Song* song);

// The first tick of a row: notes, instruments, volume column and first-tick effects per channel.
void ProcessRow(MusicPlayer* player, Song* song);

// Stores bpm and sets samplesPerTick from the player's SampleRate (always at least 1 frame).
void SetTempo(const MusicPlayer* player, Song* song, int32_t bpm);

// The first-tick meaning of a volume column byte v.
void VolumeColumnRow(Channel* ch, uint8_t v);

// Volume and panning from smp, envelopes, fade-out, automatic vibrato and tremor restarted.
void ResetChannelForInstrument(Channel* ch, const Sample* smp);

// A key-off (the key-off note, K00 on the first tick, Kxx on tick xx): releases the envelopes and
// starts the fade-out; an instrument without a volume envelope has its volume set to 0 once.
void KeyOffChannel(Channel* ch, const Instrument* ins);

// Where the last tick played: its order position, the pattern and row whose cells it read, and its
// tick within the row. The other ticks of a row read the cells the row's first tick read, even
// when a pattern loop moved the song's row meanwhile. pattern is -1 when no cells were read.
// Kept in the player's LastTick.
struct TickPosition {
    int32_t orderPosition;  // order position of the row
    int32_t pattern;        // pattern number whose cells the row reads, -1 = none
    int32_t row;            // row within that pattern
    int32_t tick;           // tick within the row, 0 = first
};

// [SECTION] Shared by the replay's files

// The instrument and sample a channel plays: its instrument number and note through the
// instrument's sampleMap. Numbers outside the song give EmptyInstrument and EmptySample.
void SelectChannelSample(const Song* song, const Channel* ch, const Instrument** ins, Sample** smp);

// Pattern number that an order position plays, or -1 when the song has none to play there.
int32_t OrderPattern(const Song* song, int32_t orderPosition);

// The cells of one row (channelCount of them), or null when the pattern or row does not exist.
const PatternCell* RowCells(const Song* song, int32_t pattern, int32_t row);

// The channel's volume moved by delta: a slide up stops at 64, a slide down at 0 (every volume
// slide and fine slide of the effect and volume columns).
void SlideVolume(Channel* ch, int32_t delta);

// value + delta, held within +-2^30. Periods and the volume column's panning slides have no limit
// of their own; a slide left running for hours must not overflow (2^30 is far past anything that
// can be heard: the frequency bottoms out at 100 Hz and the panning is clamped for the voice).
inline int32_t SlideBy(int32_t value, int32_t delta)
{
    int64_t v = int64_t(value) + delta;
    const int64_t limit = int64_t(1) << 30;
    return int32_t(v > limit ? limit : v < -limit ? -limit : v);
}

// Channels of the song that the replay walks: channelCount, kept inside ChannelTable.
int32_t ReplayChannelCount(const Song* song);

// [SECTION] Trace (tests and tools; one null test per tick when unused)

// Called at the end of every tick of the player, after every channel has been handed to its voice.
typedef void ReplayTraceFunction(const MusicPlayer* player, const Song* song, const TickPosition& where,
                                 void* user);
// null switches the player's trace off.
void SetReplayTrace(MusicPlayer* player, ReplayTraceFunction* function, void* user);

// One text line (no newline) with the state of the player's channel c after the tick `where`:
// "order row tick channel note period volume panning voice ..." (see replay_row.cpp).
// Returns the length written (at most size - 1), as snprintf does.
int FormatChannelTrace(const MusicPlayer* player, char* out, int size, const Song* song,
                       const TickPosition& where, int channel);

// [SECTION] Tick effects and envelopes (replay_tick.cpp)

// Every tick of a row but the first.
void ProcessTickEffects(MusicPlayer* player, Song* song);

// Amiga period of a 0-based note (any integer) with a finetune of -128..127.
int32_t AmigaPeriod(int32_t note, int32_t finetune);

void TonePortamento(Channel* ch);  // period towards portaTarget by 4 x portaSpeed
void Vibrato(Channel* ch);         // periodOffset from the vibrato position; does not advance it
void Tremolo(Channel* ch);         // tremoloOffset from the tremolo position; advances it
void Tremor(Channel* ch);          // the on and off phases of Txy, on the ticks after the first
// One tick of Rxy: counts towards the interval and, when it is reached, changes the volume (the
// volume column's volume or panning, if any, wins) and restarts the note.
void MultiRetrigger(Channel* ch, uint8_t volumeColumn);
void AutoVibrato(Channel* ch, const Instrument* ins);  // the instrument's vibrato, every tick

// The six Channel fields of one envelope, as EnvelopeStep walks them.
struct EnvelopeState {
    int32_t* tick;    // position on the time axis, in ticks
    int32_t* point;   // index of the next point to reach
    int32_t* value;   // 16.16 fixed point
    int32_t* output;  // value >> 16
    int32_t* slope;   // 16.16 fixed point per tick
    uint8_t* done;    // the last point is reached
    uint8_t* sustainHeld;  // set once held at the sustain point; then a key-off does not release
                           // it (the panning envelope, as the tracker plays it); null: released
};

// One instrument envelope as EnvelopeStep reads it.
struct EnvelopeShape {
    const EnvelopePoint* points;  // 20 slots
    int32_t pointCount;           // points in use, taken as at most 12
    uint8_t type;                 // bit 0 on, bit 1 sustain, bit 2 loop
    uint8_t sustainPoint;
    uint8_t loopStart;
    uint8_t loopEnd;
};

EnvelopeState VolumeEnvelopeState(Channel* ch);
EnvelopeState PanningEnvelopeState(Channel* ch);
EnvelopeShape VolumeEnvelopeShape(const Instrument* ins);
EnvelopeShape PanningEnvelopeShape(const Instrument* ins);

// Moves one envelope on by one tick; flagBit (UPD_VOLUME or UPD_PANNING) goes into updateFlags.
void EnvelopeStep(Channel* ch, const EnvelopeState& state, const EnvelopeShape& shape, uint8_t flagBit);

// [SECTION] Voice update (voice_update.cpp)

// Pushes what the channel's updateFlags name into its voice: note start with the hand-over to the
// other voice of the pair, final volume and gains, panning, frequency and step, rewind.
// The pair is taken from the player's VoiceTable, the step from its SampleRate.
void UpdateVoice(MusicPlayer* player, Channel* ch, Sample* smp, const Song* song);
