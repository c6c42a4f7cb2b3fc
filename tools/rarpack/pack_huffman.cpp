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

// Writes the code lengths of a table block after its two header bits: the lengths are run-length
// coded with symbols 16..18 and sent with a 19-symbol bit-length code.
void WriteTableLengths(BitWriter* w, const uint8_t* lens, int count) {
  struct Item { uint8_t sym, extraBits; uint8_t extra; };
  Item items[2 * 4 * 257 + 16];  // at most two items per length
  int n = 0;
  uint32_t freq[19] = {};
  for (int i = 0; i < count;) {
    int run = 1;
    while (i + run < count && lens[i + run] == lens[i]) ++run;
    if (lens[i] == 0) {
      int left = run;
      while (left >= 11) {
        int k = std::min(left, 138);
        items[n++] = {18, 7, static_cast<uint8_t>(k - 11)};
        left -= k;
      }
      if (left >= 3) {
        items[n++] = {17, 3, static_cast<uint8_t>(left - 3)};
        left = 0;
      }
      while (left-- > 0) items[n++] = {0, 0, 0};
    } else {
      items[n++] = {lens[i], 0, 0};
      int left = run - 1;
      while (left >= 3) {
        int k = std::min(left, 6);
        items[n++] = {16, 2, static_cast<uint8_t>(k - 3)};
        left -= k;
      }
      while (left-- > 0) items[n++] = {lens[i], 0, 0};
    }
    i += run;
  }
  for (int i = 0; i < n; ++i) freq[items[i].sym]++;
  uint8_t bl[19];
  uint16_t bcode[19];
  BuildCodeLengths(freq, 19, HUFF_MAX_LENGTH, bl);
  AssignCanonicalCodes(bl, 19, bcode);
  for (int i = 0; i < 19; ++i) PutBits(w, bl[i], 4);
  for (int i = 0; i < n; ++i) {
    PutBits(w, bcode[items[i].sym], bl[items[i].sym]);
    PutBits(w, items[i].extra, items[i].extraBits);
  }
}

uint32_t KraftSum(const uint8_t* lengths, int count) {
  uint32_t sum = 0;
  for (int s = 0; s < count; ++s)
    if (lengths[s]) sum += 1u << (HUFF_MAX_LENGTH - lengths[s]);
  return sum;
}

}  // namespace kry
