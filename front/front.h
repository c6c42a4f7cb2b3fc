// front.h - the installer front: the scene window's procedure and its actions (the install action
// among them), the make-directory controls, the NFO viewer, the destination folder chooser, and the
// NFO text reading rules.
//
// Thread: user-interface thread only.
#pragma once

#include "platform/platform.h"

#include <string>

// [SECTION] Scene window procedure (scene_window_proc.cpp)
extern bool          KeyState[256];   // true from a key's down message to its up message
extern bool          WindowActive;    // the scene window is not minimised
extern ControlHandle MakeDirEdit;     // the make-directory controls, while ChildSlot is MAKEDIR_SHOWN
extern ControlHandle MakeDirOk;
extern ControlHandle MakeDirCancel;
extern const unsigned char* SkinBitmap;   // bitmap 101 while the scene window exists, or null
extern uint32_t      SkinBitmapSize;
extern bool          MusicMuted;      // the music plays silently (the player runs on)

void SceneWindowProc(const PlatformMessage& msg);

// Mutes or unmutes the music (the speaker on the skin, the M key): the output plays silence while
// the player keeps its place, so the music comes back in time.
void ToggleMusicMute();

// The window and its child controls are gone (F1 re-creation): nothing is shown over the new one.
void SceneWindowRecreated();

// The text of the make-directory edit field when it appears (PlatformDefaultDirectoryPath).
std::string DefaultDirectoryText();

// Creates the typed directory (its last element only) and appends its line to the InstallLog:
// 'Directory "PATH" created.' when it was made, 'Directory "PATH" already exists.' when it was
// there, else 'Directory "PATH" not created: REASON.' True when it exists. (make_directory.cpp)
bool MakeTypedDirectory(const char* path);

// Before an install into destination: true when it is a folder. When nothing of that name exists,
// ask("The folder PATH does not exist. Create it?") decides (null: No); Yes makes it with its
// missing parents. Otherwise (No, a file in the way, a folder that cannot be made) one line in the
// InstallLog says that nothing was installed and why, and false. (make_directory.cpp)
bool EnsureDestinationFolder(const char* destination, bool (*ask)(const std::string& question));

// Removes the make-directory controls or the log box, whichever ChildSlot names; then nothing is shown.
void ClearChildSlot();

// [SECTION] The install action (install_action.cpp; the run itself is install/, which knows no window)

// The folder of the last install run (empty before one). The scene window's O key opens it.
extern std::string InstalledFolder;

// On "[INSTALL]": replaces the child controls with a log box showing the whole InstallLog, asks
// for the destination, whether to create it when it does not exist, and whether to replace
// existing files (and to go on with too little free space), then starts the run on a worker thread. While a run goes it only leaves a note.
void InstallAction(WindowHandle window);

// Replaces the child controls with a log box showing the whole InstallLog, following its end; the
// lines that tell of a failure stand out. Returns the box.
ControlHandle ShowInstallLog(WindowHandle window);

// Each turn of the main loop: hands the log box what the run appended, updates its progress strip
// (ten times a second) and, once the run has ended, joins its worker and removes the strip.
void InstallFrameTick(WindowHandle window);

// While a run goes: appends the note that actions must wait, and returns true.
bool InstallBusyNote();

// [SECTION] NFO viewer (nfo_viewer.cpp, nfo_text.cpp)
void NfoViewerProc(const PlatformMessage& msg);

// The viewers died with the scene window (F1 re-creation): forgets their records.
void ForgetAllViewers();

// The text a viewer shows for the file at path, by the text-mode reading rules: CR LF read as LF,
// a Ctrl-Z byte ends the text, each line ends in CR LF, a last line without line feed is kept.
// A missing file gives an empty text. Bytes are returned as read (code page 437).
std::string ReadNfoText(const char* path);

// Code page 437 bytes to UTF-8, so box-drawing and block characters show as those glyphs.
std::string Cp437ToUtf8(const std::string& bytes);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF)
// and hold at least one character beyond ASCII.
bool IsUtf8Text(const std::string& bytes);

// An NFO's bytes as UTF-8 for display: kept when they are UTF-8 text (a leading byte-order mark
// dropped), else read as code page 437.
std::string NfoTextToUtf8(const std::string& bytes);

// What a viewer shows for fileName in folder: its text as UTF-8, or, when the file is missing or
// cannot be read, one line that names the file and the folder it was looked for in.
std::string NfoViewerText(const std::string& folder, const char* fileName);

// What a viewer shows for fileName in the current directory (NfoViewerText with its full path).
std::string NfoViewerTextHere(const char* fileName);

// [SECTION] The log in a window of its own (log_window.cpp)

// Opens a large, resizable window showing the whole InstallLog (as it is now) with a find field
// (Ctrl+F). The scene window's L key.
void OpenLogWindow(WindowHandle owner);

// Whether window is a log window, and its procedure.
bool IsLogWindow(WindowHandle window);
void LogWindowProc(const PlatformMessage& msg);

// The log windows died with the scene window (F1 re-creation): forgets their records.
void ForgetLogWindows();

// Where needle first occurs in text at or after from, without regard to ASCII case, going round to
// the start when there is none after from; npos when it occurs nowhere (or is empty).
size_t FindInText(const std::string& text, const std::string& needle, size_t from);

// Appends the whole lines of the InstallLog from byte `from` on to a log box or text view, the
// lines that tell of a failure as alerts (they stand out); a line still being written waits for
// its end. Returns the log's byte offset past the last line handed over.
size_t AppendLogLines(ControlHandle box, size_t from);

// [SECTION] Destination folder chooser (folder_chooser.cpp)
constexpr int DEST_PATH_CHARS = PLATFORM_PATH_BYTES;   // the system's longest path (UTF-8, terminator)
extern char DestPath[DEST_PATH_CHARS];                 // the last folder chosen, or empty

// Shows the folder chooser; true and the folder's full path in path (DEST_PATH_CHARS bytes) when
// the user confirmed one. *choice (may be null) says how the chooser ended.
bool ChooseFolder(WindowHandle owner, char* path, const char* title, FolderChoice* choice = nullptr);

// Whether an install goes on after the chooser ended with choice. When it does not because the
// chooser could not be shown or gave no usable folder, one line in the InstallLog says that
// nothing was installed and why; a cancel is the user's own answer and logs nothing.
bool DestinationChosen(FolderChoice choice);
