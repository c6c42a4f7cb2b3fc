// xmrender - renders an XM module to a WAV file (16-bit stereo, 44100 frames per second) through
// the player's own block fill, offline: no device, no thread, the same FillBlock, replay and mixer
// code the program plays with, so its output is what the program sends to the sound device.
//
//   xmrender [--seconds N | --one-pass] (MODULE | --embedded) OUT.wav
//
// --seconds N renders exactly N seconds (N may have a fraction). --one-pass (the default) stops
// where the song would start over: when the order position goes backwards (the wrap to the
// restart position, or a jump back), or a row played before is reached again other than through
// a pattern loop (E6x) and the rows that follow it. A pass is cut at 60 minutes. --embedded renders the module built into the
// program (resource 106).
//
// Single-threaded. Owns its MusicPlayer record (the offline player: no device, no thread); allocates
// the song (LoadSong), the player's ring and a buffer of WRITE_BYTES (and a block) that goes out in
// one write. Linked with the no-device wave output (platform/audio_none.cpp).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "music/file_callbacks.h"
#include "music/module_stream.h"
#include "music/music_player.h"
#include "music/replay.h"
#include "music/song.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"

namespace {

constexpr int32_t RATE = 44100;
constexpr int64_t ONE_PASS_LIMIT = (int64_t)RATE * 60 * 60;
constexpr int64_t WRITE_BYTES = 256 * 1024;  // bytes per write, at file offsets that are multiples of it
constexpr int64_t HEADER_BYTES = 44;

void Usage()
{
    std::fprintf(stderr,
                 "usage: xmrender [--seconds N | --one-pass] (MODULE | --embedded) OUT.wav\n");
}

// One-pass detection, driven by a wrapper around the song's tick entry. Ticks start at known
// frames (the first at 0, each lasting samplesPerTick), so the pass ends exactly at the first
// frame of the row tick that starts the song over.
struct PassWatch {
    int64_t nextTickFrame = 0;
    int64_t endFrame = -1;        // first frame of the tick that starts over; -1 = not yet
    bool started = false;
    int32_t lastOrder = 0;
    int32_t lastPattern = -1;
    int32_t lastRow = 0;
    std::vector<uint8_t> visited = std::vector<uint8_t>(256 * 256, 0);
} Watch;

// True when the row just left holds a pattern loop jump (E6x with x > 0) on some channel.
bool RowLoopsBack(const Song* song, int32_t pattern, int32_t row)
{
    if (pattern < 0 || pattern >= song->patternSlots || !song->patterns)
        return false;
    const Pattern& p = song->patterns[pattern];
    if (row < 0 || row >= p.rows || !p.cells)
        return false;
    for (int c = 0; c < song->channelCount; ++c) {
        const PatternCell& cell = p.cells[row * song->channelCount + c];
        if (cell.effect == 14 && (cell.param >> 4) == 6 && (cell.param & 15) != 0)
            return true;
    }
    return false;
}

void WatchedTick(MusicPlayer* player, Song* song)
{
    int64_t frame = Watch.nextTickFrame;
    TickHandler(player, song);
    Watch.nextTickFrame += song->samplesPerTick > 0 ? song->samplesPerTick : 1;
    const TickPosition& last = player->LastTick;
    if (Watch.endFrame >= 0 || last.tick != 0)
        return;
    int32_t order = last.orderPosition;
    int32_t row = last.row;
    bool inRange = order >= 0 && order < 256 && row >= 0 && row < 256;
    if (Watch.started) {
        // Rows met again in the normal flow of one order (after a pattern loop went back) or by a
        // pattern loop's own jump are part of the pass; any other way back to a row played before
        // (a jump or the wrap at the end of the order list) starts the song over.
        bool sameOrder = order == Watch.lastOrder;
        bool flowing = sameOrder && row == Watch.lastRow + 1;
        bool looping = sameOrder && RowLoopsBack(song, Watch.lastPattern, Watch.lastRow);
        bool backwards = order < Watch.lastOrder;
        bool again = inRange && Watch.visited[(size_t)order * 256 + (size_t)row] && !flowing && !looping;
        if (backwards || again) {
            Watch.endFrame = frame;
            return;
        }
    }
    if (inRange)
        Watch.visited[(size_t)order * 256 + (size_t)row] = 1;
    Watch.started = true;
    Watch.lastOrder = order;
    Watch.lastPattern = last.pattern;
    Watch.lastRow = row;
}

void PutU16(unsigned char* p, uint32_t v) { p[0] = (unsigned char)v; p[1] = (unsigned char)(v >> 8); }
void PutU32(unsigned char* p, uint32_t v) { PutU16(p, v & 0xFFFF); PutU16(p + 2, v >> 16); }

void WavHeader(unsigned char* h, uint32_t dataBytes)
{
    std::memcpy(h, "RIFF", 4);
    PutU32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutU32(h + 16, 16);
    PutU16(h + 20, 1);             // PCM
    PutU16(h + 22, 2);             // stereo
    PutU32(h + 24, RATE);
    PutU32(h + 28, RATE * 4);      // bytes per second
    PutU16(h + 32, 4);             // bytes per frame
    PutU16(h + 34, 16);            // bits per sample
    std::memcpy(h + 36, "data", 4);
    PutU32(h + 40, dataBytes);
}

// Puts count 16-bit samples in little-endian byte order, in place (nothing to do on the machines
// the program is built for).
void LittleEndian(int16_t* samples, int64_t count)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (int64_t k = 0; k < count; ++k) {
        unsigned char bytes[2];
        PutU16(bytes, (uint16_t)samples[k]);
        std::memcpy(&samples[k], bytes, 2);
    }
#else
    (void)samples;
    (void)count;
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = -1.0;
    bool embedded = false;
    const char* modulePath = nullptr;
    const char* outPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--seconds") == 0 && i + 1 < argc) {
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            if (!end || *end != 0 || !(seconds >= 0.0) || seconds > 86400.0) {
                std::fprintf(stderr, "xmrender: bad --seconds value \"%s\"\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(a, "--one-pass") == 0) {
            seconds = -1.0;
        } else if (std::strcmp(a, "--embedded") == 0) {
            embedded = true;
        } else if (a[0] == '-' && a[1] == '-') {
            Usage();
            return 2;
        } else if (!modulePath && !embedded) {
            modulePath = a;
        } else if (!outPath) {
            outPath = a;
        } else {
            Usage();
            return 2;
        }
    }
    if (!outPath || (embedded == (modulePath != nullptr))) {
        Usage();
        return 2;
    }

    MusicPlayer offline;  // the tool's own player: no device, no thread
    MusicPlayer* player = &offline;
    if (embedded) {
#if defined(KRY_HAVE_RESOURCES)
        UseEmbeddedModule(player);
#else
        std::fprintf(stderr, "xmrender: this build has no embedded resources (kry_resources)\n");
        return 1;
#endif
    } else {
        UseModuleFile(player, modulePath);
    }

    if (!OpenOffline(player, RATE)) {
        std::fprintf(stderr, "xmrender: cannot set up the block fill\n");
        return 1;
    }
    Song* song = LoadSong(player, MODULE_RESOURCE_ID, nullptr);
    if (!song) {
        std::fprintf(stderr, "xmrender: cannot load %s: %s\n", embedded ? "the embedded module" : modulePath,
                     player->LoadFailureReason ? player->LoadFailureReason : "unknown reason");
        return 1;
    }
    const bool onePass = seconds < 0.0;
    if (onePass)
        song->tickHandler = WatchedTick;
    if (!StartOffline(player, song)) {
        std::fprintf(stderr, "xmrender: out of memory\n");
        FreeSong(player, song);
        return 1;
    }

    FILE* out = std::fopen(outPath, "wb");
    if (!out) {
        std::fprintf(stderr, "xmrender: cannot write %s\n", outPath);
        EndOffline(player);
        FreeSong(player, song);
        return 1;
    }
    setvbuf(out, nullptr, _IONBF, 0);  // the pieces are written whole; a stream buffer would only copy
    unsigned char header[HEADER_BYTES];
    WavHeader(header, 0);
    bool ok = true;

    // Blocks are rendered one after another behind the header into a buffer that goes out
    // WRITE_BYTES at a time: the file is written in large pieces (a block at a time, the system's
    // per-write and per-page costs were a fifth of the whole render), each starting and ending on
    // a multiple of WRITE_BYTES in the file, so that no piece shares a page of the system's cache
    // with the next (pieces shifted by the header cost the system a sixth more), and no byte is
    // copied on the way but the part of a block left over after each piece.
    const int64_t wanted = onePass ? ONE_PASS_LIMIT : (int64_t)(seconds * RATE + 0.5);
    const int32_t blockFrames = player->BlockFrames;
    std::vector<int16_t> pending((size_t)(WRITE_BYTES + HEADER_BYTES) / 2 + (size_t)blockFrames * 2);
    std::memcpy(pending.data(), header, HEADER_BYTES);
    int64_t held = HEADER_BYTES;  // bytes in pending, not yet written
    int64_t frames = 0;           // frames rendered and kept
    bool done = wanted <= 0;
    while (ok && !done) {
        int16_t* block = pending.data() + held / 2;
        RenderBlock(player, block);
        int64_t limit = wanted;
        if (onePass && Watch.endFrame >= 0 && Watch.endFrame < limit)
            limit = Watch.endFrame;
        int64_t n = limit - frames;
        if (n > blockFrames)
            n = blockFrames;
        if (n > 0) {
            LittleEndian(block, 2 * n);
            held += 4 * n;
            frames += n;
        }
        done = frames >= limit;
        if (held >= WRITE_BYTES) {
            ok = std::fwrite(pending.data(), 1, (size_t)WRITE_BYTES, out) == (size_t)WRITE_BYTES;
            held -= WRITE_BYTES;
            std::memmove(pending.data(), pending.data() + WRITE_BYTES / 2, (size_t)held);
        }
    }
    if (ok && held > 0)
        ok = std::fwrite(pending.data(), 1, (size_t)held, out) == (size_t)held;
    const int64_t written = frames;
    if (onePass && Watch.endFrame < 0)
        std::fprintf(stderr, "xmrender: no end of the pass within 60 minutes; cut there\n");

    uint64_t dataBytes = (uint64_t)written * 4;
    if (dataBytes > 0xFFFFFFFFull - 36)
        dataBytes = 0xFFFFFFFFull - 36;
    WavHeader(header, (uint32_t)dataBytes);
    ok = ok && std::fseek(out, 0, SEEK_SET) == 0 &&
         std::fwrite(header, 1, sizeof(header), out) == sizeof(header);
    ok = (std::fclose(out) == 0) && ok;
    EndOffline(player);
    FreeSong(player, song);
    if (!ok) {
        std::fprintf(stderr, "xmrender: writing %s failed\n", outPath);
        return 1;
    }
    std::printf("%.3f s\n", (double)written / RATE);
    return 0;
}
