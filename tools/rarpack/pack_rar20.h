// The RAR 2.0 compressor used by rarpack: LZ77 parsing over a 1 MiB window with hash chains and
// lazy matching, canonical Huffman codes limited to 15 bits, table blocks, and the solid state
// (window, recent distances, current codes) that carries from one member of a solid group to the
// next exactly as a reader's decoder carries it.
//
// Threads: one encoder per thread; nothing global. Memory: NewRar20Encoder allocates the sliding
// window (3 MiB), the hash tables and chains (about 8.5 MiB), one block of symbols and, with
// audio, two multimedia coders; encoding a member allocates nothing except growth of the output
// vectors (the caller's and, with audio, the encoder's trial buffer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kry {

struct Rar20Encoder;

// Work counters of one member, for the statistics line and for tests.
struct Rar20MemberInfo {
  uint32_t maxDistance = 0;     // largest match distance used (decides the dictionary field)
  uint32_t tableBlocks = 0;     // table blocks written (the first one included)
  uint32_t audioBlocks = 0;     // of which multimedia (audio) blocks
  uint64_t tableBits = 0;       // bits spent on table blocks (switch symbols included)
  uint64_t literals = 0;        // literal symbols
  uint64_t matches = 0;         // match symbols of every kind (256..268, 270..297)
};

// level: 1 (fastest) .. 5 (best). audio: allow multimedia blocks for members that code better so.
Rar20Encoder* NewRar20Encoder(int level, bool audio);
void FreeRar20Encoder(Rar20Encoder* enc);

// Compresses one non-empty member and appends its packed bytes to *out (which is not cleared).
//   continues:           the member continues the state of the previous member (solid flag 0x10);
//                        false starts a fresh state (window history, distances and codes dropped).
//   continuationFollows: the next member of the archive will be encoded with continues = true, so
//                        this stream must end without spare bytes and with a long final code word;
//                        false ends it with two spare zero bytes.
// Returns false only for size 0 (which no member may be) or a continuation without a predecessor.
bool Rar20EncodeMember(Rar20Encoder* enc, const uint8_t* data, size_t size, bool continues,
                       bool continuationFollows, std::vector<uint8_t>* out, Rar20MemberInfo* info);

}  // namespace kry
