// ui_habits.cpp - what users expect of the child controls beyond the system's own behaviour: the
// controls laid out in a window's scaled view (PlatformSetControlView), Return and Escape from a
// focused control handed to the window procedure, Tab between the edit field and the buttons, the
// read-only text boxes' scroll keys, wheel and copy while the window (not the box) has the focus,
// and a press on a text box's text given to its window (a viewer moves by it).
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
    m.control = control;
    QueuePlatformMessage(m);
}

// Tab and Shift+Tab: the next or previous edit field or button of the window, in creation order.
static void MoveFocus(ControlHandle from, bool backwards)
{
    std::vector<ControlHandle> ring;
    for (ControlHandle c : ControlsOf(from->parent))
        if (c->kind == CONTROL_EDIT || c->kind == CONTROL_BUTTON) ring.push_back(c);
    if (ring.empty()) return;
    size_t at = 0;
    for (size_t i = 0; i < ring.size(); i++)
        if (ring[i] == from) at = i;
    size_t next = backwards ? (at + ring.size() - 1) % ring.size() : (at + 1) % ring.size();
    SetFocus(ring[next]->hwnd);
    if (ring[next]->kind == CONTROL_EDIT) SendMessageW(ring[next]->hwnd, EM_SETSEL, 0, -1);
}

// The scroll keys of a text box, Ctrl+A (select all) and Ctrl+C (copy all, or what is selected).
static void TextBoxKey(ControlHandle box, WPARAM key)
{
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    if (ctrl && key == 'A') {
        SendMessageW(box->hwnd, EM_SETSEL, 0, -1);
    } else if (ctrl && (key == 'C' || key == VK_INSERT)) {
        DWORD from = 0, to = 0;
        SendMessageW(box->hwnd, EM_GETSEL, (WPARAM)&from, (LPARAM)&to);
        if (from == to) SendMessageW(box->hwnd, EM_SETSEL, 0, -1);
        SendMessageW(box->hwnd, WM_COPY, 0, 0);
        if (from == to) SendMessageW(box->hwnd, EM_SETSEL, from, to);
    } else if (key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN || key == VK_HOME || key == VK_END) {
        // The read-only box scrolls itself for these; sent, so the window keeps the focus.
        SendMessageW(box->hwnd, WM_KEYDOWN, key, 0);
    }
}

static int LineHeight(HWND box)
{
    HDC dc = GetDC(box);
    HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageW(box, WM_GETFONT, 0, 0));
    TEXTMETRICW metrics;
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    return metrics.tmHeight > 0 ? metrics.tmHeight : 1;
}

bool ControlsPreTranslate(const MSG* native)
{
    ControlHandle c = ControlFromNative(native->hwnd);
    switch (native->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
        if (c && (c->kind == CONTROL_EDIT || c->kind == CONTROL_BUTTON)) {
            // Return and Escape from a focused control belong to the window procedure (OK, Cancel).
            if (native->wParam == VK_RETURN || native->wParam == VK_ESCAPE) {
                QueueKey(native, c);
                return true;
            }
            if (native->wParam == VK_TAB) {
                if (native->message == WM_KEYDOWN) MoveFocus(c, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
                return true;
            }
            return false;
        }
        if (!c && native->message == WM_KEYDOWN) {
            // Not typing: the window's text box takes its scroll and copy keys; the window sees them too.
            if (WindowHandle w = WindowFromNative(native->hwnd))
                for (ControlHandle box : ControlsOf(w))
                    if (IsTextBox(box)) {
                        TextBoxKey(box, native->wParam);
                        break;
                    }
        }
        return false;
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
        RECT client;
        GetClientRect(box->hwnd, &client);
        int lines = TextLinesPerNotch((float)(client.bottom - client.top), (float)LineHeight(box->hwnd));
        int notches = GET_WHEEL_DELTA_WPARAM(native->wParam) / WHEEL_DELTA;
        SendMessageW(box->hwnd, EM_LINESCROLL, 0, (LPARAM)(-notches * lines));
        return true;
    }
    default:
        return false;
    }
}
