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

// Installs each entry of the list, in archive order, into destination.
void InstallEntries(const ArchiveEntry* head, const char* archivePath, const char* destination);

// The relative path under the destination for an archive name ("\" and "/" both separate), or
// false when the name is absolute, has a drive letter, has a ".." element or names nothing.
bool SafeRelativePath(const char* name, std::string* relative);

// Writes one extracted block to root/relative (shown in the log as path) and logs the outcome.
// A failed write or close removes the partial file and is logged as an error.
void WriteEntryFile(const char* path, const char* root, const char* relative,
                    const unsigned char* data, uint32_t size);
