// archive_report.cpp - the install run's one line about the archive as a whole: that it could not
// be read at all (missing, unreadable, a folder, damaged, not RAR, RAR 5, self-extracting), that
// its listing broke off in damaged data, or that not one of its files could be extracted (RAR 1.5
// or 2.9 compression, a wrong passphrase, damaged data). Each line names the archive and gives
// the kit's reason, so a user whose log would otherwise be empty or a column of "Error!" lines
// learns what is wrong with the file they were given.
//
// Threads: the install run's thread (the worker, or the caller of RunInstallFrom) and the
// user-interface thread's install action (LogUnlistedArchive after its own listing); each passes
// the RAR kit session it owns, and the lines go through AppendInstallLog's lock. No state of its
// own; allocates only the log text.
#include "install/install.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

namespace {

// The archive's path as the system should read it: UTF-8, said as such (on Windows a plain char
// path would be read in the ANSI code page, and a folder named outside it would not be found).
std::filesystem::path SystemPath(const char* path)
{
    return std::filesystem::path(std::u8string_view((const char8_t*)(path ? path : "")));
}

// The archive as the user knows it: the full path, since the run looks in the current folder.
// UTF-8 from the platform's wide names: a folder named in any script shows whole in the log.
std::string ArchiveShownName(const char* archivePath)
{
    std::vector<char> full(PLATFORM_PATH_BYTES);
    if (PlatformFullPath(archivePath, full.data(), (int)full.size()) == 0) return archivePath ? archivePath : "";
    return full.data();
}

void AppendArchiveLine(const char* archivePath, const char* what, const char* why)
{
    AppendInstallLog("Archive \"");
    AppendInstallLog(ArchiveShownName(archivePath).c_str());
    AppendInstallLog("\" ");
    AppendInstallLog(what);
    AppendInstallLog(why);
    AppendInstallLog(".\r\n\r\n");
}

// The kit says only "cannot open the archive" for every way a file fails to open; the user needs
// to know which one it was.
std::string WhyNotOpened(const char* archivePath, const char* kitReason)
{
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::status(SystemPath(archivePath), ec);
    if (status.type() == std::filesystem::file_type::not_found) return "no such file";
    if (status.type() == std::filesystem::file_type::directory) return "it is a folder, not a file";
    if (std::FILE* file = PlatformOpenFile(archivePath, "rb")) {
        std::fclose(file);
        return kitReason;
    } else if (errno == EACCES || errno == EPERM) {
        return "no permission to read it";
    } else {
        return std::string("cannot be read: ") + std::strerror(errno);
    }
}

} // namespace

void NoteExtraction(ArchiveTally* tally, const ArchiveSession* session, bool extracted)
{
    if (!tally) return;
    tally->filesTried++;
    if (extracted) {
        tally->filesExtracted++;
    } else if (tally->firstFailure.empty()) {
        const char* why = ArchiveLastError(session);
        tally->firstFailure = why && *why ? why : "unknown reason";
    }
}

void LogUnlistedArchive(const ArchiveSession* session, const char* archivePath)
{
    const char* why = ArchiveLastError(session);
    if (!why || !*why) {
        AppendArchiveLine(archivePath, "holds no entries", "");
        return;
    }
    std::string reason = std::strcmp(why, "cannot open the archive") == 0 ? WhyNotOpened(archivePath, why) : why;
    AppendArchiveLine(archivePath, "not installed: ", reason.c_str());
}

void LogArchiveOutcome(const char* archivePath, const ArchiveTally& tally, const char* damagedAt)
{
    if (tally.filesTried > 0 && tally.filesExtracted == 0)
        AppendArchiveLine(archivePath, "not installed, no file could be extracted: ", tally.firstFailure.c_str());
    if (damagedAt)
        AppendArchiveLine(archivePath, "is damaged, nothing after this point was installed: ", damagedAt);
}
