// Huffman code lengths limited to 15 bits and canonical code words (see pack_huffman.h).
//
// The tree is built with the two-queue method over the used symbols sorted by frequency; when it
// comes out deeper than allowed, the frequencies are halved (rounding up, so no symbol drops out)
// and the tree is built again. For our alphabets (at most 374 symbols) this converges in a few
// rounds and loses very little against an optimal length-limited code.
//
// Threads: any. Memory: fixed stack arrays only.
#include "tools/rarpack/pack_huffman.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace kry {

namespace {

// One attempt: lengths of the Huffman tree for `n` used symbols given in ascending frequency
// order. Returns the depth of the deepest leaf.
int TreeDepths(const uint32_t* sortedFreq, int n, uint8_t* depthOut) {
  uint64_t weight[2 * HUFF_MAX_SYMBOLS];
  int parent[2 * HUFF_MAX_SYMBOLS];
  for (int i = 0; i < n; ++i) weight[i] = sortedFreq[i];
  int leaf = 0;     // next leaf not yet merged
  int inner = n;    // next internal node not yet merged
  int made = n;     // next internal node to create
  auto take = [&]() {
    // Ties go to the leaf, which keeps the tree shallow.
    if (leaf < n && (inner >= made || weight[leaf] <= weight[inner])) return leaf++;
    return inner++;
  };
  for (int k = 0; k < n - 1; ++k) {
    int a = take();
    int b = take();
    weight[made] = weight[a] + weight[b];
    parent[a] = made;
    parent[b] = made;
    ++made;
  }
  int root = made - 1;
  int depth[2 * HUFF_MAX_SYMBOLS];
  depth[root] = 0;
  int deepest = 0;
  for (int i = root - 1; i >= 0; --i) {
    depth[i] = depth[parent[i]] + 1;
    if (i < n) {
      depthOut[i] = static_cast<uint8_t>(std::min(depth[i], 255));
      deepest = std::max(deepest, depth[i]);
    }
  }
  return deepest;
}

}  // namespace

void BuildCodeLengths(const uint32_t* freq, int count, int maxLength, uint8_t* lengths) {
  assert(count > 1 && count <= HUFF_MAX_SYMBOLS);
  assert(maxLength >= 9 && maxLength <= HUFF_MAX_LENGTH);  // 2^9 leaves cover every alphabet
  int symbol[HUFF_MAX_SYMBOLS];
  uint32_t work[HUFF_MAX_SYMBOLS];
  int n = 0;
  for (int s = 0; s < count; ++s) {
    lengths[s] = 0;
    if (freq[s] != 0) {
      symbol[n] = s;
      work[s] = freq[s];
      ++n;
    }
  }
  if (n == 0) return;
  if (n == 1) {
    // A lone symbol still gets a complete two-word code: add the lowest other symbol.
    int other = symbol[0] == 0 ? 1 : 0;
    lengths[symbol[0]] = 1;
    lengths[other] = 1;
    return;
  }
  for (;;) {
    // Ascending frequency, ties in symbol order, so the output is deterministic.
    std::sort(symbol, symbol + n, [&](int a, int b) {
      return work[a] != work[b] ? work[a] < work[b] : a < b;
    });
    uint32_t sortedFreq[HUFF_MAX_SYMBOLS];
    uint8_t depth[HUFF_MAX_SYMBOLS];
    for (int i = 0; i < n; ++i) sortedFreq[i] = work[symbol[i]];
    if (TreeDepths(sortedFreq, n, depth) <= maxLength) {
      for (int i = 0; i < n; ++i) lengths[symbol[i]] = depth[i];
      return;
    }
    for (int i = 0; i < n; ++i) work[symbol[i]] = (work[symbol[i]] + 1) / 2;
  }
}

void AssignCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes) {
  int perLength[HUFF_MAX_LENGTH + 1] = {};
  for (int s = 0; s < count; ++s) perLength[lengths[s]]++;
  perLength[0] = 0;
  uint32_t next[HUFF_MAX_LENGTH + 2] = {};
  uint32_t code = 0;
  for (int len = 1; len <= HUFF_MAX_LENGTH; ++len) {
    next[len] = code;
    code = (code + static_cast<uint32_t>(perLength[len])) << 1;
  }
  for (int s = 0; s < count; ++s) {
    int len = lengths[s];
    codes[s] = len ? static_cast<uint16_t>(next[len]++) : 0;
  }
}

namespace {

struct LengthItem {
  uint8_t sym;        // bit-length code symbol 0..18
  uint8_t extraBits;  // bits of `extra` after it
  uint8_t extra;
};
constexpr int MAX_LENGTH_ITEMS = TABLE_MEMORY + 16;  // never more than one item per length

// Run-length items of one table. memory null: KEEP = 0, values 0..15 are the lengths themselves;
// otherwise KEEP = 1, values are (length - remembered length) AND 15. In both forms 16 repeats
// the previous NEW length 3..6 times and 17/18 write plain zeros (3..10 / 11..138 of them).
int LengthItems(const uint8_t* lens, int count, const uint8_t* memory, LengthItem* items) {
  int n = 0;
  auto value = [&](int k) {
    uint8_t v = memory ? static_cast<uint8_t>((lens[k] - memory[k]) & 15) : lens[k];
    items[n++] = {v, 0, 0};
  };
  for (int i = 0; i < count;) {
    int run = 1;
    while (i + run < count && lens[i + run] == lens[i]) ++run;
    int j = i;
    const int end = i + run;
    if (lens[i] == 0) {
      while (end - j >= 11) {
        int k = std::min(end - j, 138);
        items[n++] = {18, 7, static_cast<uint8_t>(k - 11)};
        j += k;
      }
      if (end - j >= 3) {
        items[n++] = {17, 3, static_cast<uint8_t>(end - j - 3)};
        j = end;
      }
    } else {
      value(j++);
      while (end - j >= 3) {
        int k = std::min(end - j, 6);
        items[n++] = {16, 2, static_cast<uint8_t>(k - 3)};
        j += k;
      }
    }
    while (j < end) value(j++);
    i = end;
  }
  return n;
}

// Bit-length code for the items; returns the bits the table body would take.
uint64_t PlanItems(const LengthItem* items, int n, uint8_t* bl) {
  uint32_t freq[19] = {};
  for (int i = 0; i < n; ++i) freq[items[i].sym]++;
  BuildCodeLengths(freq, 19, HUFF_MAX_LENGTH, bl);
  uint64_t bits = 19 * 4;
  for (int i = 0; i < n; ++i) bits += bl[items[i].sym] + items[i].extraBits;
  return bits;
}

}  // namespace

void WriteTableLengths(BitWriter* w, const uint8_t* lens, int count, uint8_t* memory,
                       int channelBits, uint32_t channelValue) {
  LengthItem whole[MAX_LENGTH_ITEMS], delta[MAX_LENGTH_ITEMS];
  uint8_t blWhole[19], blDelta[19];
  const int nWhole = LengthItems(lens, count, nullptr, whole);
  const int nDelta = LengthItems(lens, count, memory, delta);
  const bool keep = PlanItems(delta, nDelta, blDelta) < PlanItems(whole, nWhole, blWhole);
  const LengthItem* items = keep ? delta : whole;
  const int n = keep ? nDelta : nWhole;
  const uint8_t* bl = keep ? blDelta : blWhole;
  uint16_t bcode[19];
  AssignCanonicalCodes(bl, 19, bcode);
  PutBits(w, keep ? 1 : 0, 1);
  PutBits(w, channelValue, channelBits);
  for (int i = 0; i < 19; ++i) PutBits(w, bl[i], 4);
  for (int i = 0; i < n; ++i) {
    PutBits(w, bcode[items[i].sym], bl[items[i].sym]);
    PutBits(w, items[i].extra, items[i].extraBits);
  }
  // The decoder's memory: cleared first unless the block kept it; entries past count stay.
  if (!keep) std::memset(memory, 0, TABLE_MEMORY);
  std::memcpy(memory, lens, static_cast<size_t>(count));
}

uint32_t KraftSum(const uint8_t* lengths, int count) {
  uint32_t sum = 0;
  for (int s = 0; s < count; ++s)
    if (lengths[s]) sum += 1u << (HUFF_MAX_LENGTH - lengths[s]);
  return sum;
}

}  // namespace kry
