// ui_messages.cpp - the Windows side of the program's messages: the window procedures of the two
// window classes translate native messages into the flat PlatformMessage records and queue them by
// the shared rules of platform/message_queue.h, from which PlatformPeekMessage hands them to the
// portable window procedures, exactly as on Linux. The controls' habits (ui_habits.cpp) queue the
// keys and presses they pass on through QueuePlatformMessage. Behind a system dialog the scene
// window's procedure draws frames on the dialog timer and both drop input (ui_dialog_frames.cpp).
//
// Thread: user-interface thread only. Owns the program's message queue.
//
// Index:
//   [SECTION] The queue
//   [SECTION] Window procedures
//   [SECTION] Taking messages
#include "platform/win32/win32_internal.h"

//-----------------------------------------------------------------------------
// [SECTION] The queue
//-----------------------------------------------------------------------------

static MessageQueue Queue;   // translated messages, the held-back ones and the posted quit

void QueuePlatformMessage(const PlatformMessage& msg) { QueueMessage(&Queue, msg); }

void PurgeQueuedMessages(WindowHandle window) { PurgeWindowMessages(&Queue, window); }

//-----------------------------------------------------------------------------
// [SECTION] Window procedures
//-----------------------------------------------------------------------------
// The system calls them (from DispatchMessage, or directly for sent messages); they only translate.

// A key going down or up, with the state of Ctrl, and a new client size: the same for every class.
static void QueueKey(WindowHandle w, UINT message, WPARAM wParam)
{
    PlatformMessage m = MakeMessage(message == WM_KEYDOWN ? MSG_KEYDOWN : MSG_KEYUP, w);
    m.key = (unsigned)(wParam & 0xFF);
    m.ctrl = GetKeyState(VK_CONTROL) < 0;
    QueuePlatformMessage(m);
}

static void QueueSize(WindowHandle w, LPARAM lParam)
{
    PlatformMessage m = MakeMessage(MSG_SIZE, w);
    m.width = LOWORD(lParam);
    m.height = HIWORD(lParam);
    QueuePlatformMessage(m);
}

// Messages both window classes translate the same way. Returns true when handled (result set).
static bool CommonMessage(WindowHandle w, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_CREATE:
        QueuePlatformMessage(MakeMessage(MSG_CREATE, w));
        *result = 0;
        return true;
    case WM_CLOSE:
        // The portable procedure decides: the scene window posts the quit message (and is
        // destroyed at shut-down), a viewer destroys itself.
        QueuePlatformMessage(MakeMessage(MSG_CLOSE, w));
        *result = 0;
        return true;
    case WM_COMMAND:
        // Only button clicks (notification code 0) from our own controls.
        if (HIWORD(wParam) == 0 && lParam) {
            if (ControlHandle c = ControlFromNative((HWND)lParam)) {
                PlatformMessage m = MakeMessage(MSG_COMMAND, w);
                m.control = c;
                QueuePlatformMessage(m);
            }
        }
        *result = DefWindowProcW(hwnd, message, wParam, lParam);
        return true;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        if (HBRUSH brush = ControlColours((HWND)lParam, (HDC)wParam)) {
            *result = (LRESULT)brush;
            return true;
        }
        return false;
    case WM_DRAWITEM:
        if (ControlsDrawItem((const DRAWITEMSTRUCT*)lParam)) {
            *result = TRUE;
            return true;
        }
        return false;
    case WM_NCDESTROY:
        ForgetWindow(w);
        *result = DefWindowProcW(hwnd, message, wParam, lParam);
        return true;
    default:
        return false;
    }
}

// While one of the system's dialogs is open, input to our windows is dropped: the dialog is modal
// (a key let go still arrives, so the program's key state stays true).
static bool DroppedBehindDialog(UINT message)
{
    if (!DialogIsOpen()) return false;
    switch (message) {
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_MOUSEWHEEL:
        return true;
    default:
        return false;
    }
}

LRESULT CALLBACK SceneWindowNativeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowHandle w = RecordForNative(hwnd, message);
    if (!w) return DefWindowProcW(hwnd, message, wParam, lParam);
    LRESULT result = 0;
    if (CommonMessage(w, hwnd, message, wParam, lParam, &result)) return result;
    if (DroppedBehindDialog(message)) return 0;

    switch (message) {
    case WM_TIMER:
        if (DialogFrameTimer(w, wParam)) return 0;
        break;
    case WM_ACTIVATE: {
        PlatformMessage m = MakeMessage(MSG_ACTIVATE, w);
        m.minimized = HIWORD(wParam) != 0;
        QueuePlatformMessage(m);
        return 0;
    }
    case WM_SIZE:
        QueueSize(w, lParam);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
        QueueKey(w, message, wParam);
        return 0;
    case WM_SYSCOMMAND: {
        unsigned command = (unsigned)(wParam & 0xFFF0);
        if (w->blockSaver && (command == SC_SCREENSAVE || command == SC_MONITORPOWER)) return 0;
        break;
    }
    case WM_LBUTTONDOWN: {
        PlatformMessage m = MakeMessage(MSG_LBUTTONDOWN, w);
        m.x = LOWORD(lParam);
        m.y = HIWORD(lParam);
        QueuePlatformMessage(m);
        break;
    }
    case WM_MOUSEMOVE:
        if (!w->trackingLeave) {
            TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, hwnd, 0};
            w->trackingLeave = TrackMouseEvent(&track) != 0;
        }
        QueueMouseMove(&Queue, w, (short)LOWORD(lParam), (short)HIWORD(lParam));
        break;
    case WM_MOUSELEAVE:
        w->trackingLeave = false;
        QueueMouseMove(&Queue, w, -1, -1);
        break;
    case WM_ERASEBKGND:
        return 1;   // GL paints every pixel; an erase would only flicker
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK ViewerNativeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowHandle w = RecordForNative(hwnd, message);
    if (!w) return DefWindowProcW(hwnd, message, wParam, lParam);
    LRESULT result = 0;
    if (CommonMessage(w, hwnd, message, wParam, lParam, &result)) return result;
    if (DroppedBehindDialog(message)) return 0;

    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:   // Return and Escape close a viewer (its procedure decides)
        QueueKey(w, message, wParam);
        return 0;
    case WM_SIZE:   // a text window was resized: its procedure lays its controls out again
        QueueSize(w, lParam);
        return 0;
    case WM_LBUTTONDOWN: {
        // A press on the viewer (or, through ControlsPreTranslate, on its text) may move it.
        PlatformMessage m = MakeMessage(MSG_LBUTTONDOWN, w);
        m.x = LOWORD(lParam);
        m.y = HIWORD(lParam);
        QueuePlatformMessage(m);
        break;
    }
    case WM_PAINT: {
        // The viewer draws nothing itself: its children and the black class background show.
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

//-----------------------------------------------------------------------------
// [SECTION] Taking messages
//-----------------------------------------------------------------------------

// The system's own quit message: the pump turns it into the queue's quit once it reaches the head
// of the native queue, after everything posted before it.
void PlatformPostQuit(int code) { PostQuitMessage(code); }

// Dispatches native messages one at a time until one of them turned into a message of ours.
static void PumpNativeMessages(void*)
{
    MSG native;
    while (MessageQueueIsEmpty(Queue) && PeekMessageW(&native, nullptr, 0, 0, PM_REMOVE)) {
        if (native.message == WM_QUIT) {
            QueueQuit(&Queue, (int)native.wParam);
            break;
        }
        if (ControlsPreTranslate(&native)) continue;
        TranslateMessage(&native);
        DispatchMessageW(&native);
    }
}

bool PlatformPeekMessage(PlatformMessage* msg) { return TakeMessage(&Queue, msg, PumpNativeMessages, nullptr); }
