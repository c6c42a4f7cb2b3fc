// file_callbacks.cpp - file and memory backed file callbacks for tools and tests.
//
// Both kinds hand out a ResourceStream-shaped record, so reads, seeks and tells follow the very
// rules of the embedded module's callbacks (ByteRangeRead/ByteRangeSeek in module_stream.cpp).
// Threads: one thread installs and loads. Owns: a file handle's heap copy of the file, freed by
// its close. What to serve (the path, copied, or the caller's block) is the player's moduleSource,
// handed to the open as its user pointer.
#include "music/file_callbacks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "music/module_stream.h"
#include "music/music_player.h"

namespace {

// One open handle. range must stay the first member: read/seek/tell get the handle as a range.
struct HeldModule {
    ResourceStream range;
    unsigned char* owned;  // heap copy of a file, null for memory
};

void* OpenHeld(const unsigned char* data, size_t size, unsigned char* owned)
{
    if (size > size_t(INT32_MAX)) {
        std::free(owned);
        return nullptr;
    }
    HeldModule* held = static_cast<HeldModule*>(std::calloc(1, sizeof(HeldModule)));
    if (!held) {
        std::free(owned);
        return nullptr;
    }
    held->range.data = data;
    held->range.size = int32_t(size);
    held->owned = owned;
    return held;
}

void* FileOpen(int, void* user)
{
    const ModuleSource* source = static_cast<const ModuleSource*>(user);
    std::FILE* file = source ? std::fopen(source->path.c_str(), "rb") : nullptr;
    if (!file)
        return nullptr;
    // Read in chunks rather than trusting a size query, so pipes and odd files work too.
    size_t capacity = 1 << 16, size = 0;
    unsigned char* bytes = static_cast<unsigned char*>(std::malloc(capacity));
    while (bytes) {
        size += std::fread(bytes + size, 1, capacity - size, file);
        if (size < capacity || capacity > size_t(INT32_MAX))
            break;
        capacity *= 2;
        unsigned char* grown = static_cast<unsigned char*>(std::realloc(bytes, capacity));
        if (!grown)
            std::free(bytes);
        bytes = grown;
    }
    bool failed = !bytes || std::ferror(file);
    std::fclose(file);
    if (failed) {
        std::free(bytes);
        return nullptr;
    }
    return OpenHeld(bytes, size, bytes);
}

void* MemoryOpen(int, void* user)
{
    const ModuleSource* source = static_cast<const ModuleSource*>(user);
    if (!source)
        return nullptr;
    return OpenHeld(source->data, source->size, nullptr);
}

void HeldClose(void* handle)
{
    HeldModule* held = static_cast<HeldModule*>(handle);
    if (!held)
        return;
    std::free(held->owned);
    std::free(held);
}

int32_t HeldRead(void* buffer, int32_t count, void* handle)
{
    return ByteRangeRead(static_cast<ResourceStream*>(handle), buffer, count);
}

void HeldSeek(void* handle, int32_t offset, uint8_t origin)
{
    ByteRangeSeek(static_cast<ResourceStream*>(handle), offset, origin);
}

int32_t HeldTell(void* handle)
{
    return handle ? static_cast<ResourceStream*>(handle)->position : 0;
}

}  // namespace

void UseModuleFile(MusicPlayer* player, const char* path)
{
    player->moduleSource.path = path ? path : "";
    SetFileCallbacks(player, FileOpen, HeldClose, HeldRead, HeldSeek, HeldTell, &player->moduleSource);
}

void UseModuleMemory(MusicPlayer* player, const void* data, size_t size)
{
    player->moduleSource.data = static_cast<const unsigned char*>(data);
    player->moduleSource.size = data ? size : 0;
    SetFileCallbacks(player, MemoryOpen, HeldClose, HeldRead, HeldSeek, HeldTell, &player->moduleSource);
}
