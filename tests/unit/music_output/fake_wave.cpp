// fake_wave.cpp - the test wave device (see fake_wave.h).
#include "fake_wave.h"

#include <chrono>
#include <thread>

#include "platform/platform.h"

FakeWaveState FakeWave;

namespace {
std::atomic<int64_t> LoopStartNs{0};

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void FakeWaveClear()
{
    FakeWave.openFails = false;
    FakeWave.startFails = false;
    FakeWave.realTime = false;
    FakeWave.position = 0;
    FakeWave.opens = FakeWave.starts = FakeWave.resets = FakeWave.closes = 0;
    FakeWave.queries = 0;
    FakeWave.looping = false;
    FakeWave.ring = nullptr;
    FakeWave.ringBytes = 0;
}

void FakeWaveWaitQueries(uint64_t count)
{
    uint64_t target = FakeWave.queries.load() + count;
    while (FakeWave.queries.load() < target)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

bool WaveOutOpen(int framesPerSecond)
{
    FakeWave.opens++;
    if (FakeWave.openFails)
        return false;
    FakeWave.rate = framesPerSecond;
    return true;
}

bool WaveOutStartLoop(void* buffer, uint32_t bytes)
{
    FakeWave.starts++;
    if (FakeWave.startFails)
        return false;
    FakeWave.ring = buffer;
    FakeWave.ringBytes = bytes;
    FakeWave.looping = true;
    FakeWave.position = 0;
    LoopStartNs = NowNs();
    return true;
}

uint64_t WaveOutPosition()
{
    // Counted before the read: once a test has seen the count pass the value it read after
    // moving the position, the next query's fill has used the new position.
    FakeWave.queries++;
    uint64_t bytes = FakeWave.position.load();
    if (FakeWave.realTime && FakeWave.looping)
        bytes = (uint64_t)(NowNs() - LoopStartNs.load()) * (uint64_t)FakeWave.rate.load() * 4 /
                1000000000ull;
    return bytes;
}

void WaveOutReset()
{
    FakeWave.resets++;
    FakeWave.looping = false;
    FakeWave.ring = nullptr;
    FakeWave.position = 0;
}

void WaveOutClose()
{
    FakeWave.closes++;
}
