// The whole output path on a real SDL device: the player (Play, the player thread, the ring)
// feeding SDL's disk driver at its real-time pace. What the driver captured must be, sample for
// sample, what the offline renderer (the same block fill, no device, no thread) makes of the same
// module: the ring hides no underrun, no skipped or repeated block, no reordering. Three seconds
// are captured, more than one lap of the two-second ring.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../music_loader/xm_writer.h"
#include "music/file_callbacks.h"
#include "music/music_player.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"

namespace {

// Four channels of notes on every row over a ping-pong looped sample: every block differs.
std::vector<uint8_t> BusyModule()
{
    TestModule m;
    m.channels = 4;
    m.speed = 3;
    m.bpm = 157;  // ticks of 702 frames: tick edges fall everywhere inside the blocks
    std::vector<int8_t> wave(64);
    for (int i = 0; i < 64; ++i)
        wave[i] = (int8_t)((i * 8) - 128 + (i & 1) * 60);
    TestInstrument ins = OneSampleInstrument(wave);
    ins.samples[0].type = 2;
    ins.samples[0].loopStart = 8;
    ins.samples[0].loopLength = 40;
    m.instruments.push_back(ins);
    TestPattern p;
    for (int row = 0; row < 64; ++row)
        for (int c = 0; c < 4; ++c) {
            p.packed.push_back((uint8_t)(30 + (row * 5 + c * 7) % 40));
            p.packed.push_back(1);
            p.packed.push_back((uint8_t)(0x10 + (row * 3 + c) % 64));
            p.packed.push_back(0);
            p.packed.push_back(0);
        }
    m.patterns = {p};
    return BuildXm(m);
}

// Frames from the first one that is not silent on both sides.
std::vector<int16_t> FromFirstSound(const std::vector<int16_t>& samples)
{
    size_t first = 0;
    while (first + 1 < samples.size() && samples[first] == 0 && samples[first + 1] == 0)
        first += 2;
    return std::vector<int16_t>(samples.begin() + (long)first, samples.end());
}

TEST(MusicCapture, DeviceReceivesExactlyTheOfflineRender)
{
    std::vector<uint8_t> module = BusyModule();

    // The reference: four seconds through the offline block fill, on a player of its own.
    MusicPlayer offline;
    UseModuleMemory(&offline, module.data(), module.size());
    ASSERT_TRUE(OpenOffline(&offline, 44100));
    Song* song = LoadSong(&offline, 106, nullptr);
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(StartOffline(&offline, song));
    std::vector<int16_t> reference;
    std::vector<int16_t> block((size_t)offline.BlockFrames * 2);
    while (reference.size() < 4u * 44100 * 2) {
        RenderBlock(&offline, block.data());
        reference.insert(reference.end(), block.begin(), block.end());
    }
    EndOffline(&offline);
    FreeSong(&offline, song);

    // The same module played on SDL's disk driver, which takes the data at the real rate.
    std::string path = std::string(KRY_BINARY_DIR) + "/music_capture.raw";
    std::remove(path.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    MusicPlayer live;
    UseModuleMemory(&live, module.data(), module.size());
    ASSERT_TRUE(OpenSound(&live, 44100));
    song = LoadSong(&live, 106, nullptr);
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(Play(&live, song));
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    ASSERT_TRUE(FreeSong(&live, song));
    CloseSound(&live);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");

    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> captured(bytes.size() / 2);
    std::memcpy(captured.data(), bytes.data(), captured.size() * 2);
    std::remove(path.c_str());

    std::vector<int16_t> heard = FromFirstSound(captured);
    std::vector<int16_t> made = FromFirstSound(reference);
    // The device was reset at Stop, so silence may follow; compare what was played.
    size_t compare = std::min(heard.size(), made.size());
    ASSERT_GT(compare, (size_t)(2.5 * 44100 * 2)) << "the device took too little";
    for (size_t i = 0; i < compare; ++i)
        ASSERT_EQ(heard[i], made[i]) << "frame " << i / 2 << " (" << (double)(i / 2) / 44100 << " s)";
}

}  // namespace
