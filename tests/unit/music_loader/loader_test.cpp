// Loader tests over small modules built in the test: the XM layout quirks the loader keeps,
// the refusals and clamps that keep every replay index inside its array, and sample decoding.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "music/file_callbacks.h"
#include "music/module_stream.h"
#include "music/music_player.h"
#include "music/xm_loader.h"
#include "song_check.h"
#include "xm_writer.h"

namespace {

// Keeps the player that loaded a song, so the song is freed through that same player.
struct SongDeleter {
    MusicPlayer* player;
    void operator()(Song* s) const { FreeSong(player, s); }
};
using SongPtr = std::unique_ptr<Song, SongDeleter>;

// Loads bytes through the player's memory callbacks, as the program loads its module through its
// own. The player's LoadFailureReason tells why a load failed.
SongPtr LoadBytes(MusicPlayer* player, const std::vector<uint8_t>& bytes, SampleLoader* loader = nullptr)
{
    // The player reads straight from the vector, so the bytes must stay alive while LoadSong runs.
    UseModuleMemory(player, bytes.data(), bytes.size());
    // A failed load gives a null SongPtr, whose deleter unique_ptr never calls.
    return SongPtr(LoadSong(player, 1, loader), SongDeleter{player});
}

const PatternCell& Cell(const Song* s, int pattern, int row, int channel)
{
    // Cells are stored row by row: with 2 channels, row 1 channel 0 is cell 1 * 2 + 0 = 2.
    return s->patterns[pattern].cells[row * s->channelCount + channel];
}

bool AllZero(const Pattern& p, int channels)
{
    // Looks at all rows * channels cells; a cell counts as empty only when all five of its fields
    // are zero.
    for (int i = 0; i < p.rows * channels; i++) {
        const PatternCell& c = p.cells[i];
        if (c.note || c.instrument || c.volume || c.effect || c.param)
            return false;
    }
    return true;
}

// One table entry: build changes the base module, and check looks at the loaded song.
struct LoadCase {
    const char* name;
    std::function<void(TestModule&)> build;
    std::function<void(const Song*)> check;  // null: the module must be refused
    const char* reason = nullptr;            // expected failure reason when refused
};

// Every case starts from 2 channels, one 4-row pattern and one instrument whose one sample holds 1
// 2 3 4.
TestModule BaseModule()
{
    TestModule m;
    m.channels = 2;
    m.patterns[0].rows = 4;
    m.instruments.push_back(OneSampleInstrument({1, 2, 3, 4}));
    return m;
}

const std::vector<LoadCase>& Cases()
{
    // Built once as a static, because the instantiation below calls Cases() both for the count and
    // for each test name.
    static const std::vector<LoadCase> cases = {
        {"header fields and defaults",
         [](TestModule& m) { m.flags = 0; m.speed = 4; m.bpm = 130; m.orders = {0, 0, 0}; },
         [](const Song* s) {
             EXPECT_EQ(s->channelCount, 2);
             EXPECT_EQ(s->songLength, 3);
             EXPECT_EQ(s->flags & LINEAR_FREQUENCIES, 0);
             EXPECT_EQ(s->defaultSpeed, 4);
             EXPECT_EQ(s->defaultBpm, 130);
             EXPECT_EQ(s->initialGlobalVolume, 64);
             EXPECT_EQ(s->tickHandler, &TickHandler);
             EXPECT_EQ(s->instrumentCount, 1);
             EXPECT_EQ(s->patternCount, 1);
             EXPECT_EQ(s->patternSlots, 1);
         }},
        {"order naming pattern 20 with 17 stored adds empty 64-row patterns",
         [](TestModule& m) {
             // Stored patterns are 0 to 16; the order naming 20 makes the loader add 17 to 20, so
             // 21 patterns in all.
             m.patterns.assign(17, TestPattern{});
             m.orders = {0, 20, 3};
         },
         [](const Song* s) {
             EXPECT_EQ(s->patternCount, 21);
             EXPECT_EQ(s->patternSlots, 21);
             for (int p = 17; p <= 20; p++) {
                 EXPECT_EQ(s->patterns[p].rows, 64);
                 ASSERT_NE(s->patterns[p].cells, nullptr);
                 EXPECT_TRUE(AllZero(s->patterns[p], s->channelCount));
             }
         }},
        {"stored patterns beyond the orders still get slots",
         [](TestModule& m) { m.patterns.assign(5, TestPattern{}); m.orders = {1}; },
         [](const Song* s) {
             // patternCount follows the highest order (1, giving 2), while patternSlots still
             // covers all 5 stored patterns.
             EXPECT_EQ(s->patternCount, 2);
             EXPECT_EQ(s->patternSlots, 5);
         }},
        {"packed size 0 leaves empty rows and reads nothing",
         [](TestModule& m) {
             // The empty pattern has no packed bytes; the next pattern's note 49 shows its data is
             // still read from the right place.
             TestPattern empty;
             empty.rows = 8;
             empty.packed = {};
             TestPattern next;
             next.rows = 1;
             next.packed = {0x81, 49, 0x80};
             m.patterns = {empty, next};
         },
         [](const Song* s) {
             EXPECT_EQ(s->patterns[0].rows, 8);
             EXPECT_TRUE(AllZero(s->patterns[0], 2));
             EXPECT_EQ(Cell(s, 1, 0, 0).note, 49);
         }},
        {"mask 0x80 takes one byte, an unpacked cell always five",
         [](TestModule& m) {
             m.patterns[0].rows = 2;
             // 0x80 alone gives channel 0 of row 0 an empty cell; the next five bytes, read as a
             // whole cell, give channel 1 instrument 3, volume 0x40, effect 0x0C, param 0x20; row
             // 1 then has a masked cell and a note-only cell with 61.
             m.patterns[0].packed = {0x80, 0, 3, 0x40, 0x0C, 0x20,
                                     0x9E, 1, 0x10, 0x0F, 0x06,  // mask: all but the note
                                     0x81, 61};
         },
         [](const Song* s) {
             const PatternCell& a = Cell(s, 0, 0, 0);
             EXPECT_EQ(a.note + a.instrument + a.volume + a.effect + a.param, 0);
             const PatternCell& b = Cell(s, 0, 0, 1);
             EXPECT_EQ(b.note, 0);
             EXPECT_EQ(b.instrument, 3);
             EXPECT_EQ(b.volume, 0x40);
             EXPECT_EQ(b.effect, 0x0C);
             EXPECT_EQ(b.param, 0x20);
             const PatternCell& c = Cell(s, 0, 1, 0);
             EXPECT_EQ(c.note, 0);
             EXPECT_EQ(c.instrument, 1);
             EXPECT_EQ(c.volume, 0x10);
             EXPECT_EQ(c.effect, 0x0F);
             EXPECT_EQ(c.param, 0x06);
             EXPECT_EQ(Cell(s, 0, 1, 1).note, 61);
         }},
        {"note 97 is key-off, instrument 129 becomes 0 and 128 stays, 98 is no note",
         [](TestModule& m) {
             // Row 0: a whole cell 97 129 0 0 0 on channel 0 and a masked cell with note 96 and
             // instrument 128 on channel 1; row 1: a whole cell with note 98 and a masked note
             // 255.
             m.patterns[0].packed = {97, 129, 0, 0, 0, 0x83, 96, 128,
                                     98, 0, 0, 0, 0, 0x81, 255};
             m.patterns[0].rows = 2;
         },
         [](const Song* s) {
             EXPECT_EQ(Cell(s, 0, 1, 0).note, 0);    // 98 is no note
             EXPECT_EQ(Cell(s, 0, 1, 1).note, 255);  // 255 read through a mask stays key-off
             EXPECT_EQ(Cell(s, 0, 0, 0).note, 255);
             EXPECT_EQ(Cell(s, 0, 0, 0).instrument, 0);
             EXPECT_EQ(Cell(s, 0, 0, 1).note, 96);
             EXPECT_EQ(Cell(s, 0, 0, 1).instrument, 128);
         }},
        {"16-bit sample of 1000 bytes has 500 values, delta decoded",
         [](TestModule& m) {
             // Values go from -30000 up in steps of 131 (the last is 35369, which wraps in
             // int16_t), so the delta decoding is checked over the whole range.
             std::vector<int16_t> values(500);
             for (int i = 0; i < 500; i++)
                 values[i] = int16_t(i * 131 - 30000);
             TestSample& smp = m.instruments[0].samples[0];
             smp.type = 0x10;
             // The length is given in bytes, so 1000 bytes of 16-bit data hold 500 values.
             smp.length = 1000;
             smp.data = DeltaWords(values);
         },
         [](const Song* s) {
             const Sample* smp = s->instruments[0].samples[0];
             EXPECT_EQ(smp->length, 500u);
             EXPECT_EQ(smp->bits, 16);
             // A sample without a loop ends up with a loop length equal to its whole length.
             EXPECT_EQ(smp->loopLength, 500u);
             EXPECT_EQ(smp->data[0], -30000);
             EXPECT_EQ(smp->data[499], int16_t(499 * 131 - 30000));
             // The values after the data are padding, which must be zero.
             for (int k = 500; k < 508; k++)
                 EXPECT_EQ(smp->data[k], 0) << k;
         }},
        {"8-bit sample widened, delta decoded, padding zero",
         [](TestModule& m) { m.instruments[0] = OneSampleInstrument({-128, 127, 0, -1}); },
         [](const Song* s) {
             const Sample* smp = s->instruments[0].samples[0];
             EXPECT_EQ(smp->bits, 16);
             EXPECT_EQ(smp->loopType, 1);
             // 8-bit values are widened by multiplying by 256: -128 gives -32768 and -1 gives
             // -256.
             EXPECT_EQ(smp->data[0], -32768);
             EXPECT_EQ(smp->data[1], 127 * 256);
             EXPECT_EQ(smp->data[2], 0);
             EXPECT_EQ(smp->data[3], -256);
             EXPECT_EQ(smp->data[4], 0);
         }},
        {"loop length 0 with a loop bit is stored without loop",
         [](TestModule& m) {
             TestSample& smp = m.instruments[0].samples[0];
             // Loop bit set with length 0: the check expects loop type 1 with loopStart 0 and
             // loopLength equal to the whole length, as for a sample without a loop.
             smp.type = 1;
             smp.loopStart = 2;
             smp.loopLength = 0;
         },
         [](const Song* s) {
             const Sample* smp = s->instruments[0].samples[0];
             EXPECT_EQ(smp->loopType, 1);
             EXPECT_EQ(smp->loopStart, 0u);
             EXPECT_EQ(smp->loopLength, smp->length);
         }},
        {"forward loop guard copies the loop start, ping-pong the last loop value",
         [](TestModule& m) {
             m.instruments[0] = OneSampleInstrument({10, 20, 30, 40, 50, 60});
             TestSample fwd = m.instruments[0].samples[0];
             fwd.type = 1; fwd.loopStart = 1; fwd.loopLength = 3;  // loop 20 30 40, guard 20
             TestSample pp = fwd;
             pp.type = 3;  // both bits: ping-pong, guard 40
             m.instruments[0].samples = {fwd, pp};
         },
         [](const Song* s) {
             const Sample* fwd = s->instruments[0].samples[0];
             const Sample* pp = s->instruments[0].samples[1];
             // The forward loop of 3 values from index 1 ends at index 4, where the guard repeats
             // the value at the loop start.
             EXPECT_EQ(fwd->loopType, 2);
             EXPECT_EQ(fwd->data[4], 20 * 256);
             EXPECT_EQ(pp->loopType, 4);
             EXPECT_EQ(pp->data[4], 40 * 256);
             // The ping-pong loop is written out after its end, last value first (its guard stays
             // where it was), then the forward guard: 20 30 40 | 40 30 20 | 20.
             EXPECT_EQ(pp->pingPongWritten, 1);
             EXPECT_EQ(fwd->pingPongWritten, 0);
             // The unrolled copy written after the loop does not change the loop length the replay
             // uses.
             EXPECT_EQ(pp->loopLength, 3u);
             const int written[] = {40, 30, 20, 20};
             for (int k = 0; k < 4; k++)
                 EXPECT_EQ(pp->data[4 + k], written[k] * 256) << k;
             // Index 7 is 4 + 3, the forward guard after the unrolled copy, and the mixer's copy
             // holds it too.
             EXPECT_EQ(pp->mixValues[7], float(20 * 256));
             // Sample slots past the stored samples point at the shared EmptySample.
             EXPECT_EQ(s->instruments[0].samples[2], &EmptySample);
             // The mixer's float copy holds the same values, the guard and the padding included.
             for (const Sample* smp : {fwd, pp}) {
                 ASSERT_NE(smp->mixValues, nullptr);
                 // Compares every value, including the SAMPLE_PADDING values past the end of the
                 // data.
                 for (uint32_t k = 0; k < smp->length + SAMPLE_PADDING; k++)
                     EXPECT_EQ(smp->mixValues[k], float(smp->data[k])) << k;
             }
         }},
        {"a loop past the data is cut at the end, one starting past it is dropped",
         [](TestModule& m) {
             // Both samples hold 50 values of 1.
             m.instruments[0] = OneSampleInstrument(std::vector<int8_t>(50, 1));
             TestSample longLoop = m.instruments[0].samples[0];
             // A loop from 10 that is 100 long runs past the 50 values, so it is cut to 50 - 10 =
             // 40.
             longLoop.type = 1; longLoop.loopStart = 10; longLoop.loopLength = 100;
             TestSample pastEnd = longLoop;
             // A loop starting at 60, past the end of the data, is dropped: the check expects loop
             // type 1, start 0 and length 50.
             pastEnd.type = 2; pastEnd.loopStart = 60; pastEnd.loopLength = 4;
             m.instruments[0].samples = {longLoop, pastEnd};
         },
         [](const Song* s) {
             const Sample* a = s->instruments[0].samples[0];
             EXPECT_EQ(a->loopType, 2);
             EXPECT_EQ(a->loopStart, 10u);
             EXPECT_EQ(a->loopLength, 40u);
             const Sample* b = s->instruments[0].samples[1];
             EXPECT_EQ(b->loopType, 1);
             EXPECT_EQ(b->loopStart, 0u);
             EXPECT_EQ(b->loopLength, 50u);
         }},
        {"instrument with 0 samples honours its header size",
         [](TestModule& m) {
             TestInstrument empty;
             empty.headerSize = 40;  // 11 bytes past the fields the loader reads
             m.instruments = {empty, OneSampleInstrument({5, 6, 7})};
         },
         [](const Song* s) {
             // The second instrument's sample still reads 5 6 7, which shows the loader skipped
             // the extra header bytes.
             EXPECT_EQ(s->instruments[0].sampleCount, 0);
             for (Sample* smp : s->instruments[0].samples)
                 EXPECT_EQ(smp, &EmptySample);
             ASSERT_EQ(s->instruments[1].sampleCount, 1);
             EXPECT_EQ(s->instruments[1].samples[0]->length, 3u);
             EXPECT_EQ(s->instruments[1].samples[0]->data[2], 7 * 256);
         }},
        {"instrument fields, fadeout doubled, envelope off below 2 points",
         [](TestModule& m) {
             TestInstrument& ins = m.instruments[0];
             // 0x8001 * 2 is 0x10002, which keeps only 2 in 16 bits.
             ins.fadeout = 0x8001;  // doubled in 16 bits
             ins.vibratoType = 2; ins.vibratoSweep = 3; ins.vibratoDepth = 4; ins.vibratoRate = 5;
             ins.volume.points = {{0, 64}, {10, 32}, {20, 0}};
             ins.volume.type = 7; ins.volume.sustain = 1; ins.volume.loopStart = 0; ins.volume.loopEnd = 2;
             // A panning envelope of a single point is switched off, so panningType becomes 0
             // although type 1 was set.
             ins.panning.points = {{0, 32}};
             ins.panning.type = 1;
             ins.sampleMap[12] = 3;
         },
         [](const Song* s) {
             const Instrument& ins = s->instruments[0];
             EXPECT_EQ(ins.fadeout, 2);
             EXPECT_EQ(ins.vibratoType, 2);
             EXPECT_EQ(ins.vibratoRate, 5);
             EXPECT_EQ(ins.volumePointCount, 3);
             EXPECT_EQ(ins.volumeType, 7);
             EXPECT_EQ(ins.volumeSustainPoint, 1);
             EXPECT_EQ(ins.volumeLoopEnd, 2);
             EXPECT_EQ(ins.volumeEnvelope[1].tick, 10);
             EXPECT_EQ(ins.volumeEnvelope[1].value, 32);
             EXPECT_EQ(ins.panningType, 0);
             EXPECT_EQ(ins.sampleMap[12], 3);
         }},
        {"envelope counts, indexes, values and ticks are clamped",
         [](TestModule& m) {
             TestInstrument& ins = m.instruments[0];
             // 13 points are claimed, and the count is clamped to 12; the sustain and loop indexes
             // become 11, the last point; the value 200 becomes 64; and the tick 5 after 10 is
             // raised to 10, so ticks never go back.
             ins.volume.points = {{0, 64}, {10, 200}, {5, 0}};
             ins.volume.count = 13;
             ins.volume.type = 7;
             ins.volume.sustain = 40; ins.volume.loopStart = 12; ins.volume.loopEnd = 255;
             ins.panning.points = {{0, 0}, {4, 64}};
             // With 2 panning points, sustain index 2 is clamped to 1.
             ins.panning.sustain = 2; ins.panning.type = 3;
         },
         [](const Song* s) {
             const Instrument& ins = s->instruments[0];
             EXPECT_EQ(ins.volumePointCount, 12);
             EXPECT_EQ(ins.volumeSustainPoint, 11);
             EXPECT_EQ(ins.volumeLoopStart, 11);
             EXPECT_EQ(ins.volumeLoopEnd, 11);
             EXPECT_EQ(ins.volumeEnvelope[1].value, 64);
             EXPECT_EQ(ins.volumeEnvelope[2].tick, 10);
             EXPECT_EQ(ins.panningSustainPoint, 1);
             EXPECT_EQ(ins.panningType, 3);
         }},
        {"sample fields: volume clamped, finetune, panning, relative note",
         [](TestModule& m) {
             TestSample& smp = m.instruments[0].samples[0];
             // The volume 99 is clamped to 64; the other fields are kept as stored.
             smp.volume = 99; smp.finetune = -16; smp.panning = 255; smp.relativeNote = -12;
         },
         [](const Song* s) {
             const Sample* smp = s->instruments[0].samples[0];
             EXPECT_EQ(smp->volume, 64);
             EXPECT_EQ(smp->finetune, -16);
             EXPECT_EQ(smp->panning, 255);
             EXPECT_EQ(smp->relativeNote, -12);
         }},
        {"song length and restart position are kept inside the order table",
         [](TestModule& m) { m.orders = {0, 0, 0}; m.songLength = 300; m.restartPosition = 3; },
         [](const Song* s) {
             EXPECT_EQ(s->songLength, 256);
             EXPECT_EQ(s->restartPosition, 3);
         }},
        {"restart position at or past the song length becomes 0",
         [](TestModule& m) { m.orders = {0, 0, 0}; m.restartPosition = 3; },
         [](const Song* s) { EXPECT_EQ(s->restartPosition, 0); }},
        {"song length 0 is kept (the replay plays silence)",
         [](TestModule& m) { m.orders = {2}; m.songLength = 0; },
         [](const Song* s) {
             EXPECT_EQ(s->songLength, 0);
             EXPECT_EQ(s->restartPosition, 0);
             EXPECT_GE(s->patternSlots, 1);
         }},
        {"song length 0 and no stored pattern: an empty pattern 0 still exists",
         [](TestModule& m) { m.orders = {}; m.songLength = 0; m.patterns.clear(); },
         [](const Song* s) {
             EXPECT_EQ(s->songLength, 0);
             ASSERT_EQ(s->patternSlots, 1);
             EXPECT_EQ(s->patterns[0].rows, 64);
         }},
        {"32 channels and 256 rows load",
         [](TestModule& m) { m.channels = 32; m.patterns[0].rows = 256; },
         [](const Song* s) {
             EXPECT_EQ(s->channelCount, 32);
             EXPECT_EQ(s->patterns[0].rows, 256);
         }},
        {"an instrument of 23 samples loads whole; its keymap names the 23rd",
         [](TestModule& m) {
             TestInstrument ins = OneSampleInstrument({1});
             ins.samples.clear();
             for (int k = 0; k < 23; k++) {
                 TestInstrument one = OneSampleInstrument({int8_t(k + 1), int8_t(k + 1)});
                 ins.samples.push_back(one.samples[0]);
             }
             ins.sampleMap[60] = 22;
             m.instruments[0] = ins;
         },
         [](const Song* s) {
             const Instrument& ins = s->instruments[0];
             ASSERT_EQ(ins.sampleCount, 23);
             EXPECT_EQ(ins.sampleMap[60], 22);
             for (int k = 0; k < 23; k++)
                 EXPECT_EQ(ins.samples[k]->data[1], (k + 1) * 256) << "sample " << k;
             EXPECT_EQ(ins.samples[23], &EmptySample);
         }},
        {"257 samples are refused (a keymap byte names 256 at most)",
         [](TestModule& m) { m.instruments[0].declaredSamples = 257; }, nullptr,
         "an instrument has more than 256 samples"},
        {"0 channels are refused", [](TestModule& m) { m.channels = 0; }, nullptr,
         "the module has no channels"},
        {"33 channels are refused", [](TestModule& m) { m.channels = 33; }, nullptr,
         "the module has more than 32 channels"},
        {"a pattern of 0 rows is refused", [](TestModule& m) { m.patterns[0].rows = 0; }, nullptr,
         "a pattern has 0 or more than 256 rows"},
        {"a pattern of 257 rows is refused", [](TestModule& m) { m.patterns[0].rows = 257; },
         nullptr, "a pattern has 0 or more than 256 rows"},
        {"more than 256 patterns are refused", [](TestModule& m) { m.declaredPatterns = 257; },
         nullptr, "the module has more than 256 patterns"},
        {"more than 256 instruments are refused",
         [](TestModule& m) { m.declaredInstruments = 300; }, nullptr,
         "the module has more than 256 instruments"},
        {"a module header size past the end is refused",
         [](TestModule& m) { m.headerSize = 0x7FFFFFF0; }, nullptr,
         "the header size points past the end"},
        {"an instrument header size past the end is refused",
         [](TestModule& m) { m.instruments[0].declaredSamples = 0; m.instruments[0].samples.clear();
                             // With no samples, the instrument's only size field past the end of
                             // the module is its header size, so that alone causes the refusal.
                             m.instruments[0].headerSize = 0x40000000; },
         nullptr, "an instrument header size points past the end"},
        {"a sample claiming more bytes than the module is refused before allocating",
         [](TestModule& m) { m.instruments[0].samples[0].length = 0xFFFFFFF0u; }, nullptr,
         "the sample data is larger than the module"},
        {"a pattern claiming more cells than bytes left is refused",
         [](TestModule& m) { m.channels = 32; m.patterns[0].rows = 256; m.patterns[0].packed = {0x80}; },
         nullptr, "the module ends early"},
    };
    return cases;
}

class LoaderCase : public ::testing::TestWithParam<size_t> {};

TEST_P(LoaderCase, LoadsOrRefuses)
{
    // Each run builds its module from a new base, so the cases do not depend on each other.
    const LoadCase& c = Cases()[GetParam()];
    SCOPED_TRACE(c.name);
    TestModule m = BaseModule();
    c.build(m);
    // Each case has its own player, so a reason left by another case cannot show here.
    MusicPlayer player;
    SongPtr song = LoadBytes(&player, BuildXm(m));
    if (c.check) {
        ASSERT_NE(song, nullptr) << player.LoadFailureReason;
        EXPECT_EQ(player.LoadFailureReason, nullptr);
        EXPECT_EQ(CheckSong(song.get()), "");
        c.check(song.get());
    } else {
        EXPECT_EQ(song, nullptr);
        ASSERT_NE(player.LoadFailureReason, nullptr);
        // The reason must match the expected text exactly.
        EXPECT_STREQ(player.LoadFailureReason, c.reason);
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, LoaderCase, ::testing::Range(size_t(0), Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name;
                             // gtest test names allow only letters, digits and '_', so every other
                             // character of the case name becomes '_'; the uint8_t cast keeps
                             // isalnum from getting a negative value.
                             for (char ch : std::string(Cases()[info.param].name))
                                 name += std::isalnum(uint8_t(ch)) ? ch : '_';
                             return name;
                         });

// Cutting a valid module anywhere must fail the load cleanly: a module that ends early is not
// played as zeros.
TEST(Loader, EveryTruncationIsRefused)
{
    TestModule m = BaseModule();
    // Note 49 fills the first cell, and the seven 0x80 bytes fill the other seven of the 4 rows *
    // 2 channels.
    m.patterns[0].packed = {0x81, 49, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    // A second instrument puts more header and sample bytes near the end, where the cuts land too.
    m.instruments.push_back(OneSampleInstrument({9, 8, 7, 6, 5}));
    std::vector<uint8_t> full = BuildXm(m);
    MusicPlayer player;
    // The whole module must load, or the refusal of every cut would prove nothing.
    SongPtr whole = LoadBytes(&player, full);
    ASSERT_NE(whole, nullptr) << player.LoadFailureReason;
    // Cut 0 gives empty input; the last cut drops only the final byte.
    for (size_t cut = 0; cut < full.size(); cut++) {
        std::vector<uint8_t> part(full.begin(), full.begin() + cut);
        SongPtr song = LoadBytes(&player, part);
        EXPECT_EQ(song, nullptr) << "cut at " << cut;
    }
}

// The sample loader gets each sample's byte count, bits and indexes, and its values are taken as
// plain PCM; the module's own sample bytes are skipped.
std::vector<std::vector<int>> LoaderCalls;

// Records each call, then fills the buffer with plain values: 1 2 3 ... for 8 bits, or -1000 -2000
// ... for 16 bits, where byteCount / 2 values fit (6 bytes give 3).
void FillFromLoader(void* buffer, int byteCount, int bits, int instrumentIndex, int sampleIndex)
{
    LoaderCalls.push_back({byteCount, bits, instrumentIndex, sampleIndex});
    if (bits == 8) {
        for (int k = 0; k < byteCount; k++)
            static_cast<int8_t*>(buffer)[k] = int8_t(k + 1);
    } else {
        for (int k = 0; k < byteCount / 2; k++)
            static_cast<int16_t*>(buffer)[k] = int16_t(-1000 * (k + 1));
    }
}

TEST(Loader, SampleLoaderSuppliesPlainPcm)
{
    TestModule m = BaseModule();
    TestSample wide;
    wide.type = 0x10;
    wide.length = 6;
    // These 0x55 bytes are in the module but never used, because the loader supplies the values.
    wide.data = std::vector<uint8_t>(6, 0x55);
    m.instruments.push_back(OneSampleInstrument({0, 0, 0}));
    // Instrument 1 now has a 3-value 8-bit sample followed by the 16-bit sample of 6 bytes.
    m.instruments[1].samples.push_back(wide);
    LoaderCalls.clear();
    MusicPlayer player;
    SongPtr song = LoadBytes(&player, BuildXm(m), FillFromLoader);
    ASSERT_NE(song, nullptr) << player.LoadFailureReason;
    EXPECT_EQ(song->sampleLoader, &FillFromLoader);
    // Each call is byte count, bits, instrument and sample, with indexes counted from 0, in the
    // order the samples are stored.
    std::vector<std::vector<int>> expected = {{4, 8, 0, 0}, {3, 8, 1, 0}, {6, 16, 1, 1}};
    EXPECT_EQ(LoaderCalls, expected);
    const Sample* first = song->instruments[0].samples[0];
    EXPECT_EQ(first->data[0], 1 * 256);
    EXPECT_EQ(first->data[3], 4 * 256);  // not delta-decoded: 1 2 3 4, not 1 3 6 10
    const Sample* second = song->instruments[1].samples[1];
    EXPECT_EQ(second->bits, 16);
    // 16-bit values from the loader are kept as given, not scaled: -1000 and -3000 are values 0
    // and 2.
    EXPECT_EQ(second->data[0], -1000);
    EXPECT_EQ(second->data[2], -3000);
}

TEST(Loader, FailuresBeforeParsing)
{
    MusicPlayer player;
    // FreeSong on a null song returns false.
    EXPECT_FALSE(FreeSong(&player, nullptr));
    // With every callback null, the module cannot be opened, so the load fails before any parsing.
    SetFileCallbacks(&player, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(LoadSong(&player, 106, nullptr), nullptr);
    EXPECT_STREQ(player.LoadFailureReason, "the module cannot be opened");
    // A missing file also fails the load; the reason is not checked here.
    UseModuleFile(&player, "/nonexistent/kry/module.xm");
    EXPECT_EQ(LoadSong(&player, 106, nullptr), nullptr);
    std::vector<uint8_t> wrongId = BuildXm(BaseModule());
    wrongId[9] = 'm';  // "Extended module: "
    EXPECT_EQ(LoadBytes(&player, wrongId), nullptr);
    EXPECT_STREQ(player.LoadFailureReason, "not an XM module");
    // Three bytes are too few to hold the module's id, and the reason is the same as for a wrong
    // id.
    std::vector<uint8_t> tiny = {'E', 'x', 't'};
    EXPECT_EQ(LoadBytes(&player, tiny), nullptr);
    EXPECT_STREQ(player.LoadFailureReason, "not an XM module");
    // Empty input must also fail the load.
    EXPECT_EQ(LoadBytes(&player, {}), nullptr);
}

// Each player keeps the reason of its own last load: a failure in one does not touch the reason,
// or the success, that another player's load left.
TEST(Loader, EachPlayerKeepsItsOwnFailureReason)
{
    MusicPlayer good, bad;
    // Each player is given its own bytes through its own memory callbacks.
    SongPtr song = LoadBytes(&good, BuildXm(BaseModule()));
    ASSERT_NE(song, nullptr) << good.LoadFailureReason;
    std::vector<uint8_t> tiny = {'E', 'x', 't'};
    EXPECT_EQ(LoadBytes(&bad, tiny), nullptr);
    EXPECT_STREQ(bad.LoadFailureReason, "not an XM module");
    EXPECT_EQ(good.LoadFailureReason, nullptr);
    // Clearing the callbacks of the player that just succeeded makes its next load fail with a
    // reason of its own, while bad's reason stays.
    SetFileCallbacks(&good, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(LoadSong(&good, 106, nullptr), nullptr);
    EXPECT_STREQ(good.LoadFailureReason, "the module cannot be opened");
    EXPECT_STREQ(bad.LoadFailureReason, "not an XM module");
}

}  // namespace
