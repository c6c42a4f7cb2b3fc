// Test scene window: made through the platform functions in the order of the window lifecycle.
#include "scene_window.h"

#include "platform/gl.h"

#include <cstdio>
#include <cstdlib>

#include "scene/art_view.h"
#include "scene/frame.h"
#include "scene/scene_gl.h"
#include "scene/scroll_texts.h"

// The GL context of the open test window, or null when none is open; CloseTestScene deletes it
// only after making no context current.
static GLContextHandle TestContext;
// The size the window was last opened at, zero after CloseTestScene; ProjectToWindow and
// DrawAndRead size their work by it, and OpenTestScene reuses the window only when both match.
static int             OpenWidth, OpenHeight;

// Once UseFakeClock has installed ReadFakeTick as the scroll clock's source, tests move time by
// writing this value directly.
uint32_t FakeTick;
static uint32_t ReadFakeTick() { return FakeTick; }

void UseFakeClock(uint32_t startTick, int scrollIndex)
{
    // The fake source and its start tick are in place before RestartScrollClock is called, and the
    // scroll index is set first as well.
    ScrollTickSource = ReadFakeTick;
    FakeTick = startTick;
    ScrollIndex = scrollIndex;
    RestartScrollClock();
}

void CloseTestScene()
{
    // Teardown runs in reverse order of creation: context, then window, then fonts. Each handle is
    // nulled, so a second call skips the context and the window.
    if (TestContext) {
        PlatformMakeCurrent(nullptr, nullptr);
        PlatformDeleteGLContext(TestContext);
        TestContext = nullptr;
    }
    if (SceneWindow) {
        PlatformDestroyWindow(SceneWindow);
        SceneWindow = nullptr;
    }
    ReleaseOutlineFont(&LabelFont);
    ReleaseOutlineFont(&ScrollFont);
    OpenWidth = OpenHeight = 0;
}

bool OpenTestScene(int width, int height)
{
    // A fixture that reopens at the same size keeps the existing window and scene; any other size
    // closes everything and starts over.
    if (SceneWindow && OpenWidth == width && OpenHeight == height)
        return true;
    CloseTestScene();
    const char* display = std::getenv("DISPLAY");
    // With DISPLAY unset or empty this returns false, and REQUIRE_SCENE turns that into a skip.
    if (!display || !*display)
        return false;
    if (!PlatformRegisterClasses())
        return false;
    int screenW = 0, screenH = 0;
    PlatformScreenSize(&screenW, &screenH);
    // Centred on the screen; for example, on a 1920-wide screen a 546-wide window starts at (1920
    // - 546) / 2 = 687.
    SceneWindow = PlatformCreateWindow("KRY scene test", (screenW - width) / 2,
                                       (screenH - height) / 2, width, height, false, 16, 16);
    if (!SceneWindow)
        return false;
    if (!PlatformGetDeviceContext(SceneWindow) || !PlatformChoosePixelFormat(SceneWindow) ||
        !PlatformSetPixelFormat(SceneWindow)) {
        // A failure after the window exists tears down what was already made, so a later call
        // starts from nothing.
        CloseTestScene();
        return false;
    }
    TestContext = PlatformCreateGLContext(SceneWindow);
    if (!TestContext || !PlatformMakeCurrent(SceneWindow, TestContext)) {
        CloseTestScene();
        return false;
    }
    PlatformShowWindow(SceneWindow);
    // ResizeView and SetupScene issue GL calls, so they come only after the context is made
    // current.
    ResizeView(width, height);
    SetupScene();
    OpenWidth = width;
    OpenHeight = height;
    PlatformMessage msg;
    // The loop runs until PlatformPeekMessage reports no message left, so the test starts with an
    // empty queue.
    while (PlatformPeekMessage(&msg)) {
    }
    return true;
}

int TestSceneWidth() { return OpenWidth; }
int TestSceneHeight() { return OpenHeight; }

// The scene's camera is rebuilt here inside push/pop pairs, so the projection and model-view
// matrices are left as they were. The perspective always uses the artwork's aspect, and only the
// viewport depends on the window.
void ProjectToWindow(float x, float y, float z, double* windowX, double* windowY)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(45.0, 546.0 / 282.0, 0.1, 150.0);   // the artwork's own aspect, in any window
    GLdouble projection[16], modelView[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(0.0, 3.0, 6.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glPopMatrix();
    ArtView view = ArtViewFor(OpenWidth, OpenHeight);   // the artwork's letterboxed rectangle
    // ArtViewFor's y counts from the top, but GL counts from the bottom. For example, a rectangle
    // 331 high starting 74 from the top of a 480 window gives 480 - 74 - 331 = 75.
    GLint viewport[4] = {view.x, OpenHeight - view.y - view.height, view.width, view.height};
    GLdouble wx, wy, wz;
    // gluProject returns y from the bottom of the window; the flip back to a top-left origin
    // follows.
    gluProject(x, y, z, modelView, projection, viewport, &wx, &wy, &wz);
    *windowX = wx;
    *windowY = OpenHeight - wy;
}

Picture DrawAndRead()
{
    // The back buffer is read before PlatformSwapBuffers, since it holds the frame just drawn.
    DrawFrame(false);
    Picture picture;
    picture.width = OpenWidth;
    picture.height = OpenHeight;
    std::vector<unsigned char> bottomUp((size_t)OpenWidth * OpenHeight * 3);
    glReadBuffer(GL_BACK);
    // Alignment 1 keeps rows unpadded: 546 * 3 = 1638 bytes is not a multiple of 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, OpenWidth, OpenHeight, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    picture.rgb.resize(bottomUp.size());
    size_t row = (size_t)OpenWidth * 3;
    // GL returns the bottom row first; picture row y takes GL row OpenHeight - 1 - y, so row 0 is
    // the top.
    for (int y = 0; y < OpenHeight; y++)
        std::copy(&bottomUp[(size_t)(OpenHeight - 1 - y) * row],
                  &bottomUp[(size_t)(OpenHeight - y) * row], &picture.rgb[(size_t)y * row]);
    PlatformSwapBuffers(SceneWindow);

    // KRY_SCENE_DUMP=prefix writes each read frame as prefixN.ppm, to look at when a check fails.
    static int dumped;
    if (const char* prefix = std::getenv("KRY_SCENE_DUMP")) {
        char name[512];
        // The counter is shared by all calls, so successive dumps become prefix0.ppm, prefix1.ppm,
        // and so on.
        std::snprintf(name, sizeof(name), "%s%d.ppm", prefix, dumped++);
        if (FILE* f = std::fopen(name, "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", picture.width, picture.height);
            std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), f);
            std::fclose(f);
        }
    }
    return picture;
}
