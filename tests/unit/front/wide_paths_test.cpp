// Paths outside the ANSI code page: a release in a folder named with Greek and Chinese letters.
// The NFO viewer finds its file there and names the folder whole when the file is missing, and
// the line about an archive that cannot be read names its full path whole, and an archive there
// opens by its full name. On Windows (under
// Wine in the tests) these paths reach the system as wide names; an ANSI name would turn the
// letters into '?' and the file would read as not found.
#include "front/front.h"
#include "install/install.h"
#include "install/rar/rar.h"
#include "tools/rarpack/rarpack.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

std::string Utf8(const fs::path& path)
{
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A release folder named outside the ANSI code page, made current for the test's duration; one of
// its own for each test run, as tests run side by side.
struct ForeignFolder {
    fs::path folder, previous;

    explicit ForeignFolder(const char* tag)
    {
        previous = fs::current_path();
        folder = fs::temp_directory_path() / fs::path(u8"kry-\u039A\u03A1\u03A5-\u767A\u58F2-");   // ΚΡΥ 発売
        folder += std::string(tag) + "-" + std::to_string(std::random_device{}());
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::current_path(folder);
    }
    ~ForeignFolder()
    {
        fs::current_path(previous);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

}  // namespace

TEST(WidePaths, TheNfoViewerReadsAndNamesAFolderOutsideTheAnsiCodePage)
{
    ForeignFolder release("nfo");
    const std::string here = Utf8(fs::current_path());
    ASSERT_NE(here.find("\xCE\x9A\xCE\xA1\xCE\xA5-\xE7\x99\xBA\xE5\xA3\xB2"), std::string::npos) << here;

    EXPECT_EQ(NfoViewerTextHere("Ruvodir.nfo"), "\"Ruvodir.nfo\" was not found in " + here + "\r\n");
    fs::create_directory(release.folder / "Ruvodir.nfo");   // a folder of that name cannot be read as text
    EXPECT_EQ(NfoViewerTextHere("Ruvodir.nfo"), "\"Ruvodir.nfo\" in " + here + " could not be read\r\n");
    fs::remove(release.folder / "Ruvodir.nfo");

    std::ofstream(release.folder / "Ruvodir.nfo", std::ios::binary) << "\xDB KRY\r\nsecond line\n";
    const std::string shown = "\xE2\x96\x88 KRY\r\nsecond line\r\n";
    EXPECT_EQ(NfoViewerTextHere("Ruvodir.nfo"), shown);
    // The same file by its full path, in the folder of an absolute name.
    EXPECT_EQ(NfoViewerText(here, "Ruvodir.nfo"), shown);
    EXPECT_EQ(ReadNfoText(Utf8(release.folder / "Ruvodir.nfo").c_str()), "\xDB KRY\r\nsecond line\r\n");
}

TEST(WidePaths, TheArchiveLineNamesAFolderOutsideTheAnsiCodePageWhole)
{
    ForeignFolder release("archive");
    const std::string here = Utf8(fs::current_path());
    const std::string archive = Utf8(fs::current_path() / "ruvodir.rar");

    struct Case {
        const char* what;
        void (*make)(const fs::path& folder);
        std::string line;
    };
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, "Archive \"" + archive + "\" not installed: no such file.\r\n\r\n"},
        {"a folder", [](const fs::path& f) { fs::create_directory(f / "ruvodir.rar"); },
         "Archive \"" + archive + "\" not installed: it is a folder, not a file.\r\n\r\n"},
    };
    for (const Case& c : cases) {
        c.make(release.folder);
        InstallLog.clear();
        ArchiveSession session;
        ArchiveEntry* head = nullptr;
        EXPECT_EQ(ListArchive(&session, ArchiveName, &head), 0) << c.what;
        FreeArchiveList(&session, head);
        LogUnlistedArchive(&session, ArchiveName);
        EXPECT_EQ(InstallLog, c.line) << c.what;
        // An absolute name is shown as given.
        InstallLog.clear();
        LogUnlistedArchive(&session, archive.c_str());
        EXPECT_EQ(InstallLog, c.line) << c.what << ", by its full name";
    }
}

TEST(WidePaths, AnArchiveInAFolderOutsideTheAnsiCodePageOpensByItsFullName)
{
    ForeignFolder release("open");
    const std::string archive = Utf8(fs::current_path() / "ruvodir.rar");
    static const char text[] = "KRY art in a folder of another script";
    kry::PackItem item;
    item.name = "art.txt";
    item.data = reinterpret_cast<const uint8_t*>(text);
    item.size = sizeof text - 1;
    kry::PackOptions options;
    options.fixedTime = true;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(kry::WriteArchiveToMemory(&bytes, {item}, options, nullptr, &error)) << error;
    std::ofstream(release.folder / "ruvodir.rar", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());

    ArchiveSession session;
    ArchiveEntry* head = nullptr;
    ASSERT_EQ(ListArchive(&session, archive.c_str(), &head), 1) << ArchiveLastError(&session);
    unsigned char* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(ExtractEntryAt(&session, &data, &size, 0, archive.c_str(), nullptr)) << ArchiveLastError(&session);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), text);
    std::free(data);
    FreeArchiveList(&session, head);
}
