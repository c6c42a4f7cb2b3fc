// Appended release data: every item kind written by the kit's writer reads back the same; a table
// of damaged payloads, each refused with its reason; the image end of a real executable of this
// build (the test program itself), which carries no payload.
#include "platform/payload.h"
#include "platform/little_endian.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Copies each character as one byte with no terminating zero, so "a caption" becomes a nine-byte
// item.
std::vector<unsigned char> Bytes(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

// Deterministic filler; the seed makes items of equal length differ, so an item read from the
// wrong place fails to compare. Seed 1 starts with the bytes 17 and 148.
std::vector<unsigned char> Pattern(size_t n, unsigned seed)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; i++) v[i] = (unsigned char)((i * 131 + seed * 17 + (i >> 7)) & 0xFF);
    return v;
}

// A stand-in image: bytes that are neither ELF nor PE, so the reader is told where the image ends.
const size_t ImageSize = 1000;

// The round-trip test compares the items it reads with these by position, so the reader must list
// them in this order.
std::vector<PayloadPart> EveryKind()
{
    std::vector<PayloadPart> parts;
    parts.push_back({PAYLOAD_BITMAP, 101, Pattern(462520, 1)});
    parts.push_back({PAYLOAD_BITMAP, 104, Pattern(4000, 2)});
    parts.push_back({PAYLOAD_BITMAP, 105, Pattern(3112, 3)});
    parts.push_back({PAYLOAD_REGION, 103, Pattern(8768, 4)});
    parts.push_back({PAYLOAD_MODULE, 106, Pattern(18529, 5)});
    const char* texts[] = {"Caption of ours", "credits, credits", " ... greetings: A B C", "Fine Release",
                           "help@example.org", "other.rar", "Other.nfo", "ELSEWHERE", "pass\xC3\xA9phrase"};
    // Indexing texts by id - 1 needs TEXT_CAPTION to be 1 and TEXT_ID_COUNT to be at most 10,
    // since the array holds nine strings.
    for (int id = TEXT_CAPTION; id < TEXT_ID_COUNT; id++) parts.push_back({PAYLOAD_TEXT, (uint32_t)id, Bytes(texts[id - 1])});
    parts.push_back({PAYLOAD_FILE, PAYLOAD_FILE_ARCHIVE, Pattern(200000, 6)});
    parts.push_back({PAYLOAD_FILE, PAYLOAD_FILE_NFO, Bytes("NFO text\r\n")});
    parts.push_back({PAYLOAD_MODULE, 107, {}});   // an item of no bytes ("no music")
    return parts;
}

// The source only points at file's memory, so file must outlive the call.
PayloadStatus Read(const std::vector<unsigned char>& file, uint64_t imageEnd, Payload* out, const char** why)
{
    PayloadSource s;
    s.memory = file.data();
    s.size = file.size();
    return ReadPayload(s, imageEnd, out, why);
}

// Least significant byte first: 0x01020304 is stored as 04 03 02 01. PutLe64 puts the low half at
// p and the high half at p + 4.
void PutLe32(unsigned char* p, uint32_t v) { for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i)); }
void PutLe64(unsigned char* p, uint64_t v) { PutLe32(p, (uint32_t)v); PutLe32(p + 4, (uint32_t)(v >> 32)); }

// Offsets of the trailer and index in a written file, and a way to change the index and fix its CRC.
struct Layout {
    // Offsets the cases use. In the trailer: end mark 0, version 8, item count 12, data start 16,
    // index offset 24, index size 32, index CRC 36. In an index entry: kind 0, id 4, 64-bit offset
    // 8, 64-bit size 16, item CRC 24.
    size_t trailer, index, count;
};
// Trusts the trailer's count, so it suits only an undamaged file: the index is the count entries
// just before the trailer.
Layout Locate(const std::vector<unsigned char>& f)
{
    Layout l;
    l.trailer = f.size() - PAYLOAD_TRAILER_BYTES;
    l.count = ReadLe32(&f[l.trailer + 12]);
    l.index = l.trailer - l.count * PAYLOAD_INDEX_ENTRY_BYTES;
    return l;
}
// Rewrites the index CRC after an entry is edited, so the case is refused by the rule it targets,
// not by the index check.
void FixIndexCrc(std::vector<unsigned char>* f)
{
    Layout l = Locate(*f);
    PutLe32(&(*f)[l.trailer + 36], PayloadCrc32(0, &(*f)[l.index], l.count * PAYLOAD_INDEX_ENTRY_BYTES));
}
unsigned char* Entry(std::vector<unsigned char>* f, size_t i) { return &(*f)[Locate(*f).index + i * PAYLOAD_INDEX_ENTRY_BYTES]; }

}  // namespace

TEST(Payload, EveryItemKindReadsBackAsWritten)
{
    const std::vector<PayloadPart> parts = EveryKind();
    // These are 1000 pattern bytes, neither ELF nor PE, so the reader is told that the image ends
    // at ImageSize.
    const std::vector<unsigned char> file = AppendPayload(Pattern(ImageSize, 9), parts);
    Payload p;
    const char* why = nullptr;
    ASSERT_EQ(Read(file, ImageSize, &p, &why), PAYLOAD_OK) << why;
    ASSERT_EQ(p.items.size(), parts.size());
    for (size_t i = 0; i < parts.size(); i++) {
        SCOPED_TRACE(testing::Message() << "item " << i << " kind " << parts[i].kind << " id " << parts[i].id);
        EXPECT_EQ(p.items[i].kind, parts[i].kind);
        EXPECT_EQ(p.items[i].id, parts[i].id);
        EXPECT_EQ(p.items[i].size, parts[i].bytes.size());
        // Carried files are not copied out; their offset is checked against the written file in
        // place.
        if (parts[i].kind == PAYLOAD_FILE) {
            EXPECT_TRUE(p.bytes[i].empty());   // files stay in the executable
            EXPECT_EQ(0, std::memcmp(&file[p.items[i].offset], parts[i].bytes.data(), parts[i].bytes.size()));
        } else {
            EXPECT_EQ(p.bytes[i], parts[i].bytes);
        }
    }
    // The same input gives the same bytes (reproducible builds), and the passphrase is not there in
    // plain text.
    EXPECT_EQ(file, AppendPayload(Pattern(ImageSize, 9), parts));
    // The caption must appear as written, while the passphrase's bytes appear nowhere in the file.
    const std::string whole(file.begin(), file.end());
    EXPECT_EQ(whole.find("pass\xC3\xA9phrase"), std::string::npos);
    EXPECT_NE(whole.find("Caption of ours"), std::string::npos);
    // Without the image end (not ELF or PE) the end mark alone finds it.
    ASSERT_EQ(Read(file, 0, &p, &why), PAYLOAD_OK) << why;
}

TEST(Payload, NothingAppendedIsTheProgramAsBuilt)
{
    const std::vector<unsigned char> image = Pattern(ImageSize, 9);
    Payload p;
    const char* why = nullptr;
    // A file with no end mark reads as nothing, with or without an image end, and so does an empty
    // file; none of these sets a reason.
    EXPECT_EQ(Read(image, ImageSize, &p, &why), PAYLOAD_NONE);
    EXPECT_EQ(Read(image, 0, &p, &why), PAYLOAD_NONE);
    EXPECT_EQ(Read({}, 0, &p, &why), PAYLOAD_NONE);
    EXPECT_EQ(why, nullptr);
}

TEST(Payload, EveryCutIsRefused)
{
    const std::vector<unsigned char> file = AppendPayload(Pattern(ImageSize, 9), {
        {PAYLOAD_BITMAP, 101, Pattern(3000, 1)},
        {PAYLOAD_TEXT, TEXT_CAPTION, Bytes("cut me")},
        {PAYLOAD_FILE, PAYLOAD_FILE_ARCHIVE, Pattern(5000, 2)},
    });
    int refused = 0, total = 0;
    // Each length keeps some appended bytes but loses part of the tail. A cut at exactly ImageSize
    // would read as nothing, not as damage.
    for (size_t cut = ImageSize + 1; cut < file.size(); cut++) {
        std::vector<unsigned char> part(file.begin(), file.begin() + (long)cut);
        Payload p;
        const char* why = nullptr;
        total++;
        // Refused means all three: the damaged status, a reason, and no items handed out.
        if (Read(part, ImageSize, &p, &why) == PAYLOAD_DAMAGED && why && p.items.empty()) refused++;
        else ADD_FAILURE() << "a copy cut to " << cut << " bytes was not refused";
    }
    EXPECT_EQ(refused, total);
}

TEST(Payload, DamagedPayloadsAreRefusedWithTheirReason)
{
    // Layout: image at 0 to 999, bitmap at 1000 for 3000 bytes, nine-byte caption at 4000, archive
    // from 4009. The byte offsets below land inside the chosen item.
    const std::vector<unsigned char> good = AppendPayload(Pattern(ImageSize, 9), {
        {PAYLOAD_BITMAP, 101, Pattern(3000, 1)},
        {PAYLOAD_TEXT, TEXT_CAPTION, Bytes("a caption")},
        {PAYLOAD_FILE, PAYLOAD_FILE_ARCHIVE, Pattern(5000, 2)},
    });
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>*)> damage;
        const char* reason;   // a part of the reason
        uint64_t imageEnd = ImageSize;
    };
    // Entries 0, 1 and 2 are the bitmap, caption and archive. The index-byte case leaves the index
    // CRC stale and expects that check to fail; every other entry edit refreshes it.
    const std::vector<Case> cases = {
        {"a bitmap byte changed", [](auto* f) { (*f)[ImageSize + 10] ^= 1; }, "fails its check value"},
        {"a carried file's byte changed", [](auto* f) { (*f)[ImageSize + 3000 + 9 + 100] ^= 0x40; }, "carried file fails"},
        {"an index byte changed", [](auto* f) { Entry(f, 1)[16] ^= 1; }, "index fails its check value"},
        {"the end mark changed", [](auto* f) { (*f)[f->size() - PAYLOAD_TRAILER_BYTES] = 'X'; }, "no end mark"},
        {"two items overlap", [](auto* f) { PutLe64(Entry(f, 1) + 8, ImageSize + 2990); FixIndexCrc(f); }, "overlap"},
        {"an item past the index", [](auto* f) { PutLe64(Entry(f, 2) + 16, 1u << 20); FixIndexCrc(f); }, "outside"},
        {"an item before the data start", [](auto* f) { PutLe64(Entry(f, 0) + 8, 10); FixIndexCrc(f); }, "outside"},
        {"an item's size wraps the offset", [](auto* f) { PutLe64(Entry(f, 2) + 16, ~0ull - 100); FixIndexCrc(f); }, "outside"},
        {"an item count past the file end", [](auto* f) { PutLe32(&(*f)[f->size() - PAYLOAD_TRAILER_BYTES + 12], 1000000); }, "count"},
        {"an index size that does not match", [](auto* f) { PutLe32(&(*f)[f->size() - PAYLOAD_TRAILER_BYTES + 32], 64); }, "index size"},
        {"an index offset past the file end", [](auto* f) { PutLe64(&(*f)[f->size() - PAYLOAD_TRAILER_BYTES + 24], ~0ull); }, "index is not where"},
        {"a data start past the index", [](auto* f) { PutLe64(&(*f)[f->size() - PAYLOAD_TRAILER_BYTES + 16], f->size()); }, "start lies past"},
        {"a data start that is not the image end", [](auto* f) { PutLe64(&(*f)[f->size() - PAYLOAD_TRAILER_BYTES + 16], ImageSize - 8); }, "does not start where the program ends"},
        {"another version", [](auto* f) { PutLe32(&(*f)[f->size() - PAYLOAD_TRAILER_BYTES + 8], 2); }, "another kit version"},
        {"an unknown kind", [](auto* f) { PutLe32(Entry(f, 0), 77); FixIndexCrc(f); }, "unknown kind"},
        {"an unknown text id", [](auto* f) { PutLe32(Entry(f, 1) + 4, 500); FixIndexCrc(f); }, "unknown kind"},
        {"an item twice", [](auto* f) { PutLe32(Entry(f, 1), PAYLOAD_BITMAP); PutLe32(Entry(f, 1) + 4, 101); FixIndexCrc(f); }, "twice"},
        {"a text with a zero byte", [](auto* f) {
             (*f)[ImageSize + 3001] = 0;
             // The caption's own CRC over its nine bytes is refreshed first, then the index CRC,
             // so only the zero-byte rule is left to refuse it.
             PutLe32(Entry(f, 1) + 24, PayloadCrc32(0, &(*f)[ImageSize + 3000], 9));
             FixIndexCrc(f);
         }, "zero byte"},
        {"a trailer alone", [](auto* f) {
             // Image plus a trailer alone: zero items, data start and index both at ImageSize,
             // index size 0 and the CRC of no bytes. Every offset agrees, so only the count
             // remains to refuse.
             std::vector<unsigned char> t(f->end() - PAYLOAD_TRAILER_BYTES, f->end());
             f->resize(ImageSize);
             PutLe32(&t[12], 0); PutLe64(&t[16], ImageSize); PutLe64(&t[24], ImageSize); PutLe32(&t[32], 0);
             PutLe32(&t[36], PayloadCrc32(0, nullptr, 0));
             f->insert(f->end(), t.begin(), t.end());
         }, "count"},
        {"bytes after the image but no end mark", [](auto* f) { f->resize(ImageSize + 100); }, "no end mark"},
    };
    // A fresh copy per case keeps one damage out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> f = good;
        c.damage(&f);
        Payload p;
        const char* why = nullptr;
        ASSERT_EQ(Read(f, c.imageEnd, &p, &why), PAYLOAD_DAMAGED);
        ASSERT_NE(why, nullptr);
        EXPECT_NE(std::string(why).find(c.reason), std::string::npos) << "reason: " << why;
        EXPECT_TRUE(p.items.empty());
    }
    // The undamaged one still reads.
    Payload p;
    const char* why = nullptr;
    EXPECT_EQ(Read(good, ImageSize, &p, &why), PAYLOAD_OK) << why;
}

// The test program is an executable of this build: its headers account for every byte of it, so
// it counts as carrying nothing; with a payload appended, the reader finds it from the headers.
TEST(Payload, ImageEndOfARealExecutable)
{
    uint64_t size = 0;
    std::FILE* self = OpenOwnExecutable(&size);
    // Skips, rather than fails, when the program's own file cannot be opened.
    if (!self) GTEST_SKIP() << "the system does not say where this program's file is";
    std::vector<unsigned char> image((size_t)size);
    ASSERT_EQ(std::fread(image.data(), 1, image.size(), self), image.size());
    std::fclose(self);

    PayloadSource s;
    s.memory = image.data();
    s.size = image.size();
    // Read from the headers, the end equals the file size here, so ReadPayload below finds nothing
    // appended.
    EXPECT_EQ(ExecutableImageEnd(s), size) << "the image end must be the file's end for a plain build";
    Payload p;
    const char* why = nullptr;
    EXPECT_EQ(ReadPayload(s, ExecutableImageEnd(s), &p, &why), PAYLOAD_NONE);

    // Appending leaves the headers alone, so the image end stays at the old size and marks where
    // the payload starts.
    const std::vector<unsigned char> withData = AppendPayload(image, {{PAYLOAD_TEXT, TEXT_CAPTION, Bytes("x")}});
    s.memory = withData.data();
    s.size = withData.size();
    EXPECT_EQ(ExecutableImageEnd(s), size);
    ASSERT_EQ(ReadPayload(s, ExecutableImageEnd(s), &p, &why), PAYLOAD_OK) << why;
    // Without its last three bytes the file no longer ends in the trailer. Because the image end
    // is known, the bytes past it read as damage, not as nothing.
    std::vector<unsigned char> cut(withData.begin(), withData.end() - 3);
    s.memory = cut.data();
    s.size = cut.size();
    EXPECT_EQ(ReadPayload(s, ExecutableImageEnd(s), &p, &why), PAYLOAD_DAMAGED);
}

// The running test program carries nothing: every lookup gives what is built in.
TEST(Payload, LookupsWithoutPayloadGiveTheBuiltInValues)
{
    EXPECT_EQ(PlatformPayloadDamage(), nullptr);
    const char* builtIn = "built in";
    // The fallback pointer itself comes back for every id.
    for (int id = TEXT_CAPTION; id < TEXT_ID_COUNT; id++) EXPECT_EQ(FindEmbeddedText(id, builtIn), builtIn);
    const unsigned char* bytes = nullptr;
    // Preset to 7 so the check shows that a failed lookup zeroes it.
    uint32_t size = 7;
    EXPECT_FALSE(FindPayloadItem(PAYLOAD_BITMAP, 101, &bytes, &size));
    EXPECT_EQ(size, 0u);
}

// The check value is the zip/PNG CRC-32, the same in one call or in pieces of any length.
TEST(Payload, Crc32IsTheZipCrc)
{
    // The standard CRC-32 check value for the nine digits; no bytes give 0.
    EXPECT_EQ(PayloadCrc32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(PayloadCrc32(0, nullptr, 0), 0u);
    const std::vector<unsigned char> data = Pattern(1000, 4);
    const uint32_t whole = PayloadCrc32(0, data.data(), data.size());
    for (size_t cut : {1u, 7u, 8u, 9u, 500u, 999u}) {
        SCOPED_TRACE(cut);
        // The CRC of the first cut bytes, passed as the start value for the rest, must give the
        // CRC of the whole.
        EXPECT_EQ(PayloadCrc32(PayloadCrc32(0, data.data(), cut), data.data() + cut, data.size() - cut), whole);
    }
}
