// song.h - the records of one loaded XM module and of its replay.
//
// Plain data only. The loader (xm_loader.cpp) builds a Song with its patterns, instruments and
// samples; the replay (replay_*.cpp) advances the Song's playing state and the ChannelTable once
// per tick; UpdateVoice pushes each channel into the mixer's Voice records; the block fill and the
// mixer read only the voices plus samplesPerTick, tickSamplesLeft and tickHandler of the Song.
//
// Threads: while a song plays, only the player thread touches the playing state, the channels and
// the voices; the control thread touches them only in Play, Stop and FreeSong, with the player
// thread stopped. Nothing here is atomic.
//
// Ownership: a Song owns its Pattern array, every Pattern's cells, its Instrument array, and every
// Instrument's first sampleCount Sample records with their data. The channels (ChannelTable) are
// fields of the MusicPlayer that plays the song (music_player.h). EmptySample and EmptyInstrument
// are shared, all-zero, never written and never freed.
#pragma once

#include <cstdint>

struct MusicPlayer;  // the player's whole state (music_player.h)
struct Voice;        // the mixer's per-voice state (mixer.h)
struct Song;

// Sizes every index the replay takes is checked against.
constexpr int MAX_CHANNELS           = 32;   // tracks of a module; the size of ChannelTable
constexpr int MAX_ORDERS             = 256;  // entries of Song::orders
constexpr int MAX_PATTERN_ROWS       = 256;  // rows of one pattern the loader accepts
constexpr int INSTRUMENT_SAMPLES     = 256;  // sample slots of an instrument: all its keymap's byte can name
constexpr int INSTRUMENT_NOTES       = 96;   // entries of Instrument::sampleMap
constexpr int ENVELOPE_SLOTS         = 20;   // EnvelopePoint records per envelope
constexpr int ENVELOPE_STORED_POINTS = 12;   // envelope points a module can give
constexpr int SAMPLE_PADDING         = 8;    // zero values allocated after every sample's data

// Song::flags
constexpr uint16_t LINEAR_FREQUENCIES = 1;   // set: linear frequency table; clear: Amiga periods

// Channel::updateFlags: what UpdateVoice pushes into the voice at the end of this tick.
constexpr uint8_t UPD_FREQUENCY = 1;
constexpr uint8_t UPD_VOLUME    = 2;
constexpr uint8_t UPD_PANNING   = 4;
constexpr uint8_t UPD_TRIGGER   = 8;    // start the sample
constexpr uint8_t UPD_REWIND    = 32;   // back to sample position 0

// Optional source of sample data given to LoadSong. It fills buffer with byteCount bytes of plain
// (not delta-coded) signed PCM, 8 or 16 bits as bits says; the module's own sample bytes are then
// skipped. instrumentIndex and sampleIndex are 0-based.
typedef void SampleLoader(void* buffer, int byteCount, int bits, int instrumentIndex, int sampleIndex);

// The replay's per-tick entry, stored in Song::tickHandler by the loader (defined by the replay).
// It advances song with the channels and voices of player.
typedef void SongTickFunction(MusicPlayer* player, Song* song);
void TickHandler(MusicPlayer* player, Song* song);

// One pattern cell, 5 bytes.
struct PatternCell {
    uint8_t note;        // 0 = none; 1..96 semitones, 1 the lowest; 255 = key-off (the module's 97)
    uint8_t instrument;  // 0 = none; 1..128 instrument number
    uint8_t volume;      // volume column byte as stored in the module
    uint8_t effect;      // effect number 0..35 (0 with param 0 = no effect)
    uint8_t param;       // effect parameter
};

struct Pattern {
    int32_t      rows;   // number of rows, 1..256 (64 for the empty patterns the loader adds)
    PatternCell* cells;  // rows x channelCount cells, row-major (row r, channel c at r*channelCount+c); owned
};

struct EnvelopePoint {
    uint16_t tick;   // position on the envelope's time axis, in ticks
    uint16_t value;  // 0..64
};

struct Sample {
    int16_t* data;          // length + 8 values (zero past the sample, guard after the loop; a ping-pong loop
                            // written out may need more, see pingPongWritten); null when length is 0
    float*   mixValues;     // data as floats, as many values, made by the loader for the
                            // mixer (it saves two conversions per frame); null = the mixer reads data
    uint32_t length;        // in sample values
    uint32_t loopStart;     // in sample values; 0 without loop
    uint32_t loopLength;    // in sample values; == length without loop; loopStart + loopLength <= length
    uint8_t  volume;        // default volume 0..64
    int8_t   finetune;      // -128..127; effect E5x overwrites it
    int32_t  panning;       // default panning 0..255
    uint8_t  bits;          // 8 or 16 while loading; 16 once converted
    uint8_t  loopType;      // 1 = no loop, 2 = forward, 4 = ping-pong
    int8_t   relativeNote;  // semitones added to every note played with this sample
    uint8_t  pingPongWritten;  // 1: the loader wrote the ping-pong loop out, forward then mirrored
                               // (data holds loopStart + 2 x loopLength values, then the guard),
                               // and the mixer plays it as a forward loop of twice the length
};

struct Instrument {
    int32_t       sampleCount;                      // 0..256 (the tracker itself writes at most 16)
    Sample*       samples[INSTRUMENT_SAMPLES];      // 0..sampleCount-1 owned; the rest point to EmptySample
    uint8_t       sampleMap[INSTRUMENT_NOTES];      // sample index per note 0..95; sampleCount or more = EmptySample
    EnvelopePoint volumeEnvelope[ENVELOPE_SLOTS];   // first 12 from the module, the rest zero
    EnvelopePoint panningEnvelope[ENVELOPE_SLOTS];  // likewise
    uint8_t       volumePointCount;                 // points in use, 0..12
    uint8_t       panningPointCount;                // points in use, 0..12
    uint8_t       volumeSustainPoint;               // point index, below volumePointCount when the envelope is on
    uint8_t       volumeLoopStart;                  // point index
    uint8_t       volumeLoopEnd;                    // point index
    uint8_t       panningSustainPoint;              // point index
    uint8_t       panningLoopStart;                 // point index
    uint8_t       panningLoopEnd;                   // point index
    uint8_t       volumeType;                       // bit 0 on, bit 1 sustain, bit 2 loop; 0 when fewer than 2 points
    uint8_t       panningType;                      // same bits; 0 when fewer than 2 points
    uint8_t       vibratoType;                      // automatic vibrato waveform 0..3
    uint8_t       vibratoSweep;                     // ticks to reach full depth; 0 = at once
    uint8_t       vibratoDepth;                     // automatic vibrato depth
    uint8_t       vibratoRate;                      // position step per tick (256 per cycle)
    uint16_t      fadeout;                          // fade-out per tick after key-off, already doubled
};

struct Song {
    Pattern*          patterns;                 // patternSlots records; owned
    Instrument*       instruments;              // instrumentCount records; owned
    int32_t           tickSamplesLeft;          // output frames before the next tick; 0 at play start
    int32_t           samplesPerTick;           // output frames per tick, set by SetTempo
    int16_t           songLength;               // entries of orders in use, 0..256
    int16_t           restartPosition;          // order position after the last one, below songLength (or 0)
    int16_t           channelCount;             // tracks, 1..32
    int32_t           patternCount;             // 1 + highest pattern number in orders[0..songLength-1]
    int32_t           patternSlots;             // max(patternCount, stored patterns): Pattern records allocated
    int16_t           instrumentCount;          // Instrument records
    uint16_t          flags;                    // bit 0 = LINEAR_FREQUENCIES
    int16_t           defaultSpeed;             // ticks per row at play start
    int16_t           defaultBpm;               // tempo at play start
    uint8_t           orders[MAX_ORDERS];       // pattern number per order position
    uint8_t           initialGlobalVolume;      // global volume at play start; 64
    int32_t           globalVolume;             // 0..64
    uint8_t           globalVolumeSlideMemory;  // last non-zero parameter of Hxy
    int32_t           tick;                     // tick within the row, 0 = first
    int32_t           speed;                    // ticks per row
    int32_t           bpm;                      // tempo
    int32_t           row;                      // current row of the current pattern
    int32_t           orderPosition;            // current index into orders
    int32_t           patternDelayTicks;        // extra ticks of the current row from EEx; 0 otherwise
    int32_t           nextRow;                  // row to take at the next row tick, -1 = none
    int32_t           nextOrder;                // order position to take at the next row tick, -1 = none
    int32_t           patternStartRow;          // row the next pattern starts at when this one ends:
                                                // 0, or the row a pattern loop last jumped to
    SongTickFunction* tickHandler;              // TickHandler; called by FillBlock when tickSamplesLeft reaches 0
    SampleLoader*     sampleLoader;             // given to LoadSong; null = sample data from the module
};

// All replay state of one track. Written by the replay only; read by UpdateVoice.
struct Channel {
    uint8_t  note;                          // last note, 0-based 0..95; indexes sampleMap
    uint8_t  updateFlags;                   // UPD_* for UpdateVoice; cleared at the start of every tick
    Voice*   voice;                         // the voice this track plays on now
    int32_t  period;                        // current period, without vibrato and arpeggio
    int32_t  volume;                        // 0..64
    int32_t  panning;                       // 0..255 as set; volume-column slides may carry it outside
    int32_t  tremoloOffset;                 // volume offset from tremolo or tremor for this tick
    int32_t  periodOffset;                  // offset from vibrato, arpeggio and auto-vibrato this tick
    int32_t  volumeEnvelopeTick;            // position on the envelope's time axis, in ticks
    int32_t  volumeEnvelopePoint;           // index of the next point to reach
    int32_t  volumeEnvelopeValue;           // current value, 16.16 fixed point
    int32_t  volumeEnvelopeOutput;          // current value 0..64; 64 after a reset
    int32_t  volumeEnvelopeSlope;           // value change per tick, 16.16 fixed point
    uint8_t  volumeEnvelopeDone;            // flag: the last point is reached
    int32_t  panningEnvelopeTick;           // as the volume envelope fields
    int32_t  panningEnvelopePoint;          //
    int32_t  panningEnvelopeValue;          // 16.16 fixed point
    int32_t  panningEnvelopeOutput;         // 0..64; 32 (centre) after a reset
    int32_t  panningEnvelopeSlope;          // 16.16 fixed point
    uint8_t  panningEnvelopeDone;           // flag
    uint8_t  panningSustainHeld;            // flag: the panning envelope sat at its sustain point
                                            // with the key held; a key-off then leaves it there
    int32_t  fadeoutVolume;                 // 65536 = full; lowered after key-off, never below 0
    int32_t  autoVibratoPosition;           // 0..255
    int32_t  autoVibratoSweep;              // ticks of auto-vibrato so far, capped at vibratoSweep
    uint8_t  keyOff;                        // flag: key-off note or effect Kxx
    uint8_t  instrument;                    // last instrument number, 0-based
    uint8_t  realNote;                      // last note + the sample's relativeNote, 0-based
    int32_t  notePeriod;                    // period of the last note; target of tone portamento
    uint8_t  lastEffect;                    // effect number of the previous row
    int32_t  sampleOffsetMemory;            // last non-zero parameter of 9xx
    uint8_t  portaDownMemory;               // effect 2
    uint8_t  portaUpMemory;                 // effect 1
    uint8_t  extraFinePortaDownMemory;      // X2y
    uint8_t  extraFinePortaUpMemory;        // X1y
    uint8_t  volumeSlideMemory;             // shared by 5, 6 and Axy
    uint8_t  panningSlideMemory;            // Pxy
    uint8_t  retrigVolumeChange;            // Rxy high nibble
    uint8_t  retrigInterval;                // Rxy low nibble
    uint8_t  retrigCounter;                 // ticks counted towards the next retrigger; runs on
                                            // across rows, 0 again at every note start
    int32_t  portaTarget;                   // period that tone portamento slides to
    uint8_t  portaSpeed;                    // tone portamento speed
    int8_t   vibratoPosition;               // -32..31
    uint8_t  vibratoSpeed;                  //
    uint8_t  vibratoDepth;                  //
    int8_t   tremoloPosition;               // -32..31
    uint8_t  tremoloSpeed;                  //
    uint8_t  tremoloDepth;                  //
    uint8_t  tremorCounter;                 // ticks left in the tremor's current phase
    uint8_t  tremorOnTicks;                 // x + 1 of Txy
    uint8_t  tremorOffTicks;                // y + 1 of Txy
    uint8_t  tremorOn;                      // flag: the tremor's current phase is the on phase
    uint8_t  tremorMuted;                   // flag: silenced by the tremor's off phase until a tremor
                                            // tick turns it on or an instrument is struck
    int32_t  loopStartRow;                  // row marked by E60
    int32_t  loopCounter;                   // remaining repetitions of E6x
    uint8_t  waveControl;                   // low nibble vibrato, high nibble tremolo: waveform bits 0-1, 4+ keeps position
    uint8_t  fineVolumeSlideMemory;         // shared by EAx and EBx
    uint8_t  finePortaUpMemory;             // E1x
    uint8_t  finePortaDownMemory;           // E2x
};

extern Sample     EmptySample;      // all zero: a voice started on it stops at once
extern Instrument EmptyInstrument;  // all zero: for instrument numbers past instrumentCount
