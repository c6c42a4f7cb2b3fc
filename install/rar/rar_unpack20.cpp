// rar_unpack20.cpp - the RAR 2.0 decoding loop: LZ symbols and matches, the multimedia (audio)
// predictor, and the decoder state's lifetime.
//
// The loop runs over one RarUnpack20 and one bit reader and writes into the state's window; it
// checks every distance against the bytes produced since the fresh start and every match length
// against the end of the entry, and it refuses to consume bits beyond the packed data. It
// allocates nothing and touches nothing outside the window and the state.
//
// Threads: the thread of the session that owns the state (rar.h); no state of its own.
// RarUnpack20Create allocates the state and its window once; the session owns them.
//
// Index:
//   [SECTION] State
//   [SECTION] Audio predictor
//   [SECTION] Matches
//   [SECTION] Decoding loop
#include "install/rar/rar_unpack20.h"

#include <cstdlib>
#include <cstring>
#include <new>

//-----------------------------------------------------------------------------
// [SECTION] State
//-----------------------------------------------------------------------------

RarUnpack20* RarUnpack20Create()
{
    RarUnpack20* u = new (std::nothrow) RarUnpack20;
    if (!u)
        return nullptr;
    // Zeroed once so that the eight-byte match copies never read indeterminate bytes.
    u->window = static_cast<uint8_t*>(std::calloc(RAR_WINDOW_SIZE + RAR_WINDOW_SLACK, 1));
    if (!u->window) {
        delete u;
        return nullptr;
    }
    RarUnpack20Reset(u);
    return u;
}

void RarUnpack20Destroy(RarUnpack20* u)
{
    if (!u)
        return;
    std::free(u->window);
    delete u;
}

void RarUnpack20Reset(RarUnpack20* u)
{
    u->pos = 0;
    std::memset(u->lengths, 0, sizeof u->lengths);
    u->audio = false;
    u->channels = 1;
    u->channel = 0;
    u->channelDelta = 0;
    std::memset(u->audioState, 0, sizeof u->audioState);
    // No table yet: empty codes, so decoding before a table block fails instead of inventing data.
    uint8_t none[RAR_MAIN_SYMBOLS] = {};
    RarBuildHuffman(&u->mainCode, none, RAR_MAIN_SYMBOLS);
    RarBuildHuffman(&u->distCode, none, RAR_DIST_SYMBOLS);
    RarBuildHuffman(&u->lengthCode, none, RAR_LENGTH_SYMBOLS);
    for (RarHuffman& code : u->audioCode)
        RarBuildHuffman(&code, none, RAR_AUDIO_SYMBOLS);
    std::memset(u->oldDist, 0, sizeof u->oldDist);
    u->oldIndex = 0;
    u->lastDist = 0;
    u->lastLength = 0;
}

//-----------------------------------------------------------------------------
// [SECTION] Audio predictor
//-----------------------------------------------------------------------------

namespace {

// One byte of the current channel: the symbol is the difference between the prediction and the
// byte (rar20_method.h holds the predictor, shared with the writer).
inline uint8_t PredictAudioByte(RarUnpack20* u, int symbol)
{
    RarAudioChannel* st = &u->audioState[u->channel];
    int byte = (RarAudioPredict(st, u->channelDelta) - symbol) & 0xFF;
    RarAudioAdapt(st, &u->channelDelta, symbol, byte);
    return (uint8_t)byte;
}

//-----------------------------------------------------------------------------
// [SECTION] Matches
//-----------------------------------------------------------------------------

// Sixteen bytes from in to out, both halves loaded before either is stored.
inline void MoveSixteen(uint8_t* out, const uint8_t* in)
{
    uint64_t a, b;
    std::memcpy(&a, in, 8);
    std::memcpy(&b, in + 8, 8);
    std::memcpy(out, &a, 8);
    std::memcpy(out + 8, &b, 8);
}

// Copies len bytes from dist back. Without a wrap at the ring's end the copy goes in 16-byte moves
// when the source is at least sixteen bytes behind (the first 32 bytes unconditionally when it is
// at least 32 behind: most matches are short, and a fixed copy spares the loop's exit), in 8-byte
// moves when it is at least eight behind. Up to 31 bytes land past the end of the match, on
// history the format can no longer reach, or in the slack after the ring; the output overwrites
// them before anyone reads them.
inline void CopyMatch(uint8_t* w, uint64_t pos, uint32_t dist, uint32_t len)
{
    uint32_t dst = (uint32_t)pos & RAR_WINDOW_MASK;
    uint32_t src = (uint32_t)(pos - dist) & RAR_WINDOW_MASK;
    if (dst + len <= RAR_WINDOW_SIZE && src + len <= RAR_WINDOW_SIZE) {
        uint8_t* out = w + dst;
        const uint8_t* in = w + src;
        if (dist >= 16) {
            MoveSixteen(out, in);
            uint32_t k = 16;
            if (dist >= 32) {
                MoveSixteen(out + 16, in + 16);
                k = 32;
            }
            for (; k < len; k += 16)
                MoveSixteen(out + k, in + k);
        } else if (dist >= 8) {
            for (uint32_t k = 0; k < len; k += 8) {
                uint64_t v;
                std::memcpy(&v, in + k, 8);
                std::memcpy(out + k, &v, 8);
            }
        } else {
            for (uint32_t k = 0; k < len; k++)
                out[k] = in[k];
        }
        return;
    }
    for (uint32_t k = 0; k < len; k++)
        w[(dst + k) & RAR_WINDOW_MASK] = w[(src + k) & RAR_WINDOW_MASK];
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Decoding loop
//-----------------------------------------------------------------------------

namespace {

// The loop below works on a copy of the bit reader that never leaves it, so the compiler can keep
// the reader in registers: the loop's byte stores into the window could otherwise alias a reader
// behind a pointer, which would then be stored and reloaded around every symbol. The copy goes
// home only where a function outside the loop needs the reader.
inline void FillBits(RarBitReader* bits, RarBitReader* home)
{
    if (bits->count > 56)
        return;
    if (bits->end - bits->next >= 8) {
        RarBitFill(bits);
        return;
    }
    *home = *bits;
    RarBitFillSlow(home);
    *bits = *home;
}

// Reads n bits (0..16) without a branch on n; the buffer must hold them.
inline uint32_t ReadBits(RarBitReader* bits, uint32_t n)
{
    uint32_t v = (uint32_t)((bits->acc >> 32) >> (32 - n));
    RarBitSkip(bits, (int)n);
    return v;
}

} // namespace

// The loop is built twice where the loader can choose between versions (x86-64 ELF): for any x86-64
// and for processors with BMI2, whose shifts by a count in a register are one step instead of
// three; the loop's chain of dependent steps is mostly such shifts (about 5 % of a solid
// release's unpacking).
// Not under ThreadSanitizer: the loader runs the chooser before the sanitizer's runtime is up, and
// the instrumented chooser crashes the program before main.
#if defined(__SANITIZE_THREAD__)
#define RAR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RAR_THREAD_SANITIZER 1
#endif
#endif
#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(RAR_THREAD_SANITIZER)
#define RAR_DECODE_VERSIONS __attribute__((target_clones("default", "bmi2")))
#else
#define RAR_DECODE_VERSIONS
#endif

namespace {

RAR_DECODE_VERSIONS
const char* DecodeLoop(RarUnpack20* u, RarBitReader* home, uint64_t stopAt, uint64_t entryEnd)
{
    uint8_t* const w = u->window;
    uint64_t pos = u->pos;
    const char* why = nullptr;
    RarBitReader local = *home;
    RarBitReader* const br = &local;
    // The match history, the mode and the main code's quick table also live in locals for the
    // loop's length: the window's byte stores could alias the state, which would reload them
    // around every symbol.
    uint32_t oldDist[4] = {u->oldDist[0], u->oldDist[1], u->oldDist[2], u->oldDist[3]};
    uint32_t oldIndex = u->oldIndex;
    uint32_t lastDist = u->lastDist, lastLength = u->lastLength;
    bool audio = u->audio;
    const uint16_t* quick = u->mainCode.quick;
    // A quick entry from 1 to (256 << shift) - 1 is a literal (0: not in the table).
    constexpr uint32_t LITERAL_ENTRIES = (256u << RAR_QUICK_SYMBOL_SHIFT) - 1;

    while (pos < stopAt) {
        FillBits(br, home);
        if (RarBitOverrun(br)) {
            why = "packed data too short";
            break;
        }

        if (audio) {
            int s = RarDecodeSymbol(br, &u->audioCode[u->channel]);
            if (s < 0) {
                why = "invalid code in audio data";
                break;
            }
            if (s == 256) {
                u->pos = pos;
                *home = local;
                why = RarUnpack20ReadTables(u, home);
                local = *home;
                if (why)
                    break;
                audio = u->audio;
                continue;
            }
            w[pos & RAR_WINDOW_MASK] = PredictAudioByte(u, s);
            pos++;
            if (++u->channel >= u->channels)
                u->channel = 0;
            continue;
        }

        uint32_t q = quick[br->acc >> (64 - RAR_QUICK_BITS)];
        if (q - 1 < LITERAL_ENTRIES) {
            // A run of literals (incompressible data is nothing else). The reader is refilled in
            // place while whole eight-byte loads of real data remain; the run ends at the first
            // other symbol, which the buffer then holds whole, so it goes on to the match code
            // below without a second look-up.
            for (;;) {
                RarBitSkip(br, (int)(q & RAR_QUICK_LENGTH_MASK));
                w[pos & RAR_WINDOW_MASK] = (uint8_t)(q >> RAR_QUICK_SYMBOL_SHIFT);
                pos++;
                if (br->count < RAR_MAX_CODE_LENGTH + br->padBits) {
                    if (br->end - br->next < 8)
                        break;
                    RarBitFill(br);
                }
                if (pos >= stopAt)
                    break;
                q = quick[br->acc >> (64 - RAR_QUICK_BITS)];
                if (q - 1 >= LITERAL_ENTRIES)
                    break;
            }
            if (pos >= stopAt || q - 1 < LITERAL_ENTRIES || br->count < RAR_MAX_CODE_LENGTH + br->padBits)
                continue;  // the general path takes it from here
            FillBits(br, home);  // room for the match's extra bits and distance
        }
        if (!q && !(q = RarDecodeSlow(&u->mainCode, (uint32_t)(br->acc >> (64 - RAR_MAX_CODE_LENGTH))))) {
            why = "invalid code in packed data";
            break;
        }
        RarBitSkip(br, (int)(q & RAR_QUICK_LENGTH_MASK));
        const uint32_t s = q >> RAR_QUICK_SYMBOL_SHIFT;
        if (s < 256) {
            w[pos & RAR_WINDOW_MASK] = (uint8_t)s;  // a literal with a long code word
            pos++;
            continue;
        }
        if (s == 269) {
            u->pos = pos;
            *home = local;
            why = RarUnpack20ReadTables(u, home);
            local = *home;
            if (why)
                break;
            audio = u->audio;
            continue;
        }

        uint32_t dist, len;
        if (s >= 270) {
            const uint32_t c = s - 270;
            len = RAR20_LENGTH_BASE[c] + 3 + ReadBits(br, RAR20_LENGTH_BITS[c]);
            int t = RarDecodeSymbol(br, &u->distCode);
            if (t < 0) {
                why = "invalid distance code in packed data";
                break;
            }
            dist = RAR20_DIST_BASE[t] + 1 + ReadBits(br, RAR20_DIST_BITS[t]);
            len += (dist >= 0x2000) + (dist >= 0x40000);
        } else if (s == 256) {
            dist = lastDist;
            len = lastLength;
        } else if (s <= 260) {
            dist = oldDist[(oldIndex - (s - 256)) & 3];
            int c = RarDecodeSymbol(br, &u->lengthCode);
            if (c < 0) {
                why = "invalid length code in packed data";
                break;
            }
            len = RAR20_LENGTH_BASE[c] + 2 + ReadBits(br, RAR20_LENGTH_BITS[c]);
            len += (dist >= 0x101) + (dist >= 0x2000) + (dist >= 0x40000);
        } else {
            const uint32_t k = s - 261;
            dist = RAR20_SHORT_BASE[k] + 1 + ReadBits(br, RAR20_SHORT_BITS[k]);
            len = 2;
        }
        oldDist[oldIndex & 3] = dist;
        oldIndex++;
        lastDist = dist;
        lastLength = len;

        if (dist == 0 || dist > pos) {
            why = "match distance reaches before the start of the data";
            break;
        }
        if (len > entryEnd - pos) {
            why = "match runs past the end of the entry";
            break;
        }
        CopyMatch(w, pos, dist, len);
        pos += len;
    }
    // The last symbol may have taken bits past the end of the data.
    if (!why && RarBitOverrun(br))
        why = "packed data too short";
    *home = local;
    u->pos = pos;
    std::memcpy(u->oldDist, oldDist, sizeof oldDist);
    u->oldIndex = oldIndex;
    u->lastDist = lastDist;
    u->lastLength = lastLength;
    return why;
}

} // namespace

const char* RarUnpack20Decode(RarUnpack20* u, RarBitReader* home, uint64_t stopAt, uint64_t entryEnd)
{
    return DecodeLoop(u, home, stopAt, entryEnd);
}
