// ui_window.cpp - the installer's windows on Windows: the "OpenGL" and "AboutBox" window classes,
// the popup scene window (windowed or full screen), the display-mode change, the WGL pixel format
// and rendering context, the window region, the caption drag and the screen-saver block. The two
// window procedures translate native messages into the program's flat PlatformMessage records,
// which PlatformPeekMessage hands to the portable window procedures, exactly as on Linux.
//
// Thread: user-interface thread only. Owns the window records (the scene window and any NFO
// viewers), the message queue and the class registrations.
//
// Index:
//   [SECTION] Window records and the message queue
//   [SECTION] Text conversion
//   [SECTION] Window procedures
//   [SECTION] Classes, screen and display modes
//   [SECTION] Window creation and destruction
//   [SECTION] Device context, pixel format and GL context
//   [SECTION] Messages
//   [SECTION] Shape, drag and screen saver
#include "platform/win32/win32_internal.h"

#include "platform/gl.h"
#include "platform/little_endian.h"

#include <mmsystem.h>

#include <cstring>
#include <deque>
#include <vector>

static const wchar_t* const SceneClassName = L"OpenGL";
static const wchar_t* const ViewerClassName = L"AboutBox";

//-----------------------------------------------------------------------------
// [SECTION] Window records and the message queue
//-----------------------------------------------------------------------------

static std::vector<WindowHandle>   Windows;       // live windows, creation order
static std::deque<PlatformMessage> MessageQueue;  // translated, not yet taken
static std::deque<PlatformMessage> Deferred;      // held back until the loop saw an empty queue
static bool                        Deferring;     // this pump holds back the rest of its messages
static bool                        DownSinceEmpty[256];   // key-downs handed out since the loop last
                                                          // found the queue empty
static WindowHandle                Creating;      // the record whose window CreateWindowEx is making

PlatformMessage MakeMessage(MessageKind kind, WindowHandle window)
{
    PlatformMessage m;
    std::memset(&m, 0, sizeof m);
    m.kind = kind;
    m.window = window;
    return m;
}

// The main loop reads the key state only when the queue is empty, so a key pressed and released
// before it next finds the queue empty (xdotool, a fast typist, a remote desktop) would never be
// seen as down. A key-up whose key-down is still queued or was handed out since the loop last found
// the queue empty, and everything after it, waits until the loop has found the queue empty once.
void QueuePlatformMessage(const PlatformMessage& msg)
{
    if (!Deferring && msg.kind == MSG_KEYUP) {
        if (DownSinceEmpty[msg.key & 0xFF]) Deferring = true;
        for (const PlatformMessage& queued : MessageQueue)
            if (queued.kind == MSG_KEYDOWN && queued.key == msg.key && queued.window == msg.window) Deferring = true;
    }
    if (Deferring) Deferred.push_back(msg);
    else MessageQueue.push_back(msg);
}

static bool IsLive(WindowHandle window)
{
    for (WindowHandle w : Windows)
        if (w == window) return true;
    return false;
}

WindowHandle WindowFromNative(HWND hwnd)
{
    for (WindowHandle w : Windows)
        if (w->hwnd == hwnd) return w;
    return nullptr;
}

// The system destroyed the window (directly, or with its owner): forget it and every message
// still queued for it, so nobody is handed a dead handle.
static void ForgetWindow(WindowHandle window)
{
    ControlsWindowDestroyed(window);
    window->hwnd = nullptr;
    for (size_t i = 0; i < Windows.size(); i++)
        if (Windows[i] == window) {
            Windows.erase(Windows.begin() + (long)i);
            break;
        }
    for (std::deque<PlatformMessage>* queue : {&MessageQueue, &Deferred})
        for (size_t i = 0; i < queue->size();) {
            if ((*queue)[i].window == window) queue->erase(queue->begin() + (long)i);
            else i++;
        }
    delete window;
}

//-----------------------------------------------------------------------------
// [SECTION] Text conversion
//-----------------------------------------------------------------------------

std::wstring Widen(const char* utf8)
{
    if (!utf8 || !*utf8) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), n);
    wide.resize((size_t)n - 1);   // the terminator
    return wide;
}

std::string Narrow(const wchar_t* wide, size_t length)
{
    if (!wide || length == 0) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, (int)length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string s((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, (int)length, s.data(), n, nullptr, nullptr);
    return s;
}

int CopyUtf8(const std::string& text, char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0) return 0;
    size_t n = text.size();
    if (n > (size_t)bufferSize - 1) {
        n = (size_t)bufferSize - 1;
        // Never end on half a character: step back over continuation bytes to a lead byte.
        while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
    }
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return (int)n;
}

//-----------------------------------------------------------------------------
// [SECTION] Window procedures
//-----------------------------------------------------------------------------

static WindowHandle RecordFor(HWND hwnd, UINT message)
{
    WindowHandle w = WindowFromNative(hwnd);
    if (!w && Creating && (message == WM_NCCREATE || message == WM_CREATE || !Creating->hwnd)) {
        // Messages sent inside CreateWindowEx come before it has returned the handle.
        Creating->hwnd = hwnd;
        w = Creating;
    }
    return w;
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

// The pointer moves far more often than anyone looks: one position per turn of the loop is enough.
static void QueueMouseMove(WindowHandle w, int x, int y)
{
    if (!MessageQueue.empty() && MessageQueue.back().kind == MSG_MOUSEMOVE && MessageQueue.back().window == w) {
        MessageQueue.back().x = x;
        MessageQueue.back().y = y;
        return;
    }
    PlatformMessage m = MakeMessage(MSG_MOUSEMOVE, w);
    m.x = x;
    m.y = y;
    QueuePlatformMessage(m);
}

static LRESULT CALLBACK SceneWindowNativeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowHandle w = RecordFor(hwnd, message);
    if (!w) return DefWindowProcW(hwnd, message, wParam, lParam);
    LRESULT result = 0;
    if (CommonMessage(w, hwnd, message, wParam, lParam, &result)) return result;

    switch (message) {
    case WM_ACTIVATE: {
        PlatformMessage m = MakeMessage(MSG_ACTIVATE, w);
        m.minimized = HIWORD(wParam) != 0;
        QueuePlatformMessage(m);
        return 0;
    }
    case WM_SIZE: {
        PlatformMessage m = MakeMessage(MSG_SIZE, w);
        m.width = LOWORD(lParam);
        m.height = HIWORD(lParam);
        QueuePlatformMessage(m);
        return 0;
    }
    case WM_KEYDOWN:
    case WM_KEYUP: {
        PlatformMessage m = MakeMessage(message == WM_KEYDOWN ? MSG_KEYDOWN : MSG_KEYUP, w);
        m.key = (unsigned)(wParam & 0xFF);
        QueuePlatformMessage(m);
        return 0;
    }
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
        QueueMouseMove(w, (short)LOWORD(lParam), (short)HIWORD(lParam));
        break;
    case WM_MOUSELEAVE:
        w->trackingLeave = false;
        QueueMouseMove(w, -1, -1);
        break;
    case WM_ERASEBKGND:
        return 1;   // GL paints every pixel; an erase would only flicker
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

static LRESULT CALLBACK ViewerNativeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowHandle w = RecordFor(hwnd, message);
    if (!w) return DefWindowProcW(hwnd, message, wParam, lParam);
    LRESULT result = 0;
    if (CommonMessage(w, hwnd, message, wParam, lParam, &result)) return result;

    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP: {
        // Return and Escape close a viewer (its procedure decides).
        PlatformMessage m = MakeMessage(message == WM_KEYDOWN ? MSG_KEYDOWN : MSG_KEYUP, w);
        m.key = (unsigned)(wParam & 0xFF);
        QueuePlatformMessage(m);
        return 0;
    }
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
// [SECTION] Classes, screen and display modes
//-----------------------------------------------------------------------------

static HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

bool PlatformRegisterClasses()
{
    // The main loop sleeps between frames when no vertical sync paces it; the default timer
    // tick of about 15.6 ms would stretch a 16.7 ms frame to 31 ms. Kept for the whole process.
    static bool timerFine = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)timerFine;

    WNDCLASSW scene;
    std::memset(&scene, 0, sizeof scene);
    scene.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    scene.lpfnWndProc = SceneWindowNativeProc;
    scene.hInstance = Instance();
    scene.hIcon = LoadIconW(nullptr, (LPCWSTR)IDI_WINLOGO);
    scene.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    scene.lpszClassName = SceneClassName;
    if (!RegisterClassW(&scene)) return false;

    WNDCLASSW viewer;
    std::memset(&viewer, 0, sizeof viewer);
    viewer.style = CS_HREDRAW | CS_VREDRAW;
    viewer.lpfnWndProc = ViewerNativeProc;
    viewer.hInstance = Instance();
    viewer.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    viewer.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    viewer.lpszClassName = ViewerClassName;
    if (!RegisterClassW(&viewer)) {
        UnregisterClassW(SceneClassName, Instance());
        return false;
    }
    return true;
}

bool PlatformUnregisterClasses()
{
    bool ok = UnregisterClassW(SceneClassName, Instance()) != 0;
    UnregisterClassW(ViewerClassName, Instance());   // no message for this one
    return ok;
}

void PlatformScreenSize(int* width, int* height)
{
    *width = GetSystemMetrics(SM_CXSCREEN);
    *height = GetSystemMetrics(SM_CYSCREEN);
}

bool PlatformChangeDisplayMode(int width, int height, int bits)
{
    DEVMODEW mode;
    std::memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmBitsPerPel = (DWORD)bits;
    mode.dmPelsWidth = (DWORD)width;
    mode.dmPelsHeight = (DWORD)height;
    return ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

void PlatformRestoreDisplayMode() { ChangeDisplaySettingsW(nullptr, 0); }

void PlatformShowCursor(bool show)
{
    // The system keeps a display count; bring it to exactly shown (>= 0) or hidden (< 0).
    if (show) {
        while (ShowCursor(TRUE) < 0) {}
    } else {
        while (ShowCursor(FALSE) >= 0) {}
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Window creation and destruction
//-----------------------------------------------------------------------------

static WindowHandle CreateWindowRecord(const wchar_t* className, const char* title, DWORD style, DWORD exStyle,
                                       int x, int y, int width, int height, HWND ownerHwnd)
{
    WindowHandle w = new PlatformWindowRec();
    Windows.push_back(w);
    WindowHandle previous = Creating;
    Creating = w;
    std::wstring wideTitle = Widen(title);
    HWND hwnd = CreateWindowExW(exStyle, className, wideTitle.c_str(), style, x, y, width, height,
                                ownerHwnd, nullptr, Instance(), nullptr);
    Creating = previous;
    if (!hwnd) {
        // WM_NCDESTROY may already have forgotten the record when creation failed half-way.
        if (IsLive(w)) {
            w->hwnd = nullptr;
            ControlsWindowDestroyed(w);
            for (size_t i = 0; i < Windows.size(); i++)
                if (Windows[i] == w) {
                    Windows.erase(Windows.begin() + (long)i);
                    break;
                }
            for (size_t i = 0; i < MessageQueue.size();) {
                if (MessageQueue[i].window == w) MessageQueue.erase(MessageQueue.begin() + (long)i);
                else i++;
            }
            delete w;
        }
        return nullptr;
    }
    w->hwnd = hwnd;
    return w;
}

WindowHandle PlatformCreateWindow(const char* title, int x, int y, int width, int height,
                                  bool fullScreen, int colourBits, int depthBits)
{
    DWORD exStyle = fullScreen ? WS_EX_APPWINDOW : (WS_EX_APPWINDOW | WS_EX_WINDOWEDGE);
    DWORD style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    RECT rect = {0, 0, width, height};
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    WindowHandle w = CreateWindowRecord(SceneClassName, title, style, exStyle, x, y,
                                        rect.right - rect.left, rect.bottom - rect.top, nullptr);
    if (!w) return nullptr;
    w->colourBits = colourBits;
    w->depthBits = depthBits;
    w->fullScreen = fullScreen;
    return w;
}

WindowHandle PlatformCreateViewerWindow(WindowHandle owner, const char* title,
                                        int x, int y, int width, int height)
{
    HWND ownerHwnd = owner && IsLive(owner) ? owner->hwnd : nullptr;
    WindowHandle w = CreateWindowRecord(ViewerClassName, title, WS_POPUP | WS_VISIBLE, 0, x, y, width, height,
                                        ownerHwnd);
    if (!w) return nullptr;
    w->isViewer = true;
    w->owner = owner;
    return w;
}

bool PlatformDestroyWindow(WindowHandle window)
{
    if (!window || !IsLive(window) || !window->hwnd) return false;
    // Owned viewers and child controls go with it (WM_NCDESTROY forgets each record).
    return DestroyWindow(window->hwnd) != 0;
}

void PlatformShowWindow(WindowHandle window)
{
    if (!window || !window->hwnd) return;
    ShowWindow(window->hwnd, SW_SHOW);
    SetForegroundWindow(window->hwnd);
    SetFocus(window->hwnd);
}

void PlatformMinimizeWindow(WindowHandle window)
{
    if (window && window->hwnd) ShowWindow(window->hwnd, SW_MINIMIZE);
}

void PlatformGetClientSize(WindowHandle window, int* width, int* height)
{
    RECT r = {0, 0, 0, 0};
    if (window && window->hwnd) GetClientRect(window->hwnd, &r);
    *width = r.right - r.left;
    *height = r.bottom - r.top;
}

void PlatformGetWindowPosition(WindowHandle window, int* x, int* y)
{
    RECT r = {0, 0, 0, 0};
    if (window && window->hwnd) GetWindowRect(window->hwnd, &r);
    *x = r.left;
    *y = r.top;
}

//-----------------------------------------------------------------------------
// [SECTION] Device context, pixel format and GL context
//-----------------------------------------------------------------------------

bool PlatformGetDeviceContext(WindowHandle window)
{
    if (!window || !window->hwnd) return false;
    window->dc = GetDC(window->hwnd);
    return window->dc != nullptr;
}

static PIXELFORMATDESCRIPTOR PixelFormatRequest(const PlatformWindowRec* window)
{
    PIXELFORMATDESCRIPTOR pfd;
    std::memset(&pfd, 0, sizeof pfd);
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = (BYTE)window->colourBits;
    pfd.cDepthBits = (BYTE)window->depthBits;
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

static int ChosenFormat = 0;   // between the choose and set steps of one window

bool PlatformChoosePixelFormat(WindowHandle window)
{
    if (!window || !window->dc) return false;
    PIXELFORMATDESCRIPTOR pfd = PixelFormatRequest(window);
    ChosenFormat = ChoosePixelFormat(window->dc, &pfd);
    return ChosenFormat != 0;
}

bool PlatformSetPixelFormat(WindowHandle window)
{
    if (!window || !window->dc || ChosenFormat == 0) return false;
    PIXELFORMATDESCRIPTOR pfd = PixelFormatRequest(window);
    return SetPixelFormat(window->dc, ChosenFormat, &pfd) != 0;
}

bool PlatformReleaseDeviceContext(WindowHandle window)
{
    if (!window || !window->hwnd || !window->dc) return false;
    bool ok = ReleaseDC(window->hwnd, window->dc) != 0;
    window->dc = nullptr;
    return ok;
}

GLContextHandle PlatformCreateGLContext(WindowHandle window)
{
    // A caller that skipped the device-context and pixel-format steps (a test harness, a bench)
    // gets them here, as the SDL layer needs no such steps at all.
    if (window && window->hwnd && !window->dc) PlatformGetDeviceContext(window);
    if (window && window->dc && GetPixelFormat(window->dc) == 0) {
        if (!PlatformChoosePixelFormat(window) || !PlatformSetPixelFormat(window)) return nullptr;
    }
    if (!window || !window->dc) return nullptr;
    window->glContext = wglCreateContext(window->dc);
    return window->glContext;
}

bool PlatformMakeCurrent(WindowHandle window, GLContextHandle context)
{
    if (!window || !context) return wglMakeCurrent(nullptr, nullptr) != 0;
    return wglMakeCurrent(window->dc, (HGLRC)context) != 0;
}

bool PlatformDeleteGLContext(GLContextHandle context)
{
    if (!context) return false;
    for (WindowHandle w : Windows)
        if (w->glContext == (HGLRC)context) w->glContext = nullptr;
    return wglDeleteContext((HGLRC)context) != 0;
}

void PlatformSwapBuffers(WindowHandle window)
{
    // The child controls are real windows: the system draws them (the parent clips them out).
    if (window && window->dc) SwapBuffers(window->dc);
}

bool PlatformEnableVsync(WindowHandle window)
{
    if (!window || !window->glContext) return false;
    typedef BOOL(WINAPI * SwapIntervalProc)(int);
    SwapIntervalProc swapInterval = (SwapIntervalProc)(void*)wglGetProcAddress("wglSwapIntervalEXT");
    return swapInterval && swapInterval(1);
}

int PlatformRefreshRate(WindowHandle window)
{
    (void)window;   // one display: the primary
    DEVMODEW mode;
    std::memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return 0;
    // 0 and 1 stand for the hardware's default rate, which the system does not name.
    return mode.dmDisplayFrequency > 1 ? (int)mode.dmDisplayFrequency : 0;
}

// Viewers are ordinary windows that paint on WM_PAINT; nothing to do each turn.
void PlatformPaintOtherWindows(WindowHandle) {}

//-----------------------------------------------------------------------------
// [SECTION] Messages
//-----------------------------------------------------------------------------

static bool QuitPosted = false;
static int  QuitCode = 0;

// The system's own quit message: PlatformPeekMessage turns it into MSG_QUIT once it reaches the
// head of the native queue, after everything posted before it.
void PlatformPostQuit(int code) { PostQuitMessage(code); }

bool PlatformPeekMessage(PlatformMessage* msg)
{
    if (MessageQueue.empty() && !Deferred.empty()) {
        // The loop sees this empty queue once; the held-back messages come on the next call.
        MessageQueue.swap(Deferred);
        Deferring = false;
        std::memset(DownSinceEmpty, 0, sizeof DownSinceEmpty);
        std::memset(msg, 0, sizeof *msg);
        return false;
    }
    // Dispatch native messages one at a time until one of them turned into a message of ours.
    MSG native;
    while (MessageQueue.empty() && PeekMessageW(&native, nullptr, 0, 0, PM_REMOVE)) {
        if (native.message == WM_QUIT) {
            QuitPosted = true;
            QuitCode = (int)native.wParam;
            break;
        }
        if (ControlsPreTranslate(&native)) continue;
        TranslateMessage(&native);
        DispatchMessageW(&native);
    }
    if (!MessageQueue.empty()) {
        *msg = MessageQueue.front();
        MessageQueue.pop_front();
        if (msg->kind == MSG_KEYDOWN) DownSinceEmpty[msg->key & 0xFF] = true;
        return true;
    }
    // The quit message comes after everything already queued, as a posted WM_QUIT does.
    if (QuitPosted) {
        QuitPosted = false;
        *msg = MakeMessage(MSG_QUIT, nullptr);
        msg->quitCode = QuitCode;
        return true;
    }
    std::memset(DownSinceEmpty, 0, sizeof DownSinceEmpty);
    std::memset(msg, 0, sizeof *msg);
    return false;
}

//-----------------------------------------------------------------------------
// [SECTION] Shape, drag and screen saver
//-----------------------------------------------------------------------------

// RGNDATA: header size 32, type 1 (rectangles), count, list bytes, bounds; then count rectangles,
// each left < right and top < bottom. The system does not check the count against the data
// (it reads past the end), so every field is checked here first.
static bool RegionDataIsSound(const unsigned char* data, uint32_t size)
{
    if (!data || size < 32) return false;
    uint32_t headerSize = ReadLe32(data), type = ReadLe32(data + 4), count = ReadLe32(data + 8);
    uint32_t listBytes = ReadLe32(data + 12);
    if (headerSize != 32 || type != 1 || count == 0) return false;
    if (count > (size - 32) / 16) return false;
    if (listBytes != 0 && listBytes != count * 16) return false;
    for (uint32_t i = 0; i < count; i++) {
        const unsigned char* r = data + 32 + 16 * i;
        int32_t left = (int32_t)ReadLe32(r), top = (int32_t)ReadLe32(r + 4);
        int32_t right = (int32_t)ReadLe32(r + 8), bottom = (int32_t)ReadLe32(r + 12);
        if (right <= left || bottom <= top) return false;
        if (left < -32768 || top < -32768 || right > 32767 || bottom > 32767) return false;
    }
    return true;
}

bool PlatformSetWindowRegion(WindowHandle window, const unsigned char* data, uint32_t size)
{
    if (!window || !window->hwnd) return false;
    HRGN region = nullptr;
    if (RegionDataIsSound(data, size)) {
        uint32_t count = ReadLe32(data + 8);
        DWORD bytes = 32 + count * 16;
        // The resource bytes need not be aligned for RGNDATA: build from an aligned copy.
        std::vector<uint32_t> aligned((bytes + 3) / 4);
        std::memcpy(aligned.data(), data, bytes);
        RGNDATA* rgn = (RGNDATA*)aligned.data();
        rgn->rdh.nRgnSize = count * 16;
        region = ExtCreateRegion(nullptr, bytes, rgn);
    }
    // With no region the window stays (or becomes) rectangular. The system owns a region it
    // was given, so it is never deleted here.
    SetWindowRgn(window->hwnd, region, TRUE);
    return region != nullptr;
}

void PlatformBeginWindowDrag(WindowHandle window)
{
    if (!window || !window->hwnd) return;
    // The system's own caption drag: it moves the window with the mouse until the button is up.
    // (The button may already be up when the click was handled late; then nothing moves.)
    if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) return;
    ReleaseCapture();
    SendMessageW(window->hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void PlatformBlockScreenSaver(WindowHandle window, bool block)
{
    if (!window || !IsLive(window)) return;
    window->blockSaver = block;
    // Newer systems start the saver without asking the window; keep the display required too.
    SetThreadExecutionState(block ? (ES_CONTINUOUS | ES_DISPLAY_REQUIRED) : ES_CONTINUOUS);
}
