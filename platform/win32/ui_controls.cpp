// ui_controls.cpp - child controls on Windows: the system's own "edit" and "button" controls,
// wide (UTF-16) so any text the user types or a file holds shows and comes back unchanged. The
// read-only log box paints the skin beneath it as its background, the NFO text box is white on
// black; both answer the parent's WM_CTLCOLORSTATIC / WM_CTLCOLOREDIT through ControlColours.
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
    if (c->background) DeleteObject(c->background);
    if (c->backgroundBits) DeleteObject(c->backgroundBits);
    delete c;
}

//-----------------------------------------------------------------------------
// [SECTION] Fonts
//-----------------------------------------------------------------------------

static HFONT MakeFont(int height, const wchar_t* face)
{
    return CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

// FONT_SYSTEM is the control's own default (no font set); the others are made on first use.
static HFONT FontFor(ControlFont font)
{
    static HFONT child = nullptr;
    static HFONT terminal = nullptr;
    switch (font) {
    case FONT_CHILD:
        if (!child) child = MakeFont(15, L"Courier New");
        return child;
    case FONT_TERMINAL:
        if (!terminal) terminal = MakeFont(13, L"Terminal");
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
        style |= WS_VSCROLL | ES_READONLY | ES_MULTILINE;   // 0x50200804
        break;
    }
    std::wstring wide = Widen(text);
    HWND hwnd = CreateWindowExW(0, className, wide.c_str(), style, x, y, width, height, parent->hwnd, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) return nullptr;

    ControlHandle c = new PlatformControlRec();
    c->hwnd = hwnd;
    c->parent = parent;
    c->kind = kind;
    Controls.push_back(c);

    if (HFONT f = FontFor(font)) SendMessageW(hwnd, WM_SETFONT, (WPARAM)f, TRUE);
    if (kind != CONTROL_BUTTON) {
        // No length limit but memory: a long typed path, a big NFO or install log stay whole.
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
    std::wstring wide = Widen(text);
    SetWindowTextW(control->hwnd, wide.c_str());
    if (control->kind == CONTROL_LOG_BOX || control->kind == CONTROL_TEXT_VIEW) {
        // New text is shown from its first line.
        SendMessageW(control->hwnd, EM_SETSEL, 0, 0);
        SendMessageW(control->hwnd, EM_SCROLLCARET, 0, 0);
    }
}

int PlatformGetControlText(ControlHandle control, char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0) return 0;
    buffer[0] = 0;
    if (!control || !IsLive(control)) return 0;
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
    for (int row = 0; row < h; row++) {
        int sy = sourceY + row;
        if (sy < 0 || sy >= image.height) continue;
        for (int col = 0; col < w; col++) {
            int sx = sourceX + col;
            if (sx < 0 || sx >= image.width) continue;
            DibColour c = DibPixel(image, sx, sy);
            unsigned char* px = out + (size_t)row * outStride + (size_t)col * 3;
            px[0] = c.b;
            px[1] = c.g;
            px[2] = c.r;
        }
    }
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
