// xm_loader.h - turns an XM ("Extended Module") file into a Song, and frees it again.
//
// Contract:
//   - The module is read only through the player's file callbacks (module_stream.h):
//     LoadSong(player, id) opens a Stream with that id, so the program's id 106 reads the embedded
//     module and tools/tests install file or memory callbacks (file_callbacks.h).
//   - Reads the standard XM layout of any version, taking the pattern header length, packing
//     type, packed data size and sample header size on trust as fixed sizes (9 and 40 bytes).
//     Names are not kept. Sample data is converted to 16-bit at load time, delta coding undone.
//   - Does not support the v1.02 layout (instruments before patterns) or ModPlug ADPCM samples;
//     such files fail or load as noise, but never read or write outside their buffers.
//   - Never trusts a count: a module with 0 or more than 32 channels, more than 256 patterns or
//     instruments, a pattern of 0 or more than 256 rows, an instrument with more than 256 samples,
//     a header size pointing past the end, sample data larger than the file, or a file that ends
//     early is refused. A song length outside 1..256, a restart position past the song, envelope
//     counts above 12, envelope points past their count or out of order, envelope values above
//     64, sample volumes above 64, notes 98..254 (read as no note) and sample loops past the
//     sample's data are clamped, so every index the replay takes stays inside its array.
//   - Allocations are zero-filled and bounded by the bytes the stream holds: sample buffers by
//     the module's size, pattern cells by the bytes left (or 40 KiB for a 9-byte empty pattern
//     header, at most 256 of them).
//
// Threads: LoadSong on the thread that owns the player (the user-interface thread in the
// program); FreeSong on that thread too, since it stops the player thread first.
// Owns: the Song it returns and everything in it, until FreeSong.
// The reason of a failed load is the player's LoadFailureReason (music_player.h): each player,
// and so each thread that loads with its own, reads the reason of its own last load.
#pragma once

#include "music/song.h"

struct MusicPlayer;
struct Stream;

// Loads module id through the player's file callbacks. sampleLoader may be null; when given,
// sample values come from it (plain PCM, not delta-coded) and the module's sample bytes are
// skipped. Returns a fully loaded Song, or null. Sets the player's LoadFailureReason: one short
// English phrase saying why the load failed, null after success. The program prints it with its
// "running without music" note; tools and tests read it too.
Song* LoadSong(MusicPlayer* player, int id, SampleLoader* sampleLoader);

// Stops the player's playback (whichever song plays), then frees song and everything it owns.
// Returns false for a null song.
bool FreeSong(MusicPlayer* player, Song* song);

// Fills a zero-filled song from stream. False on a refused or truncated module, with the song's
// counts matching what was allocated so far (LoadSong frees it), and *failureReason (when
// failureReason is not null) set to why; null after success.
bool ParseModule(Song* song, Stream* stream, const char** failureReason);
