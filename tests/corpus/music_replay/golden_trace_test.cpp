// Golden tick traces: a few corpus modules played through the real block fill (replay and
// mixer), one text line per tick and channel, compared with regression data in golden/. A golden
// file holds the first lines verbatim and a hash for every block of 1000 lines of a longer run,
// so it stays small and still tells where a change first shows.
//
// Regenerate on purpose only: KRY_REGEN_GOLDEN=1 writes the files into the source tree. On a
// mismatch the whole actual trace is written beside the test binary for diffing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "music/file_callbacks.h"
#include "music/music_player.h"
#include "music/replay.h"
#include "music/song.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"

namespace {

namespace fs = std::filesystem;

constexpr int TRACE_TICKS = 3000;      // about a minute of music at tempo 125
constexpr size_t VERBATIM_LINES = 300;
constexpr size_t HASH_BLOCK = 1000;

struct TraceCase {
    const char* name;  // golden file stem
    const char* file;  // under the XM fixture folder
};

const TraceCase CASES[] = {
    {"rfchip001", "songs/rfchip001.xm"},      // linear, arpeggio, portamento, retrigger
    {"roadblas", "songs/roadblas.xm"},        // Amiga periods, offsets, pattern loop, global volume
    {"slumberjack", "songs/slumberjack.xm"},  // envelopes with sustain and loop, Lxx, EEx, E6x
};

struct Collector {
    std::vector<std::string> lines;
    int ticks = 0;
};

void CollectTick(const MusicPlayer* player, const Song* song, const TickPosition& where, void* user)
{
    auto* c = static_cast<Collector*>(user);
    char line[256];
    for (int ch = 0; ch < song->channelCount && ch < MAX_CHANNELS; ch++) {
        FormatChannelTrace(player, line, sizeof line, song, where, ch);
        c->lines.emplace_back(line);
    }
    c->ticks++;
}

uint64_t Fnv1a(const std::vector<std::string>& lines, size_t from, size_t to)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = from; i < to; i++) {
        for (unsigned char b : lines[i]) {
            h ^= b;
            h *= 1099511628211ull;
        }
        h ^= '\n';
        h *= 1099511628211ull;
    }
    return h;
}

// The golden text of a trace: header, block hashes, first lines.
std::string GoldenText(const TraceCase& c, const std::vector<std::string>& lines)
{
    std::ostringstream out;
    out << "# replay trace of " << c.file << ": first " << TRACE_TICKS << " ticks, " << lines.size()
        << " lines\n# columns: order row tick channel | note instrument period+offset | "
           "volume+tremolo envelope fadeout | panning panning-envelope | voice volume panning step+fraction\n";
    for (size_t from = 0; from < lines.size(); from += HASH_BLOCK) {
        size_t to = std::min(lines.size(), from + HASH_BLOCK);
        char hex[32];
        std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)Fnv1a(lines, from, to));
        out << "hash " << from << " " << to << " " << hex << "\n";
    }
    for (size_t i = 0; i < lines.size() && i < VERBATIM_LINES; i++)
        out << lines[i] << "\n";
    return out.str();
}

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Explains where two golden texts part: the first differing line.
std::string FirstDifference(const std::string& expected, const std::string& actual)
{
    std::istringstream a(expected), b(actual);
    std::string la, lb;
    for (int n = 1;; n++) {
        bool ha = bool(std::getline(a, la));
        bool hb = bool(std::getline(b, lb));
        if (!ha && !hb)
            return "identical";
        if (la != lb || ha != hb)
            return "golden line " + std::to_string(n) + "\n  expected: " + (ha ? la : "<end>") +
                   "\n  actual:   " + (hb ? lb : "<end>");
    }
}

TEST(ReplayGoldenTrace, CorpusModules)
{
    fs::path xmDir = fs::path(KRY_FIXTURES_DIR) / "xm";
    if (!fs::exists(xmDir))
        GTEST_SKIP() << "XM fixture corpus not found at " << xmDir;
    fs::path goldenDir = fs::path(KRY_SOURCE_DIR) / "tests/corpus/music_replay/golden";
    bool regenerate = std::getenv("KRY_REGEN_GOLDEN") && std::string(std::getenv("KRY_REGEN_GOLDEN")) == "1";

    MusicPlayer player;
    ASSERT_TRUE(OpenOffline(&player, 44100));
    for (const TraceCase& c : CASES) {
        SCOPED_TRACE(c.name);
        fs::path module = xmDir / c.file;
        if (!fs::exists(module)) {
            ADD_FAILURE() << "fixture missing: " << module;
            continue;
        }
        UseModuleFile(&player, module.string().c_str());
        Song* song = LoadSong(&player, 106, nullptr);
        ASSERT_NE(song, nullptr) << player.LoadFailureReason;
        ASSERT_TRUE(StartOffline(&player, song));
        Collector collected;
        SetReplayTrace(&player, CollectTick, &collected);
        std::vector<int16_t> block(size_t(player.BlockFrames) * 2);
        while (collected.ticks < TRACE_TICKS)
            RenderBlock(&player, block.data());
        SetReplayTrace(&player, nullptr, nullptr);
        EndOffline(&player);
        FreeSong(&player, song);

        // Blocks end mid-tick: keep exactly the first TRACE_TICKS ticks.
        int channels = int(collected.lines.size()) / collected.ticks;
        collected.lines.resize(size_t(TRACE_TICKS) * size_t(channels));
        std::string actual = GoldenText(c, collected.lines);
        fs::path golden = goldenDir / (std::string(c.name) + ".trace");
        if (regenerate) {
            fs::create_directories(goldenDir);
            std::ofstream(golden, std::ios::binary) << actual;
            std::printf("wrote %s\n", golden.string().c_str());
            continue;
        }
        ASSERT_TRUE(fs::exists(golden)) << "no golden trace " << golden << " (run with KRY_REGEN_GOLDEN=1)";
        std::string expected = ReadText(golden);
        if (expected != actual) {
            fs::path dump = fs::path(KRY_BINARY_DIR) / (std::string("replay_trace_") + c.name + ".txt");
            std::ofstream out(dump, std::ios::binary);
            for (const std::string& l : collected.lines)
                out << l << "\n";
            ADD_FAILURE() << "trace differs from " << golden << ": " << FirstDifference(expected, actual)
                          << "\nfull actual trace: " << dump;
        }
    }
}

}  // namespace
