// sound_output.cpp - the wave device, the output ring, the block fill and the player thread.
//
// The device plays OutputRing (RingFrames frames, 100 blocks of BlockFrames) as one endless loop.
// Play pre-fills every block, so the music starts two seconds ahead of what is heard; the player
// thread then polls the device's play position every 5 ms and refills each block the device has
// left, never the one being heard. The play position is 64 bits wide all the way, so the refill
// stays in turn across the 2^32-byte mark (about 6 h 46 min at 44100 Hz).
//
// Threads: OpenSound/CloseSound/Play/Stop on the user-interface thread; FillBlock on the player
// thread (or in Play's pre-fill, or in an offline renderer). The three atomic flags are the only
// state both threads touch while music plays; everything else is handed over by thread start and
// join.
// Owns: OutputRing and MixBuffer (allocated by Play, freed by Stop), the player thread object.
#include "music/sound_output.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "music/mixer.h"
#include "music/module_stream.h"
#include "music/replay.h"
#include "music/song.h"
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
bool DeviceOpen = false;         // WaveOutOpen succeeded and no CloseSound since
bool RingStarted = false;        // the device has been given the ring and loops over it

int32_t BlockCount() { return BlockFrames > 0 ? RingFrames / BlockFrames : 0; }

// Sizes, ramp length and voices for an output rate, as OpenSound leaves them.
void SetUpSizes(int32_t rate)
{
    SampleRate = rate;
    BlockFrames = (rate * 20 / 1000 + 3) & ~3;
    RingFrames = BlockFrames * (LatencyMs / 20) * 2;
    SetRampFrames(rate);
}

void ClearVoices()
{
    std::memset(VoiceTable, 0, sizeof(VoiceTable));
    for (int i = 0; i < VOICE_COUNT; ++i) {
        VoiceTable[i].index = i;
        VoiceTable[i].step = 1;
    }
}

// Play's steps up to the pre-fill: the song's playing state, its channels, the ring and the
// mix buffer. Shared with the offline renderer so both produce the same blocks.
bool StartSong(Song* song)
{
    if (!song || BlockFrames <= 0)
        return false;
    Stop(song);

    song->globalVolume = song->initialGlobalVolume;
    song->speed = song->defaultSpeed;
    song->row = 0;
    song->orderPosition = 0;
    song->nextOrder = -1;
    song->nextRow = -1;
    song->tickSamplesLeft = 0;
    song->tick = 0;
    song->patternDelayTicks = 0;
    SetTempo(song, song->defaultBpm);

    int channels = song->channelCount;
    if (channels > MAX_CHANNELS)
        channels = MAX_CHANNELS;
    for (int c = 0; c < channels; ++c) {
        std::memset(&ChannelTable[c], 0, sizeof(Channel));
        ChannelTable[c].voice = &VoiceTable[c];
    }
    CurrentSong = song;

    OutputRing = (int16_t*)std::calloc((size_t)RingFrames * 2, sizeof(int16_t));
    MixAllocation = std::calloc((size_t)RingFrames * 8 + 256, 1);
    if (!OutputRing || !MixAllocation) {
        std::free(OutputRing);
        std::free(MixAllocation);
        OutputRing = nullptr;
        MixAllocation = nullptr;
        CurrentSong = nullptr;
        return false;
    }
    uintptr_t aligned = ((uintptr_t)MixAllocation + 15) & ~(uintptr_t)15;
    MixBuffer = (float*)aligned;

    FillIndex = 0;
    return true;
}

}  // namespace

bool OpenSound(int32_t rate)
{
    if (!FileCallbacksSet())
        return false;
    CloseSound();
    if (rate <= 0 || !WaveOutOpen(rate))
        return false;
    DeviceOpen = true;
    SetUpSizes(rate);
    ClearVoices();
    return true;
}

void CloseSound()
{
    // A song still playing is stopped first: its thread would otherwise go on filling the ring
    // (and, after a re-opening OpenSound, do so with another rate's block and ring sizes).
    if (CurrentSong)
        Stop(CurrentSong);
    WaveOutReset();
    WaveOutClose();
    DeviceOpen = false;
    RingStarted = false;
}

bool Play(Song* song)
{
    if (!song)
        return false;
    if (!StartSong(song))
        return true;  // not opened, or out of memory: stays silent, as an unexamined failure
    do {
        FillBlock();
    } while (FillIndex != 0);

    if (DeviceOpen)
        RingStarted = WaveOutStartLoop(OutputRing, (uint32_t)RingFrames * 4);
    StopRequested.store(false);
    PlayerThreadEnded.store(false);
    Player = new std::thread(PlayerThread);
    return true;
}

bool Stop(Song* song)
{
    if (!song)
        return false;
    StopRequested.store(true);
    while (FillInProgress.load())
        std::this_thread::yield();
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
    // Reset the device here rather than only at CloseSound: the ring can then go, and a later Play
    // registers a fresh ring on a quiet device.
    if (RingStarted) {
        WaveOutReset();
        RingStarted = false;
    }
    std::free(OutputRing);
    OutputRing = nullptr;
    // The voices may point into the song's samples, which the caller may free next (FreeSong).
    if (CurrentSong)
        ClearVoices();
    CurrentSong = nullptr;
    return true;
}

void FillBlock()
{
    Song* song = CurrentSong;
    if (!song || !MixBuffer || !OutputRing)
        return;
    float* block = MixBuffer + (size_t)FillIndex * BlockFrames * 2;
    std::memset(block, 0, sizeof(float) * 2 * (size_t)BlockFrames);

    int32_t left = song->tickSamplesLeft;
    int32_t done = 0;
    while (done < BlockFrames) {
        if (left <= 0) {
            if (song->tickHandler)
                song->tickHandler(song);
            left = song->samplesPerTick;
            if (left < 1)
                left = 1;  // a tick always lasts; never spin on a broken tempo
        }
        int32_t n = left < BlockFrames - done ? left : BlockFrames - done;
        MixVoices(block + 2 * done, n);
        done += n;
        left -= n;
    }
    song->tickSamplesLeft = left;

    ConvertToPcm16(OutputRing + (size_t)FillIndex * BlockFrames * 2, block, BlockFrames);
    FillIndex += 1;
    if (FillIndex >= BlockCount())
        FillIndex = 0;
}

void PlayerThread()
{
    PlatformRaiseThreadPriority();
    const int32_t blocks = BlockCount();
    while (!StopRequested.load()) {
        uint64_t bytes = WaveOutPosition();
        int32_t frame = (int32_t)((bytes / 4) % (uint64_t)RingFrames);
        int32_t playing = frame / BlockFrames;
        if (playing >= blocks)
            playing = blocks - 1;
        while (FillIndex != playing) {
            FillInProgress.store(true);
            FillBlock();
            FillInProgress.store(false);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    PlayerThreadEnded.store(true);
}

bool OpenOffline(int32_t rate)
{
    if (rate <= 0)
        return false;
    SetUpSizes(rate);
    ClearVoices();
    return true;
}

bool StartOffline(Song* song)
{
    return StartSong(song);
}

void RenderBlock(int16_t* out)
{
    int32_t index = FillIndex;
    FillBlock();
    if (OutputRing)
        std::memcpy(out, OutputRing + (size_t)index * BlockFrames * 2,
                    sizeof(int16_t) * 2 * (size_t)BlockFrames);
    else
        std::memset(out, 0, sizeof(int16_t) * 2 * (size_t)BlockFrames);
}

void EndOffline()
{
    if (CurrentSong)
        Stop(CurrentSong);
}
