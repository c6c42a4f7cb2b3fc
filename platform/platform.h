// platform.h - the whole operating-system contract of the installer.
//
// Everything above platform/ (shell, scene, front, install, music) talks to the machine only
// through the plain records and free functions declared here. Two backends implement it: Linux in
// platform/sdl/ (SDL2, X11, GTK 3, Dear ImGui, FreeType, fontconfig) and Windows in
// platform/win32/ (native Win32, WGL, GDI, winmm; cross-built with mingw-w64), and the same code
// above runs on both. The rules both need are written once in platform/ and only translated by
// the backends: the message queue (message_queue.h), the region-data check (region_data.h), glyph
// outlines into display lists (glyph_outline.h), the bitmap reader (dib_image.h), the text boxes'
// scrolling (text_scroll.h), UTF-8 <-> UTF-16 (utf16.h) and the reader of a kit-built release's
// data appended to the executable (payload.h). Each backend folder's README.md lists
// what it does that the other does not. Names, message kinds and constants mirror the Windows
// facilities the program was designed around, so the portable code reads the same on both.
//
// Threads: every function is for the user-interface thread, except the [SECTION] Embedded
// resources functions, which any thread may call, and the [SECTION] Wave output, Threads, Time and
// Diagnostics functions, which the music player's thread may call too, and the [SECTION] Files
// under a folder, Reading files and Files by name functions, which any thread may call (the
// install worker, the RAR kit's sessions).
//
// Index:
//   [SECTION] Time and threads
//   [SECTION] Diagnostics
//   [SECTION] Embedded resources
//   [SECTION] Wave output
//   [SECTION] Messages
//   [SECTION] Windows, display modes and GL contexts
//   [SECTION] Message boxes
//   [SECTION] Outline fonts
//   [SECTION] Child controls
//   [SECTION] Folder chooser
//   [SECTION] Frames behind dialogs
//   [SECTION] Files under a folder
//   [SECTION] Reading files
//   [SECTION] Folders of the user
//   [SECTION] Files by name
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// On Windows the message-box flags, answers and virtual-key codes below are the system's own
// macros; this program declares them itself only where windows.h does not exist.
#if defined(_WIN32)
#include "platform/win32/system_names.h"
#endif

//-----------------------------------------------------------------------------
// [SECTION] Time and threads
//-----------------------------------------------------------------------------

// Milliseconds since an arbitrary start, wrapping every 2^32 ms (GetTickCount).
uint32_t PlatformTickCount();

// Best effort: raise the calling thread to the highest (time-critical) priority the system grants.
// Silently does nothing when the system refuses.
void PlatformRaiseThreadPriority();

//-----------------------------------------------------------------------------
// [SECTION] Diagnostics
//-----------------------------------------------------------------------------

// One line for whoever looks into a problem, not for the user (a missing sound device, a bitmap
// not used); the line ends without a line feed. Linux: standard error. Windows: the program is a
// GUI-subsystem program with no console, so the line goes to the debugger (OutputDebugString),
// and to standard error as well when the program was started with one handed to it (a file or a
// pipe, as a shell under Wine or a test gives it). Any thread.
void PlatformDiagnostic(const char* line);

//-----------------------------------------------------------------------------
// [SECTION] Embedded resources
//-----------------------------------------------------------------------------

// Resource types: bitmaps use RESOURCE_BITMAP; custom types use their type name ("RGN", "RAW").
#define RESOURCE_BITMAP "BITMAP"

// Finds an embedded resource by integer id and type name. Returns a pointer to its read-only bytes
// (valid for the whole process) and sets *size, or returns null (and *size = 0) when absent.
// Bitmaps are device-independent bitmaps without file header: a 40-byte info header, then rows.
const unsigned char* FindEmbeddedResource(int id, const char* type, uint32_t* size);

// The texts a release may carry in place of the ones built into the program. A release made with
// the release kit carries them (and its bitmaps, shape and module, which FindEmbeddedResource then
// gives) appended to the executable; the program as built carries none.
enum EmbeddedTextId {
    TEXT_CAPTION = 1,      // the scene window's title
    TEXT_CREDITS,          // scroll text 0, the credits line
    TEXT_GREETINGS,        // scroll text 1, the greetings list
    TEXT_NOTE,             // the release note's first line
    TEXT_SUPPORT,          // the support address of the release note
    TEXT_ARCHIVE_NAME,     // the archive's file name (in the current folder)
    TEXT_NFO_NAME,         // the NFO file's name (in the current folder)
    TEXT_DIRECTORY_NAME,   // the folder name the make-directory field offers
    TEXT_PASSPHRASE,       // the archive's passphrase: never shown or logged
    TEXT_ID_COUNT
};

// The release's text with that id (UTF-8), or builtIn when the release carries none. When the
// executable also carries the archive or the NFO itself (a single-file installer), the two names
// are the full paths of private copies made on first use (removed at exit), so whoever opens
// them by name reads the carried file. The text lives as long as the process. Any thread.
const char* FindEmbeddedText(int id, const char* builtIn);

// Null when the executable carries no appended data or carries it whole; else why it is damaged
// (a short English phrase). The entry calls it first and refuses to start with a damaged one.
const char* PlatformPayloadDamage();

//-----------------------------------------------------------------------------
// [SECTION] Wave output
//-----------------------------------------------------------------------------
// One output device for 16-bit stereo PCM at a given frame rate, playing one registered buffer as
// an endless loop. Any thread; the player thread polls the position while the UI thread opens and
// closes. Without a usable sound device the Linux build falls back to a silent device that still
// consumes bytes at the real rate, so the program and its player behave the same; on Windows
// WaveOutOpen fails then, and the program runs without music.

bool     WaveOutOpen(int framesPerSecond);                // false when no device can be opened
bool     WaveOutStartLoop(void* buffer, uint32_t bytes);  // register the ring, start at its byte 0
uint64_t WaveOutPosition();                               // bytes consumed since the loop started
void     WaveOutReset();                                  // stop, forget the ring, position to 0
void     WaveOutClose();                                  // after Reset; closing twice is harmless
// Mute: while set, the device plays silence but goes on consuming the ring at the real rate, so
// the player keeps its place and unmuting resumes the music where it would be anyway. Takes
// effect at once (not after the ring's two seconds). Any thread; kept across Open/Close.
void     WaveOutSetMuted(bool muted);

//-----------------------------------------------------------------------------
// [SECTION] Messages
//-----------------------------------------------------------------------------

typedef struct PlatformWindowRec* WindowHandle;    // a top-level window (scene or NFO viewer)
typedef struct PlatformControlRec* ControlHandle;  // a child control laid over a window
typedef void* GLContextHandle;

enum MessageKind {
    MSG_NONE = 0,
    MSG_CREATE,        // the window was created (delivered before its GL context exists)
    MSG_ACTIVATE,      // minimized: the window is minimised (true) or restored/active (false)
    MSG_SIZE,          // width, height: the new client size in pixels
    MSG_CLOSE,         // the user or the system asks the window to close
    MSG_KEYDOWN,       // key: virtual-key code (VK_*), also for auto-repeat
    MSG_KEYUP,         // key: virtual-key code
    MSG_LBUTTONDOWN,   // x, y: client coordinates of the left-button press
    MSG_MOUSEMOVE,     // x, y: client coordinates of the pointer; (-1, -1) when it left the window
    MSG_COMMAND,       // control: the button that was clicked (notification code 0)
    MSG_QUIT,          // quitCode: the code given to PlatformPostQuit
};

// One flat message record; each field says for which kinds it is valid.
struct PlatformMessage {
    MessageKind   kind;       // MSG_NONE when nothing was taken
    WindowHandle  window;     // the window the message is for (all kinds but MSG_QUIT)
    int           x, y;       // MSG_LBUTTONDOWN, MSG_MOUSEMOVE: client pixel, origin top-left
    int           width;      // MSG_SIZE: client width in pixels
    int           height;     // MSG_SIZE: client height in pixels
    unsigned      key;        // MSG_KEYDOWN / MSG_KEYUP: virtual-key code 0..255
    bool          minimized;  // MSG_ACTIVATE
    ControlHandle control;    // MSG_COMMAND: the button; MSG_KEYDOWN/UP: the focused control the
                              // key came from (Return, Escape, see Child controls), else null
    int           quitCode;   // MSG_QUIT
    bool          ctrl;       // MSG_KEYDOWN: a Ctrl key was held (Ctrl+F)
};

// Virtual-key codes the program looks at (Windows values).
#if !defined(_WIN32)
enum {
    VK_RETURN = 0x0D,
    VK_ESCAPE = 0x1B,
    VK_F1     = 0x70,
};
#endif

// Takes the next pending message without waiting (PeekMessage with remove). Native events are
// pumped when nothing is queued. Returns false when the queue is empty. A key-up whose key-down
// the caller has not yet followed by an empty queue waits (with all after it) until the caller has
// seen the queue empty once, so a key state read at an empty queue sees every tap; moves of the
// pointer are folded together; the quit comes after everything else (platform/message_queue.h).
bool PlatformPeekMessage(PlatformMessage* msg);

// Posts the quit message with the given code (PostQuitMessage).
void PlatformPostQuit(int code);

//-----------------------------------------------------------------------------
// [SECTION] Windows, display modes and GL contexts
//-----------------------------------------------------------------------------

// Registers the window classes ("OpenGL" and "AboutBox" on Windows, where registering twice
// without an unregister fails). On Linux video initialisation stands in, idempotent and counted.
bool PlatformRegisterClasses();
bool PlatformUnregisterClasses();

// Screen size in pixels, read now (after a display switch it is the new mode's size).
void PlatformScreenSize(int* width, int* height);

// Temporary full-screen display mode. Refused (false) unless the display offers exactly
// width x height (and, on Windows, the colour depth bits; X servers run at one depth, so Linux
// switches the size only). Restore puts the desktop mode back.
bool PlatformChangeDisplayMode(int width, int height, int bits);
void PlatformRestoreDisplayMode();
void PlatformShowCursor(bool show);

// Creates a borderless popup window with a GL-capable surface at (x, y), client size w x h.
// fullScreen gives a window that covers the display at the changed mode. The pixel format request
// (RGBA, double buffer, colourBits and depthBits as minimums) is fixed here because on SDL it must
// be known before the window exists. A MSG_CREATE for the window is queued. Null on failure.
WindowHandle PlatformCreateWindow(const char* title, int x, int y, int width, int height,
                                  bool fullScreen, int colourBits, int depthBits);
bool PlatformDestroyWindow(WindowHandle window);   // destroys its controls and owned viewers too

// The device-context and pixel-format steps of the Windows path. On SDL they check the window
// and the GL attributes; they exist so the window lifecycle keeps its order of steps and messages.
bool PlatformGetDeviceContext(WindowHandle window);
bool PlatformChoosePixelFormat(WindowHandle window);
bool PlatformSetPixelFormat(WindowHandle window);
bool PlatformReleaseDeviceContext(WindowHandle window);

GLContextHandle PlatformCreateGLContext(WindowHandle window);
bool PlatformMakeCurrent(WindowHandle window, GLContextHandle context);  // null, null: detach
bool PlatformDeleteGLContext(GLContextHandle context);

void PlatformShowWindow(WindowHandle window);      // show, bring to the foreground, keyboard focus
void PlatformMinimizeWindow(WindowHandle window);
void PlatformGetClientSize(WindowHandle window, int* width, int* height);
void PlatformGetWindowPosition(WindowHandle window, int* x, int* y);

// Draws the window's child controls over the finished GL frame (Linux; on Windows they are child
// windows the system draws), then swaps buffers (SwapBuffers).
void PlatformSwapBuffers(WindowHandle window);

// Asks the driver to make each buffer swap of the window's (current) GL context wait for the
// display's vertical blank (wglSwapIntervalEXT(1)). True when the driver took the request; some
// take it and still do not wait, so the caller measures.
bool PlatformEnableVsync(WindowHandle window);

// The refresh rate of the display the window is on, in Hz; 0 when the system does not say.
int PlatformRefreshRate(WindowHandle window);

// Repaints every other open window (the NFO viewers, the text windows) whose picture changed (an
// event reached it, its controls changed, it was exposed); the main loop calls it each turn, and an
// idle viewer costs nothing. (On Windows the viewers paint themselves when the system asks, so it
// does nothing there.)
void PlatformPaintOtherWindows(WindowHandle sceneWindow);

// Cuts the window to region data in the Windows RGNDATA layout (32-byte header, rectangles).
// The data is checked first (region_data.h: at least one rectangle, the count within the data,
// 16-bit coordinates); false (and the window left rectangular) when it is malformed.
bool PlatformSetWindowRegion(WindowHandle window, const unsigned char* regionData, uint32_t size);

// Moves the window with the mouse until the left button is released (the non-client drag).
void PlatformBeginWindowDrag(WindowHandle window);

// Keeps the screen saver and display power-saving off while the window has focus.
void PlatformBlockScreenSaver(WindowHandle window, bool block);

//-----------------------------------------------------------------------------
// [SECTION] Message boxes
//-----------------------------------------------------------------------------
// Modal; owner null means no owner. Flags combine one button set, one icon and, for Yes/No, which
// button is the default (Windows values). The default button is the one Return presses and is
// shown as the default (it has the keyboard focus); Escape answers No. MB_DEFBUTTON2 makes No the
// default: a question whose Yes destroys something (replacing files) asks with it.

#if !defined(_WIN32)
enum {
    MB_OK              = 0x00000000,
    MB_YESNO           = 0x00000004,
    MB_ICONSTOP        = 0x00000010,
    MB_ICONEXCLAMATION = 0x00000030,
    MB_ICONINFORMATION = 0x00000040,
    MB_DEFBUTTON2      = 0x00000100,
};
enum { IDOK = 1, IDYES = 6, IDNO = 7 };
#endif

int PlatformMessageBox(WindowHandle owner, const char* text, const char* caption, unsigned flags);

//-----------------------------------------------------------------------------
// [SECTION] Outline fonts
//-----------------------------------------------------------------------------

// One glyph's metrics in em units (GLYPHMETRICSFLOAT): black box, origin, advance.
struct GlyphMetricsFloat {
    float blackBoxX;     // black-box width
    float blackBoxY;     // black-box height
    float originX;       // glyph origin x
    float originY;       // glyph origin y
    float cellIncX;      // advance x
    float cellIncY;      // advance y
};

// Turns character codes first..first+count-1 (Windows-1252) of the face in bold into GL display
// lists listBase+first.. as flat filled polygons in em units, baseline y = 0, each list ending by
// moving the origin by the glyph's advance; fills metrics[code]. The named face or, when absent,
// the closest installed one. Needs the window's GL context current. False when no face loads.
bool PlatformUseFontOutlines(const char* face, unsigned first, unsigned count, unsigned listBase,
                             GlyphMetricsFloat* metrics);

// May start reading and tessellating codes first..first+count-1 of the face in the background (no
// GL context needed), so that a later PlatformUseFontOutlines with the same arguments only has to
// compile the lists. Purely a speed-up: doing nothing here is correct.
void PlatformPrepareFontOutlines(const char* face, unsigned first, unsigned count);

//-----------------------------------------------------------------------------
// [SECTION] Child controls
//-----------------------------------------------------------------------------
// Child controls lie over the window's GL frame at exactly the given client rectangle (mapped
// through PlatformSetControlView): on Linux drawn by PlatformSwapBuffers, on Windows the system's
// own "edit" and "button" windows. A button click arrives as MSG_COMMAND with the control's handle.
//
// Keyboard: a new edit control takes the keyboard focus. While a control of the window has the
// focus, keys go to it and are not delivered as MSG_KEYDOWN/UP, except Return and Escape, which are
// delivered with msg.control = the focused control (a window procedure must not record those in its
// key state). Tab and Shift+Tab move the focus through the window's edit and button controls in
// creation order; Space on a focused button clicks it (MSG_COMMAND). Every typed character reaches
// an edit control, however fast the keys come.
// Text boxes (CONTROL_LOG_BOX, CONTROL_TEXT_VIEW) scroll with the wheel (a third of the box per
// notch, at least three lines), PgUp/PgDn, Up/Down, Home/End and Ctrl+Home/End while the pointer is over them or no
// edit control has the focus; the keys are still delivered to the window. Ctrl+A selects the whole
// text and Ctrl+C copies it (UTF-8) to the clipboard. A left press on a text box's text (not on its
// scroll bar) is delivered to the window as MSG_LBUTTONDOWN, so the window may start a drag.
// Edit controls show any Unicode character of their text (faces are chosen per character); on X11
// a selection in an edit control becomes the primary selection and a middle click pastes it.

enum ControlKind {
    CONTROL_EDIT,        // single-line edit field (no border)
    CONTROL_BUTTON,      // push button
    CONTROL_LOG_BOX,     // read-only multi-line text with vertical scroll bar, background image
    CONTROL_TEXT_VIEW,   // read-only multi-line text with vertical scroll bar, black background
};

enum ControlFont {
    FONT_SYSTEM,         // the system's default font
    FONT_CHILD,          // "Courier New" bold, 15 px (the log box)
    FONT_TERMINAL,       // "Terminal" bold, 13 px, code page 437 glyphs (the NFO viewer)
};

ControlHandle PlatformCreateControl(WindowHandle parent, ControlKind kind, const char* text,
                                    int x, int y, int width, int height, ControlFont font);
void PlatformDestroyControl(ControlHandle control);
void PlatformSetControlText(ControlHandle control, const char* text);    // UTF-8 or bytes as given
// Appends to the text of a log box or text view (an edit control's EM_SETSEL at the end +
// EM_REPLACESEL). A log box showing its last line goes on showing the last line as text arrives;
// one the user has scrolled up stays where it is. A log box is made showing its end.
void PlatformAppendControlText(ControlHandle control, const char* text);
// Appends like PlatformAppendControlText, drawn so that it stands out from the rest (a failure):
// on Linux in its own colours (light text on a dark red band); on Windows, whose edit control has
// one colour for all its text, the last text appended this way is kept selected (highlighted).
void PlatformAppendControlAlert(ControlHandle control, const char* text);
// A log box's status strip: up to two lines ('\n' between them) at the bottom of the box, which
// its text area gives up while the strip is shown; the first line lies over a bar filled to
// permille / 1000 (a progress bar). A line too wide is cut at its start. Null text removes it.
void PlatformSetControlStatus(ControlHandle control, const char* text, int permille);
int  PlatformGetControlText(ControlHandle control, char* buffer, int bufferSize);  // chars copied
// The log box paints this part of a 24-bit bottom-up DIB (info header + rows) behind its text.
void PlatformSetControlBackground(ControlHandle control, const unsigned char* dib, uint32_t dibSize,
                                  int sourceX, int sourceY);

// The client rectangle the controls' rectangles are laid out in: a control given at (x, y, w, h)
// is shown at (viewX + x * scale, viewY + y * scale) with size (w * scale, h * scale), its text
// scaled likewise; mouse positions are mapped back. Default (0, 0, 1). The scene calls it from
// ResizeView, so the controls lie over the same spots of the skin in every window size.
void PlatformSetControlView(WindowHandle window, int viewX, int viewY, float scale);

// NFO viewer window: a second top-level window owned by owner, black background, its own GL and
// GUI contexts. Destroyed with its owner. A MSG_CREATE for it is queued.
WindowHandle PlatformCreateViewerWindow(WindowHandle owner, const char* title,
                                        int x, int y, int width, int height);

// A text window: like a viewer window (owned by owner, black background, its own contexts,
// MSG_CREATE queued, destroyed with its owner) but with the system's frame and title bar, movable
// and resizable by the user; client size width x height at (x, y). Each change of its client size
// is a MSG_SIZE for it.
WindowHandle PlatformCreateTextWindow(WindowHandle owner, const char* title,
                                      int x, int y, int width, int height);

// Moves a control to a new client rectangle of its window (a text window's text follows its size).
void PlatformMoveControl(ControlHandle control, int x, int y, int width, int height);

// Selects [from, to) of a text box's text, byte offsets into the text as it was given (UTF-8, line
// ends "\r\n" counted as given), and scrolls the selection into view. The selection is drawn
// marked and is what Ctrl+C copies. Offsets past the end are cut to it.
void PlatformSelectControlText(ControlHandle control, size_t from, size_t to);

//-----------------------------------------------------------------------------
// [SECTION] Folder chooser
//-----------------------------------------------------------------------------

// The longest path the system takes, in UTF-8 bytes with the terminator: PATH_MAX (4096) on
// Linux; on Windows 32767 UTF-16 units (a "\\?\" path), each at most 3 bytes of UTF-8.
#ifdef _WIN32
#define PLATFORM_PATH_BYTES (32767 * 3 + 1)
#else
#define PLATFORM_PATH_BYTES 4096
#endif

// How a folder chooser ended.
enum FolderChoice {
    FOLDER_CHOSEN,       // the buffer holds the chosen folder's full path
    FOLDER_CANCELLED,    // the user cancelled (or closed the chooser)
    FOLDER_NO_CHOOSER,   // no chooser could be shown (GTK found no display; the shell's refused)
    FOLDER_NO_PATH,      // the confirmed item has no file-system path, or one the buffer cannot hold
};

// Modal folder chooser transient for owner, with the title. It starts in the folder the buffer
// holds (the last one chosen) when that exists, else in the user's home folder, and is sized and
// placed so that part of the owner stays visible. The path the user typed or picked is the one
// returned (no completion may replace it). FOLDER_CHOSEN and the chosen folder's full path in
// buffer (no trailing separator except the root); any other answer leaves the buffer untouched.
// A buffer of PLATFORM_PATH_BYTES holds every path the system takes.
FolderChoice PlatformChooseFolder(WindowHandle owner, const char* title, char* buffer, int bufferSize);

//-----------------------------------------------------------------------------
// [SECTION] Frames behind dialogs
//-----------------------------------------------------------------------------
// The message boxes and the folder chooser are modal: the program's own loop waits inside them
// until they close. So that the scene does not freeze meanwhile, the dialog's own loop calls
// drawFrame(window) about every periodMs, on the user-interface thread (Linux: a timeout source in
// GTK's loop, below GTK's own drawing; Windows: a WM_TIMER to the window, which the dialog's modal
// loop dispatches); GL stays on this one thread. While a dialog is open, input to the program's
// windows is dropped (keys pressed, typed text, clicks, pointer moves, the wheel), as a modal
// dialog refuses it, and nothing of it arrives after the dialog closed; a key let go still arrives,
// so a key state the program keeps stays true. A null drawFrame stops the frames; a destroyed
// window is forgotten. Set again for each new scene window.
typedef void (*DialogFrameFunction)(WindowHandle window);
void PlatformSetDialogFrames(WindowHandle window, DialogFrameFunction drawFrame, int periodMs);

//-----------------------------------------------------------------------------
// [SECTION] Files under a folder
//-----------------------------------------------------------------------------
// Creating directories and files below a root folder from names that came from outside (an
// archive). The relative path uses '/' and must already be checked to hold no absolute part and
// no ".." element; these functions additionally follow no symbolic link below the root, so
// nothing outside the root can be created or overwritten. Any thread; one call at a time per root.

typedef struct PlatformFileRec* FileHandle;

// The separator the system shows between the parts of a path (in logs and typed paths).
#ifdef _WIN32
#define PLATFORM_PATH_SEPARATOR '\\'
#else
#define PLATFORM_PATH_SEPARATOR '/'
#endif

// Creates the directory root/relative; with makeParents, its missing parents too (inside root).
// True when it exists as a directory afterwards.
bool PlatformMakeDirectoryUnder(const char* root, const char* relative, bool makeParents);

// Opens root/relative for writing, created or truncated, its missing parents made when
// makeParents. Null when it cannot be created (or a link stands in the way).
FileHandle PlatformCreateFileUnder(const char* root, const char* relative, bool makeParents);

// Writes all bytes; false on a short or failed write (disk full, file size limit).
bool PlatformWriteFile(FileHandle file, const void* data, size_t size);

// Closes the file; false when the close reported an error (data not stored). Null is allowed.
bool PlatformCloseFile(FileHandle file);

// Sets the modification time of a file opened by PlatformCreateFileUnder, before it is closed
// (closing does not change it again): one system call instead of finding the file a second time.
// False when the system refuses.
bool PlatformSetOpenFileTime(FileHandle file, int64_t unixSeconds);

// Sets the modification time of the file or folder root/relative (the link itself when it is one)
// to unixSeconds (seconds since 1970-01-01 UTC): the date an archive stored for it. Its other
// times are left alone. False when the system refuses (a file system without times, no right).
bool PlatformSetFileTimeUnder(const char* root, const char* relative, int64_t unixSeconds);

// Removes the file root/relative (a partial file after a failed write). Follows no link.
void PlatformRemoveFileUnder(const char* root, const char* relative);

// True when root/relative is an existing regular file (one that creating it would replace).
bool PlatformFileExistsUnder(const char* root, const char* relative);

// True when root/relative is an existing folder reached through folders only (no link on the way
// or at its own name): a folder files could be written into.
bool PlatformFolderExistsUnder(const char* root, const char* relative);

// True when every part of relative is short enough for the file system that holds root: at most
// its NAME_MAX bytes on Linux (255 on the usual file systems), at most 255 UTF-16 units (and the
// whole path at most 32767) on Windows. A longer part could only be stored under a cut name.
bool PlatformNameFitsUnder(const char* root, const char* relative);

// Bytes the user may still write on the volume that holds folder; false when it cannot be told.
bool PlatformFreeDiskSpace(const char* folder, uint64_t* bytes);

// Why the last failed call of this section on the calling thread failed (GetLastError mapped).
enum FileError {
    FILE_ERROR_NONE = 0,
    FILE_ERROR_NO_SPACE,        // the disk (or the user's quota) is full
    FILE_ERROR_NO_PERMISSION,   // access denied, read-only file system
    FILE_ERROR_TOO_LARGE,       // larger than the file system or a size limit allows
    FILE_ERROR_IN_THE_WAY,      // a link, folder or special file stands where the file goes
    FILE_ERROR_OTHER,
};
FileError PlatformLastFileError();

// True when path (UTF-8) itself is a link: a symbolic link on Linux, a reparse point (junction,
// symbolic link) on Windows. For tools that walk a folder of their own; false when absent.
bool PlatformPathIsLink(const char* path);

//-----------------------------------------------------------------------------
// [SECTION] Reading files
//-----------------------------------------------------------------------------

// Moves a stdio stream opened for binary reading to an absolute byte offset, beyond 2 GiB too
// (std::fseek takes a long, which has 32 bits on Windows). False when the system refuses. Any
// thread, on a stream that thread owns.
bool PlatformSeekFile(std::FILE* file, uint64_t offset);

//-----------------------------------------------------------------------------
// [SECTION] Folders of the user
//-----------------------------------------------------------------------------

// Opens folder (UTF-8, a full path) in the system's file manager and returns without waiting for
// it: on Linux `xdg-open` started as a child process of its own with the path as its one argument
// (no shell ever parses it), on Windows ShellExecuteW's "open". False when it could not be started
// (no such folder, no file manager).
bool PlatformOpenFolder(const char* folder);

// The path the make-directory field offers first: "C:\ZORURI" on Windows, $HOME/ZORURI elsewhere
// (the account's home folder when HOME is unset). UTF-8 into buffer, cut to bufferSize - 1 bytes;
// returns the length written.
int PlatformDefaultDirectoryPath(char* buffer, int bufferSize);

//-----------------------------------------------------------------------------
// [SECTION] Files by name
//-----------------------------------------------------------------------------
// Paths are UTF-8 here as everywhere above platform/. On Windows they go to and come from the
// system as wide names, so a folder named in any script (Greek, Chinese) is found and shown whole,
// whatever the ANSI code page; nothing here throws. Any thread.

// The current directory's full path, cut to bufferSize - 1 bytes (PLATFORM_PATH_BYTES holds it
// whole); returns the length written, 0 when the system cannot tell.
int PlatformCurrentDirectory(char* buffer, int bufferSize);

// The full path of path as the system would take it (a relative one from the current directory;
// on Windows also a root-relative "\\dir" or drive-relative "C:dir" one), cut to bufferSize - 1
// bytes; returns the length written, 0 when the system cannot tell. Nothing is looked up on disk.
int PlatformFullPath(const char* path, char* buffer, int bufferSize);

// Opens the file at path (relative ones from the current directory) with a C stdio mode such as
// "rb". Null when it cannot be opened, with errno set as fopen sets it. Closed with std::fclose.
std::FILE* PlatformOpenFile(const char* path, const char* mode);
