// Scroll texts and their clock, walked with a clock of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "scene/scroll_texts.h"

namespace {

// Each reading takes the next value of the script (the last one repeats), so a test can tell the
// frame's start reading from the fresh one the turn takes.
std::vector<uint32_t> Script;
size_t                ScriptAt;
uint32_t ScriptedTick()
{
    uint32_t t = Script[ScriptAt < Script.size() ? ScriptAt : Script.size() - 1];
    ScriptAt++;
    return t;
}

class ScrollClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = ScrollTickSource;
        ScrollTickSource = ScriptedTick;
    }
    void TearDown() override { ScrollTickSource = saved_; }
    void Start(int index, uint32_t tick)
    {
        ScrollIndex = index;
        Script = {tick};
        ScriptAt = 0;
        RestartScrollClock();
    }
    // One frame's clock rules: position at `now`, turn check with a fresh reading `fresh`.
    void Frame(uint32_t now, uint32_t fresh)
    {
        Script = {now, fresh};
        ScriptAt = 0;
        UpdateScrollPosition();
        ApplyScrollTurn();
    }
    uint32_t (*saved_)();
};

TEST_F(ScrollClock, TurnTable)
{
    struct Case {
        int      index;       // text scrolling at the frame
        uint32_t elapsed;     // ms since its pass began
        float    x;           // ScrollX the frame computes
        bool     turns;
    } cases[] = {
        {0, 0, 14.0f, false},
        {0, 26399, -18.99875f, false},
        {0, 26400, -19.0f, true},
        {0, 26401, -19.00125f, true},
        {1, 0, 29.0f, false},
        {1, 50399, -33.99875f, false},
        {1, 50400, -34.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text " << c.index << " after " << c.elapsed << " ms");
        Start(c.index, 5000);
        Frame(5000 + c.elapsed, 777777);
        EXPECT_FLOAT_EQ(ScrollX, c.x);
        EXPECT_EQ(ScrollIndex, c.turns ? 1 - c.index : c.index);
        // A turn takes a fresh reading, not the one the position was computed from.
        EXPECT_EQ(ScrollStartTick, c.turns ? 777777u : 5000u);
    }
}

TEST_F(ScrollClock, TickWrapCountsTheShortWayRound)
{
    Start(0, 4294967290u);
    Frame(10, 10);
    EXPECT_FLOAT_EQ(ScrollX, (float)(14.0 - 0.00125 * 16));
    EXPECT_EQ(ScrollIndex, 0);
}

TEST_F(ScrollClock, OvershootStillTurnsAndNextTextStartsAtItsOwnStart)
{
    Start(0, 1000);
    Frame(1000 + 90000, 91000);  // a very slow frame: far past -19
    EXPECT_LT(ScrollX, -19.0f);
    EXPECT_EQ(ScrollIndex, 1);
    Frame(91000, 91000);
    EXPECT_FLOAT_EQ(ScrollX, 29.0f);
    EXPECT_EQ(ScrollIndex, 1);
}

TEST_F(ScrollClock, RecreationRestartsTheCurrentTextAtItsStart)
{
    Start(0, 0);
    Frame(26400, 26400);  // credits done: greetings now
    ASSERT_EQ(ScrollIndex, 1);
    Frame(26400 + 20000, 26400 + 20000);
    EXPECT_FLOAT_EQ(ScrollX, (float)(29.0 - 25.0));

    Script = {60000};  // new rendering context: SetupScene restarts the clock
    ScriptAt = 0;
    RestartScrollClock();
    Frame(60000, 60000);
    EXPECT_EQ(ScrollIndex, 1);
    EXPECT_FLOAT_EQ(ScrollX, 29.0f);
}

TEST_F(ScrollClock, CreditsAndGreetingsAlternate)
{
    Start(0, 0);
    uint32_t t = 0;
    std::vector<int> seen;
    for (int frame = 0; frame < 20000; frame++) {  // 20 ms frames: 400 s
        t += 20;
        int before = ScrollIndex;
        Frame(t, t);
        if (ScrollIndex != before)
            seen.push_back(before);
    }
    // 26.4 s + 50.4 s per round: five full rounds and a bit in 400 s.
    ASSERT_GE(seen.size(), 10u);
    for (size_t i = 0; i < seen.size(); i++)
        EXPECT_EQ(seen[i], (int)(i % 2));
}

TEST(ScrollTexts, BuiltInWordingKeepsItsShape)
{
    std::string credits = ScrollTexts[0], greetings = ScrollTexts[1];
    if (credits.size() != 79 || greetings.size() != 193)
        GTEST_SKIP() << "scroll texts set at build time; the built-in wording is not in use";

    // Credits: four clauses, the maker named, graphics by two people, no full stop.
    EXPECT_EQ(std::count(credits.begin(), credits.end(), ','), 3);
    EXPECT_NE(credits.find("KRY"), std::string::npos);
    EXPECT_EQ(std::count(credits.begin(), credits.end(), '/'), 1);
    EXPECT_NE(credits.back(), '.');

    // Greetings: " ... ", a greeting to its colon at 23 characters, a space, 25 names.
    EXPECT_EQ(greetings.substr(0, 5), " ... ");
    EXPECT_EQ(greetings.find(':'), 22u);
    EXPECT_EQ(greetings[23], ' ');
    std::string names = greetings.substr(24);
    EXPECT_EQ(names.size(), 169u);
    EXPECT_NE(names.back(), ' ');
    EXPECT_EQ(std::count(names.begin(), names.end(), ' '), 25);  // 24 separators + one inside a name
    for (char c : credits + greetings)
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "plain ASCII only";
}

TEST(ScrollTexts, CurrentTextFollowsTheIndex)
{
    int saved = ScrollIndex;
    ScrollIndex = 0;
    EXPECT_STREQ(CurrentScrollText(), ScrollTexts[0]);
    ScrollIndex = 1;
    EXPECT_STREQ(CurrentScrollText(), ScrollTexts[1]);
    ScrollIndex = saved;
}

}  // namespace
