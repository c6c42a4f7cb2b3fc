// Stream layer tests: tell, seek with each origin and its clamping, short reads, the null stream
// and clearing the callbacks, over the memory- and file-backed callback sets (which share the
// embedded module's read/seek rules); and two players, each serving its own module.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "music/file_callbacks.h"
#include "music/module_stream.h"
#include "music/music_player.h"

namespace {

std::vector<uint8_t> Bytes(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = uint8_t(i * 7 + 1);
    return v;
}

// Installs one of the two callback sets over the same bytes.
class StreamRules : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        data = Bytes(100);
        if (GetParam()) {
            path = std::string(KRY_BINARY_DIR) + "/music_loader_stream_test.bin";
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(data.data(), 1, data.size(), f);
            std::fclose(f);
            UseModuleFile(&player, path.c_str());
        } else {
            UseModuleMemory(&player, data.data(), data.size());
        }
    }
    void TearDown() override
    {
        if (!path.empty())
            std::remove(path.c_str());
    }
    MusicPlayer player;
    std::vector<uint8_t> data;
    std::string path;
};

TEST_P(StreamRules, TellSeekAndRead)
{
    Stream* s = StreamOpen(&player, 106);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(StreamTell(s), 0);
    StreamSeek(s, 0, STREAM_FROM_END);
    EXPECT_EQ(StreamTell(s), 100);

    struct SeekCase { int32_t from, offset; uint8_t origin; int32_t expected; };
    const SeekCase seeks[] = {
        {50, 10, STREAM_FROM_START, 10},
        {50, 200, STREAM_FROM_START, 100},   // past the end: clamped to the size
        {50, -1, STREAM_FROM_START, 0},      // before the start: clamped to 0
        {3, -5, STREAM_FROM_CURRENT, 0},
        {3, 5, STREAM_FROM_CURRENT, 8},
        {90, 20, STREAM_FROM_CURRENT, 100},
        {0, -4, STREAM_FROM_END, 96},
        {0, 4, STREAM_FROM_END, 100},
        {0, -400, STREAM_FROM_END, 0},
        {42, 7, 3, 42},                      // unknown origin: position stays
        {42, INT32_MAX, STREAM_FROM_CURRENT, 100},  // no wrap-around
        {42, INT32_MIN, STREAM_FROM_CURRENT, 0},
    };
    for (const SeekCase& c : seeks) {
        StreamSeek(s, c.from, STREAM_FROM_START);
        StreamSeek(s, c.offset, c.origin);
        EXPECT_EQ(StreamTell(s), c.expected) << c.from << " " << c.offset << " " << int(c.origin);
    }

    uint8_t buffer[16] = {};
    StreamSeek(s, 96, STREAM_FROM_START);
    EXPECT_EQ(StreamRead(buffer, 10, s), 4);  // only what remains
    EXPECT_EQ(StreamTell(s), 100);
    EXPECT_EQ(buffer[0], data[96]);
    EXPECT_EQ(buffer[3], data[99]);
    EXPECT_EQ(StreamRead(buffer, 10, s), 0);  // at the end
    StreamSeek(s, 10, STREAM_FROM_START);
    EXPECT_EQ(StreamRead(buffer, 16, s), 16);
    EXPECT_EQ(buffer[15], data[25]);
    EXPECT_EQ(StreamRead(buffer, -3, s), 0);  // a negative count copies nothing
    EXPECT_EQ(StreamRead(buffer, 0, s), 0);
    EXPECT_EQ(StreamTell(s), 26);
    StreamClose(s);
}

INSTANTIATE_TEST_SUITE_P(CallbackSets, StreamRules, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "File" : "Memory");
                         });

TEST(Stream, NullStreamDoesNothing)
{
    uint8_t buffer[4] = {9, 9, 9, 9};
    EXPECT_EQ(StreamRead(buffer, 4, nullptr), 0);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(StreamTell(nullptr), 0);
    StreamSeek(nullptr, 5, STREAM_FROM_START);
    StreamClose(nullptr);
}

int OpenCalls = 0;
void* OpenUser = nullptr;
void* CountingOpen(int id, void* user)
{
    OpenCalls++;
    OpenUser = user;
    return id == 7 ? &OpenCalls : nullptr;
}
void NoClose(void*) {}
int32_t NoRead(void*, int32_t, void*) { return 0; }
void NoSeek(void*, int32_t, uint8_t) {}
int32_t NoTell(void*) { return 0; }

TEST(Stream, CallbacksAreAllOrNothing)
{
    MusicPlayer player;
    int user = 0;
    SetFileCallbacks(&player, CountingOpen, NoClose, NoRead, NoSeek, NoTell, &user);
    EXPECT_TRUE(FileCallbacksSet(&player));
    OpenCalls = 0;
    Stream* s = StreamOpen(&player, 7);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(OpenUser, &user);  // the open is told what to serve
    StreamClose(s);
    EXPECT_EQ(StreamOpen(&player, 8), nullptr);  // open refused: no stream
    EXPECT_EQ(OpenCalls, 2);

    // One null operation clears the set installed before.
    SetFileCallbacks(&player, CountingOpen, NoClose, nullptr, NoSeek, NoTell);
    EXPECT_FALSE(FileCallbacksSet(&player));
    EXPECT_EQ(player.FileCallbacks.open, nullptr);
    EXPECT_EQ(player.FileCallbacks.tell, nullptr);
    EXPECT_EQ(StreamOpen(&player, 7), nullptr);
    EXPECT_EQ(OpenCalls, 2);
}

TEST(Stream, MissingFileFailsToOpen)
{
    MusicPlayer player;
    UseModuleFile(&player, "/nonexistent/kry/module.xm");
    EXPECT_TRUE(FileCallbacksSet(&player));
    EXPECT_EQ(StreamOpen(&player, 106), nullptr);
}

// Each player reads through its own callbacks: installing a module in one leaves the other's, and
// a stream keeps reading what it was opened on.
TEST(Stream, EachPlayerServesItsOwnModule)
{
    std::vector<uint8_t> first = Bytes(10), second(20, 0xEE);
    MusicPlayer a, b, none;
    UseModuleMemory(&a, first.data(), first.size());
    Stream* sa = StreamOpen(&a, 106);
    UseModuleMemory(&b, second.data(), second.size());
    Stream* sb = StreamOpen(&b, 106);
    ASSERT_NE(sa, nullptr);
    ASSERT_NE(sb, nullptr);
    EXPECT_FALSE(FileCallbacksSet(&none));
    EXPECT_EQ(StreamOpen(&none, 106), nullptr);

    uint8_t byte = 0;
    StreamSeek(sa, 0, STREAM_FROM_END);
    EXPECT_EQ(StreamTell(sa), 10);
    StreamSeek(sa, 3, STREAM_FROM_START);
    EXPECT_EQ(StreamRead(&byte, 1, sa), 1);
    EXPECT_EQ(byte, first[3]);
    StreamSeek(sb, 0, STREAM_FROM_END);
    EXPECT_EQ(StreamTell(sb), 20);
    StreamSeek(sb, 3, STREAM_FROM_START);
    EXPECT_EQ(StreamRead(&byte, 1, sb), 1);
    EXPECT_EQ(byte, 0xEE);

    SetFileCallbacks(&a, nullptr, nullptr, nullptr, nullptr, nullptr);  // a's set goes...
    EXPECT_EQ(StreamRead(&byte, 1, sa), 1);                            // ...its open stream reads on
    EXPECT_EQ(byte, first[4]);
    StreamClose(sa);
    StreamClose(sb);
}

}  // namespace
