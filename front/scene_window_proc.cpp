// scene_window_proc.cpp - the scene window's procedure: records keys for the main loop, tracks
// minimising, keeps the GL view in step with the window size, blocks the screen saver, and turns
// each left click into an action through picking: quit, minimise, the release note, an NFO viewer,
// the install, the make-directory controls, the music's mute, or else a window drag. The label under
// the pointer is looked up as the pointer moves, so the frame can light it. In the make-directory
// field Return is OK and Escape is Cancel, and OK brings the log box back with the outcome; the M
// key mutes and unmutes the music, O opens the folder of the last install in the file manager and
// L the whole log in a window of its own (the keys the end line of a run names).
//
// Thread: user-interface thread only. Owns KeyState, WindowActive, the make-directory controls and
// the mute state.
#include "front/front.h"

#include "install/install.h"
#include "resources/resource_ids.h"
#include "scene/child_slot.h"
#include "scene/frame.h"
#include "scene/pick.h"
#include "scene/scene_gl.h"

#include <string>

bool          KeyState[256] = {};
bool          WindowActive = true;
ControlHandle MakeDirEdit = nullptr;
ControlHandle MakeDirOk = nullptr;
ControlHandle MakeDirCancel = nullptr;
const unsigned char* SkinBitmap = nullptr;
uint32_t      SkinBitmapSize = 0;
bool          MusicMuted = false;

static const unsigned KeyM = 0x4D;   // virtual-key codes of the M, O and L keys (letters are their capitals)
static const unsigned KeyO = 0x4F;
static const unsigned KeyL = 0x4C;

std::string DefaultDirectoryText()
{
    char path[4096];
    PlatformDefaultDirectoryPath(path, (int)sizeof path);
    return path;
}

static void DestroyMakeDirControls()
{
    PlatformDestroyControl(MakeDirEdit);
    PlatformDestroyControl(MakeDirOk);
    PlatformDestroyControl(MakeDirCancel);
    MakeDirEdit = MakeDirOk = MakeDirCancel = nullptr;
}

void ClearChildSlot()
{
    if (ChildSlot.shown == MAKEDIR_SHOWN) DestroyMakeDirControls();
    else if (ChildSlot.shown == CHILD_LOG_BOX) PlatformDestroyControl(ChildSlot.logBox);
    ChildSlot = {};
}

void SceneWindowRecreated()
{
    // The controls died with the old window; forget their handles rather than keep dead ones.
    ChildSlot = {};
    MakeDirEdit = MakeDirOk = MakeDirCancel = nullptr;
    ForgetAllViewers();
    ForgetLogWindows();
    HoverName = PICK_NONE;
    HoverPointerAt(-1, -1);   // a move over the old window means nothing over the new one
}

static void ShowMakeDirControls(WindowHandle window)
{
    if (ChildSlot.shown == MAKEDIR_SHOWN) return;
    ClearChildSlot();
    ChildSlot.shown = MAKEDIR_SHOWN;
    std::string text = DefaultDirectoryText();
    MakeDirEdit = PlatformCreateControl(window, CONTROL_EDIT, text.c_str(), 61, 128, 180, 15, FONT_SYSTEM);
    MakeDirOk = PlatformCreateControl(window, CONTROL_BUTTON, "OK", 91, 148, 30, 25, FONT_SYSTEM);
    MakeDirCancel = PlatformCreateControl(window, CONTROL_BUTTON, "Cancel", 126, 148, 50, 25, FONT_SYSTEM);
}

// Creates the typed directory and logs the outcome. The path is taken whole, however long:
// creating a directory other than the one typed would be wrong.
static void MakeDirectoryFromField()
{
    char path[4096];
    PlatformGetControlText(MakeDirEdit, path, (int)sizeof path);
    MakeTypedDirectory(path);
}

static void OpenNfoViewer(WindowHandle owner)
{
    int screenWidth = 0, screenHeight = 0;
    PlatformScreenSize(&screenWidth, &screenHeight);
    PlatformCreateViewerWindow(owner, "NFO", (screenWidth - 600) / 2, (screenHeight - 500) / 2, 600, 500);
}

// The player runs on while muted, so the music comes back where it would be by now.
void ToggleMusicMute()
{
    MusicMuted = !MusicMuted;
    SpeakerMuted = MusicMuted;
    WaveOutSetMuted(MusicMuted);
}

// The outcome in sight: the log box comes back with the directory's line at its end (a failure
// standing out), rather than the field closing on nothing.
static void MakeDirOkClicked(WindowHandle window)
{
    MakeDirectoryFromField();
    DestroyMakeDirControls();
    ChildSlot = {};
    ShowInstallLog(window);
}

static void MakeDirCancelClicked()
{
    DestroyMakeDirControls();
    ChildSlot = {};
}

// Return and Escape from a focused make-directory control: Return is the focused button's click or,
// in the field, OK; Escape is Cancel.
static void MakeDirKey(const PlatformMessage& msg)
{
    if (ChildSlot.shown != MAKEDIR_SHOWN) return;
    bool ours = msg.control == MakeDirEdit || msg.control == MakeDirOk || msg.control == MakeDirCancel;
    if (!ours) return;
    if (msg.key == VK_ESCAPE || msg.control == MakeDirCancel) MakeDirCancelClicked();
    else if (msg.key == VK_RETURN) MakeDirOkClicked(msg.window);
}

// A folder the file manager cannot be started for says so in the log, in sight.
static void OpenInstalledFolder()
{
    if (PlatformOpenFolder(InstalledFolder.c_str())) return;
    std::string line = "The folder \"" + InstalledFolder + "\" could not be opened in the file manager.\r\n";
    AppendInstallLog(line.c_str());
}

static void ClickDispatch(WindowHandle window, int x, int y)
{
    unsigned name = PickAt((int)(uint16_t)x, (int)(uint16_t)y);
    switch (name) {
    case PICK_QUIT:
        PlatformPostQuit(0);
        break;
    case PICK_MINIMIZE:
        PlatformMinimizeWindow(window);
        break;
    case PICK_NOTE:
    {
        std::string note = std::string(FindEmbeddedText(TEXT_NOTE, "Fine Release")) + "\r\nFor Problems mail to " +
                           FindEmbeddedText(TEXT_SUPPORT, KRY_SUPPORT_ADDRESS);
        PlatformMessageBox(nullptr, note.c_str(), "KRY Installer", MB_OK);
    }
        break;
    case PICK_NFO:
        OpenNfoViewer(window);
        break;
    case PICK_INSTALL:
        InstallAction(window);
        break;
    case PICK_MAKEDIR:
        if (InstallBusyNote()) break;   // the log box stays: it shows the run
        ShowMakeDirControls(window);
        break;
    case PICK_MUTE:
        ToggleMusicMute();
        break;
    default:
        PlatformBeginWindowDrag(window);
        break;
    }
}

void SceneWindowProc(const PlatformMessage& msg)
{
    switch (msg.kind) {
    case MSG_CREATE:
        SkinBitmap = FindEmbeddedResource(SKIN_BITMAP_ID, RESOURCE_BITMAP, &SkinBitmapSize);
        WindowActive = true;
        PlatformBlockScreenSaver(msg.window, true);
        break;
    case MSG_ACTIVATE:
        WindowActive = !msg.minimized;
        PlatformBlockScreenSaver(msg.window, WindowActive);
        break;
    case MSG_SIZE:
        ResizeView(msg.width, msg.height);
        break;
    case MSG_CLOSE:
        SkinBitmap = nullptr;
        SkinBitmapSize = 0;
        PlatformPostQuit(0);
        break;
    case MSG_KEYDOWN:
        // A key from a focused control is the control's (the field's Return is not the window's,
        // and its Escape must not end the program).
        if (msg.control) {
            MakeDirKey(msg);
            break;
        }
        if (msg.key == KeyM && !KeyState[KeyM]) ToggleMusicMute();   // once per press, not per repeat
        // The keys the end line of a run names: the installed folder in the file manager, the log
        // in a window of its own.
        if (msg.key == KeyO && !KeyState[KeyO] && !InstalledFolder.empty()) OpenInstalledFolder();
        if (msg.key == KeyL && !KeyState[KeyL]) OpenLogWindow(msg.window);
        KeyState[msg.key & 0xFF] = true;
        break;
    case MSG_KEYUP:
        if (!msg.control) KeyState[msg.key & 0xFF] = false;
        break;
    case MSG_COMMAND:
        if (ChildSlot.shown == MAKEDIR_SHOWN && msg.control && msg.control == MakeDirOk) MakeDirOkClicked(msg.window);
        else if (ChildSlot.shown == MAKEDIR_SHOWN && msg.control && msg.control == MakeDirCancel) MakeDirCancelClicked();
        break;
    case MSG_LBUTTONDOWN:
        ClickDispatch(msg.window, msg.x, msg.y);
        break;
    case MSG_MOUSEMOVE:
        HoverPointerAt(msg.x, msg.y);   // resolved by the next frame, once however many moves
        break;
    default:
        break;
    }
}
