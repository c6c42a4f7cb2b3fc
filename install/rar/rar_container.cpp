// rar_container.cpp - walks the blocks of a RAR 1.5-2.x archive and parses its file headers.
//
// The walk trusts no size: every header is read whole before a field is looked at, every field is
// checked to lie inside its header, and every jump is checked against the file's length in 64-bit
// arithmetic. The first damaged block ends the walk; what came before stays listed. Header check
// values are verified but a mismatch only marks the entry (the data's own CRC-32 still guards the
// contents), because real archives carry spans that differ between writers.
//
// Threads: the thread of the session that walks (rar.h); no state of its own, so walks on
// different threads never meet. Allocates only the header vector, the names and one 64 KiB header
// buffer per walk.
//
// Index:
//   [SECTION] File access
//   [SECTION] Names
//   [SECTION] File headers
//   [SECTION] The walk
#include "install/rar/rar_container.h"

#include "install/rar/rar_crc.h"
#include "platform/platform.h"

#include <cstring>

//-----------------------------------------------------------------------------
// [SECTION] File access
//-----------------------------------------------------------------------------

namespace {

inline uint16_t Le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

} // namespace

namespace {

// Reads count bytes at offset straight from the file.
bool ReadFromFile(RarFile* file, uint64_t offset, void* buffer, size_t count)
{
    if (offset != file->at && !PlatformSeekFile(file->handle, offset)) {
        file->at = UINT64_MAX;
        return false;
    }
    bool whole = std::fread(buffer, 1, count, file->handle) == count;
    file->at = whole ? offset + count : UINT64_MAX;
    return whole;
}

} // namespace

bool RarReadAt(RarFile* file, uint64_t offset, void* buffer, size_t count)
{
    if (offset > file->size || count > file->size - offset)
        return false;
    if (offset >= file->aheadOffset && offset - file->aheadOffset <= file->aheadBytes &&
        count <= file->aheadBytes - (offset - file->aheadOffset)) {
        if (count > 0)
            std::memcpy(buffer, file->ahead.data() + (offset - file->aheadOffset), count);
        return true;
    }
    // A large read (or one without the buffer) goes straight to the caller's bytes; a small one
    // fills the buffer from its offset on, as far as the file goes.
    if (count >= file->ahead.size() / 2)
        return ReadFromFile(file, offset, buffer, count);
    size_t fill = file->ahead.size();
    if (fill > file->size - offset)
        fill = (size_t)(file->size - offset);
    file->aheadBytes = 0;
    if (!ReadFromFile(file, offset, file->ahead.data(), fill))
        return false;
    file->aheadOffset = offset;
    file->aheadBytes = fill;
    std::memcpy(buffer, file->ahead.data(), count);
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Names
//-----------------------------------------------------------------------------

namespace {

// Appends one code point as UTF-8.
void AppendUtf8(std::string* out, uint32_t cp)
{
    if (cp < 0x80) {
        out->push_back((char)cp);
    } else if (cp < 0x800) {
        out->push_back((char)(0xC0 | cp >> 6));
        out->push_back((char)(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back((char)(0xE0 | cp >> 12));
        out->push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back((char)(0x80 | (cp & 0x3F)));
    } else {
        out->push_back((char)(0xF0 | cp >> 18));
        out->push_back((char)(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back((char)(0x80 | (cp & 0x3F)));
    }
}

// UTF-16 units to UTF-8; a unit 0 ends the name, an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::vector<uint16_t>& units)
{
    std::string out;
    for (size_t i = 0; i < units.size(); i++) {
        uint32_t u = units[i];
        if (u == 0)
            break;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            AppendUtf8(&out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            i++;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(&out, 0xFFFD);
        } else {
            AppendUtf8(&out, u);
        }
    }
    return out;
}

// The compact Unicode form: a high byte, then two-bit operations packed four to a flag byte.
// `std8` is the 8-bit name in front of the zero byte, which some operations copy from.
std::vector<uint16_t> DecodeCompactUnicode(const uint8_t* std8, size_t stdSize, const uint8_t* enc, size_t encSize)
{
    std::vector<uint16_t> out;
    if (encSize < 2)
        return out;
    const uint32_t high = enc[0];
    size_t p = 1;
    uint32_t flags = 0;
    int flagBits = 0;
    // Every turn takes at least one byte of enc, and a copy from std8 stops at its end, so the work
    // and the result are bounded by the field's size (at most 65535 bytes).
    while (p < encSize) {
        if (flagBits == 0) {
            flags = enc[p++];
            flagBits = 8;
        }
        flagBits -= 2;
        switch ((flags >> flagBits) & 3) {
        case 0:
            if (p >= encSize)
                return out;
            out.push_back(enc[p++]);
            break;
        case 1:
            if (p >= encSize)
                return out;
            out.push_back((uint16_t)(high << 8 | enc[p++]));
            break;
        case 2:
            if (p + 1 >= encSize)
                return out;
            out.push_back((uint16_t)(enc[p] | enc[p + 1] << 8));
            p += 2;
            break;
        case 3: {
            if (p >= encSize)
                return out;
            uint32_t n = enc[p++];
            if (n & 0x80) {
                if (p >= encSize)
                    return out;
                uint32_t correction = enc[p++];
                for (uint32_t k = 0; k < (n & 0x7F) + 2 && out.size() < stdSize; k++)
                    out.push_back((uint16_t)(high << 8 | ((std8[out.size()] + correction) & 0xFF)));
            } else {
                for (uint32_t k = 0; k < n + 2 && out.size() < stdSize; k++)
                    out.push_back(std8[out.size()]);
            }
            break;
        }
        }
    }
    return out;
}

} // namespace

std::string RarDecodeName(const uint8_t* field, size_t size, bool unicodeFlag)
{
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(field, 0, size));
    size_t stdSize = zero ? (size_t)(zero - field) : size;
    std::string name;
    if (unicodeFlag && !zero) {
        name.assign(reinterpret_cast<const char*>(field), size);  // the whole field is UTF-8
    } else if (unicodeFlag) {
        std::vector<uint16_t> units = DecodeCompactUnicode(field, stdSize, zero + 1, size - stdSize - 1);
        name = Utf16ToUtf8(units);
    }
    if (name.empty())
        name.assign(reinterpret_cast<const char*>(field), stdSize);
    return name;
}

std::string RarNameKey(const char* name)
{
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        else if (c == '\\' || c == '_')
            c = '/';
    }
    return key;
}

bool RarIsDirectory(uint16_t flags, uint8_t hostOs, uint32_t attributes)
{
    if ((flags & RAR_FILE_DICTIONARY_MASK) == RAR_FILE_DICTIONARY_MASK)
        return true;
    if (hostOs == 0 || hostOs == 1 || hostOs == 2)
        return (attributes & 0x10) != 0;
    if (hostOs == 3)
        return (attributes & 0170000) == 0040000;
    return false;
}

//-----------------------------------------------------------------------------
// [SECTION] File headers
//-----------------------------------------------------------------------------

namespace {

// The check value covers the header from offset 2; with an embedded comment only the part before
// the comment. Either span is accepted, so headers from every writer seen so far verify.
bool HeaderCrcMatches(const uint8_t* h, size_t headSize, size_t commentStart)
{
    uint16_t stored = Le16(h);
    if (RarCrc16(h + 2, headSize - 2) == stored)
        return true;
    return commentStart > 2 && commentStart < headSize && RarCrc16(h + 2, commentStart - 2) == stored;
}

// Parses one file header (type 0x74) of headSize bytes. Returns null on success or why the header
// cannot be read.
const char* ParseFileHeader(const uint8_t* h, size_t headSize, uint64_t blockOffset, RarFileHeader* out)
{
    uint16_t flags = Le16(h + 3);
    size_t fixed = (flags & RAR_FILE_LARGE) ? 40 : 32;
    if (headSize < fixed)                          return "file header shorter than its fixed fields";
    size_t nameSize = Le16(h + 26);
    if (nameSize > headSize - fixed)               return "file name runs past its header";

    out->blockOffset = blockOffset;
    out->dataOffset = blockOffset + headSize;
    out->flags = flags;
    out->packedSize = Le32(h + 7);
    out->unpackedSize = Le32(h + 11);
    if (flags & RAR_FILE_LARGE) {
        out->packedSize |= (uint64_t)Le32(h + 32) << 32;
        out->unpackedSize |= (uint64_t)Le32(h + 36) << 32;
    }
    out->hostOs = h[15];
    out->crc = Le32(h + 16);
    out->fileTime = Le32(h + 20);
    out->unpackVersion = h[24];
    out->method = h[25];
    out->attributes = Le32(h + 28);
    out->name = RarDecodeName(h + fixed, nameSize, (flags & RAR_FILE_UNICODE) != 0);
    // UTF-16 units can take up to three bytes each as UTF-8; the listing's length field has 16 bits.
    if (out->name.size() > RAR_MAX_NAME)           return "file name longer than 65535 bytes as UTF-8";
    out->headerCrcOk = HeaderCrcMatches(h, headSize, (flags & RAR_FILE_COMMENT) ? fixed + nameSize : 0);
    out->dataTruncated = false;
    return nullptr;
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] The walk
//-----------------------------------------------------------------------------

bool RarScanArchive(RarFile* file, RarArchiveInfo* info, std::vector<RarFileHeader>* headers, const char** error)
{
    static const uint8_t Marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    static const uint8_t Rar5Marker[8] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
    static const uint8_t Rar14Marker[4] = {0x52, 0x45, 0x7E, 0x5E};

    info->mainFlags = 0;
    info->mainCrcOk = false;
    info->stopReason = nullptr;
    info->stoppedAtSubBlock = false;
    headers->clear();

    uint8_t start[8] = {};
    if (file->size < 7 || !RarReadAt(file, 0, start, file->size >= 8 ? 8 : 7)) {
        *error = "file too short to be a RAR archive";
        return false;
    }
    if (std::memcmp(start, Rar14Marker, 4) == 0) {
        *error = "RAR 1.4 archive (old format), not supported";
        return false;
    }
    if (file->size >= 8 && std::memcmp(start, Rar5Marker, 8) == 0) {
        *error = "RAR 5 archive, not supported";
        return false;
    }
    if (std::memcmp(start, Marker, 7) != 0) {
        // A self-extracting archive is a program with the archive behind it: say so, since the
        // user holding one has the right release in the wrong form.
        bool program = (start[0] == 'M' && start[1] == 'Z') || std::memcmp(start, "\x7F" "ELF", 4) == 0;
        *error = program ? "self-extracting archive (a program, not a bare RAR archive), not supported"
                         : "not a RAR archive (no RAR marker at the start)";
        return false;
    }

    std::vector<uint8_t> h(65536);
    uint64_t pos = 7;
    if (file->size - pos < 13 || !RarReadAt(file, pos, h.data(), 7)) {
        *error = "archive too short for its main header";
        return false;
    }
    size_t mainSize = Le16(&h[5]);
    if (h[2] != RAR_BLOCK_MAIN || mainSize < 13 || mainSize > file->size - pos ||
        !RarReadAt(file, pos, h.data(), mainSize)) {
        *error = "bad main archive header";
        return false;
    }
    info->mainFlags = Le16(&h[3]);
    info->mainCrcOk = HeaderCrcMatches(h.data(), mainSize, (info->mainFlags & RAR_MAIN_COMMENT) ? 13 : 0);
    if (info->mainFlags & RAR_MAIN_HEADERS_ENCRYPTED) {
        *error = "headers are encrypted (RAR 3.x or later), not supported";
        return false;
    }
    uint64_t mainData = 0;
    if ((info->mainFlags & RAR_LONG_BLOCK) && mainSize >= 11)
        mainData = Le32(&h[7]);
    pos += mainSize;
    if (mainData > file->size - pos) {
        info->stopReason = "main header's data run past the end of the file";
        return true;
    }
    pos += mainData;

    while (pos != file->size) {
        const uint64_t left = file->size - pos;
        if (left < 7 || !RarReadAt(file, pos, h.data(), 7)) {
            info->stopReason = "truncated block header";
            break;
        }
        const uint8_t type = h[2];
        const uint16_t flags = Le16(&h[3]);
        const size_t headSize = Le16(&h[5]);
        if (headSize < 7) {
            info->stopReason = "block header shorter than 7 bytes";
            break;
        }
        if (headSize > left || !RarReadAt(file, pos, h.data(), headSize)) {
            info->stopReason = "block header runs past the end of the file";
            break;
        }

        // The data area: file headers and service headers always carry PACK_SIZE (even when a
        // broken writer forgot the long-block flag); other blocks only with that flag.
        uint64_t data = 0;
        if (type == RAR_BLOCK_FILE || type == RAR_BLOCK_NEWSUB) {
            if (headSize < 11) {
                info->stopReason = "file header shorter than its fixed fields";
                break;
            }
            data = Le32(&h[7]);
            if (flags & RAR_FILE_LARGE) {
                if (headSize < 40) {
                    info->stopReason = "file header shorter than its fixed fields";
                    break;
                }
                data |= (uint64_t)Le32(&h[32]) << 32;
            }
        } else if (flags & RAR_LONG_BLOCK) {
            if (headSize < 11) {
                info->stopReason = "block header shorter than its data size field";
                break;
            }
            data = Le32(&h[7]);
        }
        const bool dataFits = data <= left - headSize;

        if (type == RAR_BLOCK_END)
            break;
        if (type == RAR_BLOCK_NEWSUB) {
            // Service headers (RAR 3.x comments, ACLs, streams, recovery records) are sub-blocks: the
            // kit's listing ends with the first one.
            info->stopReason = "a sub-block ends the listing";
            info->stoppedAtSubBlock = true;
            break;
        }
        if (type == RAR_BLOCK_FILE) {
            RarFileHeader entry;
            if (const char* why = ParseFileHeader(h.data(), headSize, pos, &entry)) {
                info->stopReason = why;
                break;
            }
            entry.dataTruncated = !dataFits;
            headers->push_back(std::move(entry));
        }
        // Everything else (old comment, extra-info, sub-block, recovery and authenticity blocks, and
        // types not known here) is skipped by its sizes.
        if (!dataFits) {
            info->stopReason = "packed data run past the end of the file";
            break;
        }
        pos += headSize + data;
    }
    return true;
}
