// wine_probe.cpp - a test helper for the Windows build, run under Wine beside the installer: it
// lists the child controls of every top-level window with a given title, one line each, as the
// installer's own process sees them (class, style, rectangle in the parent's client area, text).
// Under Wine the child controls over the GL scene are not drawn, so the GUI journey checks what
// they hold and do through this list instead of by their pixels.
//
//   wine_probe.exe TITLE
//
// Output lines: "window <hwnd> <x>,<y> <w>x<h>" for each window of that title, then per child
// "child <class> <style hex> <x>,<y> <w>x<h> <text>" with the text in UTF-8 and CR, LF and
// backslash written as \r, \n and \\; after an edit control or the installer's log box (class
// KryLogBox), "selection <from> <to>": its selection in UTF-16 units (EM_GETSEL's packed answer, so
// within the first 65535); after a log box also "alerts <from> <to> ...": the runs of text it
// shows as failures, in UTF-16 units. Exit code 0 when a window was found, 1 otherwise.
//
// Single-threaded; reads the texts with WM_GETTEXT (which the system carries across processes).
#include <windows.h>

#include <cstdio>
#include <string>

static std::string Utf8(const std::wstring& wide)
{
    if (wide.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), (int)wide.size(), nullptr, 0, nullptr, nullptr);
    std::string s((size_t)(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), (int)wide.size(), s.data(), n, nullptr, nullptr);
    return s;
}

static std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

static std::wstring TextOf(HWND hwnd)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return L"";
    std::wstring text((size_t)length + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, (WPARAM)length + 1, (LPARAM)text.data(), SMTO_ABORTIFHUNG, 5000, &got))
        return L"";
    text.resize((size_t)got);
    return text;
}

static BOOL CALLBACK ListChild(HWND child, LPARAM parentValue)
{
    HWND parent = (HWND)parentValue;
    if (GetParent(child) != parent) return TRUE;   // direct children only
    wchar_t className[64] = L"";
    GetClassNameW(child, className, 64);
    RECT r;
    GetWindowRect(child, &r);
    POINT origin = {r.left, r.top};
    ScreenToClient(parent, &origin);
    std::printf("child %s %08lx %ld,%ld %ldx%ld %s\n", Utf8(className).c_str(),
                (unsigned long)GetWindowLongW(child, GWL_STYLE), origin.x, origin.y, r.right - r.left,
                r.bottom - r.top, Escaped(Utf8(TextOf(child))).c_str());
    DWORD_PTR selection = 0;
    bool logBox = lstrcmpiW(className, L"KryLogBox") == 0;
    if ((lstrcmpiW(className, L"Edit") == 0 || logBox) &&
        SendMessageTimeoutW(child, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, 5000, &selection))
        std::printf("selection %u %u\n", (unsigned)LOWORD(selection), (unsigned)HIWORD(selection));
    DWORD_PTR alerts = 0;
    if (logBox && SendMessageTimeoutW(child, WM_USER + 0x200, 0, 0, SMTO_ABORTIFHUNG, 5000, &alerts)) {
        std::printf("alerts");
        for (DWORD_PTR i = 0; i < alerts; i++) {
            DWORD_PTR run = 0;
            SendMessageTimeoutW(child, WM_USER + 0x201, i, 0, SMTO_ABORTIFHUNG, 5000, &run);
            std::printf(" %u %u", (unsigned)(run & 0xFFFFFFFFu), (unsigned)(run >> 32));
        }
        std::printf("\n");
    }
    return TRUE;
}

struct Search {
    std::wstring title;
    int found;
};

static BOOL CALLBACK ListWindow(HWND hwnd, LPARAM searchValue)
{
    Search* search = (Search*)searchValue;
    wchar_t title[256] = L"";
    GetWindowTextW(hwnd, title, 256);
    if (search->title != title || !IsWindowVisible(hwnd)) return TRUE;
    RECT r;
    GetWindowRect(hwnd, &r);
    std::printf("window %p %ld,%ld %ldx%ld\n", (void*)hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top);
    EnumChildWindows(hwnd, ListChild, (LPARAM)hwnd);
    search->found++;
    return TRUE;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: wine_probe TITLE\n");
        return 2;
    }
    Search search{argv[1], 0};
    EnumWindows(ListWindow, (LPARAM)&search);
    std::fflush(stdout);
    return search.found > 0 ? 0 : 1;
}
