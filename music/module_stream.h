// module_stream.h - how the music player reads a module: five replaceable stream operations
// (the file callbacks), the small Stream layer the loader uses over them, and the application's
// own callbacks that serve the XM module embedded in the executable (resource 106, type "RAW").
//
// Threads: the callbacks are installed in a MusicPlayer (its FileCallbacks field) before its sound
// device is opened, and used only on the thread that calls LoadSong. Nothing here is touched by
// the player thread.
// Owns: StreamOpen allocates a Stream record and StreamClose frees it; ResourceOpen allocates a
// ResourceStream record and ResourceClose frees it. Resource bytes are never copied or freed.
#pragma once

#include <cstdint>

struct MusicPlayer;

// Seek origins shared by the callbacks and the Stream layer.
constexpr uint8_t STREAM_FROM_START   = 0;
constexpr uint8_t STREAM_FROM_CURRENT = 1;
constexpr uint8_t STREAM_FROM_END     = 2;

//-----------------------------------------------------------------------------
// [SECTION] File callbacks
//-----------------------------------------------------------------------------

typedef void*   FileOpenFunction(int id, void* user);                       // handle, null on failure
typedef void    FileCloseFunction(void* handle);
typedef int32_t FileReadFunction(void* buffer, int32_t count, void* handle);  // bytes copied
typedef void    FileSeekFunction(void* handle, int32_t offset, uint8_t origin);
typedef int32_t FileTellFunction(void* handle);                             // position from the start

struct FileCallbackSet {
    FileOpenFunction*  open;   // null until installed
    FileCloseFunction* close;  // null until installed
    FileReadFunction*  read;   // null until installed
    FileSeekFunction*  seek;   // null until installed
    FileTellFunction*  tell;   // null until installed
    void*              user;   // handed to open with the id (what to serve); may be null
};

// Stores the five operations (and user, for open) in the player's FileCallbacks when all are
// given; any null one clears all five.
void SetFileCallbacks(MusicPlayer* player, FileOpenFunction* open, FileCloseFunction* close,
                      FileReadFunction* read, FileSeekFunction* seek, FileTellFunction* tell,
                      void* user = nullptr);

// True while the player has a complete set (OpenSound refuses to open the device otherwise).
bool FileCallbacksSet(const MusicPlayer* player);

//-----------------------------------------------------------------------------
// [SECTION] Stream layer (used by the loader)
//-----------------------------------------------------------------------------

struct Stream {
    void*           handle;     // what the open callback returned; never null in a live Stream
    FileCallbackSet callbacks;  // the set that opened it, used until StreamClose
};

Stream* StreamOpen(const MusicPlayer* player, int id);          // null when no callbacks or open fails
void    StreamClose(Stream* stream);                            // null: nothing
int32_t StreamRead(void* buffer, int32_t count, Stream* stream);  // bytes copied; 0 for null
void    StreamSeek(Stream* stream, int32_t offset, uint8_t origin);  // null: nothing
int32_t StreamTell(Stream* stream);                             // 0 for null

//-----------------------------------------------------------------------------
// [SECTION] The application's callbacks over the embedded module
//-----------------------------------------------------------------------------

constexpr int MODULE_RESOURCE_ID = 106;  // "#106" of type "RAW"

struct ResourceStream {
    int32_t              size;      // bytes of the resource; 0 when it is missing
    int32_t              position;  // read position, 0..size
    const unsigned char* data;      // the resource's bytes in the executable image; not owned
};

// The id and user are not consulted: the program only ever asks for its one module. A missing
// resource still gives a handle (size 0), so the load fails at its identification check.
void*   ResourceOpen(int id, void* user);
void    ResourceClose(void* handle);
int32_t ResourceRead(void* buffer, int32_t count, void* handle);  // copies what remains, at most count
void    ResourceSeek(void* handle, int32_t offset, uint8_t origin);  // clamped to 0..size
int32_t ResourceTell(void* handle);

// Installs the five Resource* operations above in the player, as the program entry does.
void UseEmbeddedModule(MusicPlayer* player);

// The read/seek/tell rules of a ResourceStream over any byte range, for callback sets that serve
// other memory (file_callbacks.cpp). Same results as the Resource* operations.
int32_t ByteRangeRead(ResourceStream* range, void* buffer, int32_t count);
void    ByteRangeSeek(ResourceStream* range, int32_t offset, uint8_t origin);
