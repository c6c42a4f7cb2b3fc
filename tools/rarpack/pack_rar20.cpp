// RAR 2.0 compressor (see pack_rar20.h for the contract).
//
// [SECTION] Tables and records      static length/distance tables, symbols, the encoder record
// [SECTION] Window and hash chains  sliding 3 MiB buffer over the solid group, match search
// [SECTION] Symbols                 tokens to MAIN/DIST/LENGTH symbols, the recent-distance ring
// [SECTION] Blocks                  code lengths, the table block, the symbols of one block
// [SECTION] Member                  the parse loop with lazy matching and the end-of-stream rules
//
// The parse keeps OLD[] (last four distances), LAST_DIST and LAST_LEN exactly as a decoder does,
// so it can use the cheap repeat (256) and old-distance (257..260) symbols. A stream that a solid
// member continues ends without spare bytes and with a final literal whose code word is at least
// 10 bits long: one reader looks 10 bits ahead on every decode and must never run out of data,
// while another treats a solid group as one byte stream and must not see a spare byte.
//
// Threads: one encoder per thread. Memory: all buffers are made in NewRar20Encoder.
#include "tools/rarpack/pack_rar20.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "install/rar/rar20_method.h"
#include "tools/rarpack/pack_audio.h"
#include "tools/rarpack/pack_huffman.h"

namespace kry {

// [SECTION] Tables and records

namespace {

constexpr int NC = 298;                    // MAIN symbols
constexpr int DC = RAR20_DIST_SLOTS;       // DIST symbols
constexpr int RC = RAR20_LENGTH_SLOTS;     // LENGTH symbols (after an old-distance symbol)
constexpr int TABLE_COUNT = NC + DC + RC;  // lengths sent in an LZ table block
constexpr int SYM_NEW_TABLE = 269;

constexpr int32_t WINDOW = 1 << 20;          // the decoder's ring: distances up to 1 MiB
constexpr int32_t WINDOW_MASK = WINDOW - 1;
constexpr int32_t MAX_DISTANCE = WINDOW - 1; // one short of the ring, so no reader can alias
constexpr int32_t BUF_SIZE = 3 * WINDOW;     // slides by WINDOW when full
constexpr int32_t LOOKAHEAD = 264;           // longest match (260) plus the 4-byte hash
constexpr int MAX_MATCH = 260;
constexpr int HASH_BITS = 20;                // chains hash 4 bytes: few false candidates
constexpr int HASH_SIZE = 1 << HASH_BITS;
constexpr int HASH3_BITS = 16;               // latest position of each 3-byte hash
constexpr int HASH3_SIZE = 1 << HASH3_BITS;
constexpr int32_t MAX_DISTANCE_3 = 0x1000;   // a 3-byte match further back costs more than it saves
constexpr int BLOCK_SYMBOLS = 1 << 15;       // symbols per table block
constexpr int32_t NONE = -1;

// The slot tables are the method's, shared with the kit's decoder (rar20_method.h). The encoder's
// inverse of the length table: transmitted length value (0..255) -> length code.
struct LengthCodes {
  uint8_t lengthCode[256];
};

constexpr LengthCodes MakeLengthCodes() {
  LengthCodes t{};
  for (int v = 0, c = 0; v < 256; ++v) {
    while (c + 1 < RC && RAR20_LENGTH_BASE[c + 1] <= v) ++c;
    t.lengthCode[v] = static_cast<uint8_t>(c);
  }
  return t;
}
constexpr LengthCodes LC = MakeLengthCodes();

// One coded symbol of the current block with its extra fields, in stream order.
struct Sym {
  uint16_t main;    // MAIN symbol 0..297 (never 269: table switches are written by the block)
  uint8_t sub;      // LENGTH symbol (257..260) or DIST symbol (270..297)
  uint8_t pad;
  uint32_t extra1;  // length extra (257..260, 270..297) or distance extra (261..268)
  uint32_t extra2;  // distance extra (270..297)
};

struct LevelParams {
  int chain;       // hash chain candidates looked at per position
  int good;        // with a match this long, only a quarter of the chain is looked at
  int nice;        // a match this long ends the search
  int lazyBelow;   // try the next position when the match is shorter than this (0: greedy)
};
constexpr LevelParams LEVELS[6] = {{0, 0, 0, 0},       {4, 8, 24, 0},      {8, 8, 32, 16},
                                   {24, 16, 96, 32},   {96, 32, 192, 128}, {384, 64, 260, 260}};

// Prices are estimated code lengths in eighths of a bit, taken from the last block's codes (a
// fresh state starts from rough guesses). A match is worth taking when the literals it replaces
// would cost more than it does.
constexpr int PRICE_UNIT = 8;

struct Choice {
  int len = 0;        // 0: literal
  int32_t dist = 0;
  int kind = 0;       // main symbol class: 256 repeat, 257..260 old, 261 short, 270 explicit
  int gain = 0;       // bits saved against literals
};

struct LzState {
  uint32_t oldDist[4];
  uint32_t oldIndex;
  uint32_t lastDist;
  uint32_t lastLen;
  bool haveTables;     // a table block has been written in this group (a switch can be coded)
  bool audioMode;      // the current tables are multimedia tables
  uint8_t mainLen[NC];
  uint16_t mainCode[NC];
  // Prices for the parse (eighths of a bit).
  uint16_t mainPrice[NC];
  uint16_t distPrice[DC];
  uint16_t lenPrice[RC];
  int literalPrice;    // average price of a literal
  uint8_t tableMemory[TABLE_MEMORY];  // the decoder's remembered code lengths (delta tables)
};

}  // namespace

struct Rar20Encoder {
  LevelParams params;
  // Window and hash chains (buffer positions; NONE = empty).
  uint8_t* buf;
  int32_t* head;       // HASH_SIZE: latest position of each 4-byte hash
  int32_t* prev;       // WINDOW: previous position with the same hash, by position & mask
  int32_t* head3;      // HASH3_SIZE: latest position of each 3-byte hash (short 3-byte matches)
  int32_t* head2;      // 65536: latest position of each byte pair (short matches)
  int32_t pos;         // next byte to code
  int32_t end;         // bytes present in buf
  int32_t groupStart;  // first byte of the solid group still in buf (matches stay above it)
  LzState s;           // decoder-mirrored state (copied to try a coding and take it back)
  AudioCoder* audioCoder;  // null unless multimedia blocks are allowed
  AudioCoder* audioSaved;  // copy of the audio state while a coding is tried
  std::vector<uint8_t> trial;  // the audio coding of a member while it is compared
  // Current block.
  Sym* syms;
  int symCount;
  uint32_t mainFreq[NC];
  uint32_t distFreq[DC];
  uint32_t lenFreq[RC];
  Rar20MemberInfo* info;
};

Rar20Encoder* NewRar20Encoder(int level, bool audio) {
  level = std::clamp(level, 1, 5);
  Rar20Encoder* e = new Rar20Encoder{};
  e->params = LEVELS[level];
  e->buf = new uint8_t[BUF_SIZE + 8]();
  e->head = new int32_t[HASH_SIZE];
  e->prev = new int32_t[WINDOW];
  e->head2 = new int32_t[65536];
  e->head3 = new int32_t[HASH3_SIZE];
  std::fill(e->head3, e->head3 + HASH3_SIZE, NONE);
  std::fill(e->head, e->head + HASH_SIZE, NONE);
  std::fill(e->prev, e->prev + WINDOW, NONE);
  std::fill(e->head2, e->head2 + 65536, NONE);
  e->syms = new Sym[BLOCK_SYMBOLS + 4];
  if (audio) {
    e->audioCoder = NewAudioCoder();
    e->audioSaved = NewAudioCoder();
  }
  return e;
}

void FreeRar20Encoder(Rar20Encoder* e) {
  if (!e) return;
  delete[] e->buf;
  delete[] e->head;
  delete[] e->prev;
  delete[] e->head2;
  delete[] e->head3;
  delete[] e->syms;
  FreeAudioCoder(e->audioCoder);
  FreeAudioCoder(e->audioSaved);
  delete e;
}

// [SECTION] Window and hash chains

namespace {

inline uint32_t Hash3(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16;
  return (v * 2654435761u) >> (32 - HASH3_BITS);
}

inline uint32_t Hash4(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return (v * 2654435761u) >> (32 - HASH_BITS);
}

inline void Insert(Rar20Encoder* e, int32_t p) {
  const uint8_t* b = e->buf + p;
  if (p + 1 < e->end) e->head2[b[0] | b[1] << 8] = p;
  if (p + 2 < e->end) e->head3[Hash3(b)] = p;
  if (p + 3 < e->end) {
    uint32_t h = Hash4(b);
    e->prev[p & WINDOW_MASK] = e->head[h];
    e->head[h] = p;
  }
}

void Slide(Rar20Encoder* e) {
  std::memmove(e->buf, e->buf + WINDOW, static_cast<size_t>(e->end - WINDOW));
  e->pos -= WINDOW;
  e->end -= WINDOW;
  e->groupStart = std::max(e->groupStart - WINDOW, 0);
  auto shift = [](int32_t* a, int n) {
    for (int i = 0; i < n; ++i) a[i] = a[i] >= WINDOW ? a[i] - WINDOW : NONE;
  };
  shift(e->head, HASH_SIZE);
  shift(e->prev, WINDOW);
  shift(e->head2, 65536);
  shift(e->head3, HASH3_SIZE);
}

inline int MatchLength(const uint8_t* a, const uint8_t* b, int limit) {
  int n = 0;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

inline int ExplicitBonus(uint32_t d) { return (d >= 0x2000) + (d >= 0x40000); }
inline int OldBonus(uint32_t d) { return (d >= 0x101) + (d >= 0x2000) + (d >= 0x40000); }

inline int DistSlot(uint32_t d) {  // d >= 1
  uint32_t v = d - 1;
  if (v < 4) return static_cast<int>(v);
  if (v >= 131072) return std::min(34 + static_cast<int>((v - 131072) >> 16), DC - 1);
  int hi = 31 - __builtin_clz(v);                   // 2..16
  return 2 * hi + static_cast<int>((v >> (hi - 1)) & 1);
}

inline int ExplicitCost(const Rar20Encoder* e, int len, uint32_t d) {
  int c = LC.lengthCode[len - ExplicitBonus(d) - 3];
  int slot = DistSlot(d);
  return e->s.mainPrice[270 + c] + RAR20_LENGTH_BITS[c] * PRICE_UNIT + e->s.distPrice[slot] +
         RAR20_DIST_BITS[slot] * PRICE_UNIT;
}

// Best way to code the bytes at p: the longest useful hash-chain match, the four old distances,
// the repeat of the last match and a 2-byte short match, weighed by their estimated cost.
Choice BestAt(const Rar20Encoder* e, int32_t p, int maxLen) {
  Choice best;
  if (maxLen < 2) return best;
  const uint8_t* cur = e->buf + p;
  const int32_t history = p - e->groupStart;
  auto consider = [&](int len, int32_t dist, int kind, int cost) {
    int gain = len * e->s.literalPrice - cost;
    if (gain > best.gain || (gain == best.gain && gain > 0 && len > best.len)) {
      best.len = len;
      best.dist = dist;
      best.kind = kind;
      best.gain = gain;
    }
  };
  // Repeat of the last match: same distance and same final length.
  if (e->s.lastLen != 0 && e->s.lastDist != 0 && static_cast<int32_t>(e->s.lastDist) <= history &&
      static_cast<int>(e->s.lastLen) <= maxLen &&
      MatchLength(cur - e->s.lastDist, cur, static_cast<int>(e->s.lastLen)) == static_cast<int>(e->s.lastLen))
    consider(static_cast<int>(e->s.lastLen), static_cast<int32_t>(e->s.lastDist), 256, e->s.mainPrice[256]);
  // Old distances, most recent first (symbol 257 is the cheapest of them).
  for (int k = 0; k < 4; ++k) {
    uint32_t d = e->s.oldDist[(e->s.oldIndex - 1 - static_cast<uint32_t>(k)) & 3];
    if (d == 0 || static_cast<int32_t>(d) > history || static_cast<int32_t>(d) > MAX_DISTANCE) continue;
    int bonus = OldBonus(d);
    int len = MatchLength(cur - d, cur, std::min(maxLen, 257 + bonus));
    if (len < 2 + bonus) continue;
    int c = LC.lengthCode[len - bonus - 2];
    consider(len, static_cast<int32_t>(d), 257 + k,
             e->s.mainPrice[257 + k] + e->s.lenPrice[c] + RAR20_LENGTH_BITS[c] * PRICE_UNIT);
  }
  // Short match: the latest occurrence of this byte pair within 256 bytes.
  int32_t c2 = e->head2[cur[0] | cur[1] << 8];
  if (c2 != NONE && c2 < p && c2 >= e->groupStart && p - c2 <= 256) {
    int32_t d = p - c2;
    int k = 7;
    while (RAR20_SHORT_BASE[k] > d - 1) --k;
    consider(2, d, 261, e->s.mainPrice[261 + k] + RAR20_SHORT_BITS[k] * PRICE_UNIT);
  }
  // A 3-byte match (or longer) close by.
  int longest = 2;
  if (maxLen >= 3 && p + 2 < e->end) {
    int32_t c3 = e->head3[Hash3(cur)];
    if (c3 != NONE && c3 < p && c3 >= e->groupStart && p - c3 <= MAX_DISTANCE_3) {
      uint32_t d = static_cast<uint32_t>(p - c3);
      int len = MatchLength(e->buf + c3, cur, std::min(maxLen, 258));
      if (len >= 3) {
        longest = len;
        consider(len, static_cast<int32_t>(d), 270, ExplicitCost(e, len, d));
      }
    }
  }
  // Hash chain for matches of 4 bytes and more.
  if (maxLen >= 4 && p + 3 < e->end && longest < e->params.nice) {
    const int32_t low = std::max(e->groupStart, p - MAX_DISTANCE);
    int32_t cand = e->head[Hash4(cur)];
    int chain = e->params.chain;
    while (cand != NONE && cand >= low && cand < p && chain-- > 0) {
      const uint8_t* m = e->buf + cand;
      if (m[longest] == cur[longest] && m[0] == cur[0] && m[1] == cur[1]) {
        uint32_t d = static_cast<uint32_t>(p - cand);
        int cap = std::min(maxLen, 258 + ExplicitBonus(d));
        int len = MatchLength(m, cur, cap);
        if (len > longest && len >= 3 + ExplicitBonus(d)) {
          longest = len;
          consider(len, static_cast<int32_t>(d), 270, ExplicitCost(e, len, d));
          if (len >= e->params.nice || len >= cap) break;
          if (len >= e->params.good && chain > e->params.chain / 4) chain = e->params.chain / 4;
        }
      }
      int32_t next = e->prev[cand & WINDOW_MASK];
      if (next >= cand) break;
      cand = next;
    }
  }
  return best;
}

// [SECTION] Symbols

inline void PushDistance(Rar20Encoder* e, uint32_t d, uint32_t len) {
  e->s.oldDist[e->s.oldIndex & 3] = d;
  e->s.oldIndex++;
  e->s.lastDist = d;
  e->s.lastLen = len;
  if (d > e->info->maxDistance) e->info->maxDistance = d;
  e->info->matches++;
}

inline void EmitLiteral(Rar20Encoder* e, uint8_t b) {
  Sym& s = e->syms[e->symCount++];
  s.main = b;
  e->mainFreq[b]++;
  e->info->literals++;
}

void EmitMatch(Rar20Encoder* e, const Choice& c) {
  Sym& s = e->syms[e->symCount++];
  uint32_t d = static_cast<uint32_t>(c.dist);
  if (c.kind == 256) {
    s.main = 256;
  } else if (c.kind >= 257 && c.kind <= 260) {
    int v = c.len - OldBonus(d) - 2;
    int code = LC.lengthCode[v];
    s.main = static_cast<uint16_t>(c.kind);
    s.sub = static_cast<uint8_t>(code);
    s.extra1 = static_cast<uint32_t>(v - RAR20_LENGTH_BASE[code]);
    e->lenFreq[code]++;
  } else if (c.kind == 261) {
    int k = 7;
    while (RAR20_SHORT_BASE[k] > d - 1) --k;
    s.main = static_cast<uint16_t>(261 + k);
    s.extra1 = d - 1 - RAR20_SHORT_BASE[k];
  } else {
    int v = c.len - ExplicitBonus(d) - 3;
    int code = LC.lengthCode[v];
    int slot = DistSlot(d);
    s.main = static_cast<uint16_t>(270 + code);
    s.extra1 = static_cast<uint32_t>(v - RAR20_LENGTH_BASE[code]);
    s.sub = static_cast<uint8_t>(slot);
    s.extra2 = d - 1 - RAR20_DIST_BASE[slot];
    e->distFreq[slot]++;
  }
  e->mainFreq[s.main]++;
  PushDistance(e, d, static_cast<uint32_t>(c.len));
}

}  // namespace

// [SECTION] Blocks

namespace {

// Prices from the code lengths just sent; a symbol without a word is priced as a long one.
void SetPrices(Rar20Encoder* e, const uint8_t* lens) {
  auto price = [](const uint8_t* l, int n, uint16_t* out) {
    int longest = 0;
    for (int i = 0; i < n; ++i) longest = std::max<int>(longest, l[i]);
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint16_t>((l[i] ? l[i] : longest + 2) * PRICE_UNIT);
  };
  price(lens, NC, e->s.mainPrice);
  price(lens + NC, DC, e->s.distPrice);
  price(lens + NC + DC, RC, e->s.lenPrice);
  uint64_t bits = 0, count = 0;
  for (int b = 0; b < 256; ++b) {
    bits += static_cast<uint64_t>(e->mainFreq[b]) * e->s.mainPrice[b];
    count += e->mainFreq[b];
  }
  // The plain mean of the literals coded: scaling it down helped single long streams of synthetic
  // text but cost 1.2% on solid archives of real source files, which matter more here.
  e->s.literalPrice = count ? static_cast<int>(bits / count) : 8 * PRICE_UNIT;
}

// Rough prices for a fresh state, before any block has been coded.
void SetFreshPrices(Rar20Encoder* e) {
  for (int s = 0; s < NC; ++s) e->s.mainPrice[s] = static_cast<uint16_t>((s < 256 ? 9 : 7) * PRICE_UNIT);
  for (int s = 0; s < DC; ++s) e->s.distPrice[s] = 5 * PRICE_UNIT;
  for (int s = 0; s < RC; ++s) e->s.lenPrice[s] = 3 * PRICE_UNIT;
  e->s.literalPrice = 6 * PRICE_UNIT;
}


}  // namespace

namespace {

// Writes the collected symbols as one LZ block: the switch symbol 269 in the previous code (when
// there is one), the table block, then the symbols. `more`: another block or member follows in
// this group, so 269 needs a word. `finalLiteral` >= 0: lengthen that literal's word (see above).
void WriteLzBlock(Rar20Encoder* e, BitWriter* w, bool more, int finalLiteral) {
  if (more) e->mainFreq[SYM_NEW_TABLE]++;
  uint8_t lens[TABLE_COUNT];
  BuildCodeLengths(e->mainFreq, NC, HUFF_MAX_LENGTH, lens);
  BuildCodeLengths(e->distFreq, DC, HUFF_MAX_LENGTH, lens + NC);
  BuildCodeLengths(e->lenFreq, RC, HUFF_MAX_LENGTH, lens + NC + DC);
  if (finalLiteral >= 0) LengthenFinalSymbol(lens, NC, finalLiteral);

  const uint64_t tableStart = w->bitsWritten;
  if (e->s.haveTables) {
    if (e->s.audioMode) WriteAudioSwitch(e->audioCoder, w);
    else PutBits(w, e->s.mainCode[SYM_NEW_TABLE], e->s.mainLen[SYM_NEW_TABLE]);
  }
  PutBits(w, 0, 1);  // LZ block
  WriteTableLengths(w, lens, TABLE_COUNT, e->s.tableMemory, 0, 0);
  e->info->tableBlocks++;
  e->info->tableBits += w->bitsWritten - tableStart;

  uint16_t distCode[DC], lenCode[RC];
  std::memcpy(e->s.mainLen, lens, NC);
  AssignCanonicalCodes(lens, NC, e->s.mainCode);
  AssignCanonicalCodes(lens + NC, DC, distCode);
  AssignCanonicalCodes(lens + NC + DC, RC, lenCode);
  const uint8_t* distLen = lens + NC;
  const uint8_t* lenLen = lens + NC + DC;
  e->s.haveTables = true;
  e->s.audioMode = false;
  SetPrices(e, lens);

  for (int i = 0; i < e->symCount; ++i) {
    const Sym& s = e->syms[i];
    PutBits(w, e->s.mainCode[s.main], e->s.mainLen[s.main]);
    if (s.main < 256 || s.main == 256) continue;
    if (s.main <= 260) {
      PutBits(w, lenCode[s.sub], lenLen[s.sub]);
      PutBits(w, s.extra1, RAR20_LENGTH_BITS[s.sub]);
    } else if (s.main <= 268) {
      PutBits(w, s.extra1, RAR20_SHORT_BITS[s.main - 261]);
    } else {
      int code = s.main - 270;
      PutBits(w, s.extra1, RAR20_LENGTH_BITS[code]);
      PutBits(w, distCode[s.sub], distLen[s.sub]);
      PutBits(w, s.extra2, RAR20_DIST_BITS[s.sub]);
    }
  }
  e->symCount = 0;
  std::memset(e->mainFreq, 0, sizeof e->mainFreq);
  std::memset(e->distFreq, 0, sizeof e->distFreq);
  std::memset(e->lenFreq, 0, sizeof e->lenFreq);
}

void ResetState(Rar20Encoder* e) {
  e->groupStart = e->end;
  e->pos = e->end;
  std::memset(e->s.oldDist, 0, sizeof e->s.oldDist);
  e->s.oldIndex = 0;
  e->s.lastDist = 0;
  e->s.lastLen = 0;
  e->s.haveTables = false;
  e->s.audioMode = false;
  std::memset(e->s.tableMemory, 0, sizeof e->s.tableMemory);
  SetFreshPrices(e);
  if (e->audioCoder) ResetAudioCoder(e->audioCoder);
}

// Copies the next part of the member into the window; returns true when the whole member is in.
bool Refill(Rar20Encoder* e, const uint8_t* data, size_t size, size_t* copied) {
  if (*copied < size) {
    if (e->end == BUF_SIZE) Slide(e);
    size_t n = std::min(size - *copied, static_cast<size_t>(BUF_SIZE - e->end));
    std::memcpy(e->buf + e->end, data + *copied, n);
    e->end += static_cast<int32_t>(n);
    *copied += n;
  }
  return *copied == size;
}

// LZ parse of one member into blocks of symbols.
void EncodeLz(Rar20Encoder* e, const uint8_t* data, size_t size, bool follows, BitWriter* w) {
  size_t copied = 0;
  bool pending = false;  // a match found at pos - 1 waits for the lazy comparison
  Choice prevChoice;
  const int lazyBelow = e->params.lazyBelow;
  for (;;) {
    const bool allIn = Refill(e, data, size, &copied);
    // With a successor the last byte stays a literal (see the file comment).
    const int32_t codeEnd = allIn ? e->end - (follows ? 1 : 0) : e->end;
    const int32_t limit = allIn ? e->end : e->end - LOOKAHEAD;
    while (e->pos < limit) {
      if (e->symCount >= BLOCK_SYMBOLS - 2) WriteLzBlock(e, w, true, -1);
      const int32_t p = e->pos;
      const int maxLen = std::min(MAX_MATCH, std::max(codeEnd - p, 0));
      Choice cur = BestAt(e, p, maxLen);
      Insert(e, p);
      if (pending) {
        if (cur.gain > prevChoice.gain) {
          // The match one byte later is better: the earlier byte goes out as a literal.
          EmitLiteral(e, e->buf[p - 1]);
          prevChoice = cur;
          e->pos = p + 1;
          continue;
        }
        EmitMatch(e, prevChoice);
        const int32_t stop = p - 1 + prevChoice.len;
        for (int32_t q = p + 1; q < stop; ++q) Insert(e, q);
        e->pos = stop;
        pending = false;
        continue;
      }
      if (cur.gain <= 0) {
        EmitLiteral(e, e->buf[p]);
        e->pos = p + 1;
      } else if (cur.len < lazyBelow && p + 1 < codeEnd) {
        prevChoice = cur;
        pending = true;
        e->pos = p + 1;
      } else {
        EmitMatch(e, cur);
        for (int32_t q = p + 1; q < p + cur.len; ++q) Insert(e, q);
        e->pos = p + cur.len;
      }
    }
    if (allIn) break;
  }
  if (pending) EmitMatch(e, prevChoice);
  WriteLzBlock(e, w, follows, follows ? e->buf[e->end - 1] : -1);
}

}  // namespace

// [SECTION] Member

namespace {

// Before the first block of a fresh state, literal prices come from the byte statistics of the
// data about to be coded (matches keep the rough guesses until a block has been coded).
void SeedLiteralPrices(Rar20Encoder* e, const uint8_t* data, size_t size) {
  uint32_t freq[256] = {};
  for (size_t i = 0; i < size; ++i) freq[data[i]]++;
  uint8_t lens[256];
  BuildCodeLengths(freq, 256, HUFF_MAX_LENGTH, lens);
  uint64_t bits = 0;
  for (int b = 0; b < 256; ++b) {
    // A literal that has not occurred yet would get a long word; a match costs about 1 bit more
    // than the literal statistics suggest once it shares the code.
    e->s.mainPrice[b] = static_cast<uint16_t>((lens[b] ? lens[b] + 1 : 12) * PRICE_UNIT);
    bits += static_cast<uint64_t>(freq[b]) * e->s.mainPrice[b];
  }
  if (size) e->s.literalPrice = static_cast<int>(bits / size);
}

// Bits of the data under a Huffman code of its byte frequencies.
uint64_t Order0Bits(const uint8_t* data, size_t size) {
  uint32_t freq[256] = {};
  for (size_t i = 0; i < size; ++i) freq[data[i]]++;
  uint8_t lens[256];
  BuildCodeLengths(freq, 256, HUFF_MAX_LENGTH, lens);
  uint64_t bits = 0;
  for (int b = 0; b < 256; ++b) bits += static_cast<uint64_t>(freq[b]) * lens[b];
  return bits;
}

}  // namespace

bool Rar20EncodeMember(Rar20Encoder* e, const uint8_t* data, size_t size, bool continues,
                       bool continuationFollows, std::vector<uint8_t>* out, Rar20MemberInfo* info) {
  Rar20MemberInfo scratch;
  e->info = info ? info : &scratch;
  *e->info = Rar20MemberInfo{};
  if (size == 0) return false;
  if (continues && !e->s.haveTables) return false;
  if (!continues) {
    ResetState(e);
    SeedLiteralPrices(e, data, std::min<size_t>(size, 65536));
  }
  out->reserve(out->size() + size + size / 8 + 1024);
  const size_t start = out->size();
  BitWriter w;
  w.out = out;

  // Multimedia blocks are tried only where the predictor beats plain byte statistics; then the
  // LZ coding and the audio coding are both made and the smaller one is kept.
  int channels = 0;
  bool tryAudio = e->audioCoder && size >= 64 &&
                  EstimateAudioBits(e->audioCoder, data, size, &channels) < Order0Bits(data, size);
  const LzState before = e->s;
  const Rar20MemberInfo infoBefore = *e->info;
  EncodeLz(e, data, size, continuationFollows, &w);
  FlushBits(&w);
  if (tryAudio) {
    SaveAudioCoder(e->audioCoder, e->audioSaved);
    e->trial.clear();
    e->trial.reserve(size + size / 8 + 4096);
    BitWriter aw;
    aw.out = &e->trial;
    TableSwitch sw{before.haveTables, before.audioMode, before.mainCode[SYM_NEW_TABLE],
                   before.mainLen[SYM_NEW_TABLE]};
    uint32_t tables = 0;
    uint64_t tableBits = 0;
    uint8_t memory[TABLE_MEMORY];
    std::memcpy(memory, before.tableMemory, sizeof memory);
    EncodeAudio(e->audioCoder, data, size, channels, sw, continuationFollows, memory, &aw, &tables,
                &tableBits);
    FlushBits(&aw);
    if (e->trial.size() < out->size() - start) {
      out->resize(start);
      out->insert(out->end(), e->trial.begin(), e->trial.end());
      e->s = before;
      e->s.haveTables = true;
      e->s.audioMode = true;
      std::memcpy(e->s.tableMemory, memory, sizeof memory);
      *e->info = infoBefore;
      e->info->tableBlocks = tables;
      e->info->audioBlocks = tables;
      e->info->tableBits = tableBits;
    } else {
      RestoreAudioCoder(e->audioCoder, e->audioSaved);
    }
  }
  if (!continuationFollows) {
    out->push_back(0);
    out->push_back(0);
  }
  return true;
}

}  // namespace kry
