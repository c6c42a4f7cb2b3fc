// Peer comparison: every song of the XM corpus rendered for one pass by xmrender (this player),
// openmpt123 (libopenmpt) and xmp (libxmp), compared on loudness envelopes per output side:
//   corr    correlation of the 100 ms loudness curves in dB, after aligning the renders
//   worst   the lowest agreement over 10-second windows, stepped by 1 s: the window's correlation,
//           or 1 - its RMS deviation / 15 dB when that is higher (levels within 1.5 dB score 0.9)
//   p95     95th percentile of the dB deviation after removing the overall gain
//   bal     difference of the left/right balance, (L - R) / (L + R) of the energies
//   dlen    difference of the pass lengths in seconds
// A song passes when it meets corr >= 0.97, worst >= 0.9, p95 <= 1.5 dB, bal <= 0.1 and
// dlen <= 0.2 s against at least one peer, or when EXPLAINED below says why it differs. The
// program's own module (resources/tune/ruvodir.xm) is compared as the last row.
// The table goes to stdout and to music_peer_table.txt in the build tree.
//
// A second table does the same for the player test modules of the corpus (xm/tests): each checks
// one rule of the format's reference tracker. Those whose rule this player follows must pass
// (MUST_AGREE); the others are listed for information (music_peer_tests_table.txt). A missing
// peer program or must-agree module makes the test a skip that names it, never a pass.
//
// Peer renders are cached in the build tree (music_peer_cache/), keyed by the module's bytes and
// the player, as 10 ms energy bins; our own render is made every run. Renders run two at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loudness.h"

namespace {

using namespace loudness;

namespace fs = std::filesystem;

constexpr const char* CACHE_VERSION = "bins-v1";

// Songs whose difference from both peers the player's own rules explain (song -> reason).
const std::map<std::string, std::string> EXPLAINED = {
    {"grass_near_the_house.xm",
     "the loader refuses an instrument with more than 16 samples, and this module has one: there is nothing to "
     "play (both peers accept it)"},
    {"frozen-mainzik-2p.xm",
     "only the worst 10-second window (5-11 s) misses, and there the peers disagree with each other as much "
     "(openmpt123 vs xmp 0.674): unison voices (channels 12 and 13 hold the same note of the same instrument) "
     "sum according to their relative phase, which follows each player's tick length in frames. Ours truncates "
     "it to 605 frames at tempo 182 where the peers carry the fraction; a render of ours with 606-frame ticks "
     "differs from ours in that window by as much (0.755)"},
    {"roadblas.xm",
     "two rules of this player. (1) Instrument 3's drum (716 values) is struck with offsets 9xx of 4096 and more: "
     "an offset past the sample's end starts no note and rewinds the sound already on the channel, at the struck "
     "instrument's full volume, where both peers stay silent; with such rows silenced instead, the first 44 s reach "
     "corr 0.973, p95 0.54 dB against openmpt123. (2) Orders 12-27 play pattern 22 backwards a row at a time, "
     "relying on a FastTracker 2 quirk that both peers copy: after a pattern loop (E60 on row 48 of pattern 14) the "
     "next pattern starts at the loop's row. Our pattern loop only jumps within its pattern, so each of those "
     "orders plays rows 0-33 (silent after C00) before its break: the pass runs 30 s longer and the whole-song "
     "alignment fails"},
};

// Player test modules that must agree with the peers: the tremor and the key-off rules.
const char* const MUST_AGREE[] = {"Tremor.xm", "key_off.xm"};

// The other player test modules check rules this player does not take from the tracker, or ones
// on which the two peers disagree with each other.
const std::map<std::string, std::string> TEST_MODULES_EXPLAINED = {
    {"BidiPrecision.xm", "the peers disagree with each other as well (ping-pong loop turns)"},
    {"EnvLoops.xm", "the peers disagree with each other as well (envelope loops)"},
    {"PanSlideZero.xm", "the peers disagree with each other as well (panning slide P00)"},
    {"PanSustainRelease.xm",
     "openmpt123 holds the panning envelope at its sustain point through these key-offs; xmp and this player "
     "release it (xmp a tick earlier after K01, which it takes on the row's first tick)"},
    {"SetEnvPos.xm", "Lxx moves the panning envelope too in the tracker; here it moves the volume envelope only"},
    {"TremoloWaveforms.xm", "the peers disagree with each other as well (tremolo waveforms)"},
    {"retrig.xm", "the peers disagree with each other as well (retrigger rules)"},
};

enum Player { OURS, OPENMPT, XMP, PLAYER_COUNT };
const char* const PLAYER_NAMES[PLAYER_COUNT] = {"xmrender", "openmpt123", "xmp"};

std::string Quote(const fs::path& p)
{
    std::string s = p.string(), out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

uint64_t FileHash(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    uint64_t h = 1469598103934665603ull;
    char buf[65536];
    while (in) {
        in.read(buf, sizeof buf);
        for (std::streamsize i = 0; i < in.gcount(); i++) {
            h ^= uint8_t(buf[i]);
            h *= 1099511628211ull;
        }
    }
    return h;
}

std::string RenderCommand(Player player, const fs::path& module, const fs::path& wav)
{
    switch (player) {
    case OURS:
        return Quote(fs::path(KRY_BINARY_DIR) / "xmrender") + " --one-pass " + Quote(module) + " " + Quote(wav);
    case OPENMPT:
        return "openmpt123 --batch -q --samplerate 44100 --channels 2 --no-float --filter 2 --stereo 100 "
               "--ramping -1 --gain 0 --dither 0 --repeat 0 -o " + Quote(wav) + " --force " + Quote(module);
    default:
        return "xmp --norc --nocmd -q -f 44100 -b 16 -i linear -P 100 -a 1 -d wav -o " + Quote(wav) + " " +
               Quote(module);
    }
}

Bins RenderBins(Player player, const fs::path& module, const fs::path& cacheDir)
{
    char key[64];
    std::snprintf(key, sizeof key, "%016llx", (unsigned long long)FileHash(module));
    std::string stem = module.stem().string() + "-" + key + "-" + PLAYER_NAMES[player] + "-" + CACHE_VERSION;
    fs::path cached = cacheDir / (stem + ".bins");
    Bins b;
    if (player != OURS && fs::exists(cached) && LoadBins(cached, b))
        return b;
    fs::path wav = cacheDir / (stem + ".wav");
    std::string command = RenderCommand(player, module, wav) + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    if (status != 0 || !fs::exists(wav)) {
        b.error = std::string(PLAYER_NAMES[player]) + " failed (status " + std::to_string(status) + ")";
        return b;
    }
    b = WavBins(wav);
    fs::remove(wav);
    if (b.ok && player != OURS)
        SaveBins(cached, b);
    return b;
}

std::string Cell(const Scores& s)
{
    char buf[128];
    if (!s.ok)
        std::snprintf(buf, sizeof buf, "%-41s", s.error.substr(0, 41).c_str());
    else
        std::snprintf(buf, sizeof buf, "%6.3f %6.3f %5.2f %5.3f %5.2f %-4s", s.corr, s.worst, s.p95, s.balance,
                      s.lengthDelta, s.Pass() ? "ok" : "FAIL");
    return buf;
}

// Renders every module with the three players (two renders at a time; the machine has two cores).
std::vector<Bins> RenderAll(const std::vector<fs::path>& modules)
{
    fs::path cacheDir = fs::path(KRY_BINARY_DIR) / "music_peer_cache";
    fs::create_directories(cacheDir);
    std::vector<Bins> renders(modules.size() * PLAYER_COUNT);
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t j; (j = next++) < renders.size();)
            renders[j] = RenderBins(Player(j % PLAYER_COUNT), modules[j / PLAYER_COUNT], cacheDir);
    };
    std::thread t1(worker), t2(worker);
    t1.join();
    t2.join();
    return renders;
}

std::vector<fs::path> ModulesIn(const fs::path& folder)
{
    std::vector<fs::path> modules;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".xm")
            modules.push_back(e.path());
    std::sort(modules.begin(), modules.end());
    return modules;
}

// One line per module; returns the names of those that pass against neither peer.
std::vector<std::string> WriteTable(const std::vector<fs::path>& modules, const std::vector<Bins>& renders,
                                    const std::map<std::string, std::string>& explained, std::ostringstream& table)
{
    table << "Loudness-envelope comparison, one pass at 44100 Hz (corr worst p95[dB] bal dlen[s] verdict)\n";
    char head[512];
    std::snprintf(head, sizeof head, "%-28s %6s | %-41s | %-41s | %-41s\n", "song", "len[s]", "xmrender vs openmpt123",
                  "xmrender vs xmp", "openmpt123 vs xmp (reference)");
    table << head;
    std::vector<std::string> failing;
    for (size_t m = 0; m < modules.size(); m++) {
        const Bins* r = &renders[m * PLAYER_COUNT];
        Scores vsMpt = Compare(r[OURS], r[OPENMPT]);
        Scores vsXmp = Compare(r[OURS], r[XMP]);
        Scores peers = Compare(r[OPENMPT], r[XMP]);
        std::string name = modules[m].filename().string();
        bool pass = vsMpt.Pass() || vsXmp.Pass();
        auto why = explained.find(name);
        char line[512];
        std::snprintf(line, sizeof line, "%-28s %6.1f | %s | %s | %s | %s\n", name.c_str(),
                      double(r[OURS].frames) / RATE, Cell(vsMpt).c_str(), Cell(vsXmp).c_str(), Cell(peers).c_str(),
                      pass ? "pass" : why != explained.end() ? "explained" : "FAIL");
        table << line;
        if (!pass && why != explained.end())
            table << "    " << why->second << "\n";
        if (!pass && why == explained.end())
            failing.push_back(name);
    }
    return failing;
}

// The peer programs that are not on the PATH, separated by spaces; empty when both are there.
std::string MissingPeers()
{
    std::string missing;
    for (Player p : {OPENMPT, XMP}) {
        std::string probe = std::string("command -v ") + PLAYER_NAMES[p] + " >/dev/null 2>&1";
        if (std::system(probe.c_str()) != 0)
            missing += std::string(missing.empty() ? "" : " ") + PLAYER_NAMES[p];
    }
    return missing;
}

TEST(MusicPeerComparison, EverySongAgainstOpenmptAndXmp)
{
    fs::path songs = fs::path(KRY_FIXTURES_DIR) / "xm" / "songs";
    if (!fs::exists(songs))
        GTEST_SKIP() << "XM song corpus not found at " << songs;
    if (std::string missing = MissingPeers(); !missing.empty())
        GTEST_SKIP() << "peer player not installed: " << missing << " (scripts/setup.sh installs openmpt123 and xmp)";
    ASSERT_TRUE(fs::exists(fs::path(KRY_BINARY_DIR) / "xmrender")) << "build the xmrender tool first";

    std::vector<fs::path> modules = ModulesIn(songs);
    ASSERT_FALSE(modules.empty());
    // The program's own module rides along, held to the same measures.
    fs::path embedded = fs::path(KRY_SOURCE_DIR) / "resources" / "tune" / "ruvodir.xm";
    if (fs::exists(embedded))
        modules.push_back(embedded);

    std::vector<Bins> renders = RenderAll(modules);
    std::ostringstream table;
    std::vector<std::string> failing = WriteTable(modules, renders, EXPLAINED, table);
    std::string text = table.str();
    std::printf("%s", text.c_str());
    std::ofstream(fs::path(KRY_BINARY_DIR) / "music_peer_table.txt") << text;
    EXPECT_TRUE(failing.empty()) << "songs that match neither peer:\n" << text;
}

TEST(MusicPeerComparison, PlayerTestModulesAgainstOpenmptAndXmp)
{
    fs::path tests = fs::path(KRY_FIXTURES_DIR) / "xm" / "tests";
    if (!fs::exists(tests))
        GTEST_SKIP() << "XM player test modules not found at " << tests;
    if (std::string missing = MissingPeers(); !missing.empty())
        GTEST_SKIP() << "peer player not installed: " << missing << " (scripts/setup.sh installs openmpt123 and xmp)";
    std::string absent;
    for (const char* name : MUST_AGREE)
        if (!fs::exists(tests / name))
            absent += " " + (tests / name).string();
    if (!absent.empty())
        GTEST_SKIP() << "must-agree module absent:" << absent;
    ASSERT_TRUE(fs::exists(fs::path(KRY_BINARY_DIR) / "xmrender")) << "build the xmrender tool first";

    std::vector<fs::path> modules = ModulesIn(tests);
    ASSERT_FALSE(modules.empty());
    std::vector<Bins> renders = RenderAll(modules);
    std::ostringstream table;
    std::vector<std::string> failing = WriteTable(modules, renders, TEST_MODULES_EXPLAINED, table);
    std::string text = table.str();
    std::printf("%s", text.c_str());
    std::ofstream(fs::path(KRY_BINARY_DIR) / "music_peer_tests_table.txt") << text;
    for (const char* name : MUST_AGREE) {
        EXPECT_EQ(std::count(failing.begin(), failing.end(), std::string(name)), 0)
            << name << " matches neither peer:\n" << text;
    }
}

}  // namespace
