// sound_output.h - the music player's output side: the wave device, the 100-block ring it loops
// over, the block fill that runs the replay tick by tick and mixes between ticks, and the player
// thread that keeps every block but the one being heard refilled.
//
// Threads: OpenSound, CloseSound, Play and Stop are for the thread that owns the player (the
// user-interface thread in the program); FillBlock runs on the player thread (and in Play's
// pre-fill, and in offline renderers that drive it directly). The three atomic flags of the
// player (StopRequested, FillInProgress, PlayerThreadEnded) are the only state shared between the
// threads while music plays; nothing locks.
// Owns nothing itself: the sizes, OutputRing and MixBuffer (allocated by Play, freed by Stop), the
// flags and the player thread are fields of the MusicPlayer record (music_player.h) that every
// operation takes first.
#pragma once

#include <cstdint>

struct MusicPlayer;
struct Song;

// Opens the wave device for 16-bit stereo at rate and sets the player's sizes, ramp length and
// voices. False when the player's file callbacks are not set or no device opens.
bool OpenSound(MusicPlayer* player, int32_t rate);

// Stops the player's song and closes the device; harmless when nothing is open.
void CloseSound(MusicPlayer* player);

// Starts song from its beginning: pre-fills the whole ring (two seconds), starts the device loop
// and the player thread. False, with nothing started, for a null song, when the player has no
// open device (no OpenSound, or CloseSound since), when the ring cannot be allocated, or when the
// device does not take the ring.
bool Play(MusicPlayer* player, Song* song);

// Ends the player thread and resets the device so that a later Play starts cleanly.
// False only for a null song.
bool Stop(MusicPlayer* player, Song* song);

// Fills block FillIndex: runs ticks of CurrentSong whenever a tick's frames are used up, mixes
// the voices in between, converts the block to PCM and advances FillIndex around the ring.
void FillBlock(MusicPlayer* player);

// The worker: polls the play position every 5 ms and refills each block the device has left.
void PlayerThread(MusicPlayer* player);

// Offline rendering (tools, tests): the same block fill without a device or a thread.
// OpenOffline sets sizes, ramp length and voices for rate as OpenSound does, without a device.
// StartOffline prepares song as Play does (playing state, channels, ring), without the pre-fill,
// the device and the thread. RenderBlock fills the next block straight into out (BlockFrames
// interleaved 16-bit frames; the ring is not written). EndOffline stops and frees what StartOffline made.
bool OpenOffline(MusicPlayer* player, int32_t rate);
bool StartOffline(MusicPlayer* player, Song* song);
void RenderBlock(MusicPlayer* player, int16_t* out);
void EndOffline(MusicPlayer* player);
