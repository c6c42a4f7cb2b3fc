// bench_pacing - what the idle window costs with and without frame pacing: the main loop's frame
// (DrawFrame + controls + swap) run for a few seconds uncapped, as the loop used to run, and then
// with the pacer (shell/frame_pacing.cpp: vertical sync where the swap waits, else a sleep to the
// refresh rate). For each: frames per second and the CPU this process used (all its threads,
// the GL driver's included) in cores. The X server's own work for the swaps is not counted.
// Prints figures; never fails on speed. Run inside an X session:
//   scripts/x-session.sh build/bench/shell/bench_pacing [SECONDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include "platform/platform.h"
#include "scene/frame.h"
#include "scene/scene_gl.h"
#include "shell/shell.h"

static double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static double CpuSeconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6 + (double)u.ru_stime.tv_sec + u.ru_stime.tv_usec * 1e-6;
}

static void Run(const char* what, double seconds, bool paced)
{
    if (paced) StartFramePacing(SceneWindow);
    for (int i = 0; i < 40; i++) {   // settle (and, paced, let the pacer find out about the swap)
        DrawFrame(false);
        PlatformSwapBuffers(SceneWindow);
        if (paced) PaceFrame();
        PlatformMessage msg;
        while (PlatformPeekMessage(&msg)) {
        }
    }
    int frames = 0;
    double t0 = Now(), c0 = CpuSeconds();
    while (Now() - t0 < seconds) {
        DrawFrame(false);
        PlatformSwapBuffers(SceneWindow);
        if (paced) PaceFrame();
        PlatformMessage msg;
        while (PlatformPeekMessage(&msg)) {
        }
        frames++;
    }
    double wall = Now() - t0, cpu = CpuSeconds() - c0;
    std::printf("  %-34s %6.1f fps, %.2f cores (%.2f ms of CPU per frame)\n", what, frames / wall, cpu / wall,
                1000.0 * cpu / frames);
}

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::printf("bench_pacing: no X display (run inside scripts/x-session.sh)\n");
        return 0;
    }
    if (!PlatformRegisterClasses()) return 1;
    int sw = 0, sh = 0;
    PlatformScreenSize(&sw, &sh);
    SceneWindow = PlatformCreateWindow("KRY pacing bench", (sw - 546) / 2, (sh - 282) / 2, 546, 282, false, 16, 16);
    GLContextHandle context = SceneWindow ? PlatformCreateGLContext(SceneWindow) : nullptr;
    if (!context || !PlatformMakeCurrent(SceneWindow, context)) return 1;
    PlatformShowWindow(SceneWindow);
    ResizeView(546, 282);
    SetupScene();
    double load[1] = {0.0};
    getloadavg(load, 1);
    std::printf("bench_pacing at 546x282 (display refresh %d Hz, 0 = unknown; load average %.2f: figures move "
                "with other work)\n", PlatformRefreshRate(SceneWindow), load[0]);
    Run("uncapped (the loop as it was):", seconds, false);
    Run("paced:", seconds, true);
    return 0;
}
