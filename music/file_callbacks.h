// file_callbacks.h - file callback sets for tools and tests: they serve a module from a file on
// disk or from a block of memory, with exactly the read/seek/tell rules of the embedded-resource
// callbacks, so xmrender, the tests and the fuzzer load modules through the same loader path as
// the program does.
//
// Threads: install and load on one thread. The installed path (copied) or memory block is kept in
// the player's moduleSource, so every player serves its own.
// Owns: a file-backed handle holds a heap copy of the whole file until its close; a memory-backed
// handle only points at the caller's bytes, which must outlive the load.
#pragma once

#include <cstddef>

struct MusicPlayer;

// Installs callbacks in the player that open the file at path, whatever id the loader asks for.
// The file is read whole at open; an unreadable file (or one of 2 GiB or more) makes the open fail.
void UseModuleFile(MusicPlayer* player, const char* path);

// Installs callbacks in the player that serve the size bytes at data, whatever id the loader asks
// for. A block of 2 GiB or more makes the open fail.
void UseModuleMemory(MusicPlayer* player, const void* data, size_t size);
