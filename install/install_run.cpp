// install_run.cpp - the install run: lists the release archive, then per entry in archive order
// creates the directory or extracts the file into memory and writes it under the destination,
// appending the progress log as it goes, and ends with one line that sums the run up. Entry names
// come from the archive, so each is checked to stay inside the destination, and files are created
// without following links. After an error a line names the entry and the reason; a full disk
// stops the run with one line saying how much more space the rest needs. Installed files and
// folders keep the dates the archive stored: a file's is set once it is written and closed, the
// folders' once the run has written its last entry.
//
// Thread: the install worker (install_worker.cpp) or, in tests, the caller; the user-interface
// thread appends make-directory lines and reads the log and the progress meanwhile. Owns
// InstallLog and its lock (see install.h for the rule); each extracted block lives only until it
// is written. The RAR kit's session is the caller's (the worker's), or RunInstallFrom's own.
#include "install/install.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

std::string InstallLog;
const char* const ArchiveName = "ruvodir.rar";
const char* const ArchivePassphrase = KRY_ARCHIVE_PASSPHRASE;

InstallProgress   RunProgress;
std::atomic<bool> InstallStopRequested{false};

static std::mutex  InstallLogLock;     // guards InstallLog and CurrentEntry
static std::string CurrentEntry;

void AppendInstallLog(const char* text)
{
    std::lock_guard<std::mutex> hold(InstallLogLock);
    InstallLog += text;
}

size_t CopyInstallLog(size_t from, std::string* out)
{
    std::lock_guard<std::mutex> hold(InstallLogLock);
    if (from < InstallLog.size()) out->assign(InstallLog, from, std::string::npos);
    else out->clear();
    return InstallLog.size();
}

std::string CurrentInstallEntry()
{
    std::lock_guard<std::mutex> hold(InstallLogLock);
    return CurrentEntry;
}

static void SetCurrentEntry(const char* name)
{
    std::lock_guard<std::mutex> hold(InstallLogLock);
    CurrentEntry = name;
}

// Sizes as a user reads them: "512 bytes", "40.2 KB", "118.7 MB", "1.3 GB".
static std::string SizeText(uint64_t bytes)
{
    char text[32];
    if (bytes < 1024) std::snprintf(text, sizeof text, "%llu bytes", (unsigned long long)bytes);
    else if (bytes < 1024 * 1024) std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
    else if (bytes < 1024ull * 1024 * 1024) std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
    else std::snprintf(text, sizeof text, "%.1f GB", bytes / (1024.0 * 1024.0 * 1024.0));
    return text;
}

static const char* FileErrorText(FileError error)
{
    switch (error) {
    case FILE_ERROR_NO_SPACE:      return "no space left on the disk";
    case FILE_ERROR_NO_PERMISSION: return "no permission to write there";
    case FILE_ERROR_TOO_LARGE:     return "the file is larger than the disk or a size limit allows";
    case FILE_ERROR_IN_THE_WAY:    return "a link, folder or special file stands in its place";
    default:                       return "the system refused it";
    }
}

// The detail line after an error: '  o Cannot WHAT "NAME": WHY'.
static void AppendDetailLine(const char* what, const char* name, const char* why)
{
    std::string line = std::string("  o Cannot ") + what + " \"" + name + "\": " + why + "\r\n";
    AppendInstallLog(line.c_str());
}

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

FileError WriteEntryFile(const char* path, const char* root, const char* relative,
                         const unsigned char* data, uint32_t size, uint32_t dosTime)
{
    FileHandle file = data ? PlatformCreateFileUnder(root, relative, true) : nullptr;
    if (!file) {
        FileError why = data ? PlatformLastFileError() : FILE_ERROR_OTHER;
        if (why == FILE_ERROR_NONE) why = FILE_ERROR_OTHER;
        AppendInstallLog("  o Error creating binary output file!\r\n");
        AppendDetailLine("create", relative, data ? FileErrorText(why) : "no data to write");
        AppendInstallLog("\r\n");
        return why;
    }
    char count[16];
    std::snprintf(count, sizeof count, "%lu", (unsigned long)size);
    AppendInstallLog("  o writing ");
    AppendInstallLog(count);
    AppendInstallLog(" bytes to ");
    AppendInstallLog(path);
    AppendInstallLog("\r\n");

    bool written = PlatformWriteFile(file, data, size);
    FileError why = written ? FILE_ERROR_NONE : PlatformLastFileError();
    // The date the archive stored, through the open file. A date the file system cannot take
    // leaves the install's own time: the contents are what matter, so nothing is logged.
    int64_t seconds = 0;
    if (written && DosTimeToUnix(dosTime, &seconds)) PlatformSetOpenFileTime(file, seconds);
    bool closed = PlatformCloseFile(file);
    if (written && !closed) why = PlatformLastFileError();
    if (written && closed) {
        AppendInstallLog("OK.\r\n\r\n");
        return FILE_ERROR_NONE;
    }
    // A partial file is worse than none: the user would take it for the artwork.
    PlatformRemoveFileUnder(root, relative);
    if (why == FILE_ERROR_NONE) why = FILE_ERROR_OTHER;
    AppendInstallLog("  o Error writing binary output file!\r\n");
    AppendDetailLine("write", relative, FileErrorText(why));
    AppendInstallLog("\r\n");
    return why;
}

// Unpacked bytes of the file entries from entry on (what the rest of a run still has to write).
static uint64_t FileBytesFrom(const ArchiveEntry* entry)
{
    uint64_t bytes = 0;
    for (; entry; entry = entry->next)
        if (!EntryIsDirectory(entry)) bytes += entry->unpackedSize;
    return bytes;
}

uint64_t ListedFileBytes(const ArchiveEntry* head) { return FileBytesFrom(head); }

// A release of thousands of files usually goes into a new or empty folder: each folder of the
// archive is looked for once, and the files of a folder that is not there are not looked for at all.
uint32_t FilesToReplace(const ArchiveEntry* head, const char* destination)
{
    uint32_t count = 0;
    std::string relative;
    std::unordered_map<std::string, bool> folderThere;
    for (const ArchiveEntry* entry = head; entry; entry = entry->next) {
        if (EntryIsDirectory(entry) || !SafeRelativePath(entry->name, &relative)) continue;
        size_t slash = relative.rfind('/');
        if (slash != std::string::npos) {
            std::string folder = relative.substr(0, slash);
            auto known = folderThere.find(folder);
            if (known == folderThere.end())
                known = folderThere.emplace(folder, PlatformFolderExistsUnder(destination, folder.c_str())).first;
            if (!known->second) continue;
        }
        if (PlatformFileExistsUnder(destination, relative.c_str())) count++;
    }
    return count;
}

// Appends a checked relative path ('/' between its parts) with the system's separator.
static void AppendWithSeparators(std::string* path, const std::string& relative)
{
    for (char c : relative) *path += c == '/' ? PLATFORM_PATH_SEPARATOR : c;
}

// Gives a made folder the date the archive stored for it. A date the file system
// cannot take leaves the install's own time: the contents are what matter, so nothing is logged.
static void KeepStoredTime(const char* destination, const std::string& relative, uint32_t dosTime)
{
    int64_t seconds = 0;
    if (DosTimeToUnix(dosTime, &seconds)) PlatformSetFileTimeUnder(destination, relative.c_str(), seconds);
}

void InstallEntries(ArchiveSession* session, const ArchiveEntry* head, const char* archivePath,
                    const char* destination, ArchiveTally* tally, RunCounts* counts)
{
    RunCounts ignored;
    if (!counts) counts = &ignored;
    // The folders made, dated once the run has written everything into them (a file written into
    // a folder would give it the install's time again).
    std::vector<std::pair<std::string, uint32_t>> madeFolders;
    size_t index = 0;
    for (const ArchiveEntry* entry = head; entry; entry = entry->next, index++) {
        // Between entries only: the file being written is always finished first.
        if (InstallStopRequested.load()) {
            counts->stopped = true;
            AppendInstallLog("Stopped by the user; the rest of the archive was not installed.\r\n");
            break;
        }
        SetCurrentEntry(entry->name ? entry->name : "");
        const bool isFile = !EntryIsDirectory(entry);
        std::string relative;
        // The log shows the path as composed, with the system's separator; a root destination
        // keeps its single separator.
        std::string path = destination;
        if (path.empty() || (path.back() != '/' && path.back() != PLATFORM_PATH_SEPARATOR))
            path += PLATFORM_PATH_SEPARATOR;
        if (!SafeRelativePath(entry->name, &relative)) {
            AppendInstallLog("  o Skipped \"");
            AppendInstallLog(entry->name ? entry->name : "");
            AppendInstallLog("\": the name points outside the destination folder\r\n\r\n");
            counts->skipped++;
            NoteRunFailure(counts, entry->name, "skipped, the name points outside the destination folder");
        } else if (!PlatformNameFitsUnder(destination, relative.c_str())) {
            // The system would cut the name or refuse it; two names sharing the cut part would
            // land in one file. The whole name is in the line.
            AppendInstallLog("  o Skipped \"");
            AppendInstallLog(entry->name);
            AppendInstallLog("\": a part of the name is longer than the system allows\r\n\r\n");
            counts->skipped++;
            NoteRunFailure(counts, entry->name, "skipped, a part of the name is longer than the system allows");
        } else if (!isFile) {
            AppendWithSeparators(&path, relative);
            if (PlatformMakeDirectoryUnder(destination, relative.c_str(), true)) {
                AppendInstallLog("Dir created\r\n");
                counts->folders++;
                madeFolders.emplace_back(relative, entry->fileTime);
            } else {
                AppendInstallLog("Dir not created: ");
                AppendInstallLog(path.c_str());
                AppendInstallLog("\r\n");
                counts->errors++;
                NoteRunFailure(counts, entry->name, "the folder could not be created");
            }
        } else {
            AppendWithSeparators(&path, relative);
            AppendInstallLog("  o extracting\r\n");
            unsigned char* data = nullptr;
            uint32_t size = 0;
            // By position, so the run walks the archive once and duplicate names stay distinct.
            bool extracted = ExtractEntryAt(session, &data, &size, index, archivePath,
                                           FindEmbeddedText(TEXT_PASSPHRASE, ArchivePassphrase));
            NoteExtraction(tally, session, extracted);
            if (!extracted) {
                const char* why = ArchiveLastError(session);
                AppendInstallLog("Error!\r\n");
                AppendDetailLine("extract", relative.c_str(), why && *why ? why : "unknown reason");
                counts->errors++;
                NoteRunFailure(counts, entry->name, std::string("not extracted, ") + (why && *why ? why : "unknown reason"));
            } else {
                AppendInstallLog("OK.\r\n");
                FileError result = WriteEntryFile(path.c_str(), destination, relative.c_str(), data, size,
                                                  entry->fileTime);
                std::free(data);
                if (result == FILE_ERROR_NONE) {
                    counts->files++;
                } else {
                    counts->errors++;
                    NoteRunFailure(counts, entry->name, std::string("not written, ") + FileErrorText(result));
                    if (result == FILE_ERROR_NO_SPACE) {
                        // One line instead of one error per remaining file: the user must free space.
                        counts->diskFull = true;
                        std::string line = "Disk full: the run stopped. The rest of the release needs " +
                                           SizeText(FileBytesFrom(entry)) + " more free space in \"" +
                                           destination + "\".\r\n";
                        AppendInstallLog(line.c_str());
                        RunProgress.entriesDone++;
                        break;
                    }
                }
            }
        }
        if (isFile) RunProgress.bytesDone += entry->unpackedSize;
        RunProgress.entriesDone++;
    }
    // Deepest first is not needed: dating a folder does not change the folder that holds it.
    for (const auto& folder : madeFolders)
        KeepStoredTime(destination, folder.first, folder.second);
    SetCurrentEntry("");
}

static std::string Counted(uint32_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string RunEndLine(const RunCounts& counts, const char* destination)
{
    std::string line = counts.stopped || counts.diskFull ? "Stopped: " : "Done: ";
    line += Counted(counts.files, "file", "files") + ", " + Counted(counts.folders, "folder", "folders") +
            " installed into \"" + destination + "\" (O opens it, L shows the whole log); ";
    if (counts.skipped) line += Counted(counts.skipped, "entry", "entries") + " skipped, ";
    line += Counted(counts.errors, "error", "errors") + ".\r\n\r\n";
    return line;
}

void NoteRunFailure(RunCounts* counts, const char* name, const std::string& reason)
{
    if (counts->failures.size() < RUN_FAILURES_LISTED) counts->failures.push_back({name ? name : "", reason});
}

std::string RunFailureList(const RunCounts& counts)
{
    uint32_t total = counts.errors + counts.skipped;
    if (total == 0 && counts.failures.empty()) return "";
    std::string list = "What failed:\r\n";
    for (const RunFailure& f : counts.failures) list += "  - " + f.name + ": " + f.reason + "\r\n";
    if (total > counts.failures.size()) list += "  and " + std::to_string(total - counts.failures.size()) + " more\r\n";
    return list + "\r\n";
}

// The beginnings (and, for lines of success and failure that begin alike, the middles) of the log's
// failure lines, as this file, archive_report.cpp and the make-directory action write them.
bool LogLineIsFailure(const char* line, size_t length)
{
    std::string_view text(line, length);
    auto starts = [&](std::string_view head) { return text.substr(0, head.size()) == head; };
    auto holds = [&](std::string_view part) { return text.find(part) != std::string_view::npos; };
    static const std::string_view heads[] = {
        "Error!", "  o Error ", "  o Cannot ", "  o Skipped ", "Dir not created", "Nothing installed",
        "Disk full", "What failed:", "  - ", "  and ",
    };
    for (std::string_view head : heads)
        if (starts(head)) return true;
    if (starts("Directory \"") && holds("\" not created: ")) return true;
    if (starts("The folder \"") && holds("\" could not be opened")) return true;
    if (starts("Archive \"") && (holds("\" not installed") || holds("\" is damaged") || holds("\" holds no entries")))
        return true;
    return false;
}

void RunListedInstall(ArchiveSession* session, const ArchiveEntry* head, const char* archivePath,
                      const char* destination, const char* damagedAt)
{
    uint32_t entries = 0;
    for (const ArchiveEntry* e = head; e; e = e->next) entries++;
    RunProgress.entriesDone = 0;
    RunProgress.bytesDone = 0;
    RunProgress.entriesTotal = entries;
    RunProgress.bytesTotal = ListedFileBytes(head);
    ArchiveTally tally;
    RunCounts counts;
    InstallEntries(session, head, archivePath, destination, &tally, &counts);
    if (!counts.stopped && !counts.diskFull) LogArchiveOutcome(archivePath, tally, damagedAt);
    AppendInstallLog(RunEndLine(counts, destination).c_str());
    AppendInstallLog(RunFailureList(counts).c_str());
}

int RunInstallFrom(const char* archivePath, const char* destination)
{
    ArchiveSession session;   // lists and extracts: one walk of the archive
    ArchiveEntry* head = nullptr;
    if (ListArchive(&session, archivePath, &head) == 0 || !head) {
        LogUnlistedArchive(&session, archivePath);
        FreeArchiveList(&session, head);
        return 0;
    }
    bool damaged = false;
    const char* stop = ArchiveListStopReason(&session, &damaged);
    InstallStopRequested = false;
    RunListedInstall(&session, head, archivePath, destination, damaged ? stop : nullptr);
    FreeArchiveList(&session, head);
    return 0;
}
