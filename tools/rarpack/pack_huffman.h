// Bit output and canonical Huffman codes for the RAR 2.0 compressor.
//
// Bits go out most significant bit first, as the format's readers take them. Code lengths are built
// so that every code with a used symbol is complete and has at least two code words: one of the
// independent readers refuses incomplete and single-word codes, and a complete code costs nothing.
//
// Threads: any; no globals. Memory: the bit writer appends to a caller-owned vector; the builders
// work on caller arrays and small stack buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kry {

constexpr int HUFF_MAX_LENGTH = 15;   // longest code word the format allows
constexpr int HUFF_MAX_SYMBOLS = 512; // room for the largest alphabet (298 main symbols)

struct BitWriter {
  std::vector<uint8_t>* out = nullptr; // bytes completed so far are appended here
  uint64_t acc = 0;                    // pending bits in the low `count` bits
  int count = 0;                       // 0..7 between calls
  uint64_t bitsWritten = 0;            // total bits put, for size estimates and tests
};

inline void PutBits(BitWriter* w, uint32_t value, int bits) {
  if (bits == 0) return;
  w->acc = (w->acc << bits) | (value & ((1u << bits) - 1u));
  w->count += bits;
  w->bitsWritten += static_cast<uint64_t>(bits);
  while (w->count >= 8) {
    w->count -= 8;
    w->out->push_back(static_cast<uint8_t>(w->acc >> w->count));
  }
}

// Pads the last partial byte with zero bits.
inline void FlushBits(BitWriter* w) {
  if (w->count > 0) PutBits(w, 0, 8 - w->count);
}

// Code lengths (0 = unused, 1..maxLength) for `count` symbols from their frequencies. No used
// symbol: all lengths 0. One used symbol: a second one (the lowest unused) gets a word as well.
void BuildCodeLengths(const uint32_t* freq, int count, int maxLength, uint8_t* lengths);

// Canonical code words: shorter first, within a length in symbol order, starting from all zeros.
void AssignCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes);

constexpr int TABLE_MEMORY = 4 * 257;  // lengths a RAR 2.0 decoder remembers between tables

// Writes a RAR 2.0 table block after its AUDIO bit: KEEP, the channel field (channelBits = 2 for
// an audio table, 0 for LZ), the 19 four-bit lengths of the bit-length code, then the `count`
// lengths run-length coded (16 repeats the previous length 3..6 times, 17 and 18 write runs of
// 3..10 and 11..138 zeros). The lengths go either whole (KEEP = 0) or as deltas against the
// decoder's remembered lengths (KEEP = 1), whichever is shorter. memory (TABLE_MEMORY entries)
// mirrors the decoder's remembered lengths and is updated as the decoder updates them.
void WriteTableLengths(BitWriter* w, const uint8_t* lens, int count, uint8_t* memory,
                       int channelBits, uint32_t channelValue);

// Kraft sum of the lengths scaled by 2^15 (32768 = complete code); for tests and assertions.
uint32_t KraftSum(const uint8_t* lengths, int count);

}  // namespace kry
