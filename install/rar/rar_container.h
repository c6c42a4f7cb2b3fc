// rar_container.h - the kit's view of a RAR 1.5-2.x archive's block structure (internal).
//
// RarScanArchive walks the blocks of an open archive once and returns one RarFileHeader per file
// entry, with everything extraction needs (where the packed data are, 64-bit sizes, flags). The
// walk seeks from header to header and never reads packed data. Names come out decoded (UTF-8 for
// Unicode names) and whole.
//
// Threads: the thread of the session that owns the RarFile (rar.h); nothing here is shared.
// Allocates the header vector and the names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Block types.
constexpr uint8_t RAR_BLOCK_MARKER = 0x72;
constexpr uint8_t RAR_BLOCK_MAIN = 0x73;
constexpr uint8_t RAR_BLOCK_FILE = 0x74;
constexpr uint8_t RAR_BLOCK_NEWSUB = 0x7A;
constexpr uint8_t RAR_BLOCK_END = 0x7B;

// Main header flags.
constexpr uint16_t RAR_MAIN_VOLUME = 0x0001;
constexpr uint16_t RAR_MAIN_COMMENT = 0x0002;
constexpr uint16_t RAR_MAIN_SOLID = 0x0008;
constexpr uint16_t RAR_MAIN_HEADERS_ENCRYPTED = 0x0080;

// File header flags.
constexpr uint16_t RAR_FILE_SPLIT_BEFORE = 0x0001;
constexpr uint16_t RAR_FILE_SPLIT_AFTER = 0x0002;
constexpr uint16_t RAR_FILE_ENCRYPTED = 0x0004;
constexpr uint16_t RAR_FILE_COMMENT = 0x0008;
constexpr uint16_t RAR_FILE_SOLID = 0x0010;
constexpr uint16_t RAR_FILE_DICTIONARY_MASK = 0x00E0;  // all set: a directory
constexpr uint16_t RAR_FILE_LARGE = 0x0100;
constexpr uint16_t RAR_FILE_UNICODE = 0x0200;
constexpr uint16_t RAR_FILE_SALT = 0x0400;
constexpr uint16_t RAR_LONG_BLOCK = 0x8000;

constexpr uint8_t RAR_METHOD_STORE = 0x30;
constexpr size_t RAR_MAX_NAME = 65535;  // bytes of a listed name: ArchiveEntry::nameLength has 16 bits

// An archive on disk, read with explicit offsets.
struct RarFile {
    std::FILE* handle = nullptr;  // open for binary reading, unbuffered (ahead is the buffer); owned
                                  // by the session
    uint64_t size = 0;            // bytes in the file
    uint64_t at = UINT64_MAX;     // where the stream stands after the last read (unknown: UINT64_MAX)
    std::vector<uint8_t> ahead;   // the bytes read ahead (RAR_READ_AHEAD of them, or none: no buffer)
    uint64_t aheadOffset = 0;     // file offset of ahead[0]
    size_t aheadBytes = 0;        // bytes of ahead that hold the file's bytes
};

// Small reads (block headers, the packed data of small files) are served from one read of this
// many bytes: a release of thousands of small files is walked with a read every few dozen headers
// instead of a seek and a read each.
constexpr size_t RAR_READ_AHEAD = 64 * 1024;

// Reads exactly `count` bytes at `offset` (any 64-bit offset, through PlatformSeekFile; no seek
// when the last read ended there), from the read-ahead bytes when they hold them; false on any
// short read or seek failure.
bool RarReadAt(RarFile* file, uint64_t offset, void* buffer, size_t count);

// One file entry as the walk found it.
struct RarFileHeader {
    std::string name;          // decoded, whole (at most RAR_MAX_NAME bytes)
    uint64_t blockOffset;      // offset of the header's first byte
    uint64_t dataOffset;       // offset of the first byte of packed data
    uint64_t packedSize;       // LOW + HIGH << 32
    uint64_t unpackedSize;     // LOW + HIGH << 32
    uint32_t crc;              // CRC-32 of the unpacked data
    uint32_t fileTime;         // MS-DOS date and time
    uint32_t attributes;       // as stored
    uint16_t flags;            // as stored
    uint8_t hostOs;            // as stored
    uint8_t unpackVersion;     // as stored
    uint8_t method;            // as stored
    bool headerCrcOk;          // check value matched one of the spans the format uses
    bool dataTruncated;        // the packed data run past the end of the file
};

// What the walk learned about the archive as a whole.
struct RarArchiveInfo {
    uint16_t mainFlags;        // main header flags
    bool mainCrcOk;            // main header check value matched
    const char* stopReason;    // null when the walk reached the end normally, else why it stopped early
    bool stoppedAtSubBlock;    // the stop was a sub-block, not damage
};

// Walks the archive. Returns false (with *error set) only when the file is not a RAR 1.5-2.x archive
// at all: shorter than 7 bytes, wrong marker (RAR 1.4, RAR 5, self-extractor, anything else), no main
// header, or encrypted headers. A damaged block later on ends the walk early with stopReason set and
// the headers found so far kept.
bool RarScanArchive(RarFile* file, RarArchiveInfo* info, std::vector<RarFileHeader>* headers,
                    const char** error);

// Decodes a file-name field: plain 8-bit bytes (cut at a zero byte), or, with the Unicode flag, UTF-8
// or the compact UTF-16 form after a zero byte. The result is UTF-8 (or the stored 8-bit bytes),
// whole: up to three times the field's size when UTF-16 units become UTF-8.
std::string RarDecodeName(const uint8_t* field, size_t size, bool unicodeFlag);

// Name comparison key: ASCII letters lower-cased, "\", "/" and "_" all mapped to "/".
std::string RarNameKey(const char* name);

// True for a directory entry (header dictionary bits all set, or the host's attribute says so).
bool RarIsDirectory(uint16_t flags, uint8_t hostOs, uint32_t attributes);
