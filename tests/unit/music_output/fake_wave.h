// fake_wave.h - a wave output device for tests, linked in place of the SDL one: its play position
// is driven by the test (set by hand, or running on the real clock), and it counts every call.
// Any thread; every field is atomic because the player thread polls while the test steers.
#pragma once

#include <atomic>
#include <cstdint>

struct FakeWaveState {
    std::atomic<bool>     openFails{false};    // WaveOutOpen refuses
    std::atomic<bool>     startFails{false};   // WaveOutStartLoop refuses the ring
    std::atomic<bool>     realTime{false};     // position runs on the clock from the loop start
    std::atomic<uint64_t> position{0};         // manual position in bytes (when not realTime)
    std::atomic<int>      opens{0}, starts{0}, resets{0}, closes{0};
    std::atomic<uint64_t> queries{0};          // WaveOutPosition calls
    std::atomic<bool>     looping{false};      // a ring is registered
    std::atomic<void*>    ring{nullptr};
    std::atomic<uint32_t> ringBytes{0};
    std::atomic<int>      rate{0};
};

extern FakeWaveState FakeWave;

void FakeWaveClear();                       // back to the start state (counters zero)
void FakeWaveWaitQueries(uint64_t count);   // until the player has asked `count` more times
// After moving the position, FakeWaveWaitQueries(2) returns once the player has read the new
// position and finished the refill it asked for (queries are counted before the position is read).
