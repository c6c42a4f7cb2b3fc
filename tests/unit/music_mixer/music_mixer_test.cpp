// Mixer edge cases: gain ramps, runs ending at the playable end, forward and ping-pong loops,
// idle voices and the PCM conversion. Each case builds its voice in its player's VoiceTable slot 0
// over a small sample of its own and mixes into a zeroed buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "music/mixer.h"
#include "music/music_player.h"
#include "music/song.h"

namespace {

constexpr uint64_t ONE = 1ull << 32;
constexpr int32_t STEP = 1 << GAIN_FRACTION_BITS;  // one step of the 0..255 gain scale

struct TestSample {
    std::vector<int16_t> values;  // the sample plus padding, as the loader lays it out
    Sample sample{};
};

// A sample of the given values with the loop described; the guard value after the playable end
// follows the loader's rule.
TestSample* MakeSample(std::vector<int16_t> values, int loopType, uint32_t loopStart = 0,
                       uint32_t loopLength = 0)
{
    auto* t = new TestSample;
    uint32_t length = (uint32_t)values.size();
    t->values = values;
    t->values.resize(length + SAMPLE_PADDING, 0);
    t->sample.data = t->values.data();
    t->sample.length = length;
    t->sample.loopType = (uint8_t)loopType;
    if (loopType == LOOP_NONE) {
        t->sample.loopStart = 0;
        t->sample.loopLength = length;
    } else {
        t->sample.loopStart = loopStart;
        t->sample.loopLength = loopLength;
        uint32_t end = loopStart + loopLength;
        t->values[end] = loopType == LOOP_FORWARD ? values[loopStart] : values[end - 1];
    }
    return t;
}

// The player's voice 0 playing smp at position/step with settled gains (no ramp pending).
Voice* StartVoice(MusicPlayer* player, TestSample* t, uint64_t position, uint64_t step, int gainLeft,
                  int gainRight, bool settled = true)
{
    std::memset(player->VoiceTable, 0, sizeof(player->VoiceTable));
    for (int i = 0; i < VOICE_COUNT; ++i) {
        player->VoiceTable[i].index = i;
        player->VoiceTable[i].step = 1;
    }
    Voice* v = &player->VoiceTable[0];
    v->sample = &t->sample;
    v->position = (uint32_t)(position >> 32);
    v->positionFraction = (uint32_t)position;
    v->step = (int32_t)(step >> 32);
    v->stepFraction = (uint32_t)step;
    v->direction = 1;
    v->leftGain = gainLeft;
    v->rightGain = gainRight;
    if (settled) {
        v->rampTargetLeft = gainLeft;
        v->rampTargetRight = gainRight;
        v->currentLeft = gainLeft * 256;
        v->currentRight = gainRight * 256;
    }
    return v;
}

uint64_t PositionOf(const Voice* v) { return ((uint64_t)v->position << 32) | v->positionFraction; }

class Mixer : public ::testing::Test {
protected:
    void SetUp() override { SetRampFrames(&player, 44100); }
    MusicPlayer player;
    std::vector<float> buffer = std::vector<float>(2 * 884, 0.0f);
};

TEST_F(Mixer, RampFromSilenceReachesItsGainsAfterExactlyRampFrames)
{
    ASSERT_EQ(player.RampFrames, 128);
    std::unique_ptr<TestSample> t(MakeSample(std::vector<int16_t>(8, 1000), LOOP_FORWARD, 0, 8));
    Voice* v = StartVoice(&player, t.get(), 0, ONE, 127 * STEP, 127 * STEP, false);

    // Split the ramp over two calls: the same targets carry it across.
    MixVoices(&player, buffer.data(), 100);
    EXPECT_EQ(v->rampFramesLeft, 28);
    EXPECT_NEAR(v->currentLeft, 100.0 * 127 * STEP * 256 / 128, 2.0);
    MixVoices(&player, buffer.data() + 200, 100);
    EXPECT_EQ(v->rampFramesLeft, 0);
    EXPECT_EQ(v->currentLeft, 127 * STEP * 256);
    EXPECT_EQ(v->currentRight, 127 * STEP * 256);
    EXPECT_EQ(v->rampDeltaLeft, 0.0f);

    const double perFrame = 1000.0 * 127 / 255 / 128;
    for (int f : {0, 1, 64, 99, 100, 127}) {
        EXPECT_NEAR(buffer[2 * f], perFrame * f, 0.05) << "frame " << f;
        EXPECT_FLOAT_EQ(buffer[2 * f], buffer[2 * f + 1]);
    }
    for (int f : {128, 150, 199})
        EXPECT_FLOAT_EQ(buffer[2 * f], 1000.0f * 127 / 255) << "frame " << f;
}

TEST_F(Mixer, NewTargetsDuringARampStartANewRampFromTheGainsReached)
{
    std::unique_ptr<TestSample> t(MakeSample(std::vector<int16_t>(8, 1000), LOOP_FORWARD, 0, 8));
    Voice* v = StartVoice(&player, t.get(), 0, ONE, 127 * STEP, 127 * STEP, false);
    MixVoices(&player, buffer.data(), 64);
    int reached = v->currentLeft;
    EXPECT_NEAR(reached, 64.0 * 127 * STEP * 256 / 128, 2.0);

    v->leftGain = 0;  // the replay hands the note over mid-ramp
    v->rightGain = UNITY_GAIN;
    MixVoices(&player, buffer.data() + 128, 1);
    EXPECT_EQ(v->rampFramesLeft, player.RampFrames - 1);
    EXPECT_EQ(v->rampTargetLeft, 0);
    EXPECT_EQ(v->rampTargetRight, UNITY_GAIN);
    EXPECT_FLOAT_EQ(v->rampDeltaLeft, (float)(0 - (reached >> 8)) / float(UNITY_GAIN) * (1.0f / 128));
    // The new ramp starts from the gain reached, not from zero or the old target.
    EXPECT_NEAR(buffer[128], 1000.0 * reached / 256 / UNITY_GAIN, 0.01);

    MixVoices(&player, buffer.data() + 130, player.RampFrames - 1);
    EXPECT_EQ(v->rampFramesLeft, 0);
    EXPECT_EQ(v->currentLeft, 0);
    EXPECT_EQ(v->currentRight, UNITY_GAIN * 256);
}

TEST_F(Mixer, SampleWithoutLoopStopsInsideTheCall)
{
    std::vector<int16_t> values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::unique_ptr<TestSample> t(MakeSample(values, LOOP_NONE));
    Voice* v = StartVoice(&player, t.get(), 0, ONE, UNITY_GAIN, 0);
    MixVoices(&player, buffer.data(), 884);
    for (int f = 0; f < 10; ++f) {
        EXPECT_FLOAT_EQ(buffer[2 * f], values[f]) << f;
        EXPECT_FLOAT_EQ(buffer[2 * f + 1], 0.0f) << f;
    }
    for (int f = 10; f < 884; ++f)
        ASSERT_EQ(buffer[2 * f], 0.0f) << f;
    EXPECT_EQ(v->sample, nullptr);
    EXPECT_EQ(v->position, 0u);
    EXPECT_EQ(v->positionFraction, 0u);
}

// Runs that end at the playable end: where the voice stands after `frames` frames.
struct EndCase {
    const char* name;
    int loopType;
    uint32_t loopStart, loopLength;
    uint64_t position;  // 32.32
    uint64_t step;      // 32.32
    int32_t frames;
    uint64_t expectPosition;
    int expectDirection;
};

TEST_F(Mixer, RunsEndingAtThePlayableEnd)
{
    const EndCase cases[] = {
        {"forward loop 5.5 -> 2.5", LOOP_FORWARD, 2, 4, 5 * ONE + ONE / 2, ONE, 1, 2 * ONE + ONE / 2, 1},
        {"forward loop, exact 3.0 to the end", LOOP_FORWARD, 2, 4, 3 * ONE, ONE, 3, 2 * ONE, 1},
        {"forward loop, step larger than the loop", LOOP_FORWARD, 2, 4, 5 * ONE, 9 * ONE, 1, 2 * ONE, 1},
        {"ping-pong reflected at 100", LOOP_PINGPONG, 20, 80, 99 * ONE + ONE / 2, ONE, 1, 99 * ONE + ONE / 2 - 1, 2},
        {"ping-pong exact 3.0 to the end", LOOP_PINGPONG, 20, 80, 97 * ONE, ONE, 3, 100 * ONE - 1, 2},
        {"ping-pong back at the loop start", LOOP_PINGPONG, 20, 80, 21 * ONE + ONE / 4, ONE, 1 + 0, 0, 0},
        {"ping-pong over both ends", LOOP_PINGPONG, 20, 4, 23 * ONE, 9 * ONE, 1, 0, 0},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> values(128);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = (int16_t)(i * 10);
        std::unique_ptr<TestSample> t(MakeSample(values, c.loopType, c.loopStart, c.loopLength));
        Voice* v = StartVoice(&player, t.get(), c.position, c.step, UNITY_GAIN, UNITY_GAIN);
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        MixVoices(&player, buffer.data(), c.frames);
        ASSERT_NE(v->sample, nullptr);
        uint64_t p = PositionOf(v);
        if (c.expectDirection != 0) {
            EXPECT_EQ(p, c.expectPosition) << (p >> 32) << " + " << (uint32_t)p;
            EXPECT_EQ(v->direction, c.expectDirection);
        }
        // Wherever it stands, it lies inside the loop and mixing goes on from there.
        uint64_t start = (uint64_t)c.loopStart << 32, end = (uint64_t)(c.loopStart + c.loopLength) << 32;
        EXPECT_GE(p, start);
        EXPECT_LE(p, end);
        MixVoices(&player, buffer.data(), 884);
        EXPECT_GE(PositionOf(v), start);
        EXPECT_LE(PositionOf(v), end);
    }
}

// Steps far longer than the loop: where the voice stands after each frame must equal stepping it
// once and then wrapping (forward) or reflecting (ping-pong) one loop length at a time, however
// many loop lengths the step spans. Checked frame by frame against that rule written out here.
TEST_F(Mixer, StepsSpanningManyLoopsLandWhereSingleWrapsWould)
{
    struct LongStep {
        const char* name;
        int loopType;
        uint32_t loopStart, loopLength;
        uint64_t position, step;
    };
    const LongStep cases[] = {
        {"forward, one-value loop", LOOP_FORWARD, 2, 1, 2 * ONE, 48695 * ONE + ONE / 4},
        {"forward, three-value loop", LOOP_FORWARD, 5, 3, 6 * ONE + 12345, 1000 * ONE + 777777},
        {"ping-pong, one-value loop", LOOP_PINGPONG, 2, 1, 2 * ONE, 48695 * ONE + ONE / 4},
        {"ping-pong, three-value loop", LOOP_PINGPONG, 5, 3, 6 * ONE + 12345, 1000 * ONE + 777777},
        {"ping-pong, odd pairs", LOOP_PINGPONG, 4, 5, 4 * ONE, 37 * ONE + 3},
    };
    for (const LongStep& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TestSample> t(MakeSample(std::vector<int16_t>(16, 1000), c.loopType, c.loopStart,
                                                 c.loopLength));
        Voice* v = StartVoice(&player, t.get(), c.position, c.step, UNITY_GAIN, UNITY_GAIN);
        const int64_t S = (int64_t)c.loopStart << 32, E = (int64_t)(c.loopStart + c.loopLength) << 32;
        const int64_t L = E - S;
        int64_t p = (int64_t)c.position;
        int direction = 1;
        for (int frame = 0; frame < 40; ++frame) {
            p += direction == 2 ? -(int64_t)c.step : (int64_t)c.step;
            if (c.loopType == LOOP_FORWARD) {
                while (p >= E)
                    p -= L;
            } else {
                for (;;) {
                    if (direction != 2 && p >= E) {
                        p = 2 * E - p - 1;
                        direction = 2;
                    } else if (direction == 2 && p <= S) {
                        p = 2 * S - p - 1;
                        direction = 1;
                        if (p < S)
                            p = S;
                    } else {
                        break;
                    }
                }
            }
            MixVoices(&player, buffer.data(), 1);
            ASSERT_NE(v->sample, nullptr);
            ASSERT_EQ(PositionOf(v), (uint64_t)p) << "frame " << frame;
            ASSERT_EQ(v->direction, c.loopType == LOOP_FORWARD ? 1 : direction) << "frame " << frame;
        }
        // Many frames in one call take the same way.
        StartVoice(&player, t.get(), c.position, c.step, UNITY_GAIN, UNITY_GAIN);
        MixVoices(&player, buffer.data(), 40);
        EXPECT_EQ(PositionOf(v), (uint64_t)p);
    }
}

TEST_F(Mixer, ExactDistanceMixesThatManyFramesThenLoops)
{
    std::vector<int16_t> values = {0, 0, 200, 300, 400, 500};
    std::unique_ptr<TestSample> t(MakeSample(values, LOOP_FORWARD, 2, 4));
    StartVoice(&player, t.get(), 3 * ONE, ONE, UNITY_GAIN, UNITY_GAIN);
    MixVoices(&player, buffer.data(), 6);
    const float expect[] = {300, 400, 500, 200, 300, 400};
    for (int f = 0; f < 6; ++f)
        EXPECT_FLOAT_EQ(buffer[2 * f], expect[f]) << f;
}

TEST_F(Mixer, PingPongBackwardReadsInsideTheLoopOnly)
{
    // A ping-pong loop from 0: the backward pass ends exactly on the loop start; the voice must not
    // step before the buffer (AddressSanitizer would see it) and must come back forward.
    std::vector<int16_t> values = {100, 200, 300, 400};
    std::unique_ptr<TestSample> t(MakeSample(values, LOOP_PINGPONG, 0, 4));
    Voice* v = StartVoice(&player, t.get(), 0, ONE, UNITY_GAIN, UNITY_GAIN);
    MixVoices(&player, buffer.data(), 884);
    EXPECT_NE(v->sample, nullptr);
    for (int f = 0; f < 884; ++f) {
        ASSERT_GE(buffer[2 * f], 100.0f) << f;
        ASSERT_LE(buffer[2 * f], 400.0f) << f;
    }
}

TEST_F(Mixer, IdleVoicesAreSkippedAndUntouched)
{
    std::memset(player.VoiceTable, 0, sizeof(player.VoiceTable));
    player.VoiceTable[5].leftGain = UNITY_GAIN;
    player.VoiceTable[5].position = 7;
    Voice before = player.VoiceTable[5];
    MixVoices(&player, buffer.data(), 884);
    EXPECT_EQ(std::memcmp(&before, &player.VoiceTable[5], sizeof(Voice)), 0);
    for (float x : buffer)
        ASSERT_EQ(x, 0.0f);
    MixVoices(&player, buffer.data(), 0);  // frames below 1: nothing
    MixVoices(&player, buffer.data(), -3);
}

TEST_F(Mixer, VoicesAbove63AreNotMixed)
{
    std::unique_ptr<TestSample> t(MakeSample(std::vector<int16_t>(8, 1000), LOOP_FORWARD, 0, 8));
    StartVoice(&player, t.get(), 0, ONE, UNITY_GAIN, UNITY_GAIN);
    player.VoiceTable[64] = player.VoiceTable[0];
    player.VoiceTable[0].sample = nullptr;
    MixVoices(&player, buffer.data(), 10);
    EXPECT_EQ(buffer[0], 0.0f);
    EXPECT_EQ(player.VoiceTable[64].position, 0u);
}

TEST(MixerPcm, RoundsHalfToEvenAndClips)
{
    const struct { float in; int16_t out; } cases[] = {
        {40000.4f, 32767}, {-40000.6f, -32768}, {2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {-3.5f, -4},
        {0.49f, 0}, {0.51f, 1}, {32766.5f, 32766}, {32767.5f, 32767}, {-32768.5f, -32768},
        {-0.4f, 0}, {1e9f, 32767}, {-1e9f, -32768},
    };
    const int n = (int)(sizeof(cases) / sizeof(cases[0]));
    std::vector<float> in(n + 1, 0.0f);  // an even count: whole frames
    std::vector<int16_t> out(n + 1, 12345);
    for (int i = 0; i < n; ++i)
        in[i] = cases[i].in;
    ConvertToPcm16(out.data(), in.data(), (n + 1) / 2);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(out[i], cases[i].out) << cases[i].in;

    int16_t untouched[2] = {7, 7};
    ConvertToPcm16(untouched, in.data(), 0);
    ConvertToPcm16(untouched, nullptr, 1);
    ConvertToPcm16(nullptr, in.data(), 1);
    EXPECT_EQ(untouched[0], 7);
}

}  // namespace

namespace {

// However a block is cut into pieces (the block fill cuts at every tick), each frame comes out the
// same: the grouped frame loops and the one-by-one tails compute identical values. A ramp cut by a
// call boundary resumes from its gain rounded to 8 fraction bits, so during a ramp the pieces stay
// within that rounding, and once it has ended they agree exactly again.
TEST_F(Mixer, PiecesOfAnySizeMixTheSameAsOneCall)
{
    std::vector<int16_t> values(300);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = (int16_t)((i * 7919) % 20000 - 10000);
    for (int loopType : {LOOP_FORWARD, LOOP_PINGPONG})
        for (bool ramp : {false, true}) {
            SCOPED_TRACE(testing::Message() << "loop type " << loopType << " ramp " << ramp);
            std::unique_ptr<TestSample> t(MakeSample(values, loopType, 40, 250));
            const uint64_t step = (uint64_t)(1.37 * ONE);

            StartVoice(&player, t.get(), 3 * ONE + 12345, step, 100, 30, !ramp);
            std::vector<float> whole(2 * 884, 0.0f);
            MixVoices(&player, whole.data(), 884);
            Voice afterWhole = player.VoiceTable[0];

            StartVoice(&player, t.get(), 3 * ONE + 12345, step, 100, 30, !ramp);
            std::vector<float> pieces(2 * 884, 0.0f);
            int done = 0, size = 1;
            while (done < 884) {
                int n = std::min(size, 884 - done);
                MixVoices(&player, pieces.data() + 2 * done, n);
                done += n;
                size = size % 7 + 1;
            }
            for (int i = 0; i < 2 * 884; ++i) {
                if (ramp && i < 2 * player.RampFrames)
                    ASSERT_NEAR(whole[i], pieces[i], 0.01 + std::fabs(whole[i]) * 1e-3) << "value " << i;
                else
                    ASSERT_EQ(whole[i], pieces[i]) << "value " << i;
            }
            EXPECT_EQ(PositionOf(&player.VoiceTable[0]), PositionOf(&afterWhole));
            EXPECT_EQ(player.VoiceTable[0].direction, afterWhole.direction);
            EXPECT_EQ(player.VoiceTable[0].currentLeft, afterWhole.currentLeft);
        }
}

}  // namespace
