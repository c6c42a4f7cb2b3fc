// install_worker.cpp - the install run on a worker thread, so the window goes on drawing, moving
// and answering while a big release is written (the user-interface thread only starts the run,
// looks at its progress and, at the end, joins it).
//
// Threads: StartInstallRun, InstallRunGoing, InstallRunEnded and FinishInstallRun are for the
// user-interface thread; the worker runs RunListedInstall through the RAR kit session it owns
// (Worker.session: set up before the thread starts, touched only by the worker while it runs,
// closed by it at the end), so the user-interface thread may list archives with sessions of its
// own meanwhile. One run at a time: the front refuses a second install while one goes. Shared with
// the worker: the log (under its lock), RunProgress and InstallStopRequested (atomics) and `done`
// (atomic). Owns the worker thread, its session and the listing it was given, freed when the run
// ends.
#include "install/install.h"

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

// A program that ends with a run going (it should not: the front stops and joins it first) must
// not leave the thread behind; this runs before Worker's own destruction.
struct FinishAtExit {
    ~FinishAtExit()
    {
        InstallStopRequested = true;
        FinishInstallRun();
    }
} FinishRunAtExit;

}  // namespace

bool StartInstallRun(ArchiveEntry* head, const char* archivePath, const char* destination,
                     const char* damagedAt)
{
    if (InstallRunGoing()) return false;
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

bool InstallRunGoing() { return Worker.thread.joinable(); }

bool InstallRunEnded() { return Worker.thread.joinable() && Worker.done.load(); }

void FinishInstallRun()
{
    if (Worker.thread.joinable()) Worker.thread.join();
}
