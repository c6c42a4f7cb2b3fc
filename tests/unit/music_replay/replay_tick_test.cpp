// Tick effects, generators, envelopes and the voice hand-over, with the exact truncations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "replay_harness.h"

namespace {

// A channel zeroed byte by byte, so a generator called on it sees only the fields a case sets.
Channel FreshChannel()
{
    Channel ch;
    std::memset(static_cast<void*>(&ch), 0, sizeof ch);
    return ch;
}

// A zeroed instrument, for driving the auto-vibrato and envelope helpers directly.
Instrument FreshInstrument()
{
    Instrument ins;
    std::memset(&ins, 0, sizeof ins);
    return ins;
}

// [SECTION] Generators

TEST(ReplayTick, AmigaPeriods)
{
    // Note 0 with a negative finetune interpolates towards note 1 (T(1) = 25854): there is no
    // note -1 to lean on.
    struct { int note, finetune, period; } cases[] = {
        {48, 0, 1712}, {0, 0, 27392}, {60, 0, 856}, {48, 127, 1616}, {48, -128, 1813},
        {0, -64, 27392 + ((25854 - 27392) * -64) / 128},
    };
    // Checks the T(1) used in the last case: 13.375 x 2^(131 / 12), truncated.
    EXPECT_EQ(int(13.375 * std::pow(2.0, 131 / 12.0)), 25854);
    // One octave halves the period (48 gives 1712, 60 gives 856); finetune 127 and -128 move it
    // part of the way to the next and previous note.
    for (auto c : cases)
        EXPECT_EQ(AmigaPeriod(c.note, c.finetune), c.period) << c.note << " " << c.finetune;
}

TEST(ReplayTick, VibratoDepthsAndSigns)
{
    struct { int position, depth, waveform, offset; } cases[] = {
        {16, 15, 0, -116},   // sine 255: 4 * (255 * 15 >> 7)
        {-16, 15, 0, 116},
        {8, 15, 0, -84},     // sine 181: 4 * (181 * 15 >> 7) = 4 * 21
        {0, 15, 0, 0},
        {5, 8, 1, -8},       // ramp 40: 4 * (40 * 8 >> 7) = 4 * 2
        {-1, 8, 1, 0},       // ramp 255 - 248 = 7
        {-32, 8, 1, 60},     // ramp 255: 4 * 15
        {3, 1, 2, -4},       // square 255
        {3, 1, 3, -4},
    };
    // Each case starts from a zeroed channel with only position, depth and waveform set.
    for (auto c : cases) {
        Channel ch = FreshChannel();
        ch.vibratoPosition = int8_t(c.position);
        ch.vibratoDepth = uint8_t(c.depth);
        // The vibrato waveform sits in the low bits of waveControl; the tremolo below takes the
        // high nibble.
        ch.waveControl = uint8_t(c.waveform);
        Vibrato(&ch);
        // A positive position on the sine gives a negative period offset, a negative position a
        // positive one.
        EXPECT_EQ(ch.periodOffset, c.offset) << "position " << c.position << " waveform " << c.waveform;
        EXPECT_EQ(ch.vibratoPosition, c.position) << "the vibrato itself does not advance";
        EXPECT_TRUE(ch.updateFlags & UPD_FREQUENCY);
    }
}

TEST(ReplayTick, TremoloClampsAndAdvances)
{
    struct { int volume, position, depth, waveform, speed, offset, nextPosition; } cases[] = {
        {60, 16, 3, 2, 4, 4, 20},     // +11 clamped to 64 - 60
        {3, -16, 3, 2, 4, -3, -12},   // -11 clamped to -volume
        {32, 16, 4, 0, 0, 15, 16},
        {32, 16, 4, 3, 0, 15, 16},    // waveform 3 at the sine's peak
        {32, 8, 4, 0, 0, 11, 8},      // sine: 181 x 4 / 64
        {32, 8, 4, 3, 0, 15, 8},      // waveform 3 is a square for the tremolo, as in the tracker
        {32, 30, 0, 0, 15, 0, -19},   // 30 + 15 = 45 wraps to -19
    };
    // The volume is set so that the tremolo's clamping shows: the offset never takes the volume
    // past 0..64.
    for (auto c : cases) {
        Channel ch = FreshChannel();
        ch.volume = c.volume;
        ch.tremoloPosition = int8_t(c.position);
        ch.tremoloDepth = uint8_t(c.depth);
        ch.tremoloSpeed = uint8_t(c.speed);
        // The tremolo waveform is stored in the high nibble.
        ch.waveControl = uint8_t(c.waveform << 4);
        Tremolo(&ch);
        EXPECT_EQ(ch.tremoloOffset, c.offset) << "volume " << c.volume << " position " << c.position;
        // The tremolo moves its own position on by its speed.
        EXPECT_EQ(ch.tremoloPosition, c.nextPosition);
        // The tremolo writes only its offset, never the channel volume.
        EXPECT_EQ(ch.volume, c.volume);
    }
}

TEST(ReplayTick, AutoVibratoSweepAndWaveforms)
{
    {
        SCOPED_TRACE("sweep 4: depth factors 0/4 .. 4/4");
        Instrument ins = FreshInstrument();
        // Square at depth 16, so full depth gives an offset of 16 and the sweep scales it.
        ins.vibratoType = 1;  // square: +64 for positions below 128
        ins.vibratoDepth = 16;
        ins.vibratoSweep = 4;
        Channel ch = FreshChannel();
        // Sweep 4 scales the depth by 0/4, 1/4 .. 4/4 on successive calls, and then holds at full
        // depth.
        const int expected[] = {0, 4, 8, 12, 16, 16};
        for (int e : expected) {
            // Cleared before each call, so each check starts from the same offset.
            ch.periodOffset = 0;
            AutoVibrato(&ch, &ins);
            EXPECT_EQ(ch.periodOffset, e);
        }
        // The sweep counter stops at the instrument's sweep value.
        EXPECT_EQ(ch.autoVibratoSweep, 4);
    }
    {
        SCOPED_TRACE("waveform values at position 64, depth 64 (a = value)");
        // Types 4 and 200 give 0 at this position.
        struct { int type, value; } cases[] = {{0, 63}, {1, 64}, {2, -32}, {3, 32}, {4, 0}, {200, 0}};
        for (auto c : cases) {
            Instrument ins = FreshInstrument();
            ins.vibratoType = uint8_t(c.type);
            ins.vibratoDepth = 64;
            ins.vibratoRate = 200;
            Channel ch = FreshChannel();
            ch.autoVibratoPosition = 64;
            AutoVibrato(&ch, &ins);
            EXPECT_EQ(ch.periodOffset, c.value) << "type " << c.type;
            // 64 + rate 200 = 264, which wraps to 8 in an 8-bit position.
            EXPECT_EQ(ch.autoVibratoPosition, 8);  // 264 wraps
            EXPECT_TRUE(ch.updateFlags & UPD_FREQUENCY);
        }
    }
}

TEST(ReplayTick, TickEffectSequences)
{
    {
        SCOPED_TRACE("arpeggio 0x37 at speed 6, linear");
        TestSong t(1, {4}, {0}, true, 6);
        int ins = t.AddInstrument();
        // Effect 0 with 0x37: tick 0 plays the note, ticks 1 and 2 add 3 and 7 semitones.
        t.Set(0, 0, 0, {C4, ins, 0, 0, 0x37});
        t.Start();
        t.Ticks(6);
        // Linear steps are 64 per semitone: 3 x 64 = 192 and 7 x 64 = 448, repeating every three
        // ticks.
        const int expected[] = {0, 192, 448, 0, 192, 448};
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(t.ticks[size_t(i)].channel[0].periodOffset, expected[i]) << "tick " << i;
    }
    {
        SCOPED_TRACE("arpeggio 0x37, Amiga: the offset raises the pitch");
        TestSong t(1, {4}, {0}, false, 6);
        int ins = t.AddInstrument();
        t.Set(0, 0, 0, {C4, ins, 0, 0, 0x37});
        t.Start();
        t.Ticks(3);
        // On Amiga periods the offset is the distance from 1712 to note 51's period, negative,
        // which raises the pitch.
        EXPECT_EQ(t.ticks[1].channel[0].periodOffset, AmigaPeriod(51, 0) - 1712);
        EXPECT_EQ(t.ticks[2].channel[0].periodOffset, AmigaPeriod(55, 0) - 1712);
    }
    {
        SCOPED_TRACE("tremor T21 at speed 6: the ticks after the first run on 3, off 2");
        TestSong t(1, {4}, {0}, true, 6);
        int ins = t.AddInstrument();
        // Effect 29 with 0x21: the high digit 2 and low digit 1 give the 3-on, 2-off phases of the
        // label.
        t.Set(0, 0, 0, {C4, ins, 0, 29, 0x21});
        t.Start();
        t.Ticks(6);
        const int counterAfter[] = {0, 2, 1, 0, 1, 0};  // ticks left in the phase
        // The voice is silent only on ticks 4 and 5, the off phase.
        const int voiceVolume[] = {MAX_FINAL_VOLUME, MAX_FINAL_VOLUME, MAX_FINAL_VOLUME, MAX_FINAL_VOLUME, 0, 0};
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(t.ticks[size_t(i)].channel[0].tremorCounter, counterAfter[i]) << "tick " << i;
            EXPECT_EQ(t.ticks[size_t(i)].voice[0].volume, voiceVolume[i]) << "tick " << i;
        }
    }
    {
        // The note's own first tick counts as the first of the nine, as in the tracker.
        SCOPED_TRACE("R29 retriggers only on tick 8 of a row lengthened by EE1");
        TestSong t(2, {4}, {0}, true, 6);
        int ins = t.AddInstrument();
        // Effect 27 with 0x29: volume change 2, interval 9 ticks.
        t.Set(0, 0, 0, {C4, ins, 0, 27, 0x29});
        // EE1 on the other channel stretches the row to 12 ticks, so tick 8 lies inside it.
        t.Set(0, 0, 1, {0, 0, 0, 14, 0xE1});
        t.Start();
        t.Ticks(12);
        for (int i = 0; i < 12; i++) {
            EXPECT_EQ(t.ticks[size_t(i)].voice[0].index, i < 8 ? 0 : 32) << "tick " << i;
            // The retrigger on tick 8 moves to voice 32 and takes 2 from the volume, as change 2
            // does in the table below.
            EXPECT_EQ(t.ticks[size_t(i)].channel[0].volume, i < 8 ? 64 : 62) << "tick " << i;
        }
    }
    {
        SCOPED_TRACE("portamento up stops at period 56; down has no limit");
        TestSong t(2, {4}, {0}, true, 6);
        int ins = t.AddInstrument();
        // Effect 1 and effect 2 at full speed on two channels.
        t.Set(0, 0, 0, {C4, ins, 0, 1, 0xFF});
        t.Set(0, 0, 1, {C4, ins, 0, 2, 0xFF});
        t.Start();
        t.Ticks(6);
        EXPECT_EQ(t.Last().channel[0].period, 56);
        // Downward: 5 tick ticks x 4 x 255 added to 4608, with no limit.
        EXPECT_EQ(t.Last().channel[1].period, 4608 + 5 * 4 * 255);
    }
    {
        SCOPED_TRACE("panning slide and global volume slide clamp");
        TestSong t(2, {4}, {0}, true, 6);
        int ins = t.AddInstrument(1000, 64, 250);
        // Effect 25 with 0xF0 slides panning up from 250; effect 17 with 0x0F slides global volume
        // down from 64.
        t.Set(0, 0, 0, {C4, ins, 0, 25, 0xF0});
        t.Set(0, 0, 1, {C4, ins, 0, 17, 0x0F});
        t.Start();
        t.Ticks(6);
        EXPECT_EQ(t.Last().channel[0].panning, 255);
        // Both slides move 15 per tick over 5 ticks, and each is held at its end: panning 255,
        // global volume 0.
        EXPECT_EQ(t.song.globalVolume, 0);
    }
}

TEST(ReplayTick, MultiRetriggerVolumeTable)
{
    // From sample volume 40: changes 0 and 8 keep 40, others subtract, halve or scale down, or
    // add, scale up or double, up to 64.
    const int expected[16] = {40, 39, 38, 36, 32, 24, 26, 20, 40, 41, 42, 44, 48, 56, 60, 64};
    for (int change = 0; change < 16; change++) {
        TestSong t(1, {4}, {0}, true, 6);
        int ins = t.AddInstrument(1000, 40);
        // Change in the high nibble, interval 1 so the retrigger falls on tick 1.
        t.Set(0, 0, 0, {C4, ins, 0, 27, (change << 4) | 1});
        t.Start();
        t.Ticks(2);
        EXPECT_EQ(t.Last().channel[0].volume, expected[change]) << "change " << change;
        EXPECT_TRUE(t.Last().channel[0].updateFlags & UPD_TRIGGER);
        // The volume flag is set for every change but 0, even for change 8, which leaves 40.
        EXPECT_EQ(bool(t.Last().channel[0].updateFlags & UPD_VOLUME), change != 0) << "change " << change;
    }
}

// [SECTION] Envelopes

struct EnvelopeRun {
    // Drives EnvelopeStep directly on the volume envelope and keeps each step's output until the
    // envelope reports done.
    Channel ch = FreshChannel();
    Instrument ins = FreshInstrument();
    std::vector<int> outputs;

    EnvelopeRun(std::initializer_list<std::pair<int, int>> points, int type, int sustain = 0, int loopStart = 0,
                int loopEnd = 0)
    {
        int n = 0;
        for (auto [tick, value] : points)
            ins.volumeEnvelope[n++] = {uint16_t(tick), uint16_t(value)};
        ins.volumePointCount = uint8_t(n);
        ins.volumeType = uint8_t(type);
        ins.volumeSustainPoint = uint8_t(sustain);
        ins.volumeLoopStart = uint8_t(loopStart);
        ins.volumeLoopEnd = uint8_t(loopEnd);
        // The output starts at 64, as a struck note leaves it before the first step.
        ch.volumeEnvelopeOutput = 64;
    }

    void Steps(int n)
    {
        // Stops as soon as the envelope is done, so outputs holds exactly the steps it ran.
        for (int i = 0; i < n && !ch.volumeEnvelopeDone; i++) {
            // Cleared so the check sees only the flag this step raised.
            ch.updateFlags = 0;
            EnvelopeStep(&ch, VolumeEnvelopeState(&ch), VolumeEnvelopeShape(&ins), UPD_VOLUME);
            EXPECT_EQ(ch.updateFlags, UPD_VOLUME);
            outputs.push_back(ch.volumeEnvelopeOutput);
        }
    }
};

TEST(ReplayEnvelope, TwoPointsRampDown)
{
    EnvelopeRun e({{0, 64}, {10, 0}}, 1);
    e.Steps(20);
    // 64 down to 0 over 10 ticks is 6.4 per tick, truncated: 57.6 gives 57, 51.2 gives 51, then 0
    // on tick 10 and done.
    EXPECT_EQ(e.outputs, (std::vector<int>{64, 57, 51, 44, 38, 32, 25, 19, 12, 6, 0}));
    // The slope is -6.4 in 16.16 fixed point: 6.4 x 65536 = 419430.4, truncated.
    EXPECT_EQ(e.ch.volumeEnvelopeSlope, -419430);
    EXPECT_EQ(e.ch.volumeEnvelopeDone, 1);
}

TEST(ReplayEnvelope, SustainHoldsUntilKeyOff)
{
    EnvelopeRun e({{0, 64}, {4, 32}, {8, 0}}, 3, 1);
    e.Steps(7);
    // 8 per tick to point 1 (4, 32), then held there while the key is down.
    EXPECT_EQ(e.outputs, (std::vector<int>{64, 56, 48, 40, 32, 32, 32}));
    e.ch.keyOff = 1;
    e.outputs.clear();
    e.Steps(10);
    // After key-off it runs on from 32 to the last point, 8 per tick, and stops.
    EXPECT_EQ(e.outputs, (std::vector<int>{32, 24, 16, 8, 0}));
}

TEST(ReplayEnvelope, LoopIsTakenBeforeTheSustainPoint)
{
    // Loop end on the sustain point, loop start elsewhere: it loops with the key held. After the
    // key-off that loop end loops no more: the envelope runs on to its last point (the tracker's
    // rule, heard in its recording of envelope loops).
    EnvelopeRun e({{0, 64}, {4, 32}, {8, 0}}, 7, 1, 0, 1);
    e.Steps(10);
    // Points 0 to 1 play as 64, 56, 48, 40, then jump back to 64 from the loop end.
    EXPECT_EQ(e.outputs, (std::vector<int>{64, 56, 48, 40, 64, 56, 48, 40, 64, 56}));
    e.ch.keyOff = 1;
    e.outputs.clear();
    e.Steps(7);
    // After key-off it goes on from the loop position past point 1 to point 2 and ends at 0.
    EXPECT_EQ(e.outputs, (std::vector<int>{48, 40, 32, 24, 16, 8, 0}));
    EXPECT_EQ(e.ch.volumeEnvelopeDone, 1);
}

TEST(ReplayEnvelope, PointsSharingATickArePassedOnThatTick)
{
    // Two points on tick 0 and two on tick 2: the envelope goes on from the later of each pair
    // (grass_near_the_house pans a lead this way, and both peers play it so).
    EnvelopeRun e({{0, 11}, {0, 60}, {2, 21}, {2, 45}, {4, 28}}, 1);
    e.Steps(6);
    // Only five outputs: the run is done on reaching the last point at tick 4.
    EXPECT_EQ(e.outputs, (std::vector<int>{60, 40, 45, 36, 28}));
    EXPECT_EQ(e.ch.volumeEnvelopeDone, 1);
}

TEST(ReplayEnvelope, SetEnvelopePosition)
{
    TestSong t(1, {4}, {0}, true, 6);
    int ins = t.AddInstrument();
    Instrument& i = t.Ins(ins);
    i.volumeEnvelope[0] = {0, 64};
    i.volumeEnvelope[1] = {10, 0};
    i.volumeEnvelope[2] = {20, 64};
    i.volumePointCount = 3;
    i.volumeType = 1;
    t.Set(0, 0, 0, {C4, ins, 0, 0, 0});
    // Effect 21 with 5 on row 1 and with 30 on row 2, which is past the last point at tick 20.
    t.Set(0, 1, 0, {0, 0, 0, 21, 5});
    t.Set(0, 2, 0, {0, 0, 0, 21, 30});
    t.Start();
    t.Rows(2);
    // The row's envelope step runs before Lxx, which leaves tick 5: 64 - 5 x 6.4.
    EXPECT_EQ(t.Last().channel[0].volumeEnvelopeTick, 5);
    EXPECT_EQ(t.Last().channel[0].volumeEnvelopePoint, 1);
    // 64 - 5 x 6.4 = 32 at envelope tick 5, on the ramp from point 0 toward point 1.
    EXPECT_EQ(t.Last().channel[0].volumeEnvelopeOutput, 32);
    t.Ticks(1);
    // The next tick is envelope tick 6: 64 - 6 x 6.4 = 25.6, truncated to 25.
    EXPECT_EQ(t.Last().channel[0].volumeEnvelopeOutput, 25);
    t.Rows(1);
    EXPECT_EQ(t.Last().channel[0].volumeEnvelopeDone, 1);
    // Tick 30 lies past the last point: the envelope is done and holds that point's 64.
    EXPECT_EQ(t.Last().channel[0].volumeEnvelopeOutput, 64);
}

TEST(ReplayEnvelope, IndexesStayInsideWhateverTheInstrumentSays)
{
    // Point counts past 12, loop and sustain points past the count, ticks that do not rise.
    EnvelopeRun e({{0, 64}, {4, 0}, {2, 64}, {0, 9999}}, 7, 200, 250, 1);
    // 255 points where only the first four are filled in.
    e.ins.volumePointCount = 255;
    e.Steps(100);
    // Every output stays in the 16-bit range.
    for (int v : e.outputs) {
        EXPECT_GE(v, -32768);
        EXPECT_LE(v, 32767);
    }
}

// [SECTION] Voice update

TEST(ReplayVoice, ThreeNotesAlternateTheVoicePair)
{
    // Speed 1, so each tick plays a row; channel 1 strikes C4 on rows 0, 1 and 2.
    TestSong t(2, {4}, {0}, true, 1);
    int ins = t.AddInstrument();
    for (int row = 0; row < 3; row++)
        t.Set(0, row, 1, {C4, ins, 0, 0, 0});
    t.Start();
    t.Ticks(1);
    EXPECT_EQ(t.player.ChannelTable[1].voice, &t.player.VoiceTable[1]);
    // The first note plays on the channel's own voice and leaves its pair, 33, untouched.
    EXPECT_EQ(t.player.VoiceTable[33].sample, nullptr);
    // Marks the old voice, to show that the next note does not restart it.
    t.player.VoiceTable[1].position = 300;
    t.Ticks(1);
    // The second note goes to the paired voice, 32 places on, starting from position 0.
    EXPECT_EQ(t.player.ChannelTable[1].voice, &t.player.VoiceTable[33]);
    EXPECT_EQ(t.player.VoiceTable[33].index, 33);
    EXPECT_EQ(t.player.VoiceTable[33].position, 0u);
    EXPECT_EQ(t.player.VoiceTable[33].currentLeft, 0);
    EXPECT_EQ(t.player.VoiceTable[1].position, 300u);  // the old note plays on, ramping out
    EXPECT_NE(t.player.VoiceTable[1].sample, nullptr);
    // The old voice keeps its sample and position, with volume and gains at 0.
    EXPECT_EQ(t.player.VoiceTable[1].volume, 0);
    EXPECT_EQ(t.player.VoiceTable[1].leftGain, 0);
    EXPECT_EQ(t.player.VoiceTable[1].rightGain, 0);
    t.Ticks(1);
    // The third note goes back to voice 1 and restarts it.
    EXPECT_EQ(t.player.ChannelTable[1].voice, &t.player.VoiceTable[1]);
    EXPECT_EQ(t.player.VoiceTable[1].index, 1);
    EXPECT_EQ(t.player.VoiceTable[1].position, 0u);
    EXPECT_EQ(t.player.VoiceTable[33].leftGain, 0);
    // Centre panning 128 gives the left side 255 - 128 = 127: 32640 x 127 / 255 = 16256.
    EXPECT_EQ(t.player.VoiceTable[1].leftGain, MAX_FINAL_VOLUME * 127 / 255);
}

TEST(ReplayVoice, IdleVoiceIsReused)
{
    TestSong t(1, {4}, {0}, true, 1);
    int ins = t.AddInstrument();
    t.Set(0, 0, 0, {C4, ins, 0, 0, 0});
    t.Set(0, 1, 0, {C4, ins, 0, 0, 0});
    t.Start();
    t.Ticks(1);
    t.player.VoiceTable[0].sample = nullptr;  // as the mixer leaves a sample that has ended
    t.Ticks(1);
    // Once its sample is gone, the voice counts as idle and the next note reuses it instead of its
    // pair.
    EXPECT_EQ(t.player.ChannelTable[0].voice, &t.player.VoiceTable[0]);
    EXPECT_EQ(t.player.VoiceTable[32].sample, nullptr);
}

// A player, song, channel and voice for calling UpdateVoice by itself, with every volume factor at
// its maximum and centre panning.
struct VoiceCase {
    MusicPlayer player;
    Song song{};
    Channel ch = FreshChannel();
    Voice voice{};

    VoiceCase(bool linear)
    {
        player.SampleRate = 44100;
        song.flags = linear ? LINEAR_FREQUENCIES : 0;
        song.globalVolume = 64;
        voice.step = 1;
        ch.voice = &voice;
        ch.volume = 64;
        ch.volumeEnvelopeOutput = 64;
        ch.panningEnvelopeOutput = 32;
        ch.fadeoutVolume = 65536;
        ch.panning = 128;
    }
    // Sets only the given update flags and passes the empty sample.
    void Update(uint8_t flags)
    {
        ch.updateFlags = flags;
        UpdateVoice(&player, &ch, &EmptySample, &song);
    }
};

TEST(ReplayVoice, FrequencyAndStep)
{
    // The step is the exact frequency x 2^32 / 44100, truncated once: Amiga 14317056 / period Hz,
    // linear 8363 x 2^((4608 - period + offset) / 768) Hz (exact here: whole octaves), 100 Hz at
    // the least; a linear period of 9984 or more (below 65.3 Hz) stands still.
    const uint64_t amiga1712 = (uint64_t(14317056) << 32) / (1712ull * 44100);  // 8362.77 Hz
    // The effective period is period - offset: 4608 + 768 less 768 is 4608; 9984 + 768 less 769 is
    // 9983, which takes the 100 Hz floor.
    struct { bool linear; int period, offset; uint64_t step; } cases[] = {
        {false, 1712, 0, amiga1712},
        {true, 4608, 0, (8363ull << 32) / 44100},
        {true, 7680, 0, (8363ull << 28) / 44100},  // 522.6875 Hz
        {true, 4608 + 768, 768, (8363ull << 32) / 44100},
        {true, 4608 - 768, 0, (8363ull << 33) / 44100},
        {false, 1712 * 2, -1712, amiga1712},
        {false, 200000, 0, (100ull << 32) / 44100},
        {true, 9983, 0, (100ull << 32) / 44100},
        {true, 9984, 0, 0},
        {true, 40000, 0, 0},
        {true, 9984 + 768, 768, 0},
        {true, 9984 + 768, 769, (100ull << 32) / 44100},
    };
    for (auto c : cases) {
        VoiceCase v(c.linear);
        v.ch.period = c.period;
        v.ch.periodOffset = c.offset;
        v.Update(UPD_FREQUENCY);
        // The step is a 32.32 value: whole part in step, fraction in stepFraction.
        EXPECT_EQ(v.voice.step, int32_t(c.step >> 32)) << c.period;
        EXPECT_EQ(v.voice.stepFraction, uint32_t(c.step)) << c.period;
    }
    EXPECT_EQ(amiga1712, 814462766u);  // 8362 Hz truncated would have given 814388129

    // A period sum of 0 keeps the last step.
    VoiceCase amiga(false);
    amiga.ch.period = 1712;
    amiga.Update(UPD_FREQUENCY);
    amiga.ch.period = 100;
    amiga.ch.periodOffset = -100;
    amiga.Update(UPD_FREQUENCY);
    EXPECT_EQ(amiga.voice.stepFraction, uint32_t(amiga1712));
    // amiga1712 is below 2^32, so the kept step has whole part 0.
    EXPECT_EQ(amiga.voice.step, 0);
}

TEST(ReplayVoice, FinalVolumeAndGains)
{
    // The final volume keeps 8 bits below the 0..127 steps: trunc(global x volume x envelope x
    // fade-out x 255 x 256 / 2^35), at most 32640 (127.5 x 256); each gain is that volume x its
    // side's share of the panning / 255. Quiet volumes that an integer 0..127 lost stay audible.
    struct { int volume, globalVolume, envelope, fadeout, tremolo, panning, finalVolume, left, right; } cases[] = {
        {64, 64, 64, 65536, 0, 0, 32640, 32640, 0},       // every factor at its maximum: 127.5
        {64, 64, 64, 65536, 0, 128, 32640, 16256, 16384},
        {64, 64, 64, 65536, 0, 255, 32640, 0, 32640},
        {32, 64, 64, 65536, 0, 0, 16320, 16320, 0},
        {64, 32, 64, 65536, 0, 0, 16320, 16320, 0},
        {64, 64, 32, 65536, 0, 0, 16320, 16320, 0},
        {64, 64, 64, 32768, 0, 0, 16320, 16320, 0},
        {64, 1, 64, 65536, 0, 128, 510, 254, 256},         // global volume 1: -36 dB, was 1
        {16, 1, 64, 65536, 0, 128, 127, 63, 63},           // -48 dB: was 0 (silent)
        {1, 1, 64, 65536, 0, 0, 7, 7, 0},                  // -72 dB: 7.97 truncated
        {64, 64, 64, 1000, 0, 0, 498, 498, 0},             // a fade-out near its end: 498.05
        {64, 64, 64, 65535, 0, 0, 32639, 32639, 0},
        {40, 64, 64, 65536, -40, 0, 0, 0, 0},
        {0, 64, 64, 65536, 0, 0, 0, 0, 0},
        {255, 64, 64, 65536, 0, 0, 32640, 32640, 0},       // a sample volume past 64 is held at the maximum
    };
    for (auto c : cases) {
        VoiceCase v(true);
        v.ch.volume = c.volume;
        v.song.globalVolume = c.globalVolume;
        v.ch.volumeEnvelopeOutput = c.envelope;
        v.ch.fadeoutVolume = c.fadeout;
        v.ch.tremoloOffset = c.tremolo;
        // Set on the voice: with only the volume flag, the gains use the voice's panning.
        v.voice.panning = c.panning;
        v.Update(UPD_VOLUME);
        EXPECT_EQ(v.voice.volume, c.finalVolume) << c.volume << " " << c.globalVolume << " " << c.fadeout;
        EXPECT_EQ(v.voice.leftGain, c.left) << c.volume << " " << c.globalVolume << " " << c.panning;
        EXPECT_EQ(v.voice.rightGain, c.right) << c.volume << " " << c.globalVolume << " " << c.panning;
    }
    // 32640 = 127.5 x 256, and UNITY_GAIN 65280 is twice that.
    EXPECT_EQ(MAX_FINAL_VOLUME, 32640);
    EXPECT_EQ(UNITY_GAIN, 65280);
}

TEST(ReplayVoice, PanningWithEnvelope)
{
    // Envelope 32 leaves the panning as it is; 48 is 16 above it, and at 192 each unit counts 2,
    // giving 224; results are held to 0..255.
    struct { int panning, envelope, pan, left, right; } cases[] = {
        {128, 64, 255, 0, 127}, {128, 0, 0, 127, 0}, {128, 32, 128, 63, 63}, {0, 64, 0, 127, 0},
        {255, 0, 255, 0, 127}, {192, 48, 192 + 16 * 2, 15, 111}, {-20, 32, 0, 127, 0}, {300, 32, 255, 0, 127},
    };
    for (auto c : cases) {
        VoiceCase v(true);
        v.ch.panning = c.panning;
        v.ch.panningEnvelopeOutput = c.envelope;
        // Volume 127, so each gain is 127 x its side's share / 255: at 224 the left is 127 x 31 /
        // 255, truncated to 15.
        v.voice.volume = 127;
        v.Update(UPD_PANNING);
        EXPECT_EQ(v.voice.panning, c.pan) << c.panning << " " << c.envelope;
        EXPECT_EQ(v.voice.leftGain, c.left) << c.panning << " " << c.envelope;
        EXPECT_EQ(v.voice.rightGain, c.right) << c.panning << " " << c.envelope;
    }
}

TEST(ReplayVoice, StartOffsetIsUsedOnceAndRefusedPastTheEnd)
{
    TestSong t(1, {4}, {0}, true, 1);
    // A 5000-value sample, loop type 1.
    int ins = t.AddInstrument(5000, 64, 128, 0, 0, 1);
    t.Start();
    Sample* smp = &t.Smp(ins);
    Channel& ch = t.player.ChannelTable[0];
    ch.period = 4608;
    // 4000 lies inside the sample: the voice starts there and the offset is used up.
    ch.voice->startOffset = 4000;
    ch.updateFlags = UPD_TRIGGER;
    UpdateVoice(&t.player, &ch, smp, &t.song);
    EXPECT_EQ(ch.voice->position, 4000u);
    EXPECT_EQ(ch.voice->startOffset, 0);
    // 8192 lies past 5000, so the trigger moves to the paired voice 32 and starts it at position
    // 0.
    ch.voice->startOffset = 8192;
    ch.updateFlags = UPD_TRIGGER;
    UpdateVoice(&t.player, &ch, smp, &t.song);
    EXPECT_EQ(ch.voice->index, 32);
    EXPECT_EQ(ch.voice->position, 0u);
}

}  // namespace
