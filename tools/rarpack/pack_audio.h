// The multimedia (audio) coder of the RAR 2.0 method for rarpack: 1..4 interleaved channels, each
// byte predicted from the channel's recent deltas with adaptive weights, and the prediction error
// sent with one Huffman code per channel. The predictor is the decoder's own (rar20_method.h); its state
// lives as long as the solid group (it survives LZ blocks and carries into the next member).
//
// Threads: one coder per encoder. Memory: NewAudioCoder allocates one block of symbols (256 KiB);
// coding allocates nothing but growth of the output vector.
#pragma once

#include <cstddef>
#include <cstdint>

#include "install/rar/rar20_method.h"
#include "tools/rarpack/pack_huffman.h"

namespace kry {

constexpr int AUDIO_SYMBOLS = 257;          // 0..255 prediction errors, 256 = new table block
constexpr int AUDIO_MAX_CHANNELS = 4;

// The predictor of each channel is the kit's own (rar20_method.h): the decoder runs the same steps.
struct AudioState {
  RarAudioChannel ch[AUDIO_MAX_CHANNELS];
  int channelDelta;  // delta of the byte produced just before, whatever its channel
  int cur;           // channel whose turn it is
};

struct AudioCoder {
  AudioState state;
  int channels;                                          // of the current audio tables (0: none)
  uint8_t lens[AUDIO_MAX_CHANNELS * AUDIO_SYMBOLS];      // current code lengths per channel
  uint16_t codes[AUDIO_MAX_CHANNELS * AUDIO_SYMBOLS];    // current code words per channel
  uint8_t* syms;                                         // one block of symbols
};

AudioCoder* NewAudioCoder();
void FreeAudioCoder(AudioCoder* coder);
void ResetAudioCoder(AudioCoder* coder);  // fresh decoder state (start of a solid group)

// Copies everything but the symbol buffer (for trying a coding and taking it back).
void SaveAudioCoder(const AudioCoder* coder, AudioCoder* copy);
void RestoreAudioCoder(AudioCoder* coder, const AudioCoder* copy);

// Estimated bits of coding data with the best channel count (1..4) from the current state;
// *channels gets that count. The state is not changed.
uint64_t EstimateAudioBits(const AudioCoder* coder, const uint8_t* data, size_t size, int* channels);

// Where a new table block has to be announced: nothing before the first table of a group, symbol
// 269 of the LZ code, or symbol 256 in the current channel's audio code.
struct TableSwitch {
  bool needed;          // a table block was written before in this group
  bool fromAudio;       // the current tables are audio tables (else LZ)
  uint16_t lzCode;      // LZ code word of 269 (when !fromAudio)
  uint8_t lzLength;
};

// Codes data as audio blocks with `channels` channels (256 KiB per table block). follows: a solid
// member continues this stream (symbol 256 keeps a word, the last symbol gets a long word).
// memory: the decoder's remembered code lengths (see WriteTableLengths), updated. Adds to
// *tableBlocks for every table written and to *tableBits for its bits.
void EncodeAudio(AudioCoder* coder, const uint8_t* data, size_t size, int channels, TableSwitch sw,
                 bool follows, uint8_t* memory, BitWriter* w, uint32_t* tableBlocks,
                 uint64_t* tableBits);

// Writes symbol 256 in the current channel's code (leaving audio mode for a new table block).
void WriteAudioSwitch(const AudioCoder* coder, BitWriter* w);

// Makes `sym` the longest word of a complete code and lengthens it to at least 10 bits while an
// unused symbol can take the sibling leaf (the last decode of a stream then always has 10 bits
// of data left, which one reader needs).
void LengthenFinalSymbol(uint8_t* lens, int count, int sym);

}  // namespace kry
