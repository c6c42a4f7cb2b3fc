// Sound output: sizes per rate, refusals, the block fill's tick timing, Play's pre-fill of the
// whole ring and Stop's reset of the device. Runs over the fake wave device with the position held
// at 0, so the player thread (started by Play) finds nothing to refill.
#include <gtest/gtest.h>

#include <vector>

#include "fake_wave.h"
#include "music/mixer.h"
#include "music/file_callbacks.h"
#include "music/module_stream.h"
#include "music/music_player.h"
#include "music/song.h"
#include "music/sound_output.h"
#include "tick_marks.h"

namespace {

void InstallSomeCallbacks(MusicPlayer* player)
{
    static const unsigned char bytes[4] = {0, 0, 0, 0};
    UseModuleMemory(player, bytes, sizeof(bytes));
}

class SoundOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeWaveClear();
        InstallSomeCallbacks(&player);
    }
    void TearDown() override
    {
        if (player.CurrentSong)
            Stop(&player, player.CurrentSong);
        CloseSound(&player);
    }
    MusicPlayer player;
};

TEST_F(SoundOutput, SizesFollowTheRate)
{
    const struct { int rate, block, ring, ramp; } cases[] = {
        {44100, 884, 88400, 128}, {48000, 960, 96000, 139}, {22050, 444, 44400, 64},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(OpenSound(&player, c.rate)) << c.rate;
        EXPECT_EQ(player.SampleRate, c.rate);
        EXPECT_EQ(player.BlockFrames, c.block);
        EXPECT_EQ(player.RingFrames, c.ring);
        EXPECT_EQ(player.RingFrames / player.BlockFrames, 100);
        EXPECT_EQ(player.RampFrames, c.ramp);
        EXPECT_EQ(FakeWave.rate.load(), c.rate);
        EXPECT_EQ(player.VoiceTable[200].index, 200);
        EXPECT_EQ(player.VoiceTable[200].step, 1);
        EXPECT_EQ(player.VoiceTable[200].sample, nullptr);
    }
}

TEST_F(SoundOutput, OpenRefusesWithoutCallbacksOrDevice)
{
    SetFileCallbacks(&player, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(OpenSound(&player, 44100));
    EXPECT_EQ(FakeWave.opens.load(), 0);  // no device was even tried

    InstallSomeCallbacks(&player);
    FakeWave.openFails = true;
    EXPECT_FALSE(OpenSound(&player, 44100));
    EXPECT_EQ(FakeWave.opens.load(), 1);
}

TEST_F(SoundOutput, PlayAndStopRefuseNull)
{
    ASSERT_TRUE(OpenSound(&player, 44100));
    int resets = FakeWave.resets.load();
    EXPECT_FALSE(Play(&player, nullptr));
    EXPECT_FALSE(Stop(&player, nullptr));
    EXPECT_EQ(FakeWave.starts.load(), 0);
    EXPECT_EQ(FakeWave.resets.load(), resets);
    EXPECT_EQ(player.CurrentSong, nullptr);
    EXPECT_TRUE(player.PlayerThreadEnded.load());
}

// Play says false whenever it starts nothing: no device to play to (never opened, closed again, or
// only set up for offline rendering), or a device that does not take the ring. It then leaves no
// thread, no ring and no current song behind.
TEST_F(SoundOutput, PlayRefusesWhenNothingWouldSound)
{
    const struct {
        const char* name;
        bool open, close, offline, startFails;
    } cases[] = {
        {"never opened", false, false, false, false},
        {"closed again", true, true, false, false},
        {"set up offline only", false, false, true, false},
        {"the device refuses the ring", true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWaveClear();
        MusicPlayer fresh;
        InstallSomeCallbacks(&fresh);
        if (c.open) {
            ASSERT_TRUE(OpenSound(&fresh, 44100));
        }
        if (c.close)
            CloseSound(&fresh);
        if (c.offline) {
            ASSERT_TRUE(OpenOffline(&fresh, 44100));
        }
        FakeWave.startFails = c.startFails;
        ResetTickMarks(125, 0);

        EXPECT_FALSE(Play(&fresh, &Marks.song));
        EXPECT_TRUE(fresh.PlayerThreadEnded.load());
        EXPECT_EQ(fresh.playerThread, nullptr);
        EXPECT_EQ(fresh.CurrentSong, nullptr);
        EXPECT_EQ(fresh.OutputRing, nullptr);
        EXPECT_EQ(fresh.MixBuffer, nullptr);
        EXPECT_FALSE(FakeWave.looping.load());
        for (int v = 0; v < MIXED_VOICES; ++v)
            ASSERT_EQ(fresh.VoiceTable[v].sample, nullptr) << v;
        if (!c.startFails) {
            EXPECT_EQ(Marks.ticks, 0);  // not even the pre-fill ran
        }
        CloseSound(&fresh);
    }
}

TEST_F(SoundOutput, BlocksCarryTicksAcrossTheirEdges)
{
    // Tempo 125 at 44100 Hz: 882 frames per tick against 884 per block.
    ASSERT_TRUE(OpenOffline(&player, 44100));
    ResetTickMarks(125, 0);
    ASSERT_TRUE(StartOffline(&player, &Marks.song));
    EXPECT_EQ(Marks.song.samplesPerTick, 882);

    std::vector<int16_t> block(2 * 884);
    RenderBlock(&player, block.data());
    EXPECT_EQ(Marks.ticks, 2);                   // one whole tick and the first frames of the next
    EXPECT_EQ(Marks.song.tickSamplesLeft, 880);  // 2 of the second tick's 882 frames are in
    EXPECT_EQ(block[0], MarkOf(1));
    EXPECT_EQ(block[2 * 882], MarkOf(2));
    EXPECT_EQ(block[2 * 882 + 1], MarkOf(2));

    RenderBlock(&player, block.data());
    EXPECT_EQ(Marks.ticks, 3);
    EXPECT_EQ(Marks.song.tickSamplesLeft, 878);  // the block ends 4 frames into the third tick
    EXPECT_EQ(block[2 * 880], MarkOf(3));
    int marks = 0;
    for (int16_t s : block)
        marks += s != 0;
    EXPECT_EQ(marks, 2);  // just the third tick's frame, left and right
    EndOffline(&player);
}

TEST_F(SoundOutput, PlayPrefillsTheWholeRingAndStartsTheLoop)
{
    ASSERT_TRUE(OpenSound(&player, 44100));
    ResetTickMarks(125, 0);
    ASSERT_TRUE(Play(&player, &Marks.song));
    EXPECT_EQ(player.CurrentSong, &Marks.song);
    EXPECT_EQ(FakeWave.starts.load(), 1);
    EXPECT_EQ(FakeWave.ring.load(), (void*)player.OutputRing);
    EXPECT_EQ(FakeWave.ringBytes.load(), 88400u * 4);
    EXPECT_EQ(((uintptr_t)player.MixBuffer) % 16, 0u);

    // Every tick of the first two seconds is in place, and nothing else sounds. The player thread
    // sees the device still at block 0 and leaves the ring alone.
    FakeWaveWaitQueries(2);
    std::vector<int16_t> ring(player.OutputRing, player.OutputRing + 2 * 88400);
    int32_t expected = 0;
    for (int32_t frame = 0; frame < 88400; ++frame) {
        int16_t want = frame % 882 == 0 ? MarkOf(frame / 882 + 1) : 0;
        expected += want != 0;
        ASSERT_EQ(ring[2 * frame], want) << "frame " << frame;
        ASSERT_EQ(ring[2 * frame + 1], want) << "frame " << frame;
    }
    EXPECT_EQ(expected, 101);

    EXPECT_TRUE(Stop(&player, &Marks.song));
    EXPECT_TRUE(player.PlayerThreadEnded.load());
    EXPECT_EQ(player.CurrentSong, nullptr);
    EXPECT_EQ(player.MixBuffer, nullptr);
}

TEST_F(SoundOutput, StopResetsTheDeviceSoALaterPlayStartsCleanly)
{
    ASSERT_TRUE(OpenSound(&player, 44100));
    ResetTickMarks(125, 0);
    ASSERT_TRUE(Play(&player, &Marks.song));
    FakeWave.position = 5 * 884 * 4;  // some music has been heard
    FakeWaveWaitQueries(2);
    int resets = FakeWave.resets.load();
    ASSERT_TRUE(Stop(&player, &Marks.song));
    EXPECT_EQ(FakeWave.resets.load(), resets + 1);
    EXPECT_FALSE(FakeWave.looping.load());
    EXPECT_EQ(player.VoiceTable[0].sample, nullptr);  // no voice keeps pointing into the stopped song

    ResetTickMarks(125, 0);
    ASSERT_TRUE(Play(&player, &Marks.song));
    EXPECT_EQ(FakeWave.starts.load(), 2);
    EXPECT_TRUE(FakeWave.looping.load());
    EXPECT_EQ(player.OutputRing[0], MarkOf(1));  // from the beginning again
    EXPECT_EQ(player.OutputRing[2 * 882], MarkOf(2));
    ASSERT_TRUE(Stop(&player, &Marks.song));
    CloseSound(&player);
    EXPECT_GE(FakeWave.closes.load(), 1);
}

}  // namespace
