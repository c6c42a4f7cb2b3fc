// music_player.h - the one record that holds a music player's whole state: its file callbacks and
// the last load's failure reason, the sizes, ring and flags of the sound output, the channels of
// the replay, the mixer's voices and ramp length. Every operation of music/ that needs any of it
// takes the record as its first argument; music/ keeps no mutable state of its own.
//
// Owner: whoever plays or renders: the program entry holds the live player, xmrender and every
// test hold their own. A record starts as declared here (MusicPlayer player; or new MusicPlayer),
// lives longer than any player thread it starts (end with CloseSound or Stop), and is never copied.
//
// Threads: the user-interface thread (or the tool's, the test's) calls every operation. While
// Play's player thread runs, that thread alone touches CurrentSong, ChannelTable, VoiceTable,
// FillIndex, MixBuffer and OutputRing; the three atomic flags are the only fields both threads use,
// and nothing locks. The user-interface thread touches the rest only in Play before the thread
// starts and in Stop/FreeSong/CloseSound after it has ended.
//
// The platform has one wave output device: only one record at a time may have it open
// (OpenSound); any number may render offline (OpenOffline).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "music/mixer.h"
#include "music/module_stream.h"
#include "music/replay.h"
#include "music/song.h"

// One remembered linear-frequency result of UpdateVoice: 8363 x 2^(exponent / 768) Hz.
struct FrequencyMemo {
    int64_t exponent;   // 4608 - period + period offset
    double  frequency;  // its frequency in Hz; 0 = nothing remembered here
};
enum { FREQUENCY_MEMOS = 256 };

// What the file and memory backed callbacks of file_callbacks.h serve (tools and tests).
struct ModuleSource {
    std::string          path;            // file opened by the file-backed open
    const unsigned char* data = nullptr;  // block served by the memory-backed open; not owned
    size_t               size = 0;        // bytes at data
};

struct MusicPlayer {
    // [SECTION] Module reading (module_stream.h, xm_loader.h)
    FileCallbackSet FileCallbacks = {};          // all five set, or all five null
    const char*     LoadFailureReason = nullptr; // why the last LoadSong failed; null after success
    ModuleSource    moduleSource;                // for UseModuleFile/UseModuleMemory

    // [SECTION] Sound output (sound_output.h)
    int32_t  SampleRate = 0;        // frames per second passed to OpenSound
    int32_t  LatencyMs = 1000;      // sets the ring size
    int32_t  BlockFrames = 0;       // frames per block: (SampleRate * 20 / 1000 + 3) & ~3
    int32_t  RingFrames = 0;        // frames in the ring: BlockFrames * (LatencyMs / 20) * 2
    int16_t* OutputRing = nullptr;  // RingFrames * 2 interleaved samples the device plays; Play..Stop
    float*   MixBuffer = nullptr;   // RingFrames * 2 accumulators, 16-byte aligned; block i mixes in
                                    // place (offline, RenderBlock mixes every block in the first)
    int32_t  FillIndex = 0;         // next block to fill, 0 .. RingFrames / BlockFrames - 1
    Song*    CurrentSong = nullptr; // the song being played; null while stopped

    std::atomic<bool> StopRequested{false};     // UI -> player thread: end now
    std::atomic<bool> FillInProgress{false};    // player thread -> UI: a FillBlock is running
    std::atomic<bool> PlayerThreadEnded{true};  // true while no player thread runs

    void*        mixAllocation = nullptr;  // the raw block MixBuffer is aligned inside
    std::thread* playerThread = nullptr;   // the running player thread, null while stopped
    bool         deviceOpen = false;       // WaveOutOpen succeeded and no CloseSound since
    bool         ringStarted = false;      // the device has been given the ring and loops over it

    // [SECTION] Replay (replay.h, song.h)
    Channel              ChannelTable[MAX_CHANNELS] = {};  // one per track; the first channelCount in use
    TickPosition         LastTick = {0, -1, 0, 0};         // where the last tick played
    ReplayTraceFunction* traceFunction = nullptr;          // called after every tick; null = off
    void*                traceUser = nullptr;              // handed to traceFunction
    // Frequencies of recent periods (power functions cost more than the rest of a voice update;
    // a channel's periods repeat, vibrato swings through the same few): slot = exponent mod 256.
    FrequencyMemo        FrequencyCache[FREQUENCY_MEMOS] = {};

    // [SECTION] Mixer (mixer.h)
    Voice   VoiceTable[VOICE_COUNT] = {};      // zero-filled by OpenSound, index = slot, step = 1
    int32_t RampFrames = 128;                  // SampleRate * 128 / 44100, set by OpenSound
    float   RampReciprocal = 1.0f / 128.0f;    // 1 / RampFrames, kept beside it
};
