// bench_startup - where the installer's start-up time goes, step by step, in the order the program
// takes them: video initialisation, the window with its GL context, the three textures with their
// mipmaps, the two outline fonts (the first one pays for loading the font configuration), the
// window shape, the first frame (the software rasteriser compiles its code on first use), and the
// music (sound device, module load, the two-second pre-fill). Each step's wall time; every round
// runs in a fresh process so caches of an earlier round do not hide a cost.
//
// Usage (inside an X session): bench_startup [ROUNDS]   (runs itself ROUNDS times, prints medians)
#include "platform/gl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "music/module_stream.h"
#include "music/music_player.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"
#include "scene/frame.h"
#include "scene/particles.h"
#include "scene/scene_gl.h"
#include "scene/scroll_texts.h"


static const char* const StepNames[] = {
    "video initialisation", "window + GL context", "textures and mipmaps", "outline font Verdana (waits for helper)",
    "outline font Courier New", "window shape", "first frame drawn (incl. glFinish)", "window shown + swap",
    "sound device", "module load", "play (pre-fill 2 s)", "second frame",
};
static const int StepCount = (int)(sizeof StepNames / sizeof StepNames[0]);

static double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One start-up, in this process; writes the step times (ms) to out.
static bool OneRound(double* out)
{
    int step = 0;
    double t = Now();
    auto mark = [&]() {
        double n = Now();
        out[step++] = 1000.0 * (n - t);
        t = n;
    };
    PrepareSceneFonts();   // as the program does first: the glyphs are read on a helper thread
    if (!PlatformRegisterClasses()) return false;
    mark();
    int sw = 0, sh = 0;
    PlatformScreenSize(&sw, &sh);
    SceneWindow = PlatformCreateWindow("KRY start-up bench", (sw - 546) / 2, (sh - 282) / 2, 546, 282, false, 16, 16);
    if (!SceneWindow) return false;
    GLContextHandle context = PlatformCreateGLContext(SceneWindow);
    if (!context || !PlatformMakeCurrent(SceneWindow, context)) return false;
    ResizeView(546, 282);
    mark();
    LoadSkinTextures();
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_TEXTURE_2D);
    glFinish();
    mark();
    LabelFont = BuildOutlineFont("Verdana");   // the faces PrepareSceneFonts named
    mark();
    ScrollFont = BuildOutlineFont("Courier New");
    mark();
    uint32_t regionSize = 0;
    const unsigned char* region = FindEmbeddedResource(WINDOW_SHAPE_ID, "RGN", &regionSize);
    PlatformSetWindowRegion(SceneWindow, region, regionSize);
    ResetParticles();
    RestartScrollClock();
    mark();
    DrawFrame(false);
    glFinish();
    mark();
    PlatformShowWindow(SceneWindow);
    PlatformSwapBuffers(SceneWindow);
    mark();
    MusicPlayer player;
    SetFileCallbacks(&player, ResourceOpen, ResourceClose, ResourceRead, ResourceSeek, ResourceTell);
    bool sound = OpenSound(&player, 44100);
    mark();
    Song* song = sound ? LoadSong(&player, MODULE_RESOURCE_ID, nullptr) : nullptr;
    mark();
    if (song) Play(&player, song);
    mark();
    DrawFrame(false);
    PlatformSwapBuffers(SceneWindow);
    glFinish();
    mark();
    if (song) FreeSong(&player, song);
    CloseSound(&player);
    return step == StepCount;
}

int main(int argc, char** argv)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::printf("bench_startup: no X display (run inside scripts/x-session.sh)\n");
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[1], "--child") == 0) {
        double ms[StepCount];
        if (!OneRound(ms)) return 1;
        FILE* f = std::fopen(argv[2], "wb");
        if (!f) return 1;
        std::fwrite(ms, sizeof ms, 1, f);
        std::fclose(f);
        return 0;
    }
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<std::vector<double>> times(StepCount);
    std::vector<double> totals;
    std::string file = "/tmp/kry-bench-startup-" + std::to_string(getpid());
    for (int r = 0; r < rounds; r++) {
        pid_t child = fork();
        if (child == 0) {
            execl("/proc/self/exe", argv[0], "--child", file.c_str(), (char*)nullptr);
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        double ms[StepCount];
        FILE* f = std::fopen(file.c_str(), "rb");
        bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && f && std::fread(ms, sizeof ms, 1, f) == 1;
        if (f) std::fclose(f);
        std::remove(file.c_str());
        if (!ok) {
            std::printf("bench_startup: round %d failed\n", r + 1);
            continue;
        }
        double total = 0;
        for (int i = 0; i < StepCount; i++) {
            times[(size_t)i].push_back(ms[i]);
            total += ms[i];
        }
        totals.push_back(total);
    }
    if (totals.empty()) return 1;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    double load[1] = {0.0};
    getloadavg(load, 1);
    std::printf("bench_startup: median of %zu fresh processes (load average %.2f: figures move with other work)\n",
                totals.size(), load[0]);
    for (int i = 0; i < StepCount; i++)
        std::printf("  %-38s %7.1f ms\n", StepNames[i], median(times[(size_t)i]));
    std::printf("  %-38s %7.1f ms\n", "all steps", median(totals));
    return 0;
}
