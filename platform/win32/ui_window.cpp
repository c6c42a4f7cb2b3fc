// ui_window.cpp - the installer's windows on Windows: the "OpenGL" and "AboutBox" window classes,
// the popup scene window (windowed or full screen), the display-mode change, the WGL pixel format
// and rendering context, the window region, the caption drag and the screen-saver block. What the
// system tells the windows reaches the program as messages (ui_messages.cpp).
//
// Thread: user-interface thread only. Owns the window records (the scene window and any NFO
// viewers) and the class registrations.
//
// Index:
//   [SECTION] Window records
//   [SECTION] Classes, screen and display modes
//   [SECTION] Window creation and destruction
//   [SECTION] Device context, pixel format and GL context
//   [SECTION] Shape, drag and screen saver
#include "platform/win32/win32_internal.h"

#include "platform/gl.h"
#include "platform/region_data.h"

#include <mmsystem.h>

#include <cstring>
#include <vector>

static const wchar_t* const SceneClassName = L"OpenGL";
static const wchar_t* const ViewerClassName = L"AboutBox";

//-----------------------------------------------------------------------------
// [SECTION] Window records
//-----------------------------------------------------------------------------

static std::vector<WindowHandle> Windows;    // live windows, creation order
static WindowHandle              Creating;   // the record whose window CreateWindowEx is making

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

WindowHandle RecordForNative(HWND hwnd, UINT message)
{
    WindowHandle w = WindowFromNative(hwnd);
    if (!w && Creating && (message == WM_NCCREATE || message == WM_CREATE || !Creating->hwnd)) {
        // Messages sent inside CreateWindowEx come before it has returned the handle.
        Creating->hwnd = hwnd;
        w = Creating;
    }
    return w;
}

void ForgetWindow(WindowHandle window)
{
    ControlsWindowDestroyed(window);
    window->hwnd = nullptr;
    for (size_t i = 0; i < Windows.size(); i++)
        if (Windows[i] == window) {
            Windows.erase(Windows.begin() + (long)i);
            break;
        }
    PurgeQueuedMessages(window);
    delete window;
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
        if (IsLive(w)) ForgetWindow(w);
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

WindowHandle PlatformCreateTextWindow(WindowHandle owner, const char* title,
                                      int x, int y, int width, int height)
{
    HWND ownerHwnd = owner && IsLive(owner) ? owner->hwnd : nullptr;
    DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE;
    RECT rect = {0, 0, width, height};
    AdjustWindowRectEx(&rect, style, FALSE, 0);
    WindowHandle w = CreateWindowRecord(ViewerClassName, title, style, 0, x + rect.left, y + rect.top,
                                        rect.right - rect.left, rect.bottom - rect.top, ownerHwnd);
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
// [SECTION] Shape, drag and screen saver
//-----------------------------------------------------------------------------

bool PlatformSetWindowRegion(WindowHandle window, const unsigned char* data, uint32_t size)
{
    if (!window || !window->hwnd) return false;
    HRGN region = nullptr;
    RegionData checked;
    // The system does not check the count against the data (it reads past the end): checked first.
    if (ReadRegionData(data, size, &checked, nullptr)) {
        // The resource bytes need not be aligned for RGNDATA: build from an aligned copy.
        std::vector<uint32_t> aligned((checked.bytes + 3) / 4);
        std::memcpy(aligned.data(), data, checked.bytes);
        RGNDATA* rgn = (RGNDATA*)aligned.data();
        rgn->rdh.nRgnSize = checked.count * 16;
        region = ExtCreateRegion(nullptr, checked.bytes, rgn);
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
