// make_rar_seeds - writes the fuzz target's seed archives (tiny, our own) into a folder:
//   make_rar_seeds tests/fuzz/rar/seeds
// Each seed reaches a different part of the kit: stored entries with folders and a Unicode name,
// embedded comments and old blocks, every LZ symbol kind, audio blocks, a solid group, the cipher
// (passphrase "password"), sizes beyond 32 bits, and a service header that ends the listing.
#include "rar_test_archive.h"

#include <cstdio>
#include <string>

using namespace rartest;

namespace {

// Reports a file it cannot open on stderr and carries on, so one bad path loses only that seed;
// main still returns 0.
void Save(const std::string& dir, const char* name, const Bytes& b)
{
    std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return;
    }
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    std::printf("%s: %zu bytes\n", path.c_str(), b.size());
}

// Fills n bytes from the 11-character phrase, raised by one every 97 bytes so the text does not
// simply repeat. For example, byte 0 is 's', and byte 97 takes index 97 % 11 = 9, the comma, plus
// 1, giving '-'.
Bytes Pattern(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = (uint8_t)("seed text, "[i % 11] + (i / 97));
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    // Takes exactly one argument, the folder, which must already exist; any other count exits with
    // 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_rar_seeds DIR\n");
        return 2;
    }
    std::string dir = argv[1];

    FileSpec folder;
    folder.name = "art";
    folder.flags = 0x80E0;
    folder.attributes = 0x10;
    FileSpec unicodeName = Stored("????.txt", Text("unicode"));
    // The explicit length of 9 keeps the leading NUL and the bytes after it, which a plain string
    // literal would cut off at the NUL; flag 0x0200 is set together with them.
    unicodeName.name += std::string("\0\x04\x55\x42\x35\x41\x42\xC0\x02", 9);
    unicodeName.flags |= 0x0200;
    Save(dir, "stored.rar", ArchiveBytes().File(folder).File(Stored("art\\a.txt", Text("hello"))).File(unicodeName).b);

    FileSpec commented = Stored("FILE1.TXT", Text("one"));
    commented.flags |= 0x0008;
    commented.comment = CommentBlock("c");
    Save(dir, "blocks.rar",
         ArchiveBytes(0x0002, CommentBlock("archive"))
             .File(commented)
             .Block(0x77, 0, {0x01, 0x01, 0, 4, 0, 4, 0}, Text("rootroot"))
             .Block(0x78, 0x4000, Bytes(15, 0), Bytes(16, 1))
             .File(Stored("FILE2.TXT", Text("two")))
             .Block(0x7A, 0, Bytes(25, 0), Text("CMT"), true)
             .File(Stored("hidden", Text("3")))
             .b);

    {
        // Each stream writer records in its expected member the bytes its symbols decode to, and
        // that is handed to Packed beside the finished stream.
        StreamWriter::GroupState g;
        StreamWriter w(&g);
        w.Tables(DefaultLzLengths(), false);
        w.Literals(Pattern(40));
        w.Match(12, 11);
        w.Short(5);
        w.Repeat();
        w.Old(1, 6);
        w.Match(30, 1);
        // The tables are swapped mid-stream, after matches and a repeat, so the seed also covers a
        // table change.
        w.NewTables(DefaultLzLengths(), false, 1, true);
        w.Literals(Text("end"));
        Save(dir, "lz.rar", ArchiveBytes().File(Packed("lz.bin", w.Finish(), w.expected)).b);
    }
    {
        StreamWriter::GroupState g;
        StreamWriter w(&g);
        // Audio tables in two settings, then LZ tables again, so a single stream crosses each
        // switch between modes.
        w.Tables(DefaultAudioLengths(2), true, 2);
        w.AudioBytes(Pattern(64));
        w.NewTables(DefaultAudioLengths(3), true, 3);
        w.AudioBytes(Pattern(33));
        w.NewTables(DefaultLzLengths(), false);
        w.Match(20, 50);
        Save(dir, "audio.rar", ArchiveBytes().File(Packed("sound.wav", w.Finish(), w.expected)).b);
    }
    {
        StreamWriter::GroupState g;
        StreamWriter a(&g);
        a.Tables(DefaultLzLengths(), false);
        a.Literals(Pattern(30));
        Bytes sa = a.Finish();
        // b shares a's GroupState and writes no tables of its own, so its stream only decodes
        // after a's; it passes true to Packed, as the second member does in both solid seeds.
        StreamWriter b(&g);
        b.Match(25, 30);
        b.Literals(Text("!"));
        Bytes sb = b.Finish();
        Save(dir, "solid.rar",
             ArchiveBytes(0x0008).File(Packed("a", sa, a.expected)).File(Packed("b", sb, b.expected, true)).b);

        // Uses the same two streams as solid.rar, enciphered with the seed passphrase, with 0x0004
        // set on each entry.
        FileSpec ea = Packed("a", Encrypt(sa, "password"), a.expected);
        FileSpec eb = Packed("b", Encrypt(sb, "password"), b.expected, true);
        ea.flags |= 0x0004;
        eb.flags |= 0x0004;
        Save(dir, "encrypted-solid.rar", ArchiveBytes(0x0008).File(ea).File(eb).b);
    }
    {
        Bytes plain = Text("stored and encrypted");
        FileSpec f;
        f.name = "SECRET.TXT";
        f.packed = Encrypt(plain, "password");
        f.unpackedSize = (uint32_t)plain.size();
        // The checksum is taken over the plain text, not over the enciphered bytes that are
        // stored.
        f.crc = RarCrc32(plain.data(), plain.size());
        f.flags |= 0x0004;
        FileSpec large = Stored("large", Text("abc"));
        large.flags |= 0x0100;
        large.highUnpacked = 1;
        Save(dir, "encrypted-large.rar", ArchiveBytes().File(f).File(large).Block(0x7B, 0x4000, {}).b);
    }
    return 0;
}
