// scene_shots - the scene's frames at a fixed clock, written as pictures, to compare two builds of
// the frame pixel by pixel (scene_shots_compare.py).
//
//   scene_shots [--squares] OUTDIR   (under an X display that offers 640 x 480, e.g. scripts/x-session.sh)
//
// With --squares the GL draws every particle's square instead of the fountain's one picture: the
// reference that picture is compared with.
//
// For each window mode the program has (the shaped 546 x 282 window, 640 x 480 in a window and
// 640 x 480 full screen) it makes the scene as the window lifecycle does, puts the scroll and
// particle clocks on a scripted tick (17 ms a frame), starts the fountain from the program's own
// start state and draws 240 frames. Along the way the frames show both scroll texts, the directory
// prompt, a lit button, a lit plate and the speaker lit and muted. Every 8th frame is read back
// from the back buffer before the swap and written as OUTDIR/MODE-FRAME.ppm. Same clock, same
// state: two builds that draw alike write the same files.
//
// Single-threaded; a tool, not a test.
#include "platform/gl.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "scene/child_slot.h"
#include "scene/fountain_picture.h"
#include "scene/frame.h"
#include "scene/particles.h"
#include "scene/pick.h"
#include "scene/scene_gl.h"
#include "scene/scroll_texts.h"

static uint32_t FakeTick;
static uint32_t ReadFakeTick() { return FakeTick; }

static GLContextHandle Context;

static void Pump()
{
    PlatformMessage msg;
    while (PlatformPeekMessage(&msg)) {
    }
}

static bool Open(int width, int height, bool fullScreen)
{
    if (fullScreen && !PlatformChangeDisplayMode(width, height, 16)) {
        std::printf("scene_shots: the display offers no %d x %d mode\n", width, height);
        return false;
    }
    int sw = 0, sh = 0;
    PlatformScreenSize(&sw, &sh);
    SceneWindow = PlatformCreateWindow("KRY scene shots", (sw - width) / 2, (sh - height) / 2, width, height,
                                       fullScreen, 16, 16);
    if (!SceneWindow) return false;
    if (!PlatformGetDeviceContext(SceneWindow) || !PlatformChoosePixelFormat(SceneWindow) ||
        !PlatformSetPixelFormat(SceneWindow))
        return false;
    Context = PlatformCreateGLContext(SceneWindow);
    if (!Context || !PlatformMakeCurrent(SceneWindow, Context)) return false;
    PlatformShowWindow(SceneWindow);
    ResizeView(width, height);
    SetupScene();
    Pump();
    return true;
}

static void Close(bool fullScreen)
{
    if (fullScreen) PlatformRestoreDisplayMode();
    PlatformMakeCurrent(nullptr, nullptr);
    PlatformDeleteGLContext(Context);
    PlatformDestroyWindow(SceneWindow);
    ReleaseOutlineFont(&LabelFont);
    ReleaseOutlineFont(&ScrollFont);
    SceneWindow = nullptr;
    Context = nullptr;
    Pump();
}

static bool WriteFrame(const char* path, int width, int height)
{
    std::vector<unsigned char> rows((size_t)width * height * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    for (int y = height - 1; y >= 0; y--)   // top row first
        std::fwrite(&rows[(size_t)y * width * 3], 1, (size_t)width * 3, f);
    std::fclose(f);
    return true;
}

// What the frame shows besides the clocks, by frame number.
static void StageFor(int frame)
{
    ChildSlot = {};
    HoverName = PICK_NONE;
    SpeakerMuted = false;
    if (frame >= 40 && frame < 80) ChildSlot.shown = MAKEDIR_SHOWN;
    if (frame >= 80 && frame < 100) HoverName = PICK_QUIT;
    if (frame >= 100 && frame < 120) HoverName = PICK_INSTALL;
    if (frame >= 160 && frame < 180) HoverName = PICK_MUTE;
    if (frame >= 180 && frame < 220) SpeakerMuted = true;
    if (frame >= 200 && frame < 220) HoverName = PICK_MUTE;
}

static bool Shoot(const char* dir, const char* mode, int width, int height, bool fullScreen)
{
    if (!Open(width, height, fullScreen)) {
        std::printf("scene_shots: %s: no window\n", mode);
        return false;
    }
    // The program's own start: the fountain at the emitter, the random sequence from its seed.
    for (Particle& p : ParticleFountain) p = Particle{};
    ParticleRandomState = 1;
    ResetParticles();
    ScrollTickSource = ReadFakeTick;
    ParticleTickSource = ReadFakeTick;
    FakeTick = 100000;
    ScrollIndex = 0;
    RestartScrollClock();
    RestartParticleClock();

    int written = 0;
    for (int frame = 0; frame < 240; frame++) {
        FakeTick += 17;
        if (frame == 140) FakeTick += 26000;   // near the credits line's end: the greetings follow
        StageFor(frame);
        DrawFrame(false);
        if (frame % 8 == 7) {
            char path[1024];
            std::snprintf(path, sizeof path, "%s/%s-%03d.ppm", dir, mode, frame);
            if (WriteFrame(path, width, height)) written++;
        }
        PlatformSwapBuffers(SceneWindow);
        Pump();
    }
    std::printf("scene_shots: %s: %d pictures (%s, %d x %d)\n", mode, written,
                (const char*)glGetString(GL_RENDERER), width, height);
    Close(fullScreen);
    return true;
}

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--squares") {
        UseFountainPicture = false;   // the GL draws every particle's square: the reference
        argv++;
        argc--;
    }
    if (argc < 2) {
        std::printf("usage: scene_shots [--squares] OUTDIR\n");
        return 2;
    }
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::printf("scene_shots: no X display\n");
        return 77;
    }
    if (!PlatformRegisterClasses()) return 1;
    bool ok = Shoot(argv[1], "window546", 546, 282, false);
    ok = Shoot(argv[1], "window640", 640, 480, false) && ok;
    ok = Shoot(argv[1], "full640", 640, 480, true) && ok;
    return ok ? 0 : 1;
}
