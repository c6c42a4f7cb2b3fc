// payload.h - a release's own data appended to the installer's executable, and the reader that
// checks it before anything uses it.
//
// The release kit (tools/kit/) appends, after the last byte of the executable image as linked,
// the items of one release (bitmaps, window shape, module, texts and, for a single-file installer,
// the archive and the NFO), then an index of those items, then a trailer at the very end of the
// file. The program finds its own image end from its ELF or PE headers, so a file longer than its
// image carries a payload, and one whose payload is cut short is told from one without any. All
// numbers are little-endian.
//
//   trailer (PAYLOAD_TRAILER_BYTES, the last bytes of the file)
//     0  8  magic "KRYKITPL"
//     8  4  version (PAYLOAD_VERSION)
//    12  4  item count (at most PAYLOAD_MAX_ITEMS)
//    16  8  payload start: the file offset where the first item may begin (the image end)
//    24  8  index offset: the index lies right before the trailer
//    32  4  index size in bytes (count x PAYLOAD_INDEX_ENTRY_BYTES)
//    36  4  CRC-32 of the index
//   index entry (PAYLOAD_INDEX_ENTRY_BYTES each)
//     0  4  kind (PayloadKind)          4  4  id (resource id, EmbeddedTextId or PayloadFileId)
//     8  8  file offset of the bytes   16  8  size in bytes
//    24  4  CRC-32 of the bytes        28  4  zero
//
// Contract of the reader: every count and offset is checked against the file's size before a byte
// is read or allocated; items must lie between the payload start and the index and must not
// overlap; a kind or id is known or the payload is refused; each item's CRC is checked before it
// is kept. One failure path with a fixed English reason. The passphrase text is stored scrambled
// (PayloadScramble), which keeps it out of a casual look at the file and no more.
//
// Threads: ReadPayload and the writer are pure functions over the caller's records (any thread).
// The installer's own payload (payload_lookup.cpp) is read once, on the first call of any lookup,
// under a lock, and is read-only afterwards; any thread may look items up.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr char     PAYLOAD_MAGIC[8]           = {'K', 'R', 'Y', 'K', 'I', 'T', 'P', 'L'};
constexpr uint32_t PAYLOAD_VERSION            = 1;
constexpr uint32_t PAYLOAD_TRAILER_BYTES      = 40;
constexpr uint32_t PAYLOAD_INDEX_ENTRY_BYTES  = 32;
constexpr uint32_t PAYLOAD_MAX_ITEMS          = 64;
constexpr uint64_t PAYLOAD_MAX_MEMORY_ITEM    = 64u << 20;   // bitmaps, shape, module: kept in memory
constexpr uint64_t PAYLOAD_MAX_TEXT           = 64u << 10;   // one text item

enum PayloadKind : uint32_t {
    PAYLOAD_BITMAP = 1,   // id: a bitmap resource id (RESOURCE_BITMAP)
    PAYLOAD_REGION = 2,   // id: a region resource id (type "RGN")
    PAYLOAD_MODULE = 3,   // id: a module resource id (type "RAW")
    PAYLOAD_TEXT   = 4,   // id: an EmbeddedTextId (platform.h); UTF-8 without a NUL
    PAYLOAD_FILE   = 5,   // id: a PayloadFileId; a whole release file (single-file installers)
};

enum PayloadFileId : uint32_t {
    PAYLOAD_FILE_ARCHIVE = 1,   // the RAR archive the install run reads
    PAYLOAD_FILE_NFO     = 2,   // the NFO text the viewer shows
};

// One item as the index gives it.
struct PayloadItem {
    uint32_t kind   = 0;   // PayloadKind
    uint32_t id     = 0;
    uint64_t offset = 0;   // file offset of its first byte
    uint64_t size   = 0;   // bytes
    uint32_t crc    = 0;   // CRC-32 of its bytes
};

// What ReadPayload found: the index, and the bytes of every item but the files (which stay in the
// executable and are read when used).
struct Payload {
    std::vector<PayloadItem> items;                  // in index order
    std::vector<std::vector<unsigned char>> bytes;   // per item; empty for PAYLOAD_FILE items
};

// Where the reader reads: an open file (binary) or bytes in memory (tests, the fuzz target).
struct PayloadSource {
    std::FILE*           file   = nullptr;   // read with PlatformSeekFile + fread when set
    const unsigned char* memory = nullptr;   // else these bytes
    uint64_t             size   = 0;         // bytes in the file or memory
};

enum PayloadStatus {
    PAYLOAD_NONE,      // nothing follows the image: the program as built
    PAYLOAD_OK,        // *out holds every item, each checked
    PAYLOAD_DAMAGED,   // *why says what is wrong; *out is empty
};

// Reads count bytes at offset; false when they are not all there.
bool ReadPayloadSource(const PayloadSource& source, uint64_t offset, void* buffer, size_t count);

// The end of the executable image as linked (ELF: the furthest of its section and program headers'
// file ranges and the header tables; PE: the furthest section's raw data, the COFF symbol and
// string tables and the certificate table). 0 when the bytes are neither ELF nor PE, or the headers
// do not hold together; then only a trailer's magic at the very end tells a payload.
uint64_t ExecutableImageEnd(const PayloadSource& source);

// Checks and reads the payload that follows imageEnd (0: unknown, see ExecutableImageEnd).
PayloadStatus ReadPayload(const PayloadSource& source, uint64_t imageEnd, Payload* out, const char** why);

// CRC-32 (the zip/PNG polynomial), continued from crc (0 to start).
uint32_t PayloadCrc32(uint32_t crc, const void* data, size_t size);

// Scrambles or unscrambles (the same operation) the passphrase's bytes in place.
void PayloadScramble(unsigned char* bytes, size_t size);

// True when kind/id names something the program can use (the reader refuses anything else).
bool PayloadItemKnown(uint32_t kind, uint32_t id);

// [SECTION] Writing (payload_writer.cpp: the kit and the tests)

// One item to append: its kind and id, and its bytes (a passphrase text is given plain and
// scrambled by the writer).
struct PayloadPart {
    uint32_t                   kind = 0;
    uint32_t                   id   = 0;
    std::vector<unsigned char> bytes;
};

// Appends parts, their index and the trailer to image (the executable's bytes, which must end
// where its image ends). Parts are written in the order given; the result is the same bytes for
// the same input.
std::vector<unsigned char> AppendPayload(const std::vector<unsigned char>& image,
                                         const std::vector<PayloadPart>& parts);

// [SECTION] The running program's own payload (payload_lookup.cpp)

// The installer's executable, opened for binary reading (/proc/self/exe, GetModuleFileNameW), and
// its size; null when the system does not say. Defined by each backend (core_payload.cpp).
std::FILE* OpenOwnExecutable(uint64_t* size);

// A new folder only this user can read, in the system's folder for temporary files; its path in
// UTF-8, or "" when none can be made. RemovePrivateFolder removes it with everything in it.
// Defined by each backend (core_payload.cpp).
std::string MakePrivateFolder();
void RemovePrivateFolder(const std::string& folder);

// Whether the running payload carries item kind/id (a refused payload carries nothing); when it
// does, *bytes and *size give its bytes (null for files), valid for the whole process.
bool FindPayloadItem(uint32_t kind, uint32_t id, const unsigned char** bytes, uint32_t* size);

// FindEmbeddedResource's first step on both systems: *carried tells whether the release carries
// the resource (type "BITMAP", "RGN" or "RAW", any case); its bytes or, for an item of no bytes
// (a release without music), null.
const unsigned char* FindPayloadResource(int id, const char* type, uint32_t* size, bool* carried);
