// module_stream.cpp - the file callbacks the player reads modules through, the Stream layer the
// loader uses over them, and the read/seek rules shared by every byte-range backed callback set.
//
// Threads: the thread that installs callbacks and calls LoadSong; never the player thread.
// Owns: one Stream record per open stream (heap, zero-filled), freed by StreamClose. The installed
// set is the FileCallbacks field of the MusicPlayer it is given; a Stream keeps a copy of it.
// The resource-backed callbacks themselves are in resource_stream.cpp, so that programs and tests
// that read modules from elsewhere do not need the embedded resource table at link time.
#include "music/module_stream.h"

#include <cstdlib>
#include <cstring>

#include "music/music_player.h"

//-----------------------------------------------------------------------------
// [SECTION] File callbacks
//-----------------------------------------------------------------------------

void SetFileCallbacks(MusicPlayer* player, FileOpenFunction* open, FileCloseFunction* close,
                      FileReadFunction* read, FileSeekFunction* seek, FileTellFunction* tell, void* user)
{
    // Half a set would leave the loader calling through null pointers: take all or none.
    if (!open || !close || !read || !seek || !tell) {
        player->FileCallbacks = FileCallbackSet{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        return;
    }
    player->FileCallbacks = FileCallbackSet{open, close, read, seek, tell, user};
}

bool FileCallbacksSet(const MusicPlayer* player)
{
    return player->FileCallbacks.open != nullptr;
}

//-----------------------------------------------------------------------------
// [SECTION] Stream layer
//-----------------------------------------------------------------------------

Stream* StreamOpen(const MusicPlayer* player, int id)
{
    if (!FileCallbacksSet(player))
        return nullptr;
    Stream* stream = static_cast<Stream*>(std::calloc(1, sizeof(Stream)));
    if (!stream)
        return nullptr;
    // The stream keeps the set it was opened with: the player's may be replaced meanwhile.
    stream->callbacks = player->FileCallbacks;
    stream->handle = stream->callbacks.open(id, stream->callbacks.user);
    if (!stream->handle) {
        std::free(stream);
        return nullptr;
    }
    return stream;
}

void StreamClose(Stream* stream)
{
    if (!stream)
        return;
    stream->callbacks.close(stream->handle);
    std::free(stream);
}

int32_t StreamRead(void* buffer, int32_t count, Stream* stream)
{
    if (!stream)
        return 0;
    return stream->callbacks.read(buffer, count, stream->handle);
}

void StreamSeek(Stream* stream, int32_t offset, uint8_t origin)
{
    if (!stream)
        return;
    stream->callbacks.seek(stream->handle, offset, origin);
}

int32_t StreamTell(Stream* stream)
{
    if (!stream)
        return 0;
    return stream->callbacks.tell(stream->handle);
}

//-----------------------------------------------------------------------------
// [SECTION] Byte-range rules (resource and memory backed callbacks)
//-----------------------------------------------------------------------------

int32_t ByteRangeRead(ResourceStream* range, void* buffer, int32_t count)
{
    if (!range || !buffer || count <= 0)
        return 0;
    // Widen before adding so that a count near 2^31 cannot wrap the end test.
    int64_t left = int64_t(range->size) - range->position;
    if (left <= 0)
        return 0;
    if (int64_t(count) >= left)
        count = int32_t(left);
    std::memcpy(buffer, range->data + range->position, size_t(count));
    range->position += count;
    return count;
}

void ByteRangeSeek(ResourceStream* range, int32_t offset, uint8_t origin)
{
    if (!range)
        return;
    int64_t position = range->position;
    switch (origin) {
    case STREAM_FROM_START:   position = offset; break;
    case STREAM_FROM_CURRENT: position += offset; break;
    case STREAM_FROM_END:     position = int64_t(range->size) + offset; break;
    default:                  break;  // unknown origin: the position stays
    }
    if (position > range->size)
        position = range->size;
    if (position < 0)
        position = 0;
    range->position = int32_t(position);
}
