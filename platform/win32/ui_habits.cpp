// ui_habits.cpp - what users expect of the child controls beyond the system's own behaviour: the
// controls laid out in a window's scaled view (PlatformSetControlView), Return and Escape from a
// focused control handed to the window procedure, Tab between the edit field and the buttons, the
// read-only text boxes' scroll keys, wheel and copy while the window (not the box) has the focus,
// and a press on a text box's text given to its window (a viewer moves by it). The keys follow
// the key map and focus ring of platform/text_scroll.h, which the Linux controls follow too.
//
// Thread: user-interface thread only. Owns the table of window views (one entry per window that
// was given one, a handful at most).
#include "platform/win32/win32_internal.h"

#include "platform/text_scroll.h"

#include <cmath>
#include <vector>

//-----------------------------------------------------------------------------
// [SECTION] The view
//-----------------------------------------------------------------------------

struct WindowView {
    HWND  window;   // the native window (a record may be gone before its entry)
    int   x, y;     // where control pixel (0, 0) lies in the client area
    float scale;    // client pixels per control pixel
};

static std::vector<WindowView> Views;

static WindowView ViewOf(WindowHandle window)
{
    for (const WindowView& v : Views)
        if (window && v.window == window->hwnd) return v;
    return WindowView{nullptr, 0, 0, 1.0f};
}

// The controls of a window, in creation order (the order the system keeps its children in).
static std::vector<ControlHandle> ControlsOf(WindowHandle window)
{
    std::vector<ControlHandle> found;
    if (!window || !window->hwnd) return found;
    for (HWND child = GetWindow(window->hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ControlHandle c = ControlFromNative(child)) found.push_back(c);
    // GetWindow lists the most recent child first.
    return std::vector<ControlHandle>(found.rbegin(), found.rend());
}

void PlaceControlInView(ControlHandle c)
{
    if (!c || !c->parent) return;
    WindowView v = ViewOf(c->parent);
    if (v.x == 0 && v.y == 0 && v.scale == 1.0f) return;
    MoveWindow(c->hwnd, v.x + (int)std::lround(c->x * v.scale), v.y + (int)std::lround(c->y * v.scale),
               (int)std::lround(c->width * v.scale), (int)std::lround(c->height * v.scale), TRUE);
}

void PlatformSetControlView(WindowHandle window, int viewX, int viewY, float scale)
{
    if (!window || !window->hwnd) return;
    for (size_t i = 0; i < Views.size();)
        if (Views[i].window == window->hwnd || !IsWindow(Views[i].window))
            Views.erase(Views.begin() + (long)i);   // the old entry, and entries of dead windows
        else
            i++;
    Views.push_back(WindowView{window->hwnd, viewX, viewY, scale > 0.0f ? scale : 1.0f});
    for (ControlHandle c : ControlsOf(window)) PlaceControlInView(c);
}

//-----------------------------------------------------------------------------
// [SECTION] Keys, wheel and presses
//-----------------------------------------------------------------------------

static bool IsTextBox(ControlHandle c) { return c->kind == CONTROL_LOG_BOX || c->kind == CONTROL_TEXT_VIEW; }

static void QueueKey(const MSG* native, ControlHandle control)
{
    PlatformMessage m = MakeMessage(native->message == WM_KEYDOWN ? MSG_KEYDOWN : MSG_KEYUP, control->parent);
    m.key = (unsigned)(native->wParam & 0xFF);
    m.ctrl = GetKeyState(VK_CONTROL) < 0;
    m.control = control;
    QueuePlatformMessage(m);
}

// Tab and Shift+Tab: the keyboard focus moves along the window's edit fields and buttons, in
// creation order (FocusRingNext); from == null when the window itself has the keys. False when the
// window has none of them.
static bool MoveFocus(WindowHandle window, ControlHandle from, bool backwards)
{
    std::vector<ControlHandle> ring;
    int current = -1;
    for (ControlHandle c : ControlsOf(window))
        if (c->kind == CONTROL_EDIT || c->kind == CONTROL_BUTTON) {
            if (c == from) current = (int)ring.size();
            ring.push_back(c);
        }
    int next = FocusRingNext((int)ring.size(), current, backwards);
    if (next < 0) return false;
    ControlHandle to = ring[(size_t)next];
    SetFocus(to->hwnd);
    if (to->kind == CONTROL_EDIT) SendMessageW(to->hwnd, EM_SETSEL, 0, -1);
    return true;
}

// Scrolls a text box as far as TextScrollTarget says (by whole rows), or copies from it: the
// selection, or the whole text when nothing is selected (TextCopyRange). The text boxes are our
// own windows (ui_log_view.cpp), which carry both out.
static void ScrollTextBox(HWND box, TextScrollKey key, int notches) { LogViewScroll(box, key, notches); }
static void CopyTextBox(HWND box) { SendMessageW(box, WM_COPY, 0, 0); }

// A key pressed while a window shows a text box and no edit field has the keys. True when the key
// was one of the box's.
static bool TextBoxKey(ControlHandle box, WPARAM key)
{
    const TextBoxKeyAction what = TextBoxKeyFor((unsigned)key, (GetKeyState(VK_CONTROL) & 0x8000) != 0);
    switch (what.action) {
    case TEXT_BOX_NONE:
        return false;
    case TEXT_BOX_SELECT_ALL:
        LogViewSelectAll(box->hwnd);
        return true;
    case TEXT_BOX_COPY:
        CopyTextBox(box->hwnd);
        return true;
    case TEXT_BOX_SCROLL:
        ScrollTextBox(box->hwnd, what.scroll, 0);
        return true;
    }
    return false;
}

static ControlHandle FirstTextBox(WindowHandle window)
{
    for (ControlHandle c : ControlsOf(window))
        if (IsTextBox(c)) return c;
    return nullptr;
}

bool ControlsPreTranslate(const MSG* native)
{
    ControlHandle c = ControlFromNative(native->hwnd);
    switch (native->message) {
    case WM_KEYDOWN:
    case WM_KEYUP: {
        const bool down = native->message == WM_KEYDOWN;
        if (c && (c->kind == CONTROL_EDIT || c->kind == CONTROL_BUTTON)) {
            // Return and Escape from a focused control belong to the window procedure (OK, Cancel).
            if (native->wParam == VK_RETURN || native->wParam == VK_ESCAPE) {
                QueueKey(native, c);
                return true;
            }
            if (native->wParam == VK_TAB) {
                if (down) MoveFocus(c->parent, c, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
                return true;
            }
            if (c->kind == CONTROL_EDIT) return false;   // typing
            // A focused button passes the text box's keys on, as the window does.
            if (down)
                if (ControlHandle box = FirstTextBox(c->parent)) TextBoxKey(box, native->wParam);
            return false;
        }
        if (c) {
            // A text box that took the focus itself answers its keys by the same map, not by the
            // system's own (which copies nothing without a selection). Ctrl+F is its window's (a
            // log window's find).
            if (down && native->wParam == 'F' && GetKeyState(VK_CONTROL) < 0) {
                PlatformMessage m = MakeMessage(MSG_KEYDOWN, c->parent);
                m.key = 'F';
                m.ctrl = true;
                QueuePlatformMessage(m);
                return true;
            }
            return down && TextBoxKey(c, native->wParam);
        }
        WindowHandle w = WindowFromNative(native->hwnd);
        if (!w) return false;
        // The window has the keys: Tab starts the focus ring, if it has one.
        if (down && native->wParam == VK_TAB && MoveFocus(w, nullptr, (GetKeyState(VK_SHIFT) & 0x8000) != 0))
            return true;
        // Not typing: the window's text box takes its scroll and copy keys; the window sees them too.
        if (down)
            if (ControlHandle box = FirstTextBox(w)) TextBoxKey(box, native->wParam);
        return false;
    }
    case WM_CHAR:
        // Return, Escape and Tab were handled as keys; as characters they would only beep.
        return c && (native->wParam == '\r' || native->wParam == 27 || native->wParam == '\t');
    case WM_LBUTTONDOWN:
        if (c && IsTextBox(c)) {
            // A press on the text is the window's (a viewer moves); the scroll bar lies outside the
            // client area and keeps its own presses.
            POINT p = {(short)LOWORD(native->lParam), (short)HIWORD(native->lParam)};
            MapWindowPoints(c->hwnd, c->parent->hwnd, &p, 1);
            PlatformMessage m = MakeMessage(MSG_LBUTTONDOWN, c->parent);
            m.x = p.x;
            m.y = p.y;
            QueuePlatformMessage(m);
            return true;
        }
        return false;
    case WM_MOUSEWHEEL: {
        // The text box under the pointer scrolls, a third of a page per notch.
        POINT p = {(short)LOWORD(native->lParam), (short)HIWORD(native->lParam)};
        ControlHandle box = ControlFromNative(WindowFromPoint(p));
        if (!box || !IsTextBox(box)) return false;
        ScrollTextBox(box->hwnd, TEXT_SCROLL_WHEEL, GET_WHEEL_DELTA_WPARAM(native->wParam) / WHEEL_DELTA);
        return true;
    }
    default:
        return false;
    }
}
