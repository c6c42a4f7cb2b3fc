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
// (MUST_AGREE); the others are explained in TEST_MODULES_EXPLAINED, each naming the peer that
// follows the tracker (music_peer_tests_table.txt). A missing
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
     "only p95 misses (1.76 dB against openmpt123; corr 0.986, worst 0.912, balance 0.029), and the peers "
     "disagree with each other more (p95 3.05 dB, worst 0.829), so neither is shown wrong: the worst windows "
     "(22-41 s) differ by less than the peers differ from each other"},
    {"frozen-mainzik-2p.xm",
     "only the worst 10-second windows (those starting in the first 7 s) miss, and there the peers disagree with "
     "each other more "
     "(openmpt123 vs xmp 0.674; ours vs openmpt123 0.824): unison voices (channels 12 and 13 hold the same note "
     "of the same instrument) sum according to their relative phase, which each player's resampling decides. "
     "Not the tick length: at tempo 182 both peers start a row every 605 frames, as this player does (a tiny "
     "module of one note a tick shows it), and carrying the 0.77-frame fraction made the song worse against both"},
    {"roadblas.xm",
     "everything but the length agrees with openmpt123 (corr 0.999, worst 0.986, p95 0.39 dB): the last pattern "
     "(58) sets speed 0 with F00 on row 15, which this player takes as one tick per row (its own rule) where both "
     "peers ignore it and play the remaining 48 rows at speed 3, so their pass is 2 s longer"},
};

// Player test modules that must agree with a peer. Each was written against the reference tracker;
// the one peer that follows the tracker is named in the comments below.
const char* const MUST_AGREE[] = {"SetEnvPos.xm", "TremoloWaveforms.xm", "Tremor.xm", "key_off.xm"};

// The other player test modules: which peer follows the tracker, and why the table cannot show
// this player agreeing with it.
const std::map<std::string, std::string> TEST_MODULES_EXPLAINED = {
    {"BidiPrecision.xm",
     "right is a steady tone (a 56-value ping-pong loop against the same loop written out forward and "
     "inverted, 'Shouldn't phase!'); no peer is wrong about the loop: this player and openmpt123 hold the "
     "residual (the two samples differ by 256 in every value) steady at -41.6 and -41.0 dB, xmp at -54 dB. "
     "The curves are flat, so their correlation is noise (worst 1.000, p95 0.00 dB against both)"},
    {"EnvLoops.xm",
     "xmp follows the tracker: the right channel is the tracker's recording of the left one (xmp |L-R| p90 "
     "2.35 dB); openmpt123 is wrong, it goes on looping 'Sustain at Loop End' after the key-off (|L-R| up to "
     "72 dB). This player follows the recording closer than xmp (|L-R| p90 1.2 dB) and misses xmp only on p95 "
     "(4.9 dB, corr 0.997, worst 0.997), in the last ticks of each fade-out, where xmp misses the recording too"},
    {"PanSlideZero.xm",
     "openmpt123 follows the tracker: channels 2-3 carry the tracker's recording of channel 1, whose right side "
     "falls silent on ticks 1-3 of row 0 (volume-column panning slide left by 0 = hard left) and to -17 dB "
     "in row 2; xmp is wrong, it leaves the panning. This player pans as openmpt123 does (right side -45 dB "
     "there); the loudness differs where channel 1's square wave sums with its recording at a phase each "
     "player's resampling decides"},
    {"PanSustainRelease.xm",
     "right is silence: channel 2 plays channel 1's sample inverted, panned by the volume column to where the "
     "tracker holds channel 1's panning envelope (a key-off does not release a panning envelope that sat at its "
     "sustain point). openmpt123 and this player cancel to the samples' own residual (they differ by 1/128, "
     "-48 dB); xmp is wrong, it releases the envelope (-6 dB on one side). Near-silent curves correlate as noise"},
    {"retrig.xm",
     "openmpt123 follows the tracker (the right side carries the tracker's recording: openmpt123's sides agree, "
     "|L-R| median 0.46 dB); xmp is wrong (|L-R| median 48 dB: it restarts on other ticks). This player agrees "
     "with openmpt123 on corr 0.986, worst 0.932 and balance, and follows the recording as closely (|L-R| "
     "median 0.34 dB); p95 (8.8 dB) is taken in the near-silent tails between the restarts (-90 against "
     "-75 dB), where the floors of the two renders differ"},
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
    EXPECT_TRUE(failing.empty()) << "test modules that match neither peer and are not explained:\n" << text;
}

}  // namespace
