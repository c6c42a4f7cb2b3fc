// Listing, names, block skipping, entry rules and hostile headers of the RAR kit, on archives
// built byte by byte in the tests.
#include "install/rar/rar.h"
#include "install/rar/rar_container.h"
#include "rar_test_archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace rartest;

namespace {

// The test thread's kit session, kept across the calls of a test as the install run keeps its own.
ArchiveSession Kit;

// Snapshot of one listing. `listed` is set only when ListArchive changed the head pointer, so a
// failed open (head untouched) and a valid archive without entries (head set to null, `listed`
// true, no entries) stay distinguishable.
struct Listing {
    int count = 0;
    std::vector<ArchiveEntry> entries;  // copies (names point into `names`)
    std::vector<std::string> names;
    bool listed = false;
};

// Passes a sentinel head, walks the returned chain through `next`, copies each entry and its name,
// then hands the chain back to the kit. On failure it returns only the count.
Listing List(const std::string& path)
{
    Listing l;
    ArchiveEntry* head = reinterpret_cast<ArchiveEntry*>(0x1);  // must stay untouched on failure
    l.count = ListArchive(&Kit, path.c_str(), &head);
    if (head == reinterpret_cast<ArchiveEntry*>(0x1))
        return l;
    l.listed = true;
    // Names are copied into std::string before FreeArchiveList, so `names` stays readable after
    // the chain is released.
    for (ArchiveEntry* e = head; e; e = e->next) {
        l.entries.push_back(*e);
        l.names.push_back(e->name);
    }
    FreeArchiveList(&Kit, head);
    return l;
}

// The sentinels (a non-null pointer and 77) check that a failed extraction resets both outputs to
// null and zero rather than leaving them as they were. The buffer is released with std::free here,
// so the kit must allocate it with the C allocator.
std::optional<Bytes> Extract(const std::string& path, const char* name, const char* pass = nullptr)
{
    unsigned char* data = reinterpret_cast<unsigned char*>(0x1);
    uint32_t size = 77;
    if (!ExtractEntry(&Kit, &data, &size, name, path.c_str(), pass)) {
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
        return std::nullopt;
    }
    EXPECT_NE(data, nullptr);
    // Copied out before the buffer is freed.
    Bytes out(data, data + size);
    std::free(data);
    return out;
}

} // namespace

// A file, a directory entry and a file inside that directory. The listing must keep archive order
// and report each header field as written.
TEST(RarList, StoredArchiveFieldsInOrder)
{
    FileSpec a = Stored("README.TXT", Text("hello, world\n"));
    a.hostOs = 2;
    a.attributes = 0x2020;
    FileSpec dir;
    dir.name = "pics";
    // 0x8000 plus the 0xE0 bits: DirectoryRecognition shows these bits alone make an entry a
    // directory.
    dir.flags = 0x80E0;
    dir.attributes = 0x10;
    FileSpec b = Stored("pics\\a.jpg", Bytes(1234, 0xAB));
    std::string path = ArchiveBytes().File(a).File(dir).File(b).Write();

    Listing l = List(path);
    ASSERT_TRUE(l.listed);
    ASSERT_EQ(l.count, 3);
    EXPECT_EQ(l.names, (std::vector<std::string>{"README.TXT", "pics", "pics\\a.jpg"}));
    const ArchiveEntry& e = l.entries[0];
    EXPECT_EQ(e.nameLength, 10);
    // 13 is the length of "hello, world\n", stored without compression, so packed and unpacked
    // sizes agree.
    EXPECT_EQ(e.packedSize, 13u);
    EXPECT_EQ(e.unpackedSize, 13u);
    EXPECT_EQ(e.hostOs, 2);
    EXPECT_EQ(e.crc, RarCrc32("hello, world\n", 13));
    EXPECT_EQ(e.fileTime, 0x5A8E4C21u);
    EXPECT_EQ(e.unpackVersion, 20);
    EXPECT_EQ(e.method, 0x30);
    EXPECT_EQ(e.attributes, 0x2020u);
    EXPECT_TRUE(e.headerCrcOk);
    EXPECT_FALSE(EntryIsDirectory(&l.entries[0]));
    EXPECT_TRUE(EntryIsDirectory(&l.entries[1]));
    EXPECT_EQ(l.entries[1].attributes, 0x10u);

    EXPECT_EQ(Extract(path, "README.TXT"), Text("hello, world\n"));
    EXPECT_EQ(Extract(path, "pics\\a.jpg"), Bytes(1234, 0xAB));
    std::optional<Bytes> d = Extract(path, "pics");  // a directory is an empty entry
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->empty());
}

// Case is ignored, and '\\', '/' and '_' are interchangeable in a lookup, but '.' is not
// ("other_txt" and "art/logo.big.bmp" fail). A prefix or an empty name matches nothing. The first
// entry with a matching key wins, so the second entry is reachable only by position.
TEST(RarList, NameMatchingIgnoresCaseAndSeparators)
{
    std::string path = ArchiveBytes()
                           .File(Stored("Art\\Logo_Big.BMP", Text("first")))
                           .File(Stored("art/logo\\big.bmp", Text("second")))  // same key: never reached
                           .File(Stored("other.txt", Text("third")))
                           .Write();
    struct Case {
        const char* asked;
        const char* expected;  // null: no match
    } cases[] = {
        {"Art\\Logo_Big.BMP", "first"}, {"art/logo/big.bmp", "first"}, {"ART_LOGO_BIG.bmp", "first"},
        {"art\\logo\\big.bmp", "first"}, {"OTHER.TXT", "third"},        {"other_txt", nullptr},
        {"art/logo.big.bmp", nullptr},  {"art/logo/big.bm", nullptr},   {"", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<Bytes> got = Extract(path, c.asked);
        if (c.expected)
            EXPECT_EQ(got, Text(c.expected)) << c.asked;
        else
            EXPECT_FALSE(got) << c.asked;
    }
    // By position the second one is reachable.
    unsigned char* data = nullptr;
    uint32_t size = 0;
    // Positions count from zero: 1 is the second entry, "second".
    ASSERT_TRUE(ExtractEntryAt(&Kit, &data, &size, 1, path.c_str(), nullptr));
    EXPECT_EQ(Bytes(data, data + size), Text("second"));
    std::free(data);
    // Three entries occupy positions 0 to 2, so 3 is out of range.
    EXPECT_FALSE(ExtractEntryAt(&Kit, &data, &size, 3, path.c_str(), nullptr));
}

// Each input must fail to list, with a count of 0, an untouched head and a non-empty error. These
// are: an empty file, a cut marker, a marker with a different seventh byte, a different signature,
// a marker with no main header, a wrong first block type, main-header flag 0x0080, and an archive
// preceded by 64 bytes. The last case shows the marker is looked for only at offset 0.
TEST(RarList, NotAnArchiveLeavesHeadUntouched)
{
    const uint8_t rar5[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    const uint8_t rar14[] = {0x52, 0x45, 0x7E, 0x5E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes markerOnly = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    Bytes badMain = ArchiveBytes().b;
    // Byte 9 is the main header's type: 7 marker bytes, then the 2-byte check value. 0x74 replaces
    // 0x73.
    badMain[9] = 0x74;  // first block is not a main header
    Bytes encryptedHeaders = ArchiveBytes(0x0080).b;
    Bytes sfx = ArchiveBytes().File(Stored("a", Text("a"))).b;
    sfx.insert(sfx.begin(), 64, 'M');
    std::vector<Bytes> files = {{},
                                {0x52, 0x61, 0x72},
                                Bytes(rar5, rar5 + sizeof rar5),
                                Bytes(rar14, rar14 + sizeof rar14),
                                markerOnly,
                                badMain,
                                encryptedHeaders,
                                sfx,
                                Text("plain text that is not an archive at all")};
    for (size_t i = 0; i < files.size(); i++) {
        Listing l = List(WriteTemp(files[i]));
        EXPECT_FALSE(l.listed) << "case " << i;
        EXPECT_EQ(l.count, 0) << "case " << i;
        EXPECT_STRNE(ArchiveLastError(&Kit), "") << "case " << i;
    }
    EXPECT_FALSE(List(std::string(KRY_BINARY_DIR) + "/no-such-archive.rar").listed);

    // A valid archive without entries lists nothing and sets the head to null.
    ArchiveEntry* head = reinterpret_cast<ArchiveEntry*>(0x1);
    // An empty but valid archive returns 0 and sets the head to null, unlike the failures above.
    EXPECT_EQ(ListArchive(&Kit, ArchiveBytes().Write().c_str(), &head), 0);
    EXPECT_EQ(head, nullptr);
}

// The main header carries flag 0x0002 and a comment block after its 13 bytes. The first file
// carries flag 0x08 and an embedded comment. Then come old-style blocks of types 0x75 to 0x79 and
// an unknown 0x7C, each of which must be skipped by its header size plus any ADD_SIZE data. Block
// 0x7B ends the listing, so AFTER.END is never seen.
TEST(RarList, CommentsOldBlocksAndEndBlocks)
{
    FileSpec withComment = Stored("FILE1.TXT", Text("file one"));
    withComment.flags |= 0x0008;
    withComment.comment = CommentBlock("file1comment");
    Bytes unixOwner = {0x01, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00};  // sub-type 0x101, level, name lengths

    // Blocks given data get flag 0x8000 and a 4-byte ADD_SIZE from Block, so the walk has to step
    // over that data as well.
    std::string path = ArchiveBytes(0x0002, CommentBlock("RARcomment"))
                           .File(withComment)
                           .Block(0x77, 0, unixOwner, Text("rootroot"))
                           .Block(0x76, 0, Bytes(5, 0))
                           .Block(0x79, 0, Bytes(3, 0), Bytes(20, 0x55))
                           .Block(0x78, 0x4000, Bytes(15, 0), Bytes(514, 0x11))
                           .Block(0x75, 0, Bytes(6, 0))
                           .Block(0x7C, 0, {}, Bytes(9, 0x22))  // a type nobody knows: skipped by size
                           .File(Stored("FILE2.TXT", Text("file two")))
                           .Block(0x7B, 0x4000, {})
                           .File(Stored("AFTER.END", Text("never listed")))
                           .Write();
    Listing l = List(path);
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(l.names, (std::vector<std::string>{"FILE1.TXT", "FILE2.TXT"}));
    EXPECT_TRUE(l.entries[0].headerCrcOk) << "the check value stops before the embedded comment";
    EXPECT_EQ(Extract(path, "file1.txt"), Text("file one"));
    EXPECT_EQ(Extract(path, "file2.txt"), Text("file two"));

    // A new-style sub-block (service header) ends the listing.
    Bytes service(25, 0);
    // A type 0x7A block with a size field but an empty body after it; the walk must stop there,
    // leaving "after" unlisted.
    std::string sub = ArchiveBytes()
                          .File(Stored("before", Text("1")))
                          .Block(0x7A, 0, service, Text("CMT"), true)
                          .File(Stored("after", Text("2")))
                          .Write();
    l = List(sub);
    ASSERT_EQ(l.count, 1);
    EXPECT_EQ(l.names[0], "before");
}

// Each name field is stored raw with flag 0x0200, and the listing must yield the given UTF-8 name.
TEST(RarList, UnicodeNamesAndLongNames)
{
    struct Case {
        Bytes field;
        const char* utf8;
    } cases[] = {
        // "????.txt", zero, compact form: high byte 0x04, four 8-bit-plus-high units, then a copy run.
        {{'?', '?', '?', '?', '.', 't', 'x', 't', 0, 0x04, 0x55, 0x42, 0x35, 0x41, 0x42, 0xC0, 0x02}, "тест.txt"},
        // CP866 "тест.txt" with the correction run.
        {{0xE2, 0xA5, 0xE1, 0xE2, '.', 't', 'x', 't', 0, 0x04, 0x5F, 0x42, 0x35, 0x80, 0x60, 0x02}, "тест.txt"},
        // No zero byte: the whole field is UTF-8.
        {Text("caf\xC3\xA9\\men\xC3\xBC.txt"), "caf\xC3\xA9\\men\xC3\xBC.txt"},
        // Zero byte but an empty Unicode part: the 8-bit name.
        {{'a', '.', 't', 'x', 't', 0}, "a.txt"},
        // A compact form cut short: keeps what was decoded.
        {{'a', 'b', 'c', 0, 0x00, 0xAA, 0x41}, "abc"},
    };
    for (const Case& c : cases) {
        FileSpec f = Stored(std::string(c.field.begin(), c.field.end()), Text("x"));
        // 0x0200 marks a name field that may hold a Unicode form after a zero byte.
        f.flags |= 0x0200;
        Listing l = List(ArchiveBytes().File(f).Write());
        ASSERT_EQ(l.count, 1);
        EXPECT_EQ(l.names[0], c.utf8);
    }
    // Names without the flag are the stored bytes up to a zero byte.
    FileSpec plain = Stored(std::string("dos\x81name\0junk", 13), Text("x"));
    // The 13-byte field holds a zero byte, so the name ends there and "junk" is dropped.
    EXPECT_EQ(List(ArchiveBytes().File(plain).Write()).names[0], "dos\x81name");

    // Long names are kept whole: the listing, the length field and the lookup by name all see the
    // full name (once they were cut to 259 bytes, and two names with one 259-byte prefix became one).
    std::string longName(300, 'n');
    Listing l = List(ArchiveBytes().File(Stored(longName, Text("x"))).Write());
    // nameLength counts all 300 bytes.
    EXPECT_EQ(l.entries[0].nameLength, 300);
    EXPECT_EQ(l.names[0], longName);
    // 150 two-byte letters make exactly 300 bytes.
    std::string utf8Name;
    while (utf8Name.size() < 300)
        utf8Name += "\xD0\xB6";  // two-byte letters
    FileSpec u = Stored(utf8Name, Text("x"));
    u.flags |= 0x0200;
    l = List(ArchiveBytes().File(u).Write());
    EXPECT_EQ(l.entries[0].nameLength, 300);
    EXPECT_EQ(l.names[0], utf8Name);
    EXPECT_EQ(Extract(ArchiveBytes().File(u).Write(), utf8Name.c_str()), Text("x"));

    // The prefix is 7 + 280 = 287 bytes, so the two names first differ past byte 259.
    const std::string prefix = "folder\\" + std::string(280, 'p');
    std::string twoNames = ArchiveBytes().File(Stored(prefix + "-one.txt", Text("one"))).File(Stored(prefix + "-two.txt", Text("two"))).Write();
    l = List(twoNames);
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(l.names[0], prefix + "-one.txt");
    EXPECT_EQ(l.names[1], prefix + "-two.txt");
    EXPECT_EQ(Extract(twoNames, (prefix + "-two.txt").c_str()), Text("two"));
    EXPECT_EQ(Extract(twoNames, (prefix + "-one.txt").c_str()), Text("one"));
    // The 259-byte prefix alone is not a name in the archive and must match neither entry.
    EXPECT_FALSE(Extract(twoNames, prefix.substr(0, 259).c_str()));
}

// The compact Unicode form can make a name three times longer than its field: a name is kept whole
// up to the 65535 bytes the listing's length field holds, and a longer one ends the listing there.
TEST(RarList, CompactUnicodeNamesUpToTheLengthField)
{
    // units copies of 'a' lifted to U+4E61 (three bytes as UTF-8) by copy runs of 129 units.
    auto field = [](size_t units) {
        // The 8-bit part is `units` bytes of 'a', then the zero byte, then the high byte used by
        // the copy runs.
        std::string f(units, 'a');
        f += '\0';
        f += '\x4E';  // high byte
        // Ceiling division: 5000 units need (5000 + 128) / 129 = 39 runs; 21845 need 170.
        size_t runs = (units + 128) / 129;
        for (size_t r = 0; r < runs; r++) {
            // One flag byte precedes every four runs: 43 of them for 170 runs.
            if (r % 4 == 0)
                f += '\xFF';  // four copy-run operations
            f += '\xFF';      // 127 + 2 units, high byte over the 8-bit name plus...
            f += '\x00';      // ...a correction of 0
        }
        return f;
    };
    // 21845 units at 3 bytes each give exactly 65535 bytes, the largest value nameLength can hold;
    // 5000 gives 15000.
    for (size_t units : {size_t{5000}, size_t{21845}}) {
        FileSpec f = Stored(field(units), Text("x"));
        f.flags |= 0x0200;
        std::string path = ArchiveBytes().File(f).Write();
        Listing l = List(path);
        ASSERT_EQ(l.count, 1) << units;
        EXPECT_EQ(l.entries[0].nameLength, (uint16_t)(3 * units)) << units;
        std::string expected;
        for (size_t k = 0; k < units; k++)
            expected += "\xE4\xB9\xA1";  // U+4E61
        EXPECT_EQ(l.names[0], expected) << units;
        EXPECT_EQ(Extract(path, expected.c_str()), Text("x")) << units;
    }
    // 21846 × 3 = 65538 bytes, three past what nameLength can hold.
    FileSpec tooLong = Stored(field(21846), Text("x"));  // 65538 bytes as UTF-8
    tooLong.flags |= 0x0200;
    // The over-long name sits between two good entries: only "first" is listed, so the walk does
    // not skip past the bad name to "third".
    std::string path = ArchiveBytes().File(Stored("first", Text("1"))).File(tooLong).File(Stored("third", Text("3"))).Write();
    Listing l = List(path);
    ASSERT_EQ(l.count, 1);
    EXPECT_EQ(l.names[0], "first");
    ArchiveEntry* head = nullptr;
    ASSERT_EQ(ListArchive(&Kit, path.c_str(), &head), 1);
    bool damaged = false;
    // The stop reason explains why a listing ended early, with `damaged` set; the text must match
    // exactly.
    const char* why = ArchiveListStopReason(&Kit, &damaged);
    EXPECT_TRUE(damaged);
    EXPECT_STREQ(why, "file name longer than 65535 bytes as UTF-8");
    FreeArchiveList(&Kit, head);
}

// Flags with all of 0xE0 set mean a directory whatever the host or attributes (0xC0 and 0x80 alone
// do not). Otherwise, for hosts 0 and 2 the 0x10 attribute bit decides (0x30 yes, 0x20 and 0x2020
// no). For host 3 the Unix mode decides (0x41ED yes, 0x81A4 and 0xA1FF no), and 0x10 there does
// not count.
TEST(RarList, DirectoryRecognition)
{
    struct Case {
        uint16_t flags;
        uint8_t host;
        uint32_t attributes;
        bool directory;
    } cases[] = {
        {0x80E0, 2, 0x10, true},    {0x80E0, 3, 0x41ED, true},  {0x80E0, 0, 0x00, true},
        {0x8000, 0, 0x10, true},    {0x8000, 2, 0x30, true},    {0x8000, 3, 0x41ED, true},
        {0x8000, 2, 0x20, false},   {0x8080, 3, 0x81A4, false}, {0x8000, 3, 0xA1FF, false},
        {0x8000, 3, 0x10, false},   {0x80C0, 2, 0x2020, false},
    };
    for (const Case& c : cases) {
        // Zeroed, so only the three fields under test can affect the result.
        ArchiveEntry e = {};
        e.flags = c.flags;
        e.hostOs = c.host;
        e.attributes = c.attributes;
        EXPECT_EQ(EntryIsDirectory(&e), c.directory) << std::hex << c.flags << " " << c.attributes;
    }
}

// With method 0x30, versions 13, 15 and 20 extract and 12, 21, 26 and 29 are refused. Method 0x36
// is refused, as is 0x33 at version 15 and flag bits 0x0001 or 0x0002. Every refusal must leave a
// non-empty error.
TEST(RarExtract, VersionsMethodsAndSizes)
{
    struct Case {
        uint8_t version;
        uint8_t method;
        uint16_t extraFlags;
        bool ok;
    } cases[] = {
        {20, 0x30, 0, true},  {15, 0x30, 0, true},   {13, 0x30, 0, true},  {12, 0x30, 0, false},
        {21, 0x30, 0, false}, {26, 0x30, 0, false},  {29, 0x30, 0, false}, {20, 0x36, 0, false},
        {15, 0x33, 0, false}, {20, 0x30, 0x0001, false}, {20, 0x30, 0x0002, false},
    };
    for (const Case& c : cases) {
        FileSpec f = Stored("f", Text("stored bytes"));
        f.version = c.version;
        f.method = c.method;
        f.flags |= c.extraFlags;
        std::string path = ArchiveBytes().File(f).Write();
        EXPECT_EQ(Extract(path, "f").has_value(), c.ok) << int(c.version) << " " << int(c.method);
        if (!c.ok) {
            EXPECT_STRNE(ArchiveLastError(&Kit), "");
        }
    }

    // Empty entries give a block of their own (never null), whatever the method.
    FileSpec empty = Stored("empty", {});
    // An unknown method is never consulted when the entry holds nothing; Extract's non-null check
    // enforces the separate empty buffer.
    empty.method = 0x35;
    std::optional<Bytes> e = Extract(ArchiveBytes().File(empty).Write(), "empty");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->empty());

    // Data CRC mismatch, stored data shorter than the entry, data cut by the end of the file.
    FileSpec bad = Stored("bad", Text("payload"));
    // Flipping one bit of the stored CRC must make extraction fail although the data are intact.
    bad.crc ^= 1;
    EXPECT_FALSE(Extract(ArchiveBytes().File(bad).Write(), "bad"));
    FileSpec shortStored = Stored("short", Text("payload"));
    // The entry claims 9 bytes while only the 7 of "payload" are stored.
    shortStored.unpackedSize = 9;
    EXPECT_FALSE(Extract(ArchiveBytes().File(shortStored).Write(), "short"));
    Bytes cut = ArchiveBytes().File(Stored("cut", Bytes(100, 7))).b;
    // Removing 10 bytes leaves the header whole, so the entry is still listed, but its data area
    // runs past the end of the file.
    cut.resize(cut.size() - 10);
    std::string cutPath = WriteTemp(cut);
    Listing l = List(cutPath);
    ASSERT_EQ(l.count, 1);
    EXPECT_FALSE(Extract(cutPath, "cut"));

    // Sizes beyond 32 bits are listed as 0xFFFFFFFF and refused; the walk still skips the data.
    FileSpec large = Stored("large", Text("abc"));
    // Flag 0x0100 adds the high size words, making the fixed header 40 bytes; high unpacked word 1
    // puts the size at or above 2^32.
    large.flags |= 0x0100;
    large.highUnpacked = 1;
    std::string largePath = ArchiveBytes().File(large).File(Stored("next", Text("n"))).Write();
    l = List(largePath);
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(l.entries[0].unpackedSize, 0xFFFFFFFFu);
    EXPECT_FALSE(Extract(largePath, "large"));
    EXPECT_EQ(Extract(largePath, "next"), Text("n"));
    FileSpec hugePack = Stored("huge", Text("abc"));
    hugePack.flags |= 0x0100;
    // A high packed word of 0xFFFFFFFF puts the data end far past the file, so the walk lists this
    // entry and stops before "next".
    hugePack.highPack = 0xFFFFFFFF;
    l = List(ArchiveBytes().File(hugePack).File(Stored("next", Text("n"))).Write());
    ASSERT_EQ(l.count, 1) << "data running past the end stop the walk";
    EXPECT_EQ(l.entries[0].packedSize, 0xFFFFFFFFu);
}

TEST(RarExtract, StoredEncryptedEntry)
{
    // 66 bytes, which Encrypt pads to 80; extraction must cut the result back to the 66 of
    // unpackedSize.
    Bytes plain = Text("RAR 1.5 and 2.0 encryption: padding is cut at the unpacked size.");  // 66 bytes
    FileSpec f;
    f.name = "SECRET.TXT";
    f.packed = Encrypt(plain, "password");
    f.unpackedSize = (uint32_t)plain.size();
    f.crc = RarCrc32(plain.data(), plain.size());
    // 0x0004 marks the entry as encrypted.
    f.flags |= 0x0004;
    std::string path = ArchiveBytes().File(f).Write();
    EXPECT_EQ(Extract(path, "secret.txt", "password"), plain);
    // The passphrase is compared exactly: a different case, an empty string and no passphrase all
    // fail.
    EXPECT_FALSE(Extract(path, "secret.txt", "Password"));
    EXPECT_FALSE(Extract(path, "secret.txt", ""));
    EXPECT_FALSE(Extract(path, "secret.txt", nullptr));
    // After the attempt without a passphrase, the error text uses the word "passphrase" and never
    // "password".
    EXPECT_NE(std::string(ArchiveLastError(&Kit)).find("passphrase"), std::string::npos);
    EXPECT_EQ(std::string(ArchiveLastError(&Kit)).find("password"), std::string::npos);
    EXPECT_EQ(Extract(path, "secret.txt", "password"), plain) << "a failed attempt leaves nothing behind";

    // Padded size not a multiple of the block: refused before any decryption.
    f.packed.resize(f.packed.size() - 1);
    EXPECT_FALSE(Extract(ArchiveBytes().File(f).Write(), "secret.txt", "password"));
    // RAR 1.5 cipher (version 15) is not supported.
    FileSpec old = Stored("OLD", Text("x"));
    old.flags |= 0x0004;
    // Encrypted entries of version 15 are refused even with the right passphrase.
    old.version = 15;
    EXPECT_FALSE(Extract(ArchiveBytes().File(old).Write(), "old", "password"));
}

TEST(RarList, HeaderCheckValueMismatchIsMarkedNotFatal)
{
    FileSpec f = Stored("payload.txt", Text("intact data"));
    // Adding 1 makes the header check value wrong by one while the data and their CRC stay
    // correct.
    f.crcDelta = 1;
    std::string path = ArchiveBytes().File(f).File(Stored("second", Text("2"))).Write();
    Listing l = List(path);
    ASSERT_EQ(l.count, 2);
    EXPECT_FALSE(l.entries[0].headerCrcOk);
    EXPECT_TRUE(l.entries[1].headerCrcOk);
    EXPECT_EQ(Extract(path, "payload.txt"), Text("intact data"));
}

// A valid one-entry archive followed by a malformed tail. Each case must list exactly that entry,
// report a stop reason with `damaged` set, and still extract "one".
TEST(RarList, HostileHeadersStopTheWalk)
{
    Bytes good = ArchiveBytes().File(Stored("one", Text("1"))).b;
    struct Case {
        const char* what;
        Bytes tail;
    } cases[] = {
        {"three stray bytes", {1, 2, 3}},
        {"header size below 7", {0, 0, 0x74, 0, 0x80, 5, 0}},
        {"header size beyond the file", {0, 0, 0x74, 0, 0x80, 0xFF, 0xFF, 0, 0, 0}},
        {"file header shorter than its fields", {0, 0, 0x74, 0, 0x80, 12, 0, 1, 0, 0, 0, 0}},
        {"name size beyond the header", [] {
             FileSpec f = Stored("abc", Text("x"));
             Bytes b = ArchiveBytes().File(f).b;
             Bytes h(b.begin() + 20, b.end());
             // Offset 26 of a file header is the low byte of NAME_SIZE (7 common bytes, then
             // sizes, host, CRC, time, version, method). 200 points far past this 35-byte header.
             h[26] = 200;  // NAME_SIZE
             return h;
         }()},
        {"long block without its size field", {0, 0, 0x77, 0, 0x80, 9, 0, 0, 0}},
        {"data size beyond the file", {0, 0, 0x77, 0, 0x80, 11, 0, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        b.insert(b.end(), c.tail.begin(), c.tail.end());
        std::string path = WriteTemp(b);
        ArchiveEntry* head = nullptr;
        int n = ListArchive(&Kit, path.c_str(), &head);
        EXPECT_EQ(n, 1) << c.what;
        bool damaged = false;
        EXPECT_NE(ArchiveListStopReason(&Kit, &damaged), nullptr) << c.what;
        EXPECT_TRUE(damaged) << c.what;
        FreeArchiveList(&Kit, head);
        EXPECT_EQ(Extract(path, "one"), Text("1")) << c.what;
    }
}

// The session must notice that the file at the same path was rewritten between calls, and must
// still read it after being closed and opened again.
TEST(RarSession, ArchiveRewrittenBetweenCallsIsReadAgain)
{
    Bytes first = ArchiveBytes().File(Stored("a.txt", Text("version one"))).b;
    Bytes second = ArchiveBytes().File(Stored("a.txt", Text("the second version"))).b;
    std::string path = WriteTemp(first);
    EXPECT_EQ(Extract(path, "a.txt"), Text("version one"));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(second.data(), 1, second.size(), f);
    std::fclose(f);
    EXPECT_EQ(Extract(path, "a.txt"), Text("the second version"));
    CloseArchiveSession(&Kit);
    EXPECT_EQ(Extract(path, "a.txt"), Text("the second version"));
}
