// The RAR 2.0 decompressor through the kit's interface: every symbol kind, table blocks (deltas,
// runs, switches), the audio predictor with 1..4 channels switching on and off, solid groups in any
// extraction order, encryption, and corrupt streams. Streams come from the test-side writer in
// rar_test_archive.h, which also states the bytes a decoder must produce.
#include "install/rar/rar.h"
#include "install/rar/rar_unpack20.h"
#include "rar_test_archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace rartest;

namespace {

// The test thread's kit session, kept across the calls of a test as the install run keeps its own.
ArchiveSession Kit;

std::optional<Bytes> Extract(const std::string& path, const char* name, const char* pass = nullptr)
{
    unsigned char* data = nullptr;
    uint32_t size = 0;
    if (!ExtractEntry(&Kit, &data, &size, name, path.c_str(), pass))
        return std::nullopt;
    Bytes out(data, data + size);
    std::free(data);
    return out;
}

std::optional<Bytes> ExtractAt(const std::string& path, size_t index, const char* pass = nullptr)
{
    unsigned char* data = nullptr;
    uint32_t size = 0;
    if (!ExtractEntryAt(&Kit, &data, &size, index, path.c_str(), pass))
        return std::nullopt;
    Bytes out(data, data + size);
    std::free(data);
    return out;
}

// Pseudo-random but repeatable bytes.
Bytes Noise(size_t n, uint32_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1664525u + 1013904223u;
        b[i] = (uint8_t)(seed >> 24);
    }
    return b;
}

// A smooth "sampled sound" for the audio coder: interleaved channels.
Bytes Wave(size_t n, int channels)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++) {
        int c = (int)(i % (size_t)channels);
        b[i] = (uint8_t)(128 + 60 * ((int)((i / (size_t)channels) * (3 + c)) % 64 - 32) / 32);
    }
    return b;
}

} // namespace

TEST(RarUnpack20, EverySymbolKind)
{
    StreamWriter::GroupState g;
    StreamWriter w(&g);
    w.Tables(DefaultLzLengths(), false);
    w.Literals(Text("abcdefgh"));
    w.Match(5, 8);          // explicit, short distance
    w.Short(3);             // two bytes, distance 3
    w.Repeat();             // the last match again
    w.Old(1, 7);            // the second most recent distance
    w.Old(0, 2);            // the most recent, shortest
    w.Literals(Noise(20000, 1));
    w.Short(256);           // the longest short distance
    w.Match(40, 0x2000);    // explicit with the +1 bonus
    w.Match(4, 0x2000);     // shortest length that takes the bonus
    w.Old(0, 4);            // old distance >= 0x101 and >= 0x2000: +2 bonus
    w.Old(2, 259);          // longest old-distance match at that distance
    w.Match(259, 9000);     // longest explicit match with a +1 bonus
    w.Match(3, 1);          // overlapping copy, a run of one byte
    w.Match(50, 7);         // overlapping copy of a 7-byte pattern
    w.Literals(Noise(1100000, 2));
    w.Match(100, 0x40000);  // +2 bonus
    w.Old(0, 5);            // +3 bonus for an old distance >= 0x40000
    w.Match(66, 1048576);   // the farthest reach of the format: 1 MiB back
    w.Repeat();
    Bytes stream = w.Finish();
    ASSERT_GT(w.expected.size(), 1048576u + 1000);
    std::string path = ArchiveBytes().File(Packed("kinds.bin", stream, w.expected)).Write();
    std::optional<Bytes> got = Extract(path, "kinds.bin");
    ASSERT_TRUE(got) << ArchiveLastError(&Kit);
    EXPECT_EQ(*got, w.expected);
}

TEST(RarUnpack20, MatchesAroundTheEndOfTheWindowRing)
{
    // The output runs past the end of the decoder's window ring: matches that end just before it
    // (their wide copies spill past it), straddle it, and read from across it; then matches of
    // every copy width (distances under 8, under 16, under 32 and beyond; lengths under and over
    // 16 and 32) with short literal runs between them, on both sides of the end.
    StreamWriter::GroupState g;
    StreamWriter w(&g);
    w.Tables(DefaultLzLengths(), false);
    w.Literals(Noise(RAR_WINDOW_SIZE - 40, 11));
    w.Match(20, 100);  // ends 20 bytes before the ring's end
    w.Match(18, 50);   // ends 2 bytes before it: a 32-byte copy spills past it
    w.Match(12, 40);   // straddles it
    w.Literals(Noise(6, 12));
    w.Match(40, 30);   // reads from across it
    w.Match(20, 60);
    w.Match(10, 5);
    w.Literals(Noise(RAR_WINDOW_SIZE - 800, 13));
    const uint32_t lengths[] = {4, 7, 16, 17, 31, 32, 33, 60, 258};
    const uint32_t distances[] = {1, 5, 9, 17, 33, 300, 70000};
    for (size_t i = 0; w.expected.size() < 2 * RAR_WINDOW_SIZE + 700; i++) {
        w.Match(lengths[i % 9], distances[i % 7]);
        w.Literals(Noise(i % 3, (uint32_t)i));
    }
    w.Match(100, 1048576);
    Bytes stream = w.Finish();
    std::string path = ArchiveBytes().File(Packed("ring.bin", stream, w.expected)).Write();
    std::optional<Bytes> got = Extract(path, "ring.bin");
    ASSERT_TRUE(got) << ArchiveLastError(&Kit);
    EXPECT_TRUE(*got == w.expected) << "the output differs from the stream's bytes";
}

TEST(RarUnpack20, TableBlocksDeltasRunsAndSwitches)
{
    StreamWriter::GroupState g;
    StreamWriter w(&g);
    // Runs (16, 17, 18) in the first block: only a few symbols used, the rest zero.
    std::vector<uint8_t> sparse(374, 0);
    for (int s = 'a'; s <= 'h'; s++)
        sparse[(size_t)s] = 4;  // eight literals of 4 bits
    sparse[269] = 4;            // table switch
    for (int s = 270; s < 277; s++)
        sparse[(size_t)s] = 4;  // seven short length codes
    sparse[298] = 1;            // distances: slots 0 and 1
    sparse[299] = 1;
    sparse[346] = 1;            // length code (unused here)
    sparse[347] = 1;
    w.Tables(sparse, false, 1, false, true);
    w.Literals(Text("abcabcabchhhgggfff"));
    w.Match(3, 2);
    // A second block sent as deltas against the first.
    w.NewTables(DefaultLzLengths(), false, 1, true);
    w.Literals(Noise(500, 3));
    w.Match(10, 300);
    // And a third without keeping anything.
    std::vector<uint8_t> other = DefaultLzLengths();
    std::reverse(other.begin(), other.begin() + 298);
    w.NewTables(other, false, 1, false);
    w.Literals(Noise(200, 4));
    w.Old(0, 12);
    Bytes stream = w.Finish();
    std::string path = ArchiveBytes().File(Packed("tables.bin", stream, w.expected)).Write();
    EXPECT_EQ(Extract(path, "tables.bin"), w.expected) << ArchiveLastError(&Kit);
}

TEST(RarUnpack20, AudioChannelsSwitchOnAndOffInsideAFile)
{
    for (int first = 1; first <= 4; first++) {
        StreamWriter::GroupState g;
        StreamWriter w(&g);
        w.Tables(DefaultLzLengths(), false);
        w.Literals(Text("RIFF header in LZ mode"));
        w.NewTables(DefaultAudioLengths(first), true, first);
        w.AudioBytes(Wave(3001, first));  // an odd count: the channel index is mid-way
        int second = first % 4 + 1;
        w.NewTables(DefaultAudioLengths(second), true, second, true);  // fewer or more channels
        w.AudioBytes(Wave(2000, second));
        w.NewTables(DefaultLzLengths(), false);
        w.Match(200, 2500);  // an LZ match into bytes the audio coder produced
        w.Literals(Text("tail"));
        w.NewTables(DefaultAudioLengths(first), true, first);
        w.AudioBytes(Noise(1000, 9));
        Bytes stream = w.Finish();
        std::string path = ArchiveBytes().File(Packed("sound.wav", stream, w.expected)).Write();
        EXPECT_EQ(Extract(path, "sound.wav"), w.expected) << first << " channels: " << ArchiveLastError(&Kit);
    }
}

TEST(RarUnpack20, SolidGroupInAnyOrder)
{
    // Three members; the second reuses the first's tables, the third starts with new ones; a
    // directory, a stored file and an empty file sit between them and leave the state alone.
    StreamWriter::GroupState g;
    StreamWriter a(&g);
    a.Tables(DefaultLzLengths(), false);
    a.Literals(Noise(4000, 5));
    a.Match(100, 1000);
    Bytes sa = a.Finish();
    StreamWriter b(&g);
    b.Match(250, 4100);  // reaches back into the first member
    b.Old(0, 20);
    b.Literals(Text("second"));
    Bytes sb = b.Finish();
    StreamWriter c(&g);
    c.NewTables(DefaultAudioLengths(2), true, 2);
    c.AudioBytes(Wave(999, 2));
    c.NewTables(DefaultLzLengths(), false);
    c.Match(64, 999 + 6 + 100);
    Bytes sc = c.Finish();

    FileSpec dir;
    dir.name = "folder";
    dir.flags = 0x80E0;
    dir.attributes = 0x10;
    std::string path = ArchiveBytes(0x0008)
                           .File(Packed("one", sa, a.expected))
                           .File(dir)
                           .File(Packed("two", sb, b.expected, true))
                           .File(Stored("stored", Text("between members")))
                           .File(Stored("empty", {}))
                           .File(Packed("three", sc, c.expected, true))
                           .Write();

    const char* orders[][3] = {{"one", "two", "three"}, {"three", "two", "one"}, {"two", "two", "three"},
                               {"three", "one", "three"}};
    const Bytes* expected[] = {&a.expected, &b.expected, &c.expected};
    auto want = [&](const char* n) { return *expected[n[0] == 'o' ? 0 : n[1] == 'w' ? 1 : 2]; };
    for (auto& order : orders) {
        CloseArchiveSession(&Kit);
        for (const char* name : order)
            EXPECT_EQ(Extract(path, name), want(name)) << name << " in order " << order[0] << order[1] << order[2] << ": " << ArchiveLastError(&Kit);
    }
    // Interleaved with listing and other entries.
    EXPECT_EQ(Extract(path, "stored"), Text("between members"));
    EXPECT_EQ(ExtractAt(path, 5), c.expected);
    EXPECT_EQ(ExtractAt(path, 0), a.expected);
    EXPECT_EQ(ExtractAt(path, 2), b.expected);
}

TEST(RarUnpack20, SolidMemberWithWrongCrcDoesNotDerailTheRest)
{
    StreamWriter::GroupState g;
    StreamWriter a(&g);
    a.Tables(DefaultLzLengths(), false);
    a.Literals(Noise(3000, 11));
    Bytes sa = a.Finish();
    StreamWriter b(&g);
    b.Match(200, 2500);
    Bytes sb = b.Finish();
    StreamWriter c(&g);
    c.Match(150, 3100);
    c.Literals(Text("end"));
    Bytes sc = c.Finish();
    FileSpec fb = Packed("two", sb, b.expected, true);
    fb.crc ^= 0x80;  // damaged check value: "two" fails, its data still carry the group on
    std::string path = ArchiveBytes(0x0008)
                           .File(Packed("one", sa, a.expected))
                           .File(fb)
                           .File(Packed("three", sc, c.expected, true))
                           .Write();
    for (const char* first : {"one", "two"}) {
        CloseArchiveSession(&Kit);
        if (first[0] == 'o') {
            EXPECT_EQ(Extract(path, "one"), a.expected);
        }
        EXPECT_FALSE(Extract(path, "two"));
        EXPECT_EQ(Extract(path, "three"), c.expected) << "after " << first << ": " << ArchiveLastError(&Kit);
        EXPECT_FALSE(Extract(path, "two"));
        EXPECT_EQ(Extract(path, "three"), c.expected) << ArchiveLastError(&Kit);
    }
}

TEST(RarUnpack20, EncryptedCompressedAndSolid)
{
    StreamWriter::GroupState g;
    StreamWriter a(&g);
    a.Tables(DefaultLzLengths(), false);
    a.Literals(Text("the quick brown fox jumps over the lazy dog, "));
    a.Match(90, 45);
    Bytes sa = a.Finish();
    StreamWriter b(&g);
    b.Match(100, 135);
    Bytes sb = b.Finish();

    FileSpec fa = Packed("a.txt", Encrypt(sa, "hemlocks"), a.expected);
    FileSpec fb = Packed("b.txt", Encrypt(sb, "hemlocks"), b.expected, true);
    fa.flags |= 0x0004;
    fb.flags |= 0x0004;
    std::string path = ArchiveBytes(0x0008).File(fa).File(fb).Write();
    EXPECT_EQ(Extract(path, "b.txt", "hemlocks"), b.expected) << ArchiveLastError(&Kit);
    EXPECT_EQ(Extract(path, "a.txt", "hemlocks"), a.expected) << ArchiveLastError(&Kit);
    EXPECT_EQ(Extract(path, "b.txt", "hemlocks"), b.expected) << ArchiveLastError(&Kit);
    EXPECT_FALSE(Extract(path, "a.txt", "hemlock"));
    EXPECT_FALSE(Extract(path, "b.txt", ""));
    EXPECT_FALSE(Extract(path, "b.txt", nullptr));
    EXPECT_EQ(Extract(path, "b.txt", "hemlocks"), b.expected) << "a wrong passphrase leaves no state behind";
}

TEST(RarUnpack20, CorruptStreamsFailCleanly)
{
    struct Case {
        const char* what;
        Bytes stream;
        uint32_t unpacked;
    };
    std::vector<Case> cases;
    auto make = [](auto body, uint32_t extraSize = 0) {
        StreamWriter::GroupState g;
        StreamWriter w(&g);
        w.Tables(DefaultLzLengths(), false);
        body(w);
        Bytes s = w.Finish();
        return Case{"", s, (uint32_t)w.expected.size() + extraSize};
    };
    Case c;
    c = make([](StreamWriter& w) { w.Literal('a'); w.Repeat(); }, 0);
    c.what = "repeat before any match (distance 0)";
    c.unpacked = 5;
    cases.push_back(c);
    c = make([](StreamWriter& w) { w.Literals(Text("abc")); w.Match(3, 4); });
    c.what = "distance beyond the bytes produced";
    cases.push_back(c);
    c = make([](StreamWriter& w) { w.Literals(Text("abcd")); w.Match(40, 4); });
    c.what = "match past the end of the entry";
    c.unpacked = 20;
    cases.push_back(c);
    c = make([](StreamWriter& w) { w.Literals(Noise(100, 1)); });
    c.what = "packed data too short";
    c.unpacked = 200;
    cases.push_back(c);
    {
        BitWriter b;  // over-subscribed bit-length code: nineteen 1-bit lengths
        b.Put(0, 2);
        for (int i = 0; i < 19; i++)
            b.Put(1, 4);
        cases.push_back(Case{"over-subscribed bit-length code", b.Finish(), 10});
    }
    {
        StreamWriter::GroupState g;  // over-subscribed main code: every symbol 1 bit long
        StreamWriter w(&g);
        w.Tables(std::vector<uint8_t>(374, 1), false);
        cases.push_back(Case{"over-subscribed main code", w.Finish(), 10});
    }
    {
        StreamWriter::GroupState g;  // incomplete main code: one 1-bit literal, then the unassigned '1'
        StreamWriter w(&g);
        std::vector<uint8_t> l(374, 0);
        l['x'] = 1;
        w.Tables(l, false);
        w.bits.Put(0x1FF, 9);
        cases.push_back(Case{"bit pattern outside an incomplete code", w.Finish(), 4});
    }
    {
        BitWriter b;  // repeat code 16 as the very first length
        b.Put(0, 2);
        std::vector<uint8_t> pre = TwoLengths(19, 13, 4);
        for (uint8_t p : pre)
            b.Put(p, 4);
        Code bl = MakeCode(pre);
        b.Put(bl.words[16], bl.lengths[16]);
        b.Put(0, 2);
        cases.push_back(Case{"repeat at the start of a table", b.Finish(), 10});
    }
    cases.push_back(Case{"no data at all", {}, 10});

    for (const Case& k : cases) {
        FileSpec f;
        f.name = "bad";
        f.packed = k.stream;
        f.unpackedSize = k.unpacked;
        f.method = 0x35;
        std::string path = ArchiveBytes().File(f).Write();
        EXPECT_FALSE(Extract(path, "bad")) << k.what;
        EXPECT_STRNE(ArchiveLastError(&Kit), "") << k.what;
    }

    // A solid member whose group has no start has no tables to decode with.
    StreamWriter::GroupState g;
    StreamWriter w(&g);
    w.Tables(DefaultLzLengths(), false);
    w.Literals(Text("x"));
    Bytes s = w.Finish();
    Bytes tail(s.begin() + (long)s.size() - 1, s.end());
    EXPECT_FALSE(Extract(ArchiveBytes(0x0008).File(Packed("lonely", tail, Text("x"), true)).Write(), "lonely"));

    // A claimed size no stream of that length can produce is refused before allocating.
    FileSpec greedy = Packed("greedy", s, w.expected);
    greedy.unpackedSize = 0xF0000000u;
    EXPECT_FALSE(Extract(ArchiveBytes().File(greedy).Write(), "greedy"));
}

TEST(RarUnpack20, TrailingSpareBytesAreIgnored)
{
    StreamWriter::GroupState g;
    StreamWriter w(&g);
    w.Tables(DefaultLzLengths(), false);
    w.Literals(Text("spare bytes after the last symbol"));
    Bytes s = w.Finish();
    s.insert(s.end(), {0, 0, 0xFF, 0x13});
    EXPECT_EQ(Extract(ArchiveBytes().File(Packed("spare", s, w.expected)).Write(), "spare"), w.expected);
}
