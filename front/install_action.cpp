// install_action.cpp - what a click on "[INSTALL]" does, and how the window follows the run: a
// read-only log box over the skin showing the whole log at once, the folder chooser (one that
// cannot be shown leaves its line in the log; a cancel leaves none), whether to create a chosen
// folder that does not exist, the two questions a careful installer asks before it writes (files
// that would be replaced, too little free space), and then
// the run on a worker thread (install/install_worker.cpp). While it goes, InstallFrameTick, called
// by the main loop each turn, hands the box what the run has appended and keeps its progress strip
// up to date; when it ends, it joins the worker and removes the strip. The box is handed whole lines
// only, and the lines that tell of a failure stand out (alerts). The two questions default to No.
//
// Thread: user-interface thread. The log box it creates is named by ChildSlot until the next
// install or make-directory action removes it (or an F1 re-creation, after which a running install
// gets a new one). Owns how much of the log the box has been given and InstalledFolder.
#include "front/front.h"

#include "install/install.h"
#include "scene/child_slot.h"

#include <cstdio>

static size_t   LogShownBytes;      // bytes of InstallLog the current log box holds
std::string     InstalledFolder;    // the destination of the last run started
static uint32_t StatusShownTick;    // when the progress strip was last updated

// The note a click on [INSTALL] or [MAKEDIR] leaves while a run goes.
static const char* const BusyNote =
    "Still installing: wait for the end line, or press Escape to stop and quit.\r\n";

static ControlHandle CurrentLogBox()
{
    return ChildSlot.shown == CHILD_LOG_BOX ? ChildSlot.logBox : nullptr;
}

size_t AppendLogLines(ControlHandle box, size_t from)
{
    std::string text;
    CopyInstallLog(from, &text);
    size_t whole = text.rfind('\n');
    if (whole == std::string::npos) return from;
    whole++;
    size_t runStart = 0;
    bool runAlert = false;
    auto flush = [&](size_t end) {
        if (end <= runStart) return;
        std::string run = text.substr(runStart, end - runStart);
        if (runAlert) PlatformAppendControlAlert(box, run.c_str());
        else PlatformAppendControlText(box, run.c_str());
        runStart = end;
    };
    for (size_t at = 0; at < whole;) {
        size_t end = text.find('\n', at) + 1;
        size_t length = end - 1 - at;
        if (length > 0 && text[at + length - 1] == '\r') length--;
        bool alert = LogLineIsFailure(text.data() + at, length);
        if (alert != runAlert) {
            flush(at);
            runAlert = alert;
        }
        at = end;
    }
    flush(whole);
    return from + whole;
}

ControlHandle ShowInstallLog(WindowHandle window)
{
    ClearChildSlot();
    ControlHandle box = PlatformCreateControl(window, CONTROL_LOG_BOX, "", 46, 98, 224, 116, FONT_CHILD);
    // The box shows the skin beneath it; its scroll bar takes the last 20 pixels.
    PlatformSetControlBackground(box, SkinBitmap, SkinBitmapSize, 46, 98);
    ChildSlot = {CHILD_LOG_BOX, box};
    LogShownBytes = AppendLogLines(box, 0);
    StatusShownTick = PlatformTickCount() - 1000;   // the strip at once
    return box;
}

static std::string SizeText(uint64_t bytes)
{
    char text[32];
    if (bytes < 1024 * 1024) std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
    else std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
    return text;
}

// Both questions ask whether to do something that cannot be undone (overwrite the user's files, fill
// the disk): No is the default, so Return or Escape leave everything as it is.
static bool Ask(const std::string& question)
{
    return PlatformMessageBox(nullptr, question.c_str(), "KRY Installer",
                              MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES;
}

static void LogNothingInstalled(const std::string& why)
{
    std::string line = std::string("Nothing installed into \"") + DestPath + "\": " + why + ".\r\n\r\n";
    AppendInstallLog(line.c_str());
}

// Lists the archive, asks what must be asked before anything is written, and starts the run.
// The listing goes through the session the run will extract with (NextRunSession), so the run
// does not walk a big archive a second time; a listing that starts no run closes it.
static void BeginRun()
{
    ArchiveSession* session = NextRunSession();
    if (!session) return;   // a run goes (the caller said so already)
    ArchiveEntry* head = nullptr;
    const char* archiveName = FindEmbeddedText(TEXT_ARCHIVE_NAME, ArchiveName);   // a release's own name
    if (ListArchive(session, archiveName, &head) == 0 || !head) {
        LogUnlistedArchive(session, archiveName);
        FreeArchiveList(session, head);
        return;
    }
    bool damaged = false;
    const char* stop = ArchiveListStopReason(session, &damaged);
    std::string damagedAt = damaged && stop ? stop : "";

    // Installers ask before they overwrite: a user may have edited a file of an earlier install.
    uint32_t replaced = FilesToReplace(head, DestPath);
    if (replaced > 0) {
        std::string question = replaced == 1
            ? std::string("1 file in ") + DestPath + " will be replaced. Replace it?"
            : std::to_string(replaced) + " files in " + DestPath + " will be replaced. Replace them?";
        if (!Ask(question)) {
            LogNothingInstalled(std::to_string(replaced) + (replaced == 1 ? " file" : " files") +
                                " would have been replaced");
            FreeArchiveList(session, head);
            return;
        }
    }

    uint64_t needed = ListedFileBytes(head), available = 0;
    if (PlatformFreeDiskSpace(DestPath, &available) && available < needed) {
        std::string question = std::string("The release needs ") + SizeText(needed) + " of free space in " +
                               DestPath + ", but only " + SizeText(available) + " are free.\r\nInstall anyway?";
        if (!Ask(question)) {
            LogNothingInstalled("not enough free space (" + SizeText(needed) + " needed, " + SizeText(available) +
                                " free)");
            FreeArchiveList(session, head);
            return;
        }
    }
    if (StartInstallRun(head, archiveName, DestPath, damaged ? damagedAt.c_str() : nullptr)) InstalledFolder = DestPath;
    else FreeArchiveList(session, head);
}

bool InstallBusyNote()
{
    if (!InstallRunGoing()) return false;
    AppendInstallLog(BusyNote);
    return true;
}

void InstallAction(WindowHandle window)
{
    if (InstallBusyNote()) return;
    ShowInstallLog(window);
    FolderChoice choice = FOLDER_CANCELLED;
    ChooseFolder(window, DestPath, "Select Destination", &choice);
    if (DestinationChosen(choice) && DestPath[0] != 0 && EnsureDestinationFolder(DestPath, Ask)) BeginRun();
}

// "1234/15219 118.7/300.0MB" over the bar, the current entry's name below it.
static void ShowProgress(ControlHandle box)
{
    uint32_t done = RunProgress.entriesDone, total = RunProgress.entriesTotal;
    uint64_t bytes = RunProgress.bytesDone, allBytes = RunProgress.bytesTotal;
    char line[96];
    std::snprintf(line, sizeof line, "%u/%u %.1f/%.1fMB\n", done, total, bytes / (1024.0 * 1024.0),
                  allBytes / (1024.0 * 1024.0));
    // The bar follows the bytes (what takes the time); a release of empty files follows the entries.
    int permille = allBytes > 0 ? (int)(bytes * 1000 / allBytes) : total > 0 ? (int)((uint64_t)done * 1000 / total) : 0;
    // The entry's name as the archive stores it separates folders with '\\'; shown with the
    // system's separator, as the log shows paths.
    std::string name = CurrentInstallEntry();
    for (char& c : name)
        if (c == '\\' || c == '/') c = PLATFORM_PATH_SEPARATOR;
    std::string text = line + name;
    PlatformSetControlStatus(box, text.c_str(), permille);
}

void InstallFrameTick(WindowHandle window)
{
    bool going = InstallRunGoing();
    if (going && ChildSlot.shown == CHILD_NONE && window) ShowInstallLog(window);   // the window was re-created
    bool ended = InstallRunEnded();
    if (ended) FinishInstallRun();   // the worker is done: joining does not wait

    ControlHandle box = CurrentLogBox();
    if (!box) return;
    LogShownBytes = AppendLogLines(box, LogShownBytes);

    if (ended) {
        PlatformSetControlStatus(box, nullptr, 0);
    } else if (going && PlatformTickCount() - StatusShownTick >= 100) {   // ten times a second
        StatusShownTick = PlatformTickCount();
        ShowProgress(box);
    }
}
