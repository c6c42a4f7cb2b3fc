// xm_writer.h - builds small XM modules byte by byte for the loader's tests.
//
// A TestModule describes the module in plain fields; BuildXm lays it out as the XM format does
// (header, patterns, instruments with their sample headers and delta-coded sample data). Fields
// marked "override" let a test write a value that disagrees with what follows, which is how the
// loader's refusals and clamps are reached. Test-only; allocates std::vectors.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct ByteWriter {
    std::vector<uint8_t> bytes;

    void U8(int v) { bytes.push_back(uint8_t(v)); }
    void U16(int v) { U8(v & 0xFF); U8((v >> 8) & 0xFF); }
    void U32(uint32_t v) { U16(int(v & 0xFFFF)); U16(int(v >> 16)); }
    void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    void Raw(const std::vector<uint8_t>& v) { bytes.insert(bytes.end(), v.begin(), v.end()); }
    void Text(const char* s, size_t width)
    {
        size_t n = std::strlen(s);
        for (size_t i = 0; i < width; i++)
            U8(i < n ? s[i] : 0);
    }
    size_t Size() const { return bytes.size(); }
};

struct TestSample {
    uint32_t length = 0;        // in bytes, as the module stores it
    uint32_t loopStart = 0;     // in bytes
    uint32_t loopLength = 0;    // in bytes
    uint8_t  volume = 64;
    int8_t   finetune = 0;
    uint8_t  type = 0;          // bit 0 forward, bit 1 ping-pong, bit 4 16-bit
    uint8_t  panning = 128;
    int8_t   relativeNote = 0;
    std::vector<uint8_t> data;  // bytes written after the headers, as given (already delta-coded)
};

struct TestEnvelope {
    std::vector<std::pair<int, int>> points;  // (tick, value), up to 12 written
    int count = -1;                           // override of the point count (-1: points.size())
    int sustain = 0, loopStart = 0, loopEnd = 0;
    int type = 0;
};

struct TestInstrument {
    int headerSize = -1;        // override (-1: 29 without samples, 263 with)
    int declaredSamples = -1;   // override of the sample count (-1: samples.size())
    std::vector<uint8_t> sampleMap = std::vector<uint8_t>(96, 0);
    TestEnvelope volume, panning;
    int vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    int fadeout = 0;
    std::vector<TestSample> samples;
};

struct TestPattern {
    int rows = 64;
    std::vector<uint8_t> packed;  // packed cell bytes
    int packedSize = -1;          // override (-1: packed.size())
};

struct TestModule {
    uint32_t headerSize = 276;
    int songLength = -1;          // override (-1: orders.size())
    int restartPosition = 0;
    int channels = 4;
    int declaredPatterns = -1;    // override (-1: patterns.size())
    int declaredInstruments = -1; // override (-1: instruments.size())
    int flags = 1;
    int speed = 6, bpm = 125;
    std::vector<uint8_t> orders = {0};
    std::vector<TestPattern> patterns = {TestPattern{}};
    std::vector<TestInstrument> instruments;
};

inline void WriteEnvelopePoints(ByteWriter& w, const TestEnvelope& e)
{
    for (size_t i = 0; i < 12; i++) {
        if (i < e.points.size()) {
            w.U16(e.points[i].first);
            w.U16(e.points[i].second);
        } else {
            w.U32(0);
        }
    }
}

inline std::vector<uint8_t> BuildXm(const TestModule& m)
{
    ByteWriter w;
    w.Text("Extended Module: ", 17);
    w.Text("test module", 20);
    w.U8(0x1A);
    w.Text("xm_writer", 20);
    w.U16(0x0104);
    w.U32(m.headerSize);
    w.U16(m.songLength >= 0 ? m.songLength : int(m.orders.size()));
    w.U16(m.restartPosition);
    w.U16(m.channels);
    w.U16(m.declaredPatterns >= 0 ? m.declaredPatterns : int(m.patterns.size()));
    w.U16(m.declaredInstruments >= 0 ? m.declaredInstruments : int(m.instruments.size()));
    w.U16(m.flags);
    w.U16(m.speed);
    w.U16(m.bpm);
    for (size_t i = 0; i < 256; i++)
        w.U8(i < m.orders.size() ? m.orders[i] : 0);
    // The header size counts from offset 60; pad (or stop short) to where it says patterns start.
    // A header size too large to be honest is written as is, with nothing padded after it.
    size_t patternStart = 60 + size_t(m.headerSize);
    if (m.headerSize > (1u << 20))
        patternStart = w.Size();
    if (w.Size() < patternStart)
        w.Zeros(patternStart - w.Size());
    else
        w.bytes.resize(patternStart);

    for (const TestPattern& p : m.patterns) {
        w.U32(9);
        w.U8(0);
        w.U16(p.rows);
        w.U16(p.packedSize >= 0 ? p.packedSize : int(p.packed.size()));
        w.Raw(p.packed);
    }

    for (const TestInstrument& ins : m.instruments) {
        size_t start = w.Size();
        int count = ins.declaredSamples >= 0 ? ins.declaredSamples : int(ins.samples.size());
        int headerSize = ins.headerSize >= 0 ? ins.headerSize : (ins.samples.empty() ? 29 : 263);
        w.U32(uint32_t(headerSize));
        w.Text("instrument", 22);
        w.U8(0);
        w.U16(count);
        if (count == 0) {
            size_t end = start + size_t(headerSize);
            if (headerSize > (1 << 20))
                end = w.Size();
            if (w.Size() < end)
                w.Zeros(end - w.Size());
            continue;
        }
        w.U32(40);
        for (uint8_t v : ins.sampleMap)
            w.U8(v);
        WriteEnvelopePoints(w, ins.volume);
        WriteEnvelopePoints(w, ins.panning);
        w.U8(ins.volume.count >= 0 ? ins.volume.count : int(ins.volume.points.size()));
        w.U8(ins.panning.count >= 0 ? ins.panning.count : int(ins.panning.points.size()));
        w.U8(ins.volume.sustain);
        w.U8(ins.volume.loopStart);
        w.U8(ins.volume.loopEnd);
        w.U8(ins.panning.sustain);
        w.U8(ins.panning.loopStart);
        w.U8(ins.panning.loopEnd);
        w.U8(ins.volume.type);
        w.U8(ins.panning.type);
        w.U8(ins.vibratoType);
        w.U8(ins.vibratoSweep);
        w.U8(ins.vibratoDepth);
        w.U8(ins.vibratoRate);
        w.U16(ins.fadeout);
        size_t end = start + size_t(headerSize);
        if (w.Size() < end)
            w.Zeros(end - w.Size());
        else
            w.bytes.resize(end);
        for (const TestSample& s : ins.samples) {
            w.U32(s.length);
            w.U32(s.loopStart);
            w.U32(s.loopLength);
            w.U8(s.volume);
            w.U8(uint8_t(s.finetune));
            w.U8(s.type);
            w.U8(s.panning);
            w.U8(uint8_t(s.relativeNote));
            w.U8(0);
            w.Text("sample", 22);
        }
        for (const TestSample& s : ins.samples)
            w.Raw(s.data);
    }
    return w.bytes;
}

// Delta-codes 8-bit values the way the module stores them.
inline std::vector<uint8_t> DeltaBytes(const std::vector<int8_t>& values)
{
    std::vector<uint8_t> out;
    int8_t previous = 0;
    for (int8_t v : values) {
        out.push_back(uint8_t(v - previous));
        previous = v;
    }
    return out;
}

// Delta-codes 16-bit values, little-endian.
inline std::vector<uint8_t> DeltaWords(const std::vector<int16_t>& values)
{
    std::vector<uint8_t> out;
    int16_t previous = 0;
    for (int16_t v : values) {
        uint16_t d = uint16_t(v - previous);
        out.push_back(uint8_t(d & 0xFF));
        out.push_back(uint8_t(d >> 8));
        previous = v;
    }
    return out;
}

// One instrument with one 8-bit sample of the given values (no loop).
inline TestInstrument OneSampleInstrument(const std::vector<int8_t>& values)
{
    TestInstrument ins;
    TestSample s;
    s.length = uint32_t(values.size());
    s.data = DeltaBytes(values);
    ins.samples.push_back(s);
    return ins;
}
