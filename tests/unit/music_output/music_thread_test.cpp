// The player thread at work, over the fake wave device: every block but the one being heard is
// refilled, in ring order, also across the 2^32-byte mark of the play position; and FreeSong while
// the thread plays a real module never frees under it (run this executable under ThreadSanitizer).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "../music_loader/xm_writer.h"
#include "fake_wave.h"
#include "music/module_stream.h"
#include "music/file_callbacks.h"
#include "music/mixer.h"
#include "music/music_player.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "tick_marks.h"

namespace {

class PlayerThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeWaveClear();
        static const unsigned char bytes[4] = {};
        UseModuleMemory(&player, bytes, sizeof(bytes));
        ASSERT_TRUE(OpenSound(&player, 44100));
    }
    void TearDown() override
    {
        if (player.CurrentSong)
            Stop(&player, player.CurrentSong);
        CloseSound(&player);
    }

    // The mark at the first frame of each block: with one tick per block it names the fill that
    // wrote the block.
    int32_t BlockMark(int block) { return player.OutputRing[(size_t)block * player.BlockFrames * 2]; }

    MusicPlayer player;
};

TEST_F(PlayerThreadTest, RefillsEveryBlockButTheOneHeardAcrossThe32BitWrap)
{
    ResetTickMarks(125, 884);  // one tick per block
    ASSERT_TRUE(Play(&player, &Marks.song));
    const int blocks = player.RingFrames / player.BlockFrames;
    const uint64_t blockBytes = (uint64_t)player.BlockFrames * 4;

    // Start a little before 2^32 bytes (not on a lap boundary) and walk the device across it,
    // one block and sometimes a long stretch at a time.
    uint64_t position = (1ull << 32) - 37 * blockBytes - 1000;
    int steps = 0;
    while (position < (1ull << 32) + 150 * blockBytes) {
        int heard = (int)((position / 4) % (uint64_t)player.RingFrames) / player.BlockFrames;
        int32_t heardBefore = BlockMark(heard);
        FakeWave.position = position;
        FakeWaveWaitQueries(2);

        // The heard block was not rewritten; the ring holds consecutive fills starting at it, so
        // the newest fill is the block just before it and nothing was skipped or refilled twice.
        ASSERT_EQ(BlockMark(heard), heardBefore) << "step " << steps;
        for (int k = 1; k < blocks; ++k) {
            int b = (heard + k) % blocks;
            int prev = (heard + k - 1) % blocks;
            ASSERT_EQ((BlockMark(b) - BlockMark(prev) + 30000) % 30000, 1)
                << "step " << steps << " block " << b << " heard " << heard;
        }
        position += (steps % 7 == 3) ? 23 * blockBytes + 440 : blockBytes;
        steps++;
    }
    EXPECT_GT(steps, 40);
    ASSERT_TRUE(Stop(&player, &Marks.song));
}

// A small module of our own: four channels striking a looping sample on every row.
std::vector<uint8_t> BusyModule()
{
    TestModule m;
    m.channels = 4;
    m.speed = 3;
    m.bpm = 200;
    std::vector<int8_t> wave(64);
    for (int i = 0; i < 64; ++i)
        wave[i] = (int8_t)((i * 8) - 128 + (i & 1) * 60);
    TestInstrument ins = OneSampleInstrument(wave);
    ins.samples[0].type = 2;  // ping-pong
    ins.samples[0].loopStart = 8;
    ins.samples[0].loopLength = 40;
    m.instruments.push_back(ins);
    TestPattern p;
    p.rows = 64;
    for (int row = 0; row < 64; ++row)
        for (int c = 0; c < 4; ++c) {
            p.packed.push_back((uint8_t)(30 + (row * 5 + c * 7) % 40));  // note
            p.packed.push_back(1);                                       // instrument
            p.packed.push_back((uint8_t)(0x10 + (row + c) % 64));        // volume column
            p.packed.push_back(0);
            p.packed.push_back(0);
        }
    m.patterns = {p};
    return BuildXm(m);
}

TEST_F(PlayerThreadTest, FreeSongWhilePlayingNeverFreesUnderTheThread)
{
    std::vector<uint8_t> module = BusyModule();
    FakeWave.realTime = true;  // the device consumes the ring at 44100 frames per second
    for (int round = 0; round < 6; ++round) {
        UseModuleMemory(&player, module.data(), module.size());
        Song* song = LoadSong(&player, 106, nullptr);
        ASSERT_NE(song, nullptr) << (player.LoadFailureReason ? player.LoadFailureReason : "");
        ASSERT_TRUE(Play(&player, song));
        EXPECT_FALSE(player.PlayerThreadEnded.load());
        // Let the thread refill for a while, ending at different points of its cycle.
        std::this_thread::sleep_for(std::chrono::milliseconds(40 + 23 * round));
        ASSERT_TRUE(FreeSong(&player, song));
        EXPECT_TRUE(player.PlayerThreadEnded.load());
        EXPECT_FALSE(player.FillInProgress.load());
        EXPECT_EQ(player.CurrentSong, nullptr);
        for (int v = 0; v < MIXED_VOICES; ++v)
            ASSERT_EQ(player.VoiceTable[v].sample, nullptr) << v;
    }
    EXPECT_GE(FakeWave.resets.load(), 6);
}

// Closing (or re-opening) the output while a song plays ends the player thread first: otherwise it
// would go on filling a ring whose sizes OpenSound has just changed for another rate.
TEST_F(PlayerThreadTest, CloseOrReopenWhilePlayingEndsThePlayerFirst)
{
    std::vector<uint8_t> module = BusyModule();
    FakeWave.realTime = true;
    for (int reopen = 0; reopen < 2; ++reopen) {
        UseModuleMemory(&player, module.data(), module.size());
        Song* song = LoadSong(&player, 106, nullptr);
        ASSERT_NE(song, nullptr) << (player.LoadFailureReason ? player.LoadFailureReason : "");
        ASSERT_TRUE(Play(&player, song));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (reopen)
            ASSERT_TRUE(OpenSound(&player, 48000));
        else
            CloseSound(&player);
        EXPECT_TRUE(player.PlayerThreadEnded.load());
        EXPECT_EQ(player.CurrentSong, nullptr);
        EXPECT_EQ(player.OutputRing, nullptr);
        for (int v = 0; v < MIXED_VOICES; ++v)
            ASSERT_EQ(player.VoiceTable[v].sample, nullptr) << v;
        ASSERT_TRUE(FreeSong(&player, song));
        ASSERT_TRUE(OpenSound(&player, 44100));
    }
}

}  // namespace
