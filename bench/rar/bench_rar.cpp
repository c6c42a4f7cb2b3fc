// bench_rar - throughput of the RAR kit next to unar and libunarr, and the cost of extracting
// every entry of a solid archive in archive order. Prints figures and ratios; never fails on speed.
//
// 1. The largest fixtures of the shared corpus (the largest file, and the largest compressed one).
// 2. A ~50 MB archive of mixed text and images made by rarpack (-m3), built once into the build
//    tree (bench-rar-data/) from generated files.
// 3. Solid archives (rarpack -s -m3) of 1 000 and 10 000 small text files: the kit's time to list
//    and extract every entry by name in archive order (one pass thanks to the kept session), the
//    same with the session dropped before every entry (what re-opening and re-unpacking the solid
//    group for each entry costs), and the peers' one-pass times.
//
// "kit" and "libunarr" figures are in memory; "unar" and "rarx" are whole processes that write the
// files to disk, so they include start-up and writing. MB = 10^6 bytes of unpacked output.
// Single-threaded, one kit session per pass; allocates the extracted blocks and the generated data set.
#include "install/rar/rar.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#if KRY_HAVE_UNARR
#include <unarr.h>
#endif

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// CPU seconds used so far by this process, or by its finished children.
double CpuSeconds(bool children)
{
    struct rusage u;
    getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &u);
    return (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Per-run cost: wall-clock seconds and CPU seconds. The machine may be shared, so the CPU figure
// is the fairer comparison; both are printed.
struct Cost {
    double wall = -1;
    double cpu = -1;
};

// Runs fn repeatedly for at least minSeconds of wall time (and at least once). `children` counts
// the CPU time of the child processes fn runs instead of this process's own.
Cost Measure(const std::function<void()>& fn, double minSeconds, bool children = false)
{
    int runs = 0;
    double cpu0 = CpuSeconds(children);
    Clock::time_point start = Clock::now();
    double elapsed = 0;
    do {
        fn();
        runs++;
        elapsed = Seconds(start, Clock::now());
    } while (elapsed < minSeconds);
    return Cost{elapsed / runs, (CpuSeconds(children) - cpu0) / runs};
}

// libunarr reports every skipped directory on stderr; keep its chatter out of the figures.
struct QuietStderr {
    int saved;
    QuietStderr()
    {
        std::fflush(stderr);
        saved = dup(2);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
    }
    ~QuietStderr()
    {
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }
};

std::string Quote(const std::string& s) { return "'" + s + "'"; }

bool Run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

struct PassResult {
    uint64_t bytes = 0;
    int entries = 0;
    int failed = 0;
};

// The install run's pattern: list, then ExtractEntry by name for each entry in archive order.
PassResult KitPass(const std::string& archive, const char* passphrase, bool dropSessionEachEntry = false,
                   int limit = -1)
{
    PassResult r;
    ArchiveSession kit;
    ArchiveEntry* head = nullptr;
    ListArchive(&kit, archive.c_str(), &head);
    for (ArchiveEntry* e = head; e && r.entries + r.failed != limit; e = e->next) {
        if (EntryIsDirectory(e))
            continue;
        if (dropSessionEachEntry)
            CloseArchiveSession(&kit);
        unsigned char* data = nullptr;
        uint32_t size = 0;
        if (ExtractEntry(&kit, &data, &size, e->name, archive.c_str(), passphrase)) {
            r.bytes += size;
            r.entries++;
            std::free(data);
        } else {
            r.failed++;
        }
    }
    FreeArchiveList(&kit, head);
    return r;
}

PassResult UnarrPass(const std::string& archive)
{
    PassResult r;
#if KRY_HAVE_UNARR
    QuietStderr quiet;
    ar_stream* stream = ar_open_file(archive.c_str());
    if (!stream) {
        r.failed = 1;
        return r;
    }
    ar_archive* ar = ar_open_rar_archive(stream);
    if (!ar) {
        ar_close(stream);
        r.failed = 1;
        return r;
    }
    std::vector<unsigned char> buffer;
    while (ar_parse_entry(ar)) {
        size_t size = ar_entry_get_size(ar);
        buffer.resize(size ? size : 1);
        if (ar_entry_uncompress(ar, buffer.data(), size)) {
            r.bytes += size;
            r.entries++;
        } else {
            r.failed++;
        }
    }
    ar_close_archive(ar);
    ar_close(stream);
#else
    (void)archive;
    r.failed = -1;
#endif
    return r;
}

Cost UnarCost(const std::string& archive, const char* passphrase, const fs::path& out, double minSeconds)
{
    std::string cmd = "unar -q -f -D -o " + Quote(out.string()) + (passphrase ? std::string(" -p ") + passphrase : "") +
                      " " + Quote(archive);
    bool ok = true;
    Cost c = Measure([&] {
        fs::remove_all(out);
        ok = Run(cmd) && ok;
    }, minSeconds, true);
    return ok ? c : Cost{};
}

Cost RarxCost(const std::string& archive, const char* passphrase, const fs::path& out, double minSeconds)
{
    std::string cmd = std::string(KRY_RARX) + " x" + (passphrase ? std::string(" -p ") + passphrase : "") + " " +
                      Quote(archive) + " " + Quote(out.string());
    bool ok = true;
    Cost c = Measure([&] {
        fs::remove_all(out);
        ok = Run(cmd) && ok;
    }, minSeconds, true);
    return ok ? c : Cost{};
}

void PrintRate(const char* who, uint64_t bytes, Cost c, Cost kit)
{
    if (c.wall <= 0) {
        std::printf("  %-32s unavailable or failed\n", who);
        return;
    }
    std::printf("  %-32s %9.1f ms %7.1f MB/s | CPU %9.1f ms %7.1f MB/s", who, c.wall * 1e3, bytes / c.wall / 1e6,
                c.cpu * 1e3, c.cpu > 0 ? bytes / c.cpu / 1e6 : 0.0);
    if (kit.cpu > 0 && c.cpu > 0)
        std::printf(" | ours %.2fx as fast (wall %.2fx)", c.cpu / kit.cpu, c.wall / kit.wall);
    std::printf("\n");
}

// Throughput table for one archive.
void CompareOn(const std::string& label, const std::string& archive, const char* passphrase, double minSeconds)
{
    fs::path out = fs::path(KRY_BINARY_DIR) / "bench-rar-out";
    PassResult kit = KitPass(archive, passphrase);
    std::printf("%s: %s\n  %d entries, %.2f MB unpacked, %.2f MB packed%s\n", label.c_str(), archive.c_str(),
                kit.entries, kit.bytes / 1e6, (double)fs::file_size(archive) / 1e6,
                kit.failed ? "  (SOME ENTRIES FAILED)" : "");
    Cost kitC = Measure([&] { KitPass(archive, passphrase); }, minSeconds);
    PrintRate("kit (in memory)", kit.bytes, kitC, Cost{});
    PassResult u = UnarrPass(archive);
    Cost unarrC = u.failed ? Cost{} : Measure([&] { UnarrPass(archive); }, minSeconds);
    PrintRate("libunarr (in memory)", u.bytes, unarrC, kitC);
    Cost rarxC = RarxCost(archive, passphrase, out, minSeconds);
    Cost unarC = UnarCost(archive, passphrase, out, minSeconds);
    PrintRate("rarx x (process, writes files)", kit.bytes, rarxC, Cost{});
    PrintRate("unar (process, writes files)", kit.bytes, unarC, rarxC);
    fs::remove_all(out);
}

//-----------------------------------------------------------------------------
// Generated data
//-----------------------------------------------------------------------------

struct Lcg {
    uint32_t s;
    uint32_t Next()
    {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
};

std::string TextOf(size_t bytes, uint32_t seed)
{
    static const char* words[] = {
        "the",   "artpack", "release", "of",      "pixel", "and",     "music",   "by",      "crew",   "with",
        "greetings", "to",  "all",     "friends", "demo",  "scene",   "colour",  "palette", "logo",   "ansi",
        "ascii", "font",    "tracker", "module",  "sample", "pattern", "install", "folder",  "archive", "file",
        "a",     "in",      "on",      "for",     "from",  "new",     "old",     "best",    "night",  "party"};
    Lcg r{seed};
    std::string s;
    size_t line = 0;
    while (s.size() < bytes) {
        const char* w = words[r.Next() % (sizeof words / sizeof words[0])];
        s += w;
        line += std::strlen(w) + 1;
        if (r.Next() % 13 == 0) {
            s += ".";
        }
        if (line > 64) {
            s += "\r\n";
            line = 0;
        } else {
            s += " ";
        }
    }
    s.resize(bytes);
    return s;
}

void WriteFile(const fs::path& p, const void* data, size_t size)
{
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(static_cast<const char*>(data), (std::streamsize)size);
}

// A 24-bit bitmap with gradients, circles and a little noise: compressible the way artwork is.
void WriteImage(const fs::path& p, int w, int h, uint32_t seed)
{
    Lcg r{seed};
    int rowBytes = (w * 3 + 3) & ~3;
    std::vector<uint8_t> b(54 + (size_t)rowBytes * h, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, (uint32_t)b.size());
    put32(10, 54);
    put32(14, 40);
    put32(18, (uint32_t)w);
    put32(22, (uint32_t)h);
    b[26] = 1;
    b[28] = 24;
    int cx = (int)(r.Next() % (uint32_t)w), cy = (int)(r.Next() % (uint32_t)h), rad = 50 + (int)(r.Next() % 200);
    for (int y = 0; y < h; y++) {
        uint8_t* row = &b[54 + (size_t)y * rowBytes];
        for (int x = 0; x < w; x++) {
            int dx = x - cx, dy = y - cy;
            bool inside = dx * dx + dy * dy < rad * rad;
            int noise = (int)(r.Next() % 5);
            row[3 * x] = (uint8_t)((x * 255 / w + noise) & 0xFF);
            row[3 * x + 1] = (uint8_t)(inside ? 200 : (y * 255 / h));
            row[3 * x + 2] = (uint8_t)(((x / 32 + y / 32) & 1) ? 96 + noise : 160);
        }
    }
    WriteFile(p, b.data(), b.size());
}

// Makes an archive once (kept in the build tree for later runs). False when rarpack is missing.
bool MakeArchive(const std::string& rarpack, const fs::path& archive, const fs::path& tree,
                 const std::function<void(const fs::path&)>& fill, const char* options)
{
    if (fs::exists(archive))
        return true;
    if (rarpack.empty())
        return false;
    fs::remove_all(tree);
    fill(tree);
    Clock::time_point t0 = Clock::now();
    bool ok = Run(Quote(rarpack) + " -q -t 20260101 " + options + " " + Quote(archive.string()) + " " + Quote(tree.string()));
    std::printf("(made %s with rarpack %s in %.1f s)\n", archive.filename().c_str(), options, Seconds(t0, Clock::now()));
    fs::remove_all(tree);
    if (!ok)
        fs::remove(archive);
    return ok;
}

void FillMixed(const fs::path& dir)
{
    for (int i = 0; i < 40; i++) {
        std::string t = TextOf(600000, 100 + (uint32_t)i);
        WriteFile(dir / "text" / ("chapter" + std::to_string(i) + ".nfo"), t.data(), t.size());
    }
    for (int i = 0; i < 10; i++)
        WriteImage(dir / "pics" / ("pic" + std::to_string(i) + ".bmp"), 1024, 768, 7 + (uint32_t)i);
    std::vector<uint8_t> noise(2000000);
    Lcg r{99};
    for (uint8_t& x : noise)
        x = (uint8_t)r.Next();
    WriteFile(dir / "pics" / "photo.jpg", noise.data(), noise.size());
}

void FillSmall(const fs::path& dir, int count)
{
    Lcg r{(uint32_t)count};
    for (int i = 0; i < count; i++) {
        std::string t = TextOf(300 + r.Next() % 1200, (uint32_t)i);
        char name[64];
        std::snprintf(name, sizeof name, "d%03d/f%05d.txt", i / 100, i);
        WriteFile(dir / name, t.data(), t.size());
    }
}

std::string FindRarpack()
{
    for (const char* p : {KRY_RARPACK, KRY_RARPACK_FALLBACK})
        if (fs::exists(p))
            return p;
    return "";
}

} // namespace

int main()
{
    Clock::time_point begin = Clock::now();
    const fs::path fixtures = fs::path(KRY_FIXTURES_DIR) / "rar";
    const fs::path data = fs::path(KRY_BINARY_DIR) / "bench-rar-data";
    fs::create_directories(data);
    std::string rarpack = FindRarpack();

    std::printf("RAR kit benchmark (kit and libunarr in memory; unar and rarx are processes writing files)\n\n");

    // 1. Fixtures.
    std::string largest, largestCompressed;
    uintmax_t largestSize = 0, largestCompressedSize = 0;
    for (const char* folder : {"rar2", "rar2-stored-by-rar3"}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fixtures / folder, ec)) {
            if (e.path().extension() != ".rar")
                continue;
            uintmax_t size = e.file_size();
            if (size > largestSize) {
                largestSize = size;
                largest = e.path().string();
            }
            if (folder == std::string("rar2") && size > largestCompressedSize) {
                largestCompressedSize = size;
                largestCompressed = e.path().string();
            }
        }
    }
    if (largest.empty()) {
        std::printf("fixture corpus not found at %s: skipping the fixture figures\n\n", fixtures.c_str());
    } else {
        CompareOn("Largest fixture", largest, nullptr, 0.5);
        std::printf("\n");
        CompareOn("Largest RAR 2.x-compressed fixture (LZ and audio entries)", largestCompressed, nullptr, 0.5);
        std::printf("\n");
    }

    // 2. Mixed ~50 MB archive.
    fs::path mixed = data / "mixed-m3.rar";
    if (MakeArchive(rarpack, mixed, data / "mixed-tree", FillMixed, "-m3")) {
        CompareOn("Mixed text and images, rarpack -m3", mixed.string(), nullptr, 1.0);
        std::printf("\n");
    } else {
        std::printf("rarpack not found (looked for %s): skipping the 50 MB archive and the solid sets\n", KRY_RARPACK);
        return 0;
    }

    // 3. Solid archives of small files.
    std::printf("Solid archives of small files (rarpack -s -m3): every entry in archive order\n");
    double perEntry1000 = 0;
    for (int count : {1000, 10000}) {
        fs::path archive = data / ("solid-" + std::to_string(count) + ".rar");
        if (!MakeArchive(rarpack, archive, data / "small-tree", [count](const fs::path& d) { FillSmall(d, count); },
                         "-s -m3"))
            continue;
        std::string a = archive.string();
        PassResult r = KitPass(a, nullptr);
        Cost kitC = Measure([&] { KitPass(a, nullptr); }, 0.5);
        double perEntry = kitC.cpu / r.entries * 1e6;
        std::printf("  %5d files, %.2f MB%s\n", count, r.bytes / 1e6, r.failed ? "  SOME FAILED" : "");
        PrintRate("kit: list + ExtractEntry each", r.bytes, kitC, Cost{});
        std::printf("  %-32s %.1f us CPU per entry\n", "", perEntry);
        if (count == 1000) {
            // Dropping the session before each entry is what re-opening the archive for every call
            // costs: each entry re-scans the headers and re-unpacks its solid group from the start.
            // Quadratic, so only the first 300 entries are timed, against the kept session on the same.
            perEntry1000 = perEntry;
            const int n = 300;
            PassResult part = KitPass(a, nullptr, false, n);
            Cost kept = Measure([&] { KitPass(a, nullptr, false, n); }, 0.3);
            Cost restart = Measure([&] { KitPass(a, nullptr, true, n); }, 0.0);
            std::printf("  first %d entries only:\n", n);
            PrintRate("  kit, kept session", part.bytes, kept, Cost{});
            PrintRate("  kit, session dropped each entry", part.bytes, restart, Cost{});
            std::printf("  %-32s the kept session saves %.0fx CPU already at %d entries; the gap grows with n\n", "",
                        restart.cpu / kept.cpu, n);
        } else if (perEntry1000 > 0) {
            std::printf("  %-32s CPU per entry at 10 000 files / at 1 000: %.2f (1.00 = linear growth)\n", "",
                        perEntry / perEntry1000);
        }
        PassResult u = UnarrPass(a);
        Cost unarrC = u.failed ? Cost{} : Measure([&] { UnarrPass(a); }, 0.5);
        PrintRate("libunarr (in memory, one pass)", r.bytes, unarrC, kitC);
        fs::path out = fs::path(KRY_BINARY_DIR) / "bench-rar-out";
        Cost rarxC = RarxCost(a, nullptr, out, 0.0);
        Cost unarC = UnarCost(a, nullptr, out, 0.0);
        PrintRate("rarx x (process, writes files)", r.bytes, rarxC, Cost{});
        PrintRate("unar (process, writes files)", r.bytes, unarC, rarxC);
        fs::remove_all(out);
    }
    std::printf("\nbench_rar took %.1f s\n", Seconds(begin, Clock::now()));
    return 0;
}
