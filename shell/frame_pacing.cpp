// frame_pacing.cpp - keeps the main loop from drawing faster than the display shows frames.
//
// Where the driver waits for the vertical blank at each swap, the swap itself paces the loop. Where
// it does not (software GL, a virtual display, a driver that takes the request and ignores it),
// the loop would draw as fast as it can and burn a whole core for frames nobody sees; there the
// pacer sleeps until the next frame is due at the display's refresh rate (60 Hz when unknown).
// Whether the swap really waits is measured, not taken on the driver's word: frames that come
// faster than the display could show them prove it does not, and from then on the pacer sleeps.
// (Frames that come slowly prove nothing: a busy machine draws slowly too, so the measuring goes
// on as long as the swap is trusted.)
//
// Thread: user-interface thread only. One global record; nothing is allocated.
#include "shell/shell.h"

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int    DEFAULT_REFRESH_HZ = 60;
constexpr int    PROBE_FRAMES       = 30;     // frames per measurement of whether the swap waits
constexpr double VSYNC_SHARE        = 0.75;   // a waiting swap never comes sooner than this share
                                              // of a period on average

struct FramePacer {
    Clock::duration   period;          // one refresh of the display
    bool              sleeping;        // the pacer sleeps (no vertical sync, or proven not to wait)
    int               probed;          // frames of the current measurement
    Clock::time_point probeStart;
    Clock::time_point nextFrame;       // when the next frame is due (sleeping pacer)
};

FramePacer Pacer;

}  // namespace

void StartFramePacing(WindowHandle window)
{
    int hz = PlatformRefreshRate(window);
    if (hz <= 0 || hz > 1000) hz = DEFAULT_REFRESH_HZ;
    Pacer.period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
    Pacer.sleeping = !PlatformEnableVsync(window);
    Pacer.probed = 0;
    Pacer.probeStart = Clock::now();
    Pacer.nextFrame = Pacer.probeStart;
}

int FramePeriodMs()
{
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Pacer.period).count();
    return ms < 1 ? 1 : (int)ms;
}

void PaceFrame()
{
    Clock::time_point now = Clock::now();
    if (!Pacer.sleeping) {
        if (++Pacer.probed == PROBE_FRAMES) {
            Pacer.sleeping = now - Pacer.probeStart < Pacer.period * PROBE_FRAMES * VSYNC_SHARE;
            Pacer.probed = 0;
            Pacer.probeStart = now;
        }
        Pacer.nextFrame = now;
        if (!Pacer.sleeping) return;
    }

    // Deadlines a period apart, so the rate holds however long each frame took to draw; after a
    // stall (a modal box, a drag) start afresh rather than rush to catch up.
    Pacer.nextFrame += Pacer.period;
    if (Pacer.nextFrame < now - Pacer.period) Pacer.nextFrame = now;
    if (Pacer.nextFrame > now) std::this_thread::sleep_until(Pacer.nextFrame);
}
