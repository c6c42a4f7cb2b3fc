// resource_stream.cpp - the application's file callbacks: a read-only stream over the XM module
// embedded in the executable as resource 106 of type "RAW".
//
// Threads: the thread that calls LoadSong (the user-interface thread in the program).
// Owns: one ResourceStream record per open handle (heap, zero-filled), freed by ResourceClose.
// The resource bytes belong to the executable image and are never copied or freed.
#include <cstdlib>

#include "music/module_stream.h"
#include "platform/platform.h"

void* ResourceOpen(int id, void* user)
{
    (void)id;  // the program only ever opens its own module, "#106"
    (void)user;
    ResourceStream* stream = static_cast<ResourceStream*>(std::calloc(1, sizeof(ResourceStream)));
    if (!stream)
        return nullptr;
    uint32_t size = 0;
    const unsigned char* data = FindEmbeddedResource(MODULE_RESOURCE_ID, "RAW", &size);
    // A missing resource is left to show as an empty stream: the loader then refuses it at its
    // identification check. A resource too big for the 32-bit position is treated the same way.
    if (data && size <= uint32_t(INT32_MAX)) {
        stream->data = data;
        stream->size = int32_t(size);
    }
    stream->position = 0;
    return stream;
}

void ResourceClose(void* handle)
{
    std::free(handle);
}

int32_t ResourceRead(void* buffer, int32_t count, void* handle)
{
    return ByteRangeRead(static_cast<ResourceStream*>(handle), buffer, count);
}

void ResourceSeek(void* handle, int32_t offset, uint8_t origin)
{
    ByteRangeSeek(static_cast<ResourceStream*>(handle), offset, origin);
}

int32_t ResourceTell(void* handle)
{
    if (!handle)
        return 0;
    return static_cast<ResourceStream*>(handle)->position;
}

void UseEmbeddedModule(MusicPlayer* player)
{
    SetFileCallbacks(player, ResourceOpen, ResourceClose, ResourceRead, ResourceSeek, ResourceTell);
}
