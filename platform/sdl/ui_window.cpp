// ui_window.cpp - Linux windows for the installer: SDL2 video stands in for window classes, popup
// windows, display modes and WGL contexts; X11 (XShape, _NET_WM_MOVERESIZE) gives the shaped window
// and the drag. What happens in the windows reaches the program as messages (ui_messages.cpp).
//
// Thread: user-interface thread only. Owns the window records (at most a handful: the scene window
// and any NFO viewers) and the stored display mode.
//
// Index:
//   [SECTION] Window records
//   [SECTION] Classes, screen and display modes
//   [SECTION] Window creation and destruction
//   [SECTION] GL contexts and presentation
//   [SECTION] Shape, drag and screen saver
#include "platform/sdl/sdl_internal.h"

#include "platform/gl.h"
#include "platform/message_queue.h"
#include "platform/region_data.h"
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <cstdio>
#include <cstring>
#include <vector>

//-----------------------------------------------------------------------------
// [SECTION] Window records
//-----------------------------------------------------------------------------

static std::vector<WindowHandle> Windows;   // live windows, creation order

WindowHandle FindWindowBySdlId(uint32_t id)
{
    for (WindowHandle w : Windows)
        if (w->sdlWindow && w->sdlId == id) return w;
    return nullptr;
}

int LiveWindowCount() { return (int)Windows.size(); }
WindowHandle LiveWindow(int index) { return Windows[(size_t)index]; }

static bool IsLive(WindowHandle window)
{
    for (WindowHandle w : Windows)
        if (w == window) return true;
    return false;
}

//-----------------------------------------------------------------------------
// [SECTION] Classes, screen and display modes
//-----------------------------------------------------------------------------

static int  ClassRegistrations = 0;   // registrations minus unregistrations
static bool ModeChanged = false;      // a full-screen mode is in force
static SDL_DisplayMode ChangedMode;   // the mode the full-screen window uses

bool PlatformRegisterClasses()
{
    if (ClassRegistrations == 0) {
        // The window procedures decide what a close means; a signal still asks for an orderly end.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // A full-screen window stays up while a dialog of ours (the folder chooser, a message
        // box) has the focus; minimised, it would leave the user on the desktop mode.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "kry-installer: video initialisation failed: %s\n", SDL_GetError());
            return false;
        }
    }
    ClassRegistrations++;
    return true;
}

bool PlatformUnregisterClasses()
{
    if (ClassRegistrations <= 0) return false;
    // Video stays up between an unregister and the next register of an F1 switch; it is shut down
    // only when no window is left at the very end.
    ClassRegistrations--;
    return true;
}

void PlatformScreenSize(int* width, int* height)
{
    if (ModeChanged) {
        *width = ChangedMode.w;
        *height = ChangedMode.h;
        return;
    }
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
    } else {
        *width = 0;
        *height = 0;
    }
}

bool PlatformChangeDisplayMode(int width, int height, int bits)
{
    (void)bits;   // X servers run at one depth; the request is for the size
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; i++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
        if (mode.w == width && mode.h == height) {
            ChangedMode = mode;
            ModeChanged = true;
            return true;
        }
    }
    return false;
}

void PlatformRestoreDisplayMode()
{
    if (!ModeChanged) return;
    ModeChanged = false;
    // Leaving full screen on the window puts the desktop mode back.
    for (WindowHandle w : Windows)
        if (w->fullScreen && w->sdlWindow) SDL_SetWindowFullscreen(w->sdlWindow, 0);
}

void PlatformShowCursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

//-----------------------------------------------------------------------------
// [SECTION] Window creation and destruction
//-----------------------------------------------------------------------------

static void SetGLAttributes(int colourBits, int depthBits)
{
    // Minimums, as a pixel-format request: the server gives at least this much.
    int channel = colourBits >= 24 ? 8 : 5;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
}

static WindowHandle CreateWindowRecord(const char* title, int x, int y, int width, int height,
                                       bool fullScreen, bool viewer, WindowHandle owner, bool framed = false)
{
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN |
                   (framed ? (Uint32)SDL_WINDOW_RESIZABLE : (Uint32)SDL_WINDOW_BORDERLESS);
    if (fullScreen) flags |= SDL_WINDOW_FULLSCREEN;
    SDL_Window* sdl = SDL_CreateWindow(title, x, y, width, height, flags);
    if (!sdl) {
        std::fprintf(stderr, "kry-installer: window creation failed: %s\n", SDL_GetError());
        return nullptr;
    }
    if (fullScreen && ModeChanged) SDL_SetWindowDisplayMode(sdl, &ChangedMode);

    WindowHandle w = new PlatformWindowRec();
    w->sdlWindow = sdl;
    w->sdlId = SDL_GetWindowID(sdl);
    w->isViewer = viewer;
    w->owner = owner;
    w->fullScreen = fullScreen;
    w->redrawFrames = 3;
    Windows.push_back(w);
    QueuePlatformMessage(MakeMessage(MSG_CREATE, w));
    return w;
}

WindowHandle PlatformCreateWindow(const char* title, int x, int y, int width, int height,
                                  bool fullScreen, int colourBits, int depthBits)
{
    SetGLAttributes(colourBits, depthBits);
    return CreateWindowRecord(title, x, y, width, height, fullScreen, false, nullptr);
}

void MarkWindowChanged(WindowHandle window)
{
    if (window) window->redrawFrames = 3;
}

static WindowHandle CreateViewer(WindowHandle owner, const char* title, int x, int y, int width, int height,
                                 bool framed)
{
    SetGLAttributes(24, 16);
    // A viewer gets its own context; share nothing with the scene's (fonts are per GUI context).
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    SDL_Window* current = SDL_GL_GetCurrentWindow();
    SDL_GLContext currentContext = SDL_GL_GetCurrentContext();

    WindowHandle w = CreateWindowRecord(title, x, y, width, height, false, true, owner, framed);
    if (!w) return nullptr;
    w->glContext = SDL_GL_CreateContext(w->sdlWindow);
    if (!w->glContext) {
        PlatformDestroyWindow(w);
        return nullptr;
    }
    SDL_Window* ownerSdl = owner ? owner->sdlWindow : nullptr;
    if (ownerSdl) SDL_SetWindowModalFor(w->sdlWindow, ownerSdl);   // transient: stays above its owner
    SDL_ShowWindow(w->sdlWindow);
    SDL_RaiseWindow(w->sdlWindow);
    if (current) SDL_GL_MakeCurrent(current, currentContext);
    return w;
}

WindowHandle PlatformCreateViewerWindow(WindowHandle owner, const char* title,
                                        int x, int y, int width, int height)
{
    return CreateViewer(owner, title, x, y, width, height, false);
}

WindowHandle PlatformCreateTextWindow(WindowHandle owner, const char* title,
                                      int x, int y, int width, int height)
{
    WindowHandle w = CreateViewer(owner, title, x, y, width, height, true);
    if (w) SDL_SetWindowMinimumSize(w->sdlWindow, 200, 120);
    return w;
}

bool PlatformDestroyWindow(WindowHandle window)
{
    if (!window || !IsLive(window)) return false;
    // Owned viewers go with their owner, as owned windows do on Windows.
    for (size_t i = 0; i < Windows.size();) {
        WindowHandle w = Windows[i];
        if (w->owner == window) {
            PlatformDestroyWindow(w);
            i = 0;
        } else {
            i++;
        }
    }
    if (window->isViewer && window->glContext) {
        // The viewer's GUI textures live in its own context: free them there. Freed in whatever
        // context is current, their names would delete the scene's textures of the same names.
        SDL_Window* current = SDL_GL_GetCurrentWindow();
        SDL_GLContext currentContext = SDL_GL_GetCurrentContext();
        SDL_GL_MakeCurrent(window->sdlWindow, (SDL_GLContext)window->glContext);
        ControlsWindowDestroyed(window);
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext((SDL_GLContext)window->glContext);
        window->glContext = nullptr;
        if (current && current != window->sdlWindow) SDL_GL_MakeCurrent(current, currentContext);
    } else {
        ControlsWindowDestroyed(window);
    }
    SDL_DestroyWindow(window->sdlWindow);
    window->sdlWindow = nullptr;
    for (size_t i = 0; i < Windows.size(); i++)
        if (Windows[i] == window) {
            Windows.erase(Windows.begin() + (long)i);
            break;
        }
    // Messages still queued for it are dropped: nobody may see a dead handle.
    PurgeQueuedMessages(window);
    delete window;
    return true;
}

bool PlatformGetDeviceContext(WindowHandle window) { return window && window->sdlWindow; }

bool PlatformChoosePixelFormat(WindowHandle window)
{
    return window && (SDL_GetWindowFlags(window->sdlWindow) & SDL_WINDOW_OPENGL) != 0;
}

bool PlatformSetPixelFormat(WindowHandle window) { return PlatformChoosePixelFormat(window); }

bool PlatformReleaseDeviceContext(WindowHandle window) { return window && window->sdlWindow; }

void PlatformShowWindow(WindowHandle window)
{
    SDL_ShowWindow(window->sdlWindow);
    SDL_RaiseWindow(window->sdlWindow);
    SDL_SetWindowInputFocus(window->sdlWindow);
}

void PlatformMinimizeWindow(WindowHandle window) { SDL_MinimizeWindow(window->sdlWindow); }

void PlatformGetClientSize(WindowHandle window, int* width, int* height)
{
    SDL_GetWindowSize(window->sdlWindow, width, height);
}

void PlatformGetWindowPosition(WindowHandle window, int* x, int* y)
{
    SDL_GetWindowPosition(window->sdlWindow, x, y);
}

//-----------------------------------------------------------------------------
// [SECTION] GL contexts and presentation
//-----------------------------------------------------------------------------

GLContextHandle PlatformCreateGLContext(WindowHandle window)
{
    SDL_GLContext context = SDL_GL_CreateContext(window->sdlWindow);
    if (!context) {
        std::fprintf(stderr, "kry-installer: GL context creation failed: %s\n", SDL_GetError());
        return nullptr;
    }
    window->glContext = context;
    return context;
}

bool PlatformMakeCurrent(WindowHandle window, GLContextHandle context)
{
    if (!window || !context) return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    return SDL_GL_MakeCurrent(window->sdlWindow, (SDL_GLContext)context) == 0;
}

bool PlatformDeleteGLContext(GLContextHandle context)
{
    if (!context) return false;
    for (WindowHandle w : Windows)
        if (w->glContext == context) {
            // The controls' GUI textures live in this context: free them while it still exists.
            if (w->gui && SDL_GL_MakeCurrent(w->sdlWindow, (SDL_GLContext)context) == 0) {
                ControlsWindowDestroyed(w);
                SDL_GL_MakeCurrent(nullptr, nullptr);
            }
            w->glContext = nullptr;
        }
    SDL_GL_DeleteContext((SDL_GLContext)context);
    return true;
}

void PlatformSwapBuffers(WindowHandle window)
{
    if (!window || !window->sdlWindow) return;
    ControlsDrawOverFrame(window);
    SDL_GL_SwapWindow(window->sdlWindow);
}

bool PlatformEnableVsync(WindowHandle window)
{
    if (!window || !window->sdlWindow) return false;
    return SDL_GL_SetSwapInterval(1) == 0;
}

int PlatformRefreshRate(WindowHandle window)
{
    if (!window || !window->sdlWindow) return 0;
    int display = SDL_GetWindowDisplayIndex(window->sdlWindow);
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
}

void PlatformPaintOtherWindows(WindowHandle sceneWindow)
{
    SDL_Window* current = SDL_GL_GetCurrentWindow();
    SDL_GLContext currentContext = SDL_GL_GetCurrentContext();
    bool switched = false;
    for (WindowHandle w : Windows) {
        if (w == sceneWindow || !w->isViewer || !w->glContext) continue;
        if (SDL_GetWindowFlags(w->sdlWindow) & SDL_WINDOW_MINIMIZED) continue;
        // Only when something changed: an idle viewer costs nothing (its last frame stays shown;
        // the window manager's exposure of it is an event, which marks it).
        if (w->redrawFrames <= 0) continue;
        w->redrawFrames--;
        SDL_GL_MakeCurrent(w->sdlWindow, (SDL_GLContext)w->glContext);
        switched = true;
        int width, height;
        SDL_GetWindowSize(w->sdlWindow, &width, &height);
        glViewport(0, 0, width, height);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);   // the viewer class's black background
        glClear(GL_COLOR_BUFFER_BIT);
        ControlsDrawOverFrame(w);
        SDL_GL_SwapWindow(w->sdlWindow);
    }
    if (switched) SDL_GL_MakeCurrent(current, currentContext);
}

//-----------------------------------------------------------------------------
// [SECTION] Shape, drag and screen saver
//-----------------------------------------------------------------------------

static bool X11Handles(WindowHandle window, Display** display, Window* xwindow)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window->sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    *display = info.info.x11.display;
    *xwindow = info.info.x11.window;
    return true;
}

WindowHandle WindowWithKeyboardFocus()
{
    Display* display = nullptr;
    Window xwindow;
    if (Windows.empty() || !X11Handles(Windows.front(), &display, &xwindow)) return nullptr;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    for (WindowHandle w : Windows) {
        Display* d;
        if (focus != None && X11Handles(w, &d, &xwindow) && xwindow == focus) return w;
    }
    return nullptr;
}

bool PlatformSetWindowRegion(WindowHandle window, const unsigned char* data, uint32_t size)
{
    Display* display;
    Window xwindow;
    if (!X11Handles(window, &display, &xwindow)) return false;

    RegionData region;
    if (!ReadRegionData(data, size, &region, nullptr)) {
        // A region that cannot be built leaves the window rectangular.
        XShapeCombineMask(display, xwindow, ShapeBounding, 0, 0, None, ShapeSet);
        XFlush(display);
        return false;
    }
    // The check keeps every edge within 16-bit coordinates, so each rectangle fits XRectangle.
    std::vector<XRectangle> rects(region.count);
    for (uint32_t i = 0; i < region.count; i++) {
        RegionRect r = RegionDataRect(region, i);
        rects[i].x = (short)r.left;
        rects[i].y = (short)r.top;
        rects[i].width = (unsigned short)(r.right - r.left);
        rects[i].height = (unsigned short)(r.bottom - r.top);
    }
    XShapeCombineRectangles(display, xwindow, ShapeBounding, 0, 0, rects.data(), (int)rects.size(),
                            ShapeSet, Unsorted);
    XFlush(display);
    return true;
}

static bool WindowManagerSupports(Display* display, Atom wanted)
{
    Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    if (supported == None) return false;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success && data) {
        Atom* atoms = (Atom*)data;
        for (unsigned long i = 0; i < count; i++)
            if (atoms[i] == wanted) found = true;
        XFree(data);
    }
    return found;
}

void PlatformBeginWindowDrag(WindowHandle window)
{
    Display* display;
    Window xwindow;
    if (!X11Handles(window, &display, &xwindow)) return;

    Window root = DefaultRootWindow(display), child;
    int rootX, rootY, winX, winY;
    unsigned mask;
    if (!XQueryPointer(display, xwindow, &root, &child, &rootX, &rootY, &winX, &winY, &mask)) return;
    if (!(mask & Button1Mask)) return;   // the button is already up: nothing to follow

    Atom moveResize = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    if (WindowManagerSupports(display, moveResize)) {
        // Hand the drag to the window manager, as the non-client caption drag does on Windows.
        XUngrabPointer(display, CurrentTime);
        XEvent ev;
        std::memset(&ev, 0, sizeof ev);
        ev.xclient.type = ClientMessage;
        ev.xclient.window = xwindow;
        ev.xclient.message_type = moveResize;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = rootX;
        ev.xclient.data.l[1] = rootY;
        ev.xclient.data.l[2] = 8;   // _NET_WM_MOVERESIZE_MOVE
        ev.xclient.data.l[3] = Button1;
        ev.xclient.data.l[4] = 1;   // source: a normal application
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        // The window manager holds the pointer from here, so the button's release never reaches
        // us: SDL would take the button as still held and drop the next press, the user's next
        // click. Hand SDL that release ourselves.
        XEvent up;
        std::memset(&up, 0, sizeof up);
        up.xbutton.type = ButtonRelease;
        up.xbutton.display = display;
        up.xbutton.window = xwindow;
        up.xbutton.root = root;
        up.xbutton.time = CurrentTime;
        up.xbutton.x = winX;
        up.xbutton.y = winY;
        up.xbutton.x_root = rootX;
        up.xbutton.y_root = rootY;
        up.xbutton.state = mask;
        up.xbutton.button = Button1;
        up.xbutton.same_screen = True;
        XSendEvent(display, xwindow, False, ButtonReleaseMask, &up);
        XFlush(display);
        return;
    }

    // No window manager: follow the pointer ourselves until the button is released (modal).
    int startX, startY;
    SDL_GetWindowPosition(window->sdlWindow, &startX, &startY);
    int grabX = rootX, grabY = rootY;
    window->dragging = true;
    for (;;) {
        if (!XQueryPointer(display, xwindow, &root, &child, &rootX, &rootY, &winX, &winY, &mask)) break;
        if (!(mask & Button1Mask)) break;
        SDL_SetWindowPosition(window->sdlWindow, startX + rootX - grabX, startY + rootY - grabY);
        XFlush(display);
        SDL_Delay(10);
    }
    window->dragging = false;
    // Swallow the release so it does not read as a click on whatever lies below.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_MOUSEBUTTONUP);
}

void PlatformBlockScreenSaver(WindowHandle window, bool block)
{
    (void)window;
    if (block) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
}
