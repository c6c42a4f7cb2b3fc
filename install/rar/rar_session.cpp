// rar_session.cpp - the kit's public operations (rar.h) over a kept-open archive session.
//
// A session remembers the archive it last read: the open file, the walked headers, a name index,
// the RAR 2.0 decoder state with its window, and which entry that state has reached. Extracting
// entries in archive order therefore reads every header once and every packed byte once; in a
// solid group the decoder simply continues with the next member. Asking for an earlier entry, for
// another archive, or for an archive whose size or time changed starts over from the right place,
// so the results never depend on the order of the calls.
//
// Threads: whichever thread holds the ArchiveSession passed in (the caller owns it; see rar.h);
// this file has no state of its own and locks nothing, so sessions on different threads never
// meet. Allocates: the listing records (caller frees with FreeArchiveList), the extracted blocks
// (caller frees with free), and the session's own state (headers, name index, 128 KiB input
// buffer, decoder with its 4 MiB window), released by FreeArchiveList or CloseArchiveSession.
//
// Index:
//   [SECTION] Session state
//   [SECTION] Opening and closing
//   [SECTION] Entry checks
//   [SECTION] Stored entries
//   [SECTION] Compressed entries and solid groups
//   [SECTION] Public operations
#include "install/rar/rar.h"

#include "install/rar/rar_container.h"
#include "install/rar/rar_crc.h"
#include "install/rar/rar_unpack20.h"
#include "platform/platform.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

//-----------------------------------------------------------------------------
// [SECTION] Session state
//-----------------------------------------------------------------------------

namespace {

constexpr size_t INPUT_CAPACITY = 128 * 1024;  // packed bytes read per piece; a multiple of 16

inline bool Fail(ArchiveSession* s, const char* why)
{
    s->lastError = why;
    return false;
}

// A compressed entry that takes part in the RAR 2.0 stream (stored, empty and directory entries
// never touch the decoder state).
bool IsMember(const RarFileHeader& h)
{
    return h.method != RAR_METHOD_STORE && h.unpackVersion == 20 && h.unpackedSize > 0;
}

void WipeString(std::string* s)
{
    volatile char* p = s->data();
    for (size_t i = 0; i < s->size(); i++)
        p[i] = 0;
    s->clear();
}

//-----------------------------------------------------------------------------
// [SECTION] Opening and closing
//-----------------------------------------------------------------------------

// Releases everything the session holds and empties it, except its last error, which says why the
// call that closed it failed.
void CloseSession(ArchiveSession* s)
{
    if (s->file.handle)
        std::fclose(s->file.handle);
    RarUnpack20Destroy(s->unpacker);
    std::free(s->input);
    WipeString(&s->cipherPassphrase);
    RarCipher20Wipe(&s->cipherStart);
    s->open = false;
    s->path.clear();
    s->identitySize = 0;
    s->identityTime = {};
    s->file = RarFile();
    s->info = {};
    std::vector<RarFileHeader>().swap(s->headers);
    std::unordered_map<std::string, size_t>().swap(s->firstByKey);
    std::vector<int64_t>().swap(s->previousMember);
    std::vector<int64_t>().swap(s->nextMember);
    s->unpacker = nullptr;
    s->input = nullptr;
    s->decodedThrough = -1;
    s->cipherReady = false;
}

bool ReadIdentity(const char* path, uint64_t* size, std::filesystem::file_time_type* time)
{
    std::error_code ec;
    std::filesystem::path p(reinterpret_cast<const char8_t*>(path));   // UTF-8 on every system
    *size = std::filesystem::file_size(p, ec);
    if (ec)
        return false;
    *time = std::filesystem::last_write_time(p, ec);
    return !ec;
}

// Makes the session describe archivePath, reusing it when it already does and the file is unchanged.
bool OpenSession(ArchiveSession* s, const char* archivePath)
{
    if (!archivePath || !*archivePath)
        return Fail(s, "no archive path");
    uint64_t size = 0;
    std::filesystem::file_time_type time;
    bool known = ReadIdentity(archivePath, &size, &time);
    if (s->open && known && s->path == archivePath && s->identitySize == size && s->identityTime == time)
        return true;
    CloseSession(s);
    if (!known)
        return Fail(s, "cannot open the archive");

    s->file.handle = PlatformOpenFile(archivePath, "rb");   // s->file is fresh: CloseSession above
    if (!s->file.handle)
        return Fail(s, "cannot open the archive");
    std::setvbuf(s->file.handle, nullptr, _IONBF, 0);   // the session reads ahead itself
    s->file.ahead.assign(RAR_READ_AHEAD, 0);
    s->file.size = size;
    s->path = archivePath;
    s->identitySize = size;
    s->identityTime = time;

    const char* why = nullptr;
    if (!RarScanArchive(&s->file, &s->info, &s->headers, &why)) {
        CloseSession(s);
        return Fail(s, why);
    }

    const size_t n = s->headers.size();
    s->previousMember.assign(n, -1);
    s->nextMember.assign(n, -1);
    int64_t last = -1;
    for (size_t i = 0; i < n; i++) {
        s->firstByKey.emplace(RarNameKey(s->headers[i].name.c_str()), i);
        if (!IsMember(s->headers[i]))
            continue;
        s->previousMember[i] = last;
        if (last >= 0)
            s->nextMember[(size_t)last] = (int64_t)i;
        last = (int64_t)i;
    }
    s->open = true;
    return true;
}

const RarCipher20* CipherFor(ArchiveSession* s, const char* passphrase)
{
    const char* p = passphrase ? passphrase : "";
    if (!s->cipherReady || s->cipherPassphrase != p) {
        WipeString(&s->cipherPassphrase);
        s->cipherPassphrase = p;
        RarCipher20Setup(&s->cipherStart, p, std::strlen(p));
        s->cipherReady = true;
    }
    return &s->cipherStart;
}

//-----------------------------------------------------------------------------
// [SECTION] Entry checks
//-----------------------------------------------------------------------------

// Why an entry cannot be extracted, or null. Checked for the wanted entry and for every solid
// member that has to be decoded before it.
const char* Unsupported(const RarFileHeader& h)
{
    const bool encrypted = (h.flags & RAR_FILE_ENCRYPTED) != 0;
    if (encrypted && (h.unpackVersion >= 29 || (h.flags & RAR_FILE_SALT)))
        return "encrypted with a newer RAR cipher (AES), not supported";
    if (h.unpackVersion == 29)
        return "RAR 2.9 compression (written by RAR 3.x or later), not supported";
    if (h.unpackVersion < 13 || h.unpackVersion > 20)
        return "unpack version outside 13..20 (a newer RAR method), not supported";
    if (h.flags & (RAR_FILE_SPLIT_BEFORE | RAR_FILE_SPLIT_AFTER))
        return "entry is split across volumes, not supported";
    if (h.unpackedSize > UINT32_MAX || h.packedSize > UINT32_MAX)
        return "entry larger than 4 GiB, not supported";
    if (h.dataTruncated)
        return "archive ends inside this entry's data";
    if (h.unpackedSize == 0)
        return nullptr;  // nothing to decode, whatever the method says
    if (h.method != RAR_METHOD_STORE && (h.method < 0x31 || h.method > 0x35))
        return "unknown compression method";
    if (h.method != RAR_METHOD_STORE && h.unpackVersion != 20)
        return h.unpackVersion == 15 ? "RAR 1.5 compression, not supported" : "compression of this unpack version, not supported";
    if (encrypted && h.unpackVersion != 20)
        return "encrypted with the RAR 1.x cipher, not supported";
    if (encrypted && h.packedSize % RAR_CIPHER20_BLOCK)
        return "encrypted data are not a whole number of cipher blocks";
    if (h.method == RAR_METHOD_STORE && h.packedSize < h.unpackedSize)
        return "stored data shorter than the entry";
    // One code bit can stand for at most one 260-byte match, so no genuine stream is denser; this
    // keeps hostile sizes from costing memory.
    if (h.method != RAR_METHOD_STORE && h.unpackedSize > h.packedSize * 8 * RAR_MAX_MATCH + RAR_MAX_MATCH)
        return "unpacked size impossible for the packed size";
    return nullptr;
}

RarInput MakeInput(ArchiveSession* s, const RarFileHeader& h, const char* passphrase)
{
    RarInput in = {};
    in.file = &s->file;
    in.offset = h.dataOffset;
    in.remaining = h.packedSize;
    in.buffer = s->input;
    in.capacity = INPUT_CAPACITY;
    in.encrypted = (h.flags & RAR_FILE_ENCRYPTED) != 0;
    if (in.encrypted)
        in.cipher = *CipherFor(s, passphrase);
    in.error = nullptr;
    return in;
}

//-----------------------------------------------------------------------------
// [SECTION] Stored entries
//-----------------------------------------------------------------------------

// Copies (and decrypts) a stored entry; output stops at the unpacked size, which drops the cipher's
// padding.
const char* ReadStored(ArchiveSession* s, const RarFileHeader& h, const char* passphrase, uint8_t* out, uint32_t* crc)
{
    RarInput in = MakeInput(s, h, passphrase);
    uint64_t produced = 0;
    uint32_t c = 0;
    while (produced < h.unpackedSize) {
        size_t got = RarInputRead(&in);
        if (got == 0)
            return in.error ? in.error : "stored data shorter than the entry";
        size_t take = (size_t)std::min<uint64_t>(got, h.unpackedSize - produced);
        std::memcpy(out + produced, in.buffer, take);
        c = RarCrc32Update(c, in.buffer, take);
        produced += take;
    }
    RarCipher20Wipe(&in.cipher);
    *crc = c;
    return nullptr;
}

//-----------------------------------------------------------------------------
// [SECTION] Compressed entries and solid groups
//-----------------------------------------------------------------------------

// Copies window bytes [from, to) (absolute positions) to out (when not null) and into the CRC.
void CopyOut(const RarUnpack20* u, uint64_t from, uint64_t to, uint8_t* out, uint32_t* crc)
{
    while (from < to) {
        uint32_t at = (uint32_t)from & RAR_WINDOW_MASK;
        uint32_t run = (uint32_t)std::min<uint64_t>(to - from, RAR_WINDOW_SIZE - at);
        if (out)
            std::memcpy(out, u->window + at, run);
        *crc = RarCrc32Update(*crc, u->window + at, run);
        if (out)
            out += run;
        from += run;
    }
}

// Decodes one member from the decoder's current state (a member without the solid flag starts a
// fresh state with its own tables). out may be null when only the state matters.
const char* DecodeMember(ArchiveSession* s, const RarFileHeader& h, const char* passphrase, uint8_t* out, uint32_t* crc)
{
    RarUnpack20* u = s->unpacker;
    RarInput in = MakeInput(s, h, passphrase);
    RarBitReader br;
    RarBitInit(&br, &in, nullptr, 0);

    const char* why = nullptr;
    if (!(h.flags & RAR_FILE_SOLID)) {
        RarUnpack20Reset(u);
        why = RarUnpack20ReadTables(u, &br);
    }
    const uint64_t start = u->pos;
    const uint64_t end = start + h.unpackedSize;
    uint64_t flushed = start;
    *crc = 0;
    while (!why && u->pos < end) {
        uint64_t stop = std::min<uint64_t>(end, u->pos + RAR_MAX_RUN);
        why = RarUnpack20Decode(u, &br, stop, end);
        CopyOut(u, flushed, u->pos, out ? out + (flushed - start) : nullptr, crc);
        flushed = u->pos;
    }
    RarCipher20Wipe(&in.cipher);
    if (in.error)
        return in.error;  // a failed read shows up as missing data; say what really happened
    return why;
}

// Decodes compressed entry k into out, first bringing the decoder state to the start of k: from
// where it already is when that lies on k's solid chain, else from the chain's fresh start.
const char* ExtractCompressed(ArchiveSession* s, size_t k, const char* passphrase, uint8_t* out, uint32_t* crc)
{
    if (!s->unpacker && !(s->unpacker = RarUnpack20Create()))
        return "out of memory";

    int64_t from = (int64_t)k;
    bool resetFirst = false;
    for (int64_t j = (int64_t)k;;) {
        if (j != (int64_t)k && j == s->decodedThrough) {
            from = s->nextMember[(size_t)j];
            break;
        }
        if (!(s->headers[(size_t)j].flags & RAR_FILE_SOLID)) {
            from = j;
            break;
        }
        int64_t before = s->previousMember[(size_t)j];
        if (before < 0) {
            from = j;  // a solid continuation with nothing before it: fresh state, no tables
            resetFirst = true;
            break;
        }
        j = before;
    }

    if (resetFirst)
        RarUnpack20Reset(s->unpacker);
    for (int64_t m = from;; m = s->nextMember[(size_t)m]) {
        const RarFileHeader& h = s->headers[(size_t)m];
        const bool wanted = m == (int64_t)k;
        s->decodedThrough = -1;  // the state is in flux until this member ends cleanly
        if (!wanted) {
            if (const char* why = Unsupported(h))
                return why;
        }
        uint32_t memberCrc = 0;
        if (const char* why = DecodeMember(s, h, passphrase, wanted ? out : nullptr, &memberCrc))
            return why;
        if (memberCrc == h.crc)
            s->decodedThrough = m;  // continuing from here is only worth it when the data were right
        if (wanted) {
            *crc = memberCrc;
            return nullptr;
        }
    }
}

bool ExtractIndex(ArchiveSession* s, size_t k, const char* passphrase, unsigned char** data, uint32_t* size)
{
    const RarFileHeader& h = s->headers[k];
    if (const char* why = Unsupported(h))
        return Fail(s, why);

    const uint32_t unpacked = (uint32_t)h.unpackedSize;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(unpacked ? unpacked : 1));
    if (!out)
        return Fail(s, "out of memory");

    uint32_t crc = 0;
    const char* why = nullptr;
    if (unpacked == 0)
        crc = 0;
    else if (h.method == RAR_METHOD_STORE)
        why = ReadStored(s, h, passphrase, out, &crc);
    else
        why = ExtractCompressed(s, k, passphrase, out, &crc);
    if (!why && crc != h.crc)
        why = "CRC mismatch (damaged data)";
    if (why && (h.flags & RAR_FILE_ENCRYPTED) && !Unsupported(h)) {
        // With a wrong passphrase the decrypted stream is noise, which any check may catch first.
        std::snprintf(s->errorText, sizeof s->errorText, "wrong passphrase or damaged data (%s)", why);
        why = s->errorText;
    }
    if (why) {
        std::free(out);
        return Fail(s, why);
    }
    *data = out;
    *size = unpacked;
    s->lastError = "";
    return true;
}

bool PrepareExtraction(ArchiveSession* s, unsigned char** data, uint32_t* size, const char* archivePath)
{
    if (!data || !size)
        return Fail(s, "no place for the result");
    *data = nullptr;
    *size = 0;
    if (!OpenSession(s, archivePath))
        return false;
    if (!s->input && !(s->input = static_cast<uint8_t*>(std::malloc(INPUT_CAPACITY))))
        return Fail(s, "out of memory");
    return true;
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Public operations
//-----------------------------------------------------------------------------

int ListArchive(ArchiveSession* s, const char* archivePath, ArchiveEntry** head)
{
    if (!s)
        return 0;
    if (!head)
        return Fail(s, "no place for the list"), 0;
    // A listing starts a new session: whatever was kept belongs to an earlier read of the file.
    CloseSession(s);
    if (!OpenSession(s, archivePath))
        return 0;

    ArchiveEntry* first = nullptr;
    ArchiveEntry** link = &first;
    int count = 0;
    for (const RarFileHeader& h : s->headers) {
        if (count == INT_MAX)
            break;
        ArchiveEntry* e = static_cast<ArchiveEntry*>(std::calloc(1, sizeof(ArchiveEntry)));
        char* name = static_cast<char*>(std::malloc(h.name.size() + 1));
        if (!e || !name) {
            std::free(e);
            std::free(name);
            FreeArchiveList(nullptr, first);
            return Fail(s, "out of memory"), 0;
        }
        std::memcpy(name, h.name.c_str(), h.name.size() + 1);
        e->name = name;
        e->nameLength = (uint16_t)h.name.size();
        e->packedSize = (uint32_t)std::min<uint64_t>(h.packedSize, UINT32_MAX);
        e->unpackedSize = (uint32_t)std::min<uint64_t>(h.unpackedSize, UINT32_MAX);
        e->hostOs = h.hostOs;
        e->crc = h.crc;
        e->fileTime = h.fileTime;
        e->unpackVersion = h.unpackVersion;
        e->method = h.method;
        e->attributes = h.attributes;
        e->next = nullptr;
        e->flags = h.flags;
        e->headerCrcOk = h.headerCrcOk;
        *link = e;
        link = &e->next;
        count++;
    }
    *head = first;
    s->lastError = "";
    return count;
}

bool ExtractEntry(ArchiveSession* s, unsigned char** data, uint32_t* size, const char* entryName,
                  const char* archivePath, const char* passphrase)
{
    if (!s)
        return false;
    if (!PrepareExtraction(s, data, size, archivePath))
        return false;
    if (!entryName)
        return Fail(s, "no entry name");
    auto found = s->firstByKey.find(RarNameKey(entryName));
    if (found == s->firstByKey.end())
        return Fail(s, "no entry of that name in the archive");
    return ExtractIndex(s, found->second, passphrase, data, size);
}

bool ExtractEntryAt(ArchiveSession* s, unsigned char** data, uint32_t* size, size_t index,
                    const char* archivePath, const char* passphrase)
{
    if (!s)
        return false;
    if (!PrepareExtraction(s, data, size, archivePath))
        return false;
    if (index >= s->headers.size())
        return Fail(s, "no entry at that position in the archive");
    return ExtractIndex(s, index, passphrase, data, size);
}

void FreeArchiveList(ArchiveSession* s, ArchiveEntry* head)
{
    while (head) {
        ArchiveEntry* next = head->next;
        std::free(head->name);
        std::free(head);
        head = next;
    }
    if (s)
        CloseSession(s);
}

bool EntryIsDirectory(const ArchiveEntry* entry)
{
    return entry && RarIsDirectory(entry->flags, entry->hostOs, entry->attributes);
}

const char* ArchiveLastError(const ArchiveSession* s) { return s ? s->lastError : ""; }

const char* ArchiveListStopReason(const ArchiveSession* s, bool* damaged)
{
    const char* why = s && s->open ? s->info.stopReason : nullptr;
    if (damaged)
        *damaged = why && !s->info.stoppedAtSubBlock;
    return why;
}

void CloseArchiveSession(ArchiveSession* s)
{
    if (s)
        CloseSession(s);
}
