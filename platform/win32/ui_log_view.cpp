// ui_log_view.cpp - the read-only text boxes on Windows (the install log box, the NFO viewer's
// text, the log window's): a window class of our own instead of the system's edit control. An
// edit control lays out and measures every line it is given, which Wine's does slowly (about a
// millisecond a line): a release of 10 000 files writes 50 000 lines, and the box cost more than
// the install. Here the text is kept as UTF-8, laid out in rows as it grows (platform/text_rows.h:
// only the new lines), and a repaint draws only the rows in view. Presses on the text belong to
// the window (ui_habits.cpp), so the only selections are the program's (a find, Ctrl+A).
// Lines appended as alerts (failures) are drawn light on a dark red band, every one of them, as
// on Linux. The box answers WM_GETTEXT, WM_GETTEXTLENGTH and EM_GETSEL in UTF-16 as an edit
// control does, for tools that read a window's controls (its style keeps ES_READONLY and
// ES_MULTILINE for them too), and tells such tools where its alerts are: LOG_VIEW_ALERT_COUNT
// answers how many runs of alert text it holds, LOG_VIEW_ALERT (wParam: which) one run as
// from | to << 32, in UTF-16 units.
//
// Thread: user-interface thread only. Each box owns its LogView record (text, rows, alerts,
// selection, scroll position), freed with the window; the advance tables of the fonts used are
// made once and kept for the process, like the fonts themselves.
#include "platform/win32/win32_internal.h"

#include "platform/text_rows.h"
#include "platform/text_scroll.h"
#include "platform/utf16.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const wchar_t* const LOG_VIEW_CLASS = L"KryLogBox";
const UINT LOG_VIEW_ALERT_COUNT = WM_USER + 0x200;
const UINT LOG_VIEW_ALERT = WM_USER + 0x201;
const int LOG_VIEW_MARGIN = 2;   // pixels left of the text

struct LogView {
    std::string         text;          // UTF-8, lines ending in "\r\n"
    TextRows            rows;
    std::vector<size_t> alerts;        // [from, to) byte pairs of text appended as alerts, in order
    size_t              selectFrom = 0, selectTo = 0;   // bytes; from == to: none
    size_t              top = 0;       // the first row in view
    bool                following = true;   // the last row is in view: new text keeps it there
    HFONT               font = nullptr;
    int                 rowHeight = 1;
    TextAdvances        advances;      // the font's widths, pixels (scale 1)
};

struct FontAdvances {
    HFONT              font;
    std::vector<float> widths;
    float              fallback;
    int                rowHeight;
};

std::vector<FontAdvances> AdvanceTables;   // one per font a box has been given

// The widths of the characters U+0000..U+2FFF (Latin, Greek, Cyrillic, punctuation, the box and
// block elements of NFO art); any other character counts as the widest of them, so a row never
// runs past the box.
const FontAdvances& AdvancesFor(HWND hwnd, HFONT font)
{
    for (const FontAdvances& a : AdvanceTables)
        if (a.font == font) return a;
    FontAdvances a;
    a.font = font;
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    std::vector<INT> widths(0x3000, 0);
    if (!GetCharWidth32W(dc, 0, (UINT)widths.size() - 1, widths.data())) std::fill(widths.begin(), widths.end(), 8);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    if (old) SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    a.widths.assign(widths.begin(), widths.end());
    a.widths['\r'] = a.widths['\n'] = 0.0f;   // line ends take no room in a row
    a.fallback = (float)std::max<LONG>(tm.tmMaxCharWidth, 1);
    a.rowHeight = tm.tmHeight > 0 ? (int)tm.tmHeight : 1;
    AdvanceTables.push_back(std::move(a));
    return AdvanceTables.back();
}

LogView* ViewOf(HWND hwnd) { return (LogView*)GetWindowLongPtrW(hwnd, GWLP_USERDATA); }

int ClientWidth(HWND hwnd)
{
    RECT r;
    GetClientRect(hwnd, &r);
    return r.right - r.left;
}

int RowsInView(HWND hwnd, const LogView* v)
{
    RECT r;
    GetClientRect(hwnd, &r);
    int rows = (r.bottom - r.top) / v->rowHeight;
    return rows > 0 ? rows : 1;
}

size_t LastTop(HWND hwnd, const LogView* v)
{
    size_t rows = v->rows.rowStart.size(), shown = (size_t)RowsInView(hwnd, v);
    return rows > shown ? rows - shown : 0;
}

void LayOut(HWND hwnd, LogView* v)
{
    float width = (float)(ClientWidth(hwnd) - 2 * LOG_VIEW_MARGIN);
    LayOutTextRows(&v->rows, v->text.data(), v->text.size(), v->advances, width > 1.0f ? width : 1.0f);
}

void UpdateScrollBar(HWND hwnd, const LogView* v)
{
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = v->rows.rowStart.empty() ? 0 : (int)v->rows.rowStart.size() - 1;
    si.nPage = (UINT)RowsInView(hwnd, v);
    si.nPos = (int)v->top;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

void ScrollTo(HWND hwnd, LogView* v, size_t top)
{
    top = std::min(top, LastTop(hwnd, v));
    v->following = top >= LastTop(hwnd, v);
    if (top == v->top) return;
    v->top = top;
    UpdateScrollBar(hwnd, v);
    InvalidateRect(hwnd, nullptr, FALSE);
}

std::wstring WideOf(const char* text, size_t length)
{
    std::u16string wide;
    Utf8ToUtf16(text, length, &wide);
    return std::wstring(wide.begin(), wide.end());
}

// UTF-16 units of text[0, bytes), as an edit control counts its positions.
size_t UnitsOf(const std::string& text, size_t bytes) { return WideOf(text.data(), std::min(bytes, text.size())).size(); }

void Paint(HWND hwnd, LogView* v)
{
    PAINTSTRUCT ps;
    HDC target = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    int w = client.right, h = client.bottom;
    if (w <= 0 || h <= 0) {
        EndPaint(hwnd, &ps);
        return;
    }
    // Drawn off screen and copied once: no flicker of the background between the rows.
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, w, h);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HBRUSH background = ControlColours(hwnd, dc);   // the skin beneath, white text, transparent
    if (!background) {   // no skin given yet: white on black
        background = (HBRUSH)GetStockObject(BLACK_BRUSH);
        SetTextColor(dc, RGB(255, 255, 255));
    }
    FillRect(dc, &client, background);
    COLORREF ink = GetTextColor(dc);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = v->font ? SelectObject(dc, v->font) : nullptr;

    size_t first = v->top, last = std::min(v->rows.rowStart.size(), first + (size_t)RowsInView(hwnd, v) + 1);
    HBRUSH alertBand = CreateSolidBrush(RGB(150, 0, 0));
    HBRUSH selectionBand = CreateSolidBrush(RGB(40, 90, 200));
    const char* base = v->text.data();
    for (size_t i = first; i < last; i++) {
        int y = (int)(i - first) * v->rowHeight;
        size_t from = v->rows.rowStart[i], to = v->rows.rowEnd[i];
        // The line ends are not drawn.
        while (to > from && (base[to - 1] == '\n' || base[to - 1] == '\r')) to--;
        std::wstring row = WideOf(base + from, to - from);
        COLORREF rowInk = ink;
        if (TextInAlert(v->alerts, from)) {
            RECT band = {0, y, w, y + v->rowHeight};
            FillRect(dc, &band, alertBand);
            rowInk = RGB(255, 240, 210);
        }
        if (v->selectTo > v->selectFrom && v->selectFrom < v->rows.rowEnd[i] && v->selectTo > from) {
            size_t a = std::max(v->selectFrom, from), b = std::min(v->selectTo, (size_t)v->rows.rowEnd[i]);
            SIZE before = {}, through = {};
            std::wstring head = WideOf(base + from, a - from), upTo = WideOf(base + from, b - from);
            GetTextExtentPoint32W(dc, head.c_str(), (int)head.size(), &before);
            GetTextExtentPoint32W(dc, upTo.c_str(), (int)upTo.size(), &through);
            RECT band = {LOG_VIEW_MARGIN + before.cx, y, LOG_VIEW_MARGIN + through.cx + 1, y + v->rowHeight};
            FillRect(dc, &band, selectionBand);
        }
        SetTextColor(dc, rowInk);
        TextOutW(dc, LOG_VIEW_MARGIN, y, row.c_str(), (int)row.size());
    }
    DeleteObject(alertBand);
    DeleteObject(selectionBand);
    if (oldFont) SelectObject(dc, oldFont);
    BitBlt(target, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EndPaint(hwnd, &ps);
}

void Copy(HWND hwnd, const LogView* v)
{
    TextRange range = TextCopyRange(v->selectFrom, v->selectTo, v->text.size());
    std::wstring wide = WideOf(v->text.data() + range.from, range.to - range.from);
    if (!OpenClipboard(hwnd)) return;
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
    if (memory) {
        wchar_t* p = (wchar_t*)GlobalLock(memory);
        std::copy(wide.begin(), wide.end(), p);
        p[wide.size()] = 0;
        GlobalUnlock(memory);
        if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    }
    CloseClipboard();
}

LRESULT CALLBACK LogViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LogView* v = ViewOf(hwnd);
    switch (message) {
    case WM_NCCREATE:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR) new LogView());
        break;
    case WM_NCDESTROY:
        delete v;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    case WM_ERASEBKGND:
        return 1;   // painted whole in WM_PAINT
    case WM_PAINT:
        if (v) {
            Paint(hwnd, v);
            return 0;
        }
        break;
    case WM_SIZE:
        if (v) {
            LayOut(hwnd, v);   // a new width lays out again; a new height changes nothing here
            v->top = v->following ? LastTop(hwnd, v) : std::min(v->top, LastTop(hwnd, v));
            UpdateScrollBar(hwnd, v);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_SETFONT:
        if (v) {
            const FontAdvances& a = AdvancesFor(hwnd, (HFONT)wParam);
            v->font = (HFONT)wParam;
            v->rowHeight = a.rowHeight;
            v->advances.perChar = a.widths.data();
            v->advances.count = a.widths.size();
            v->advances.fallback = a.fallback;
            v->advances.scale = 1.0f;
            LayOut(hwnd, v);
            UpdateScrollBar(hwnd, v);
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_GETFONT:
        return v ? (LRESULT)v->font : 0;
    case WM_SETTEXT:
        if (v) {
            LogViewSetText(hwnd, lParam ? Narrow((const wchar_t*)lParam, wcslen((const wchar_t*)lParam)).c_str() : "");
            return TRUE;
        }
        break;
    case WM_GETTEXTLENGTH:
        return v ? (LRESULT)UnitsOf(v->text, v->text.size()) : 0;
    case WM_GETTEXT:
        if (v && wParam > 0 && lParam) {
            std::wstring wide = WideOf(v->text.data(), v->text.size());
            size_t n = std::min(wide.size(), (size_t)wParam - 1);
            std::copy(wide.begin(), wide.begin() + (long)n, (wchar_t*)lParam);
            ((wchar_t*)lParam)[n] = 0;
            return (LRESULT)n;
        }
        return 0;
    case EM_GETSEL:
        if (v) {
            DWORD from = (DWORD)UnitsOf(v->text, v->selectFrom), to = (DWORD)UnitsOf(v->text, v->selectTo);
            if (wParam) *(DWORD*)wParam = from;
            if (lParam) *(DWORD*)lParam = to;
            return MAKELRESULT(from, to);
        }
        return 0;
    case LOG_VIEW_ALERT_COUNT:
        return v ? (LRESULT)(v->alerts.size() / 2) : 0;
    case LOG_VIEW_ALERT:
        if (v && wParam < v->alerts.size() / 2)
            return (LRESULT)((uint64_t)UnitsOf(v->text, v->alerts[2 * wParam]) |
                             (uint64_t)UnitsOf(v->text, v->alerts[2 * wParam + 1]) << 32);
        return 0;
    case EM_GETFIRSTVISIBLELINE:
        return v ? (LRESULT)v->top : 0;
    case EM_GETLINECOUNT:
        return v ? (LRESULT)std::max<size_t>(v->rows.rowStart.size(), 1) : 1;
    case WM_COPY:
        if (v) Copy(hwnd, v);
        return 0;
    case WM_MOUSEWHEEL:   // the program's own wheel rule reaches the box first; this is for the rest
        if (v) LogViewScroll(hwnd, TEXT_SCROLL_WHEEL, GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
        return 0;
    case WM_VSCROLL:
        if (v) {
            size_t page = (size_t)TextLinesPerPage((float)RowsInView(hwnd, v) * v->rowHeight, (float)v->rowHeight);
            size_t top = v->top;
            switch (LOWORD(wParam)) {
            case SB_LINEUP: top = top > 0 ? top - 1 : 0; break;
            case SB_LINEDOWN: top++; break;
            case SB_PAGEUP: top = top > page ? top - page : 0; break;
            case SB_PAGEDOWN: top += page; break;
            case SB_TOP: top = 0; break;
            case SB_BOTTOM: top = LastTop(hwnd, v); break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION: {
                SCROLLINFO si = {};
                si.cbSize = sizeof si;
                si.fMask = SIF_TRACKPOS;
                GetScrollInfo(hwnd, SB_VERT, &si);
                top = (size_t)std::max(si.nTrackPos, 0);
                break;
            }
            default: break;
            }
            ScrollTo(hwnd, v, top);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

HWND CreateLogView(HWND parent, DWORD style, int x, int y, int width, int height)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = LogViewProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
        wc.lpszClassName = LOG_VIEW_CLASS;
        registered = RegisterClassW(&wc) != 0;
        if (!registered) return nullptr;
    }
    return CreateWindowExW(0, LOG_VIEW_CLASS, L"", style, x, y, width, height, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

bool IsLogView(HWND hwnd) { return hwnd && ViewOf(hwnd) && GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == (LONG_PTR)LogViewProc; }

void LogViewSetText(HWND hwnd, const char* text)
{
    LogView* v = ViewOf(hwnd);
    if (!v) return;
    v->text = text ? text : "";
    v->alerts.clear();
    v->selectFrom = v->selectTo = 0;
    v->top = 0;   // new text is shown from its first line
    ForgetTextRows(&v->rows);
    LayOut(hwnd, v);
    v->following = LastTop(hwnd, v) == 0;
    UpdateScrollBar(hwnd, v);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// A box showing its last row follows the new text; one the user scrolled up stays on the rows
// they are reading.
void LogViewAppend(HWND hwnd, const char* text, bool alert)
{
    LogView* v = ViewOf(hwnd);
    if (!v || !text || !*text) return;
    size_t from = v->text.size();
    v->text += text;
    if (alert) {
        if (!v->alerts.empty() && v->alerts.back() == from) v->alerts.back() = v->text.size();
        else v->alerts.insert(v->alerts.end(), {from, v->text.size()});
    }
    LayOut(hwnd, v);
    if (v->following) v->top = LastTop(hwnd, v);
    UpdateScrollBar(hwnd, v);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void LogViewSelect(HWND hwnd, size_t from, size_t to, bool reveal)
{
    LogView* v = ViewOf(hwnd);
    if (!v) return;
    v->selectFrom = std::min(from, v->text.size());
    v->selectTo = std::min(std::max(to, from), v->text.size());
    if (reveal && !v->rows.rowStart.empty()) {
        // The selection's first row a third of the way down the view.
        size_t row = (size_t)(std::upper_bound(v->rows.rowStart.begin(), v->rows.rowStart.end(), (uint32_t)v->selectFrom) -
                              v->rows.rowStart.begin());
        row = row > 0 ? row - 1 : 0;
        size_t third = (size_t)RowsInView(hwnd, v) / 3;
        v->top = std::min(row > third ? row - third : 0, LastTop(hwnd, v));
        v->following = v->top >= LastTop(hwnd, v);
        UpdateScrollBar(hwnd, v);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

void LogViewSelectAll(HWND hwnd)
{
    if (LogView* v = ViewOf(hwnd)) LogViewSelect(hwnd, 0, v->text.size(), false);
}

void LogViewScroll(HWND hwnd, TextScrollKey key, int notches)
{
    LogView* v = ViewOf(hwnd);
    if (!v) return;
    float line = (float)v->rowHeight, view = (float)RowsInView(hwnd, v) * line;
    float target = TextScrollTarget((float)v->top * line, (float)LastTop(hwnd, v) * line, view, line, key, notches);
    ScrollTo(hwnd, v, (size_t)std::lround(target / line));
}

const std::string* LogViewText(HWND hwnd)
{
    LogView* v = ViewOf(hwnd);
    return v ? &v->text : nullptr;
}
