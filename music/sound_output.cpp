// sound_output.cpp - the wave device, the output ring, the block fill and the player thread.
//
// The device plays OutputRing (RingFrames frames, 100 blocks of BlockFrames) as one endless loop.
// Play pre-fills every block, so the music starts two seconds ahead of what is heard; the player
// thread then polls the device's play position every 5 ms and refills each block the device has
// left, never the one being heard. The play position is 64 bits wide all the way, so the refill
// stays in turn across the 2^32-byte mark (about 6 h 46 min at 44100 Hz).
//
// Threads: OpenSound/CloseSound/Play/Stop on the thread that owns the player (the user-interface
// thread); FillBlock on the player thread (or in Play's pre-fill, or in an offline renderer). The
// player's three atomic flags are the only state both threads touch while music plays; everything
// else is handed over by thread start and join.
// Owns nothing of its own: OutputRing and MixBuffer (allocated by Play, freed by Stop) and the
// player thread object are kept in the MusicPlayer record each operation is given.
#include "music/sound_output.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "music/mixer.h"
#include "music/module_stream.h"
#include "music/music_player.h"
#include "music/replay.h"
#include "music/song.h"
#include "platform/platform.h"

namespace {

int32_t BlockCount(const MusicPlayer* p) { return p->BlockFrames > 0 ? p->RingFrames / p->BlockFrames : 0; }

// Sizes, ramp length and voices for an output rate, as OpenSound leaves them.
void SetUpSizes(MusicPlayer* p, int32_t rate)
{
    p->SampleRate = rate;
    p->BlockFrames = (rate * 20 / 1000 + 3) & ~3;
    p->RingFrames = p->BlockFrames * (p->LatencyMs / 20) * 2;
    SetRampFrames(p, rate);
}

void ClearVoices(MusicPlayer* p)
{
    std::memset(static_cast<void*>(p->VoiceTable), 0, sizeof(p->VoiceTable));
    for (int i = 0; i < VOICE_COUNT; ++i) {
        p->VoiceTable[i].index = i;
        p->VoiceTable[i].step = 1;
    }
}

// Play's steps up to the pre-fill: the song's playing state, its channels, the ring and the
// mix buffer. Shared with the offline renderer so both produce the same blocks.
bool StartSong(MusicPlayer* p, Song* song)
{
    if (!song || p->BlockFrames <= 0)
        return false;
    Stop(p, song);

    song->globalVolume = song->initialGlobalVolume;
    song->speed = song->defaultSpeed;
    song->row = 0;
    song->orderPosition = 0;
    song->nextOrder = -1;
    song->nextRow = -1;
    song->tickSamplesLeft = 0;
    song->patternStartRow = 0;
    song->tick = 0;
    song->patternDelayTicks = 0;
    SetTempo(p, song, song->defaultBpm);

    int channels = song->channelCount;
    if (channels > MAX_CHANNELS)
        channels = MAX_CHANNELS;
    for (int c = 0; c < channels; ++c) {
        std::memset(static_cast<void*>(&p->ChannelTable[c]), 0, sizeof(Channel));
        p->ChannelTable[c].voice = &p->VoiceTable[c];
    }
    p->CurrentSong = song;

    p->OutputRing = (int16_t*)std::calloc((size_t)p->RingFrames * 2, sizeof(int16_t));
    p->mixAllocation = std::calloc((size_t)p->RingFrames * 8 + 256, 1);
    if (!p->OutputRing || !p->mixAllocation) {
        std::free(p->OutputRing);
        std::free(p->mixAllocation);
        p->OutputRing = nullptr;
        p->mixAllocation = nullptr;
        p->CurrentSong = nullptr;
        return false;
    }
    uintptr_t aligned = ((uintptr_t)p->mixAllocation + 15) & ~(uintptr_t)15;
    p->MixBuffer = (float*)aligned;

    p->FillIndex = 0;
    return true;
}

}  // namespace

bool OpenSound(MusicPlayer* player, int32_t rate)
{
    if (!FileCallbacksSet(player))
        return false;
    CloseSound(player);
    if (rate <= 0 || !WaveOutOpen(rate))
        return false;
    player->deviceOpen = true;
    SetUpSizes(player, rate);
    ClearVoices(player);
    return true;
}

void CloseSound(MusicPlayer* player)
{
    // A song still playing is stopped first: its thread would otherwise go on filling the ring
    // (and, after a re-opening OpenSound, do so with another rate's block and ring sizes).
    if (player->CurrentSong)
        Stop(player, player->CurrentSong);
    WaveOutReset();
    WaveOutClose();
    player->deviceOpen = false;
    player->ringStarted = false;
}

bool Play(MusicPlayer* player, Song* song)
{
    if (!song)
        return false;
    // Without an open device there is nothing to play to: start no thread that would fill a ring
    // nobody hears.
    if (!player->deviceOpen)
        return false;
    if (!StartSong(player, song))
        return false;  // out of memory for the ring
    do {
        FillBlock(player);
    } while (player->FillIndex != 0);

    player->ringStarted = WaveOutStartLoop(player->OutputRing, (uint32_t)player->RingFrames * 4);
    if (!player->ringStarted) {
        Stop(player, song);  // the device did not take the ring: nothing would ever sound
        return false;
    }
    player->StopRequested.store(false);
    player->PlayerThreadEnded.store(false);
    player->playerThread = new std::thread(PlayerThread, player);
    return true;
}

bool Stop(MusicPlayer* player, Song* song)
{
    if (!song)
        return false;
    player->StopRequested.store(true);
    while (player->FillInProgress.load())
        std::this_thread::yield();
    if (player->playerThread) {
        while (!player->PlayerThreadEnded.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        player->playerThread->join();
        delete player->playerThread;
        player->playerThread = nullptr;
    }
    std::free(player->mixAllocation);
    player->mixAllocation = nullptr;
    player->MixBuffer = nullptr;
    // Reset the device here rather than only at CloseSound: the ring can then go, and a later Play
    // registers a fresh ring on a quiet device.
    if (player->ringStarted) {
        WaveOutReset();
        player->ringStarted = false;
    }
    std::free(player->OutputRing);
    player->OutputRing = nullptr;
    // The voices may point into the song's samples, which the caller may free next (FreeSong).
    if (player->CurrentSong)
        ClearVoices(player);
    player->CurrentSong = nullptr;
    return true;
}

namespace {

// The block fill proper: mixes a block tick by tick in the accumulators at block (a region of
// MixBuffer) and converts it to PCM at destination (the ring's own block, or an offline
// renderer's buffer), then moves FillIndex on.
void FillBlockTo(MusicPlayer* player, float* block, int16_t* destination)
{
    Song* song = player->CurrentSong;
    const int32_t blockFrames = player->BlockFrames;
    std::memset(block, 0, sizeof(float) * 2 * (size_t)blockFrames);

    int32_t left = song->tickSamplesLeft;
    int32_t done = 0;
    while (done < blockFrames) {
        if (left <= 0) {
            if (song->tickHandler)
                song->tickHandler(player, song);
            left = song->samplesPerTick;
            if (left < 1)
                left = 1;  // a tick always lasts; never spin on a broken tempo
        }
        int32_t n = left < blockFrames - done ? left : blockFrames - done;
        MixVoices(player, block + 2 * done, n);
        done += n;
        left -= n;
    }
    song->tickSamplesLeft = left;

    ConvertToPcm16(destination, block, blockFrames);
    player->FillIndex += 1;
    if (player->FillIndex >= BlockCount(player))
        player->FillIndex = 0;
}

}  // namespace

void FillBlock(MusicPlayer* player)
{
    if (!player->CurrentSong || !player->MixBuffer || !player->OutputRing)
        return;
    const size_t offset = (size_t)player->FillIndex * player->BlockFrames * 2;
    FillBlockTo(player, player->MixBuffer + offset, player->OutputRing + offset);
}

void PlayerThread(MusicPlayer* player)
{
    PlatformRaiseThreadPriority();
    const int32_t blocks = BlockCount(player);
    while (!player->StopRequested.load()) {
        uint64_t bytes = WaveOutPosition();
        int32_t frame = (int32_t)((bytes / 4) % (uint64_t)player->RingFrames);
        int32_t playing = frame / player->BlockFrames;
        if (playing >= blocks)
            playing = blocks - 1;
        while (player->FillIndex != playing) {
            player->FillInProgress.store(true);
            FillBlock(player);
            player->FillInProgress.store(false);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    player->PlayerThreadEnded.store(true);
}

bool OpenOffline(MusicPlayer* player, int32_t rate)
{
    if (rate <= 0)
        return false;
    SetUpSizes(player, rate);
    ClearVoices(player);
    return true;
}

bool StartOffline(MusicPlayer* player, Song* song)
{
    return StartSong(player, song);
}

void RenderBlock(MusicPlayer* player, int16_t* out)
{
    // Straight into out: the ring is the device's, and offline nobody plays it. Every block mixes
    // in the first block's accumulators, which stay in the processor's nearest cache (walking
    // the whole MixBuffer fetched each block's from memory).
    if (player->CurrentSong && player->MixBuffer && player->OutputRing)
        FillBlockTo(player, player->MixBuffer, out);
    else
        std::memset(out, 0, sizeof(int16_t) * 2 * (size_t)player->BlockFrames);
}

void EndOffline(MusicPlayer* player)
{
    if (player->CurrentSong)
        Stop(player, player->CurrentSong);
}
