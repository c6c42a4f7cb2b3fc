// replay_harness.h - tiny songs built directly as Song records, started the way Play starts
// them (without a device), and driven tick by tick while a trace hook records what each tick left
// in the channels and their voices. Test-only; owns its records in std::vectors and its own
// MusicPlayer (channels, voices, trace hook).
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "music/mixer.h"
#include "music/music_player.h"
#include "music/replay.h"
#include "music/song.h"
#include "music/sound_output.h"

struct Cell {
    int note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

// What one tick left behind, for the first four channels.
struct TickRecord {
    TickPosition where;
    Channel channel[4];
    Voice voice[4];  // the voice each channel played on after the tick
};

struct TestSong {
    MusicPlayer player;  // the channels and voices this song plays on
    Song song{};
    std::vector<Pattern> patterns;
    std::vector<std::vector<PatternCell>> cells;
    std::vector<Instrument> instruments;
    std::vector<std::unique_ptr<Sample>> samples;
    std::vector<std::vector<int16_t>> sampleData;
    std::vector<TickRecord> ticks;

    // channels tracks; one pattern per entry of patternRows; the order list; linear or Amiga.
    TestSong(int channels, std::vector<int> patternRows, std::vector<uint8_t> orders, bool linear = true,
             int speed = 6, int bpm = 125)
    {
        song.channelCount = int16_t(channels);
        song.songLength = int16_t(orders.size());
        for (size_t i = 0; i < orders.size(); i++)
            song.orders[i] = orders[i];
        song.flags = linear ? LINEAR_FREQUENCIES : 0;
        song.defaultSpeed = int16_t(speed);
        song.defaultBpm = int16_t(bpm);
        song.initialGlobalVolume = 64;
        song.tickHandler = TickHandler;
        for (int rows : patternRows) {
            cells.emplace_back(size_t(rows) * size_t(channels), PatternCell{0, 0, 0, 0, 0});
            patterns.push_back(Pattern{rows, nullptr});
        }
    }

    void Set(int pattern, int row, int channel, Cell c)
    {
        cells[size_t(pattern)][size_t(row) * size_t(song.channelCount) + size_t(channel)] =
            PatternCell{uint8_t(c.note), uint8_t(c.instrument), uint8_t(c.volume), uint8_t(c.effect),
                        uint8_t(c.param)};
    }

    // Adds an instrument with one sample mapped to every note; returns its 1-based number.
    // The sample has `length` values with a forward loop over all of them unless loopType says.
    int AddInstrument(uint32_t length = 1000, uint8_t volume = 64, int32_t panning = 128,
                      int8_t finetune = 0, int8_t relativeNote = 0, uint8_t loopType = 2)
    {
        auto smp = std::make_unique<Sample>();
        std::memset(smp.get(), 0, sizeof(Sample));
        sampleData.emplace_back(size_t(length) + 8, int16_t(1000));
        smp->data = sampleData.back().data();
        smp->length = length;
        smp->loopStart = 0;
        smp->loopLength = length;
        smp->volume = volume;
        smp->finetune = finetune;
        smp->panning = panning;
        smp->bits = 16;
        smp->loopType = loopType;
        smp->relativeNote = relativeNote;
        Instrument ins;
        std::memset(&ins, 0, sizeof ins);
        ins.sampleCount = 1;
        ins.samples[0] = smp.get();
        for (int i = 1; i < INSTRUMENT_SAMPLES; i++)
            ins.samples[i] = &EmptySample;
        samples.push_back(std::move(smp));
        instruments.push_back(ins);
        return int(instruments.size());
    }

    Instrument& Ins(int number) { return instruments[size_t(number - 1)]; }
    Sample& Smp(int number) { return *instruments[size_t(number - 1)].samples[0]; }

    // Links the records and resets the playing state, channels and voices as Play does.
    void Start()
    {
        for (size_t i = 0; i < patterns.size(); i++)
            patterns[i].cells = cells[i].data();
        song.patterns = patterns.data();
        song.patternSlots = int32_t(patterns.size());
        song.patternCount = int32_t(patterns.size());
        song.instruments = instruments.data();
        song.instrumentCount = int16_t(instruments.size());

        player.SampleRate = 44100;
        std::memset(static_cast<void*>(player.VoiceTable), 0, sizeof player.VoiceTable);
        for (int i = 0; i < VOICE_COUNT; i++) {
            player.VoiceTable[i].index = i;
            player.VoiceTable[i].step = 1;
        }
        song.globalVolume = song.initialGlobalVolume;
        song.speed = song.defaultSpeed;
        song.row = 0;
        song.orderPosition = 0;
        song.nextOrder = -1;
        song.nextRow = -1;
        song.tickSamplesLeft = 0;
        song.tick = 0;
        song.patternDelayTicks = 0;
        SetTempo(&player, &song, song.defaultBpm);
        std::memset(static_cast<void*>(player.ChannelTable), 0, sizeof player.ChannelTable);
        for (int c = 0; c < MAX_CHANNELS; c++)
            player.ChannelTable[c].voice = &player.VoiceTable[c];
        ticks.clear();
        SetReplayTrace(&player, Record, this);
    }

    void Ticks(int n)
    {
        for (int i = 0; i < n; i++)
            TickHandler(&player, &song);
    }

    // Runs ticks up to and including the first tick of row `rowTicks` rows from now.
    void Rows(int n)
    {
        int seen = 0;
        while (seen < n) {
            TickHandler(&player, &song);
            if (ticks.back().where.tick == 0)
                seen++;
        }
    }

    const TickRecord& Last() const { return ticks.back(); }

    static void Record(const MusicPlayer* player, const Song* s, const TickPosition& where, void* user)
    {
        auto* self = static_cast<TestSong*>(user);
        TickRecord r;
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.where = where;
        for (int c = 0; c < 4 && c < s->channelCount; c++) {
            r.channel[c] = player->ChannelTable[c];
            if (player->ChannelTable[c].voice)
                r.voice[c] = *player->ChannelTable[c].voice;
        }
        self->ticks.push_back(r);
    }
};

// Cell notes: 1-based semitones as the module stores them; C-4 is 49 (0-based note 48).
constexpr int C4 = 49, D4 = 51, E4 = 53, KEY_OFF = 255;
