// rarx - lists, tests and extracts RAR 2.x archives with the installer's own RAR kit.
//
//   rarx l ARCHIVE                      list the entries
//   rarx t [-p PASSPHRASE] ARCHIVE      unpack every entry in memory and check its CRC-32
//   rarx x [-p PASSPHRASE] ARCHIVE DIR  extract every entry below DIR, with the dates it stored
//
// Extraction never writes outside DIR: names that are absolute, carry a drive letter or a ".."
// component, or whose path runs through a symbolic link are refused, and symbolic-link entries are
// not created. The exit code is 0 only when every entry was correct (and the archive was read to
// its end), 1 when some entry or block was bad, 2 on wrong usage or an unreadable archive.
//
// Single-threaded command-line tool with one RAR kit session per command; allocates one block per
// extracted entry, freed at once.
#include "install/rar/rar.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: rarx l ARCHIVE\n"
                 "       rarx t [-p PASSPHRASE] ARCHIVE\n"
                 "       rarx x [-p PASSPHRASE] ARCHIVE DIR\n");
    return 2;
}

const char* MethodName(uint8_t method)
{
    static const char* names[] = {"store", "fastest", "fast", "normal", "good", "best"};
    return method >= 0x30 && method <= 0x35 ? names[method - 0x30] : "?";
}

bool IsSymlinkEntry(const ArchiveEntry* e)
{
    return e->hostOs == 3 && (e->attributes & 0170000) == 0120000;
}

// Lists, and tells whether the archive was read to its end without damage.
bool ReportListingEnd(const ArchiveSession* kit)
{
    bool damaged = false;
    const char* why = ArchiveListStopReason(kit, &damaged);
    if (why)
        std::printf("%s: %s\n", damaged ? "error: listing stopped early" : "note", why);
    return !damaged;
}

int List(const char* archive)
{
    ArchiveSession kit;
    ArchiveEntry* head = nullptr;
    int count = ListArchive(&kit, archive, &head);
    if (!head && *ArchiveLastError(&kit)) {
        std::fprintf(stderr, "rarx: %s: %s\n", archive, ArchiveLastError(&kit));
        return 2;
    }
    bool ok = true;
    std::printf("%10s %10s  %-16s  %-8s  %-7s %3s  %-8s  %s\n", "Size", "Packed", "Date", "CRC-32", "Method", "Ver",
                "Attr", "Name");
    for (ArchiveEntry* e = head; e; e = e->next) {
        uint32_t t = e->fileTime;
        char date[32];
        std::snprintf(date, sizeof date, "%04u-%02u-%02u %02u:%02u", 1980 + (t >> 25), (t >> 21) & 15, (t >> 16) & 31,
                      (t >> 11) & 31, (t >> 5) & 63);
        std::printf("%10u %10u  %-16s  %08x  %-7s %3u  %08x  %s%s%s%s%s\n", e->unpackedSize, e->packedSize, date,
                    e->crc, MethodName(e->method), e->unpackVersion, e->attributes, e->name,
                    EntryIsDirectory(e) ? "/" : "", EntryIsEncrypted(e) ? "  [encrypted]" : "",
                    (e->flags & 0x10) ? "  [solid]" : "", e->headerCrcOk ? "" : "  [header CRC mismatch]");
        if (!e->headerCrcOk)
            ok = false;
    }
    std::printf("%d entries\n", count);
    ok = ReportListingEnd(&kit) && ok;
    FreeArchiveList(&kit, head);
    return ok ? 0 : 1;
}

// Splits an archive name into path components below the target folder, or says why it may not
// be extracted.
const char* SafeComponents(const char* name, std::vector<std::string>* parts)
{
    parts->clear();
    if (name[0] == '/' || name[0] == '\\')
        return "absolute path";
    if (name[0] && name[1] == ':')
        return "path with a drive letter";
    std::string part;
    for (const char* p = name;; p++) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (part == "..")
                return "path with a '..' component";
            if (!part.empty() && part != ".")
                parts->push_back(part);
            part.clear();
            if (*p == 0)
                break;
        } else if (*p == ':') {
            return "path with a ':' (drive or stream name)";
        } else {
            part.push_back(*p);
        }
    }
    if (parts->empty())
        return "empty path";
    return nullptr;
}

// The parts of a checked name with '/' between them (a path below the output folder).
std::string Joined(const std::vector<std::string>& parts)
{
    std::string relative;
    for (const std::string& part : parts)
        relative += (relative.empty() ? "" : "/") + part;
    return relative;
}

// What a refused or failed write says: a link (or a file where a folder belongs) on the way is
// refused by the platform's calls, which follow no link below the output folder.
const char* WriteFailure()
{
    switch (PlatformLastFileError()) {
    case FILE_ERROR_IN_THE_WAY:     return "refused: path runs through a symbolic link or a file";
    case FILE_ERROR_NO_SPACE:       return "cannot write: the disk is full";
    case FILE_ERROR_NO_PERMISSION:  return "cannot write: no permission";
    case FILE_ERROR_TOO_LARGE:      return "cannot write: too large for the file system";
    default:                        return "cannot write";
    }
}

int TestOrExtract(const char* archive, const char* passphrase, const char* outDir)
{
    ArchiveSession kit;
    ArchiveEntry* head = nullptr;
    ListArchive(&kit, archive, &head);
    if (!head && *ArchiveLastError(&kit)) {
        std::fprintf(stderr, "rarx: %s: %s\n", archive, ArchiveLastError(&kit));
        return 2;
    }
    fs::path dir = outDir ? fs::path(outDir) : fs::path();
    if (outDir) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (!fs::is_directory(dir)) {
            std::fprintf(stderr, "rarx: cannot create %s\n", outDir);
            FreeArchiveList(&kit, head);
            return 2;
        }
    }

    // Entries keep the dates stored in the archive: a file's once it is written and closed, the
    // folders' after the last entry (writing into a folder would date it again).
    std::string root = outDir ? std::string((const char*)dir.u8string().c_str()) : std::string();
    std::vector<std::pair<std::string, uint32_t>> folders;
    auto keepTime = [&root](const std::string& relative, uint32_t dosTime) {
        int64_t seconds = 0;
        if (DosTimeToUnix(dosTime, &seconds)) PlatformSetFileTimeUnder(root.c_str(), relative.c_str(), seconds);
    };

    int bad = 0, good = 0;
    size_t index = 0;
    for (ArchiveEntry* e = head; e; e = e->next, index++) {
        std::printf("%s ... ", e->name);
        if (!e->headerCrcOk) {
            std::printf("(header CRC mismatch) ");
            bad++;
        }
        std::vector<std::string> parts;
        std::string relative;
        if (outDir) {
            const char* why = SafeComponents(e->name, &parts);
            if (why) {
                std::printf("refused: %s\n", why);
                bad++;
                continue;
            }
            relative = Joined(parts);
        }
        if (EntryIsDirectory(e)) {
            if (outDir) {
                if (!PlatformMakeDirectoryUnder(root.c_str(), relative.c_str(), true)) {
                    std::printf("%s\n", PlatformLastFileError() == FILE_ERROR_IN_THE_WAY
                                             ? WriteFailure() : "cannot create the folder");
                    bad++;
                    continue;
                }
                folders.emplace_back(relative, e->fileTime);
            }
            std::printf("folder\n");
            good++;
            continue;
        }

        unsigned char* data = nullptr;
        uint32_t size = 0;
        if (!ExtractEntryAt(&kit, &data, &size, index, archive, passphrase)) {
            std::printf("FAILED: %s\n", ArchiveLastError(&kit));
            bad++;
            continue;
        }
        if (outDir && IsSymlinkEntry(e)) {
            std::printf("OK, symbolic link to \"%.*s\" not created\n", (int)size, (const char*)data);
        } else if (outDir) {
            // Created below the output folder without following a link, written, dated through
            // the open handle and closed: the stored date survives the close.
            FileHandle f = PlatformCreateFileUnder(root.c_str(), relative.c_str(), true);
            bool written = f && PlatformWriteFile(f, data, size);
            int64_t seconds = 0;
            if (written && DosTimeToUnix(e->fileTime, &seconds))
                PlatformSetOpenFileTime(f, seconds);
            const char* failure = written ? nullptr : WriteFailure();
            if (f && !PlatformCloseFile(f) && written) {
                written = false;
                failure = WriteFailure();
            }
            if (!written) {
                std::printf("%s\n", failure);
                if (f)
                    PlatformRemoveFileUnder(root.c_str(), relative.c_str());
                std::free(data);
                bad++;
                continue;
            }
            std::printf("OK (%u bytes)\n", size);
        } else {
            std::printf("OK\n");
        }
        std::free(data);
        good++;
    }
    for (const auto& folder : folders)
        keepTime(folder.first, folder.second);
    bool complete = ReportListingEnd(&kit);
    std::printf("%d OK, %d bad\n", good, bad);
    FreeArchiveList(&kit, head);
    return bad == 0 && complete ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    std::string command = argv[1];
    const char* passphrase = nullptr;
    std::vector<const char*> rest;
    for (int i = 2; i < argc; i++) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc && command != "l")
            passphrase = argv[++i];
        else if (std::strncmp(argv[i], "-p", 2) == 0 && argv[i][2] && command != "l")
            passphrase = argv[i] + 2;
        else
            rest.push_back(argv[i]);
    }
    if (command == "l" && rest.size() == 1)
        return List(rest[0]);
    if (command == "t" && rest.size() == 1)
        return TestOrExtract(rest[0], passphrase, nullptr);
    if (command == "x" && rest.size() == 2)
        return TestOrExtract(rest[0], passphrase, rest[1]);
    return Usage();
}
