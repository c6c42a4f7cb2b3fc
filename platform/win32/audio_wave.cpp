// audio_wave.cpp - the wave output over the Windows multimedia wave device (winmm waveOut):
// 16-bit stereo PCM at the rate asked for on the wave mapper, playing the music player's ring as
// one prepared header marked begin-loop and end-loop with an endless loop count, so the device
// itself goes round the ring and the player only refills the blocks it has left.
//
// The play position is waveOutGetPosition in bytes, a 32-bit count that wraps after 2^32 bytes
// (about 6 h 46 min at 44100 Hz); it is carried into 64 bits here, so the player's block
// arithmetic never sees the jump. Without a wave device (none installed, or a Wine prefix with no
// sound driver) WaveOutOpen fails and the program runs on without music.
//
// Threads: open/start/reset/close on the user-interface thread; WaveOutPosition from any thread
// (the player thread polls it every 5 ms). The wrap bookkeeping is one atomic word, so the poll
// takes no lock. Owns: the device handle and the ring's header; the ring itself is the caller's
// and must stay allocated until WaveOutReset or WaveOutClose.
#include "platform/platform.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>

namespace {

HWAVEOUT Device = nullptr;
WAVEHDR RingHeader;              // the one looping header; prepared while HeaderPrepared
bool HeaderPrepared = false;
int FrameBytes = 4;              // 2 channels x 16 bits
bool Muted = false;              // WaveOutSetMuted: the device's volume is 0, the ring plays on

// The last position read, in the device's own unit, extended to 64 bits: its low half is the
// device's 32-bit count, its high half counts the wraps seen so far.
std::atomic<uint64_t> Extended{0};
std::atomic<uint32_t> ExtendedUnit{1};   // bytes per unit of Extended (1, or FrameBytes for samples)

void ForgetRing()
{
    if (HeaderPrepared) {
        waveOutUnprepareHeader(Device, &RingHeader, sizeof RingHeader);
        HeaderPrepared = false;
    }
    ZeroMemory(&RingHeader, sizeof RingHeader);
    Extended.store(0);
}

}  // namespace

bool WaveOutOpen(int framesPerSecond)
{
    if (Device || framesPerSecond <= 0)
        return false;
    WAVEFORMATEX format;
    ZeroMemory(&format, sizeof format);
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = (DWORD)framesPerSecond;
    format.wBitsPerSample = 16;
    format.nBlockAlign = (WORD)(format.nChannels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    format.cbSize = 0;
    FrameBytes = format.nBlockAlign;
    // No completion notification of any kind: the player polls the position instead.
    if (waveOutOpen(&Device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        Device = nullptr;
        return false;
    }
    ZeroMemory(&RingHeader, sizeof RingHeader);
    HeaderPrepared = false;
    Extended.store(0);
    if (Muted) waveOutSetVolume(Device, 0);
    return true;
}

// The device plays the ring itself, so the mute is its volume: the position (and so the player)
// goes on as ever, and unmuting resumes the music where it would be by now.
void WaveOutSetMuted(bool muted)
{
    Muted = muted;
    if (Device) waveOutSetVolume(Device, muted ? 0 : 0xFFFFFFFFu);
}

bool WaveOutStartLoop(void* buffer, uint32_t bytes)
{
    if (!Device || !buffer || bytes < (uint32_t)FrameBytes)
        return false;
    // A ring registered before is stopped first, so the position starts again at byte 0.
    waveOutReset(Device);
    ForgetRing();
    RingHeader.lpData = (LPSTR)buffer;
    RingHeader.dwBufferLength = bytes - bytes % (uint32_t)FrameBytes;   // whole frames only
    RingHeader.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    RingHeader.dwLoops = 0xFFFFFFFFu;                                    // endless
    if (waveOutPrepareHeader(Device, &RingHeader, sizeof RingHeader) != MMSYSERR_NOERROR)
        return false;
    HeaderPrepared = true;
    if (waveOutWrite(Device, &RingHeader, sizeof RingHeader) != MMSYSERR_NOERROR) {
        ForgetRing();
        return false;
    }
    return true;
}

uint64_t WaveOutPosition()
{
    HWAVEOUT device = Device;
    if (!device)
        return 0;
    MMTIME time;
    ZeroMemory(&time, sizeof time);
    time.wType = TIME_BYTES;
    // A failed query (the device being reset) leaves the last position as it was.
    if (waveOutGetPosition(device, &time, sizeof time) != MMSYSERR_NOERROR)
        return Extended.load() * ExtendedUnit.load();
    // A driver may answer in another unit than asked for; samples are frames here.
    uint32_t raw = 0;
    uint64_t unit = 1;
    if (time.wType == TIME_BYTES) {
        raw = time.u.cb;
    } else if (time.wType == TIME_SAMPLES) {
        raw = time.u.sample;
        unit = (uint64_t)FrameBytes;
    } else {
        return Extended.load() * ExtendedUnit.load();
    }
    ExtendedUnit.store((uint32_t)unit);
    uint64_t seen = Extended.load();
    for (;;) {
        uint32_t low = (uint32_t)seen;
        uint64_t next = (seen & ~0xFFFFFFFFull) | raw;
        if (raw < low) {
            // Far back: the 32-bit count wrapped since the last read. A little back: another
            // thread stored a later reading between our read and now; keep that one.
            if (low - raw < 0x80000000u) return seen * unit;
            next += 0x100000000ull;
        }
        if (Extended.compare_exchange_weak(seen, next)) return next * unit;
    }
}

void WaveOutReset()
{
    if (!Device)
        return;
    waveOutReset(Device);
    ForgetRing();
}

void WaveOutClose()
{
    if (!Device)
        return;
    waveOutReset(Device);
    ForgetRing();
    waveOutClose(Device);
    Device = nullptr;
}
