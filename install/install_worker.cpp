// install_worker.cpp - the install run on a worker thread, so the window goes on drawing, moving
// and answering while a big release is written (the user-interface thread only starts the run,
// looks at its progress and, at the end, joins it).
//
// Threads: StartInstallRun, NextRunSession, InstallRunGoing, InstallRunEnded, FinishInstallRun and
// StopInstallRun are for the user-interface thread; the worker runs RunListedInstall through the
// RAR kit session it owns (Worker.session: set up before the thread starts — the user-interface
// thread lists the archive with it then, NextRunSession — touched only by the worker while it
// runs, closed by it at the end), so the user-interface thread may list archives with sessions of
// its own meanwhile. One run at a time: the front refuses a second install while one goes. Shared with
// the worker: the log (under its lock), RunProgress and InstallStopRequested (atomics) and `done`
// (atomic). Owns the worker thread, its session and the listing it was given, freed when the run
// ends.
//
// Lifetime: the worker must be joined before anything it uses is destroyed. The shell stops and
// joins it (StopInstallRun) before the entry returns; should a program end with a run going all
// the same, a handler registered with atexit when the first run starts does it, and that handler
// runs before the destruction of every object that was made before it was registered (the log and
// its lock in install_run.cpp, the progress, the worker record here). A destructor of a static
// object here could not promise that: it would run in an order to the log's file that nothing fixes.
#include "install/install.h"

#include <cstdlib>
#include <thread>

namespace {

struct InstallWorker {
    std::thread       thread;       // joinable from StartInstallRun until FinishInstallRun
    std::atomic<bool> done{false};  // set by the worker as its last act
    ArchiveEntry*     head = nullptr;
    ArchiveSession    session;      // the worker's own: opened by its first extraction
    std::string       archivePath, destination, damagedAt;
    bool              damaged = false;
};

InstallWorker Worker;

// The safety net: see Lifetime above.
void StopRunAtExit() { StopInstallRun(); }

}  // namespace

bool StartInstallRun(ArchiveEntry* head, const char* archivePath, const char* destination,
                     const char* damagedAt)
{
    if (InstallRunGoing()) return false;
    static bool stopAtExit = std::atexit(StopRunAtExit) == 0;
    (void)stopAtExit;
    Worker.head = head;
    Worker.archivePath = archivePath;
    Worker.destination = destination;
    Worker.damaged = damagedAt != nullptr;
    Worker.damagedAt = damagedAt ? damagedAt : "";
    Worker.done = false;
    InstallStopRequested = false;
    RunProgress.entriesDone = 0;
    RunProgress.bytesDone = 0;
    Worker.thread = std::thread([]() {
        RunListedInstall(&Worker.session, Worker.head, Worker.archivePath.c_str(), Worker.destination.c_str(),
                         Worker.damaged ? Worker.damagedAt.c_str() : nullptr);
        FreeArchiveList(&Worker.session, Worker.head);
        Worker.head = nullptr;
        Worker.done = true;
    });
    return true;
}

ArchiveSession* NextRunSession() { return InstallRunGoing() ? nullptr : &Worker.session; }

bool InstallRunGoing() { return Worker.thread.joinable(); }

bool InstallRunEnded() { return Worker.thread.joinable() && Worker.done.load(); }

void FinishInstallRun()
{
    if (Worker.thread.joinable()) Worker.thread.join();
}

void StopInstallRun()
{
    if (!Worker.thread.joinable()) return;
    InstallStopRequested = true;
    Worker.thread.join();
}
