// rar_unpack20.cpp - the RAR 2.0 decoding loop: LZ symbols and matches, the multimedia (audio)
// predictor, and the decoder state's lifetime.
//
// The loop runs over one RarUnpack20 and one bit reader and writes into the state's window; it
// checks every distance against the bytes produced since the fresh start and every match length
// against the end of the entry, and it refuses to consume bits beyond the packed data. It
// allocates nothing and touches nothing outside the window and the state.
//
// User-interface thread (through the session). RarUnpack20Create allocates the state and its
// window once; the session owns them.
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

inline int SignedByte(int x) { return (int)(int8_t)(uint8_t)x; }
inline uint32_t Magnitude(int x) { return (uint32_t)(x < 0 ? -x : x); }

// One byte of the current channel: the symbol is the difference between the prediction (a
// weighted sum of the channel's recent deltas and the last delta of any channel) and the byte.
// Every 32 bytes the channel nudges the weight whose change would have lowered its error most.
inline uint8_t PredictAudioByte(RarUnpack20* u, int symbol)
{
    RarAudioChannel* st = &u->audioState[u->channel];
    st->count++;
    st->delta[3] = st->delta[2];
    st->delta[2] = st->delta[1];
    st->delta[1] = st->lastDelta - st->delta[0];
    st->delta[0] = st->lastDelta;
    int p = 8 * st->lastByte + st->weight[0] * st->delta[0] + st->weight[1] * st->delta[1] +
            st->weight[2] * st->delta[2] + st->weight[3] * st->delta[3] + st->weight[4] * u->channelDelta;
    p = (p >> 3) & 0xFF;
    uint32_t byte = (uint32_t)(p - symbol) & 0xFF;

    int e = SignedByte(symbol) * 8;
    st->error[0] += Magnitude(e);
    st->error[1] += Magnitude(e - st->delta[0]);
    st->error[2] += Magnitude(e + st->delta[0]);
    st->error[3] += Magnitude(e - st->delta[1]);
    st->error[4] += Magnitude(e + st->delta[1]);
    st->error[5] += Magnitude(e - st->delta[2]);
    st->error[6] += Magnitude(e + st->delta[2]);
    st->error[7] += Magnitude(e - st->delta[3]);
    st->error[8] += Magnitude(e + st->delta[3]);
    st->error[9] += Magnitude(e - u->channelDelta);
    st->error[10] += Magnitude(e + u->channelDelta);

    st->lastDelta = SignedByte((int)byte - st->lastByte);
    u->channelDelta = st->lastDelta;
    st->lastByte = (int)byte;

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
    return (uint8_t)byte;
}

//-----------------------------------------------------------------------------
// [SECTION] Matches
//-----------------------------------------------------------------------------

// Length codes (main symbols 270..297 and the length code after old-distance symbols).
const uint8_t LengthBase[RAR_LENGTH_SYMBOLS] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                                24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const uint8_t LengthBits[RAR_LENGTH_SYMBOLS] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// Distance slots: four without extra bits, then pairs with 1..15 extra bits, then 16-bit steps.
const uint32_t DistBase[RAR_DIST_SYMBOLS] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
const uint8_t DistBits[RAR_DIST_SYMBOLS] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                            7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                            15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

// Short 2-byte matches (main symbols 261..268): distances 1..256.
const uint8_t ShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const uint8_t ShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Copies len bytes from dist back. Without a wrap at the ring's end the copy goes eight bytes at a
// time when the source is at least eight bytes behind (up to seven bytes land past the end of the
// match, on history the format can no longer reach, or in the slack after the ring).
inline void CopyMatch(uint8_t* w, uint64_t pos, uint32_t dist, uint32_t len)
{
    uint32_t dst = (uint32_t)pos & RAR_WINDOW_MASK;
    uint32_t src = (uint32_t)(pos - dist) & RAR_WINDOW_MASK;
    if (dst + len <= RAR_WINDOW_SIZE && src + len <= RAR_WINDOW_SIZE) {
        uint8_t* out = w + dst;
        const uint8_t* in = w + src;
        if (dist >= 8) {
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

const char* RarUnpack20Decode(RarUnpack20* u, RarBitReader* br, uint64_t stopAt, uint64_t entryEnd)
{
    uint8_t* const w = u->window;
    uint64_t pos = u->pos;
    const char* why = nullptr;

    while (pos < stopAt) {
        RarBitFill(br);
        if (RarBitOverrun(br)) {
            why = "packed data too short";
            break;
        }

        if (u->audio) {
            int s = RarDecodeSymbol(br, &u->audioCode[u->channel]);
            if (s < 0) {
                why = "invalid code in audio data";
                break;
            }
            if (s == 256) {
                u->pos = pos;
                if ((why = RarUnpack20ReadTables(u, br)))
                    break;
                continue;
            }
            w[pos & RAR_WINDOW_MASK] = PredictAudioByte(u, s);
            pos++;
            if (++u->channel >= u->channels)
                u->channel = 0;
            continue;
        }

        int s = RarDecodeSymbol(br, &u->mainCode);
        if (s < 256) {
            if (s < 0) {
                why = "invalid code in packed data";
                break;
            }
            w[pos & RAR_WINDOW_MASK] = (uint8_t)s;
            pos++;
            continue;
        }
        if (s == 269) {
            u->pos = pos;
            if ((why = RarUnpack20ReadTables(u, br)))
                break;
            continue;
        }

        uint32_t dist, len;
        if (s == 256) {
            dist = u->lastDist;
            len = u->lastLength;
        } else if (s <= 260) {
            dist = u->oldDist[(u->oldIndex - (uint32_t)(s - 256)) & 3];
            int c = RarDecodeSymbol(br, &u->lengthCode);
            if (c < 0) {
                why = "invalid length code in packed data";
                break;
            }
            len = LengthBase[c] + 2 + RarBitRead(br, LengthBits[c]);
            len += (dist >= 0x101) + (dist >= 0x2000) + (dist >= 0x40000);
        } else if (s <= 268) {
            int k = s - 261;
            dist = ShortBase[k] + 1 + RarBitRead(br, ShortBits[k]);
            len = 2;
        } else {
            int c = s - 270;
            len = LengthBase[c] + 3 + RarBitRead(br, LengthBits[c]);
            int t = RarDecodeSymbol(br, &u->distCode);
            if (t < 0) {
                why = "invalid distance code in packed data";
                break;
            }
            dist = DistBase[t] + 1 + RarBitRead(br, DistBits[t]);
            len += (dist >= 0x2000) + (dist >= 0x40000);
        }
        u->oldDist[u->oldIndex & 3] = dist;
        u->oldIndex++;
        u->lastDist = dist;
        u->lastLength = len;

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
    u->pos = pos;
    return why;
}
