// main.cpp - the process entry and the single message-and-frame loop of the installer.
//
// Start-up opens the shaped scene window; the loop empties the message queue and, whenever it is
// empty, draws one frame, presents it and waits for the next frame to be due (frame_pacing.cpp);
// Escape ends the loop and F1 re-creates the window at 640 x 480 in the other mode. Shut-down tears
// the window and the music down in order. An install runs on its own worker thread beside the
// loop (install/install_worker.cpp); each turn the loop lets the front show its progress, and a
// quit during a run first stops the run at a file boundary. No run outlives the entry: shut-down
// stops and joins it before returning, while the log and the kit it writes through still exist.
//
// The dialogs (message boxes, the folder chooser) are modal, so the loop waits inside them; their
// own loops draw the scene meanwhile (FrameBehindDialog through PlatformSetDialogFrames).
//
// A window is shown only once its first frame is drawn, so the user never looks at an empty
// window while the scene is being set up; the music starts right after that first frame, so
// opening the sound device and pre-filling its ring do not delay the picture either.
//
// Thread: the user-interface thread (the process's main thread). Owns the live music player (the
// MusicPlayer record, whose player thread it starts and always ends before returning) and the
// loaded song.
#include "shell/shell.h"

#include "front/front.h"
#include "install/install.h"
#include "music/module_stream.h"
#include "music/music_player.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "resources/resource_ids.h"
#include "scene/frame.h"
#include "scene/scene_gl.h"

#include <chrono>
#include <string>
#include <cstdio>
#include <thread>

static const char* const BuiltInTitle = "KRY Installer v2";

static bool LoopDone = false;

// Hands a message to the procedure of the window it is for.
static void DispatchToWindow(const PlatformMessage& msg)
{
    if (msg.window && msg.window == SceneWindow) SceneWindowProc(msg);
    else if (msg.window && IsLogWindow(msg.window)) LogWindowProc(msg);
    else if (msg.window) NfoViewerProc(msg);
}

// The music is what a release sounds like, not what the installer is for: when the sound output or
// the module fails, the installer runs on silently (with a diagnostic line: stderr, or on Windows
// the debugger's output).
static Song* StartMusic(MusicPlayer* player)
{
    SetFileCallbacks(player, ResourceOpen, ResourceClose, ResourceRead, ResourceSeek, ResourceTell);
    if (!OpenSound(player, 44100)) {
        PlatformDiagnostic("kry-installer: no sound output; running without music");
        return nullptr;
    }
    Song* song = LoadSong(player, MODULE_RESOURCE_ID, nullptr);
    if (!song) {
        char line[256];
        std::snprintf(line, sizeof line, "kry-installer: the embedded module did not load (%s); running without music",
                      player->LoadFailureReason ? player->LoadFailureReason : "no reason given");
        PlatformDiagnostic(line);
        return nullptr;
    }
    if (!Play(player, song)) PlatformDiagnostic("kry-installer: the music did not start; running without music");
    return song;
}

// A quit (Escape, [X], closing the window) while an install runs: the run is asked to stop at its
// next entry, so no file is left half written, and the loop goes on drawing until it has; then
// the program ends. False when no run goes and the program can end now.
static bool StopRunBeforeQuit(bool* stopping)
{
    if (!InstallRunGoing()) return false;
    InstallStopRequested = true;
    *stopping = true;
    return true;
}

// A frame drawn from inside a dialog's loop (a message box, the folder chooser), while the loop
// below waits for the dialog to close: the scene, the viewers and the run's progress go on as in a
// turn of the loop. No message is taken meanwhile (the dialog is modal and the platform drops the
// input), so nothing here can start an action.
static void FrameBehindDialog(WindowHandle window)
{
    if (window != SceneWindow || !SceneRC || !WindowActive) return;
    DrawFrame(false);
    PlatformSwapBuffers(SceneWindow);
    PlatformPaintOtherWindows(SceneWindow);
    InstallFrameTick(SceneWindow);
}

// Each new scene window: the pace of its frames, also behind dialogs.
static void StartFrames()
{
    StartFramePacing(SceneWindow);
    PlatformSetDialogFrames(SceneWindow, FrameBehindDialog, FramePeriodMs());
}

int main(int, char**)
{
    // A release's data appended by the kit is checked whole before anything of it is used: a
    // damaged copy says so and ends, rather than start with half of a release.
    if (const char* damage = PlatformPayloadDamage()) {
        std::string text = std::string("This installer is damaged: ") + damage + ". Please get a new copy.";
        PlatformMessageBox(nullptr, text.c_str(), "ERROR", MB_OK | MB_ICONSTOP);
        return 1;
    }
    const char* WindowTitle = FindEmbeddedText(TEXT_CAPTION, BuiltInTitle);

    FullScreenMode = false;
    PrepareSceneFonts();   // read on a helper thread while the window and its context are made

    // A window that cannot be made ends the program after its message, with a failure code; the
    // user's own No to the full-screen question is an ordinary end.
    if (!OpenSceneWindow(WindowTitle, 546, 282, 16, false)) return SceneWindowDeclined ? 0 : 1;
    if (!FullScreenMode) ApplyWindowShape(SceneWindow, WINDOW_SHAPE_ID);
    StartFrames();

    // The live player: a local of the entry, so it outlives its player thread, which every way out
    // of this function ends (FreeSong, CloseSound) before returning.
    MusicPlayer player;
    Song* song = nullptr;
    bool musicStarted = false;
    bool windowShown = false;   // the current scene window has been shown (after its first frame)

    int exitCode = 0;
    bool stopping = false;   // asked to end while an install ran: it stops at its next entry first
    while (!LoopDone) {
        PlatformMessage msg;
        if (PlatformPeekMessage(&msg)) {
            if (msg.kind == MSG_QUIT) {
                exitCode = msg.quitCode;
                if (!StopRunBeforeQuit(&stopping)) {
                    LoopDone = true;
                    break;
                }
                continue;
            }
            DispatchToWindow(msg);
            continue;
        }

        if (WindowActive) {
            if (KeyState[VK_ESCAPE] && !stopping && !StopRunBeforeQuit(&stopping)) {
                LoopDone = true;
            } else {
                DrawFrame(false);
                if (!windowShown) {
                    FinishFrame();
                    PlatformShowWindow(SceneWindow);
                    windowShown = true;
                }
                PlatformSwapBuffers(SceneWindow);
                if (!musicStarted) {
                    song = StartMusic(&player);
                    musicStarted = true;
                }
                PaceFrame();
            }
        } else {
            // Minimised: keep polling, but give the processor back between polls.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        PlatformPaintOtherWindows(SceneWindow);
        InstallFrameTick(SceneWindow);
        if (stopping && !InstallRunGoing()) LoopDone = true;   // the run has stopped: now end

        if (KeyState[VK_F1] && !LoopDone) {
            KeyState[VK_F1] = false;
            CloseSceneWindow();
            FullScreenMode = !FullScreenMode;
            SceneWindowRecreated();
            if (!OpenSceneWindow(WindowTitle, 640, 480, 16, FullScreenMode)) {
                // Neither the install worker nor the music thread may outlive the process's globals.
                StopInstallRun();
                if (song) FreeSong(&player, song);
                CloseSound(&player);
                return SceneWindowDeclined ? 0 : 1;
            }
            windowShown = false;
            StartFrames();
        }
    }

    StopInstallRun();   // a quit has waited for the run already; whatever ended the loop, none may go on
    CloseSceneWindow();
    if (song) FreeSong(&player, song);
    CloseSound(&player);
    return exitCode;
}
