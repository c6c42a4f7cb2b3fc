// bench_logbox - what the log box costs a frame: the full frame (scene + controls + swap) with no
// log box, with an empty one, and with one holding a 100 000-line log (an install of ~15 000 files
// writes about that much), scrolled to its end; and the one-off cost of laying out that text.
// With --growing it also times frames while 40 lines arrive before every frame, as during a run.
// Prints figures; never fails on speed. Run inside an X session:
//   scripts/x-session.sh build/bench/shell/bench_logbox [SECONDS] [--growing]
#include "platform/gl.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "scene/frame.h"
#include "scene/scene_gl.h"


static double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static void Pump()
{
    PlatformMessage msg;
    while (PlatformPeekMessage(&msg)) {
    }
}

static void Frame()
{
    DrawFrame(false);
    PlatformSwapBuffers(SceneWindow);
    Pump();
}

// Mean milliseconds per full frame over the given time (after a few frames to settle).
static double FrameMs(double seconds, void (*before)() = nullptr)
{
    for (int i = 0; i < 10; i++) Frame();
    glFinish();
    int frames = 0;
    double start = Now();
    while (Now() - start < seconds) {
        if (before) before();
        Frame();
        frames++;
    }
    glFinish();
    return 1000.0 * (Now() - start) / frames;
}

// The log lines of one installed file, as the run writes them.
static std::string FileItem(int n)
{
    char line[200];
    std::snprintf(line, sizeof line,
                  "  o extracting\r\nOK.\r\n  o writing %d bytes to /home/user/art/ruvodir/pics/set%03d/image%05d.png\r\nOK.\r\n\r\n",
                  1000 + n % 50000, n % 400, n);
    return line;
}

static ControlHandle Box;
static int           GrowingItem;

static void AppendEightItems()   // 8 items of 5 lines: 40 lines per frame
{
    std::string text;
    for (int i = 0; i < 8; i++) text += FileItem(GrowingItem++);
    PlatformAppendControlText(Box, text.c_str());
}

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    bool growing = argc > 2 && std::strcmp(argv[2], "--growing") == 0;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::printf("bench_logbox: no X display (run inside scripts/x-session.sh)\n");
        return 0;
    }
    if (!PlatformRegisterClasses()) return 1;
    int sw = 0, sh = 0;
    PlatformScreenSize(&sw, &sh);
    SceneWindow = PlatformCreateWindow("KRY log box bench", (sw - 546) / 2, (sh - 282) / 2, 546, 282, false, 16, 16);
    GLContextHandle context = SceneWindow ? PlatformCreateGLContext(SceneWindow) : nullptr;
    if (!context || !PlatformMakeCurrent(SceneWindow, context)) return 1;
    PlatformShowWindow(SceneWindow);
    ResizeView(546, 282);
    SetupScene();
    uint32_t skinSize = 0;
    const unsigned char* skin = FindEmbeddedResource(101, RESOURCE_BITMAP, &skinSize);

    double load[1] = {0.0};
    getloadavg(load, 1);
    std::printf("bench_logbox on %s (load average %.2f: figures move with other work)\n",
                (const char*)glGetString(GL_RENDERER), load[0]);

    double none = FrameMs(seconds);
    Box = PlatformCreateControl(SceneWindow, CONTROL_LOG_BOX, "", 46, 98, 224, 116, FONT_CHILD);
    PlatformSetControlBackground(Box, skin, skinSize, 46, 98);
    double empty = FrameMs(seconds);

    std::string log;
    int lines = 0;
    for (int n = 0; lines < 100000; n++, lines += 5) log += FileItem(n);
    PlatformSetControlText(Box, log.c_str());
    double t0 = Now();
    Frame();                       // the first frame lays the text out
    glFinish();
    double layoutMs = 1000.0 * (Now() - t0);
    double top = FrameMs(seconds);   // the whole text set at once, shown from its top
    // Scroll to the end, as a log box following the run shows it.
    PlatformDestroyControl(Box);
    Box = PlatformCreateControl(SceneWindow, CONTROL_LOG_BOX, "", 46, 98, 224, 116, FONT_CHILD);
    PlatformSetControlBackground(Box, skin, skinSize, 46, 98);
    PlatformAppendControlText(Box, log.c_str());
    double full = FrameMs(seconds);

    std::printf("  frame without a log box:            %7.2f ms\n", none);
    std::printf("  frame with an empty log box:        %7.2f ms\n", empty);
    std::printf("  frame with a %d-line log (%.1f MB): %7.2f ms (ratio to empty %.2f)\n", lines,
                log.size() / 1e6, full, full / empty);
    std::printf("  the same log set whole, shown from its top:        %7.2f ms\n", top);
    std::printf("  first frame after the text was set (lays out all of it): %.1f ms\n", layoutMs);
    if (growing) {
        GrowingItem = 200000;
        double grow = FrameMs(seconds, AppendEightItems);
        std::printf("  frame while 40 lines arrive per frame (on top of the log): %7.2f ms\n", grow);
    }
    PlatformDestroyControl(Box);
    return 0;
}
