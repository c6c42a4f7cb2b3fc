// Replay rules that decide how a module sounds against the tracker it was written in: each case a
// tiny module of its own, written byte by byte, loaded by the real loader and played by the real
// replay, with the expected state per tick. The expectations are what openmpt123 and xmp play for
// the same bytes (set KRY_TINY_MODULE_DIR to a folder to get the modules and render them there).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tiny_module.h"

namespace {

// Linear periods: 7680 - 64 x (note - 1) for finetune 0.
constexpr int PERIOD_C5 = 7680 - 64 * 60;  // 3840
constexpr int PERIOD_C6 = 7680 - 64 * 72;  // 3072

// [SECTION] Tone portamento from the volume column

TinyModule VolumeColumnPortamento()
{
    TinyModule m(1, 4);
    int ins = m.AddInstrument(SquareInstrument());
    m.At(0, 0) = {NOTE_C5, ins};
    m.At(1, 0) = {NOTE_C6, 0, 0xF1};  // slide to C-6, one semitone a tick
    m.At(2, 0) = {0, 0, 0xF0};        // the same speed again
    m.At(3, 0) = {NOTE_C5, ins, 0xF0, 0, 0};  // with an instrument: still no restart
    return m;
}

TEST(ReplayTracker, VolumeColumnPortamentoSlidesLikeEffect3)
{
    TinyPlayer p(VolumeColumnPortamento(), "volume_column_portamento");
    ASSERT_TRUE(p.Ok()) << LoadFailureReason;
    p.Ticks(6);
    const int voice = p.Tick(5).voice.index;
    p.Ticks(6);
    // Row 1: the note is the target; the sample goes on and the pitch moves 64 a tick after the first.
    for (int t = 0; t < 6; t++) {
        const TinyTick& k = p.Tick(size_t(6 + t));
        EXPECT_EQ(k.channel.period, PERIOD_C5 - 64 * t) << "tick " << t;
        EXPECT_EQ(k.channel.portaTarget, PERIOD_C6);
        EXPECT_EQ(k.channel.portaSpeed, 16);
        EXPECT_EQ(k.voice.index, voice) << "no new note on tick " << t;
    }
    EXPECT_EQ(p.Tick(11).channel.period, PERIOD_C5 - 320);  // F-5, as the peers reach
    p.Ticks(6);
    EXPECT_EQ(p.Tick(17).channel.period, PERIOD_C5 - 640);  // F0 reused speed 16
    p.Ticks(6);
    EXPECT_EQ(p.Tick(18).voice.index, voice);
    EXPECT_EQ(p.Tick(18).channel.portaTarget, PERIOD_C5);
    EXPECT_EQ(p.Tick(23).channel.period, PERIOD_C5 - 640 + 320);
}


// [SECTION] Exact pitch

// Finetune 37 on the tenth note: period 7680 - 64 x 9 - 18 = 7086, 893.448 Hz, which an 8-value
// cycle turns into a 111.681 Hz tone (a frequency truncated to 893 Hz would give 111.625).
TinyModule FinetunedNote()
{
    TinyModule m(1, 64);
    TestInstrument ins = SquareInstrument(8);
    ins.samples[0].finetune = 37;
    m.At(0, 0) = {10, m.AddInstrument(ins)};
    return m;
}

// Rising zero crossings of the left side per second, over whole cycles.
double CountedPitch(const std::vector<int16_t>& pcm, int from, int frames)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (int f = from + 1; f < from + frames; f++) {
        double a = pcm[size_t(2 * (f - 1))], b = pcm[size_t(2 * f)];
        if (a < 0 && b >= 0) {
            double at = f - 1 + -a / (b - a);
            if (first < 0)
                first = at;
            else
                crossings++;
            last = at;
        }
    }
    return crossings > 0 ? crossings * 44100.0 / (last - first) : 0.0;
}

TEST(ReplayTracker, StepComesFromTheExactFrequency)
{
    TinyPlayer p(FinetunedNote(), "finetuned_note");
    ASSERT_TRUE(p.Ok()) << LoadFailureReason;
    std::vector<int16_t> pcm = p.Render(3 * 44100);
    const TinyTick& k = p.Tick(0);
    EXPECT_EQ(k.channel.period, 7086);
    double exact = 8363.0 * std::pow(2.0, (4608.0 - 7086.0) / 768.0);
    uint64_t step = (uint64_t(uint32_t(k.voice.step)) << 32) | k.voice.stepFraction;
    EXPECT_EQ(step, uint64_t(exact * 4294967296.0) / 44100);
    // Two seconds after the ramp: the tone the peers play, not the truncated one.
    EXPECT_NEAR(CountedPitch(pcm, 44100, 2 * 44100), 111.681, 0.002);
}

}  // namespace
