// win32_internal.h - what the Windows user-interface files share among themselves (never
// included above platform/): the window and control records (ui_window.cpp, ui_controls.cpp), the
// program's message queue (ui_messages.cpp), and the UTF-8 <-> UTF-16 conversions at the edge of
// the system (wide_text.h: text is UTF-8 above platform/ and wide below it).
//
// Thread: user-interface thread only.
#pragma once

#include "platform/platform.h"   // brings windows.h through system_names.h

#include "platform/message_queue.h"
#include "platform/text_scroll.h"
#include "platform/win32/wide_text.h"

#include <string>

// One top-level window: the scene window (class "OpenGL") or an NFO viewer (class "AboutBox").
struct PlatformWindowRec {
    HWND         hwnd;            // null once destroyed
    HDC          dc;              // the scene window's own device context while held
    HGLRC        glContext;       // the context made for it, or null
    int          colourBits;      // the pixel-format request
    int          depthBits;
    bool         isViewer;        // an NFO viewer
    bool         fullScreen;      // created in full-screen mode
    bool         blockSaver;      // refuse the screen saver and monitor power-off commands
    WindowHandle owner;           // viewer: the scene window that owns it
    bool         trackingLeave;   // TrackMouseEvent asked for the WM_MOUSELEAVE of the pointer
};

struct PlatformControlRec {
    HWND         hwnd;            // the native child control
    WindowHandle parent;          // the window it lies on
    ControlKind  kind;
    int          x, y, width, height;   // the rectangle asked for, client pixels
    HFONT        font;            // the font set on it, or null (the system font)
    HBRUSH       background;      // log box: pattern brush of the skin under it, or null
    HBITMAP      backgroundBits;  // the bitmap that brush was made from
    HWND         status;          // log box: the owner-drawn status strip while shown, or null
    std::wstring statusText;      // its one or two lines ('\n' between them)
    int          statusPermille;  // the bar under its first line, 0..1000
};

// The program's message queue (ui_messages.cpp, by the rules of platform/message_queue.h, which
// also gives MakeMessage): the window procedures translate native messages into PlatformMessage
// records here; PlatformPeekMessage hands them out. PurgeQueuedMessages drops a dead window's.
void QueuePlatformMessage(const PlatformMessage& msg);
void PurgeQueuedMessages(WindowHandle window);
LRESULT CALLBACK SceneWindowNativeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ViewerNativeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Window records (ui_window.cpp). WindowFromNative: the record of a native window, or null (not
// one of ours, or already destroyed). RecordForNative: the same for a window procedure, which is
// also called for a window still inside CreateWindowEx. ForgetWindow: the system destroyed the
// window (directly, or with its owner): its record, controls and queued messages go.
WindowHandle WindowFromNative(HWND hwnd);
WindowHandle RecordForNative(HWND hwnd, UINT message);
void         ForgetWindow(WindowHandle window);

// Control layer hooks (ui_controls.cpp).
ControlHandle ControlFromNative(HWND hwnd);               // null when not one of ours
void          ControlsWindowDestroyed(WindowHandle window);   // forget the window's controls
// The brush and colours a control of ours paints its background with (WM_CTLCOLOR*); null when the
// control is not ours, so the window procedure falls back to default processing.
HBRUSH        ControlColours(HWND control, HDC dc);
// Paints an owner-drawn part of one of our controls (the log box's status strip); false when the
// item is not ours.
bool          ControlsDrawItem(const DRAWITEMSTRUCT* item);

// Habits of the controls (ui_habits.cpp). ControlsPreTranslate runs before a native message is
// translated and dispatched (PlatformPeekMessage): Return and Escape from a focused control go to
// the window procedure, Tab moves the focus, the text boxes scroll and copy with their keys and the
// wheel, and a press on a text box's text goes to its window. True when the message was used up.
// PlaceControlInView moves a new control into its window's view (PlatformSetControlView).
bool          ControlsPreTranslate(const MSG* native);

// Frames behind the system's modal dialogs (ui_dialog_frames.cpp). ui_dialogs.cpp brackets every
// dialog with BeginDialogFrames / EndDialogFrames (nested dialogs count); meanwhile a timer on the
// scene window reaches DialogFrameTimer through its window procedure (true: the timer was ours)
// and the window procedures drop input while DialogIsOpen.
void BeginDialogFrames();
void EndDialogFrames();
bool DialogIsOpen();
bool DialogFrameTimer(WindowHandle window, WPARAM timerId);

// Fonts by name and kind (ui_font.cpp): the LOGFONT pitch-and-family byte for a face's kind
// (platform/font_kind.h), so a missing face falls back to one of the same kind. ControlFontFor
// (ui_controls.cpp): the font a control of that ControlFont is given (null: the system's own).
BYTE PitchAndFamilyFor(const char* face);
HFONT ControlFontFor(ControlFont font);
void          PlaceControlInView(ControlHandle control);

// The read-only text boxes (ui_log_view.cpp): a window class of our own that keeps its text as UTF-8
// and draws only the rows in view, so a log of 50 000 lines costs no more per line than a short
// one. Offsets are UTF-8 bytes of the text given; alerts are drawn on a red band; reveal scrolls a
// selection into view. LogViewText: the box's text, or null when hwnd is not a log box.
HWND CreateLogView(HWND parent, DWORD style, int x, int y, int width, int height);
bool IsLogView(HWND hwnd);
void LogViewSetText(HWND hwnd, const char* text);
void LogViewAppend(HWND hwnd, const char* text, bool alert);
void LogViewSelect(HWND hwnd, size_t from, size_t to, bool reveal);
void LogViewSelectAll(HWND hwnd);
void LogViewScroll(HWND hwnd, TextScrollKey key, int notches);
const std::string* LogViewText(HWND hwnd);
