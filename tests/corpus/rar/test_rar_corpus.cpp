// The RAR kit on the shared fixture corpus (read in place from KRY_FIXTURES_DIR/rar): genuine RAR
// 2.x archives extract to the SHA-256 lists in expected/, in archive order and in reverse order;
// a wrong passphrase fails; abnormal, RAR 1.5 and newer-format archives fail cleanly; truncated
// and bit-flipped copies of every archive never crash or hang.
#include "install/rar/rar.h"
#include "sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the RAR kit over fixture archives read in place, and each test first skips when the rar2
// folder is absent. Archives lists one folder's .rar and .cbr files in sorted order, and
// ExpectedTree reads an archive's hash list. ExtractAll lists an archive through one
// ArchiveSession, then extracts each non-directory entry by name into a Result of hashes,
// directory names, link targets and failure messages. The tests compare Results with the expected
// lists or with failure counts. For damaged copies written to the build tree, they require only
// that each extraction either succeeds or returns null data with a non-empty error.
const fs::path Root = fs::path(KRY_FIXTURES_DIR) / "rar";

// GTEST_SKIP returns from the test body, so this must come before any other work; it checks only
// for rar2, not for the other folders.
#define REQUIRE_CORPUS()                                                                           \
    if (!fs::is_directory(Root / "rar2"))                                                          \
    GTEST_SKIP() << "RAR fixture corpus not found at " << Root.string() << " (tests skipped)"

std::vector<fs::path> Archives(const char* folder)
{
    std::vector<fs::path> out;
    std::error_code ec;
    // With the error_code overload a missing folder gives an empty list instead of an exception;
    // the size assertion in the rar2 test catches that case.
    for (const auto& e : fs::directory_iterator(Root / folder, ec)) {
        std::string ext = e.path().extension().string();
        if (ext == ".rar" || ext == ".cbr")
            out.push_back(e.path());
    }
    // directory_iterator order is unspecified, so sorting keeps runs and the damaged-copy
    // numbering the same from one run to the next.
    std::sort(out.begin(), out.end());
    return out;
}

// expected/<archive>.sha256: "hash  relative/path" lines.
std::map<std::string, std::string> ExpectedTree(const fs::path& archive)
{
    std::map<std::string, std::string> tree;
    std::ifstream in(Root / "expected" / (archive.filename().string() + ".sha256"));
    std::string line;
    while (std::getline(in, line)) {
        // A line is 64 hex digits, two spaces, then the path, so the path starts at 66; for
        // example a line of 64 digits followed by "  dir/a.txt" maps "dir/a.txt" to the digits.
        // Shorter lines are skipped, and a missing list file leaves the map empty.
        if (line.size() > 66)
            tree[line.substr(66)] = line.substr(0, 64);
    }
    return tree;
}

// Entry names may carry backslashes; the expected lists and directory sets use "/".
std::string Slashes(std::string s)
{
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// Mode type field (mask 0170000) equal to 0120000 is the POSIX symbolic-link type, checked only
// for entries whose hostOs is 3; such an entry's data is kept as the target text, not hashed.
bool IsSymlink(const ArchiveEntry* e) { return e->hostOs == 3 && (e->attributes & 0170000) == 0120000; }

struct Result {
    std::map<std::string, std::string> files;  // path with "/" -> sha256 of the data
    std::set<std::string> dirs;
    std::map<std::string, std::string> links;  // symbolic-link entries: path -> target text
    std::vector<std::string> failures;         // "name: reason"
    // The count ListArchive returned; tests compare failure counts against it.
    int listed = 0;
};

// Lists and extracts every entry by name, the way the install run does, in the given order.
Result ExtractAll(const fs::path& archive, const char* passphrase, bool reverse = false)
{
    Result r;
    ArchiveSession kit;
    ArchiveEntry* head = nullptr;
    // ListArchive builds a linked list at head and returns its length; extraction then goes by
    // entry name and path, not through the list.
    r.listed = ListArchive(&kit, archive.string().c_str(), &head);
    std::vector<ArchiveEntry*> entries;
    for (ArchiveEntry* e = head; e; e = e->next)
        entries.push_back(e);
    // Reversed order checks that each entry extracts correctly even when the entries before it
    // have not been read first in this session.
    if (reverse)
        std::reverse(entries.begin(), entries.end());
    for (ArchiveEntry* e : entries) {
        if (EntryIsDirectory(e)) {
            r.dirs.insert(Slashes(e->name));
            continue;
        }
        unsigned char* data = nullptr;
        uint32_t size = 0;
        // A failed entry is recorded with the session's last error and contributes no hash, so the
        // expected-tree comparison also fails for it.
        if (!ExtractEntry(&kit, &data, &size, e->name, archive.string().c_str(), passphrase)) {
            r.failures.push_back(std::string(e->name) + ": " + ArchiveLastError(&kit));
            continue;
        }
        if (IsSymlink(e))
            r.links[Slashes(e->name)] = std::string(reinterpret_cast<char*>(data), size);
        else
            r.files[Slashes(e->name)] = corpus::Sha256Hex(data, size);
        // The kit's buffer is released with std::free once it is hashed or copied.
        std::free(data);
    }
    // Names in the entries are no longer used after this point.
    FreeArchiveList(&kit, head);
    return r;
}

std::string Joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& x : v)
        s += x + "\n";
    return s;
}

} // namespace

TEST(RarCorpus, Rar2ArchivesExtractToTheirExpectedTrees)
{
    REQUIRE_CORPUS();
    std::map<std::string, std::set<std::string>> dirs = {
        {"sharpcompress-Rar2.rar", {"exe", "jpg"}},
        {"sharpcompress-Rar.none.rar", {"Empty", "exe", "jpg"}},
        {"libarchive-test_read_format_rar.rar", {"testdir", "testemptydir"}},
        {"libarchive-test_read_format_rar_windows.rar", {"testdir", "testemptydir"}},
    };
    std::vector<fs::path> all = Archives("rar2");
    for (const fs::path& p : Archives("rar2-stored-by-rar3"))
        all.push_back(p);
    // A missing folder would otherwise pass with zero archives; at least 13 must be found.
    ASSERT_GE(all.size(), 13u);
    for (const fs::path& archive : all) {
        std::string name = archive.filename().string();
        std::map<std::string, std::string> expected = ExpectedTree(archive);
        ASSERT_FALSE(expected.empty()) << name;
        for (bool reverse : {false, true}) {
            // The same passphrase is given to every archive, encrypted or not.
            Result r = ExtractAll(archive, "password", reverse);
            EXPECT_GT(r.listed, 0) << name;
            EXPECT_TRUE(r.failures.empty()) << name << ":\n" << Joined(r.failures);
            EXPECT_EQ(r.files, expected) << name << (reverse ? " (reverse order)" : "");
            // operator[] inserts an empty set for archives not in the table, so those must list no
            // directory entries.
            EXPECT_EQ(r.dirs, dirs[name]) << name;
            if (name == "libarchive-test_read_format_rar.rar")
                EXPECT_EQ(r.links, (std::map<std::string, std::string>{{"testlink", "test.txt"}}));
            else
                EXPECT_TRUE(r.links.empty()) << name;
        }
    }
    // The etalon is an oracle of its own for the zxtune archives, audio entry included.
    std::ifstream in(Root / "rar2" / "zxtune-etalon.bin", std::ios::binary);
    // The etalon file is read whole and hashed for comparison with the extracted pMM.bin.
    std::vector<unsigned char> etalon((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Result r = ExtractAll(Root / "rar2" / "zxtune-test_v2.rar", nullptr);
    EXPECT_EQ(r.files["pMM.bin"], corpus::Sha256Hex(etalon.data(), etalon.size()));
}

TEST(RarCorpus, WrongPassphraseFails)
{
    REQUIRE_CORPUS();
    for (const char* file : {"junrar-rar20-password-compressed.rar", "junrar-rar20-password-stored.rar"}) {
        fs::path archive = Root / "rar2" / file;
        // The prefix and trailing-space variants check that the whole passphrase must match; the
        // null pointer checks that no passphrase is handled as a failure too.
        for (const char* wrong : {"wrong", "", "passwor", "password ", static_cast<const char*>(nullptr)}) {
            Result r = ExtractAll(archive, wrong);
            EXPECT_EQ(r.failures.size(), 1u) << file << " with " << (wrong ? wrong : "(null)");
            EXPECT_TRUE(r.files.empty());
        }
        EXPECT_TRUE(ExtractAll(archive, "password").failures.empty()) << file;
    }
}

TEST(RarCorpus, AbnormalArchivesFailCleanly)
{
    REQUIRE_CORPUS();
    for (const char* file : {"junrar-void-dist-v20.rar", "junrar-v20-solid-negative-backref.rar"}) {
        Result r = ExtractAll(Root / "abnormal" / file, nullptr);
        EXPECT_GT(r.listed, 0) << file;
        EXPECT_TRUE(r.files.empty()) << file;
        // Every listed entry must fail, so no entry can be silently skipped.
        EXPECT_EQ((int)r.failures.size(), r.listed) << file;
    }
    // A file header whose check value is off: listed and marked; its data are intact.
    fs::path bad = Root / "abnormal" / "junrar-bad-header-crc.rar";
    ArchiveSession kit;
    ArchiveEntry* head = nullptr;
    // Asserting exactly one entry guarantees head is non-null before it is read.
    ASSERT_EQ(ListArchive(&kit, bad.string().c_str(), &head), 1);
    EXPECT_FALSE(head->headerCrcOk);
    FreeArchiveList(&kit, head);
    Result r = ExtractAll(bad, nullptr);
    // The header check value being off does not stop extraction: the data still match the expected
    // hashes.
    EXPECT_EQ(r.files, ExpectedTree(bad));
}

TEST(RarCorpus, OlderAndNewerFormatsAreRefusedCleanly)
{
    REQUIRE_CORPUS();
    // RAR 1.5: packed entries and the RAR 1.5 cipher are refused; a plain stored entry is just
    // bytes and comes out (with its CRC checked).
    for (const fs::path& archive : Archives("rar15")) {
        std::string name = archive.filename().string();
        Result r = ExtractAll(archive, "password");
        EXPECT_GT(r.listed, 0) << name;
        for (const std::string& f : r.failures)
            EXPECT_NE(f.find("not supported"), std::string::npos) << f;
        std::map<std::string, std::string> expected = ExpectedTree(archive);
        for (const auto& [path, hash] : r.files)
            EXPECT_EQ(expected[path], hash) << name << " " << path;
    }
    EXPECT_EQ(ExtractAll(Root / "rar15" / "rarfile-rar15-comment.rar", nullptr).files.size(), 1u);
    EXPECT_EQ(ExtractAll(Root / "rar15" / "sharpcompress-Rar15.rar", nullptr).failures.size(), 3u);

    for (const fs::path& archive : Archives("other-versions")) {
        std::string name = archive.filename().string();
        ArchiveSession kit;
        ArchiveEntry* head = nullptr;
        // The list is freed at once; head is compared afterwards only as a pointer value, to show
        // a rar5 archive yields no list at all.
        int n = ListArchive(&kit, archive.string().c_str(), &head);
        FreeArchiveList(&kit, head);
        Result r = ExtractAll(archive, "junrar");
        if (name.find("rar5") != std::string::npos) {
            EXPECT_EQ(n, 0) << name;
            EXPECT_EQ(head, nullptr);
            continue;
        }
        EXPECT_GT(n, 0) << name;
        EXPECT_TRUE(r.files.empty()) << name;
        EXPECT_EQ((int)r.failures.size(), n) << name;
        for (const std::string& f : r.failures)
            EXPECT_NE(f.find("not supported"), std::string::npos) << f;
    }
}

TEST(RarCorpus, DamagedCopiesNeverCrashOrHang)
{
    REQUIRE_CORPUS();
    fs::path dir = fs::path(KRY_BINARY_DIR) / "rar-corpus-damaged";
    fs::create_directories(dir);
    std::vector<fs::path> all;
    for (const char* folder : {"rar2", "rar2-stored-by-rar3", "abnormal", "rar15", "other-versions"})
        for (const fs::path& p : Archives(folder))
            all.push_back(p);

    // A fixed seed reproduces the same damaged copies every run; the low bits of this power-of-two
    // generator cycle quickly, so the value is shifted right 8 before the modulo.
    uint32_t seed = 12345;
    auto random = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    int runs = 0, extracted = 0;
    for (const fs::path& archive : all) {
        std::ifstream in(archive, std::ios::binary);
        std::vector<char> original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const uint32_t size = (uint32_t)original.size();
        std::vector<std::vector<char>> copies;
        // Truncations: every length inside the first headers, then spread over the whole file.
        for (uint32_t cut = 0; cut < std::min<uint32_t>(size, 96); cut += 3)
            copies.emplace_back(original.begin(), original.begin() + cut);
        // The 64-bit product avoids overflow: a 2400-byte file gives cuts of 100, 200, up to 2300
        // bytes.
        for (int i = 1; i < 24; i++)
            copies.emplace_back(original.begin(), original.begin() + (long)((uint64_t)size * (uint32_t)i / 24));
        // Bit flips: one bit each, half of them in the headers near the start.
        for (int i = 0; i < 48; i++) {
            std::vector<char> c = original;
            // Odd i puts the flip within the first 128 bytes, where the headers are; even i
            // anywhere in the file.
            uint32_t at = i % 2 ? random(std::min<uint32_t>(size, 128)) : random(size);
            c[at] = (char)(c[at] ^ (1 << random(8)));
            copies.push_back(std::move(c));
        }
        // Bursts of garbage inside the packed data.
        for (int i = 0; i < 8; i++) {
            std::vector<char> c = original;
            uint32_t at = random(size);
            // The 32-byte burst is clipped at the end of the file.
            for (uint32_t k = at; k < std::min<uint32_t>(size, at + 32); k++)
                c[k] = (char)random(256);
            copies.push_back(std::move(c));
        }
        for (const std::vector<char>& c : copies) {
            fs::path p = dir / ("damaged-" + std::to_string(runs++) + ".rar");
            {
                std::ofstream out(p, std::ios::binary);
                out.write(c.data(), (std::streamsize)c.size());
            }
            ArchiveSession kit;
            ArchiveEntry* head = nullptr;
            int n = ListArchive(&kit, p.string().c_str(), &head);
            FreeArchiveList(&kit, head);
            // Entries are extracted by index; a negative or zero count runs no extraction.
            for (int i = 0; i < n; i++) {
                unsigned char* data = nullptr;
                uint32_t got = 0;
                if (ExtractEntryAt(&kit, &data, &got, (size_t)i, p.string().c_str(), "password")) {
                    extracted++;
                    std::free(data);
                } else {
                    // The failure contract: no buffer is handed back and the session holds a
                    // message.
                    EXPECT_EQ(data, nullptr);
                    EXPECT_STRNE(ArchiveLastError(&kit), "");
                }
            }
            CloseArchiveSession(&kit);
            fs::remove(p);
        }
    }
    // The figures are informational; the test fails only through the expectations inside the loop
    // or by crashing or hanging.
    std::printf("%d damaged copies read, %d entries still extracted with a matching CRC\n", runs, extracted);
}
