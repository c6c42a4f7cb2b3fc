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
// follows the tracker and the one that does not, with figures (music_peer_tests_table.txt). A missing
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

// Songs that match neither peer, each with its reason: the peer that is wrong and the figure that
// shows it, or the rule of this player that differs (song -> reason).
const std::map<std::string, std::string> EXPLAINED = {
    {"grass_near_the_house.xm",
     "only p95 misses against openmpt123 (1.78 dB; corr 0.985, worst 0.912, balance 0.028), and it is the pan "
     "law: openmpt123 plays a module saved by the tracker with the tracker's square-root law (a one-channel probe "
     "saved under the tracker's name puts the sides of panning 5 17.0 dB apart and of panning 64 4.8 dB, as "
     "sqrt((256 - p) / p) does; the PanSlideZero recording shows 17.3 dB at panning 5), this player and xmp with "
     "a linear one (34.0 and 9.5 dB). With the square-root law this player meets openmpt123 on every figure "
     "(corr 0.994, worst 0.954, p95 1.09 dB, balance 0.014). xmp is wrong about the law and further from both "
     "(openmpt123 vs xmp: worst 0.829, p95 3.05 dB)"},
    {"frozen-mainzik-2p.xm",
     "channels 13-15 slide down (2-17 in pattern 59, the third order) past the tracker's last linear period, "
     "9984, and stay "
     "there: from 5.2 s openmpt123 and this player hold the three voices still, xmp cuts them to 0. A voice "
     "held still keeps the sample value it stopped on, an inaudible DC offset the loudness curves count: over "
     "6-9 s the left side holds 1574 (openmpt123), 989 (this player), -37 (xmp), -25.3 / -28.2 / -30.5 dB in all "
     "where the sound without it is -31.8 / -32.3 / -30.5 dB. Only the windows of the first 13 s miss (worst "
     "0.847 and 0.866); with the offsets taken out (a 5 Hz high-pass on all three renders) this player meets "
     "both (openmpt123: corr 0.995, worst 0.962, p95 1.34 dB; xmp: corr 0.988, worst 0.920, p95 0.31 dB). xmp "
     "is wrong to cut the voices; where a still voice stopped is each player's resampling"},
    {"roadblas.xm",
     "everything but the length agrees with openmpt123 (corr 0.999, worst 0.986, p95 0.39 dB): pattern 58, the "
     "last order, sets F00 on row 15 and leaves rows 16-63 empty. This player takes speed 0 as one tick per row "
     "(its rule), so rows 15-63 take 49 ticks (0.98 s at tempo 125); both peers ignore F00 and play them at "
     "speed 3, 147 ticks: 98 ticks, 1.96 s longer (dlen 1.96 against xmp, 2.06 against openmpt123, whose "
     "renders end 0.10 s later on every song). Neither is the tracker's: it sets speed 0 and stalls on that "
     "row (as the players that emulate it document, e.g. the xmrs crate's FastTracker 2 profile); both are ways "
     "out, and only the ringing of row 15's notes is cut shorter"},
};

// Player test modules that must agree with a peer. Each was written against the reference tracker;
// the one peer that follows the tracker is named in the comments below.
const char* const MUST_AGREE[] = {"BidiPrecision.xm", "SetEnvPos.xm", "TremoloWaveforms.xm", "Tremor.xm",
                                  "key_off.xm"};

// The other player test modules: which peer follows the tracker, which is wrong and why, and why the
// table cannot show this player agreeing.
const std::map<std::string, std::string> TEST_MODULES_EXPLAINED = {
    {"EnvLoops.xm",
     "the right channel is the tracker's recording of the left one. openmpt123 is wrong: it goes on looping "
     "'Sustain at Loop End' after the key-off (|L-R| of its 100 ms curves p90 12.45 dB, up to 49.7). xmp is "
     "wrong at the key-offs of rows 17 and 24: it releases a tick early, sounding at -55.5 and -53.1 dB in the "
     "5.0 and 7.1 s windows where the recording and this player are silent, and stays 1.9-2.3 dB over the "
     "recording in the windows after (5.1, 5.4, 7.2 s) where this player is within 0.3 dB. Those windows and the "
     "note onsets make p95 against xmp (4.90 dB; corr 0.997, worst 0.997): the recording runs 0.53 frames a "
     "tick fast (its notes start 88, 177, 267 and 356 frames before rows 7, 14, 21 and 28), so the windows "
     "that cut an onset miss it in every player (this player 6.6-10.2 dB under it with its 128-frame start "
     "ramp, xmp 4.6-4.9 dB)"},
    {"PanSlideZero.xm",
     "channels 2-3 are the tracker's recording of channel 1. Per tick its sides are 42 dB apart on ticks 2-3 "
     "(volume-column panning slide left by 0 = hard left), 17.3 dB on ticks 10-11 (D0 then P50: panning 5) and "
     "0.2, 0.5, 0.9 dB on ticks 13-15 (P05 from 128). Channel 1 alone: openmpt123 hard left, 17.0 dB, 0.2 / "
     "0.6 / 0.9 dB; this player hard left, 34.0 dB, 0.6 / 1.3 / 1.9 dB; xmp 0 dB on ticks 2-3 (no hard left) and "
     "its Pxy slides the other way (P50 left: 0.6 / 1.3 / 2.0 dB on ticks 9-11; P05 right by as much on ticks "
     "13-15). xmp is wrong about both slides; openmpt123 follows the tracker, its square-root pan law "
     "included, which puts panning 5 17 dB "
     "apart where this player's linear law (same panning values) puts it 34 dB apart. The curves also differ "
     "where channel 1's square wave sums with its recording at a phase each player's resampling decides"},
    {"PanSustainRelease.xm",
     "right is silence: channel 2 plays channel 1's sample inverted, panned by the volume column to where the "
     "tracker holds channel 1's panning envelope (a key-off does not release a panning envelope that sat at its "
     "sustain point). This player cancels on every tick (right side silent in the held rows, -64 to -67 dB in "
     "the 10 ms after each of the six panning changes). xmp is wrong: it releases the envelope (rows 14-15 and "
     "29-31 at -12.2 dB on both sides). openmpt123 is wrong where the two pannings change together (rows 4, 5, "
     "12, 20, 21, 28): its ramps break the cancellation for 20 ms (right side -17.0 dB). Otherwise the curves "
     "are the residual of samples 1/128 apart (-48 to -54 dB), so those spikes decide corr and balance"},
    {"retrig.xm",
     "openmpt123 follows the tracker: the right side spells the restarts out with note delays, and per 78 ms "
     "tick the left side sounds on exactly the ticks the right side does in openmpt123 and in this player (576 "
     "of 576), in xmp on other ticks (209 of 576 differ). This player agrees with openmpt123 on corr 0.997, "
     "worst 0.993 and balance 0.004; p95 (2.61 dB) is openmpt123's tail: after each end of the unlooped "
     "1337-value sample it decays over 30 ms (-48, -63, -78 dB in 10 ms bins) where this player and xmp are "
     "silent, so the 100 ms windows just after a row's last restart read -51 to -70 against this "
     "player's -73.4 dB floor"},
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
