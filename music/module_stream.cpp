// module_stream.cpp - the file callbacks the player reads modules through, the Stream layer the
// loader uses over them, and the read/seek rules shared by every byte-range backed callback set.
//
// Threads: the thread that installs callbacks and calls LoadSong; never the player thread.
// Owns: one Stream record per open stream (heap, zero-filled), freed by StreamClose.
// The resource-backed callbacks themselves are in resource_stream.cpp, so that programs and tests
// that read modules from elsewhere do not need the embedded resource table at link time.
#include "music/module_stream.h"

#include <cstdlib>
#include <cstring>

FileCallbackSet FileCallbacks = {nullptr, nullptr, nullptr, nullptr, nullptr};

//-----------------------------------------------------------------------------
// [SECTION] File callbacks
//-----------------------------------------------------------------------------

void SetFileCallbacks(FileOpenFunction* open, FileCloseFunction* close, FileReadFunction* read,
                      FileSeekFunction* seek, FileTellFunction* tell)
{
    // Half a set would leave the loader calling through null pointers: take all or none.
    if (!open || !close || !read || !seek || !tell) {
        FileCallbacks = FileCallbackSet{nullptr, nullptr, nullptr, nullptr, nullptr};
        return;
    }
    FileCallbacks = FileCallbackSet{open, close, read, seek, tell};
}

bool FileCallbacksSet()
{
    return FileCallbacks.open != nullptr;
}

//-----------------------------------------------------------------------------
// [SECTION] Stream layer
//-----------------------------------------------------------------------------

Stream* StreamOpen(int id)
{
    if (!FileCallbacksSet())
        return nullptr;
    Stream* stream = static_cast<Stream*>(std::calloc(1, sizeof(Stream)));
    if (!stream)
        return nullptr;
    stream->handle = FileCallbacks.open(id);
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
    // The callbacks may have been cleared since the open; the record is freed regardless.
    if (FileCallbacks.close)
        FileCallbacks.close(stream->handle);
    std::free(stream);
}

int32_t StreamRead(void* buffer, int32_t count, Stream* stream)
{
    if (!stream || !FileCallbacks.read)
        return 0;
    return FileCallbacks.read(buffer, count, stream->handle);
}

void StreamSeek(Stream* stream, int32_t offset, uint8_t origin)
{
    if (!stream || !FileCallbacks.seek)
        return;
    FileCallbacks.seek(stream->handle, offset, origin);
}

int32_t StreamTell(Stream* stream)
{
    if (!stream || !FileCallbacks.tell)
        return 0;
    return FileCallbacks.tell(stream->handle);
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
