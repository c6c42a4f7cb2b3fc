// demo_release_test.cpp - the demo release archive: built by rarpack from demo/release/, it must
// unpack to exactly that tree, both with the installer's own kit (rarx) and with an independent
// reader (unar), using the release passphrase; without it the locked entries must not come out.
// Unit label: no display, but it runs the two programs and writes under the build folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path kArchive = fs::path(KRY_BINARY_DIR) / "demo" / "ruvodir.rar";
const fs::path kTree = fs::path(KRY_SOURCE_DIR) / "demo" / "release";

// Relative path -> file bytes ("/" marks a directory).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).generic_string();
        if (e.is_directory()) {
            out[rel] = "/";
        } else {
            std::ifstream in(e.path(), std::ios::binary);
            out[rel] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    }
    return out;
}

fs::path FreshDir(const char* name) {
    fs::path dir = fs::path(KRY_BINARY_DIR) / "test-tmp" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

int RunQuietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

bool HaveProgram(const char* name) {
    return RunQuietly(std::string("command -v ") + name) == 0;
}

}  // namespace

TEST(DemoRelease, ArchiveHoldsTheTree) {
    if (!fs::exists(kArchive)) GTEST_SKIP() << "demo/ruvodir.rar was not built (rarpack missing)";
    std::map<std::string, std::string> tree = Snapshot(kTree);
    ASSERT_GE(tree.size(), 8u);
    ASSERT_EQ(tree.count("ruvodir/Ruvodir.nfo"), 1u);
    // The copy beside the archive is the release's own NFO.
    std::ifstream nfo(fs::path(KRY_BINARY_DIR) / "demo" / "Ruvodir.nfo", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(nfo)), std::istreambuf_iterator<char>()),
              tree["ruvodir/Ruvodir.nfo"]);

#ifdef KRY_RARX_PATH
    {
        fs::path out = FreshDir("demo-rarx");
        ASSERT_EQ(RunQuietly(std::string("'") + KRY_RARX_PATH + "' t -p '" KRY_ARCHIVE_PASSPHRASE "' '" + kArchive.string() + "'"), 0)
            << "rarx test failed";
        ASSERT_EQ(RunQuietly(std::string("'") + KRY_RARX_PATH + "' x -p '" KRY_ARCHIVE_PASSPHRASE "' '" + kArchive.string() +
                      "' '" + out.string() + "'"), 0) << "rarx extract failed";
        EXPECT_TRUE(Snapshot(out) == tree) << "rarx unpacks a different tree";
    }
#endif
    if (!HaveProgram("unar")) GTEST_SKIP() << "unar is not installed";
    fs::path out = FreshDir("demo-unar");
    ASSERT_EQ(RunQuietly("unar -q -p '" KRY_ARCHIVE_PASSPHRASE "' -o '" + out.string() + "' '" + kArchive.string() + "'"), 0);
    EXPECT_TRUE(Snapshot(out) == tree) << "unar unpacks a different tree";
}

TEST(DemoRelease, SomeEntriesAreLocked) {
    if (!fs::exists(kArchive)) GTEST_SKIP() << "demo/ruvodir.rar was not built (rarpack missing)";
    if (!HaveProgram("lsar")) GTEST_SKIP() << "lsar is not installed";
    fs::path listing = fs::path(KRY_BINARY_DIR) / "test-tmp" / "demo-lsar.txt";
    fs::create_directories(listing.parent_path());
    ASSERT_EQ(std::system(("lsar -l '" + kArchive.string() + "' > '" + listing.string() + "' 2>&1").c_str()), 0);
    std::ifstream in(listing);
    int locked = 0, open = 0, dirs = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find("ruvodir/") == std::string::npos) continue;
        if (line.find(" D----") != std::string::npos) ++dirs;
        else if (line.find("---E-") != std::string::npos) ++locked;
        else ++open;
    }
    EXPECT_EQ(dirs, 4);
    EXPECT_GE(locked, 2);
    EXPECT_GE(open, 2);
}
