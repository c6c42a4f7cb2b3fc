// libFuzzer target: arbitrary bytes loaded as a module (as the program loads its embedded one),
// then played: a few blocks through the real block fill and mixer, then many bare ticks. Whatever
// the module holds, the replay must keep every index inside its array, every tick finite and
// every voice's gains in range; the sanitizers and the checks below say when it does not.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "music/file_callbacks.h"
#include "music/mixer.h"
#include "music/music_player.h"
#include "music/replay.h"
#include "music/song.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MusicPlayer player;  // each input plays on a fresh player
    if (!OpenOffline(&player, 44100))
        std::abort();
    UseModuleMemory(&player, data, size);
    Song* song = LoadSong(&player, 106, nullptr);
    if (!song)
        return 0;
    if (StartOffline(&player, song)) {
        std::vector<int16_t> block(size_t(player.BlockFrames) * 2);
        for (int i = 0; i < 4; i++)
            RenderBlock(&player, block.data());
        for (int i = 0; i < 2000; i++) {
            TickHandler(&player, song);
            if (song->samplesPerTick < 1 || song->tick < 0)
                std::abort();
        }
        for (int v = 0; v < MIXED_VOICES; v++) {
            const Voice& voice = player.VoiceTable[v];
            if (voice.volume < 0 || voice.volume > MAX_FINAL_VOLUME || voice.panning < 0 || voice.panning > 255 ||
                voice.leftGain < 0 || voice.leftGain > UNITY_GAIN || voice.rightGain < 0 ||
                voice.rightGain > UNITY_GAIN)
                std::abort();
        }
        EndOffline(&player);
    }
    FreeSong(&player, song);
    return 0;
}
