// ui_dialog_frames.cpp - the scene goes on moving while a system dialog (a message box, the folder
// chooser) holds the user-interface thread in its modal loop: a timer on the scene window sends
// WM_TIMER, which the dialog's loop dispatches to the window procedure, which draws the program's
// frame (PlatformSetDialogFrames) at the paced rate. While a dialog is open the window procedures
// drop input to our windows (DialogIsOpen): the dialog is modal even when it has no owner.
//
// Thread: user-interface thread only. Owns the frame function, its window, period and timer.
#include "platform/win32/win32_internal.h"

namespace {

constexpr UINT_PTR DIALOG_FRAME_TIMER = 0x4B52;  // "KR"

struct DialogFrames {
    WindowHandle window = nullptr;
    HWND hwnd = nullptr;  // the window's native handle when it was set
    DialogFrameFunction draw = nullptr;
    int periodMs = 16;
    int open = 0;  // dialogs open now (a box may open over the chooser)
};

DialogFrames Frames;

// The window is still the one that was set (not destroyed and its record reused).
HWND LiveTarget()
{
    if (!Frames.window || !Frames.hwnd || WindowFromNative(Frames.hwnd) != Frames.window) return nullptr;
    return Frames.hwnd;
}

}  // namespace

void PlatformSetDialogFrames(WindowHandle window, DialogFrameFunction drawFrame, int periodMs)
{
    Frames.window = window;
    Frames.hwnd = window ? window->hwnd : nullptr;
    Frames.draw = drawFrame;
    Frames.periodMs = periodMs > 0 ? periodMs : 16;
}

void BeginDialogFrames()
{
    if (Frames.open++ > 0) return;
    if (HWND target = LiveTarget())
        if (Frames.draw) SetTimer(target, DIALOG_FRAME_TIMER, (UINT)Frames.periodMs, nullptr);
}

void EndDialogFrames()
{
    if (Frames.open == 0 || --Frames.open > 0) return;
    if (HWND target = LiveTarget()) KillTimer(target, DIALOG_FRAME_TIMER);
}

bool DialogIsOpen() { return Frames.open > 0; }

bool DialogFrameTimer(WindowHandle window, WPARAM timerId)
{
    if (timerId != DIALOG_FRAME_TIMER) return false;
    if (Frames.open > 0 && Frames.draw && window == Frames.window && LiveTarget()) Frames.draw(window);
    return true;
}
