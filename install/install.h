// install.h - installing the release archive into a chosen folder, and the one progress log.
//
// InstallLog collects every line since start-up ("\r\n" line ends); the install run and the
// make-directory action append to it, and the install action shows it in the log box.
// Thread: user-interface thread only.
#pragma once

#include "install/rar/rar.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

// [SECTION] The progress log (install_run.cpp)
extern std::string InstallLog;
void AppendInstallLog(const char* text);

// [SECTION] The install run (install_run.cpp, no user interface)

// The archive's name: looked up in the current directory.
extern const char* const ArchiveName;

// The passphrase of the encrypted entries (a build setting; never logged or shown).
extern const char* const ArchivePassphrase;

// Lists the archive at archivePath and installs every entry into destination, logging each.
// Returns 0.
int RunInstallFrom(const char* archivePath, const char* destination);

// How the run's file entries fared, for the line about the archive as a whole.
struct ArchiveTally {
    int filesTried = 0;          // file entries the run tried to extract
    int filesExtracted = 0;      // of those, extracted (written or not)
    std::string firstFailure;    // the kit's reason for the first that failed, or empty
};

// Installs each entry of the list, in archive order, into destination; counts into tally (may be
// null).
void InstallEntries(const ArchiveEntry* head, const char* archivePath, const char* destination,
                    ArchiveTally* tally = nullptr);

// The relative path under the destination for an archive name ("\" and "/" both separate), or
// false when the name is absolute, has a drive letter, has a ".." element or names nothing.
bool SafeRelativePath(const char* name, std::string* relative);

// [SECTION] The line about the archive as a whole (archive_report.cpp)

// Counts one extraction into tally (null: nothing); a failure keeps ArchiveLastError's reason.
void NoteExtraction(ArchiveTally* tally, bool extracted);

// After ListArchive found nothing: why (missing, unreadable, damaged, not RAR 2.x, ...) or that
// the archive is empty, as one line naming the archive.
void LogUnlistedArchive(const char* archivePath);

// After the entries: one line when not one file could be extracted, and one when the listing
// broke off in damaged data (damagedAt: the reason, or null).
void LogArchiveOutcome(const char* archivePath, const ArchiveTally& tally, const char* damagedAt);

// Writes one extracted block to root/relative (shown in the log as path) and logs the outcome.
// A failed write or close removes the partial file and is logged as an error.
void WriteEntryFile(const char* path, const char* root, const char* relative,
                    const unsigned char* data, uint32_t size);
