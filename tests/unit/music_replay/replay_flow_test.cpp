// Order and row flow, tick timing and the first-tick effects of the replay, over tiny songs built
// as records (replay_harness.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "replay_harness.h"

namespace {

using Position = std::pair<int, int>;  // order position, row

// The (order, row) of every row tick among the recorded ticks.
std::vector<Position> RowTicks(const TestSong& t)
{
    // Collects the (order, row) of each record whose tick counter is 0, which is the first tick of
    // a row, in the order the ticks ran; repeats stay in so that loops show up as repeated
    // positions.
    std::vector<Position> out;
    for (const TickRecord& r : t.ticks)
        if (r.where.tick == 0)
            out.push_back({r.where.orderPosition, r.where.row});
    return out;
}

// One table entry: a label for failure messages, a callback that writes cells or song fields into
// a freshly built song, and the row-tick positions expected; the size of expected also sets how
// many rows are run.
struct FlowCase {
    const char* name;
    std::function<void(TestSong&)> setup;
    std::vector<Position> expected;
};

// Every case gets the same song: seven patterns, 0 to 5 of 16 rows and pattern 6 of 2 rows, with
// order list 0..6 so the order position equals the pattern number. Speed 1 makes every tick a row
// tick.
TEST(ReplayFlow, JumpsBreaksLoopsAndTheOrderList)
{
    // Cell fields are note, instrument, volume, effect, param; B05 jumps to order 5 and D10 breaks
    // to row 10, as the expected {5, 10} shows.
    const Cell B05{0, 0, 0, 11, 0x05}, D10{0, 0, 0, 13, 0x10};
    // The first two cases show the channel order on one row: a break after a jump keeps the jump's
    // order and sets row 10, but a jump after a break sends the row back to 0. D12 into the 2-row
    // pattern 6 and D64 into a 16-row pattern both land on row 0, and B06 then D03 on the last
    // order wraps to order 0 at row 3. E60 on row 4 with E62 on row 8 plays rows 4..8 once and
    // then twice more.
    std::vector<FlowCase> cases = {
        {"jump then break on a later channel", [&](TestSong& t) { t.Set(0, 0, 0, B05); t.Set(0, 0, 1, D10); },
         {{0, 0}, {5, 10}, {5, 11}}},
        {"break then jump on a later channel", [&](TestSong& t) { t.Set(0, 0, 0, D10); t.Set(0, 0, 1, B05); },
         {{0, 0}, {5, 0}, {5, 1}}},
        {"D64 is row 0 of the next order", [](TestSong& t) { t.Set(0, 0, 0, {0, 0, 0, 13, 0x64}); },
         {{0, 0}, {1, 0}, {1, 1}}},
        {"jump past the last order goes to order 0", [](TestSong& t) { t.Set(0, 1, 0, {0, 0, 0, 11, 0x09}); },
         {{0, 0}, {0, 1}, {0, 0}, {0, 1}}},
        {"break on the last order goes to order 0",
         [](TestSong& t) { t.Set(0, 0, 0, {0, 0, 0, 11, 6}); t.Set(6, 0, 0, {0, 0, 0, 13, 0x03}); },
         {{0, 0}, {6, 0}, {0, 3}}},
        {"running off the end takes the restart position",
         [](TestSong& t) { t.song.restartPosition = 2; t.Set(0, 0, 0, {0, 0, 0, 11, 6}); },
         {{0, 0}, {6, 0}, {6, 1}, {2, 0}}},
        {"a restart position past the song restarts at order 0",
         [](TestSong& t) { t.song.restartPosition = 9; t.Set(0, 0, 0, {0, 0, 0, 11, 6}); },
         {{0, 0}, {6, 0}, {6, 1}, {0, 0}}},
        {"a break past a shorter pattern's end starts it at row 0",
         [](TestSong& t) { t.Set(0, 0, 0, {0, 0, 0, 11, 5}); t.Set(5, 0, 0, {0, 0, 0, 13, 0x12}); },
         {{0, 0}, {5, 0}, {6, 0}, {6, 1}}},
        {"E60 on row 4 and E62 on row 8 play rows 4..8 three times",
         [](TestSong& t) { t.Set(0, 4, 0, {0, 0, 0, 14, 0x60}); t.Set(0, 8, 0, {0, 0, 0, 14, 0x62}); },
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 4}, {0, 5}, {0, 6},
          {0, 7}, {0, 8}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}, {0, 10}}},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop, so no cell or restart position set by one case reaches the next.
        TestSong t(2, {16, 16, 16, 16, 16, 16, 2}, {0, 1, 2, 3, 4, 5, 6}, true, 1);
        c.setup(t);
        t.Start();
        // At speed 1, Rows(n) runs exactly n ticks, so the record holds as many positions as
        // expected.
        t.Rows(int(c.expected.size()));
        EXPECT_EQ(RowTicks(t), c.expected);
    }
}

TEST(ReplayFlow, PatternLoopKeepsReadingTheLoopingRowOnItsOtherTicks)
{
    // E61 moves the song's row back on the first tick; the other ticks of that row must still
    // apply that row's cells: here a volume slide down by 1 on each of 5 ticks on channel 1.
    TestSong t(2, {16}, {0});
    // AddInstrument defaults: a 1000-value looping sample at volume 64.
    int ins = t.AddInstrument();
    t.Set(0, 0, 0, {0, 0, 0, 14, 0x60});
    // Volume column 0x50 gives the channel volume 64, the base of the 64 - 5 checked below.
    t.Set(0, 0, 1, {C4, ins, 0x50, 0, 0});
    t.Set(0, 1, 0, {0, 0, 0, 14, 0x61});
    t.Set(0, 1, 1, {0, 0, 0, 10, 0x01});
    t.Start();
    t.Rows(2);  // row 0, and the first tick of row 1 (which loops back to row 0)
    // These are ticks 1..5 of the repeated row 1, the ticks on which the volume slide acts.
    t.Ticks(5);
    // The record still reports row 1 although the song's row was moved back to 0 on the first
    // tick.
    EXPECT_EQ(t.Last().where.row, 1);
    EXPECT_EQ(t.Last().channel[1].volume, 64 - 5);
    // The sixth tick opens the next row, which is row 0 because of the loop.
    t.Ticks(1);
    EXPECT_EQ(t.Last().where.row, 0);
}

TEST(ReplayFlow, TickTiming)
{
    {
        SCOPED_TRACE("EE2 at speed 6: 18 ticks, the tick effects on ticks 1..17");
        // Speed 6; EE2 delays the row by two more rows' worth of ticks: 3 x 6 = 18 ticks on row 0.
        TestSong t(2, {4}, {0}, true, 6);
        int ins = t.AddInstrument();
        t.Set(0, 0, 0, {0, 0, 0, 14, 0xE2});
        t.Set(0, 0, 1, {C4, ins, 0, 10, 0x01});  // slide down 1 on every tick but the first
        t.Start();
        t.Rows(2);
        // 19 records: the 18 ticks of row 0 plus the first tick of row 1 that Rows(2) stops on.
        ASSERT_EQ(t.ticks.size(), 19u);
        // The tick counter keeps counting through the delay and is not reset at each 6-tick
        // boundary.
        for (int i = 0; i < 18; i++)
            EXPECT_EQ(t.ticks[size_t(i)].where.tick, i);
        // The slide acts on every tick but tick 0, so 17 times by the last tick of the row.
        EXPECT_EQ(t.ticks[17].channel[1].volume, 64 - 17);
        EXPECT_EQ(t.ticks[18].where.row, 1);
        // The delay counter is back at 0 once the delayed row has ended.
        EXPECT_EQ(t.song.patternDelayTicks, 0);
    }
    {
        SCOPED_TRACE("F00: one tick per row");
        TestSong t(1, {8}, {0}, true, 6);
        // F00 runs as one tick per row rather than stopping the song.
        t.Set(0, 0, 0, {0, 0, 0, 15, 0x00});
        t.Start();
        // With one tick per row, four ticks give four row ticks.
        t.Ticks(4);
        EXPECT_EQ(RowTicks(t), (std::vector<Position>{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
    }
    {
        SCOPED_TRACE("F1F: 31 ticks per row");
        TestSong t(1, {8}, {0}, true, 6);
        t.Set(0, 0, 0, {0, 0, 0, 15, 0x1F});
        t.Start();
        // 32 ticks are the 31 ticks of row 0 and the first tick of row 1.
        t.Ticks(32);
        EXPECT_EQ(t.song.speed, 31);
        EXPECT_EQ(t.ticks[30].where.tick, 30);
        EXPECT_EQ(t.ticks[31].where.tick, 0);
        EXPECT_EQ(t.ticks[31].where.row, 1);
    }
    {
        SCOPED_TRACE("F20: tempo 32");
        TestSong t(1, {8}, {0}, true, 6);
        // F20 takes the tempo path instead of the speed path: the song's bpm becomes 32.
        t.Set(0, 0, 0, {0, 0, 0, 15, 0x20});
        t.Start();
        // Before any tick only the default bpm 125 is applied: 882 sample frames per tick at 44100
        // Hz.
        EXPECT_EQ(t.song.samplesPerTick, 882);
        // The F20 cell is read on the first tick, so the new tempo applies only from then on.
        t.Ticks(1);
        EXPECT_EQ(t.song.bpm, 32);
        EXPECT_EQ(t.song.samplesPerTick, 3445);
    }
}

TEST(ReplayFlow, SetTempo)
{
    // A zeroed Song, so only the bpm passed in can change the results.
    Song s{};
    MusicPlayer player;
    player.SampleRate = 44100;
    // 125, 32 and 255 give 44100 x 2.5 / bpm, truncated (882, 3445.3, 432.35); 0 and -5 give one
    // shared bounded count, while s.bpm keeps the value passed in.
    const std::pair<int, int> cases[] = {{125, 882}, {32, 3445}, {255, 432}, {0, 110249}, {-5, 110249}};
    for (auto [bpm, frames] : cases) {
        SetTempo(&player, &s, bpm);
        EXPECT_EQ(s.bpm, bpm);
        EXPECT_EQ(s.samplesPerTick, frames) << "bpm " << bpm;
    }
}

TEST(ReplayFlow, PositionsStayInsideTheSong)
{
    {
        SCOPED_TRACE("song length 0 plays silence, one bounded step per tick");
        // An empty order list, so the song length is 0.
        TestSong t(2, {4}, {});
        int ins = t.AddInstrument();
        t.Set(0, 0, 0, {C4, ins, 0, 0, 0});
        t.Start();
        // 500 ticks over no orders: the position stays at 0 and neither voice of channel 0 ever
        // gets a sample.
        t.Ticks(500);
        EXPECT_EQ(t.song.orderPosition, 0);
        EXPECT_EQ(t.player.VoiceTable[0].sample, nullptr);
        EXPECT_EQ(t.player.VoiceTable[32].sample, nullptr);
        // The tick length stays at least one frame, so a mixer counting frames always moves on.
        EXPECT_GE(t.song.samplesPerTick, 1);
    }
    {
        SCOPED_TRACE("an order naming a pattern the song lacks plays pattern 0");
        // Order 1 names pattern 40 in a song with two patterns.
        TestSong t(1, {2, 2}, {1, 40});
        t.Start();
        // The third row tick is row 0 of order 1, after the two rows of order 0.
        t.Rows(3);
        EXPECT_EQ(t.ticks.back().where.orderPosition, 1);
        EXPECT_EQ(t.ticks.back().where.pattern, 0);
    }
    {
        SCOPED_TRACE("a song length past the order list wraps at its end");
        // One pattern of one row at speed 1, so every tick moves on one order.
        TestSong t(1, {1}, {0}, true, 1);
        // The length and the restart position both point past the order list, whose last index is
        // MAX_ORDERS - 1.
        t.song.songLength = 300;
        t.song.restartPosition = 280;
        t.Start();
        t.Ticks(600);
        int highest = 0;
        for (const TickRecord& r : t.ticks)
            highest = std::max(highest, r.where.orderPosition);
        EXPECT_EQ(highest, MAX_ORDERS - 1);
        // Record 256 is back at order 0, so the position wraps at the end of the order list and
        // not at songLength or restartPosition.
        EXPECT_EQ(t.ticks[256].where.orderPosition, 0);
    }
    {
        SCOPED_TRACE("cell notes 97..254 are no notes");
        TestSong t(1, {4}, {0});
        int ins = t.AddInstrument();
        t.Set(0, 0, 0, {C4, ins, 0, 0, 0});
        // Notes 120 and 254 fall inside 97..254 and change neither note nor voice.
        t.Set(0, 1, 0, {120, 0, 0, 0, 0});
        t.Set(0, 2, 0, {254, 0, 0, 0, 0});
        t.Start();
        t.Rows(3);
        // The channel keeps note 48 from C4 (49), and the voice index stays 0; a struck note would
        // move the channel to voice 32.
        EXPECT_EQ(t.Last().channel[0].note, 48);
        EXPECT_EQ(t.Last().voice[0].index, 0);  // never restarted
    }
    {
        SCOPED_TRACE("an instrument number past the song selects the empty instrument");
        TestSong t(1, {4}, {0});
        t.AddInstrument();
        // Instrument 9 while the song holds only instrument 1.
        t.Set(0, 0, 0, {C4, 9, 0x40, 0, 0});
        t.Start();
        t.Ticks(6);
        EXPECT_EQ(t.Last().voice[0].sample, &EmptySample);
    }
}

// [SECTION] First-tick effects

TEST(ReplayRow, VolumeAndGlobalVolumeClamp)
{
    // Effect 12 sets the channel volume and effect 16 sets the global volume, both with values
    // above 64.
    TestSong t(2, {4}, {0});
    int ins = t.AddInstrument();
    t.Set(0, 0, 0, {C4, ins, 0, 12, 0x50});
    t.Set(0, 0, 1, {0, 0, 0, 16, 0x7F});
    t.Start();
    t.Ticks(1);
    // Both values are held at 64 on the tick they are read.
    EXPECT_EQ(t.Last().channel[0].volume, 64);
    EXPECT_EQ(t.song.globalVolume, 64);
}

TEST(ReplayRow, LinearNotePeriods)
{
    // C4 gives 4608 = 7680 - 64 x 48, less finetune / 2 truncated toward zero: -1 adds 0, -3 adds
    // 1, 127 takes 63 and -128 adds 64.
    const std::pair<int, int> cases[] = {{0, 4608}, {-1, 4608}, {-3, 4609}, {127, 4545}, {-128, 4672}};
    for (auto [finetune, period] : cases) {
        TestSong t(1, {4}, {0});
        // Only the finetune differs from the defaults.
        int ins = t.AddInstrument(1000, 64, 128, int8_t(finetune));
        t.Set(0, 0, 0, {C4, ins, 0, 0, 0});
        t.Start();
        t.Ticks(1);
        EXPECT_EQ(t.Last().channel[0].period, period) << "finetune " << finetune;
    }
}

TEST(ReplayRow, TonePortamentoKeepsTheSoundingSample)
{
    const int targetPeriod = 7680 - 64 * 52;  // E-4, 0-based note 52
    {
        SCOPED_TRACE("effect 3 sets the target only");
        TestSong t(1, {4}, {0});
        int ins = t.AddInstrument();
        t.Set(0, 0, 0, {C4, ins, 0, 0, 0});
        // Effect 3 with speed 0x10 toward E4 and no instrument, after C4 on row 0.
        t.Set(0, 1, 0, {E4, 0, 0, 3, 0x10});
        t.Start();
        t.Rows(1);
        // A marker position: if the sample were restarted, the position would go back.
        t.player.VoiceTable[0].position = 123;
        t.Rows(1);
        EXPECT_EQ(t.Last().voice[0].index, 0);
        EXPECT_EQ(t.Last().voice[0].position, 123u);
        // On the row's first tick the period stays at C4's 4608; only the target moves to E4.
        EXPECT_EQ(t.Last().channel[0].period, 4608);
        EXPECT_EQ(t.Last().channel[0].portaTarget, targetPeriod);
        EXPECT_EQ(t.Last().channel[0].note, 48);
        t.Ticks(1);
        // Each later tick moves the period by 4 x 0x10 = 64 toward the lower target period.
        EXPECT_EQ(t.Last().channel[0].period, 4608 - 64);
    }
    {
        SCOPED_TRACE("volume column F5 slides to the note without restarting, as effect 3 does");
        TestSong t(1, {4}, {0});
        int ins = t.AddInstrument();
        t.Set(0, 0, 0, {C4, ins, 0, 0, 0});
        // Volume column 0xF5: its low digit 5 becomes portamento speed 80 (5 x 16).
        t.Set(0, 1, 0, {E4, 0, 0xF5, 0, 0});
        t.Start();
        t.Rows(1);
        t.player.VoiceTable[0].position = 123;
        t.Rows(1);
        EXPECT_EQ(t.Last().voice[0].index, 0);
        EXPECT_EQ(t.Last().voice[0].position, 123u);
        EXPECT_EQ(t.Last().channel[0].period, 4608);
        EXPECT_EQ(t.Last().channel[0].portaTarget, targetPeriod);
        EXPECT_EQ(t.Last().channel[0].portaSpeed, 80);
        t.Ticks(1);
        // One tick moves 4 x 80 = 320: 4608 - 320 = 4288 would pass the target 4352, so the period
        // stops at the target.
        EXPECT_EQ(t.Last().channel[0].period, std::max(4608 - 4 * 80, targetPeriod));
    }
}

TEST(ReplayRow, KeyOff)
{
    {
        SCOPED_TRACE("without a volume envelope the key-off sets the volume to 0 at once");
        TestSong t(1, {4}, {0});
        int ins = t.AddInstrument();
        t.Set(0, 0, 0, {C4, ins, 0, 0, 0});
        // Row 1 holds only a key-off; row 2 holds only volume column 0x30 (volume 32).
        t.Set(0, 1, 0, {KEY_OFF, 0, 0, 0, 0});
        t.Set(0, 2, 0, {0, 0, 0x30, 0, 0});
        t.Start();
        t.Rows(1);
        EXPECT_EQ(t.Last().voice[0].volume, MAX_FINAL_VOLUME);
        t.Rows(1);
        EXPECT_EQ(t.Last().channel[0].keyOff, 1);
        EXPECT_EQ(t.Last().channel[0].volume, 0);
        // Without an envelope the envelope output stays at 64; only the channel volume falls to 0.
        EXPECT_EQ(t.Last().channel[0].volumeEnvelopeOutput, 64);
        EXPECT_EQ(t.Last().voice[0].volume, 0);
        EXPECT_EQ(t.Last().voice[0].leftGain, 0);
        t.Rows(1);  // a later volume makes the sample, still running, heard again
        EXPECT_EQ(t.Last().channel[0].volume, 32);
        // Volume 32 of 64 gives half the final voice volume.
        EXPECT_EQ(t.Last().voice[0].volume, MAX_FINAL_VOLUME / 2);
    }
    {
        SCOPED_TRACE("with an envelope it runs past the sustain point and fades out");
        TestSong t(1, {8}, {0});
        int ins = t.AddInstrument();
        Instrument& i = t.Ins(ins);
        // Points (0, 64), (2, 48) and (10, 0), with sustain on point 1 and a fade-out of 4096 per
        // tick.
        i.volumeEnvelope[0] = {0, 64};
        i.volumeEnvelope[1] = {2, 48};
        i.volumeEnvelope[2] = {10, 0};
        i.volumePointCount = 3;
        i.volumeSustainPoint = 1;
        i.volumeType = 3;
        i.fadeout = 4096;
        t.Set(0, 0, 0, {C4, ins, 0, 0, 0});
        // Effect 20 with param 0 on row 3 keys off on that row's first tick.
        t.Set(0, 3, 0, {0, 0, 0, 20, 0});  // Kxx
        t.Start();
        // Rows(3) ends on the first tick of row 2; the five ticks after it finish row 2.
        t.Rows(3);
        t.Ticks(5);
        EXPECT_EQ(t.Last().channel[0].volumeEnvelopeOutput, 48);  // held at the sustain point
        // The fade-out starts only after the key-off, so it is still at 65536.
        EXPECT_EQ(t.Last().channel[0].fadeoutVolume, 65536);
        t.Ticks(1);  // the key-off row
        EXPECT_EQ(t.Last().channel[0].keyOff, 1);
        EXPECT_EQ(t.Last().channel[0].volumeEnvelopeOutput, 48);
        // The key-off tick already takes one fade-out step, while the envelope output is still 48.
        EXPECT_EQ(t.Last().channel[0].fadeoutVolume, 65536 - 4096);
        t.Ticks(1);
        // Past the sustain point the envelope falls from 48 to 0 over 8 ticks, 6 per tick: 48 - 6
        // = 42.
        EXPECT_EQ(t.Last().channel[0].volumeEnvelopeOutput, 42);
        EXPECT_EQ(t.Last().channel[0].fadeoutVolume, 65536 - 2 * 4096);
    }
}

TEST(ReplayRow, SampleOffset)
{
    {
        SCOPED_TRACE("9xx beyond the playable end starts nothing; the sounding note fades out");
        TestSong t(1, {4}, {0});
        // A 5000-value sample with loop type 1 as the last argument.
        int ins = t.AddInstrument(5000, 64, 128, 0, 0, 1);
        t.Set(0, 0, 0, {C4, ins, 0, 0, 0});
        // 9xx counts in 256-value steps: 0x20 gives 8192, past the 5000 values; 0x10 gives 4096,
        // inside them.
        t.Set(0, 1, 0, {C4, ins, 0, 9, 0x20});
        t.Start();
        t.Rows(1);
        // Marks the old voice, to show that it keeps playing from where it was.
        t.player.VoiceTable[0].position = 777;
        t.Rows(1);
        // The channel moved to its other voice, which holds the empty sample (the mixer stops it
        // at once); the old note plays on from where it was, ramping to gain 0.
        EXPECT_EQ(t.Last().voice[0].index, 32);
        EXPECT_EQ(t.player.VoiceTable[32].sample, &EmptySample);
        EXPECT_EQ(t.player.VoiceTable[0].position, 777u);
        EXPECT_EQ(t.player.VoiceTable[0].leftGain, 0);
        EXPECT_EQ(t.player.VoiceTable[0].rightGain, 0);
        // The channel itself is as a struck note leaves it: the instrument's volume and period.
        EXPECT_EQ(t.Last().channel[0].volume, 64);
    }
    {
        SCOPED_TRACE("9xx within the sample starts the note there");
        TestSong t(1, {4}, {0});
        int ins = t.AddInstrument(5000, 64, 128, 0, 0, 1);
        t.Set(0, 0, 0, {C4, ins, 0, 0, 0});
        t.Set(0, 1, 0, {C4, ins, 0, 9, 0x10});
        t.Start();
        t.Rows(2);
        // The struck note moves the channel to the paired voice 32.
        EXPECT_EQ(t.Last().voice[0].index, 32);
        EXPECT_EQ(t.Last().voice[0].position, 4096u);
        // The start offset is used up once the voice has started from it.
        EXPECT_EQ(t.Last().voice[0].startOffset, 0);
    }
}

TEST(ReplayRow, TremoloOffsetBecomesPermanent)
{
    TestSong t(1, {4}, {0});
    int ins = t.AddInstrument();
    // Volume column 0x30 gives volume 32; effect 7 with 0x44 runs a tremolo of speed 4 and depth
    // 4.
    t.Set(0, 0, 0, {C4, ins, 0x30, 7, 0x44});
    t.Start();
    // Six ticks are the whole of row 0 at speed 6.
    t.Ticks(6);
    int lastOffset = t.Last().channel[0].tremoloOffset;
    EXPECT_EQ(lastOffset, 15);  // position 16 (sine 255), depth 4
    // Row 1 has no tremolo: the last offset is added to the volume and the offset goes back to 0.
    t.Ticks(1);
    EXPECT_EQ(t.Last().channel[0].volume, 32 + lastOffset);
    EXPECT_EQ(t.Last().channel[0].tremoloOffset, 0);
}

TEST(ReplayRow, NoteDelayCutAndRetrigger)
{
    struct Case {
        const char* name;
        int param;
        std::function<void(const TestSong&)> check;
    };
    // Each case puts one E-effect param on a C4 at speed 6 and checks the records of row 0's six
    // ticks.
    std::vector<Case> cases = {
        {"ED3 starts the note on tick 3", 0xD3,
         [](const TestSong& t) {
             for (int i = 0; i < 3; i++)
                 EXPECT_EQ(t.ticks[size_t(i)].voice[0].sample, nullptr) << "tick " << i;
             EXPECT_NE(t.ticks[3].voice[0].sample, nullptr);
             EXPECT_EQ(t.ticks[3].voice[0].volume, MAX_FINAL_VOLUME);
         }},
        {"EC2 cuts on tick 2", 0xC2,
         [](const TestSong& t) {
             EXPECT_EQ(t.ticks[1].voice[0].volume, MAX_FINAL_VOLUME);
             // From tick 2 both the channel volume and the voice volume are 0.
             EXPECT_EQ(t.ticks[2].voice[0].volume, 0);
             EXPECT_EQ(t.ticks[2].channel[0].volume, 0);
         }},
        {"E93 retriggers on tick 3", 0x93,
         [](const TestSong& t) {
             EXPECT_EQ(t.ticks[2].voice[0].index, 0);
             // The retrigger on tick 3 moves the channel to voice 32; no second retrigger falls
             // inside the row.
             EXPECT_EQ(t.ticks[3].voice[0].index, 32);
             EXPECT_EQ(t.ticks[5].voice[0].index, 32);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSong t(1, {4}, {0});
        int ins = t.AddInstrument();
        t.Set(0, 0, 0, {C4, ins, 0, 14, c.param});
        t.Start();
        t.Ticks(6);
        c.check(t);
    }
}

}  // namespace
