// kry-kit check on broken release folders: each starts as the folder "kry-kit new" writes (which
// passes), gets one fault, and must make the check exit with 1 and print the finding that names
// the file and the fault. The real kry-kit of this build is run, as a release maker runs it.
#include "tools/rarpack/rarpack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

const std::string Kit = std::string(KRY_BINARY_DIR) + "/kry-kit";

struct KitRun {
    int         code = -1;
    std::string output;
};

KitRun RunKit(const std::string& args)
{
    KitRun r;
    // The path is quoted so a build folder with spaces still works, while args must carry their
    // own quoting; 2>&1 merges stderr into the same pipe, so output holds both streams in the
    // order the kit wrote them.
    std::FILE* p = popen(("\"" + Kit + "\" " + args + " 2>&1").c_str(), "r");
    // When the shell cannot be started, the result keeps code -1 and an empty output, which fails
    // every expectation below.
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
    // pclose waits for the process and returns its wait status, which the macros below take apart.
    int status = pclose(p);
    // A run killed by a signal gives -1 rather than a code, so a crash can never pass as the
    // refusal code 1.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    // The temporary stream writes and closes at the end of the statement, replacing any file
    // already at the path.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the line of release.ini that starts with key (or appends text when key is empty).
void SetIni(const fs::path& folder, const std::string& key, const std::string& line)
{
    std::string ini = ReadFile(folder / "release.ini"), out;
    size_t at = 0;
    bool done = false;
    while (at < ini.size()) {
        size_t end = ini.find('\n', at);
        std::string l = ini.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Only the first line whose text starts with key and goes on with a space or '=' is
        // replaced, so key "archive" does not match a longer key such as "archivename"; an empty
        // key never matches.
        if (!key.empty() && !done && l.compare(0, key.size(), key) == 0 && l.size() > key.size() &&
            (l[key.size()] == ' ' || l[key.size()] == '=')) {
            l = line;
            done = true;
        }
        out += l + "\n";
        // A last line without a newline still gets one in the rewritten file.
        at = end == std::string::npos ? ini.size() : end + 1;
    }
    // With an empty key nothing was replaced, and the line goes after the last line of the file.
    if (key.empty()) out += line + "\n";
    WriteFile(folder / "release.ini", out);
}

// A 24-bit BMP of w x h in one colour.
std::string Bmp(int w, int h, unsigned char r, unsigned char g, unsigned char b)
{
    // Each pixel row is padded to a multiple of 4 bytes: for w = 546, 546 * 3 = 1638 becomes (1638
    // + 3) & ~3 = 1640.
    const int row = (w * 3 + 3) & ~3;
    // 54 bytes of headers (the 14-byte file header and the 40-byte info header) come before the
    // pixel rows.
    std::string f(54 + (size_t)row * h, '\0');
    // put stores v in n bytes, lowest byte first, as the BMP format stores its numbers.
    auto put = [&](size_t at, uint32_t v, int n) { for (int i = 0; i < n; i++) f[at + i] = (char)(v >> (8 * i)); };
    f[0] = 'B'; f[1] = 'M';
    put(2, (uint32_t)f.size(), 4); put(10, 54, 4); put(14, 40, 4); put(18, (uint32_t)w, 4); put(22, (uint32_t)h, 4);
    put(26, 1, 2); put(28, 24, 2); put(34, (uint32_t)row * h, 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            size_t p = 54 + (size_t)y * row + (size_t)x * 3;
            // BMP keeps each pixel's bytes in blue, green, red order.
            f[p] = (char)b; f[p + 1] = (char)g; f[p + 2] = (char)r;
        }
    return f;
}

// Packs one small file into an archive in memory, encrypted with the given passphrase, and returns
// its bytes for a case to write into the folder.
std::string EncryptedArchive(const std::string& passphrase)
{
    std::string content = "a file locked by the kit check test\r\n";
    kry::PackItem item;
    item.name = "locked.txt";
    item.data = (const uint8_t*)content.data();
    item.size = content.size();
    kry::PackOptions options;
    options.passphrase = passphrase;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(kry::WriteArchiveToMemory(&bytes, {item}, options, nullptr, &error)) << error;
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(KitCheck, BrokenReleaseFoldersAreRefusedWithTheirFinding)
{
    if (!fs::exists(Kit)) GTEST_SKIP() << "this build has no kry-kit";
    // The process id keeps the folder of this run apart from others running side by side.
    const fs::path base = fs::temp_directory_path() / ("kry-kit-check-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    const fs::path fresh = base / "fresh";
    ASSERT_EQ(RunKit("new \"" + fresh.string() + "\"").code, 0);
    KitRun good = RunKit("check \"" + fresh.string() + "\"");
    // A fresh folder that fails the check would make every refusal below prove nothing, so the
    // test stops here.
    ASSERT_EQ(good.code, 0) << "the folder kry-kit new writes must pass:\n" << good.output;

    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        std::vector<std::string> finding;   // parts of one output line
    };
    const std::vector<Case> cases = {
        {"a skin of the wrong size", [](const fs::path& f) { WriteFile(f / "art/skin.bmp", Bmp(100, 100, 90, 90, 90)); },
         {"art/skin.bmp: error:", "100 x 100", "546 x 282"}},
        {"a skin that is not a bitmap", [](const fs::path& f) { WriteFile(f / "art/skin.bmp", "GIF89a..."); },
         {"art/skin.bmp: error:", "neither a BMP nor a PNG"}},
        {"a skin that leaves the labels outside", [](const fs::path& f) { WriteFile(f / "art/skin.bmp", Bmp(546, 282, 0, 115, 255)); },
         {"art/skin.bmp: error:", "all key colour"}},
        {"a glow of the wrong size", [](const fs::path& f) { WriteFile(f / "art/glow.bmp", Bmp(16, 16, 200, 200, 200)); },
         {"art/glow.bmp: error:", "16 x 16", "32 x 32"}},
        {"a module the loader refuses", [](const fs::path& f) { WriteFile(f / "tune/tune.xm", "Extended Module: but nothing after it"); },
         {"tune/tune.xm: error:", "refuses the module"}},
        {"an archive of another format", [](const fs::path& f) {
             fs::remove_all(f / "files");
             WriteFile(f / "files", std::string("PK\x03\x04", 4) + "a zip, not a RAR archive");
         }, {"files: error:", "cannot list it"}},
        {"a wrong passphrase", [](const fs::path& f) {
             WriteFile(f / "locked.rar", EncryptedArchive("rightone"));
             SetIni(f, "archive", "archive = locked.rar");
             SetIni(f, "passphrase", "passphrase = wrongone");
         }, {"locked.rar: error:", "passphrase does not open"}},
        {"encrypted entries and no passphrase", [](const fs::path& f) {
             WriteFile(f / "locked.rar", EncryptedArchive("rightone"));
             SetIni(f, "archive", "archive = locked.rar");
             SetIni(f, "passphrase", "; no passphrase");
         }, {"locked.rar: error:", "sets no passphrase"}},
        {"a missing NFO", [](const fs::path& f) { fs::remove(f / "MyRelease.nfo"); }, {"MyRelease.nfo: error:", "not found"}},
        {"an unknown key", [](const fs::path& f) { SetIni(f, "note", "colour = blue"); }, {"release.ini:10: error:", "unknown key \"colour\""}},
        {"an unknown section", [](const fs::path& f) { SetIni(f, "", "[extras]"); }, {"release.ini:", "unknown section [extras]"}},
        {"a required key missing", [](const fs::path& f) { SetIni(f, "nfo", "; no nfo"); }, {"release.ini: error:", "\"nfo\" is missing"}},
        {"a scroll text the fonts cannot draw", [](const fs::path& f) { SetIni(f, "credits", "credits = caf\xC3\xA9 society"); },
         {"release.ini: error:", "credits: character 4", "outline fonts"}},
    };
    // Each case starts from a new copy of the passing folder, so only its own fault is in it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = base / "case";
        fs::remove_all(folder);
        fs::copy(fresh, folder, fs::copy_options::recursive);
        c.damage(folder);
        KitRun r = RunKit("check \"" + folder.string() + "\"");
        EXPECT_EQ(r.code, 1) << r.output;
        bool found = false;
        size_t at = 0;
        // Looks for one output line that holds every part of the finding; parts spread over
        // several lines do not count.
        while (at < r.output.size() && !found) {
            size_t end = r.output.find('\n', at);
            std::string line = r.output.substr(at, end == std::string::npos ? std::string::npos : end - at);
            bool all = true;
            for (const std::string& part : c.finding) all = all && line.find(part) != std::string::npos;
            found = all;
            at = end == std::string::npos ? r.output.size() : end + 1;
        }
        EXPECT_TRUE(found) << "no line with the finding in:\n" << r.output;
        // In every case, not only the passphrase cases, neither passphrase may appear anywhere in
        // the output.
        EXPECT_EQ(r.output.find("rightone"), std::string::npos) << "the passphrase was printed";
        EXPECT_EQ(r.output.find("wrongone"), std::string::npos) << "the passphrase was printed";
        // A build refuses the same folder.
        if (&c == &cases.front()) {
            // Only the first case also runs a build: it must exit with 1 and leave no package in
            // the out folder.
            KitRun b = RunKit("build \"" + folder.string() + "\" -o \"" + (base / "out").string() + "\"");
            EXPECT_EQ(b.code, 1) << b.output;
            EXPECT_FALSE(fs::exists(base / "out" / "MyRelease-linux.tar.gz"));
        }
    }
    fs::remove_all(base);
}
