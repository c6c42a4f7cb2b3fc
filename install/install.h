// install.h - installing the release archive into a chosen folder, and the one progress log.
//
// InstallLog collects every line since start-up ("\r\n" line ends); the install run and the
// make-directory action append to it, and the install action shows it in the log box.
//
// Threads and the log's one ownership rule: the install run goes on a worker thread
// (install_worker.cpp) while the user-interface thread draws. InstallLog is only ever appended to,
// and only through AppendInstallLog, which holds InstallLogLock; readers on another thread than
// the appender copy what is new with CopyInstallLog, which holds it too. Reading InstallLog
// directly is for code that knows no run is going (the tests after a run). The run's progress is
// a record of atomics (InstallProgress) plus the current entry's name under the same lock.
//
// The RAR kit is reached through an ArchiveSession (install/rar/rar.h) that its user owns: the
// worker owns the one its run extracts with, RunInstallFrom its own, and the install action
// (front/) its own for the listing it makes before a run; no session is shared between threads.
#pragma once

#include "install/rar/rar.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// [SECTION] The progress log (install_run.cpp)
extern std::string InstallLog;
void AppendInstallLog(const char* text);   // any thread

// Copies the log's text from byte `from` to its end into *out; returns the log's size.
size_t CopyInstallLog(size_t from, std::string* out);

// [SECTION] Progress and stop (install_run.cpp)

// The run in numbers, written by the run, read by any thread.
struct InstallProgress {
    std::atomic<uint32_t> entriesDone{0};    // entries handled (installed, skipped or failed)
    std::atomic<uint32_t> entriesTotal{0};   // entries in the archive's listing
    std::atomic<uint64_t> bytesDone{0};      // unpacked bytes of the file entries handled
    std::atomic<uint64_t> bytesTotal{0};     // unpacked bytes of all file entries
};
extern InstallProgress RunProgress;

// The name of the entry being installed now ("" between runs); copied under the log's lock.
std::string CurrentInstallEntry();

// Asks a running install to stop at the next entry: the file being written is finished first.
// Cleared when a run starts.
extern std::atomic<bool> InstallStopRequested;

// One entry that failed or was skipped, for the list after the end line.
struct RunFailure {
    std::string name;     // the entry's name as the archive lists it
    std::string reason;   // what went wrong, in the user's words
};

// How many failed entries the list after the end line names; the rest are counted.
constexpr uint32_t RUN_FAILURES_LISTED = 20;

// One run's outcome, counted for its end line.
struct RunCounts {
    uint32_t files = 0;     // files written
    uint32_t folders = 0;   // directory entries made
    uint32_t skipped = 0;   // entries refused (a name that points outside the destination, or with a
                            // part longer than the destination's file system allows)
    uint32_t errors = 0;    // entries that failed (not extracted, not created, not written)
    bool     stopped = false;   // the user stopped the run
    bool     diskFull = false;  // the destination's disk filled up; the run stopped
    std::vector<RunFailure> failures;   // the first RUN_FAILURES_LISTED failed or skipped entries
};

// Notes a failed or skipped entry for the list (only the first RUN_FAILURES_LISTED are kept; the
// caller counts every one in errors or skipped).
void NoteRunFailure(RunCounts* counts, const char* name, const std::string& reason);

// The list after the end line of a run with failed or skipped entries, so the names can be found
// in a long log: "What failed:", one '  - NAME: REASON' line per kept entry, "  and N more" for
// the rest, an empty line. Empty when nothing failed.
std::string RunFailureList(const RunCounts& counts);

// Whether a line of the log (without its line end) tells of a failure: an entry that was not
// installed, an archive or folder that could not be used, a typed directory not created, the list
// of what failed. The log box makes these lines stand out.
bool LogLineIsFailure(const char* line, size_t length);

// [SECTION] The install run (install_run.cpp, no user interface)

// The archive's name: looked up in the current directory.
extern const char* const ArchiveName;

// The passphrase of the encrypted entries (a build setting; never logged or shown).
extern const char* const ArchivePassphrase;

// Lists the archive at archivePath and installs every entry into destination, logging each,
// and ends with the run's end line; uses a session of its own, on the calling thread. Returns 0.
int RunInstallFrom(const char* archivePath, const char* destination);

// The run over a listing made beforehand (damagedAt: why the listing broke off, or null): every
// entry, the line about the archive, the end line, extracting through session (the caller's; it
// need not be the one that made the listing). Sets RunProgress as it goes.
void RunListedInstall(ArchiveSession* session, const ArchiveEntry* head, const char* archivePath,
                      const char* destination, const char* damagedAt);

// The end line: 'Done: 12 files, 4 folders installed into "PATH" (O opens it, L shows the whole
// log); 0 errors.' (skipped entries and a stop are named when there were any). It names the keys of
// the installer's window that open the folder in the file manager and the log in a window of its
// own: the end of a run is where the user asks for both.
std::string RunEndLine(const RunCounts& counts, const char* destination);

// Unpacked bytes of the listing's file entries, and how many of them would replace an existing
// file under destination.
uint64_t ListedFileBytes(const ArchiveEntry* head);
uint32_t FilesToReplace(const ArchiveEntry* head, const char* destination);

// How the run's file entries fared, for the line about the archive as a whole.
struct ArchiveTally {
    int filesTried = 0;          // file entries the run tried to extract
    int filesExtracted = 0;      // of those, extracted (written or not)
    std::string firstFailure;    // the kit's reason for the first that failed, or empty
};

// Installs each entry of the list, in archive order, into destination, extracting through
// session; counts into tally (may be null). An entry whose name has a part longer than the
// destination's file system allows is skipped with a line: it is never written under a cut name.
void InstallEntries(ArchiveSession* session, const ArchiveEntry* head, const char* archivePath,
                    const char* destination, ArchiveTally* tally = nullptr, RunCounts* counts = nullptr);

// The relative path under the destination for an archive name ("\" and "/" both separate), or
// false when the name is absolute, has a drive letter, has a ".." element or names nothing.
bool SafeRelativePath(const char* name, std::string* relative);

// [SECTION] The line about the archive as a whole (archive_report.cpp)

// Counts one extraction into tally (null: nothing); a failure keeps the session's
// ArchiveLastError reason.
void NoteExtraction(ArchiveTally* tally, const ArchiveSession* session, bool extracted);

// After ListArchive on session found nothing: why (missing, unreadable, damaged, not RAR 2.x, ...)
// or that the archive is empty, as one line naming the archive.
void LogUnlistedArchive(const ArchiveSession* session, const char* archivePath);

// After the entries: one line when not one file could be extracted, and one when the listing
// broke off in damaged data (damagedAt: the reason, or null).
void LogArchiveOutcome(const char* archivePath, const ArchiveTally& tally, const char* damagedAt);

// Writes one extracted block to root/relative (shown in the log as path), dated dosTime (the
// archive's MS-DOS date and time; one the file system cannot take leaves the install's time), and
// logs the outcome, with a line naming the entry and the reason after an error. A failed write or
// close removes the partial file. Returns the platform's reason (FILE_ERROR_NONE when written).
FileError WriteEntryFile(const char* path, const char* root, const char* relative,
                         const unsigned char* data, uint32_t size, uint32_t dosTime);

// [SECTION] The run on a worker thread (install_worker.cpp)

// Starts RunListedInstall on a worker thread, which extracts through a session of its own; takes
// the listing (freed when the run ends). False when a run is still going.
bool StartInstallRun(ArchiveEntry* head, const char* archivePath, const char* destination,
                     const char* damagedAt);

// The session the next run extracts through, for the user-interface thread to list the archive
// with before StartInstallRun: the run then goes on from that walk of the archive instead of
// walking it again (an archive changed meanwhile is walked again). Null while a run goes. A
// listing that starts no run closes it (CloseArchiveSession).
ArchiveSession* NextRunSession();

// A run was started and has not been finished (joined) yet.
bool InstallRunGoing();

// The worker has done its work; FinishInstallRun will not wait.
bool InstallRunEnded();

// Waits for the worker (after InstallStopRequested, at most the current entry) and forgets it.
void FinishInstallRun();

// Asks a run that still goes to stop at its next entry and waits for its worker. The shell calls it
// before the entry returns: the worker must be gone before the log and the kit it uses. Harmless
// when no run goes.
void StopInstallRun();
