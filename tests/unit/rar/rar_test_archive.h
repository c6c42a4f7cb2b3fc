// rar_test_archive.h - builds small RAR 2.x archives byte by byte for the kit's unit tests.
//
// ArchiveBytes assembles marker, main header, file headers (with correct or deliberately wrong
// check values) and arbitrary raw blocks. StreamWriter writes RAR 2.0 compressed streams from
// tokens (literals, each kind of match, table blocks, audio bytes) with fixed complete codes, and
// Model replays the same tokens into the bytes a correct decoder must produce, so a test states
// only the tokens. Written from the format notes, independent of the kit's decoder.
#pragma once

#include "install/rar/rar_cipher.h"
#include "install/rar/rar_crc.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif
#include <vector>

namespace rartest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes* b, uint32_t v)
{
    b->push_back((uint8_t)v);
    b->push_back((uint8_t)(v >> 8));
}
inline void Put32(Bytes* b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Writes bytes to a fresh file under the build tree and returns its path. Each call gets its own
// name (process id and a counter: CTest runs test cases in parallel processes), so the kit never
// sees one path with two contents.
inline std::string WriteTemp(const Bytes& bytes, const char* stem = "t")
{
    static int counter = 0;
    std::filesystem::path dir = std::filesystem::path(KRY_BINARY_DIR) / "rar-unit-tmp";
    std::filesystem::create_directories(dir);
    std::string path = (dir / (std::string(stem) + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter) +
                               ".rar")).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

struct FileSpec {
    std::string name;            // raw name field (bytes as stored)
    Bytes packed;                // data area
    uint32_t unpackedSize = 0;
    uint32_t crc = 0;
    uint16_t flags = 0x8000;
    uint8_t method = 0x30;
    uint8_t version = 20;
    uint8_t hostOs = 0;
    uint32_t attributes = 0x20;
    uint32_t fileTime = 0x5A8E4C21;
    uint32_t highPack = 0, highUnpacked = 0;  // written when flags has 0x100
    Bytes comment;               // embedded comment block bytes after the name (flags 0x08)
    int crcDelta = 0;            // added to the correct header check value
    int64_t packedSizeOverride = -1;
};

// A stored entry with the right size and CRC.
inline FileSpec Stored(const std::string& name, const Bytes& data)
{
    FileSpec f;
    f.name = name;
    f.packed = data;
    f.unpackedSize = (uint32_t)data.size();
    f.crc = RarCrc32(data.data(), data.size());
    return f;
}

inline Bytes Text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

// An embedded old-style comment block (type 0x75) holding stored text.
inline Bytes CommentBlock(const char* text)
{
    Bytes body = Text(text);
    Bytes b;
    Put16(&b, 0);
    b.push_back(0x75);
    Put16(&b, 0);
    Put16(&b, (uint32_t)(13 + body.size()));
    Put16(&b, (uint32_t)body.size());
    b.push_back(20);
    b.push_back(0x30);
    Put16(&b, RarCrc16(body.data(), body.size()));
    uint16_t c = RarCrc16(b.data() + 2, 11);
    b[0] = (uint8_t)c;
    b[1] = (uint8_t)(c >> 8);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

struct ArchiveBytes {
    Bytes b;

    explicit ArchiveBytes(uint16_t mainFlags = 0, const Bytes& mainComment = {})
    {
        const uint8_t marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
        b.assign(marker, marker + 7);
        size_t start = b.size();
        Put16(&b, 0);
        b.push_back(0x73);
        Put16(&b, mainFlags);
        Put16(&b, (uint32_t)(13 + mainComment.size()));
        Put16(&b, 0);
        Put32(&b, 0);
        uint16_t c = RarCrc16(b.data() + start + 2, 11);  // the comment is not covered
        b[start] = (uint8_t)c;
        b[start + 1] = (uint8_t)(c >> 8);
        b.insert(b.end(), mainComment.begin(), mainComment.end());
    }

    ArchiveBytes& File(const FileSpec& f)
    {
        Bytes h;
        Put16(&h, 0);
        h.push_back(0x74);
        Put16(&h, f.flags);
        size_t fixed = (f.flags & 0x100) ? 40 : 32;
        Put16(&h, (uint32_t)(fixed + f.name.size() + f.comment.size()));
        Put32(&h, f.packedSizeOverride >= 0 ? (uint32_t)f.packedSizeOverride : (uint32_t)f.packed.size());
        Put32(&h, f.unpackedSize);
        h.push_back(f.hostOs);
        Put32(&h, f.crc);
        Put32(&h, f.fileTime);
        h.push_back(f.version);
        h.push_back(f.method);
        Put16(&h, (uint32_t)f.name.size());
        Put32(&h, f.attributes);
        if (f.flags & 0x100) {
            Put32(&h, f.highPack);
            Put32(&h, f.highUnpacked);
        }
        h.insert(h.end(), f.name.begin(), f.name.end());
        uint16_t c = RarCrc16(h.data() + 2, h.size() - 2);  // up to the comment, if any
        c = (uint16_t)(c + f.crcDelta);
        h[0] = (uint8_t)c;
        h[1] = (uint8_t)(c >> 8);
        h.insert(h.end(), f.comment.begin(), f.comment.end());
        b.insert(b.end(), h.begin(), h.end());
        b.insert(b.end(), f.packed.begin(), f.packed.end());
        return *this;
    }

    // A block of any type: header body after the 7 common bytes, and a data area (with flag 0x8000
    // and ADD_SIZE when addData is not empty or long is set).
    ArchiveBytes& Block(uint8_t type, uint16_t flags, const Bytes& body, const Bytes& addData = {}, bool longBlock = false)
    {
        Bytes h;
        Put16(&h, 0);
        h.push_back(type);
        bool hasAdd = longBlock || !addData.empty();
        Put16(&h, flags | (hasAdd ? 0x8000 : 0));
        Put16(&h, (uint32_t)(7 + (hasAdd ? 4 : 0) + body.size()));
        if (hasAdd)
            Put32(&h, (uint32_t)addData.size());
        h.insert(h.end(), body.begin(), body.end());
        uint16_t c = RarCrc16(h.data() + 2, h.size() - 2);
        h[0] = (uint8_t)c;
        h[1] = (uint8_t)(c >> 8);
        b.insert(b.end(), h.begin(), h.end());
        b.insert(b.end(), addData.begin(), addData.end());
        return *this;
    }

    ArchiveBytes& Raw(const Bytes& bytes)
    {
        b.insert(b.end(), bytes.begin(), bytes.end());
        return *this;
    }

    std::string Write(const char* stem = "t") const { return WriteTemp(b, stem); }
};

// Pads to 16 bytes and encrypts with the RAR 2.0 cipher, as a writer does for one entry.
inline Bytes Encrypt(Bytes data, const char* passphrase)
{
    while (data.size() % 16)
        data.push_back(0);
    RarCipher20 c;
    RarCipher20Setup(&c, passphrase, std::char_traits<char>::length(passphrase));
    RarCipher20Encrypt(&c, data.data(), data.size());
    return data;
}

//-----------------------------------------------------------------------------
// Compressed streams
//-----------------------------------------------------------------------------

struct BitWriter {
    Bytes out;
    uint32_t acc = 0;
    int n = 0;
    void Put(uint32_t v, int bits)
    {
        for (int i = bits - 1; i >= 0; i--) {
            acc = acc << 1 | ((v >> i) & 1);
            if (++n == 8) {
                out.push_back((uint8_t)acc);
                acc = 0;
                n = 0;
            }
        }
    }
    Bytes Finish()
    {
        if (n)
            Put(0, 8 - n);
        return out;
    }
};

struct Code {
    std::vector<uint8_t> lengths;
    std::vector<uint32_t> words;
};

// Canonical code words for the lengths, in order of length, then symbol.
inline Code MakeCode(const std::vector<uint8_t>& lengths)
{
    Code c{lengths, std::vector<uint32_t>(lengths.size(), 0)};
    uint32_t code = 0;
    for (int len = 1; len <= 15; len++) {
        for (size_t s = 0; s < lengths.size(); s++)
            if (lengths[s] == len)
                c.words[s] = code++;
        code <<= 1;
    }
    return c;
}

// Complete codes of two lengths: `shortCount` symbols of length L, the rest of length L + 1.
inline std::vector<uint8_t> TwoLengths(int symbols, int shortCount, int len)
{
    std::vector<uint8_t> l(symbols, (uint8_t)(len + 1));
    for (int i = 0; i < shortCount; i++)
        l[i] = (uint8_t)len;
    return l;
}

inline std::vector<uint8_t> DefaultLzLengths()
{
    std::vector<uint8_t> l = TwoLengths(298, 214, 8);      // main: 214 x 8 bits + 84 x 9 bits
    std::vector<uint8_t> d = TwoLengths(48, 16, 5);        // distances
    std::vector<uint8_t> r = TwoLengths(28, 4, 4);         // lengths after old distances
    l.insert(l.end(), d.begin(), d.end());
    l.insert(l.end(), r.begin(), r.end());
    return l;
}

inline std::vector<uint8_t> DefaultAudioLengths(int channels)
{
    std::vector<uint8_t> l;
    for (int c = 0; c < channels; c++) {
        std::vector<uint8_t> one = TwoLengths(257, 255, 8);
        l.insert(l.end(), one.begin(), one.end());
    }
    return l;
}

// The tables of the format (same values as in the notes).
inline const uint8_t* LBase() { static const uint8_t v[28] = {0,1,2,3,4,5,6,7,8,10,12,14,16,20,24,28,32,40,48,56,64,80,96,112,128,160,192,224}; return v; }
inline const uint8_t* LBits() { static const uint8_t v[28] = {0,0,0,0,0,0,0,0,1,1,1,1,2,2,2,2,3,3,3,3,4,4,4,4,5,5,5,5}; return v; }
inline uint32_t DBase(int t) { return t < 4 ? (uint32_t)t : t < 34 ? (uint32_t)((2 + (t & 1)) << ((t >> 1) - 1)) : 65536u * (uint32_t)(t - 32); }
inline int DBits(int t) { return t < 4 ? 0 : t < 34 ? (t >> 1) - 1 : 16; }

// The audio predictor, written again from the notes for the test side.
struct AudioChannelModel {
    int k[5] = {}, d[4] = {}, lastDelta = 0, lastByte = 0;
    uint32_t dif[11] = {}, count = 0;
};
struct AudioModel {
    AudioChannelModel ch[4];
    int channelDelta = 0;
    int channels = 1, cur = 0;
    static int S8(int x) { return (int)(int8_t)(uint8_t)x; }
    int Predict() const
    {
        const AudioChannelModel& s = ch[cur];
        int d2 = s.lastDelta - s.d[0];
        int p = 8 * s.lastByte + s.k[0] * s.lastDelta + s.k[1] * d2 + s.k[2] * s.d[1] + s.k[3] * s.d[2] +
                s.k[4] * channelDelta;
        return (p >> 3) & 0xFF;
    }
    // Decoder side: symbol in, byte out.
    uint8_t Decode(int sym)
    {
        AudioChannelModel& s = ch[cur];
        s.count++;
        s.d[3] = s.d[2];
        s.d[2] = s.d[1];
        s.d[1] = s.lastDelta - s.d[0];
        s.d[0] = s.lastDelta;
        int p = 8 * s.lastByte + s.k[0] * s.d[0] + s.k[1] * s.d[1] + s.k[2] * s.d[2] + s.k[3] * s.d[3] + s.k[4] * channelDelta;
        p = (p >> 3) & 0xFF;
        int byte = (p - sym) & 0xFF;
        int e = S8(sym) * 8;
        int ds[5] = {s.d[0], s.d[1], s.d[2], s.d[3], channelDelta};
        s.dif[0] += (uint32_t)std::abs(e);
        for (int i = 0; i < 5; i++) {
            s.dif[1 + 2 * i] += (uint32_t)std::abs(e - ds[i]);
            s.dif[2 + 2 * i] += (uint32_t)std::abs(e + ds[i]);
        }
        s.lastDelta = S8(byte - s.lastByte);
        channelDelta = s.lastDelta;
        s.lastByte = byte;
        if ((s.count & 31) == 0) {
            int m = 0;
            for (int i = 1; i < 11; i++)
                if (s.dif[i] < s.dif[m])
                    m = i;
            for (uint32_t& x : s.dif)
                x = 0;
            if (m) {
                int& w = s.k[(m - 1) / 2];
                if ((m & 1) && w >= -16)
                    w--;
                if (!(m & 1) && w < 16)
                    w++;
            }
        }
        if (++cur >= channels)
            cur = 0;
        return (uint8_t)byte;
    }
};

// Writes a RAR 2.0 stream and keeps, beside it, the output a decoder must produce.
struct StreamWriter {
    BitWriter bits;
    Bytes expected;  // output of this stream's member

    // State shared by the members of a solid group (the decoder keeps all of it across members).
    struct GroupState {
        Bytes history;  // every byte the group produced so far
        AudioModel audio;
        std::vector<uint8_t> lengths = std::vector<uint8_t>(1028, 0);
        Code main, dist, length, audioCodes[4];
        bool audioMode = false;
        uint32_t oldDist[4] = {}, oldIndex = 0, lastDist = 0, lastLen = 0;
    };
    GroupState* g;

    explicit StreamWriter(GroupState* group) : g(group) {}

    void Emit(const Code& c, int sym) { bits.Put(c.words[(size_t)sym], c.lengths[(size_t)sym]); }
    void Out(uint8_t byte)
    {
        expected.push_back(byte);
        g->history.push_back(byte);
    }

    // A table block; lens has 374 entries (LZ) or 257 x channels (audio). With keep, the deltas
    // against the previous block are sent. useRuns codes repeats and zero runs (keep must be off).
    void Tables(const std::vector<uint8_t>& lens, bool audioBlock, int channels = 1, bool keep = false, bool useRuns = false)
    {
        bits.Put(audioBlock, 1);
        bits.Put(keep, 1);
        if (audioBlock)
            bits.Put((uint32_t)(channels - 1), 2);
        std::vector<uint8_t> pre = TwoLengths(19, 13, 4);  // 13 x 4 bits + 6 x 5 bits: complete
        for (uint8_t p : pre)
            bits.Put(p, 4);
        Code bl = MakeCode(pre);
        if (!keep)
            std::fill(g->lengths.begin(), g->lengths.end(), 0);
        for (size_t i = 0; i < lens.size();) {
            if (useRuns && lens[i] == 0) {
                size_t n = 0;
                while (i + n < lens.size() && lens[i + n] == 0 && n < 138)
                    n++;
                if (n >= 11) { Emit(bl, 18); bits.Put((uint32_t)(n - 11), 7); i += n; continue; }
                if (n >= 3) { Emit(bl, 17); bits.Put((uint32_t)(n - 3), 3); i += n; continue; }
            }
            if (useRuns && i > 0 && lens[i] == lens[i - 1]) {
                size_t n = 0;
                while (i + n < lens.size() && lens[i + n] == lens[i - 1] && n < 6)
                    n++;
                if (n >= 3) { Emit(bl, 16); bits.Put((uint32_t)(n - 3), 2); i += n; continue; }
            }
            Emit(bl, (lens[i] - g->lengths[i]) & 15);
            i++;
        }
        for (size_t i = 0; i < lens.size(); i++)
            g->lengths[i] = lens[i];
        if (audioBlock) {
            for (int c = 0; c < channels; c++)
                g->audioCodes[c] = MakeCode(std::vector<uint8_t>(lens.begin() + 257 * c, lens.begin() + 257 * (c + 1)));
            g->audio.channels = channels;
            if (g->audio.cur >= channels)
                g->audio.cur = 0;
        } else {
            g->main = MakeCode(std::vector<uint8_t>(lens.begin(), lens.begin() + 298));
            g->dist = MakeCode(std::vector<uint8_t>(lens.begin() + 298, lens.begin() + 346));
            g->length = MakeCode(std::vector<uint8_t>(lens.begin() + 346, lens.begin() + 374));
        }
        g->audioMode = audioBlock;
    }
    // Symbol 269 (LZ) or 256 (audio) followed by a table block.
    void NewTables(const std::vector<uint8_t>& lens, bool audioBlock, int channels = 1, bool keep = false)
    {
        if (g->audioMode)
            Emit(g->audioCodes[g->audio.cur], 256);
        else
            Emit(g->main, 269);
        Tables(lens, audioBlock, channels, keep);
    }

    void Literal(uint8_t b)
    {
        Emit(g->main, b);
        Out(b);
    }
    void Literals(const Bytes& data)
    {
        for (uint8_t b : data)
            Literal(b);
    }
    void Push(uint32_t d, uint32_t len)
    {
        g->oldDist[g->oldIndex & 3] = d;
        g->oldIndex++;
        g->lastDist = d;
        g->lastLen = len;
    }
    void Copy(uint32_t d, uint32_t len)
    {
        for (uint32_t i = 0; i < len; i++) {
            size_t at = g->history.size();
            uint8_t byte = at >= d ? g->history[at - d] : 0;
            Out(byte);
        }
    }
    // Explicit match (symbols 270..297); len 3..258 plus the distance bonus.
    void Match(uint32_t len, uint32_t d)
    {
        uint32_t v = len - (d >= 0x2000) - (d >= 0x40000) - 3;
        if (v > 255 || d == 0 || d > 1048576)
            throw std::logic_error("explicit match out of the format's range");
        int c = 27;
        while (LBase()[c] > v)
            c--;
        Emit(g->main, 270 + c);
        bits.Put(v - LBase()[c], LBits()[c]);
        int t = 47;
        while (DBase(t) > d - 1)
            t--;
        Emit(g->dist, t);
        bits.Put(d - 1 - DBase(t), DBits(t));
        Push(d, len);
        Copy(d, len);
    }
    // Match at the k-th most recent distance (symbols 257..260).
    void Old(int k, uint32_t len)
    {
        uint32_t d = g->oldDist[(g->oldIndex - 1 - (uint32_t)k) & 3];
        uint32_t v = len - (d >= 0x101) - (d >= 0x2000) - (d >= 0x40000) - 2;
        if (v > 255)
            throw std::logic_error("old-distance match out of the format's range");
        int c = 27;
        while (LBase()[c] > v)
            c--;
        Emit(g->main, 257 + k);
        Emit(g->length, c);
        bits.Put(v - LBase()[c], LBits()[c]);
        Push(d, len);
        Copy(d, len);
    }
    // Two-byte match at distance 1..256 (symbols 261..268).
    void Short(uint32_t d)
    {
        static const uint32_t base[8] = {0, 4, 8, 16, 32, 64, 128, 192};
        static const int nbits[8] = {2, 2, 3, 4, 5, 6, 6, 6};
        int k = 7;
        while (base[k] > d - 1)
            k--;
        Emit(g->main, 261 + k);
        bits.Put(d - 1 - base[k], nbits[k]);
        Push(d, 2);
        Copy(d, 2);
    }
    // Symbol 256: the last match again.
    void Repeat()
    {
        Emit(g->main, 256);
        uint32_t d = g->lastDist, len = g->lastLen;
        Push(d, len);
        Copy(d, len);
    }
    // Bytes coded in audio mode.
    void AudioBytes(const Bytes& data)
    {
        for (uint8_t b : data) {
            int sym = (g->audio.Predict() - b) & 0xFF;
            Emit(g->audioCodes[g->audio.cur], sym);
            uint8_t got = g->audio.Decode(sym);
            Out(got);
        }
    }
    Bytes Finish() { return bits.Finish(); }
};

// A compressed entry around a finished stream.
inline FileSpec Packed(const std::string& name, const Bytes& stream, const Bytes& expected, bool solid = false)
{
    FileSpec f;
    f.name = name;
    f.packed = stream;
    f.unpackedSize = (uint32_t)expected.size();
    f.crc = RarCrc32(expected.data(), expected.size());
    f.method = 0x33;
    f.flags = (uint16_t)(0x8000 | 0x80 | (solid ? 0x10 : 0));
    return f;
}

} // namespace rartest
