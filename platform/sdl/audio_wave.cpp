// audio_wave.cpp - the wave output over an SDL audio device: 16-bit stereo PCM at the rate asked
// for, playing one registered buffer (the music player's ring) as an endless loop. The device's
// callback copies from the ring at a play cursor; the play position is the count of bytes the
// callback has consumed since the loop started, kept in 64 bits so it never wraps.
//
// Without a usable sound device (no ALSA/PulseAudio, no card) SDL's "dummy" driver stands in: it
// consumes bytes at about the real rate and plays nothing, so the player behaves the same.
// SDL_AUDIODRIVER is honoured as SDL reads it (SDL_AUDIODRIVER=disk captures to a file).
//
// Threads: open/start/reset/close on the user-interface thread; WaveOutPosition from any thread
// (the player thread polls it); the callback runs on SDL's audio thread. The ring and cursor are
// changed only with the device locked; the position is atomic.
// Owns: the SDL audio device and the audio subsystem reference it took. The ring is the caller's.
#include "platform/platform.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

SDL_AudioDeviceID Device = 0;
bool SubsystemUp = false;        // SDL_InitSubSystem(SDL_INIT_AUDIO) succeeded (counted)
bool DummyDriverUp = false;      // SDL_AudioInit("dummy") stands in for it

// Shared with the callback; changed only under SDL_LockAudioDevice.
const unsigned char* Ring = nullptr;
uint32_t RingBytes = 0;
uint32_t Cursor = 0;
std::atomic<uint64_t> Consumed{0};
std::atomic<bool> Muted{false};  // play silence, but consume the ring as ever

void SDLCALL FeedDevice(void*, Uint8* stream, int len)
{
    if (!Ring || RingBytes == 0) {
        std::memset(stream, 0, (size_t)len);
        return;
    }
    const bool muted = Muted.load(std::memory_order_relaxed);
    uint32_t left = (uint32_t)len;
    while (left > 0) {
        uint32_t n = RingBytes - Cursor;
        if (n > left)
            n = left;
        if (muted)
            std::memset(stream, 0, n);
        else
            std::memcpy(stream, Ring + Cursor, n);
        stream += n;
        left -= n;
        Cursor += n;
        if (Cursor >= RingBytes)
            Cursor = 0;
    }
    Consumed.fetch_add((uint64_t)len);
}

SDL_AudioDeviceID OpenDevice(int framesPerSecond)
{
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = framesPerSecond;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;  // about 12 ms: the cursor moves in small steps, the ring stays far ahead
    want.callback = FeedDevice;
    SDL_AudioSpec have;
    // No allowed changes: SDL converts when the hardware wants another format.
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

}  // namespace

bool WaveOutOpen(int framesPerSecond)
{
    if (Device != 0 || framesPerSecond <= 0)
        return false;
    if (!SubsystemUp && !DummyDriverUp)
        SubsystemUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (SubsystemUp)
        Device = OpenDevice(framesPerSecond);
    if (Device == 0) {
        // No usable device: the silent dummy driver keeps the player's clock running.
        if (SubsystemUp) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            SubsystemUp = false;
        }
        if (!DummyDriverUp)
            DummyDriverUp = SDL_AudioInit("dummy") == 0;
        if (DummyDriverUp)
            Device = OpenDevice(framesPerSecond);
    }
    if (Device == 0)
        return false;
    Ring = nullptr;
    RingBytes = 0;
    Cursor = 0;
    Consumed.store(0);
    return true;
}

bool WaveOutStartLoop(void* buffer, uint32_t bytes)
{
    if (Device == 0 || !buffer || bytes < 4)
        return false;
    SDL_LockAudioDevice(Device);
    Ring = (const unsigned char*)buffer;
    RingBytes = bytes & ~3u;  // whole frames only
    Cursor = 0;
    Consumed.store(0);
    SDL_UnlockAudioDevice(Device);
    SDL_PauseAudioDevice(Device, 0);
    return true;
}

uint64_t WaveOutPosition()
{
    return Consumed.load();
}

void WaveOutReset()
{
    if (Device == 0)
        return;
    SDL_PauseAudioDevice(Device, 1);
    SDL_LockAudioDevice(Device);
    Ring = nullptr;
    RingBytes = 0;
    Cursor = 0;
    Consumed.store(0);
    SDL_UnlockAudioDevice(Device);
}

void WaveOutClose()
{
    if (Device != 0) {
        SDL_CloseAudioDevice(Device);
        Device = 0;
    }
    Ring = nullptr;
    RingBytes = 0;
    if (SubsystemUp) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SubsystemUp = false;
    }
    if (DummyDriverUp) {
        SDL_AudioQuit();
        DummyDriverUp = false;
    }
}

void WaveOutSetMuted(bool muted) { Muted.store(muted, std::memory_order_relaxed); }
