// scene_window.cpp - creation and destruction of the scene window in windowed or full-screen mode:
// window classes, display mode, the window, its drawing surface and pixel format, the GL rendering
// context, then the scene set-up. Every failure is reported in a message box with a fixed text.
//
// Thread: user-interface thread only. Owns the scene window, its surface and its GL context.
#include "shell/shell.h"

#include "scene/scene_gl.h"

bool            SceneDC = false;
GLContextHandle SceneRC = nullptr;
bool            FullScreenMode = false;
bool            SceneWindowDeclined = false;

static void Error(const char* text)
{
    PlatformMessageBox(nullptr, text, "ERROR", MB_OK | MB_ICONEXCLAMATION);
}

static void ShutdownError(const char* text)
{
    PlatformMessageBox(nullptr, text, "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION);
}

// Closes what exists, then reports: in the steps after the window exists the window goes first.
static bool FailAfterWindow(const char* text)
{
    CloseSceneWindow();
    Error(text);
    return false;
}

bool OpenSceneWindow(const char* title, int width, int height, int colourBits, bool fullScreen)
{
    FullScreenMode = fullScreen;
    SceneWindowDeclined = false;

    // Window classes: on this platform the video subsystem; the viewer's class shares it.
    if (!PlatformRegisterClasses()) {
        Error("Failed To Register The Window Class.");
        return false;
    }

    if (FullScreenMode) {
        if (!PlatformChangeDisplayMode(width, height, colourBits)) {
            int answer = PlatformMessageBox(nullptr,
                                            "The Requested Fullscreen Mode Is Not Supported By\n"
                                            "Your Video Card. Use Windowed Mode Instead?",
                                            "Quon GL", MB_YESNO | MB_ICONEXCLAMATION);
            if (answer == IDYES) {
                FullScreenMode = false;
            } else {
                PlatformMessageBox(nullptr, "Program Will Now Close.", "ERROR", MB_OK | MB_ICONSTOP);
                SceneWindowDeclined = true;
                PlatformUnregisterClasses();
                return false;
            }
        } else {
            PlatformShowCursor(false);
        }
    }

    // A borderless popup: the window rectangle is the client rectangle. The screen size is read
    // after the display switch, so a full-screen window lands at 0, 0.
    int screenWidth = 0, screenHeight = 0;
    PlatformScreenSize(&screenWidth, &screenHeight);
    int x = (screenWidth - width) / 2;
    int y = (screenHeight - height) / 2;

    SceneWindow = PlatformCreateWindow(title, x, y, width, height, FullScreenMode, colourBits, 16);
    if (!SceneWindow) return FailAfterWindow("Window Creation Error.");

    SceneDC = PlatformGetDeviceContext(SceneWindow);
    if (!SceneDC) return FailAfterWindow("Can't Create A GL Device Context.");
    if (!PlatformChoosePixelFormat(SceneWindow)) return FailAfterWindow("Can't Find A Suitable PixelFormat.");
    if (!PlatformSetPixelFormat(SceneWindow)) return FailAfterWindow("Can't Set The PixelFormat.");

    SceneRC = PlatformCreateGLContext(SceneWindow);
    if (!SceneRC) return FailAfterWindow("Can't Create A GL Rendering Context.");
    if (!PlatformMakeCurrent(SceneWindow, SceneRC)) return FailAfterWindow("Can't Activate The GL Rendering Context.");

    // The window stays hidden until the main loop has drawn its first frame: shown now, it would
    // stand empty while the scene is set up (textures, fonts) and the first frame is drawn.
    ResizeView(width, height);
    if (!SetupScene()) return FailAfterWindow("Initialization Failed.");
    return true;
}

void CloseSceneWindow()
{
    if (FullScreenMode) {
        PlatformRestoreDisplayMode();
        PlatformShowCursor(true);
    }
    if (SceneRC) {
        if (!PlatformMakeCurrent(nullptr, nullptr)) ShutdownError("Release Of DC And RC Failed.");
        if (!PlatformDeleteGLContext(SceneRC)) ShutdownError("Release Rendering Context Failed.");
        SceneRC = nullptr;
    }
    if (SceneDC) {
        if (!PlatformReleaseDeviceContext(SceneWindow)) ShutdownError("Release Device Context Failed.");
        SceneDC = false;
    }
    if (SceneWindow) {
        if (!PlatformDestroyWindow(SceneWindow)) ShutdownError("Could Not Release hWnd.");
        SceneWindow = nullptr;
    }
    if (!PlatformUnregisterClasses()) ShutdownError("Could Not Unregister Class.");
    ReleaseOutlineFont(&LabelFont);
    ReleaseOutlineFont(&ScrollFont);
}
