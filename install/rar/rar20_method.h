// rar20_method.h - what the RAR 2.0 method fixes for reader and writer alike: the length,
// distance and short-match slot tables, and the multimedia (audio) predictor with its weight
// adaptation. The kit's decoder and rarpack's encoder both use these, so the two can never drift
// apart: a writer whose predictor differed by one step would write archives every reader decodes
// to wrong bytes.
//
// Any thread; the tables are constants and the predictor works only on the state it is given.
// Hot path of both coders: everything here is inline and allocates nothing.
#pragma once

#include <cstdint>
#include <cstring>

constexpr int RAR20_LENGTH_SLOTS = 28;   // length codes (main symbols 270..297, and after 256..260)
constexpr int RAR20_DIST_SLOTS = 48;     // distance codes
constexpr int RAR20_SHORT_SLOTS = 8;     // short 2-byte matches (main symbols 261..268)

// Length codes: base value and extra bits.
inline constexpr uint8_t RAR20_LENGTH_BASE[RAR20_LENGTH_SLOTS] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t RAR20_LENGTH_BITS[RAR20_LENGTH_SLOTS] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// Distance slots: four without extra bits, then pairs with 1..15 extra bits, then 16-bit steps up
// to the 1 MiB window.
inline constexpr uint32_t RAR20_DIST_BASE[RAR20_DIST_SLOTS] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
inline constexpr uint8_t RAR20_DIST_BITS[RAR20_DIST_SLOTS] = {
    0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
static_assert(RAR20_DIST_BASE[RAR20_DIST_SLOTS - 1] + (1u << 16) == 1u << 20, "distance slots cover 1 MiB");

// Short matches: distances 1..256.
inline constexpr uint8_t RAR20_SHORT_BASE[RAR20_SHORT_SLOTS] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t RAR20_SHORT_BITS[RAR20_SHORT_SLOTS] = {2, 2, 3, 4, 5, 6, 6, 6};

// One audio channel's predictor. All zero at the start of a (solid) stream.
struct RarAudioChannel {
    int weight[5];           // K1..K5, stay within -17..16
    int delta[4];            // D1..D4
    int lastDelta;           // signed difference of the channel's last two bytes
    uint32_t error[11];      // accumulated prediction errors of the candidate adjustments
    uint32_t count;          // bytes this channel produced
    int lastByte;            // 0..255
};

// The predicted byte (0..255) for the channel's next byte, from its recent deltas and the last
// delta of any channel (channelDelta). Advances the channel's delta history.
inline int RarAudioPredict(RarAudioChannel* st, int channelDelta)
{
    st->count++;
    st->delta[3] = st->delta[2];
    st->delta[2] = st->delta[1];
    st->delta[1] = st->lastDelta - st->delta[0];
    st->delta[0] = st->lastDelta;
    int p = 8 * st->lastByte + st->weight[0] * st->delta[0] + st->weight[1] * st->delta[1] +
            st->weight[2] * st->delta[2] + st->weight[3] * st->delta[3] + st->weight[4] * channelDelta;
    return (p >> 3) & 0xFF;
}

// After the byte is known (decoder: prediction - symbol; encoder: the input byte, symbol =
// prediction - byte, both modulo 256): accumulates the errors, records the byte, and every 32
// bytes nudges the weight whose change would have lowered the channel's error most.
inline void RarAudioAdapt(RarAudioChannel* st, int* channelDelta, int symbol, int byte)
{
    auto signedByte = [](int x) { return (int)(int8_t)(uint8_t)x; };
    auto magnitude = [](int x) { return (uint32_t)(x < 0 ? -x : x); };
    int e = signedByte(symbol) * 8;
    st->error[0] += magnitude(e);
    st->error[1] += magnitude(e - st->delta[0]);
    st->error[2] += magnitude(e + st->delta[0]);
    st->error[3] += magnitude(e - st->delta[1]);
    st->error[4] += magnitude(e + st->delta[1]);
    st->error[5] += magnitude(e - st->delta[2]);
    st->error[6] += magnitude(e + st->delta[2]);
    st->error[7] += magnitude(e - st->delta[3]);
    st->error[8] += magnitude(e + st->delta[3]);
    st->error[9] += magnitude(e - *channelDelta);
    st->error[10] += magnitude(e + *channelDelta);

    st->lastDelta = signedByte(byte - st->lastByte);
    *channelDelta = st->lastDelta;
    st->lastByte = byte;

    if ((st->count & 31) == 0) {
        int best = 0;
        for (int i = 1; i < 11; i++)
            if (st->error[i] < st->error[best])
                best = i;
        std::memset(st->error, 0, sizeof st->error);
        if (best > 0) {
            int* w = &st->weight[(best - 1) / 2];
            if (best & 1) {
                if (*w >= -16)
                    (*w)--;
            } else {
                if (*w < 16)
                    (*w)++;
            }
        }
    }
}
