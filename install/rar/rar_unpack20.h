// rar_unpack20.h - the RAR 2.0 decompressor: bit input, canonical Huffman codes, table blocks,
// the LZ decoding loop and the multimedia (audio) predictor (internal to the kit).
//
// One RarUnpack20 holds the whole decoder state that a solid archive carries from one entry to the
// next: the window, the remembered code lengths, the current codes, the old distances and the
// audio predictors. The session allocates it once (RarUnpack20Create) and keeps it; decoding never
// allocates. Output goes into the window; the caller copies each produced run out before it can
// be overwritten (RarUnpack20Decode never produces more than the run it was asked for plus one
// match, at most 260 bytes).
//
// Threads: the thread of the session that owns the state (rar.h); each session has its own
// RarUnpack20, so decoders on different threads share nothing and nothing is locked.
#pragma once

#include "install/rar/rar_cipher.h"
#include "install/rar/rar_container.h"
#include "install/rar/rar20_method.h"

#include <cstddef>
#include <cstdint>

// The window is larger than the format's 1 MiB reach so that runs of output can be copied out in
// large pieces and matches can be copied in 8- and 16-byte moves (a copy may spill up to 31 bytes
// beyond its end; they land on history older than any distance can reach).
constexpr uint32_t RAR_WINDOW_SIZE = 1u << 22;
constexpr uint32_t RAR_WINDOW_MASK = RAR_WINDOW_SIZE - 1;
constexpr uint32_t RAR_WINDOW_SLACK = 32;            // bytes allocated after the ring for spills
constexpr uint32_t RAR_MAX_RUN = 1u << 21;           // most bytes a caller should ask for per call
constexpr uint32_t RAR_MAX_MATCH = 260;              // longest match the format can express

constexpr int RAR_MAIN_SYMBOLS = 298;
constexpr int RAR_DIST_SYMBOLS = RAR20_DIST_SLOTS;
constexpr int RAR_LENGTH_SYMBOLS = RAR20_LENGTH_SLOTS;
constexpr int RAR_AUDIO_SYMBOLS = 257;
constexpr int RAR_BITLENGTH_SYMBOLS = 19;
constexpr int RAR_LZ_TABLE_SIZE = RAR_MAIN_SYMBOLS + RAR_DIST_SYMBOLS + RAR_LENGTH_SYMBOLS;  // 374
constexpr int RAR_MAX_CHANNELS = 4;
constexpr int RAR_LENGTH_TABLE_SIZE = RAR_AUDIO_SYMBOLS * RAR_MAX_CHANNELS;                  // 1028
constexpr int RAR_QUICK_BITS = 10;  // codes up to this long decode with one table look-up
constexpr int RAR_MAX_CODE_LENGTH = 15;
// A decoded entry is (symbol << RAR_QUICK_SYMBOL_SHIFT) | length: the length in the low bits, so a
// shift of the bit buffer by (entry & 63) needs no other step (the processor masks the count so).
constexpr int RAR_QUICK_SYMBOL_SHIFT = 6;
constexpr uint32_t RAR_QUICK_LENGTH_MASK = 63;

//-----------------------------------------------------------------------------
// Packed input and the bit reader
//-----------------------------------------------------------------------------

// The packed data of one entry, read from the archive in buffer-sized pieces (and decrypted).
struct RarInput {
    RarFile* file;          // the archive
    uint64_t offset;        // where the next piece starts in the file
    uint64_t remaining;     // packed bytes not read yet
    uint8_t* buffer;        // session-owned; capacity a multiple of 16
    size_t capacity;        // bytes
    bool encrypted;         // decrypt each piece with `cipher`
    RarCipher20 cipher;     // state at the start of the next piece
    const char* error;      // set when the file could not be read
};

// Reads the next piece into input->buffer; returns its size (0 at the end or on error).
size_t RarInputRead(RarInput* input);

// Bits are taken most significant first. `acc` holds `count` valid bits at its top. Past the end of
// the data the reader supplies zero bits and counts them in padBits; consuming any of them means
// the packed data were too short (checked by the decoders once per symbol).
struct RarBitReader {
    const uint8_t* next;    // next byte to load
    const uint8_t* end;     // end of the loaded piece
    uint64_t acc;           // MSB-aligned bit buffer
    int count;              // bits in acc (real and padding)
    int padBits;            // zero bits appended after the data ended
    RarInput* input;        // where more bytes come from; null for a fixed buffer
};

// Starts reading an entry's data (from input) or a fixed buffer (input null, bytes given).
void RarBitInit(RarBitReader* br, RarInput* input, const uint8_t* bytes, size_t size);
void RarBitFillSlow(RarBitReader* br);

// Ensures at least 57 bits are in the buffer.
inline void RarBitFill(RarBitReader* br)
{
    if (br->count > 56)
        return;
    if (br->end - br->next >= 8) {
        const uint8_t* p = br->next;
        uint64_t v = (uint64_t)p[0] << 56 | (uint64_t)p[1] << 48 | (uint64_t)p[2] << 40 | (uint64_t)p[3] << 32 |
                     (uint64_t)p[4] << 24 | (uint64_t)p[5] << 16 | (uint64_t)p[6] << 8 | (uint64_t)p[7];
        int bytes = (64 - br->count) >> 3;
        br->acc |= v >> br->count;  // a partial last byte is loaded again, identically, next time
        br->next += bytes;
        br->count += bytes * 8;
        return;
    }
    RarBitFillSlow(br);
}

// True when the decoder consumed bits beyond the end of the data.
inline bool RarBitOverrun(const RarBitReader* br) { return br->count < br->padBits; }

inline void RarBitSkip(RarBitReader* br, int n)
{
    br->acc <<= n;
    br->count -= n;
}

// Reads n bits (0..16); the buffer must have been filled.
inline uint32_t RarBitRead(RarBitReader* br, int n)
{
    if (n == 0)
        return 0;
    uint32_t v = (uint32_t)(br->acc >> (64 - n));
    RarBitSkip(br, n);
    return v;
}

//-----------------------------------------------------------------------------
// Canonical Huffman codes
//-----------------------------------------------------------------------------

struct RarHuffman {
    uint16_t quick[1 << RAR_QUICK_BITS];          // (symbol << 6) | length for short codes; 0 = look further
    uint32_t first[RAR_MAX_CODE_LENGTH + 1];      // first code word of each length, left-aligned to 15 bits
    uint32_t limit[RAR_MAX_CODE_LENGTH + 1];      // end of the code words of each length, left-aligned
    uint16_t offset[RAR_MAX_CODE_LENGTH + 1];     // index in symbols[] of each length's first symbol
    uint16_t symbols[RAR_MAIN_SYMBOLS];           // symbols sorted by code length, then value
};

// Builds a code from lengths (0 = unused, 1..15). Incomplete codes are accepted (an unassigned bit
// pattern fails when met); over-subscribed ones are refused (returns false).
bool RarBuildHuffman(RarHuffman* code, const uint8_t* lengths, int symbolCount);

// A code word longer than the quick table holds, from the next 15 bits: (symbol << 6) | length as
// in the quick table, or 0 when the bits match no code word. Takes no bits itself.
uint32_t RarDecodeSlow(const RarHuffman* code, uint32_t bits15);

// Next symbol, or -1 when the bits match no code word. The buffer must hold at least 15 bits.
inline int RarDecodeSymbol(RarBitReader* br, const RarHuffman* code)
{
    uint32_t bits15 = (uint32_t)(br->acc >> 49);
    uint32_t q = code->quick[bits15 >> (RAR_MAX_CODE_LENGTH - RAR_QUICK_BITS)];
    if (!q && !(q = RarDecodeSlow(code, bits15)))
        return -1;
    RarBitSkip(br, (int)(q & RAR_QUICK_LENGTH_MASK));
    return (int)(q >> RAR_QUICK_SYMBOL_SHIFT);
}

//-----------------------------------------------------------------------------
// Decoder state
//-----------------------------------------------------------------------------

struct RarUnpack20 {
    uint8_t* window;                              // RAR_WINDOW_SIZE + RAR_WINDOW_SLACK bytes, owned
    uint64_t pos;                                 // bytes produced since the last fresh start
    uint8_t lengths[RAR_LENGTH_TABLE_SIZE];       // code lengths of the last table block
    bool audio;                                   // current mode: audio blocks or LZ
    int channels;                                 // audio channels, 1..4
    int channel;                                  // whose turn it is
    int channelDelta;                             // delta of the byte decoded last, any channel
    RarAudioChannel audioState[RAR_MAX_CHANNELS];
    RarHuffman mainCode, distCode, lengthCode;
    RarHuffman audioCode[RAR_MAX_CHANNELS];
    RarHuffman bitLengthCode;                     // scratch for table blocks
    uint32_t oldDist[4];                          // ring of the last four distances
    uint32_t oldIndex;                            // next slot of the ring
    uint32_t lastDist, lastLength;                // the last match, for symbol 256
};

// Allocates a state with its window (null when memory runs out); frees it.
RarUnpack20* RarUnpack20Create();
void RarUnpack20Destroy(RarUnpack20* u);

// Fresh state: what a non-solid entry starts from. The window's bytes are left as they are; no
// distance may reach before the fresh start anyway.
void RarUnpack20Reset(RarUnpack20* u);

// Reads one table block. Returns null, or why the block is invalid.
const char* RarUnpack20ReadTables(RarUnpack20* u, RarBitReader* br);

// Decodes until u->pos reaches stopAt; a match may carry it past stopAt, never past entryEnd (the
// absolute position where the entry's output ends). Returns null, or why the data are invalid.
const char* RarUnpack20Decode(RarUnpack20* u, RarBitReader* br, uint64_t stopAt, uint64_t entryEnd);
