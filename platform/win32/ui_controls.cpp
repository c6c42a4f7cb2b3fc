// ui_controls.cpp - child controls on Windows: the system's own "edit" and "button" controls,
// wide (UTF-16) so any text the user types shows and comes back unchanged, and the read-only text
// boxes (install log box, NFO and log windows), windows of our own (ui_log_view.cpp). The log box
// paints the skin beneath it as its background, the other text boxes are white on black; they take
// their colours from ControlColours, as the parent's WM_CTLCOLOR* answers do.
//
// Thread: user-interface thread only. Owns the control records, the two control fonts (made once,
// kept for the whole process like the system's own fonts) and each log box's background brush.
//
// Index:
//   [SECTION] Records
//   [SECTION] Fonts
//   [SECTION] Creating and destroying controls
//   [SECTION] Text
//   [SECTION] Background and colours
#include "platform/win32/win32_internal.h"

#include "platform/dib_image.h"

#include <cstring>
#include <vector>

//-----------------------------------------------------------------------------
// [SECTION] Records
//-----------------------------------------------------------------------------

static std::vector<ControlHandle> Controls;   // live controls, creation order

ControlHandle ControlFromNative(HWND hwnd)
{
    for (ControlHandle c : Controls)
        if (c->hwnd == hwnd) return c;
    return nullptr;
}

static bool IsLive(ControlHandle control)
{
    for (ControlHandle c : Controls)
        if (c == control) return true;
    return false;
}

static void FreeRecord(ControlHandle c)
{
    if (c->status && IsWindow(c->status)) DestroyWindow(c->status);
    if (c->background) DeleteObject(c->background);
    if (c->backgroundBits) DeleteObject(c->backgroundBits);
    delete c;
}

//-----------------------------------------------------------------------------
// [SECTION] Fonts
//-----------------------------------------------------------------------------

// By name and by kind: where the face is missing, the system gives one of the same kind.
static HFONT MakeFont(int height, const char* face)
{
    std::wstring wideFace = Widen(face);
    return CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, PitchAndFamilyFor(face), wideFace.c_str());
}

// FONT_SYSTEM is the control's own default (no font set); the others are made on first use.
HFONT ControlFontFor(ControlFont font)
{
    static HFONT child = nullptr;
    static HFONT terminal = nullptr;
    switch (font) {
    case FONT_CHILD:
        if (!child) child = MakeFont(15, "Courier New");
        return child;
    case FONT_TERMINAL:
        if (!terminal) terminal = MakeFont(13, "Terminal");
        return terminal;
    default:
        return nullptr;
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Creating and destroying controls
//-----------------------------------------------------------------------------

ControlHandle PlatformCreateControl(WindowHandle parent, ControlKind kind, const char* text,
                                    int x, int y, int width, int height, ControlFont font)
{
    if (!parent || !parent->hwnd) return nullptr;
    const wchar_t* className = L"EDIT";
    DWORD style = WS_CHILD | WS_VISIBLE;
    switch (kind) {
    case CONTROL_EDIT:
        // Scrolls sideways as the user types: a path longer than the field is taken whole rather
        // than refused at the field's right edge.
        style |= ES_AUTOHSCROLL;
        break;
    case CONTROL_BUTTON:
        className = L"BUTTON";
        style |= BS_PUSHBUTTON;
        break;
    case CONTROL_LOG_BOX:
    case CONTROL_TEXT_VIEW:
        // A window of our own; the edit control's style bits say what it is to tools that read a
        // window's controls.
        style |= WS_VSCROLL | ES_READONLY | ES_MULTILINE;   // 0x50200804
        break;
    }
    std::wstring wide = Widen(text);
    // The read-only text boxes are windows of our own (ui_log_view.cpp): the edit control's cost
    // grows with every line a big install appends.
    const bool textBox = kind == CONTROL_LOG_BOX || kind == CONTROL_TEXT_VIEW;
    HWND hwnd = textBox ? CreateLogView(parent->hwnd, style, x, y, width, height)
                        : CreateWindowExW(0, className, wide.c_str(), style, x, y, width, height, parent->hwnd,
                                          nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) return nullptr;
    if (textBox) LogViewSetText(hwnd, text);

    ControlHandle c = new PlatformControlRec();
    c->hwnd = hwnd;
    c->parent = parent;
    c->kind = kind;
    c->x = x;
    c->y = y;
    c->width = width;
    c->height = height;
    c->font = ControlFontFor(font);
    Controls.push_back(c);

    if (c->font) SendMessageW(hwnd, WM_SETFONT, (WPARAM)c->font, TRUE);
    PlaceControlInView(c);   // a scaled window (640 x 480) shows it over its spot of the skin
    if (kind == CONTROL_EDIT || kind == CONTROL_BUTTON)
        SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) | WS_TABSTOP);
    if (kind == CONTROL_EDIT) {
        // No length limit but memory: a long typed path stays whole.
        SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
    }
    if (kind == CONTROL_EDIT) {
        // Ready for typing: the whole default text selected, so typing replaces it.
        SetFocus(hwnd);
        SendMessageW(hwnd, EM_SETSEL, 0, -1);
    }
    return c;
}

void PlatformDestroyControl(ControlHandle control)
{
    if (!control || !IsLive(control)) return;
    for (size_t i = 0; i < Controls.size(); i++)
        if (Controls[i] == control) {
            Controls.erase(Controls.begin() + (long)i);
            break;
        }
    HWND hwnd = control->hwnd;
    HWND parent = control->parent && control->parent->hwnd ? control->parent->hwnd : nullptr;
    bool hadFocus = GetFocus() == hwnd;
    DestroyWindow(hwnd);
    // Keys go back to the window, as they did before the field took them.
    if (hadFocus && parent) SetFocus(parent);
    FreeRecord(control);
}

void ControlsWindowDestroyed(WindowHandle window)
{
    for (size_t i = 0; i < Controls.size();) {
        if (Controls[i]->parent == window) {
            FreeRecord(Controls[i]);   // the native control died with its parent
            Controls.erase(Controls.begin() + (long)i);
        } else {
            i++;
        }
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Text
//-----------------------------------------------------------------------------

void PlatformSetControlText(ControlHandle control, const char* text)
{
    if (!control || !IsLive(control)) return;
    if (IsLogView(control->hwnd)) {
        LogViewSetText(control->hwnd, text);   // shown from its first line
        return;
    }
    std::wstring wide = Widen(text);
    SetWindowTextW(control->hwnd, wide.c_str());
}

// The text boxes are windows of our own (ui_log_view.cpp): appending costs the new lines only, and
// every alert is drawn on its red band.
void PlatformAppendControlText(ControlHandle control, const char* text)
{
    if (control && IsLive(control) && IsLogView(control->hwnd)) LogViewAppend(control->hwnd, text, false);
}

void PlatformAppendControlAlert(ControlHandle control, const char* text)
{
    if (control && IsLive(control) && IsLogView(control->hwnd)) LogViewAppend(control->hwnd, text, true);
}

void PlatformSelectControlText(ControlHandle control, size_t from, size_t to)
{
    if (control && IsLive(control) && IsLogView(control->hwnd)) LogViewSelect(control->hwnd, from, to, true);
}

void PlatformMoveControl(ControlHandle control, int x, int y, int width, int height)
{
    if (!control || !IsLive(control)) return;
    control->x = x;
    control->y = y;
    control->width = width;
    control->height = height;
    MoveWindow(control->hwnd, x, y, width, height, TRUE);
    PlaceControlInView(control);   // a window with a view puts it over its spot of the view
}

// Moves or resizes a control without copying its old pixels (see PlatformAppendControlText).
static void PlaceControl(HWND hwnd, int x, int y, int width, int height)
{
    SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}

// The strip's height: two lines of the box's font and a little air.
static int StatusStripHeight(ControlHandle c)
{
    HDC dc = GetDC(c->hwnd);
    HGDIOBJ old = c->font ? SelectObject(dc, c->font) : nullptr;
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    if (old) SelectObject(dc, old);
    ReleaseDC(c->hwnd, dc);
    return 2 * (int)tm.tmHeight + 4;
}

void PlatformSetControlStatus(ControlHandle control, const char* text, int permille)
{
    if (!control || !IsLive(control) || control->kind != CONTROL_LOG_BOX) return;
    if (!text) {
        if (control->status) {
            DestroyWindow(control->status);
            control->status = nullptr;
            PlaceControl(control->hwnd, control->x, control->y, control->width, control->height);
        }
        return;
    }
    std::wstring wide = Widen(text);
    int clamped = permille < 0 ? 0 : permille > 1000 ? 1000 : permille;
    bool changed = wide != control->statusText || clamped != control->statusPermille;
    control->statusText = wide;
    control->statusPermille = clamped;
    if (!control->status) {
        int strip = StatusStripHeight(control);
        if (strip > control->height / 2) strip = control->height / 2;
        // An owner-drawn static under the shortened text area: the bar and both lines are painted
        // by ControlsDrawItem, so the first line can lie over the bar.
        control->status = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW,
                                          control->x, control->y + control->height - strip, control->width, strip,
                                          control->parent->hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
        PlaceControl(control->hwnd, control->x, control->y, control->width, control->height - strip);
    }
    if (control->status && changed) InvalidateRect(control->status, nullptr, FALSE);
}

// A line too wide for the strip loses its start, not its end: the end of a path says most.
static std::wstring FitFromEnd(HDC dc, const std::wstring& line, int width)
{
    SIZE size;
    GetTextExtentPoint32W(dc, line.c_str(), (int)line.size(), &size);
    if (size.cx <= width) return line;
    for (size_t cut = 1; cut < line.size(); cut++) {
        std::wstring shorter = L"..." + line.substr(cut);
        GetTextExtentPoint32W(dc, shorter.c_str(), (int)shorter.size(), &size);
        if (size.cx <= width) return shorter;
    }
    return L"...";
}

bool ControlsDrawItem(const DRAWITEMSTRUCT* item)
{
    ControlHandle c = nullptr;
    for (ControlHandle candidate : Controls)
        if (candidate->status && candidate->status == item->hwndItem) c = candidate;
    if (!c) return false;
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    int lineHeight = (r.bottom - r.top) / 2;
    FillRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
    RECT bar = {r.left, r.top, r.left + (int)((long long)(r.right - r.left) * c->statusPermille / 1000), r.top + lineHeight};
    HBRUSH fill = CreateSolidBrush(RGB(40, 90, 170));
    FillRect(dc, &bar, fill);
    DeleteObject(fill);
    HGDIOBJ old = c->font ? SelectObject(dc, c->font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    size_t split = c->statusText.find(L'\n');
    std::wstring lines[2] = {c->statusText.substr(0, split),
                             split == std::wstring::npos ? std::wstring() : c->statusText.substr(split + 1)};
    for (int i = 0; i < 2; i++) {
        std::wstring shown = FitFromEnd(dc, lines[i], r.right - r.left - 4);
        TextOutW(dc, r.left + 2, r.top + i * lineHeight + 1, shown.c_str(), (int)shown.size());
    }
    if (old) SelectObject(dc, old);
    return true;
}

int PlatformGetControlText(ControlHandle control, char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0) return 0;
    buffer[0] = 0;
    if (!control || !IsLive(control)) return 0;
    if (const std::string* text = LogViewText(control->hwnd)) return CopyUtf8(*text, buffer, bufferSize);
    int length = GetWindowTextLengthW(control->hwnd);
    std::wstring wide((size_t)length + 1, L'\0');
    int got = GetWindowTextW(control->hwnd, wide.data(), length + 1);
    if (got < 0) got = 0;
    return CopyUtf8(Narrow(wide.c_str(), (size_t)got), buffer, bufferSize);
}

//-----------------------------------------------------------------------------
// [SECTION] Background and colours
//-----------------------------------------------------------------------------

// The log box's text area shows exactly the skin beneath it. It is kept as a pattern brush
// aligned with the control's origin: the box then repaints its background whole on every
// scroll, where a transparent box drawn over a one-time copy would smear old lines.
void PlatformSetControlBackground(ControlHandle control, const unsigned char* dib, uint32_t dibSize,
                                  int sourceX, int sourceY)
{
    DibImage image;
    if (!control || !IsLive(control) || !ReadDib(dib, dibSize, &image, nullptr)) return;

    RECT client;
    GetClientRect(control->hwnd, &client);   // the text area: the scroll bar is outside it
    int w = client.right - client.left, h = client.bottom - client.top;
    if (w <= 0 || h <= 0) return;

    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;   // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!bitmap || !pixels) {
        if (bitmap) DeleteObject(bitmap);
        return;
    }
    uint32_t outStride = ((uint32_t)w * 3 + 3) & ~3u;
    unsigned char* out = (unsigned char*)pixels;
    std::memset(out, 0, (size_t)outStride * (size_t)h);
    DibCopyRect(image, sourceX, sourceY, w, h, out, outStride, true);
    GdiFlush();
    HBRUSH brush = CreatePatternBrush(bitmap);
    if (!brush) {
        DeleteObject(bitmap);
        return;
    }
    if (control->background) DeleteObject(control->background);
    if (control->backgroundBits) DeleteObject(control->backgroundBits);
    control->background = brush;
    control->backgroundBits = bitmap;
    InvalidateRect(control->hwnd, nullptr, TRUE);
}

HBRUSH ControlColours(HWND hwnd, HDC dc)
{
    ControlHandle c = ControlFromNative(hwnd);
    if (!c) return nullptr;
    switch (c->kind) {
    case CONTROL_LOG_BOX:
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        return c->background ? c->background : (HBRUSH)GetStockObject(NULL_BRUSH);
    case CONTROL_TEXT_VIEW:
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        return (HBRUSH)GetStockObject(BLACK_BRUSH);
    default:
        return nullptr;
    }
}
