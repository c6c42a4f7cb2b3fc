// bench_scene - what one frame of the scene costs on this machine's GL, and what it allocates.
//
// For each window size (the start-up 546 x 282 and the re-created 640 x 480) it prints:
//   - frames per second of the full frame (DrawFrame + swap), and of a bare clear + swap frame
//     drawn in the same window just before, with the ratio of the two;
//   - the time of DrawFrame alone and of one PickAt;
//   - the CPU time of the whole process per frame (DrawFrame + swap), which counts the threads the
//     GL driver runs of its own (Mesa's llvmpipe rasterises on them), and its split by stage of the
//     frame: each stage is finished (glFinish) before the next starts, through the frame's stage
//     hook, so the split adds up to a little more than the frame costs without it;
//   - the process CPU time of one PickAt and of one HoverAt;
//   - heap allocations per frame on the user-interface thread, split into DrawFrame and the swap
//     (counted by replacing malloc and the global operator new in this program); and those of the
//     scene's own code alone, counted with no context current, where every GL call is a no-op
//     (Mesa's llvmpipe allocates on the calling thread while it bins the primitives of a draw).
// It also times building both outline fonts, first with a cold face cache and then warm.
//
// Single-threaded harness (the GL driver may run threads of its own; their allocations are not
// counted, only the calling thread's).
#include "platform/gl.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include "platform/platform.h"
#include "scene/frame.h"
#include "scene/particles.h"
#include "scene/pick.h"
#include "scene/scene_gl.h"

//-----------------------------------------------------------------------------
// Allocation counting
//-----------------------------------------------------------------------------

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void  __libc_free(void*);

static thread_local bool CountHere;  // only the harness thread, only while measuring
static uint64_t          Allocations;

extern "C" void* malloc(size_t size)
{
    if (CountHere) Allocations++;
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t n, size_t size)
{
    if (CountHere) Allocations++;
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t size)
{
    if (CountHere) Allocations++;
    return __libc_realloc(p, size);
}
extern "C" void free(void* p) { __libc_free(p); }

void* operator new(size_t size)
{
    if (CountHere) Allocations++;
    void* p = __libc_malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size) { return operator new(size); }
void  operator delete(void* p) noexcept { __libc_free(p); }
void  operator delete[](void* p) noexcept { __libc_free(p); }
void  operator delete(void* p, size_t) noexcept { __libc_free(p); }
void  operator delete[](void* p, size_t) noexcept { __libc_free(p); }

//-----------------------------------------------------------------------------
// Window
//-----------------------------------------------------------------------------

static GLContextHandle Context;
static double          LastSetupMs;  // SetupScene of the last Open

static double Seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// CPU time of the whole process, the GL driver's threads included.
static double ProcessSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// CPU time of this thread: steadier than the wall clock on a busy machine.
static double ThreadSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

static void Pump()
{
    PlatformMessage msg;
    while (PlatformPeekMessage(&msg)) {
    }
}

static double ColdVerdanaMs, ColdCourierMs;  // the run's first font builds (faces opened)

static bool Open(int width, int height)
{
    int sw = 0, sh = 0;
    PlatformScreenSize(&sw, &sh);
    SceneWindow = PlatformCreateWindow("KRY scene bench", (sw - width) / 2, (sh - height) / 2, width,
                                       height, false, 16, 16);
    if (!SceneWindow) return false;
    Context = PlatformCreateGLContext(SceneWindow);
    if (!Context || !PlatformMakeCurrent(SceneWindow, Context)) return false;
    PlatformShowWindow(SceneWindow);
    ResizeView(width, height);
    if (ColdVerdanaMs == 0.0) {
        double c0 = ThreadSeconds();
        OutlineFont label = BuildOutlineFont("Verdana");
        double c1 = ThreadSeconds();
        OutlineFont scroll = BuildOutlineFont("Courier New");
        double c2 = ThreadSeconds();
        ColdVerdanaMs = 1000.0 * (c1 - c0);
        ColdCourierMs = 1000.0 * (c2 - c1);
        ReleaseOutlineFont(&label);
        ReleaseOutlineFont(&scroll);
    }
    double t0 = Seconds();
    SetupScene();
    LastSetupMs = 1000.0 * (Seconds() - t0);
    Pump();
    return true;
}

static void Close()
{
    PlatformMakeCurrent(nullptr, nullptr);
    PlatformDeleteGLContext(Context);
    PlatformDestroyWindow(SceneWindow);
    ReleaseOutlineFont(&LabelFont);
    ReleaseOutlineFont(&ScrollFont);
    SceneWindow = nullptr;
    Context = nullptr;
}

//-----------------------------------------------------------------------------
// Measurements
//-----------------------------------------------------------------------------

static double BareFramesPerSecond(double duration)
{
    int frames = 0;
    double start = Seconds();
    while (Seconds() - start < duration) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        PlatformSwapBuffers(SceneWindow);
        Pump();
        frames++;
    }
    glFinish();
    return frames / (Seconds() - start);
}

//-----------------------------------------------------------------------------
// Split of the frame by stage
//-----------------------------------------------------------------------------

static double StageSeconds[FRAME_STAGES];
static double StageMark;  // process CPU time at the end of the last stage

static void ProbeStage(FrameStage finished)
{
    glFinish();
    double now = ProcessSeconds();
    StageSeconds[finished] += now - StageMark;
    StageMark = now;
}

static const char* const StageNames[FRAME_STAGES] = {
    "clear", "scroll text", "still background", "mask", "faint skin", "skin", "labels", "fountain", "face mask",
};

static void MeasureSplit(int width, int height, double duration)
{
    for (double& s : StageSeconds)
        s = 0.0;
    double swapSeconds = 0.0;
    int frames = 0;
    FrameStageHook = ProbeStage;
    double start = Seconds();
    while (Seconds() - start < duration) {
        glFinish();
        StageMark = ProcessSeconds();
        DrawFrame(false);
        double s0 = ProcessSeconds();
        PlatformSwapBuffers(SceneWindow);
        glFinish();
        swapSeconds += ProcessSeconds() - s0;
        Pump();
        frames++;
    }
    FrameStageHook = nullptr;
    double total = swapSeconds;
    std::printf("  %d x %d: split of the frame, process CPU ms per frame (each stage finished before "
                "the next):\n   ", width, height);
    for (int i = 0; i < FRAME_STAGES; i++) {
        total += StageSeconds[i];
        std::printf(" %s %.3f;", StageNames[i], 1000.0 * StageSeconds[i] / frames);
    }
    std::printf(" swap %.3f; sum %.3f ms\n", 1000.0 * swapSeconds / frames, 1000.0 * total / frames);
}

// How many pixels the fountain's squares cover in this window now (each counted once per square,
// as the rasteriser shades them), from the squares' projected corners.
static double FountainPixels()
{
    GLdouble projection[16], modelView[16];
    GLint viewport[4];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(0.0, 3.0, 6.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    glTranslatef(PARTICLE_EMITTER_X, PARTICLE_EMITTER_Y, 0.0f);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glPopMatrix();
    double total = 0.0;
    for (const Particle& p : ParticleFountain) {
        if (!p.active) continue;
        double z = p.z + PARTICLE_DEPTH_OFFSET, x0, y0, x1, y1, wz;
        gluProject(p.x - 1.0, p.y - 1.0, z, modelView, projection, viewport, &x0, &y0, &wz);
        gluProject(p.x + 1.0, p.y + 1.0, z, modelView, projection, viewport, &x1, &y1, &wz);
        double left = std::max(x0, (double)viewport[0]), right = std::min(x1, (double)(viewport[0] + viewport[2]));
        double low = std::max(y0, (double)viewport[1]), high = std::min(y1, (double)(viewport[1] + viewport[3]));
        if (right > left && high > low) total += (right - left) * (high - low);
    }
    return total;
}

static void MeasureSize(int width, int height, double duration)
{
    if (!Open(width, height)) {
        std::printf("  %d x %d: window could not be opened\n", width, height);
        return;
    }
    for (int i = 0; i < 30; i++) {  // warm up: first frames build driver state
        DrawFrame(false);
        PlatformSwapBuffers(SceneWindow);
        Pump();
    }
    double bare = BareFramesPerSecond(duration);

    int frames = 0;
    double drawSeconds = 0.0;
    double cpuStart = ProcessSeconds();
    uint64_t drawAllocations = 0, swapAllocations = 0;
    double start = Seconds();
    while (Seconds() - start < duration) {
        double t0 = Seconds();
        Allocations = 0;
        CountHere = true;
        DrawFrame(false);
        CountHere = false;
        drawAllocations += Allocations;
        drawSeconds += Seconds() - t0;
        Allocations = 0;
        CountHere = true;
        PlatformSwapBuffers(SceneWindow);
        CountHere = false;
        swapAllocations += Allocations;
        Pump();
        frames++;
    }
    glFinish();
    double full = frames / (Seconds() - start);
    double frameCpuMs = 1000.0 * (ProcessSeconds() - cpuStart) / frames;

    MeasureSplit(width, height, duration);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    double fountain = FountainPixels();
    std::printf("  %d x %d: the fountain covers %.0f pixels now, %.2f times the artwork's %d x %d\n", width,
                height, fountain, fountain / ((double)viewport[2] * viewport[3]), viewport[2], viewport[3]);

    int picks = 0;
    uint64_t pickAllocations = 0;
    double pickStart = Seconds();
    double pickCpuStart = ProcessSeconds();
    while (Seconds() - pickStart < duration / 4) {
        Allocations = 0;
        CountHere = true;
        PickAt(447, 68);
        CountHere = false;
        pickAllocations += Allocations;
        picks++;
    }
    double pickMs = 1000.0 * (Seconds() - pickStart) / picks;
    double pickCpuMs = 1000.0 * (ProcessSeconds() - pickCpuStart) / picks;

    // Hover: the pointer moving over the window, a new spot each time (over the skin, then a label).
    int hovers = 0;
    double hoverStart = Seconds();
    double hoverCpuStart = ProcessSeconds();
    while (Seconds() - hoverStart < duration / 4) {
        HoverAt(100 + hovers % 300, 68 + (hovers / 300) % 20);
        hovers++;
    }
    double hoverCpuMs = 1000.0 * (ProcessSeconds() - hoverCpuStart) / hovers;

    std::printf("  %d x %d: full frame %.1f fps (bare clear+swap %.1f fps, ratio %.2f); "
                "DrawFrame %.3f ms; PickAt %.3f ms\n",
                width, height, full, bare, full / bare, 1000.0 * drawSeconds / frames, pickMs);
    std::printf("  %d x %d: process CPU per frame (DrawFrame + swap, GL threads included) %.3f ms, "
                "%.3f of a core at 60 Hz; per PickAt %.3f ms; per HoverAt %.3f ms\n",
                width, height, frameCpuMs, frameCpuMs * 60.0 / 1000.0, pickCpuMs, hoverCpuMs);
    std::printf("  %d x %d: allocations per frame with the driver: DrawFrame %.2f, swap %.2f; "
                "per pick %.2f (%d frames, %d picks)\n",
                width, height, (double)drawAllocations / frames, (double)swapAllocations / frames,
                (double)pickAllocations / picks, frames, picks);

    // The scene's own share: the same calls with every GL call a no-op.
    PlatformMakeCurrent(nullptr, nullptr);
    const int rounds = 200;
    Allocations = 0;
    CountHere = true;
    for (int i = 0; i < rounds; i++) {
        DrawFrame(false);
        PickAt(447, 68);
    }
    CountHere = false;
    std::printf("  %d x %d: allocations of the scene's own code per frame and per pick: %.2f\n",
                width, height, (double)Allocations / rounds);
    PlatformMakeCurrent(SceneWindow, Context);
    Close();
}

int main(int argc, char** argv)
{
    double duration = argc > 1 ? std::atof(argv[1]) : 3.0;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::printf("bench_scene: no X display (run under Xvfb with DISPLAY set)\n");
        return 0;
    }
    if (!PlatformRegisterClasses() || !Open(546, 282)) {
        std::printf("bench_scene: no GL window\n");
        return 1;
    }
    double load[1] = {0.0};
    getloadavg(load, 1);
    std::printf("bench_scene on %s / %s (load average %.2f: figures move with other work)\n",
                (const char*)glGetString(GL_VENDOR), (const char*)glGetString(GL_RENDERER), load[0]);
    GLint bits[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    glGetIntegerv(GL_DEPTH_BITS, &bits[3]);
    std::printf("  frame buffer: %d/%d/%d colour bits, %d depth bits\n", bits[0], bits[1], bits[2], bits[3]);
    std::printf("  outline fonts (first build: fontconfig match, faces opened; CPU time): "
                "Verdana %.1f ms, Courier New %.1f ms\n", ColdVerdanaMs, ColdCourierMs);
    std::printf("  SetupScene (textures, both fonts from cached faces, particles, clock): %.1f ms\n",
                LastSetupMs);

    // Font build: the first BuildOutlineFont of the run (inside SetupScene above) opened the
    // faces; time a rebuild with the faces cached, as every re-created window does.
    ReleaseOutlineFont(&LabelFont);
    ReleaseOutlineFont(&ScrollFont);
    double t0 = Seconds(), c0 = ThreadSeconds();
    LabelFont = BuildOutlineFont("Verdana");
    double t1 = Seconds(), c1 = ThreadSeconds();
    ScrollFont = BuildOutlineFont("Courier New");
    double t2 = Seconds(), c2 = ThreadSeconds();
    std::printf("  outline fonts (faces cached): Verdana %.1f ms, Courier New %.1f ms, both %.1f ms "
                "(CPU time %.1f + %.1f ms)\n",
                1000.0 * (t1 - t0), 1000.0 * (t2 - t1), 1000.0 * (t2 - t0), 1000.0 * (c1 - c0),
                1000.0 * (c2 - c1));
    Close();

    MeasureSize(546, 282, duration);
    MeasureSize(640, 480, duration);
    return 0;
}
