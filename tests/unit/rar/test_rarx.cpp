// The rarx tool as a user runs it: list, test and extract; names that would leave the target
// folder are refused (and nothing is written outside it); the exit code tells a clean archive from
// one with any bad entry.
#include "rar_test_archive.h"
#include "tests/unit/plant_link.h"
#include "tests/unit/stored_dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#ifdef _WIN32
#include <algorithm>
#include <process.h>
// Gives `_getpid` its POSIX name, so the log path below is built the same way on both platforms.
#define getpid _getpid
#else
#include <sys/wait.h>
#endif

using namespace rartest;
namespace fs = std::filesystem;

namespace {

// The tests look for the built tool here, and each test skips rather than fails when it is absent.
const std::string Rarx = std::string(KRY_BINARY_DIR) + "/rarx" KRY_EXE_SUFFIX;

// Runs rarx with arguments; returns the exit code and fills *output with what it printed.
int RunRarx(std::string args, std::string* output = nullptr)
{
    // The process id keeps two test processes from sharing a log, while every call within one
    // process overwrites the same file.
    fs::path log = fs::path(KRY_BINARY_DIR) / "rar-unit-tmp" / ("rarx-output-" + std::to_string(getpid()) + ".txt");
#ifdef _WIN32
    // The Windows command shell takes double quotes only, and gives the exit code itself.
    std::replace(args.begin(), args.end(), '\'', '"');
    // `cmd /c` strips the outermost pair of quotes, so the whole command gets an extra pair,
    // leaving the quotes around the tool path and the log path intact.
    int code = std::system(("\"\"" + Rarx + "\" " + args + " > \"" + log.string() + "\" 2>&1\"").c_str());
#else
    int status = std::system((Rarx + " " + args + " > '" + log.string() + "' 2>&1").c_str());
    // A tool ended by a signal gives -1, which matches none of the expected codes 0, 1 or 2.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    if (output) {
        std::ifstream in(log);
        std::stringstream ss;
        ss << in.rdbuf();
        *output = ss.str();
    }
    return code;
}

// Reads in binary so Windows does not translate line endings, and the 1234 bytes of 0x5A compare
// exactly; a file that cannot be opened yields an empty string.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

fs::path FreshDir(const char* name)
{
    // Removes whatever an earlier run left, so checks such as `fs::is_empty(outside)` see only
    // this run's writes.
    fs::path d = fs::path(KRY_BINARY_DIR) / "rar-unit-tmp" / name;
    RemoveTreeWithLinks(d);
    fs::create_directories(d);
    return d;
}

} // namespace

TEST(Rarx, ListTestAndExtractACleanArchive)
{
    if (!fs::exists(Rarx))
        GTEST_SKIP() << "rarx not built at " << Rarx;
    FileSpec dir;
    dir.name = "pics";
    dir.flags = 0x80E0;
    dir.attributes = 0x10;
    Bytes secret = Text("installed with a passphrase");
    FileSpec enc;
    enc.name = "pics\\secret.txt";
    enc.packed = Encrypt(secret, "hemlocks");
    enc.unpackedSize = (uint32_t)secret.size();
    enc.crc = RarCrc32(secret.data(), secret.size());
    enc.flags |= 0x0004;
    // Four entries (a folder, a stored file, an encrypted file and an empty file), so the listing
    // must say "4 entries".
    std::string archive =
        ArchiveBytes().File(dir).File(Stored("pics\\a.jpg", Bytes(1234, 0x5A))).File(enc).File(Stored("empty", {})).Write("rarx");

    std::string out;
    EXPECT_EQ(RunRarx("l '" + archive + "'", &out), 0) << out;
    EXPECT_NE(out.find("pics\\a.jpg"), std::string::npos) << out;
    EXPECT_NE(out.find("[encrypted]"), std::string::npos) << out;
    EXPECT_NE(out.find("4 entries"), std::string::npos) << out;

    EXPECT_EQ(RunRarx("t -p hemlocks '" + archive + "'", &out), 0) << out;
    // A wrong or missing passphrase fails only the encrypted entry, yet one bad entry is enough
    // for exit code 1.
    EXPECT_EQ(RunRarx("t -p wrong '" + archive + "'", &out), 1) << out;
    EXPECT_EQ(RunRarx("t '" + archive + "'", &out), 1) << out;

    fs::path target = FreshDir("rarx-clean");
    EXPECT_EQ(RunRarx("x -p hemlocks '" + archive + "' '" + target.string() + "'", &out), 0) << out;
    EXPECT_TRUE(fs::is_directory(target / "pics"));
    EXPECT_EQ(ReadAll(target / "pics" / "a.jpg"), std::string(1234, 0x5A));
    EXPECT_EQ(ReadAll(target / "pics" / "secret.txt"), "installed with a passphrase");
    EXPECT_TRUE(fs::exists(target / "empty"));
    EXPECT_EQ(fs::file_size(target / "empty"), 0u);

    // Bad use, whether no archive argument or a missing archive, gives 2, which keeps it apart
    // from 1 for an archive with bad entries.
    EXPECT_EQ(RunRarx("x"), 2);
    EXPECT_EQ(RunRarx("l '" + std::string(KRY_BINARY_DIR) + "/missing.rar'"), 2);
}

TEST(Rarx, NamesThatWouldLeaveTheFolderAreRefused)
{
    if (!fs::exists(Rarx))
        GTEST_SKIP() << "rarx not built at " << Rarx;
    fs::path base = FreshDir("rarx-escape");
    fs::path target = base / "out";
    fs::path outside = base / "outside";
    fs::create_directories(target);
    fs::create_directories(outside);
    // `evil6` written through this link would land in `outside`, so `fs::is_empty(outside)` checks
    // that the link is not followed.
    ASSERT_TRUE(PlantDirectoryLink(outside, target / "link"));  // a link already inside the target

    std::string archive = ArchiveBytes()
                              .File(Stored("..\\evil1.txt", Text("x")))
                              .File(Stored("a\\..\\..\\evil2.txt", Text("x")))
                              .File(Stored("/tmp/evil3.txt", Text("x")))
                              .File(Stored("\\evil4.txt", Text("x")))
                              .File(Stored("C:\\evil5.txt", Text("x")))
                              .File(Stored("link\\evil6.txt", Text("x")))
                              .File(Stored("good\\ok.txt", Text("fine")))
                              .Write("escape");
    std::string out;
    // Exit code 1 because entries are refused, while `good\ok.txt` must still be extracted
    // alongside them.
    EXPECT_EQ(RunRarx("x '" + archive + "' '" + target.string() + "'", &out), 1) << out;
    EXPECT_EQ(ReadAll(target / "good" / "ok.txt"), "fine") << out;
    EXPECT_TRUE(fs::is_empty(outside)) << out;
    EXPECT_FALSE(fs::exists(base / "evil1.txt"));
    EXPECT_FALSE(fs::exists(base / "evil2.txt"));
    EXPECT_FALSE(fs::exists("/tmp/evil3.txt"));
    size_t refused = 0;
    // Every occurrence of "refused" in the output counts, so any extra line using that word would
    // push the total past the six bad names.
    for (size_t at = out.find("refused"); at != std::string::npos; at = out.find("refused", at + 1))
        refused++;
    EXPECT_EQ(refused, 6u) << out;
}

TEST(Rarx, ExtractedEntriesKeepTheirStoredDates)
{
    if (!fs::exists(Rarx)) GTEST_SKIP() << "rarx not built at " << Rarx;
    fs::path work = FreshDir("rarx-dates");
    std::string archive = (work / "dated.rar").string(), error;
    // `PackDated` writes an archive whose entries carry known dates; `ExpectStoredDates` then
    // checks those dates on the extracted files.
    ASSERT_TRUE(stored_dates::PackDated(archive, &error)) << error;
    fs::path target = work / "out";
    std::string out;
    EXPECT_EQ(RunRarx("x '" + archive + "' '" + target.string() + "'", &out), 0) << out;
    stored_dates::ExpectStoredDates(target);
}
