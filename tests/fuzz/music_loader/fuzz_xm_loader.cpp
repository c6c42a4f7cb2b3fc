// libFuzzer target: LoadSong over arbitrary bytes served from memory through the file callbacks,
// as the program serves its embedded module. Every Song that loads must keep the promises the
// replay relies on (song_check.h); odd-sized inputs also go through the sample-loader path.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "music/file_callbacks.h"
#include "music/music_player.h"
#include "music/xm_loader.h"
#include "song_check.h"

namespace {

void FillWithPattern(void* buffer, int byteCount, int bits, int instrumentIndex, int sampleIndex)
{
    std::memset(buffer, (bits + instrumentIndex + sampleIndex) & 0xFF, size_t(byteCount));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MusicPlayer player;
    UseModuleMemory(&player, data, size);
    Song* song = LoadSong(&player, 106, (size & 1) ? FillWithPattern : nullptr);
    if (song) {
        if (!CheckSong(song).empty())
            std::abort();
        FreeSong(&player, song);
    }
    return 0;
}
