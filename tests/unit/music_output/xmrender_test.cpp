// xmrender on modules of the fixture corpus: the WAV it writes (header, length), one pass ending
// where the peers' pass lengths say, and clean refusals. Runs the built tool as a child process.
// A test whose fixture is absent says so as a skip naming the file, never as a pass.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string Tool = std::string(KRY_BINARY_DIR) + "/xmrender";
const std::string Songs = std::string(KRY_FIXTURES_DIR) + "/xm/";

int RunTool(const std::string& arguments, std::string* output = nullptr)
{
    std::string command = Tool + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char line[512];
    std::string text;
    while (std::fgets(line, sizeof(line), pipe))
        text += line;
    int status = pclose(pipe);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<unsigned char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t U32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint32_t U16(const unsigned char* p) { return p[0] | p[1] << 8; }

bool FixturePresent(const std::string& file)
{
    return access((Songs + file).c_str(), R_OK) == 0;
}

TEST(XmRender, WritesExactlyTheSecondsAskedFor)
{
    if (!FixturePresent("songs/rfchip001.xm"))
        GTEST_SKIP() << "fixture " << Songs + "songs/rfchip001.xm" << " is absent";
    std::string out = std::string(KRY_BINARY_DIR) + "/xmrender_test_seconds.wav";
    ASSERT_EQ(RunTool("--seconds 2.5 " + Songs + "songs/rfchip001.xm " + out), 0);
    std::vector<unsigned char> wav = ReadAll(out);
    ASSERT_EQ(wav.size(), 44u + 110250u * 4);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(U32(&wav[4]), wav.size() - 8);
    EXPECT_EQ(std::memcmp(&wav[8], "WAVEfmt ", 8), 0);
    EXPECT_EQ(U32(&wav[16]), 16u);
    EXPECT_EQ(U16(&wav[20]), 1u);       // PCM
    EXPECT_EQ(U16(&wav[22]), 2u);       // stereo
    EXPECT_EQ(U32(&wav[24]), 44100u);
    EXPECT_EQ(U32(&wav[28]), 44100u * 4);
    EXPECT_EQ(U16(&wav[32]), 4u);
    EXPECT_EQ(U16(&wav[34]), 16u);
    EXPECT_EQ(std::memcmp(&wav[36], "data", 4), 0);
    EXPECT_EQ(U32(&wav[40]), 110250u * 4);
    size_t sounding = 0;
    for (size_t i = 44; i + 1 < wav.size(); i += 2)
        sounding += (wav[i] | wav[i + 1]) != 0;
    EXPECT_GT(sounding, 110250u);  // music, not silence

    // The same start, rendered again for less time, is a prefix: no state leaks between runs.
    std::string shorter = std::string(KRY_BINARY_DIR) + "/xmrender_test_short.wav";
    ASSERT_EQ(RunTool("--seconds 1 " + Songs + "songs/rfchip001.xm " + shorter), 0);
    std::vector<unsigned char> head = ReadAll(shorter);
    ASSERT_EQ(head.size(), 44u + 44100u * 4);
    EXPECT_EQ(std::memcmp(head.data() + 44, wav.data() + 44, 44100 * 4), 0);
    std::remove(out.c_str());
    std::remove(shorter.c_str());
}

TEST(XmRender, OnePassEndsWhereTheSongStartsOver)
{
    // Pass lengths as libopenmpt and libxmp report them (fixture manifest); ticks are 10-25 ms.
    const struct { const char* file; double seconds; } cases[] = {
        {"songs/rfchip001.xm", 97.65}, {"songs/rhino_sting.xm", 110.95},  // pattern loops (E6x)
        {"songs/slumberjack.xm", 205.65}, {"songs/sv_ttt.xm", 75.85},
        {"songs/mini1111.xm", 62.05}, {"tests/retrig.xm", 45.05}, {"tests/PanSlideZero.xm", 1.35},
    };
    // Every module present is checked; any absent one turns the result into a skip that names it.
    std::string absent;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (!FixturePresent(c.file)) {
            absent += " " + Songs + c.file;
            continue;
        }
        std::string out = std::string(KRY_BINARY_DIR) + "/xmrender_test_pass.wav";
        std::string text;
        ASSERT_EQ(RunTool("--one-pass " + Songs + c.file + " " + out, &text), 0) << text;
        std::vector<unsigned char> wav = ReadAll(out);
        ASSERT_GT(wav.size(), 44u);
        double seconds = (double)(wav.size() - 44) / (44100.0 * 4);
        EXPECT_NEAR(seconds, c.seconds, 0.25);
        std::remove(out.c_str());
    }
    if (!absent.empty())
        GTEST_SKIP() << "fixtures absent, their pass lengths unchecked:" << absent;
}

TEST(XmRender, RefusesCleanly)
{
    std::string text;
    EXPECT_EQ(RunTool("", &text), 2);
    EXPECT_NE(text.find("usage"), std::string::npos);
    EXPECT_EQ(RunTool("--seconds x a.xm b.wav", &text), 2);
    EXPECT_EQ(RunTool("--bogus a.xm b.wav", &text), 2);
    EXPECT_EQ(RunTool("--embedded a.xm b.wav", &text), 2);  // a module and the embedded one

    std::string out = std::string(KRY_BINARY_DIR) + "/xmrender_test_refused.wav";
    EXPECT_EQ(RunTool("/no/such/module.xm " + out, &text), 1);
    EXPECT_NE(text.find("cannot load"), std::string::npos) << text;
    EXPECT_NE(access(out.c_str(), F_OK), 0);  // nothing written for a module that did not load

    std::string notXm = std::string(KRY_SOURCE_DIR) + "/CMakeLists.txt";
    EXPECT_EQ(RunTool(notXm + " " + out, &text), 1);
    EXPECT_NE(access(out.c_str(), F_OK), 0);
}

}  // namespace
