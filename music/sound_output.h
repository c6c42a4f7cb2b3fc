// sound_output.h - the music player's output side: the wave device, the 100-block ring it loops
// over, the block fill that runs the replay tick by tick and mixes between ticks, and the player
// thread that keeps every block but the one being heard refilled.
//
// Threads: OpenSound, CloseSound, Play and Stop are for the user-interface thread; FillBlock runs on
// the player thread (and in Play's pre-fill, and in offline renderers that drive it directly).
// The three flags are the only state shared between the threads while music plays.
// Owns: OutputRing and MixBuffer (allocated by Play), the player thread.
#pragma once

#include <atomic>
#include <cstdint>

struct Song;

extern int32_t SampleRate;   // frames per second passed to OpenSound
extern int32_t LatencyMs;    // 1000: sets the ring size
extern int32_t BlockFrames;  // frames per block: (SampleRate * 20 / 1000 + 3) & ~3
extern int32_t RingFrames;   // frames in the ring: BlockFrames * (LatencyMs / 20) * 2
extern int16_t* OutputRing;  // RingFrames * 2 interleaved samples the device plays
extern float*   MixBuffer;   // RingFrames * 2 accumulators, 16-byte aligned; block i mixes in place
extern int32_t FillIndex;    // next block to fill, 0 .. RingFrames / BlockFrames - 1
extern Song*   CurrentSong;  // the song being played; null while stopped

extern std::atomic<bool> StopRequested;      // UI -> player thread: end now
extern std::atomic<bool> FillInProgress;     // player thread -> UI: a FillBlock is running
extern std::atomic<bool> PlayerThreadEnded;  // true while no player thread runs

// Opens the wave device for 16-bit stereo at rate and sets sizes, ramp length and voices.
// False when the file callbacks are not set or no device opens.
bool OpenSound(int32_t rate);

// Stops and closes the device; harmless when nothing is open.
void CloseSound();

// Starts song from its beginning: pre-fills the whole ring (two seconds), starts the device loop
// and the player thread. False only for a null song.
bool Play(Song* song);

// Ends the player thread and resets the device so that a later Play starts cleanly.
// False only for a null song.
bool Stop(Song* song);

// Fills block FillIndex: runs ticks of CurrentSong whenever a tick's frames are used up, mixes
// the voices in between, converts the block to PCM and advances FillIndex around the ring.
void FillBlock();

// The worker: polls the play position every 5 ms and refills each block the device has left.
void PlayerThread();

// Offline rendering (tools, tests): the same block fill without a device or a thread.
// OpenOffline sets sizes, ramp length and voices for rate as OpenSound does, without a device.
// StartOffline prepares song as Play does (playing state, channels, ring), without the pre-fill,
// the device and the thread. RenderBlock fills the next block and copies its BlockFrames frames
// (interleaved 16-bit) to out. EndOffline stops and frees what StartOffline made.
bool OpenOffline(int32_t rate);
bool StartOffline(Song* song);
void RenderBlock(int16_t* out);
void EndOffline();
