// rar.h - the RAR extraction kit: lists RAR 2.x archives and extracts one entry into memory.
//
// What it reads: archives as RAR 1.5-2.x write them (marker 52 61 72 21 1A 07 00 at offset 0),
// normal or solid; entries stored (method 0x30) or packed with the RAR 2.0 method (0x31..0x35,
// including its multimedia/audio blocks), optionally encrypted with the RAR 2.0 cipher; embedded
// comments and old blocks (0x75..0x79) are skipped; Unicode names come out as UTF-8. Entries that
// RAR 3.x+ writes in the RAR 2.x form (stored, unpack version 20) read as well.
// What it refuses, cleanly: the 1.3/1.4 format ("RE~^"), RAR 5, self-extracting files, volumes and
// split entries, the RAR 1.5 compression and cipher, RAR 2.9+ compression, AES, entries too large
// for 32-bit sizes. A damaged or hostile archive gives an error, never a crash or a hang.
//
// Threads and ownership: the kit keeps no state of its own. Every operation works on an
// ArchiveSession that its caller owns (the install worker, the install action's listing, rarx, a
// test thread) and passes first; one session is used by one thread at a time, and different
// sessions may be used on different threads at once, on the same archive or on others (each has
// its own file handle). Nothing is locked. A null session is misuse: the call fails and says
// nothing. Memory: ListArchive allocates the records; ExtractEntry returns a malloc block the
// caller frees with free(). A session holds the open archive, a 4 MiB window and the decoder
// tables (about 4.2 MiB in all) until FreeArchiveList or CloseArchiveSession.
//
// Why a session: extracting the entries one by one in archive order reads the archive once. The
// session keeps the file open at its position and, in a solid archive, the decoder's window and
// tables after each entry, so the next entry continues where the last one ended instead of
// unpacking every earlier entry again. A call for an earlier entry, another archive, or an archive
// that changed on disk (size or time) starts over; the results are the same either way.
#pragma once

#include "install/rar/rar_cipher.h"
#include "install/rar/rar_container.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

struct RarUnpack20;

// One listed entry, in archive order, singly linked.
struct ArchiveEntry {
    char* name;             // owned, NUL-terminated: the path as stored ("\" between parts), UTF-8 when
                            // the archive flags a Unicode name; always whole, never cut
    uint16_t nameLength;    // bytes in name (0..65535; a header whose name is longer ends the listing)
    uint32_t packedSize;    // bytes of packed data in the archive (0xFFFFFFFF when it does not fit)
    uint32_t unpackedSize;  // bytes after unpacking (0xFFFFFFFF when it does not fit: not extractable)
    uint8_t hostOs;         // 0 MS-DOS, 1 OS/2, 2 Win32, 3 Unix, ...
    uint32_t crc;           // CRC-32 of the unpacked bytes
    uint32_t fileTime;      // MS-DOS date and time, local time of the creator
    uint8_t unpackVersion;  // 10 * major + minor of the version needed; the kit extracts 13..20
    uint8_t method;         // 0x30 stored, 0x31..0x35 packed
    uint32_t attributes;    // as stored: DOS/Windows attribute bits (0x10 directory) or Unix st_mode
    ArchiveEntry* next;     // null after the last
    // Added by this kit after the listed fields, for tools that need more than the install run:
    uint16_t flags;         // the file header's flags as stored (0x04 encrypted, 0x10 solid, 0xE0 dictionary/dir)
    bool headerCrcOk;       // false when the header's check value did not match (entry still listed)
};

// One caller's use of the kit: the archive it has open, what the walk found, the decoder state a
// solid archive carries from entry to entry, and why the last call failed. Made empty (default
// construction) by its owner, passed first to every operation, released by FreeArchiveList or
// CloseArchiveSession (after which it may be used again). Held in one place, never copied; only
// the thread using it may touch it. The kit's operations fill the fields; callers read none of
// them directly (ArchiveLastError, ArchiveListStopReason).
struct ArchiveSession {
    ArchiveSession() = default;
    ArchiveSession(const ArchiveSession&) = delete;
    ArchiveSession& operator=(const ArchiveSession&) = delete;

    // The open archive.
    bool open = false;                             // the fields below describe `path`
    std::string path;                              // as the caller gave it
    uint64_t identitySize = 0;                     // file size when walked
    std::filesystem::file_time_type identityTime;  // modification time when walked
    RarFile file;                                  // the open file (handle and buffer owned)
    RarArchiveInfo info = {};                      // what the walk learned about the whole archive

    // The listing and extraction state.
    std::vector<RarFileHeader> headers;                  // every file entry, in archive order
    std::unordered_map<std::string, size_t> firstByKey;  // name key -> first entry with it
    std::vector<int64_t> previousMember;  // per compressed entry: the compressed entry before it, or -1
    std::vector<int64_t> nextMember;      // per compressed entry: the compressed entry after it, or -1
    RarUnpack20* unpacker = nullptr;      // owned; made on the first compressed entry
    uint8_t* input = nullptr;             // owned; the packed-input buffer, made on the first extraction
    int64_t decodedThrough = -1;          // entry whose end the decoder state is at, or -1
    bool cipherReady = false;             // cipherStart is made from cipherPassphrase
    std::string cipherPassphrase;         // wiped when replaced or closed
    RarCipher20 cipherStart = {};         // the cipher state every encrypted entry starts from

    // The last error: a fixed text, or errorText; "" after a success. Kept when the session closes.
    const char* lastError = "";
    char errorText[160] = {};             // a reason with a detail in it (never the passphrase)
};

// Lists archivePath into session (closing whatever it had open first). Returns the number of
// entries and sets *head to the first record, or returns 0 and leaves *head untouched when the file
// cannot be opened, is under 7 bytes, has no valid marker and main header, or memory runs out. The
// listing stops at the end, at an unreadable header, or at a new-style sub-block (service header).
int ListArchive(ArchiveSession* session, const char* archivePath, ArchiveEntry** head);

// Unpacks the first entry whose name equals entryName, case ignored (ASCII letters) and "\", "/"
// and "_" counted as one character. On success *data is a malloc block of the entry's unpackedSize
// bytes (at least one byte is allocated, so an empty entry gives a non-null block) and *size the
// bytes produced; free(*data) when done. On failure *data is null and *size 0. It fails when the
// archive is unreadable, no entry matches, the unpack version is outside 13..20 or its method or
// cipher is not supported, memory runs out, the data are damaged, or the CRC-32 of the result
// differs from the entry's crc. Encrypted entries are decrypted with passphrase (null counts as
// empty); a wrong one fails the CRC check.
bool ExtractEntry(ArchiveSession* session, unsigned char** data, uint32_t* size, const char* entryName,
                  const char* archivePath, const char* passphrase);

// Frees every record and its name (null is allowed) and closes session (null: only the records).
// The records may be freed through another session than the one that listed them.
void FreeArchiveList(ArchiveSession* session, ArchiveEntry* head);

// --- Additions of this kit --------------------------------------------------------------------

// True when the entry is a directory: the header's dictionary bits are all set (flags & 0xE0 ==
// 0xE0), or the attributes say so for the host (DOS/OS2/Win32 bit 0x10, Unix S_IFDIR).
bool EntryIsDirectory(const ArchiveEntry* entry);

// An MS-DOS date and time (an entry's fileTime: the creator's local time, no time zone, 2-second
// grain) as seconds since 1970-01-01 UTC, read as local time on this machine, as RAR 2.x meant
// it. False when the value names no real moment (month 0 or 13, 30 February, hour 24, ...).
bool DosTimeToUnix(uint32_t dosTime, int64_t* seconds);

// True when the entry's data are encrypted.
inline bool EntryIsEncrypted(const ArchiveEntry* entry) { return (entry->flags & 0x0004) != 0; }

// Like ExtractEntry, but picks the entry by its position in the listing (0 = first), so that
// archives with two entries whose names match the same way can still be extracted one by one.
bool ExtractEntryAt(ArchiveSession* session, unsigned char** data, uint32_t* size, size_t index,
                    const char* archivePath, const char* passphrase);

// Why the session's last ListArchive / ExtractEntry / ExtractEntryAt call failed (an English text
// that lives as long as the session), or "" after a success. Never contains the passphrase.
const char* ArchiveLastError(const ArchiveSession* session);

// After a successful ListArchive on session (and until it closes): null when the walk reached the archive's end, else why the
// listing stopped early; *damaged (when not null) tells a damaged or truncated archive from one
// whose listing ended at a sub-block.
const char* ArchiveListStopReason(const ArchiveSession* session, bool* damaged);

// Closes session's archive and frees its window and tables now (its last error stays); the next
// call on it opens the archive afresh.
void CloseArchiveSession(ArchiveSession* session);
