// install_run.cpp - the install run: lists the release archive, then per entry in archive order
// creates the directory or extracts the file into memory and writes it under the destination,
// appending the progress log as it goes. Entry names come from the archive, so each is checked
// to stay inside the destination, and files are created without following links.
//
// Thread: user-interface thread (the run blocks it until done). Owns InstallLog; each extracted
// block lives only until it is written.
#include "install/install.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string InstallLog;
const char* const ArchiveName = "ruvodir.rar";
const char* const ArchivePassphrase = KRY_ARCHIVE_PASSPHRASE;

void AppendInstallLog(const char* text) { InstallLog += text; }

bool SafeRelativePath(const char* name, std::string* relative)
{
    relative->clear();
    if (!name || !*name) return false;
    // Absolute names and drive letters point outside whatever folder they are installed into.
    if (name[0] == '\\' || name[0] == '/') return false;
    if (((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':') return false;

    std::string part;
    for (const char* p = name; ; p++) {
        if (*p == '\\' || *p == '/' || *p == 0) {
            if (part == "..") return false;
            if (!part.empty() && part != ".") {
                if (!relative->empty()) *relative += '/';
                *relative += part;
            }
            part.clear();
            if (*p == 0) break;
        } else {
            if (*p == ':') return false;   // a drive or stream name inside the path
            part += *p;
        }
    }
    return !relative->empty();
}

void WriteEntryFile(const char* path, const char* root, const char* relative,
                    const unsigned char* data, uint32_t size)
{
    FileHandle file = data ? PlatformCreateFileUnder(root, relative, true) : nullptr;
    if (!file) {
        AppendInstallLog("  o Error creating binary output file!\r\n\r\n");
        return;
    }
    char count[16];
    std::snprintf(count, sizeof count, "%lu", (unsigned long)size);
    AppendInstallLog("  o writing ");
    AppendInstallLog(count);
    AppendInstallLog(" bytes to ");
    AppendInstallLog(path);
    AppendInstallLog("\r\n");

    bool written = PlatformWriteFile(file, data, size);
    bool closed = PlatformCloseFile(file);
    if (written && closed) {
        AppendInstallLog("OK.\r\n\r\n");
    } else {
        // A partial file is worse than none: the user would take it for the artwork.
        PlatformRemoveFileUnder(root, relative);
        AppendInstallLog("  o Error writing binary output file!\r\n\r\n");
    }
}

void InstallEntries(const ArchiveEntry* head, const char* archivePath, const char* destination,
                    ArchiveTally* tally)
{
    size_t index = 0;
    for (const ArchiveEntry* entry = head; entry; entry = entry->next, index++) {
        std::string relative;
        // The log shows the path as composed; a root destination keeps its single separator.
        std::string path = destination;
        if (path.empty() || path.back() != '/') path += '/';
        if (!SafeRelativePath(entry->name, &relative)) {
            AppendInstallLog("  o Skipped \"");
            AppendInstallLog(entry->name ? entry->name : "");
            AppendInstallLog("\": the name points outside the destination folder\r\n\r\n");
            continue;
        }
        path += relative;

        if (EntryIsDirectory(entry)) {
            if (PlatformMakeDirectoryUnder(destination, relative.c_str(), true)) {
                AppendInstallLog("Dir created\r\n");
            } else {
                AppendInstallLog("Dir not created: ");
                AppendInstallLog(path.c_str());
                AppendInstallLog("\r\n");
            }
            continue;
        }

        AppendInstallLog("  o extracting\r\n");
        unsigned char* data = nullptr;
        uint32_t size = 0;
        // By position, so the run walks the archive once and duplicate names stay distinct.
        bool extracted = ExtractEntryAt(&data, &size, index, archivePath, ArchivePassphrase);
        NoteExtraction(tally, extracted);
        if (!extracted) {
            AppendInstallLog("Error!\r\n");
            continue;
        }
        AppendInstallLog("OK.\r\n");
        WriteEntryFile(path.c_str(), destination, relative.c_str(), data, size);
        std::free(data);
    }
}

int RunInstallFrom(const char* archivePath, const char* destination)
{
    ArchiveEntry* head = nullptr;
    if (ListArchive(archivePath, &head) == 0 || !head) {
        LogUnlistedArchive(archivePath);
        FreeArchiveList(head);
        return 0;
    }
    bool damaged = false;
    const char* stop = ArchiveListStopReason(&damaged);
    ArchiveTally tally;
    InstallEntries(head, archivePath, destination, &tally);
    LogArchiveOutcome(archivePath, tally, damaged ? stop : nullptr);
    FreeArchiveList(head);
    return 0;
}
