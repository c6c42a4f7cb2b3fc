// RAR 2.0 multimedia (audio) coder (see pack_audio.h).
//
// The decoder turns a symbol s into the byte (prediction - s) and then adapts; so the encoder
// sends s = (prediction - byte) AND 0xFF and runs the very same adaptation with that s: both take
// the predictor from rar20_method.h, so the reader's bytes cannot drift.
//
// Threads: one coder per encoder. Memory: the symbol block made in NewAudioCoder.
#include "tools/rarpack/pack_audio.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kry {

namespace {

constexpr size_t AUDIO_BLOCK = 256 * 1024;  // bytes per audio table block
constexpr int SYM_NEW_TABLE = 256;

// Symbol of `byte` for the channel whose turn it is; advances the state as the decoder will.
inline uint8_t NextSymbol(AudioState* st, int channels, uint8_t byte) {
  RarAudioChannel* c = &st->ch[st->cur];
  const int s = (RarAudioPredict(c, st->channelDelta) - byte) & 0xFF;
  RarAudioAdapt(c, &st->channelDelta, s, byte);
  if (++st->cur == channels) st->cur = 0;
  return static_cast<uint8_t>(s);
}

}  // namespace

AudioCoder* NewAudioCoder() {
  AudioCoder* c = new AudioCoder{};
  c->syms = new uint8_t[AUDIO_BLOCK];
  return c;
}

void FreeAudioCoder(AudioCoder* c) {
  if (!c) return;
  delete[] c->syms;
  delete c;
}

void ResetAudioCoder(AudioCoder* c) {
  c->state = AudioState{};
  c->channels = 0;
  std::memset(c->lens, 0, sizeof c->lens);
  std::memset(c->codes, 0, sizeof c->codes);
}

void SaveAudioCoder(const AudioCoder* c, AudioCoder* copy) {
  uint8_t* keep = copy->syms;
  *copy = *c;
  copy->syms = keep;
}

void RestoreAudioCoder(AudioCoder* c, const AudioCoder* copy) {
  uint8_t* keep = c->syms;
  *c = *copy;
  c->syms = keep;
}

uint64_t EstimateAudioBits(const AudioCoder* coder, const uint8_t* data, size_t size, int* channels) {
  uint64_t best = UINT64_MAX;
  *channels = 1;
  for (int n = 1; n <= AUDIO_MAX_CHANNELS; ++n) {
    AudioState st = coder->state;
    if (st.cur >= n) st.cur = 0;
    uint64_t bits = 0;
    uint32_t freq[AUDIO_MAX_CHANNELS][AUDIO_SYMBOLS];
    for (size_t start = 0; start < size; start += AUDIO_BLOCK) {
      std::memset(freq, 0, sizeof freq);
      size_t end = std::min(size, start + AUDIO_BLOCK);
      for (size_t i = start; i < end; ++i) {
        int ch = st.cur;
        freq[ch][NextSymbol(&st, n, data[i])]++;
      }
      for (int ch = 0; ch < n; ++ch) {
        uint8_t lens[AUDIO_SYMBOLS];
        BuildCodeLengths(freq[ch], AUDIO_SYMBOLS, HUFF_MAX_LENGTH, lens);
        for (int s = 0; s < AUDIO_SYMBOLS; ++s) bits += static_cast<uint64_t>(freq[ch][s]) * lens[s];
        bits += 400;  // about what a channel's table costs
      }
    }
    if (bits < best) {
      best = bits;
      *channels = n;
    }
  }
  return best;
}

void WriteAudioSwitch(const AudioCoder* c, BitWriter* w) {
  const int at = c->state.cur * AUDIO_SYMBOLS + SYM_NEW_TABLE;
  PutBits(w, c->codes[at], c->lens[at]);
}

void EncodeAudio(AudioCoder* c, const uint8_t* data, size_t size, int channels, TableSwitch sw,
                 bool follows, uint8_t* memory, BitWriter* w, uint32_t* tableBlocks,
                 uint64_t* tableBits) {
  for (size_t start = 0; start < size; start += AUDIO_BLOCK) {
    const size_t n = std::min(size - start, AUDIO_BLOCK);
    const bool more = start + n < size || follows;
    // The switch symbol is read in the old code of the channel whose turn it is; the new table
    // then restarts the channel count when it has fewer channels.
    const int switchChannel = c->state.cur;
    if (c->state.cur >= channels) c->state.cur = 0;
    uint32_t freq[AUDIO_MAX_CHANNELS][AUDIO_SYMBOLS] = {};
    int lastChannel = 0;
    for (size_t i = 0; i < n; ++i) {
      lastChannel = c->state.cur;
      uint8_t s = NextSymbol(&c->state, channels, data[start + i]);
      c->syms[i] = s;
      freq[lastChannel][s]++;
    }
    uint8_t lens[AUDIO_MAX_CHANNELS * AUDIO_SYMBOLS];
    for (int ch = 0; ch < channels; ++ch) {
      if (more) freq[ch][SYM_NEW_TABLE]++;
      BuildCodeLengths(freq[ch], AUDIO_SYMBOLS, HUFF_MAX_LENGTH, lens + ch * AUDIO_SYMBOLS);
    }
    if (follows && start + n == size)
      LengthenFinalSymbol(lens + lastChannel * AUDIO_SYMBOLS, AUDIO_SYMBOLS, c->syms[n - 1]);

    const uint64_t tableStart = w->bitsWritten;
    if (sw.needed) {
      if (sw.fromAudio) {
        const int at = switchChannel * AUDIO_SYMBOLS + SYM_NEW_TABLE;
        PutBits(w, c->codes[at], c->lens[at]);
      } else {
        PutBits(w, sw.lzCode, sw.lzLength);
      }
    }
    PutBits(w, 1, 1);  // audio block
    WriteTableLengths(w, lens, channels * AUDIO_SYMBOLS, memory, 2, static_cast<uint32_t>(channels - 1));
    ++*tableBlocks;
    *tableBits += w->bitsWritten - tableStart;
    c->channels = channels;
    std::memcpy(c->lens, lens, static_cast<size_t>(channels) * AUDIO_SYMBOLS);
    for (int ch = 0; ch < channels; ++ch)
      AssignCanonicalCodes(c->lens + ch * AUDIO_SYMBOLS, AUDIO_SYMBOLS, c->codes + ch * AUDIO_SYMBOLS);

    int ch = switchChannel >= channels ? 0 : switchChannel;
    for (size_t i = 0; i < n; ++i) {
      const int at = ch * AUDIO_SYMBOLS + c->syms[i];
      PutBits(w, c->codes[at], c->lens[at]);
      if (++ch == channels) ch = 0;
    }
    sw.needed = true;
    sw.fromAudio = true;
  }
}

void LengthenFinalSymbol(uint8_t* lens, int count, int sym) {
  int longest = 0;
  for (int s = 0; s < count; ++s)
    if (lens[s] > lens[longest]) longest = s;
  std::swap(lens[sym], lens[longest]);
  while (lens[sym] < 10) {
    int unused = 0;
    while (unused < count && lens[unused] != 0) ++unused;
    if (unused == count) break;
    lens[sym]++;
    lens[unused] = lens[sym];
  }
}

}  // namespace kry
