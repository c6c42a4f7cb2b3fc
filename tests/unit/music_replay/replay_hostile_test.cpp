// Songs whose every byte is random: cells, instrument fields, envelopes, orders, song length,
// restart position, speed and tempo. The replay must keep every index inside its array and
// every tick bounded, whatever the module holds; run under -DKRY_SANITIZE=ON this is the check.
#include <gtest/gtest.h>

#include <random>

#include "replay_harness.h"

namespace {

TEST(ReplayHostile, RandomSongsStayInBounds)
{
    // A fixed seed: every run draws the same 60 songs, so a failing round number picks out the
    // same song again.
    std::mt19937 rng(20240611);
    auto byte = [&] { return int(rng() & 0xFF); };
    for (int round = 0; round < 60; round++) {
        SCOPED_TRACE(round);
        // 1..32 channels and 1..4 patterns of 1..80 rows each.
        int channels = 1 + int(rng() % 32);
        int patternCount = 1 + int(rng() % 4);
        std::vector<int> rows;
        for (int p = 0; p < patternCount; p++)
            rows.push_back(1 + int(rng() % 80));
        std::vector<uint8_t> orders;
        // 0..5 orders; one in eight is any byte, so orders can name patterns the song lacks.
        int length = int(rng() % 6);
        for (int i = 0; i < length; i++)
            orders.push_back(uint8_t(rng() % 8 == 0 ? byte() : int(rng() % unsigned(patternCount))));
        // Random linear or Amiga periods, speed 0..39 and any bpm byte, 0 included.
        TestSong t(channels, rows, orders, rng() & 1, int(rng() % 40), byte());
        // Restart positions 0..9, often past a song length of at most 5.
        t.song.restartPosition = int16_t(rng() % 10);

        int instruments = int(rng() % 4);
        for (int i = 0; i < instruments; i++) {
            // Any volume, panning, finetune and relative note byte, and loop type 1, 2 or 4.
            int n = t.AddInstrument(1 + rng() % 3000, uint8_t(byte()), byte(), int8_t(byte()), int8_t(byte()),
                                    uint8_t(1 << (rng() % 3)));
            Instrument& ins = t.Ins(n);
            for (uint8_t& m : ins.sampleMap)
                m = uint8_t(rng() % 20);
            for (int k = 0; k < ENVELOPE_STORED_POINTS; k++) {
                // One volume envelope value in eight takes any 16-bit value, far above 64.
                ins.volumeEnvelope[k] = {uint16_t(rng() % 300), uint16_t(rng() % 8 == 0 ? rng() : rng() % 65)};
                ins.panningEnvelope[k] = {uint16_t(rng() % 300), uint16_t(rng() % 65)};
            }
            // Point counts, sustain and loop points may lie past the stored points; the type bytes
            // take any value.
            ins.volumePointCount = uint8_t(byte());
            ins.panningPointCount = uint8_t(rng() % 14);
            ins.volumeSustainPoint = uint8_t(byte());
            ins.volumeLoopStart = uint8_t(rng() % 14);
            ins.volumeLoopEnd = uint8_t(rng() % 14);
            ins.panningSustainPoint = uint8_t(rng() % 14);
            ins.panningLoopStart = uint8_t(byte());
            ins.panningLoopEnd = uint8_t(rng() % 14);
            ins.volumeType = uint8_t(byte());
            ins.panningType = uint8_t(byte());
            ins.vibratoType = uint8_t(byte());
            ins.vibratoSweep = uint8_t(byte());
            ins.vibratoDepth = uint8_t(byte());
            ins.vibratoRate = uint8_t(byte());
            ins.fadeout = uint16_t(rng());
        }
        for (int p = 0; p < patternCount; p++)
            for (int r = 0; r < rows[size_t(p)]; r++)
                for (int c = 0; c < channels; c++)
                    if (rng() % 3 == 0)
                        t.Set(p, r, c, {byte(), int(rng() % 8), byte(), int(rng() % 40), byte()});
        t.Start();
        // Trace off, so the 3000 ticks record nothing and the checks read the live state.
        SetReplayTrace(&t.player, nullptr, nullptr);
        for (int tick = 0; tick < 3000; tick++) {
            TickHandler(&t.player, &t.song);
            // After each tick the tick length and the tick counter stay in range.
            ASSERT_GE(t.song.samplesPerTick, 1);
            ASSERT_GE(t.song.tick, 0);
        }
        for (int c = 0; c < channels; c++) {
            const Voice* v = t.player.ChannelTable[c].voice;
            // Each channel ends on its own voice or its paired voice 32 places on.
            ASSERT_TRUE(v == &t.player.VoiceTable[c] || v == &t.player.VoiceTable[c + 32]);
            EXPECT_GE(v->volume, 0);
            EXPECT_LE(v->volume, MAX_FINAL_VOLUME);
            EXPECT_GE(v->panning, 0);
            EXPECT_LE(v->panning, 255);
            EXPECT_GE(v->step, 0);
        }
    }
}

}  // namespace
