// The winmm wave output under Wine, heard through a recording sink: the embedded module played by
// the real player (Play, the player thread polling waveOutGetPosition, the one looping header)
// must reach the device sample for sample as the offline block fill renders it (what
// `xmrender --embedded` writes), apart from silence the device plays before the first block or
// where Wine's own feeder thread was held up.
//
// Run by capture.sh, which gives Wine an ALSA default device that tees everything written to it
// into KRY_CAPTURE_FILE and plays it into a private PulseAudio null sink at the real rate. Without
// that set-up the test reports itself skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "music/module_stream.h"
#include "music/music_player.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"

namespace {

// The frames that are not silent on both sides, in order.
std::vector<int16_t> Sounding(const std::vector<int16_t>& samples)
{
    std::vector<int16_t> out;
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
        if (samples[i] != 0 || samples[i + 1] != 0) {
            out.push_back(samples[i]);
            out.push_back(samples[i + 1]);
        }
    return out;
}

std::vector<int16_t> OfflineRender(double seconds)
{
    std::vector<int16_t> reference;
    MusicPlayer offline;
    UseEmbeddedModule(&offline);
    if (!OpenOffline(&offline, 44100)) return reference;
    Song* song = LoadSong(&offline, MODULE_RESOURCE_ID, nullptr);
    if (!song || !StartOffline(&offline, song)) return reference;
    std::vector<int16_t> block((size_t)offline.BlockFrames * 2);
    while (reference.size() < (size_t)(seconds * 44100) * 2) {
        RenderBlock(&offline, block.data());
        reference.insert(reference.end(), block.begin(), block.end());
    }
    EndOffline(&offline);
    FreeSong(&offline, song);
    return reference;
}

TEST(WineWaveOut, EmbeddedModuleReachesTheDeviceExactlyAsRendered)
{
    const char* capture = std::getenv("KRY_CAPTURE_FILE");
    if (!capture || !*capture)
        GTEST_SKIP() << "no capture device: run through tests/wine/music/capture.sh";
    std::vector<int16_t> made = OfflineRender(6.0);
    ASSERT_GT(made.size(), 44100u * 2);

    MusicPlayer live;
    UseEmbeddedModule(&live);
    ASSERT_TRUE(OpenSound(&live, 44100)) << "waveOutOpen found no device (is the capture set up?)";
    Song* song = LoadSong(&live, MODULE_RESOURCE_ID, nullptr);
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(Play(&live, song));
    // Play until the device has taken three and a half seconds (more than a lap of the two-second
    // ring, so the player thread has refilled every block), waiting at most 30 s: on a loaded
    // machine Wine's feeder thread stalls now and then and the position stands still meanwhile.
    const uint64_t wanted = (uint64_t)(3.5 * 176400);
    uint64_t position = 0;
    for (int waited = 0; waited < 30000 && (position = WaveOutPosition()) < wanted; waited += 100)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(FreeSong(&live, song));
    CloseSound(&live);
    EXPECT_GE(position, wanted) << "the play position did not advance far enough in 30 s";

    std::ifstream in(capture, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> captured(bytes.size() / 2);
    std::memcpy(captured.data(), bytes.data(), captured.size() * 2);
    // Silence is left out on both sides before comparing: the device plays silence before the first
    // block, and Wine pads the stream with silence where its feeder thread was held up. Everything
    // else must come in order, sample for sample.
    std::vector<int16_t> heard = Sounding(captured);
    made = Sounding(made);
    const size_t compare = (size_t)(3.0 * 44100) * 2;
    ASSERT_GE(heard.size(), compare) << "captured " << captured.size() / 2 << " frames, "
                                     << heard.size() / 2 << " of them sounding";
    ASSERT_GE(made.size(), compare);
    for (size_t i = 0; i < compare; ++i)
        ASSERT_EQ(heard[i], made[i]) << "sounding frame " << i / 2;
}

}  // namespace
