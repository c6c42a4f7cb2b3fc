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
    ASSERT_TRUE(p.Ok()) << p.Why();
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
    ASSERT_TRUE(p.Ok()) << p.Why();
    std::vector<int16_t> pcm = p.Render(3 * 44100);
    const TinyTick& k = p.Tick(0);
    EXPECT_EQ(k.channel.period, 7086);
    double exact = 8363.0 * std::pow(2.0, (4608.0 - 7086.0) / 768.0);
    uint64_t step = (uint64_t(uint32_t(k.voice.step)) << 32) | k.voice.stepFraction;
    EXPECT_EQ(step, uint64_t(exact * 4294967296.0) / 44100);
    // Two seconds after the ramp: the tone the peers play, not the truncated one.
    EXPECT_NEAR(CountedPitch(pcm, 44100, 2 * 44100), 111.681, 0.002);
}

// [SECTION] Automatic vibrato

// C-4 on a 32-value cycle: 8363 / 32 = 261.34 Hz; a sine auto-vibrato of depth 11 around it.
TinyModule AutoVibratoNote()
{
    TinyModule m(1, 64);
    TestInstrument ins = SquareInstrument(32);
    ins.vibratoType = 0;
    ins.vibratoDepth = 11;
    ins.vibratoRate = 16;
    m.At(0, 0) = {NOTE_C4, m.AddInstrument(ins)};
    return m;
}

TEST(ReplayTracker, AutoVibratoDoesNotFlattenThePitch)
{
    TinyPlayer p(AutoVibratoNote(), "auto_vibrato");
    ASSERT_TRUE(p.Ok()) << p.Why();
    std::vector<int16_t> pcm = p.Render(6 * 44100);
    // The offsets of one cycle (16 ticks at rate 16) are symmetric: each is the sine x depth / 64
    // rounded toward zero, so they sum to 0.
    int sum = 0;
    for (size_t t = 0; t < 16; t++) {
        int a = int(std::sin(double(16 * t) * 2 * 3.141592 / 256.0) * 64.0) * 11;
        EXPECT_EQ(p.Tick(t).channel.periodOffset, a / 64) << "tick " << t;
        sum += p.Tick(t).channel.periodOffset;
    }
    EXPECT_EQ(sum, 0);
    // Whole vibrato cycles (16 ticks of 882 frames) over 5 seconds: the mean pitch is the note's.
    EXPECT_NEAR(CountedPitch(pcm, 44100, 16 * 882 * 15), 8363.0 / 32, 0.03);
}

// [SECTION] Key-off

// An instrument with a volume envelope held at its sustain point (so only a key-off releases it)
// and a fade-out as the module stores it (the loader doubles it).
TestInstrument SustainedInstrument(uint8_t volume, int fadeout, int panning)
{
    TestInstrument ins = ConstantInstrument(64, volume, fadeout);
    ins.volume.points = {{0, 64}, {4, 64}, {8, 32}};
    ins.volume.type = 3;  // on, sustain
    ins.volume.sustain = 1;
    ins.samples[0].panning = uint8_t(panning);
    return ins;
}

TEST(ReplayTracker, KeyOffWithoutVolumeEnvelopeSetsTheVolumeToZeroOnce)
{
    TinyModule m(1, 8);
    int ins = m.AddInstrument(ConstantInstrument(64, 64, 0x400));
    m.At(0, 0) = {NOTE_C4, ins};
    m.At(1, 0) = {TINY_KEY_OFF};
    m.At(2, 0) = {0, 0, 0x30};        // volume 32: heard again
    m.At(3, 0) = {0, 0, 0, 12, 0x40};  // C40: louder again
    TinyPlayer p(m, "keyoff_no_envelope");
    ASSERT_TRUE(p.Ok()) << p.Why();
    p.Ticks(24);
    EXPECT_EQ(p.Tick(5).voice.volume, MAX_FINAL_VOLUME);
    for (size_t t = 6; t < 12; t++) {
        EXPECT_EQ(p.Tick(t).channel.volume, 0) << "tick " << t;
        EXPECT_EQ(p.Tick(t).voice.volume, 0) << "tick " << t;
        EXPECT_EQ(p.Tick(t).channel.volumeEnvelopeOutput, 64);
        // The fade-out runs without an envelope too (2 x 0x400 per tick from the key-off on).
        EXPECT_EQ(p.Tick(t).channel.fadeoutVolume, 65536 - 2048 * int(t - 5)) << "tick " << t;
    }
    const int voice = p.Tick(11).voice.index;
    for (size_t t = 12; t < 18; t++) {
        EXPECT_EQ(p.Tick(t).channel.volume, 32);
        EXPECT_EQ(p.Tick(t).voice.index, voice) << "the same sample, not a new note";
        EXPECT_GT(p.Tick(t).voice.volume, 0) << "tick " << t;
    }
    EXPECT_GT(p.Tick(18).voice.volume, p.Tick(17).voice.volume);
}

TEST(ReplayTracker, KeyOffWithAnInstrumentKeysOffThePlayingOne)
{
    TinyModule m(1, 8);
    int playing = m.AddInstrument(SustainedInstrument(48, 0x200, 0));
    int other = m.AddInstrument(ConstantInstrument(64, 16, 0));
    m.At(0, 0) = {NOTE_C4, playing, 0x20};  // volume 16 instead of the sample's 48
    m.At(2, 0) = {TINY_KEY_OFF, other};
    TinyPlayer p(m, "keyoff_with_instrument");
    ASSERT_TRUE(p.Ok()) << p.Why();
    p.Ticks(18);
    const TinyTick& before = p.Tick(11);
    const TinyTick& off = p.Tick(12);
    EXPECT_EQ(before.channel.volume, 16);
    EXPECT_EQ(before.channel.volumeEnvelopePoint, 1) << "held at the sustain point";
    EXPECT_EQ(off.channel.instrument, playing - 1) << "the playing instrument stays";
    EXPECT_EQ(off.channel.volume, 48) << "the playing sample's volume returns";
    EXPECT_EQ(off.channel.panning, 0) << "and its panning";
    EXPECT_EQ(off.channel.keyOff, 1);
    EXPECT_EQ(off.channel.fadeoutVolume, 65536 - 1024) << "the fade-out starts, it is not restarted";
    EXPECT_EQ(off.channel.volumeEnvelopeTick, before.channel.volumeEnvelopeTick + 1)
        << "the envelope goes on past its sustain point instead of starting over";
    EXPECT_EQ(off.voice.index, before.voice.index) << "no new note";
    EXPECT_EQ(p.Tick(17).channel.fadeoutVolume, 65536 - 6 * 1024);
    EXPECT_LT(p.Tick(17).voice.volume, off.voice.volume);
}

TEST(ReplayTracker, KxxKeysOffOnTickXx)
{
    TinyModule m(2, 8);
    int enveloped = m.AddInstrument(SustainedInstrument(64, 0x1000, 0));
    int plain = m.AddInstrument(ConstantInstrument(64, 64, 0));
    m.At(0, 0) = {NOTE_C4, enveloped};
    m.At(1, 0) = {0, 0, 0, 20, 3};
    m.At(0, 1) = {NOTE_C4, plain};
    m.At(1, 1) = {0, 0, 0, 20, 3};
    m.At(2, 1) = {0, 0, 0, 12, 0x40};
    m.At(3, 1) = {0, 0, 0, 20, 0};
    m.At(4, 1) = {0, 0, 0, 12, 0x40};
    m.At(5, 1) = {0, 0, 0, 20, 9};  // past the row's 6 ticks: never
    {
        TinyPlayer p(m, "kxx", 0);
        ASSERT_TRUE(p.Ok()) << p.Why();
        p.Ticks(12);
        for (size_t t = 6; t < 12; t++) {
            bool off = t >= 9;
            EXPECT_EQ(p.Tick(t).channel.keyOff, off ? 1 : 0) << "tick " << t;
            EXPECT_EQ(p.Tick(t).channel.fadeoutVolume, off ? 65536 - 8192 * int(t - 8) : 65536) << "tick " << t;
        }
    }
    TinyPlayer p(m, nullptr, 1);
    ASSERT_TRUE(p.Ok()) << p.Why();
    p.Ticks(36);
    // Volume per tick of rows 1 to 5 on the channel without envelope.
    const char* rows[] = {"###...", "######", "......", "######", "######"};
    for (size_t row = 0; row < 5; row++)
        for (size_t t = 0; t < 6; t++)
            EXPECT_EQ(p.Tick(6 * (row + 1) + t).voice.volume > 0, rows[row][t] == '#')
                << "row " << row + 1 << " tick " << t;
}

// [SECTION] Volume column slides

TEST(ReplayTracker, VolumeColumnSlidesActAfterTheFirstTick)
{
    TinyModule m(1, 8);
    int ins = m.AddInstrument(ConstantInstrument());
    m.At(0, 0) = {NOTE_C4, ins, 0x40};  // volume 48
    m.At(1, 0) = {0, 0, 0x62};          // down 2 a tick: 48 -> 38
    m.At(2, 0) = {0, 0, 0x72};          // up 2 a tick: 38 -> 48
    m.At(3, 0) = {0, 0, 0x82};          // fine down 2, first tick only
    m.At(4, 0) = {0, 0, 0x92};          // fine up 2
    m.At(5, 0) = {0, 0, 0xD4};          // panning left 4 a tick: 128 -> 108
    m.At(6, 0) = {0, 0, 0xE8};          // right 8 a tick: 108 -> 148
    TinyPlayer p(m, "volume_column_slides");
    ASSERT_TRUE(p.Ok()) << p.Why();
    p.Ticks(42);
    const int volume[5][6] = {
        {48, 48, 48, 48, 48, 48}, {48, 46, 44, 42, 40, 38}, {38, 40, 42, 44, 46, 48},
        {46, 46, 46, 46, 46, 46}, {48, 48, 48, 48, 48, 48},
    };
    for (size_t row = 0; row < 5; row++)
        for (size_t t = 0; t < 6; t++)
            EXPECT_EQ(p.Tick(6 * row + t).channel.volume, volume[row][t]) << "row " << row << " tick " << t;
    for (size_t t = 0; t < 6; t++) {
        EXPECT_EQ(p.Tick(30 + t).channel.panning, 128 - 4 * int(t)) << "tick " << t;
        EXPECT_EQ(p.Tick(36 + t).channel.panning, 108 + 8 * int(t)) << "tick " << t;
    }
}

// [SECTION] Tremor

TEST(ReplayTracker, TremorCountsTheLaterTicksAndItsOffPhaseHolds)
{
    TinyModule m(1, 10);
    int ins = m.AddInstrument(ConstantInstrument());
    m.At(0, 0) = {NOTE_C4, ins, 0, 29, 0x21};  // on 3 ticks, off 2
    m.At(1, 0) = {0, 0, 0, 29, 0x21};
    m.At(2, 0) = {};                           // no tremor: the off phase holds
    m.At(3, 0) = {0, 0, 0, 29, 0x00};          // T00: the last parameters
    m.At(4, 0) = {0, 0, 0, 29, 0x13};          // on 2, off 4
    m.At(5, 0) = {NOTE_C4, ins, 0, 29, 0x13};  // a struck instrument starts with the on phase
    m.At(6, 0) = {0, 0, 0x20, 29, 0x13};       // the volume column is heard in the on phase only
    m.At(7, 0) = {0, 0, 0, 12, 0x30};          // nor does a later volume end the off phase
    TinyPlayer p(m, "tremor");
    ASSERT_TRUE(p.Ok()) << p.Why();
    p.Ticks(48);
    // What both peers play, tick by tick ('#' heard, '.' silent).
    const char* rows[] = {"####..", ".###..", "......", ".###..", ".##...", "###...", "..##..", "......"};
    for (size_t row = 0; row < 8; row++)
        for (size_t t = 0; t < 6; t++)
            EXPECT_EQ(p.Tick(6 * row + t).voice.volume > 0, rows[row][t] == '#') << "row " << row << " tick " << t;
    EXPECT_EQ(p.Tick(38).voice.volume, MAX_FINAL_VOLUME / 4);  // volume 16 in the on phase
}

// [SECTION] Final volume resolution

// Root mean square of the left side over [from, from + frames).
double LeftRms(const std::vector<int16_t>& pcm, int from, int frames)
{
    double sum = 0;
    for (int f = from; f < from + frames; f++)
        sum += double(pcm[size_t(2 * f)]) * pcm[size_t(2 * f)];
    return std::sqrt(sum / frames);
}

TEST(ReplayTracker, QuietVolumesReachTheMixer)
{
    TinyModule m(1, 4);
    int ins = m.AddInstrument(ConstantInstrument(64));
    m.At(0, 0) = {NOTE_C4, ins};                 // full volume
    m.At(1, 0) = {0, 0, 0, 16, 0x01};            // global volume 1: -36 dB
    m.At(2, 0) = {0, 0, 0x20, 16, 0x01};         // and volume 16: -48 dB
    m.At(3, 0) = {0, 0, 0x11, 16, 0x01};         // and volume 1: -72 dB
    TinyPlayer p(m, "low_volume");
    ASSERT_TRUE(p.Ok()) << p.Why();
    std::vector<int16_t> pcm = p.Render(4 * 6 * 882);
    const int expected[] = {MAX_FINAL_VOLUME, 510, 127, 7};
    for (size_t row = 0; row < 4; row++)
        EXPECT_EQ(p.Tick(6 * row + 5).voice.volume, expected[row]) << "row " << row;
    // Each row's level, past the gain ramp, against the full-volume row: what the peers play.
    double full = LeftRms(pcm, 300, 500);
    EXPECT_NEAR(20 * std::log10(LeftRms(pcm, 6 * 882 + 300, 500) / full), -36.1, 0.1);
    EXPECT_NEAR(20 * std::log10(LeftRms(pcm, 12 * 882 + 300, 500) / full), -48.2, 0.2);
    EXPECT_GT(LeftRms(pcm, 18 * 882 + 300, 500), 0.0) << "still audible at -72 dB";
}

// [SECTION] Envelopes held and moved

// Panning envelope 32, 32, 0 (sustain), 0, 32 on ticks 0, 2, 3, 5, 6; one tick a row.
TinyModule PanningSustain(int keyOffRow)
{
    TinyModule m(1, 14, 1);
    TestInstrument ins = ConstantInstrument();
    ins.volume.points = {{0, 64}, {10, 64}};
    ins.volume.type = 1;
    ins.panning.points = {{0, 32}, {2, 32}, {3, 0}, {5, 0}, {6, 32}};
    ins.panning.sustain = 2;
    ins.panning.type = 3;
    int i = m.AddInstrument(ins);
    m.At(0, 0) = {NOTE_C4, i};
    m.At(keyOffRow, 0) = {TINY_KEY_OFF};
    return m;
}

TEST(ReplayTracker, PanningEnvelopeHeldAtItsSustainStaysThroughAKeyOff)
{
    {
        SCOPED_TRACE("key-off two ticks after the sustain point was reached: held for good");
        TinyPlayer p(PanningSustain(5), "pan_sustain_held");
        ASSERT_TRUE(p.Ok()) << p.Why();
        p.Ticks(14);
        for (size_t t = 3; t < 14; t++)
            EXPECT_EQ(p.Tick(t).channel.panningEnvelopeOutput, 0) << "tick " << t;
        EXPECT_EQ(p.Tick(13).channel.keyOff, 1);
        EXPECT_EQ(p.Tick(13).voice.panning, 0);  // (0 - 32) x 4 + 128
    }
    {
        SCOPED_TRACE("key-off on the tick that reaches it: runs on to the last point");
        TinyPlayer p(PanningSustain(3), "pan_sustain_released");
        ASSERT_TRUE(p.Ok()) << p.Why();
        p.Ticks(8);
        EXPECT_EQ(p.Tick(5).channel.panningEnvelopeOutput, 0);
        EXPECT_EQ(p.Tick(6).channel.panningEnvelopeOutput, 32);
        EXPECT_EQ(p.Tick(7).channel.panningEnvelopeDone, 1);
    }
}

// Lxx moves the panning envelope with the volume envelope only when the volume envelope has its
// sustain flag (what the tracker tests there).
TinyModule EnvelopePosition(bool volumeSustain)
{
    TinyModule m(1, 2);
    TestInstrument ins = ConstantInstrument();
    ins.volume.points = {{0, 64}, {20, 64}};
    ins.volume.type = volumeSustain ? 3 : 1;
    ins.volume.sustain = 1;
    ins.panning.points = {{0, 32}, {10, 64}};
    ins.panning.type = 1;
    int i = m.AddInstrument(ins);
    m.At(0, 0) = {NOTE_C4, i, 0, 21, 5};  // L05
    return m;
}

TEST(ReplayTracker, LxxMovesThePanningEnvelopeWhenTheVolumeEnvelopeHasSustain)
{
    TinyPlayer with(EnvelopePosition(true), "lxx_volume_sustain");
    ASSERT_TRUE(with.Ok()) << with.Why();
    with.Ticks(2);
    EXPECT_EQ(with.Tick(0).channel.volumeEnvelopeTick, 5);
    EXPECT_EQ(with.Tick(0).channel.panningEnvelopeTick, 5);
    EXPECT_EQ(with.Tick(0).channel.panningEnvelopeOutput, 47);  // 32 + 5 x 3.2, truncated
    EXPECT_GT(with.Tick(0).voice.panning, 128);
    EXPECT_EQ(with.Tick(1).channel.panningEnvelopeOutput, 51);

    TinyPlayer without(EnvelopePosition(false), "lxx_no_volume_sustain");
    ASSERT_TRUE(without.Ok()) << without.Why();
    without.Ticks(2);
    EXPECT_EQ(without.Tick(0).channel.volumeEnvelopeTick, 5);
    EXPECT_EQ(without.Tick(0).channel.panningEnvelopeTick, 1);  // one step from the start
    EXPECT_EQ(without.Tick(0).channel.panningEnvelopeOutput, 32);
    EXPECT_EQ(without.Tick(0).voice.panning, 128);
}

// [SECTION] Tremolo and panning slides on the row's first tick

TEST(ReplayTracker, TremoloKeepsItsOffsetOnTheFirstTickOfTheNextTremoloRow)
{
    TinyModule m(1, 3);
    int ins = m.AddInstrument(ConstantInstrument(64, 32));
    m.At(0, 0) = {NOTE_C4, ins, 0, 7, 0x48};
    m.At(1, 0) = {0, 0, 0, 7, 0x48};
    m.At(2, 0) = {0, 0, 0x30, 7, 0x48};  // a volume on the row: the tremolo starts from it
    TinyPlayer p(m, "tremolo_first_tick");
    ASSERT_TRUE(p.Ok()) << p.Why();
    p.Ticks(13);
    int last = p.Tick(5).channel.tremoloOffset;
    EXPECT_GT(last, 0);
    EXPECT_EQ(p.Tick(6).channel.tremoloOffset, last);
    EXPECT_EQ(p.Tick(6).channel.volume, 32);
    EXPECT_EQ(p.Tick(6).voice.volume, p.Tick(5).voice.volume);
    EXPECT_EQ(p.Tick(12).channel.tremoloOffset, 0);
    EXPECT_EQ(p.Tick(12).channel.volume, 32);
}

// The ramp takes its direction from the vibrato's position: with no vibrato it only rises, and
// the tremolo's own position gives only the sign of the offset.
TEST(ReplayTracker, TremoloRampFollowsTheVibratoPosition)
{
    TinyModule m(1, 3);
    int ins = m.AddInstrument(ConstantInstrument(64, 32));
    m.At(0, 0) = {NOTE_C4, ins, 0, 14, 0x71};  // E71: ramp
    m.At(1, 0) = {0, 0, 0, 7, 0x88};
    m.At(2, 0) = {0, 0, 0, 7, 0x88};
    TinyPlayer p(m, "tremolo_ramp");
    ASSERT_TRUE(p.Ok()) << p.Why();
    p.Ticks(18);
    const int expected[] = {0, 8, 16, 24, 0, 0, -8, -16, -24, 0, 8};
    for (size_t t = 7; t < 18; t++)
        EXPECT_EQ(p.Tick(t).channel.tremoloOffset, expected[t - 7]) << "tick " << t;
}

TEST(ReplayTracker, VolumeColumnPanningSlideLeftByZeroIsHardLeft)
{
    TinyModule m(1, 2);
    int ins = m.AddInstrument(ConstantInstrument());
    m.At(0, 0) = {NOTE_C4, ins, 0xD0};
    m.At(1, 0) = {NOTE_C4, ins, 0xD2};
    TinyPlayer p(m, "panning_slide_zero");
    ASSERT_TRUE(p.Ok()) << p.Why();
    p.Ticks(12);
    EXPECT_EQ(p.Tick(0).channel.panning, 128);
    for (size_t t = 1; t < 6; t++)
        EXPECT_EQ(p.Tick(t).voice.panning, 0) << "tick " << t;
    for (size_t t = 7; t < 12; t++)  // a slide by 2 stays a slide
        EXPECT_EQ(p.Tick(t).channel.panning, 128 - 2 * int(t - 6)) << "tick " << t;
}

// [SECTION] Multi retrigger

// The ticks (after the first) on which a note starts again: its voice changes, the old one left to
// fade out. Plays `ticks` ticks first.
std::vector<int> RestartTicks(TinyPlayer& p, int ticks)
{
    p.Ticks(ticks);
    std::vector<int> starts;
    for (size_t t = 1; t < size_t(ticks); t++)
        if (p.Tick(t).voice.index != p.Tick(t - 1).voice.index)
            starts.push_back(int(t));
    return starts;
}

// R82 (every second tick) on a note and the two rows after it: the tracker's counter starts on the
// note's own first tick and runs on across the rows, so the note restarts on ticks 1, 3, 5, 7...
// (openmpt123 plays the same bytes so).
TEST(ReplayTracker, MultiRetriggerCounterRunsOnAcrossRows)
{
    TinyModule m(1, 4);
    int ins = m.AddInstrument(ConstantInstrument());
    m.At(0, 0) = {NOTE_C4, ins, 0, 27, 0x82};
    m.At(1, 0) = {0, 0, 0, 27, 0x82};
    m.At(2, 0) = {0, 0, 0, 27, 0x03};  // a new interval; the volume change is kept
    TinyPlayer p(m, "retrigger_counter");
    ASSERT_TRUE(p.Ok()) << p.Why();
    std::vector<int> starts = RestartTicks(p, 18);
    // Row 2 (ticks 12-17) counts to 3 from where row 1 left the counter.
    EXPECT_EQ(starts, (std::vector<int>{1, 3, 5, 7, 9, 11, 14, 17}));
    EXPECT_EQ(p.Tick(17).channel.retrigVolumeChange, 8);

    // An instrument struck without a note sets the counter back as a note does (the retrig test
    // module's last pattern relies on it; its recording and openmpt123 agree).
    TinyModule again(1, 2);
    ins = again.AddInstrument(ConstantInstrument());
    again.At(0, 0) = {NOTE_C4, ins, 0, 27, 0x84};
    again.At(1, 0) = {0, ins, 0, 27, 0x84};
    TinyPlayer q(again, "retrigger_instrument");
    ASSERT_TRUE(q.Ok()) << q.Why();
    starts = RestartTicks(q, 12);
    EXPECT_EQ(starts, (std::vector<int>{3, 9}));
}

// A volume set in the volume column keeps the row's first tick out of the Rxy count: R82 with a
// note and 0x50 restarts on ticks 2 and 4, not 1, 3, 5; a row without one counts its first tick
// again; a later row with one, without a note, skips it. The retrig test module's right side (the
// rows its note delays spell out) and openmpt123 restart so; counting the first tick put every
// restart of its rows 4, 5 and 7 a tick early (16 of its 576 ticks). The volume column's other
// commands (a panning, a slide) count the first tick as an empty one does, as openmpt123 plays them.
TEST(ReplayTracker, MultiRetriggerSkipsTheFirstTickUnderAVolumeColumn)
{
    TinyModule m(1, 3);
    int ins = m.AddInstrument(ConstantInstrument());
    m.At(0, 0) = {NOTE_C4, ins, 0x50, 27, 0x82};
    m.At(1, 0) = {0, 0, 0, 27, 0x82};
    m.At(2, 0) = {0, 0, 0x50, 27, 0x82};
    TinyPlayer p(m, "retrigger_volume_column");
    ASSERT_TRUE(p.Ok()) << p.Why();
    std::vector<int> starts = RestartTicks(p, 18);
    EXPECT_EQ(starts, (std::vector<int>{2, 4, 6, 8, 10, 13, 15, 17}));
    EXPECT_EQ(p.Tick(13).channel.volume, 64);  // the volume column's volume, set again on the restart

    for (int other : {0xC8, 0x61, 0xA1}) {  // panning, volume slide, vibrato speed
        TinyModule n(1, 3);
        int same = n.AddInstrument(ConstantInstrument());
        n.At(0, 0) = {NOTE_C4, same, other, 27, 0x82};
        n.At(1, 0) = {0, 0, 0, 27, 0x82};
        n.At(2, 0) = {0, 0, other, 27, 0x82};
        TinyPlayer q(n, "retrigger_volume_column_other");
        ASSERT_TRUE(q.Ok()) << q.Why();
        starts = RestartTicks(q, 18);
        EXPECT_EQ(starts, (std::vector<int>{1, 3, 5, 7, 9, 11, 13, 15, 17})) << std::hex << other;
    }
}

// [SECTION] Ping-pong loops

// A ping-pong loop (two values before it, six or 38 in it) on one channel; on the other, the same values
// written out as a forward loop (the loop, then the loop last to first) and inverted (-1 - v).
// The tracker plays the two alike, so the centred channels cancel to the constant the inversion
// leaves, frame for frame, once the start ramps are over: at a step below one value a frame and at
// one above it. Reflecting the position in place interpolated towards the wrong neighbour on the
// way back, and the sum wobbled by hundreds.
TEST(ReplayTracker, PingPongLoopPlaysAsItsForwardWriteOut)
{
    // A short loop, and one of 38 values, whose mirrored half lies well past the sample's own length
    // (the wide mixer loops read it in windows of eight values).
    std::vector<int8_t> longValues;
    for (int k = 0; k < 40; k++)
        longValues.push_back(int8_t((k * 37) % 127 - 63));
    for (const std::vector<int8_t>& values : {std::vector<int8_t>{30, -70, 10, 40, -20, 60, -50, 5}, longValues}) {
        const int loopLength = int(values.size()) - 2;
        std::vector<int8_t> written;
        for (int8_t v : values)
            written.push_back(int8_t(-1 - v));
        for (size_t k = values.size(); k-- > 2;)
            written.push_back(int8_t(-1 - values[k]));
        for (int note : {NOTE_C5, NOTE_C6 + 12}) {  // steps of 0.38 and 1.52 values a frame
            TinyModule m(2, 2);
            TestInstrument pingPong = OneSampleInstrument(values);
            pingPong.samples[0].type = 2;
            pingPong.samples[0].loopStart = 2;
            pingPong.samples[0].loopLength = loopLength;
            TestInstrument forward = OneSampleInstrument(written);
            forward.samples[0].type = 1;
            forward.samples[0].loopStart = 2;
            forward.samples[0].loopLength = 2 * loopLength;
            m.At(0, 0) = {note, m.AddInstrument(pingPong)};
            m.At(0, 1) = {note, m.AddInstrument(forward)};
            TinyPlayer p(m, note == NOTE_C5 ? "ping_pong_write_out" : "ping_pong_write_out_fast");
            ASSERT_TRUE(p.Ok()) << p.Why();
            std::vector<int16_t> pcm = p.Render(6000);
            const int16_t left = pcm[2 * 1000], right = pcm[2 * 1000 + 1];
            EXPECT_LT(left, 0);
            int off = 0;
            for (size_t f = 1000; f < 6000; f++)
                off += pcm[2 * f] != left || pcm[2 * f + 1] != right;
            EXPECT_EQ(off, 0) << values.size() << " values, note " << note << ": frames that are not the constant "
                              << left << " " << right;
        }
    }
}

// [SECTION] The bottom of the linear periods

// A portamento down to period 9984 (65.3 Hz, thirteen octaves below period 0) stops the voice where
// it stands: step 0 from that tick on, as openmpt123 plays the tracker's modules (frozen-mainzik-2p
// slides three channels down there and leaves them; at the 100 Hz floor they buzzed on for the
// rest of the song). Just above that period the floor still holds, and sliding back up moves on.
TEST(ReplayTracker, LinearPeriodFromNineThousandNineHundredEightyFourStandsStill)
{
    TinyModule m(1, 3);
    int ins = m.AddInstrument(SquareInstrument());
    m.At(0, 0) = {NOTE_C4, ins, 0, 2, 0xFF};  // 4608 + 5 x 1020: 9708 at tick 5
    m.At(1, 0) = {0, 0, 0, 2, 0x45};          // + 276 a tick: 9984 at tick 7
    m.At(2, 0) = {0, 0, 0, 1, 0xFF};          // - 1020 a tick: 10068 at tick 13, 9048 at 14
    TinyPlayer p(m, "linear_period_stall");
    ASSERT_TRUE(p.Ok()) << p.Why();
    p.Ticks(15);
    const uint32_t floorFraction = uint32_t((uint64_t(100) << 32) / 44100);
    EXPECT_EQ(p.Tick(6).channel.period, 9708);
    EXPECT_EQ(p.Tick(6).voice.step, 0);
    EXPECT_EQ(p.Tick(6).voice.stepFraction, floorFraction);
    for (size_t t = 7; t < 14; t++) {
        EXPECT_GE(p.Tick(t).channel.period, 9984) << "tick " << t;
        EXPECT_EQ(p.Tick(t).voice.step, 0) << "tick " << t;
        EXPECT_EQ(p.Tick(t).voice.stepFraction, 0u) << "tick " << t;
    }
    EXPECT_EQ(p.Tick(13).channel.period, 10068);
    // 9048: 8363 x 2^(-4440 / 768) = 152.0 Hz, moving again.
    EXPECT_EQ(p.Tick(14).channel.period, 9048);
    const double hz = 8363.0 * std::pow(2.0, -4440.0 / 768.0);
    EXPECT_EQ(p.Tick(14).voice.stepFraction, uint32_t(uint64_t(hz * 4294967296.0) / 44100));
}

// [SECTION] Pattern loop and the next pattern

TEST(ReplayTracker, PatternLoopRowCarriesIntoTheNextPattern)
{
    TinyModule m(1, 4, 1);
    m.module.orders = {0, 0};
    int ins = m.AddInstrument(ConstantInstrument());
    m.At(0, 0) = {NOTE_C4, ins};
    m.At(1, 0) = {0, 0, 0, 14, 0x60};  // E60: loop from row 1
    m.At(3, 0) = {0, 0, 0, 14, 0x61};  // E61: once more
    TinyPlayer p(m, "pattern_loop_carry");
    ASSERT_TRUE(p.Ok()) << p.Why();
    p.Ticks(14);
    const int expected[][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 1}, {0, 2}, {0, 3},
                               {1, 1}, {1, 2}, {1, 3}, {1, 1}, {1, 2}, {1, 3}, {0, 1}};
    for (size_t t = 0; t < 14; t++) {
        EXPECT_EQ(p.Tick(t).where.orderPosition, expected[t][0]) << "tick " << t;
        EXPECT_EQ(p.Tick(t).where.row, expected[t][1]) << "tick " << t;
    }
}

// [SECTION] Instruments of many samples

TEST(ReplayTracker, KeymapPicksASamplePastTheSixteenth)
{
    TinyModule m(1, 2);
    TestInstrument ins = ConstantInstrument();
    TestSample first = ins.samples[0];
    ins.samples.clear();
    for (int k = 0; k < 23; k++) {
        TestSample s = first;
        s.length = uint32_t(10 + k);
        s.loopLength = s.length;
        s.data = DeltaBytes(std::vector<int8_t>(s.length, int8_t(k + 1)));
        ins.samples.push_back(s);
    }
    ins.sampleMap[NOTE_C5 - 1] = 22;
    ins.sampleMap[NOTE_C4 - 1] = 16;
    int i = m.AddInstrument(ins);
    m.At(0, 0) = {NOTE_C5, i};
    m.At(1, 0) = {NOTE_C4, i};
    TinyPlayer p(m, "many_samples");
    ASSERT_TRUE(p.Ok()) << p.Why();
    p.Ticks(7);
    ASSERT_NE(p.Tick(0).voice.sample, nullptr);
    EXPECT_EQ(p.Tick(0).voice.sample->length, 32u);
    EXPECT_EQ(p.Tick(6).voice.sample->length, 26u);
}

}  // namespace
