// The SDL wave output (platform/sdl/audio_wave.cpp) on SDL's own file and silent drivers: what
// the device is given comes out byte for byte, as one endless loop over the registered ring,
// with the play position counting every byte consumed; and with no usable driver the silent
// stand-in still runs at about the real rate.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

void WaitForPosition(uint64_t bytes, double timeoutSeconds)
{
    auto start = std::chrono::steady_clock::now();
    while (WaveOutPosition() < bytes &&
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < timeoutSeconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(AudioWave, DiskDriverCapturesTheRingLoopedInOrder)
{
    std::string path = std::string(KRY_BINARY_DIR) + "/audio_wave_capture.raw";
    std::remove(path.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);  // as fast as the test can read it

    ASSERT_TRUE(WaveOutOpen(44100));
    // A ring of 1000 frames that is not a multiple of the device's buffer: every wrap shows.
    std::vector<int16_t> ring(2 * 1000);
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i] = (int16_t)(i * 37 + 1);
    ASSERT_TRUE(WaveOutStartLoop(ring.data(), (uint32_t)(ring.size() * 2)));
    WaitForPosition(3 * 4000 + 100, 10.0);  // a little over three laps
    uint64_t consumed = WaveOutPosition();
    WaveOutReset();
    EXPECT_EQ(WaveOutPosition(), 0u);
    WaveOutClose();
    WaveOutClose();  // twice is harmless
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    ASSERT_GT(consumed, 3u * 4000);

    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> captured(bytes.size() / 2);
    std::memcpy(captured.data(), bytes.data(), captured.size() * 2);
    // Silence may precede the loop (the device runs paused until the ring is registered); from the
    // first sound on, the capture is the ring over and over.
    size_t first = 0;
    while (first < captured.size() && captured[first] == 0)
        ++first;
    ASSERT_LT(first + 3 * ring.size(), captured.size());
    EXPECT_EQ(first % 2, 0u);
    for (size_t k = 0; k < 3 * ring.size(); ++k)
        ASSERT_EQ(captured[first + k], ring[k % ring.size()]) << "sample " << k;
    std::remove(path.c_str());
}

TEST(AudioWave, WithoutAUsableDriverTheSilentDeviceKeepsTime)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ASSERT_TRUE(WaveOutOpen(44100));
    std::vector<int16_t> ring(2 * 4410, 0);
    ASSERT_TRUE(WaveOutStartLoop(ring.data(), (uint32_t)(ring.size() * 2)));
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    uint64_t bytes = WaveOutPosition();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    WaveOutReset();
    WaveOutClose();
    unsetenv("SDL_AUDIODRIVER");
    // About real time: a quarter to four times what the clock says (a busy machine stretches it).
    double played = (double)bytes / (44100.0 * 4);
    EXPECT_GT(played, seconds * 0.25);
    EXPECT_LT(played, seconds * 4 + 0.1);
}

TEST(AudioWave, CallsOutOfOrderAreHarmless)
{
    WaveOutReset();
    WaveOutClose();
    EXPECT_EQ(WaveOutPosition(), 0u);
    int16_t ring[8] = {};
    EXPECT_FALSE(WaveOutStartLoop(ring, sizeof(ring)));  // no device open
    EXPECT_FALSE(WaveOutOpen(0));
}

}  // namespace
