// payload.cpp - the appended-data reader: the executable's image end (ELF or PE headers), then the
// trailer, the index and every item, each checked before it is kept (format: payload.h).
//
// Every read goes through ReadPayloadSource, which cannot pass the source's end; every offset sum
// is checked for overflow before it is compared. The index is at most PAYLOAD_MAX_ITEMS entries
// and memory items at most PAYLOAD_MAX_MEMORY_ITEM bytes, so nothing is allocated from a count
// that was not checked. Files (the archive, the NFO) are checked by CRC in blocks of 64 KiB.
//
// Any thread; the caller owns the source and the Payload it fills.
#include "platform/payload.h"

#include "platform/little_endian.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstring>

// Finds and checks the data appended after an executable's image. ExecutableImageEnd looks at the
// first bytes and walks the ELF or PE headers to the furthest byte that any header, segment,
// section, certificate or symbol table claims. ReadPayload takes that end, and the fixed-size
// trailer in the source's last bytes, and checks the trailer, the index and every item against
// each other and against their CRC-32s before handing anything to the caller. Every failed check
// goes through Refuse, so the caller's Payload is left empty with a reason rather than half
// filled. ReadLe64 joins two little-endian 32-bit halves, low word first.
static uint64_t ReadLe64(const unsigned char* p)
{
    return (uint64_t)ReadLe32(p) | (uint64_t)ReadLe32(p + 4) << 32;
}

// [SECTION] CRC-32 and the passphrase's scramble

// Eight tables, so the loop takes eight bytes a step (a single-file installer checks its whole
// archive before its window opens): table[k][b] is the CRC of byte b followed by k zero bytes.
uint32_t PayloadCrc32(uint32_t crc, const void* data, size_t size)
{
    // Filled once, by the lambda that initializes `made`; initialization of a local static runs
    // exactly once even when threads call this at the same time.
    static uint32_t table[8][256];
    static const bool made = [] {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            // Table 0 is the ordinary one-byte table, made by eight shift-and-xor steps per byte
            // value, least significant bit first.
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[0][i] = c;
        }
        // Each table[k] is table[k-1] run through one more zero byte, which is what lets one step
        // of the main loop fold in eight bytes.
        for (uint32_t i = 0; i < 256; i++)
            for (int k = 1; k < 8; k++) table[k][i] = (table[k - 1][i] >> 8) ^ table[0][table[k - 1][i] & 0xFF];
        return true;
    }();
    (void)made;
    const unsigned char* p = (const unsigned char*)data;
    // The value is inverted on entry and again on return, so passing a previous result back in
    // continues the same CRC (CrcOfRange does this block by block), and 0 starts a new one.
    crc = ~crc;
    for (; size >= 8; size -= 8, p += 8) {
        // The first four bytes have the most bytes after them, so they index tables 7 to 4; the
        // last four bytes index tables 3 to 0.
        const uint32_t lo = crc ^ ReadLe32(p), hi = ReadLe32(p + 4);
        crc = table[7][lo & 0xFF] ^ table[6][(lo >> 8) & 0xFF] ^ table[5][(lo >> 16) & 0xFF] ^ table[4][lo >> 24] ^
              table[3][hi & 0xFF] ^ table[2][(hi >> 8) & 0xFF] ^ table[1][(hi >> 16) & 0xFF] ^ table[0][hi >> 24];
    }
    for (; size > 0; size--, p++) crc = table[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PayloadScramble(unsigned char* bytes, size_t size)
{
    // The key byte depends only on the position and wraps modulo 256, so applying this twice
    // restores the original bytes.
    for (size_t i = 0; i < size; i++) bytes[i] ^= (unsigned char)(0xA5 + 7 * i);
}

bool PayloadItemKnown(uint32_t kind, uint32_t id)
{
    // Each kind has its own id range: resources take 16-bit ids from 1, texts take the text-id
    // enumeration, and files take only the archive or the NFO. ReadPayload refuses any index entry
    // that fails here.
    switch (kind) {
    case PAYLOAD_BITMAP:
    case PAYLOAD_REGION:
    case PAYLOAD_MODULE: return id >= 1 && id <= 0xFFFF;
    case PAYLOAD_TEXT:   return id >= TEXT_CAPTION && id < TEXT_ID_COUNT;
    case PAYLOAD_FILE:   return id == PAYLOAD_FILE_ARCHIVE || id == PAYLOAD_FILE_NFO;
    default:             return false;
    }
}

// [SECTION] Reading the source

bool ReadPayloadSource(const PayloadSource& source, uint64_t offset, void* buffer, size_t count)
{
    // Offset is checked first, then count against the room left, so offset + count is never
    // computed and cannot wrap; with size 100, offset 90 and count 20 the read fails because 20 >
    // 10.
    if (offset > source.size || count > source.size - offset) return false;
    if (count == 0) return true;
    if (source.memory) {
        std::memcpy(buffer, source.memory + offset, count);
        return true;
    }
    // Every file read seeks first, so no file position is kept between calls; a short read counts
    // as a failure.
    if (!source.file || !PlatformSeekFile(source.file, offset)) return false;
    return std::fread(buffer, 1, count, source.file) == count;
}

// [SECTION] Image end

// Grows *end to offset + size; false when the range passes the source's end (headers that do not
// hold together).
static bool Reach(uint64_t offset, uint64_t size, uint64_t limit, uint64_t* end)
{
    // Uses the same wrap-free order as ReadPayloadSource; on failure *end is left unchanged.
    if (offset > limit || size > limit - offset) return false;
    *end = std::max(*end, offset + size);
    return true;
}

static uint64_t ElfImageEnd(const PayloadSource& s)
{
    unsigned char h[64];
    if (!ReadPayloadSource(s, 0, h, sizeof h)) return 0;
    if (h[4] != 2 || h[5] != 1) return 0;   // 64-bit little-endian only: the builds we make
    const uint64_t phoff = ReadLe64(h + 0x20), shoff = ReadLe64(h + 0x28);
    const uint16_t ehsize = ReadLe16(h + 0x34), phentsize = ReadLe16(h + 0x36), phnum = ReadLe16(h + 0x38);
    const uint16_t shentsize = ReadLe16(h + 0x3A), shnum = ReadLe16(h + 0x3C);
    // `end` only grows, so the result is the largest byte any header range reaches. A 0 result
    // means the headers were not believed, and ReadPayload then relies on the trailer alone.
    uint64_t end = 0;
    if (!Reach(0, ehsize, s.size, &end)) return 0;
    // Entries must be at least as large as the part read below, and the whole table must fit in
    // the source before any entry is read; the product is taken in 64 bits so it cannot wrap.
    if (phnum && (phentsize < 56 || !Reach(phoff, (uint64_t)phnum * phentsize, s.size, &end))) return 0;
    if (shnum && (shentsize < 64 || !Reach(shoff, (uint64_t)shnum * shentsize, s.size, &end))) return 0;
    for (uint32_t i = 0; i < phnum; i++) {
        unsigned char p[56];
        if (!ReadPayloadSource(s, phoff + (uint64_t)i * phentsize, p, sizeof p)) return 0;
        if (!Reach(ReadLe64(p + 8), ReadLe64(p + 0x20), s.size, &end)) return 0;
    }
    for (uint32_t i = 0; i < shnum; i++) {
        unsigned char q[64];
        if (!ReadPayloadSource(s, shoff + (uint64_t)i * shentsize, q, sizeof q)) return 0;
        if (ReadLe32(q + 4) == 8) continue;   // SHT_NOBITS takes no room in the file
        if (!Reach(ReadLe64(q + 0x18), ReadLe64(q + 0x20), s.size, &end)) return 0;
    }
    return end;
}

static uint64_t PeImageEnd(const PayloadSource& s)
{
    unsigned char dos[64];
    if (!ReadPayloadSource(s, 0, dos, sizeof dos)) return 0;
    // The DOS header's last field gives the position of the PE signature; the 24 bytes read are
    // the signature and the 20-byte COFF header.
    const uint64_t pe = ReadLe32(dos + 0x3C);
    unsigned char coff[24];
    if (!ReadPayloadSource(s, pe, coff, sizeof coff) || std::memcmp(coff, "PE\0\0", 4) != 0) return 0;
    const uint16_t sections = ReadLe16(coff + 6);
    // The COFF header follows the 4-byte signature.
    const uint32_t symbolTable = ReadLe32(coff + 4 + 8), symbols = ReadLe32(coff + 4 + 12);
    const uint16_t optionalSize = ReadLe16(coff + 4 + 16);
    const uint64_t optional = pe + 24;
    uint64_t end = 0;
    // The optional header's declared size must fit in the source, even though at most 240 bytes of
    // it are read.
    if (!Reach(optional, optionalSize, s.size, &end)) return 0;
    if (optionalSize >= 64) {
        unsigned char o[240] = {};
        const size_t got = std::min<size_t>(optionalSize, sizeof o);
        if (!ReadPayloadSource(s, optional, o, got)) return 0;
        const uint16_t magic = ReadLe16(o);
        if (!Reach(0, ReadLe32(o + 60), s.size, &end)) return 0;   // SizeOfHeaders
        // The PE32+ layout puts the data directories 16 bytes later than the 32-bit layout;
        // countAt is the directory count, which sits four bytes before them.
        const size_t dirs = magic == 0x20B ? 112 : 96, countAt = magic == 0x20B ? 108 : 92;
        // The certificate table is directory 4, and it is read only when the buffer holds it and
        // the count says it exists. Its address is a file offset, so it can extend the end.
        if (got >= dirs + 5 * 8 && ReadLe32(o + countAt) > 4) {
            const uint32_t certAt = ReadLe32(o + dirs + 4 * 8), certSize = ReadLe32(o + dirs + 4 * 8 + 4);
            if (certSize && !Reach(certAt, certSize, s.size, &end)) return 0;
        }
    }
    for (uint32_t i = 0; i < sections; i++) {
        unsigned char sec[40];
        if (!ReadPayloadSource(s, optional + optionalSize + 40ull * i, sec, sizeof sec)) return 0;
        // The section headers themselves count toward the end, even when a section has no raw
        // data.
        end = std::max<uint64_t>(end, optional + optionalSize + 40ull * (i + 1));
        const uint32_t rawSize = ReadLe32(sec + 16), rawAt = ReadLe32(sec + 20);
        if (rawSize && !Reach(rawAt, rawSize, s.size, &end)) return 0;
    }
    if (symbolTable) {
        // The COFF symbols (18 bytes each) and, right after them, the string table with its size.
        const uint64_t strings = (uint64_t)symbolTable + 18ull * symbols;
        unsigned char n[4];
        if (!ReadPayloadSource(s, strings, n, 4)) return 0;
        // The string table's leading size includes its own four bytes, so it is never counted as
        // shorter than those four.
        if (!Reach(strings, std::max<uint32_t>(4, ReadLe32(n)), s.size, &end)) return 0;
    }
    return end;
}

uint64_t ExecutableImageEnd(const PayloadSource& source)
{
    unsigned char magic[4];
    if (!ReadPayloadSource(source, 0, magic, 4)) return 0;
    if (std::memcmp(magic, "\x7F" "ELF", 4) == 0) return ElfImageEnd(source);
    if (magic[0] == 'M' && magic[1] == 'Z') return PeImageEnd(source);
    return 0;
}

// [SECTION] The payload

static PayloadStatus Refuse(Payload* out, const char** why, const char* reason)
{
    out->items.clear();
    out->bytes.clear();
    if (why) *why = reason;
    // The reasons are string literals, so *why stays valid after the call.
    return PAYLOAD_DAMAGED;
}

static bool CrcOfRange(const PayloadSource& s, uint64_t offset, uint64_t size, uint32_t* crc)
{
    // The buffer holds at most 64 KiB, or exactly `size` when the range is smaller. A zero size
    // makes no buffer and gives CRC 0.
    std::vector<unsigned char> block((size_t)std::min<uint64_t>(size, 64u << 10));
    uint32_t c = 0;
    while (size > 0) {
        const size_t n = (size_t)std::min<uint64_t>(size, block.size());
        if (!ReadPayloadSource(s, offset, block.data(), n)) return false;
        c = PayloadCrc32(c, block.data(), n);
        offset += n;
        size -= n;
    }
    *crc = c;
    return true;
}

PayloadStatus ReadPayload(const PayloadSource& s, uint64_t imageEnd, Payload* out, const char** why)
{
    out->items.clear();
    out->bytes.clear();
    if (why) *why = nullptr;

    unsigned char t[PAYLOAD_TRAILER_BYTES];
    // The trailer counts only when the source is long enough for it and it starts with the magic.
    const bool haveTrailer = s.size >= PAYLOAD_TRAILER_BYTES &&
                             ReadPayloadSource(s, s.size - PAYLOAD_TRAILER_BYTES, t, sizeof t) &&
                             std::memcmp(t, PAYLOAD_MAGIC, 8) == 0;
    // An unknown or impossible image end defers to the trailer. A known end equal to the source
    // size means nothing is appended, whatever the last bytes hold.
    if (imageEnd == 0 || imageEnd > s.size) {
        if (!haveTrailer) return PAYLOAD_NONE;   // nothing known follows the image
    } else if (imageEnd == s.size) {
        return PAYLOAD_NONE;
    }
    // Bytes follow a known image end but there is no trailer, which counts as damage rather than
    // absence.
    if (!haveTrailer)
        return Refuse(out, why, "its appended data has no end mark (the file was cut short or changed)");

    const uint32_t version = ReadLe32(t + 8), count = ReadLe32(t + 12);
    const uint64_t start = ReadLe64(t + 16), indexAt = ReadLe64(t + 24);
    const uint32_t indexSize = ReadLe32(t + 32), indexCrc = ReadLe32(t + 36);
    const uint64_t trailerAt = s.size - PAYLOAD_TRAILER_BYTES;
    if (version != PAYLOAD_VERSION)             return Refuse(out, why, "its appended data was made by another kit version");
    if (count == 0 || count > PAYLOAD_MAX_ITEMS) return Refuse(out, why, "its item count is out of range");
    if (indexSize != count * PAYLOAD_INDEX_ENTRY_BYTES) return Refuse(out, why, "its index size does not match its item count");
    // The index must end exactly where the trailer begins: with the trailer at 1000 and indexSize
    // 64, indexAt must be 936.
    if (indexAt > trailerAt || trailerAt - indexAt != indexSize) return Refuse(out, why, "its index is not where the end mark says");
    if (start > indexAt)                        return Refuse(out, why, "its data start lies past its index");
    // When the image end is known, the data must begin right at it, so no unclaimed bytes lie
    // between the image and the payload.
    if (imageEnd != 0 && imageEnd <= s.size && start != imageEnd)
        return Refuse(out, why, "its appended data does not start where the program ends");

    // Sized for the largest allowed index, so indexSize, already tied to the bounded count, always
    // fits.
    unsigned char index[PAYLOAD_MAX_ITEMS * PAYLOAD_INDEX_ENTRY_BYTES];
    if (!ReadPayloadSource(s, indexAt, index, indexSize)) return Refuse(out, why, "its index cannot be read");
    if (PayloadCrc32(0, index, indexSize) != indexCrc)   return Refuse(out, why, "its index fails its check value");

    std::vector<PayloadItem> items(count);
    for (uint32_t i = 0; i < count; i++) {
        const unsigned char* e = index + i * PAYLOAD_INDEX_ENTRY_BYTES;
        PayloadItem& it = items[i];
        it.kind = ReadLe32(e);
        it.id = ReadLe32(e + 4);
        it.offset = ReadLe64(e + 8);
        it.size = ReadLe64(e + 16);
        it.crc = ReadLe32(e + 24);
        if (!PayloadItemKnown(it.kind, it.id))    return Refuse(out, why, "an item is of an unknown kind");
        // Items lie between start and the index; offset is checked first and then size against the
        // room left, so no sum can wrap.
        if (it.offset < start || it.offset > indexAt || it.size > indexAt - it.offset)
            return Refuse(out, why, "an item lies outside its appended data");
        if (it.kind == PAYLOAD_TEXT && it.size > PAYLOAD_MAX_TEXT) return Refuse(out, why, "a text item is too long");
        if (it.kind != PAYLOAD_FILE && it.kind != PAYLOAD_TEXT && it.size > PAYLOAD_MAX_MEMORY_ITEM)
            return Refuse(out, why, "an item is too large");
        // Duplicates are found by comparing each entry with every earlier one, over at most
        // PAYLOAD_MAX_ITEMS entries.
        for (uint32_t j = 0; j < i; j++)
            if (items[j].kind == it.kind && items[j].id == it.id) return Refuse(out, why, "an item is there twice");
    }
    std::vector<PayloadItem> byOffset = items;
    std::sort(byOffset.begin(), byOffset.end(),
              [](const PayloadItem& a, const PayloadItem& b) { return a.offset < b.offset; });
    // Once sorted by offset, each item only has to end at or before the next one begins, so items
    // may touch. Both lie below indexAt, so the sum cannot wrap.
    for (size_t i = 1; i < byOffset.size(); i++)
        if (byOffset[i - 1].offset + byOffset[i - 1].size > byOffset[i].offset)
            return Refuse(out, why, "two items overlap");

    std::vector<std::vector<unsigned char>> bytes(count);
    for (uint32_t i = 0; i < count; i++) {
        const PayloadItem& it = items[i];
        // Files are only checked here, in blocks; their bytes are not loaded, so their slot in
        // `bytes` stays empty.
        if (it.kind == PAYLOAD_FILE) {
            uint32_t crc = 0;
            if (!CrcOfRange(s, it.offset, it.size, &crc)) return Refuse(out, why, "an item cannot be read");
            if (crc != it.crc)                            return Refuse(out, why, "a carried file fails its check value");
            continue;
        }
        bytes[i].resize((size_t)it.size);
        if (!ReadPayloadSource(s, it.offset, bytes[i].data(), (size_t)it.size)) return Refuse(out, why, "an item cannot be read");
        if (PayloadCrc32(0, bytes[i].data(), bytes[i].size()) != it.crc)      return Refuse(out, why, "an item fails its check value");
        if (it.kind == PAYLOAD_TEXT) {
            // The CRC covers the bytes as stored, so the passphrase is unscrambled only after it
            // is checked; the zero-byte test then runs on the plain text.
            if (it.id == TEXT_PASSPHRASE) PayloadScramble(bytes[i].data(), bytes[i].size());
            if (std::memchr(bytes[i].data(), 0, bytes[i].size())) return Refuse(out, why, "a text item holds a zero byte");
        }
    }
    // `out` is filled only after every item has passed; items and bytes keep the index order, so
    // bytes[i] belongs to items[i].
    out->items = std::move(items);
    out->bytes = std::move(bytes);
    return PAYLOAD_OK;
}
