// The program's own module: the resource callbacks over resource 106 and the load of the module
// as the program entry does it (SetFileCallbacks with the Resource* operations, LoadSong(106)).
#include <gtest/gtest.h>

#include "music/module_stream.h"
#include "music/music_player.h"
#include "music/xm_loader.h"
#include "platform/platform.h"

namespace {

TEST(EmbeddedModule, ResourceStreamRules)
{
    uint32_t size = 0;
    // FindEmbeddedResource returns null when the build has no such resource, and the test then
    // skips; on success, size receives the byte count used by the end-relative checks below.
    const unsigned char* bytes = FindEmbeddedResource(MODULE_RESOURCE_ID, "RAW", &size);
    if (!bytes)
        GTEST_SKIP() << "this build embeds no module as resource 106";
    MusicPlayer player;
    UseEmbeddedModule(&player);
    Stream* s = StreamOpen(&player, MODULE_RESOURCE_ID);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(StreamTell(s), 0);
    StreamSeek(s, 0, STREAM_FROM_END);
    EXPECT_EQ(StreamTell(s), int32_t(size));
    uint8_t buffer[10];
    // The seek lands at size-4, so a 10-byte read returns only the 4 remaining bytes and stops at
    // the end; buffer[3] therefore holds the module's last byte.
    StreamSeek(s, -4, STREAM_FROM_END);
    EXPECT_EQ(StreamRead(buffer, 10, s), 4);
    EXPECT_EQ(StreamTell(s), int32_t(size));
    EXPECT_EQ(buffer[3], bytes[size - 1]);
    // A seek past the end clamps to size rather than leaving the position beyond the data.
    StreamSeek(s, int32_t(size) + 100, STREAM_FROM_START);
    EXPECT_EQ(StreamTell(s), int32_t(size));
    StreamSeek(s, 3, STREAM_FROM_START);
    // 3 - 5 = -2, which clamps to 0.
    StreamSeek(s, -5, STREAM_FROM_CURRENT);
    EXPECT_EQ(StreamTell(s), 0);
    StreamClose(s);
}

TEST(EmbeddedModule, LoadsAsTheProgramLoadsIt)
{
    uint32_t size = 0;
    if (!FindEmbeddedResource(MODULE_RESOURCE_ID, "RAW", &size))
        GTEST_SKIP() << "this build embeds no module as resource 106";
    MusicPlayer player;
    // The program installs this same set of five resource operations before loading, so the load
    // below runs the same path.
    SetFileCallbacks(&player, ResourceOpen, ResourceClose, ResourceRead, ResourceSeek, ResourceTell);
    Song* song = LoadSong(&player, MODULE_RESOURCE_ID, nullptr);
    ASSERT_NE(song, nullptr) << player.LoadFailureReason;
    EXPECT_EQ(song->channelCount, 4);
    EXPECT_EQ(song->songLength, 23);
    EXPECT_EQ(song->patternSlots, 17);
    for (int p = 0; p < song->patternSlots; p++)
        EXPECT_EQ(song->patterns[p].rows, 64) << p;
    EXPECT_EQ(song->instrumentCount, 19);
    int withOneSample = 0;
    for (int i = 0; i < song->instrumentCount; i++) {
        const Instrument& ins = song->instruments[i];
        // An instrument counts here only if it has exactly one sample and that sample holds data.
        if (ins.sampleCount == 1 && ins.samples[0]->length > 0)
            withOneSample++;
    }
    EXPECT_EQ(withOneSample, 8);
    EXPECT_EQ(song->flags & LINEAR_FREQUENCIES, 0);
    EXPECT_EQ(song->defaultSpeed, 4);
    EXPECT_EQ(song->defaultBpm, 125);
    EXPECT_TRUE(FreeSong(&player, song));
}

}  // namespace
