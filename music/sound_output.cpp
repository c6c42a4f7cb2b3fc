// sound_output.cpp - the wave device, the output ring, the block fill and the player's lifecycle.
//
// Threads: OpenSound/CloseSound/Play/Stop on the user-interface thread; FillBlock on the player
// thread (or on the caller of Play's pre-fill and of the offline renderer).
// Owns: OutputRing, MixBuffer (its raw allocation) and the player thread object.
#include "music/sound_output.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "music/mixer.h"
#include "platform/platform.h"

int32_t SampleRate = 0;
int32_t LatencyMs = 1000;
int32_t BlockFrames = 0;
int32_t RingFrames = 0;
int16_t* OutputRing = nullptr;
float* MixBuffer = nullptr;
int32_t FillIndex = 0;
Song* CurrentSong = nullptr;

std::atomic<bool> StopRequested{false};
std::atomic<bool> FillInProgress{false};
std::atomic<bool> PlayerThreadEnded{true};

namespace {

void* MixAllocation = nullptr;   // the raw block MixBuffer is aligned inside
std::thread* Player = nullptr;   // the running player thread, null while stopped
bool RingStarted = false;        // the device has been given the ring and loops over it

}  // namespace

void CloseSound()
{
    WaveOutReset();
    WaveOutClose();
    RingStarted = false;
}

bool Stop(Song* song)
{
    if (!song)
        return false;
    StopRequested.store(true);
    while (FillInProgress.load()) {
    }
    if (Player) {
        while (!PlayerThreadEnded.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Player->join();
        delete Player;
        Player = nullptr;
    }
    std::free(MixAllocation);
    MixAllocation = nullptr;
    MixBuffer = nullptr;
    // Reset the device here rather than only at CloseSound: a later Play then registers a fresh
    // ring on a quiet device, and the old ring can go.
    if (RingStarted) {
        WaveOutReset();
        RingStarted = false;
    }
    std::free(OutputRing);
    OutputRing = nullptr;
    CurrentSong = nullptr;
    return true;
}
