// tiny_module.h - tiny XM modules written byte by byte (the loader tests' xm_writer.h), loaded
// through the real loader and played through the real replay, one tick at a time, while a trace
// hook keeps what every tick left in the first channels and their voices. Renders the same module
// to PCM through the offline block fill, and can write it to a folder so that the peer players
// can play exactly the same bytes (KRY_TINY_MODULE_DIR=folder). Test-only; allocates freely.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../music_loader/xm_writer.h"
#include "music/file_callbacks.h"
#include "music/mixer.h"
#include "music/music_player.h"
#include "music/replay.h"
#include "music/song.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"

// One cell as the pattern stores it: note 1..96 (97 = key-off), instrument 1..128, volume column
// byte, effect number and parameter.
struct TinyCell {
    int note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

constexpr int TINY_KEY_OFF = 97;

// Note numbers as the module stores them: C-4 is 49, C-5 61, C-6 73.
constexpr int NOTE_C4 = 49, NOTE_C5 = 61, NOTE_F5 = 66, NOTE_C6 = 73;

struct TinyModule {
    TestModule module;
    std::vector<std::vector<TinyCell>> rows;  // rows x channels of pattern 0

    TinyModule(int channels, int rowCount, int speed = 6, int bpm = 125, bool linear = true)
        : rows(size_t(rowCount), std::vector<TinyCell>(size_t(channels)))
    {
        module.channels = channels;
        module.speed = speed;
        module.bpm = bpm;
        module.flags = linear ? 1 : 0;
        module.orders = {0};
    }

    TinyCell& At(int row, int channel) { return rows[size_t(row)][size_t(channel)]; }

    int AddInstrument(const TestInstrument& ins)
    {
        module.instruments.push_back(ins);
        return int(module.instruments.size());
    }

    // Unpacked cells: five bytes each (a first byte below 0x80 is a note, not a packing mask).
    std::vector<uint8_t> Bytes() const
    {
        TestModule m = module;
        TestPattern p;
        p.rows = int(rows.size());
        for (const auto& row : rows)
            for (const TinyCell& c : row) {
                p.packed.push_back(uint8_t(c.note));
                p.packed.push_back(uint8_t(c.instrument));
                p.packed.push_back(uint8_t(c.volume));
                p.packed.push_back(uint8_t(c.effect));
                p.packed.push_back(uint8_t(c.param));
            }
        m.patterns = {p};
        return BuildXm(m);
    }
};

// An instrument with one looping 8-bit sample: a constant value (its output level is the gain
// itself), or one cycle of a square wave of `cycle` values (its pitch is easy to count).
inline TestInstrument LoopedInstrument(std::vector<int8_t> values, uint8_t volume = 64, int fadeout = 0)
{
    TestInstrument ins = OneSampleInstrument(values);
    ins.samples[0].type = 1;  // forward loop over the whole sample
    ins.samples[0].loopStart = 0;
    ins.samples[0].loopLength = uint32_t(values.size());
    ins.samples[0].volume = volume;
    ins.fadeout = fadeout;
    return ins;
}

inline TestInstrument ConstantInstrument(int8_t value = 64, uint8_t volume = 64, int fadeout = 0)
{
    return LoopedInstrument(std::vector<int8_t>(64, value), volume, fadeout);
}

inline TestInstrument SquareInstrument(int cycle = 8, uint8_t volume = 64)
{
    std::vector<int8_t> values(static_cast<size_t>(cycle), 0);
    for (int i = 0; i < cycle; i++)
        values[size_t(i)] = i < cycle / 2 ? 100 : -100;
    return LoopedInstrument(values, volume);
}

// What one tick left behind in a channel and the voice it plays on.
struct TinyTick {
    TickPosition where;
    Channel channel;
    Voice voice;
};

// Loads a tiny module and plays it offline; channel `traced` is recorded after every tick.
struct TinyPlayer {
    MusicPlayer player;  // offline: no device, no thread
    std::vector<uint8_t> bytes;
    Song* song = nullptr;
    int traced = 0;
    std::vector<TinyTick> ticks;

    explicit TinyPlayer(const TinyModule& m, const char* name = nullptr, int tracedChannel = 0)
        : bytes(m.Bytes()), traced(tracedChannel)
    {
        if (const char* dir = std::getenv("KRY_TINY_MODULE_DIR"); dir && name) {
            std::string path = std::string(dir) + "/" + name + ".xm";
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(bytes.data(), 1, bytes.size(), f);
                std::fclose(f);
            }
        }
        UseModuleMemory(&player, bytes.data(), bytes.size());
        song = LoadSong(&player, 1, nullptr);
        if (song && OpenOffline(&player, 44100) && StartOffline(&player, song))
            SetReplayTrace(&player, Record, this);
    }

    ~TinyPlayer()
    {
        if (song) {
            EndOffline(&player);
            FreeSong(&player, song);
        }
    }

    // Why the module did not load (for failure messages).
    const char* Why() const { return player.LoadFailureReason ? player.LoadFailureReason : ""; }

    bool Ok() const { return song != nullptr; }

    // Plays n ticks through the replay alone (no mixing).
    void Ticks(int n)
    {
        for (int i = 0; i < n; i++)
            song->tickHandler(&player, song);
    }

    // Renders `frames` frames through the block fill (replay and mixer), interleaved L/R.
    std::vector<int16_t> Render(int frames)
    {
        std::vector<int16_t> out;
        std::vector<int16_t> block(size_t(2 * player.BlockFrames));
        while (int(out.size()) < 2 * frames) {
            RenderBlock(&player, block.data());
            out.insert(out.end(), block.begin(), block.end());
        }
        out.resize(size_t(2 * frames));
        return out;
    }

    const TinyTick& Tick(size_t i) const { return ticks.at(i); }

    static void Record(const MusicPlayer* player, const Song*, const TickPosition& where, void* user)
    {
        auto* self = static_cast<TinyPlayer*>(user);
        TinyTick t;
        std::memset(static_cast<void*>(&t), 0, sizeof t);
        t.where = where;
        t.channel = player->ChannelTable[self->traced];
        if (t.channel.voice)
            t.voice = *t.channel.voice;
        self->ticks.push_back(t);
    }
};
