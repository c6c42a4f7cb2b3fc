// bench_install - times the whole install run (list, extract each entry in archive order, write)
// on archives made by rarpack: solid archives of 1 000 and 10 000 small files, whose times should
// grow linearly, and a ~50 MB archive of text and image-like data, next to unar extracting the
// same archive in the same run. Prints figures and ratios; never fails on speed.
//
// Usage: bench_install [--large-mb N]
//        bench_install --run ARCHIVE DEST   (one install run of ARCHIVE into DEST, nothing printed;
//                                           exit code 1 when it logged an error)
#include "install/install.h"
#include "tools/rarpack/rarpack.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Text-like bytes: words from a small vocabulary, so the LZ stage has something to find.
static std::string TextBytes(size_t size, uint32_t seed)
{
    static const char* words[] = {"pixel ", "artpack ", "release ", "KRY ", "ruvodir ", "greetings ",
                                  "palette ", "logo ", "font ", "sketch ", "\r\n", "the ", "and "};
    std::string s;
    s.reserve(size);
    uint32_t x = seed * 2654435761u + 1;
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) % 13];
    }
    s.resize(size);
    return s;
}

// Image-like bytes: smooth gradients with a little noise, like uncompressed artwork.
static std::string ImageBytes(size_t size, uint32_t seed)
{
    std::string s(size, 0);
    uint32_t x = seed + 7;
    for (size_t i = 0; i < size; i++) {
        x = x * 1664525u + 1013904223u;
        s[i] = (char)(((i % 1920) / 8 + (i / 1920) / 4 + ((x >> 28) & 3)) & 0xFF);
    }
    return s;
}

static fs::path MakeTemp(const char* tag)
{
    std::string pattern = std::string("/tmp/kry-bench-") + tag + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    return fs::path(mkdtemp(buf.data()));
}

static bool Pack(const fs::path& archive, const std::vector<std::string>& names, const std::vector<std::string>& data,
                 bool solid, int level)
{
    std::vector<kry::PackItem> items;
    for (size_t i = 0; i < names.size(); i++) {
        kry::PackItem item;
        item.name = names[i];
        item.data = (const uint8_t*)data[i].data();
        item.size = data[i].size();
        items.push_back(item);
    }
    kry::PackOptions options;
    options.level = level;
    options.solid = solid;
    options.fixedTime = true;
    std::string error;
    if (!kry::WriteArchive(archive.string(), items, options, nullptr, &error)) {
        std::fprintf(stderr, "rarpack failed: %s\n", error.c_str());
        return false;
    }
    return true;
}

static double TimeInstall(const fs::path& archive, const fs::path& dest, size_t* errors)
{
    InstallLog.clear();
    auto start = std::chrono::steady_clock::now();
    RunInstallFrom(archive.c_str(), dest.c_str());
    double s = Seconds(start);
    *errors = 0;
    for (size_t at = 0; (at = InstallLog.find("Error", at)) != std::string::npos; at++) (*errors)++;
    return s;
}

int main(int argc, char** argv)
{
    // One install run as a whole process, for benchmarks that time processes side by side.
    if (argc == 4 && std::strcmp(argv[1], "--run") == 0) {
        size_t errors = 0;
        TimeInstall(argv[2], argv[3], &errors);
        return errors == 0 ? 0 : 1;
    }
    size_t largeMb = 50;
    for (int i = 1; i + 1 < argc; i++)
        if (std::strcmp(argv[i], "--large-mb") == 0) largeMb = (size_t)std::atoi(argv[i + 1]);

    std::printf("Whole install (list + extract in archive order + write), solid rarpack archives:\n");
    std::printf("%10s %12s %12s %14s %8s\n", "files", "archive MB", "install s", "us per file", "errors");
    double perFileFirst = 0;
    for (int count : {1000, 10000}) {
        fs::path dir = MakeTemp("small");
        std::vector<std::string> names, data;
        for (int i = 0; i < count; i++) {
            char name[64];
            std::snprintf(name, sizeof name, "pics\\set%02d\\file%05d.txt", i % 50, i);
            names.push_back(name);
            data.push_back(TextBytes(200 + (size_t)(i * 37) % 1800, (uint32_t)i));
        }
        fs::path archive = dir / "solid.rar";
        if (!Pack(archive, names, data, true, 3)) return 1;
        fs::create_directory(dir / "dest");
        size_t errors = 0;
        double s = TimeInstall(archive, dir / "dest", &errors);
        double perFile = s * 1e6 / count;
        if (perFileFirst == 0) perFileFirst = perFile;
        std::printf("%10d %12.2f %12.3f %14.1f %8zu\n", count, (double)fs::file_size(archive) / 1e6, s, perFile, errors);
        fs::remove_all(dir);
    }

    std::printf("\nLarge archive (~%zu MB of text and image-like data, RAR 2.0 -m3, not solid):\n", largeMb);
    fs::path dir = MakeTemp("large");
    std::vector<std::string> names, data;
    size_t total = 0;
    for (int i = 0; total < largeMb * 1000000; i++) {
        bool image = i % 2 == 0;
        size_t size = image ? 3000000 : 1000000;
        char name[64];
        std::snprintf(name, sizeof name, image ? "art\\image%03d.bmp" : "text\\notes%03d.txt", i);
        names.push_back(name);
        data.push_back(image ? ImageBytes(size, (uint32_t)i) : TextBytes(size, (uint32_t)i));
        total += size;
    }
    fs::path archive = dir / "large.rar";
    if (!Pack(archive, names, data, false, 3)) return 1;
    data.clear();
    fs::create_directory(dir / "dest");
    size_t errors = 0;
    double ours = TimeInstall(archive, dir / "dest", &errors);

    double unar = -1;
    if (std::system("command -v unar >/dev/null 2>&1") == 0) {
        fs::create_directory(dir / "unar");
        std::string cmd = "unar -q -f -o '" + (dir / "unar").string() + "' '" + archive.string() + "' >/dev/null 2>&1";
        auto start = std::chrono::steady_clock::now();
        int rc = std::system(cmd.c_str());
        unar = Seconds(start);
        if (rc != 0) unar = -1;
    }
    std::printf("  archive %.1f MB, output %.1f MB, errors %zu\n", (double)fs::file_size(archive) / 1e6,
                (double)total / 1e6, errors);
    std::printf("  kry install: %.3f s (%.1f MB/s of output)\n", ours, (double)total / 1e6 / ours);
    if (unar > 0)
        std::printf("  unar:        %.3f s (%.1f MB/s of output)   ratio unar/kry = %.2f\n", unar,
                    (double)total / 1e6 / unar, unar / ours);
    else
        std::printf("  unar:        not available\n");
    fs::remove_all(dir);
    return 0;
}
