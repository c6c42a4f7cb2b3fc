// Kit sessions on threads of their own: two sessions used at the same time, each on its own thread,
// over two different archives and over one archive, every entry byte-exact and every failure
// reason its own session's. Archives are made by rarpack's writer (solid and compressed, encrypted).
// Also run by the ThreadSanitizer build (scripts/test.sh tsan), which sees any state shared by the
// sessions.
#include "install/rar/rar.h"
#include "rar_test_archive.h"
#include "tools/rarpack/rarpack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace rartest;

namespace {

// Words and lines, so the RAR 2.0 method finds matches (the decoder's window and tables get work).
Bytes WordText(size_t n, uint32_t seed)
{
    static const char* const words[] = {"pixel", "release", "module", "the", "crew", "greetings", "logo", "night",
                                        "and", "font", "palette", "a", "archive", "install", "demo"};
    Bytes b;
    while (b.size() < n) {
        seed = seed * 1664525u + 1013904223u;
        const char* w = words[(seed >> 16) % (sizeof words / sizeof words[0])];
        b.insert(b.end(), w, w + std::strlen(w));
        b.push_back((seed >> 8) % 11 == 0 ? '\n' : ' ');
    }
    b.resize(n);
    return b;
}

struct Archive {
    std::string path;
    const char* passphrase;            // null: nothing encrypted
    std::vector<std::string> names;    // file entries, in archive order after the one directory
    std::vector<Bytes> contents;
};

Archive Make(const char* stem, bool solid, const char* passphrase, int files, size_t size, uint32_t seed)
{
    Archive a;
    a.passphrase = passphrase;
    std::vector<kry::PackItem> items;
    kry::PackItem dir;
    dir.name = "set";
    dir.isDirectory = true;
    items.push_back(dir);
    for (int i = 0; i < files; i++) {
        a.names.push_back("set\\" + std::string(stem) + "-" + std::to_string(10 + i) + ".txt");
        a.contents.push_back(WordText(size + (size_t)i * 977, seed + (uint32_t)i));
    }
    for (int i = 0; i < files; i++) {
        kry::PackItem it;
        it.name = a.names[(size_t)i];
        it.data = a.contents[(size_t)i].data();
        it.size = a.contents[(size_t)i].size();
        items.push_back(it);
    }
    kry::PackOptions options;
    options.level = 3;
    options.solid = solid;
    options.fixedTime = true;
    if (passphrase)
        options.passphrase = passphrase;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(kry::WriteArchiveToMemory(&bytes, items, options, nullptr, &error)) << error;
    a.path = WriteTemp(bytes, stem);
    return a;
}

// What one thread saw; checked on the main thread afterwards.
struct Outcome {
    int extracted = 0;
    std::vector<std::string> faults;
};

// Lists and extracts every file of the archive through its own session, rounds times: in archive
// order by position, then in reverse by name (which restarts a solid group for every entry), and
// once with a wrong passphrase when the archive is encrypted, whose reason must be this session's.
void UseOwnSession(const Archive& a, int rounds, std::atomic<int>* gate, Outcome* out)
{
    ArchiveSession kit;
    gate->fetch_add(1);
    while (gate->load() < 2) {
        // Both threads start together, so their sessions are busy at the same time.
    }
    for (int round = 0; round < rounds; round++) {
        ArchiveEntry* head = nullptr;
        int count = ListArchive(&kit, a.path.c_str(), &head);
        if (count != (int)a.names.size() + 1) {
            out->faults.push_back("listed " + std::to_string(count) + ": " + ArchiveLastError(&kit));
            FreeArchiveList(&kit, head);
            return;
        }
        for (size_t k = 0; k < a.names.size(); k++) {
            const size_t i = round % 2 ? a.names.size() - 1 - k : k;
            unsigned char* data = nullptr;
            uint32_t size = 0;
            bool ok = round % 2 ? ExtractEntry(&kit, &data, &size, a.names[i].c_str(), a.path.c_str(), a.passphrase)
                                : ExtractEntryAt(&kit, &data, &size, i + 1, a.path.c_str(), a.passphrase);
            if (!ok) {
                out->faults.push_back(a.names[i] + ": " + ArchiveLastError(&kit));
                continue;
            }
            if (size != a.contents[i].size() || std::memcmp(data, a.contents[i].data(), size) != 0)
                out->faults.push_back(a.names[i] + ": bytes differ");
            else
                out->extracted++;
            std::free(data);
        }
        if (a.passphrase) {
            unsigned char* data = nullptr;
            uint32_t size = 0;
            if (ExtractEntryAt(&kit, &data, &size, 1, a.path.c_str(), "not the passphrase"))
                out->faults.push_back("a wrong passphrase extracted");
            else if (std::strstr(ArchiveLastError(&kit), "wrong passphrase") != ArchiveLastError(&kit))
                out->faults.push_back(std::string("reason of the wrong passphrase: ") + ArchiveLastError(&kit));
            std::free(data);
        } else if (*ArchiveLastError(&kit) != 0) {
            out->faults.push_back(std::string("a success left a reason: ") + ArchiveLastError(&kit));
        }
        FreeArchiveList(&kit, head);
    }
}

} // namespace

TEST(RarSessionThreads, TwoSessionsExtractAtOnceEachByteExact)
{
    const Archive solid = Make("solid", true, nullptr, 8, 60000, 7);
    const Archive encrypted = Make("encrypted", false, "hemlocks", 8, 50000, 91);
    struct Case {
        const char* what;
        const Archive* first;
        const Archive* second;
    } cases[] = {
        {"two archives", &solid, &encrypted},
        {"one solid archive, two sessions", &solid, &solid},
        {"one encrypted archive, two sessions", &encrypted, &encrypted},
    };
    const int rounds = 2;
    for (const Case& c : cases) {
        std::atomic<int> gate{0};
        Outcome one, two;
        std::thread a(UseOwnSession, std::cref(*c.first), rounds, &gate, &one);
        std::thread b(UseOwnSession, std::cref(*c.second), rounds, &gate, &two);
        a.join();
        b.join();
        std::string faults;
        for (const std::string& f : one.faults)
            faults += "first: " + f + "\n";
        for (const std::string& f : two.faults)
            faults += "second: " + f + "\n";
        EXPECT_EQ(faults, "") << c.what;
        EXPECT_EQ(one.extracted, rounds * (int)c.first->names.size()) << c.what;
        EXPECT_EQ(two.extracted, rounds * (int)c.second->names.size()) << c.what;
    }
}
