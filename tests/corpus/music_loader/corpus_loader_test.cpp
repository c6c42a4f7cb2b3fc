// The XM loader over the shared fixture corpus (read in place from KRY_FIXTURES_DIR/xm):
// MANIFEST.md's channel, pattern, instrument and sample counts for every module present, clean
// refusal or load of the edge files, and no crash or broken Song on truncated and bit-flipped
// copies of the modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "music/file_callbacks.h"
#include "music/music_player.h"
#include "music/xm_loader.h"
#include "song_check.h"

namespace {

const std::string XmDir = std::string(KRY_FIXTURES_DIR) + "/xm/";

struct ManifestEntry {
    std::string file;  // relative to the xm folder
    int channels, patterns, instruments, samples;
};

std::vector<std::string> SplitCells(const std::string& line)
{
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, '|')) {
        size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
        cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
    }
    return cells;
}

// Rows of the manifest table: | # | `file` | size | ch | pat | ins/smp | ...
std::vector<ManifestEntry> ReadManifest()
{
    std::vector<ManifestEntry> entries;
    std::ifstream in(XmDir + "MANIFEST.md");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> c = SplitCells(line);
        if (c.size() < 7 || c[1].empty() || !std::isdigit(uint8_t(c[1][0])) || c[2].size() < 3 ||
            c[2].front() != '`')
            continue;
        ManifestEntry e;
        e.file = c[2].substr(1, c[2].size() - 2);
        e.channels = std::stoi(c[4]);
        e.patterns = std::stoi(c[5]);
        e.instruments = std::stoi(c[6]);
        e.samples = std::stoi(c[6].substr(c[6].find('/') + 1));
        entries.push_back(e);
    }
    return entries;
}

bool FileExists(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return bool(f);
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

int SampleCount(const Song* s)
{
    int n = 0;
    for (int i = 0; i < s->instrumentCount; i++)
        n += s->instruments[i].sampleCount;
    return n;
}

// Modules of songs/ and tests/ that the loader refuses on purpose, with the reason it gives.
// None today: grass_near_the_house, with an instrument of 23 samples, loads whole (its counts are
// checked like every other module's).
struct ExpectedRefusal {
    const char* file;
    const char* reason;
};
const ExpectedRefusal Refusals[] = {
    {nullptr, nullptr},
};

const char* ExpectedReason(const std::string& file)
{
    for (const ExpectedRefusal& r : Refusals)
        if (r.file && file == r.file)
            return r.reason;
    return nullptr;
}

TEST(XmCorpus, ManifestModulesLoadWithTheirCounts)
{
    if (!FileExists(XmDir + "MANIFEST.md"))
        GTEST_SKIP() << "no XM corpus at " << XmDir;
    MusicPlayer player;
    std::vector<ManifestEntry> entries = ReadManifest();
    ASSERT_GT(entries.size(), 10u) << "the manifest table was not understood";
    int loaded = 0;
    for (const ManifestEntry& e : entries) {
        std::string path = XmDir + e.file;
        if (!FileExists(path))
            continue;  // the manifest lists a few modules this copy of the corpus lacks
        SCOPED_TRACE(e.file);
        UseModuleFile(&player, path.c_str());
        Song* song = LoadSong(&player, 106, nullptr);
        if (e.file.rfind("edge/", 0) == 0) {
            // Layouts this loader does not support: a refusal is fine, a broken Song is not.
            if (song) {
                EXPECT_EQ(CheckSong(song), "");
                FreeSong(&player, song);
            } else {
                EXPECT_NE(player.LoadFailureReason, nullptr);
            }
            continue;
        }
        if (const char* reason = ExpectedReason(e.file)) {
            EXPECT_EQ(song, nullptr);
            if (!song) {
                EXPECT_STREQ(player.LoadFailureReason, reason);
            }
            FreeSong(&player, song);
            continue;
        }
        ASSERT_NE(song, nullptr) << player.LoadFailureReason;
        loaded++;
        EXPECT_EQ(CheckSong(song), "");
        EXPECT_EQ(song->channelCount, e.channels);
        EXPECT_EQ(song->patternSlots, std::max(e.patterns, song->patternCount));
        EXPECT_EQ(song->instrumentCount, e.instruments);
        EXPECT_EQ(SampleCount(song), e.samples);
        FreeSong(&player, song);
    }
    EXPECT_GT(loaded, 0);
}

// Damaged copies of small corpus modules: every cut point in the headers and a spread of cuts
// further in, and bytes with one bit flipped. The loader refuses or loads a Song that keeps its
// promises; the sanitizer build catches any read or write outside a buffer.
TEST(XmCorpus, DamagedModulesNeverBreakTheLoader)
{
    const char* files[] = {"tests/BidiPrecision.xm", "tests/SetEnvPos.xm", "songs/rhino_sting.xm",
                           "songs/slumberjack.xm"};
    MusicPlayer player;
    int tried = 0;
    std::mt19937 random(1234);
    for (const char* name : files) {
        std::vector<uint8_t> full = ReadFile(XmDir + name);
        if (full.empty())
            continue;
        SCOPED_TRACE(name);
        tried++;
        std::vector<size_t> cuts;
        for (size_t i = 0; i < std::min<size_t>(full.size(), 700); i++)
            cuts.push_back(i);
        for (size_t i = 700; i < full.size(); i += std::max<size_t>(1, full.size() / 200))
            cuts.push_back(i);
        for (size_t cut : cuts) {
            UseModuleMemory(&player, full.data(), cut);
            Song* song = LoadSong(&player, 1, nullptr);
            // A cut inside trailing data may still leave a whole module; anything shorter fails.
            if (song) {
                EXPECT_EQ(CheckSong(song), "") << "cut at " << cut;
                FreeSong(&player, song);
            }
        }
        for (int round = 0; round < 400; round++) {
            std::vector<uint8_t> damaged = full;
            // Mostly the header, pattern and instrument area, where the counts live.
            size_t span = std::min<size_t>(damaged.size(), round % 2 ? 4096 : damaged.size());
            for (int flips = 0; flips < 1 + round % 4; flips++)
                damaged[random() % span] ^= uint8_t(1u << (random() % 8));
            UseModuleMemory(&player, damaged.data(), damaged.size());
            Song* song = LoadSong(&player, 1, nullptr);
            if (song) {
                EXPECT_EQ(CheckSong(song), "") << "round " << round;
                FreeSong(&player, song);
            }
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "no XM corpus at " << XmDir;
}

}  // namespace
