// rar_huffman.cpp - bit input, canonical Huffman codes and table blocks of the RAR 2.0 method.
//
// Packed data arrive in buffer-sized pieces read from the archive (decrypted piece by piece when the
// entry is encrypted; the cipher chains across pieces, so pieces are whole 16-byte blocks). The bit
// reader pads with zero bits past the end so that look-ahead never fails; the decoders then check
// that no padding was actually consumed. Codes decode with a 10-bit look-up table and, for longer
// code words, a search over the per-length limits of the canonical code.
//
// Threads: the thread of the session that owns the decoder (rar.h); no state of its own. Nothing
// here allocates; all tables live in the session's RarUnpack20.
//
// Index:
//   [SECTION] Packed input
//   [SECTION] Bit reader
//   [SECTION] Canonical codes
//   [SECTION] Table blocks
#include "install/rar/rar_unpack20.h"

#include <cstring>

//-----------------------------------------------------------------------------
// [SECTION] Packed input
//-----------------------------------------------------------------------------

size_t RarInputRead(RarInput* input)
{
    if (input->error || input->remaining == 0)
        return 0;
    size_t want = input->capacity;
    if (input->remaining < want)
        want = (size_t)input->remaining;
    if (input->encrypted && want % RAR_CIPHER20_BLOCK) {
        // Checked before decoding starts; only a caller's mistake lands here.
        input->error = "encrypted data are not a whole number of cipher blocks";
        return 0;
    }
    if (!RarReadAt(input->file, input->offset, input->buffer, want)) {
        input->error = "cannot read the packed data";
        return 0;
    }
    if (input->encrypted)
        RarCipher20Decrypt(&input->cipher, input->buffer, want);
    input->offset += want;
    input->remaining -= want;
    return want;
}

//-----------------------------------------------------------------------------
// [SECTION] Bit reader
//-----------------------------------------------------------------------------

void RarBitInit(RarBitReader* br, RarInput* input, const uint8_t* bytes, size_t size)
{
    br->next = bytes;
    br->end = bytes ? bytes + size : bytes;
    br->acc = 0;
    br->count = 0;
    br->padBits = 0;
    br->input = input;
}

void RarBitFillSlow(RarBitReader* br)
{
    while (br->count <= 56) {
        if (br->next == br->end) {
            size_t got = br->input ? RarInputRead(br->input) : 0;
            if (got == 0) {
                // Past the end: zero bits, counted so that consuming them can be detected.
                br->count += 8;
                br->padBits += 8;
                continue;
            }
            br->next = br->input->buffer;
            br->end = br->next + got;
        }
        br->acc |= (uint64_t)*br->next++ << (56 - br->count);
        br->count += 8;
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Canonical codes
//-----------------------------------------------------------------------------

bool RarBuildHuffman(RarHuffman* code, const uint8_t* lengths, int symbolCount)
{
    // Counted in four interleaved tallies: runs of equal lengths (the rule) would otherwise chain
    // every count on the one before it.
    uint32_t tally[4][RAR_MAX_CODE_LENGTH + 1] = {};
    int s = 0;
    for (; s + 4 <= symbolCount; s += 4) {
        tally[0][lengths[s] & 15]++;
        tally[1][lengths[s + 1] & 15]++;
        tally[2][lengths[s + 2] & 15]++;
        tally[3][lengths[s + 3] & 15]++;
    }
    for (; s < symbolCount; s++)
        tally[0][lengths[s] & 15]++;
    uint32_t counts[RAR_MAX_CODE_LENGTH + 1];
    for (int len = 0; len <= RAR_MAX_CODE_LENGTH; len++)
        counts[len] = tally[0][len] + tally[1][len] + tally[2][len] + tally[3][len];
    counts[0] = 0;

    // Code words are assigned in order of length, then symbol: the left-aligned code space of each
    // length starts where the previous length's ended.
    uint32_t next = 0;
    uint32_t index = 0;
    code->first[0] = code->limit[0] = 0;
    code->offset[0] = 0;
    for (int len = 1; len <= RAR_MAX_CODE_LENGTH; len++) {
        code->first[len] = next;
        code->offset[len] = (uint16_t)index;
        next += counts[len] << (RAR_MAX_CODE_LENGTH - len);
        if (next > (1u << RAR_MAX_CODE_LENGTH))
            return false;  // more code words than bit patterns: over-subscribed
        code->limit[len] = next;
        index += counts[len];
    }

    uint16_t fill[RAR_MAX_CODE_LENGTH + 1];
    for (int len = 0; len <= RAR_MAX_CODE_LENGTH; len++)
        fill[len] = code->offset[len];
    for (int s = 0; s < symbolCount; s++)
        if (int len = lengths[s] & 15)
            code->symbols[fill[len]++] = (uint16_t)s;

    // Code words of each length follow all shorter ones, so the short ones fill one prefix of the
    // quick table, in order, each over the span of patterns that start with it (spans of four
    // and more go eight bytes at a time); the rest (longer code words, unassigned patterns) is 0.
    uint32_t at = 0;
    for (int len = 1; len <= RAR_QUICK_BITS; len++) {
        const uint32_t span = 1u << (RAR_QUICK_BITS - len);
        const uint16_t* symbol = code->symbols + code->offset[len];
        for (uint32_t i = 0; i < counts[len]; i++, at += span) {
            const uint16_t entry = (uint16_t)(symbol[i] << RAR_QUICK_SYMBOL_SHIFT | len);
            if (span >= 4) {
                const uint64_t four = entry * 0x0001000100010001ull;
                for (uint32_t k = 0; k < span; k += 4)
                    std::memcpy(code->quick + at + k, &four, 8);
            } else {
                code->quick[at] = entry;
                code->quick[at + span - 1] = entry;
            }
        }
    }
    std::memset(code->quick + at, 0, ((1u << RAR_QUICK_BITS) - at) * sizeof code->quick[0]);
    return true;
}

uint32_t RarDecodeSlow(const RarHuffman* code, uint32_t bits15)
{
    for (int len = RAR_QUICK_BITS + 1; len <= RAR_MAX_CODE_LENGTH; len++) {
        if (bits15 < code->limit[len]) {
            uint32_t index = code->offset[len] + ((bits15 - code->first[len]) >> (RAR_MAX_CODE_LENGTH - len));
            return (uint32_t)code->symbols[index] << RAR_QUICK_SYMBOL_SHIFT | (uint32_t)len;
        }
    }
    return 0;  // a bit pattern the (incomplete) code does not assign
}

//-----------------------------------------------------------------------------
// [SECTION] Table blocks
//-----------------------------------------------------------------------------

const char* RarUnpack20ReadTables(RarUnpack20* u, RarBitReader* br)
{
    RarBitFill(br);
    const bool audio = RarBitRead(br, 1) != 0;
    const bool keep = RarBitRead(br, 1) != 0;
    if (!keep)
        std::memset(u->lengths, 0, sizeof u->lengths);

    int count;
    int channels = 0;
    if (audio) {
        channels = (int)RarBitRead(br, 2) + 1;
        count = RAR_AUDIO_SYMBOLS * channels;
    } else {
        count = RAR_LZ_TABLE_SIZE;
    }

    uint8_t pre[RAR_BITLENGTH_SYMBOLS];
    for (int i = 0; i < RAR_BITLENGTH_SYMBOLS; i++) {
        RarBitFill(br);
        pre[i] = (uint8_t)RarBitRead(br, 4);
    }
    if (RarBitOverrun(br))                                        return "packed data end inside a table block";
    if (!RarBuildHuffman(&u->bitLengthCode, pre, RAR_BITLENGTH_SYMBOLS)) return "invalid bit-length code";

    // The lengths arrive as deltas against the remembered ones (all zero unless `keep`), with
    // run codes for repeats and zeros. Runs stop at the end of the table.
    int i = 0;
    while (i < count) {
        RarBitFill(br);
        if (RarBitOverrun(br))                                    return "packed data end inside a table block";
        int s = RarDecodeSymbol(br, &u->bitLengthCode);
        if (s < 0)                                                return "invalid code in a table block";
        if (s < 16) {
            u->lengths[i] = (uint8_t)((u->lengths[i] + s) & 15);
            i++;
        } else if (s == 16) {
            if (i == 0)                                           return "repeat code at the start of a table block";
            int n = (int)RarBitRead(br, 2) + 3;
            for (; n > 0 && i < count; n--, i++)
                u->lengths[i] = u->lengths[i - 1];
        } else {
            int n = s == 17 ? (int)RarBitRead(br, 3) + 3 : (int)RarBitRead(br, 7) + 11;
            for (; n > 0 && i < count; n--, i++)
                u->lengths[i] = 0;
        }
    }
    if (RarBitOverrun(br))                                        return "packed data end inside a table block";

    if (audio) {
        for (int c = 0; c < channels; c++)
            if (!RarBuildHuffman(&u->audioCode[c], u->lengths + RAR_AUDIO_SYMBOLS * c, RAR_AUDIO_SYMBOLS))
                return "invalid audio code";
        u->channels = channels;
        if (u->channel >= channels)
            u->channel = 0;
    } else {
        if (!RarBuildHuffman(&u->mainCode, u->lengths, RAR_MAIN_SYMBOLS))         return "invalid main code";
        if (!RarBuildHuffman(&u->distCode, u->lengths + RAR_MAIN_SYMBOLS, RAR_DIST_SYMBOLS)) return "invalid distance code";
        if (!RarBuildHuffman(&u->lengthCode, u->lengths + RAR_MAIN_SYMBOLS + RAR_DIST_SYMBOLS, RAR_LENGTH_SYMBOLS))
            return "invalid length code";
    }
    u->audio = audio;
    return nullptr;
}
