// xm_loader.cpp - the XM module loader: header, order table, patterns, instruments, samples.
//
// The module is outside input. Every read is checked for the bytes it asked for, every seek for
// the end of the stream, and every count against the limits of the song model before anything is
// allocated; all failures go through Fail() with a short reason. Values that the replay indexes
// with but that a sloppy tracker may leave out of range are clamped instead (see xm_loader.h).
//
// Threads: LoadSong/ParseModule on the thread that owns the player (the reason goes into its
// LoadFailureReason); FreeSong on the user-interface thread. Owns: the Song and everything hung
// from it.
//
// Index:
//   [SECTION] Reading through the stream
//   [SECTION] Module header and patterns
//   [SECTION] Instruments and samples
//   [SECTION] LoadSong / FreeSong
#include "music/xm_loader.h"

#include <cstdlib>
#include <cstring>

#include "music/module_stream.h"
#include "music/music_player.h"
#include "music/sound_output.h"

namespace {

constexpr int MAX_PATTERNS    = 256;  // orders are bytes: pattern numbers above 255 never play
constexpr int MAX_INSTRUMENTS = 256;  // cells name instruments 1..128; more would only cost memory
constexpr int HEADER_FIELDS   = 60;   // offset of the header size; the header's size counts from here
constexpr int EMPTY_PATTERN_ROWS = 64;

//-----------------------------------------------------------------------------
// [SECTION] Reading through the stream
//-----------------------------------------------------------------------------

struct Reader {
    Stream*     stream;
    int64_t     size;         // bytes the stream holds; bounds every seek and allocation
    int64_t     sampleBytes;  // sample data bytes claimed by the headers read so far
    const char* failure;      // first reason of failure, null while all is well
};

bool Fail(Reader& r, const char* why)
{
    if (!r.failure)
        r.failure = why;
    return false;
}

int64_t Position(Reader& r)
{
    return StreamTell(r.stream);
}

int64_t Remaining(Reader& r)
{
    return r.size - Position(r);
}

// A read that delivers fewer bytes than asked means the module was cut short: zeros would load
// as silence or as wrong counts, so the load fails instead.
bool ReadBytes(Reader& r, void* out, int64_t count)
{
    if (count == 0)
        return true;
    if (count < 0 || count > Remaining(r))
        return Fail(r, "the module ends early");
    if (StreamRead(out, int32_t(count), r.stream) != int32_t(count))
        return Fail(r, "the module ends early");
    return true;
}

bool ReadU8(Reader& r, uint8_t* value)
{
    return ReadBytes(r, value, 1);
}

bool ReadU16(Reader& r, uint16_t* value)
{
    uint8_t b[2];
    if (!ReadBytes(r, b, 2))
        return false;
    *value = uint16_t(b[0] | b[1] << 8);
    return true;
}

bool ReadU32(Reader& r, uint32_t* value)
{
    uint8_t b[4];
    if (!ReadBytes(r, b, 4))
        return false;
    *value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool SeekTo(Reader& r, int64_t position, const char* why)
{
    if (position < 0 || position > r.size)
        return Fail(r, why);
    StreamSeek(r.stream, int32_t(position), STREAM_FROM_START);
    return true;
}

bool Skip(Reader& r, int64_t count)
{
    return SeekTo(r, Position(r) + count, "the module ends early");
}

// The callbacks have no size query, but every set can seek to its end and tell.
int64_t StreamSize(Stream* stream)
{
    StreamSeek(stream, 0, STREAM_FROM_END);
    int64_t size = StreamTell(stream);
    StreamSeek(stream, 0, STREAM_FROM_START);
    return size < 0 ? 0 : size;
}

template <typename T>
T* AllocateZeroed(Reader& r, int64_t count)
{
    if (count <= 0)
        return nullptr;
    T* block = static_cast<T*>(std::calloc(size_t(count), sizeof(T)));
    if (!block)
        Fail(r, "out of memory");
    return block;
}

//-----------------------------------------------------------------------------
// [SECTION] Module header and patterns
//-----------------------------------------------------------------------------

struct ModuleHeader {
    uint32_t headerSize;
    uint16_t songLength, restartPosition, channelCount, patternCount, instrumentCount;
    uint16_t flags, speed, bpm;
};

bool ReadModuleHeader(Song* song, Reader& r, ModuleHeader* h)
{
    if (!SeekTo(r, HEADER_FIELDS, "the module ends early"))
        return false;
    if (!ReadU32(r, &h->headerSize) || !ReadU16(r, &h->songLength) ||
        !ReadU16(r, &h->restartPosition) || !ReadU16(r, &h->channelCount) ||
        !ReadU16(r, &h->patternCount) || !ReadU16(r, &h->instrumentCount) ||
        !ReadU16(r, &h->flags) || !ReadU16(r, &h->speed) || !ReadU16(r, &h->bpm) ||
        !ReadBytes(r, song->orders, MAX_ORDERS))
        return false;

    if (h->channelCount == 0)                return Fail(r, "the module has no channels");
    if (h->channelCount > MAX_CHANNELS)      return Fail(r, "the module has more than 32 channels");
    if (h->patternCount > MAX_PATTERNS)      return Fail(r, "the module has more than 256 patterns");
    if (h->instrumentCount > MAX_INSTRUMENTS) return Fail(r, "the module has more than 256 instruments");

    // The restart position must name an order in use. A song length of 0 is kept: the replay
    // plays such a song as silence.
    uint16_t length = h->songLength;
    if (length > MAX_ORDERS)
        length = MAX_ORDERS;
    song->songLength      = int16_t(length);
    song->restartPosition = int16_t(h->restartPosition < length ? h->restartPosition : 0);
    song->channelCount    = int16_t(h->channelCount);
    song->flags           = h->flags;
    song->defaultSpeed    = int16_t(h->speed);
    song->defaultBpm      = int16_t(h->bpm);
    return SeekTo(r, HEADER_FIELDS + int64_t(h->headerSize), "the header size points past the end");
}

bool DecodePattern(Reader& r, PatternCell* cells, int64_t cellCount)
{
    for (int64_t i = 0; i < cellCount; i++) {
        PatternCell& cell = cells[i];
        uint8_t b;
        if (!ReadU8(r, &b))
            return false;
        if (b & 0x80) {
            if ((b & 0x01) && !ReadU8(r, &cell.note))       return false;
            if ((b & 0x02) && !ReadU8(r, &cell.instrument)) return false;
            if ((b & 0x04) && !ReadU8(r, &cell.volume))     return false;
            if ((b & 0x08) && !ReadU8(r, &cell.effect))     return false;
            if ((b & 0x10) && !ReadU8(r, &cell.param))      return false;
        } else {
            uint8_t rest[4];  // instrument, volume, effect, param
            if (!ReadBytes(r, rest, sizeof rest))
                return false;
            cell.note = b;
            cell.instrument = rest[0];
            cell.volume = rest[1];
            cell.effect = rest[2];
            cell.param = rest[3];
        }
        if (cell.note == 97)
            cell.note = 255;  // key-off
        else if (cell.note > 97 && cell.note != 255)
            cell.note = 0;    // no such note: it would index past the 96 entries of sampleMap
        if (cell.instrument > 128)
            cell.instrument = 0;
    }
    return true;
}

bool ReadPatterns(Song* song, Reader& r, const ModuleHeader& h)
{
    int32_t used = 0;
    for (int i = 0; i < song->songLength; i++)
        if (song->orders[i] + 1 > used)
            used = song->orders[i] + 1;
    int32_t slots = used > h.patternCount ? used : h.patternCount;
    if (slots < 1)
        slots = 1;   // there is always a pattern 0 for an order position to select

    Pattern* patterns = AllocateZeroed<Pattern>(r, slots);
    if (!patterns)
        return false;
    song->patterns     = patterns;
    song->patternSlots = slots;
    song->patternCount = used;

    const int64_t channels = song->channelCount;
    for (int p = 0; p < h.patternCount; p++) {
        uint32_t headerLength;
        uint8_t packing;
        uint16_t rows, packedSize;
        if (!ReadU32(r, &headerLength) || !ReadU8(r, &packing) || !ReadU16(r, &rows) ||
            !ReadU16(r, &packedSize))
            return false;
        if (rows == 0 || rows > MAX_PATTERN_ROWS)
            return Fail(r, "a pattern has 0 or more than 256 rows");
        int64_t cellCount = rows * channels;
        // Every stored cell takes at least one byte, so a pattern can never claim more cells
        // than the bytes left in the module.
        if (packedSize != 0 && cellCount > Remaining(r))
            return Fail(r, "the module ends early");
        patterns[p].cells = AllocateZeroed<PatternCell>(r, cellCount);
        if (!patterns[p].cells)
            return false;
        patterns[p].rows = rows;
        if (packedSize != 0 && !DecodePattern(r, patterns[p].cells, cellCount))
            return false;
    }
    // Patterns that the order table names but the module does not store (and the pattern 0 every
    // song has) play as empty rows.
    for (int p = h.patternCount; p < slots; p++) {
        patterns[p].cells = AllocateZeroed<PatternCell>(r, EMPTY_PATTERN_ROWS * channels);
        if (!patterns[p].cells)
            return false;
        patterns[p].rows = EMPTY_PATTERN_ROWS;
    }
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Instruments and samples
//-----------------------------------------------------------------------------

bool ReadEnvelope(Reader& r, EnvelopePoint* points)
{
    for (int i = 0; i < ENVELOPE_STORED_POINTS; i++)
        if (!ReadU16(r, &points[i].tick) || !ReadU16(r, &points[i].value))
            return false;
    return true;
}

// The envelope stepper indexes points up to its count and its sustain/loop indexes, holds the
// value in 16.16 fixed point, and walks ticks forward until it meets the next point's tick. So
// the count must fit the points, the indexes must lie below the count, values must stay in 0..64
// and ticks must not go backwards (a point behind the clock would never be reached).
void SanitiseEnvelope(EnvelopePoint* points, uint8_t* count, uint8_t* type, uint8_t* sustain,
                      uint8_t* loopStart, uint8_t* loopEnd)
{
    if (*count > ENVELOPE_STORED_POINTS)
        *count = ENVELOPE_STORED_POINTS;
    if (*count < 2)
        *type = 0;
    uint8_t last = *count > 0 ? uint8_t(*count - 1) : 0;
    if (*sustain > last)   *sustain = last;
    if (*loopStart > last) *loopStart = last;
    if (*loopEnd > last)   *loopEnd = last;
    for (int i = 0; i < *count; i++) {
        if (points[i].value > 64)
            points[i].value = 64;
        if (i > 0 && points[i].tick < points[i - 1].tick)
            points[i].tick = points[i - 1].tick;
    }
}

// Values the sample's buffers hold before their padding: the sample, or for a ping-pong loop its
// start and the loop written out both ways when that is longer.
int64_t StoredLength(const Sample* smp)
{
    int64_t written = smp->loopType == 4 ? int64_t(smp->loopStart) + 2 * int64_t(smp->loopLength) : 0;
    return written > int64_t(smp->length) ? written : int64_t(smp->length);
}

bool ReadSampleHeader(Reader& r, Sample* smp)
{
    uint8_t type, panning, skipped[23];
    if (!ReadU32(r, &smp->length) || !ReadU32(r, &smp->loopStart) ||
        !ReadU32(r, &smp->loopLength) || !ReadU8(r, &smp->volume) ||
        !ReadBytes(r, &smp->finetune, 1) || !ReadU8(r, &type) || !ReadU8(r, &panning) ||
        !ReadBytes(r, &smp->relativeNote, 1) || !ReadBytes(r, skipped, sizeof skipped))
        return false;

    smp->loopType = 1;
    smp->bits = 8;
    if (type & 0x01) smp->loopType = 2;
    if (type & 0x02) smp->loopType = 4;  // both loop bits: ping-pong
    if (type & 0x10) smp->bits = 16;
    if (smp->loopType == 1) {
        smp->loopStart = 0;
        smp->loopLength = smp->length;
    }
    if (smp->bits == 16) {  // the module counts bytes; from here on we count 16-bit values
        smp->length /= 2;
        smp->loopStart /= 2;
        smp->loopLength /= 2;
    }
    if (smp->loopLength == 0) {
        smp->loopStart = 0;
        smp->loopLength = smp->length;
        smp->loopType = 1;
    }
    // A loop must end inside the data: the mixer plays up to the loop end and reads the guard
    // value right after it.
    if (smp->loopType != 1) {
        if (smp->loopStart >= smp->length) {
            smp->loopStart = 0;
            smp->loopLength = smp->length;
            smp->loopType = 1;
        } else if (uint64_t(smp->loopStart) + smp->loopLength > smp->length) {
            smp->loopLength = smp->length - smp->loopStart;
        }
    }
    if (smp->volume > 64)
        smp->volume = 64;
    smp->panning = panning;

    // Sample data of different samples never shares bytes, so all of it together cannot be
    // larger than the module; this bounds the buffers below by the module's size.
    int64_t byteCount = int64_t(smp->bits) * smp->length / 8;
    r.sampleBytes += byteCount;
    if (r.sampleBytes > r.size)
        return Fail(r, "the sample data is larger than the module");
    if (smp->length > 0) {
        smp->data = AllocateZeroed<int16_t>(r, StoredLength(smp) + SAMPLE_PADDING);
        if (!smp->data)
            return false;
    }
    return true;
}

bool ReadSampleData(Song* song, Reader& r, Sample* smp, int instrumentIndex, int sampleIndex)
{
    const int64_t length = smp->length;
    const int64_t byteCount = int64_t(smp->bits) * length / 8;
    if (length == 0)
        return true;
    unsigned char* raw = AllocateZeroed<unsigned char>(r, (length + SAMPLE_PADDING) * 2);
    if (!raw)
        return false;
    bool ok;
    if (song->sampleLoader) {
        song->sampleLoader(raw, int(byteCount), smp->bits, instrumentIndex, sampleIndex);
        ok = Skip(r, byteCount);
    } else {
        ok = ReadBytes(r, raw, byteCount);
    }
    if (ok) {
        int16_t* data = smp->data;
        if (smp->bits == 8) {
            for (int64_t k = 0; k < length; k++)
                data[k] = int16_t(uint16_t(raw[k] << 8));
        } else if (song->sampleLoader) {
            std::memcpy(data, raw, size_t(length) * 2);  // native PCM from the sample loader
        } else {
            for (int64_t k = 0; k < length; k++)
                data[k] = int16_t(uint16_t(raw[2 * k] | raw[2 * k + 1] << 8));
        }
        smp->bits = 16;
        if (!song->sampleLoader) {  // undo the module's delta coding, modulo 2^16
            uint16_t previous = 0;
            for (int64_t k = 0; k < length; k++) {
                previous = uint16_t(previous + uint16_t(data[k]));
                data[k] = int16_t(previous);
            }
        }
        // The guard value the mixer's interpolation reads after the loop end. A ping-pong loop
        // is written out: its values again, last to first, after its end (the first of them is
        // the last loop value, the guard it always had), then the guard of a forward loop. Played
        // forward, every frame interpolates between the two values the tracker's backward pass
        // does; reflecting the position in place read the neighbour on the wrong side on the way
        // back (the ping-pong test module's two channels, one a forward write-out of the other's
        // loop, inverted, then cancelled only to -41.6 dB instead of to their 1/128 difference).
        uint32_t end = smp->loopStart + smp->loopLength;
        if (smp->loopType == 4) {
            for (uint32_t k = 0; k < smp->loopLength; k++)
                data[end + k] = data[end - 1 - k];
            data[end + smp->loopLength] = data[smp->loopStart];
            smp->pingPongWritten = 1;
        } else if (smp->loopType == 2) {
            data[end] = data[smp->loopStart];
        }
        // The mixer's copy, padding and guard included; the sample is final from here on.
        const int64_t stored = StoredLength(smp);
        smp->mixValues = AllocateZeroed<float>(r, stored + SAMPLE_PADDING);
        if (!smp->mixValues)
            ok = false;
        for (int64_t k = 0; ok && k < stored + SAMPLE_PADDING; k++)
            smp->mixValues[k] = float(data[k]);
    }
    std::free(raw);
    return ok;
}

bool ReadInstrument(Song* song, Reader& r, int index)
{
    Instrument& ins = song->instruments[index];
    int64_t start = Position(r);
    uint32_t headerSize;
    uint8_t skipped[23];
    uint16_t sampleCount;
    if (!ReadU32(r, &headerSize) || !ReadBytes(r, skipped, sizeof skipped) ||
        !ReadU16(r, &sampleCount))
        return false;
    // Other trackers write more than the 16 samples of the format's own tracker; the keymap
    // names a sample by a byte, so no more than 256 can ever play.
    if (sampleCount > INSTRUMENT_SAMPLES)
        return Fail(r, "an instrument has more than 256 samples");
    ins.sampleCount = sampleCount;

    if (sampleCount == 0) {
        for (Sample*& slot : ins.samples)
            slot = &EmptySample;
        return SeekTo(r, start + headerSize, "an instrument header size points past the end");
    }

    uint32_t sampleHeaderSize;
    uint8_t fields[14];
    if (!ReadU32(r, &sampleHeaderSize) || !ReadBytes(r, ins.sampleMap, INSTRUMENT_NOTES) ||
        !ReadEnvelope(r, ins.volumeEnvelope) || !ReadEnvelope(r, ins.panningEnvelope) ||
        !ReadBytes(r, fields, sizeof fields) || !ReadU16(r, &ins.fadeout))
        return false;
    ins.volumePointCount    = fields[0];
    ins.panningPointCount   = fields[1];
    ins.volumeSustainPoint  = fields[2];
    ins.volumeLoopStart     = fields[3];
    ins.volumeLoopEnd       = fields[4];
    ins.panningSustainPoint = fields[5];
    ins.panningLoopStart    = fields[6];
    ins.panningLoopEnd      = fields[7];
    ins.volumeType          = fields[8];
    ins.panningType         = fields[9];
    ins.vibratoType         = fields[10];
    ins.vibratoSweep        = fields[11];
    ins.vibratoDepth        = fields[12];
    ins.vibratoRate         = fields[13];
    ins.fadeout = uint16_t(ins.fadeout * 2);
    SanitiseEnvelope(ins.volumeEnvelope, &ins.volumePointCount, &ins.volumeType,
                     &ins.volumeSustainPoint, &ins.volumeLoopStart, &ins.volumeLoopEnd);
    SanitiseEnvelope(ins.panningEnvelope, &ins.panningPointCount, &ins.panningType,
                     &ins.panningSustainPoint, &ins.panningLoopStart, &ins.panningLoopEnd);

    if (!SeekTo(r, start + headerSize, "an instrument header size points past the end"))
        return false;
    for (int s = 0; s < sampleCount; s++) {
        ins.samples[s] = AllocateZeroed<Sample>(r, 1);
        if (!ins.samples[s] || !ReadSampleHeader(r, ins.samples[s]))
            return false;
    }
    for (int s = sampleCount; s < INSTRUMENT_SAMPLES; s++)
        ins.samples[s] = &EmptySample;
    for (int s = 0; s < sampleCount; s++)
        if (!ReadSampleData(song, r, ins.samples[s], index, s))
            return false;
    return true;
}

bool ParseAll(Song* song, Reader& r)
{
    static const char Id[] = "Extended Module: ";
    char id[17];
    if (!SeekTo(r, 0, "not an XM module") || r.size < int64_t(sizeof id) ||
        StreamRead(id, sizeof id, r.stream) != int32_t(sizeof id) ||
        std::memcmp(id, Id, sizeof id) != 0)
        return Fail(r, "not an XM module");
    song->tickHandler = TickHandler;
    song->initialGlobalVolume = 64;

    ModuleHeader h;
    if (!ReadModuleHeader(song, r, &h) || !ReadPatterns(song, r, h))
        return false;
    if (h.instrumentCount > 0) {
        song->instruments = AllocateZeroed<Instrument>(r, h.instrumentCount);
        if (!song->instruments)
            return false;
        song->instrumentCount = int16_t(h.instrumentCount);
    }
    for (int i = 0; i < h.instrumentCount; i++)
        if (!ReadInstrument(song, r, i))
            return false;
    return true;
}

// Frees what a Song owns and the Song. Every count walked here is set only once its array
// exists, and unread entries are null, so a half-built Song is freed as safely as a whole one.
void ReleaseSong(Song* song)
{
    for (int i = 0; song->instruments && i < song->instrumentCount; i++) {
        Instrument& ins = song->instruments[i];
        for (int s = 0; s < ins.sampleCount && s < INSTRUMENT_SAMPLES; s++) {
            Sample* smp = ins.samples[s];
            if (!smp || smp == &EmptySample)
                continue;
            std::free(smp->data);
            std::free(smp->mixValues);
            std::free(smp);
        }
    }
    std::free(song->instruments);
    for (int p = 0; song->patterns && p < song->patternSlots; p++)
        std::free(song->patterns[p].cells);
    std::free(song->patterns);
    std::free(song);
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] LoadSong / FreeSong
//-----------------------------------------------------------------------------

bool ParseModule(Song* song, Stream* stream, const char** failureReason)
{
    Reader r = {stream, StreamSize(stream), 0, nullptr};
    bool ok = song && stream && ParseAll(song, r);
    if (failureReason)
        *failureReason = ok ? nullptr : (r.failure ? r.failure : "no module to read");
    return ok;
}

Song* LoadSong(MusicPlayer* player, int id, SampleLoader* sampleLoader)
{
    Song* song = static_cast<Song*>(std::calloc(1, sizeof(Song)));
    if (!song) {
        player->LoadFailureReason = "out of memory";
        return nullptr;
    }
    Stream* stream = StreamOpen(player, id);
    if (!stream) {
        std::free(song);
        player->LoadFailureReason = "the module cannot be opened";
        return nullptr;
    }
    song->sampleLoader = sampleLoader;
    bool ok = ParseModule(song, stream, &player->LoadFailureReason);
    StreamClose(stream);
    if (!ok) {
        // This Song was never played: free it without stopping whatever song is playing now.
        ReleaseSong(song);
        return nullptr;
    }
    return song;
}

bool FreeSong(MusicPlayer* player, Song* song)
{
    if (!song)
        return false;
    Stop(player, song);   // ends the player thread (waiting out a fill in progress) before anything goes
    ReleaseSong(song);
    return true;
}
