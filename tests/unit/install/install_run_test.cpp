// The install run against archives made in the test: the exact log lines, directory and file
// creation, and the refusal of names and links that would write outside the destination.
#include "install/install.h"
#include "install/rar/rar_crc.h"
#include "tools/rarpack/rarpack.h"
#include "tests/unit/plant_link.h"
#include "tests/unit/stored_dates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <fstream>
#include <functional>
#include <chrono>
#include <deque>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#ifndef _WIN32
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

struct Item {
    const char* name;
    bool directory;
    std::string data;
};

// A fresh folder holding an archive built from items, and an empty destination beside it.
struct Sandbox {
    fs::path root, archive, dest;

    explicit Sandbox(const std::vector<Item>& items, const char* passphrase = "hemlocks", bool encrypt = false,
                     bool solid = false)
    {
        static int counter = 0;
        root = fs::temp_directory_path() / ("kry-install-" + std::to_string(std::random_device{}()) + "-" +
                                            std::to_string(++counter));
        fs::remove_all(root);
        fs::create_directory(root);
        archive = root / "ruvodir.rar";
        dest = root / "dest";
        fs::create_directory(dest);
        std::vector<kry::PackItem> pack;
        for (const Item& it : items) {
            kry::PackItem p;
            p.name = it.name;
            p.isDirectory = it.directory;
            p.data = (const uint8_t*)it.data.data();
            p.size = it.data.size();
            pack.push_back(p);
        }
        kry::PackOptions options;
        options.level = 3;
        options.solid = solid;
        options.fixedTime = true;
        if (encrypt) options.passphrase = passphrase;
        std::string error;
        EXPECT_TRUE(kry::WriteArchive(archive.string(), pack, options, nullptr, &error)) << error;
    }
    ~Sandbox() { RemoveTreeWithLinks(root); }

    std::string Install()
    {
        InstallLog.clear();
        RunInstallFrom(archive.string().c_str(), dest.string().c_str());
        return InstallLog;
    }
};

// rarpack refuses names that leave their folder, as a writer should; a hostile archive is made by
// packing a stand-in name of the same length and then rewriting it in the file header (with the
// header's check value made anew).
void RenameEntry(const fs::path& archive, const std::string& from, const std::string& to)
{
    ASSERT_EQ(from.size(), to.size());
    std::string bytes;
    {
        std::ifstream in(archive, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto u16 = [&](size_t at) { return (size_t)(uint8_t)bytes[at] | (size_t)(uint8_t)bytes[at + 1] << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    size_t at = 7 + u16(7 + 5);   // marker, then the main header
    bool renamed = false;
    while (at + 32 <= bytes.size()) {
        size_t headerSize = u16(at + 5);
        size_t packed = u32(at + 7);
        size_t nameSize = u16(at + 26);
        if ((uint8_t)bytes[at + 2] == 0x74 && bytes.compare(at + 32, nameSize, from) == 0) {
            bytes.replace(at + 32, nameSize, to);
            uint16_t crc = RarCrc16(bytes.data() + at + 2, headerSize - 2);
            bytes[at] = (char)(crc & 0xFF);
            bytes[at + 1] = (char)(crc >> 8);
            renamed = true;
        }
        at += headerSize + packed;
    }
    ASSERT_TRUE(renamed) << from;
    std::ofstream(archive, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Listing(const fs::path& dir)
{
    std::set<std::string> names;
    for (auto& e : fs::recursive_directory_iterator(dir)) names.insert(e.path().string());
    return names;
}

#ifndef _WIN32  // the child-process runs need fork and POSIX resource limits
// Runs the install in a child process (after prepare(), e.g. a resource limit) and returns the log
// it wrote, so a limit or a hang in the run cannot touch the test process. *exited tells whether
// the child ended normally.
template <typename Prepare>
std::string InstallInChild(Sandbox& box, Prepare prepare, bool* exited)
{
    int pipeFds[2];
    *exited = false;
    if (pipe(pipeFds) != 0) return "";
    pid_t child = fork();
    if (child < 0) return "";
    if (child == 0) {
        prepare();
        std::string log = box.Install();
        ssize_t ignored = write(pipeFds[1], log.data(), log.size());
        (void)ignored;
        _exit(0);
    }
    close(pipeFds[1]);
    std::string log;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) log.append(buffer, (size_t)n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    *exited = WIFEXITED(status);
    return log;
}

#endif
}  // namespace

TEST(InstallNames, SafeRelativePathTable)
{
    struct Case { const char* name; bool ok; const char* relative; };
    const Case cases[] = {
        {"pics\\a.jpg", true, "pics/a.jpg"},   {"a/b/c.txt", true, "a/b/c.txt"},
        {".\\x\\.\\y", true, "x/y"},           {"dir\\", true, "dir"},
        {"..\\x", false, ""},                  {"a\\..\\..\\x", false, ""},
        {"\\abs", false, ""},                  {"/abs", false, ""},
        {"C:\\abs", false, ""},                {"c:rel", false, ""},
        {"a\\b:stream", false, ""},            {"", false, ""},
        {".", false, ""},                      {"...\\x", true, ".../x"},
    };
    for (const Case& c : cases) {
        std::string relative;
        EXPECT_EQ(SafeRelativePath(c.name, &relative), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(relative, c.relative) << c.name;
        }
    }
}

TEST(InstallRun, LogsDirectoryThenFileExactly)
{
    Sandbox box({{"pics", true, ""}, {"pics\\a.jpg", false, std::string(1234, 'x')}});
    std::string log = box.Install();
    std::string path = (box.dest / "pics/a.jpg").make_preferred().string();
    EXPECT_EQ(log, "Dir created\r\n  o extracting\r\nOK.\r\n  o writing 1234 bytes to " + path + "\r\nOK.\r\n\r\n"
                   "Done: 1 file, 1 folder installed into \"" + box.dest.string() + "\" (O opens it, L shows the whole log); 0 errors.\r\n\r\n");
    EXPECT_EQ(ReadFile(box.dest / "pics/a.jpg"), std::string(1234, 'x'));
}

TEST(InstallRun, InstalledFilesAndFoldersKeepTheArchivesDates)
{
    Sandbox box({{"replaced by the dated release", false, "x"}});
    std::string error;
    ASSERT_TRUE(stored_dates::PackDated(box.archive.string(), &error)) << error;
    std::string log = box.Install();
    EXPECT_NE(log.find("Done: 3 files, 1 folder installed"), std::string::npos) << log;
    stored_dates::ExpectStoredDates(box.dest);

    // A second run over the installed tree dates the replaced files and the folder again. (The
    // folder is made newer by writing into it: the standard library's own time setter cannot open
    // a folder on Windows.)
    std::ofstream(box.dest / "art" / "newer") << "x";
    fs::remove(box.dest / "art" / "newer");
    fs::last_write_time(box.dest / "second.txt", fs::file_time_type::clock::now());
    box.Install();
    stored_dates::ExpectStoredDates(box.dest);
}

// The count behind the question asked before a run: files that writing would replace, and only
// those (not ones below a missing folder or behind a link, not a folder where a file goes).
TEST(InstallRun, FilesToReplaceCountsOnlyFilesTheRunWouldReplace)
{
    Sandbox box({{"top.txt", false, "a"}, {"art", true, ""}, {"art\\one.png", false, "b"},
                 {"art\\two.png", false, "c"}, {"art\\deep\\three.png", false, "d"},
                 {"music\\tune.xm", false, "e"}, {"link\\through.txt", false, "f"}});
    ArchiveSession session;
    ArchiveEntry* head = nullptr;
    ASSERT_EQ(ListArchive(&session, box.archive.string().c_str(), &head), 7);
    CloseArchiveSession(&session);
    const std::string dest = box.dest.string();

    EXPECT_EQ(FilesToReplace(head, dest.c_str()), 0u) << "an empty destination";
    box.Install();
    EXPECT_EQ(FilesToReplace(head, dest.c_str()), 6u) << "everything installed";

    fs::remove_all(box.dest / "art" / "deep");   // a missing folder: its file is not looked for
    fs::remove(box.dest / "top.txt");
    fs::create_directory(box.dest / "top.txt");   // a folder where a file goes is not replaced
    fs::remove_all(box.dest / "link");
    fs::path outside = box.root / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "through.txt") << "x";
    ASSERT_TRUE(PlantDirectoryLink(outside, box.dest / "link"));   // writing would refuse the link
    EXPECT_EQ(FilesToReplace(head, dest.c_str()), 3u);
    FreeArchiveList(nullptr, head);
}

TEST(InstallRun, EmptyFileMissingParentsEncryptedSolidAndSecondRun)
{
    std::string big(300000, 0);
    for (size_t i = 0; i < big.size(); i++) big[i] = (char)((i * 7919u) >> 5);
    Sandbox box({{"empty.txt", false, ""}, {"deep\\er\\file.bin", false, big}, {"top.txt", false, "hello"}},
                "hemlocks", true, true);
    std::string log = box.Install();
    EXPECT_NE(log.find("  o writing 0 bytes to " + (box.dest / "empty.txt").string() + "\r\nOK.\r\n\r\n"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_regular_file(box.dest / "empty.txt"));
    EXPECT_EQ(fs::file_size(box.dest / "empty.txt"), 0u);
    EXPECT_EQ(ReadFile(box.dest / "deep/er/file.bin"), big);   // parents made without directory entries
    EXPECT_EQ(ReadFile(box.dest / "top.txt"), "hello");
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;

    // A second run appends a second run's lines after the first's.
    InstallLog = "Directory \"x\" created.\r\n";
    RunInstallFrom(box.archive.string().c_str(), box.dest.string().c_str());
    EXPECT_EQ(InstallLog.rfind("Directory \"x\" created.\r\n", 0), 0u);
    EXPECT_NE(InstallLog.find("top.txt"), std::string::npos);
}

TEST(InstallRun, WrongPassphraseForEveryEntryIsNamedOnce)
{
    Sandbox box({{"secret.txt", false, "top secret"}, {"plans.txt", false, "more secrets"}}, "not-the-one", true);
    std::string log = box.Install();
    // Each entry: the two lines as ever, then one naming the entry and the reason.
    std::string first = "  o extracting\r\nError!\r\n  o Cannot extract \"secret.txt\": wrong passphrase or damaged data (";
    std::string line = "Archive \"" + box.archive.string() + "\" not installed, no file could be extracted: "
                       "wrong passphrase or damaged data (";
    std::string end = "Done: 0 files, 0 folders installed into \"" + box.dest.string() + "\" (O opens it, L shows the whole log); 2 errors.\r\n\r\n";
    EXPECT_EQ(log.rfind(first, 0), 0u) << log;
    EXPECT_NE(log.find(")\r\n  o extracting\r\nError!\r\n  o Cannot extract \"plans.txt\": wrong passphrase"),
              std::string::npos) << log;
    size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    // The end line, then the list of what failed: both entries with their reason.
    size_t endAt = log.rfind(end);
    ASSERT_NE(endAt, std::string::npos) << log;
    std::string list = log.substr(endAt + end.size());
    EXPECT_EQ(list.rfind("What failed:\r\n  - secret.txt: not extracted, wrong passphrase or damaged data (", 0), 0u) << list;
    EXPECT_NE(list.find(")\r\n  - plans.txt: not extracted, wrong passphrase or damaged data ("), std::string::npos) << list;
    EXPECT_EQ(list.substr(list.size() - 5), ")\r\n\r\n") << list;
    EXPECT_EQ(log.substr(endAt - 6, 6), ").\r\n\r\n") << log;
    EXPECT_FALSE(fs::exists(box.dest / "secret.txt"));

    // One entry that does extract means the archive is right and only some entries are not: the
    // entries' own lines say it all.
    Sandbox mixed({{"plain.txt", false, "open"}});
    std::string open = mixed.Install();
    EXPECT_EQ(open.find("Archive"), std::string::npos) << open;
}

// Every way the archive as a whole can fail: one line naming it and the reason, nothing installed.
TEST(InstallRun, ArchiveThatCannotBeReadIsNamedWithTheReason)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path& archive)> make;   // replaces the good archive
        const char* reason;
    };
    auto bytesOf = [](const fs::path& p) { return ReadFile(p); };
    auto write = [](const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; };
    const Case cases[] = {
        {"missing", [](const fs::path& a) { fs::remove(a); }, "not installed: no such file"},
        {"a folder", [](const fs::path& a) { fs::remove(a); fs::create_directory(a); },
         "not installed: it is a folder, not a file"},
        {"empty file", [&](const fs::path& a) { write(a, ""); }, "not installed: file too short to be a RAR archive"},
        {"not an archive", [&](const fs::path& a) { write(a, "This is the release's readme, not its archive.\n"); },
         "not installed: not a RAR archive (no RAR marker at the start)"},
        {"RAR 5", [&](const fs::path& a) { write(a, std::string("Rar!\x1a\x07\x01\x00", 8) + std::string(64, '\0')); },
         "not installed: RAR 5 archive, not supported"},
        {"self-extracting", [&](const fs::path& a) { write(a, "MZ" + std::string(4094, '\x90') + bytesOf(a)); },
         "not installed: self-extracting archive (a program, not a bare RAR archive), not supported"},
        {"damaged main header", [&](const fs::path& a) { write(a, bytesOf(a).substr(0, 12)); },
         "not installed: archive too short for its main header"},
        {"no entries", [&](const fs::path& a) { write(a, bytesOf(a).substr(0, 7 + 13)); }, "holds no entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box({{"a.txt", false, "a"}});
        c.make(box.archive);
        std::string log = box.Install();
        EXPECT_EQ(log, "Archive \"" + box.archive.string() + "\" " + c.reason + ".\r\n\r\n");
        EXPECT_TRUE(fs::is_empty(box.dest));
    }
}

#ifndef _WIN32  // POSIX permissions and a child process that gives up root
// An archive the user may not read. As root every file is readable, so the run happens in a child
// that has given up root.
TEST(InstallRun, UnreadableArchiveIsNamedWithTheReason)
{
    Sandbox box({{"a.txt", false, "a"}});
    fs::permissions(box.archive, fs::perms::none);
    fs::permissions(box.root, fs::perms::all);
    fs::permissions(box.dest, fs::perms::all);
    bool exited = false;
    std::string log = InstallInChild(box, [] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    }, &exited);
    ASSERT_TRUE(exited);
    EXPECT_EQ(log, "Archive \"" + box.archive.string() + "\" not installed: no permission to read it.\r\n\r\n");
}
#endif

// Headers cut off in the middle of the listing: what was listed is installed, then one line says
// where the archive is damaged.
TEST(InstallRun, ListingThatBreaksOffSaysTheArchiveIsDamaged)
{
    Sandbox box({{"first.txt", false, "one"}, {"second.txt", false, "two"}});
    std::string bytes = ReadFile(box.archive);
    size_t second = bytes.rfind("second.txt");
    ASSERT_NE(second, std::string::npos);
    std::ofstream(box.archive, std::ios::binary) << bytes.substr(0, second - 20);
    std::string log = box.Install();
    EXPECT_EQ(ReadFile(box.dest / "first.txt"), "one");
    std::string line = "Archive \"" + box.archive.string() + "\" is damaged, nothing after this point was installed: ";
    size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_GT(at, log.find("first.txt")) << log;
    EXPECT_EQ(log.substr(log.size() - 5), ".\r\n\r\n") << log;
}

// A directory entry whose directory cannot be made is said so; the run goes on with the next.
TEST(InstallRun, DirectoryThatCannotBeMadeIsSaid)
{
    Sandbox box({{"pics", true, ""}, {"notes.txt", false, "n"}});
    std::ofstream(box.dest / "pics") << "a file where the folder should go";
    std::string log = box.Install();
    EXPECT_EQ(log.rfind("Dir not created: " + (box.dest / "pics").string() + "\r\n  o extracting\r\n", 0), 0u) << log;
    EXPECT_EQ(ReadFile(box.dest / "notes.txt"), "n");
}

TEST(InstallRun, HostileNamesAndPlantedLinkChangeNothingOutside)
{
    Sandbox box({{"zz\\x", false, "a"},
                 {"yabs", false, "b"},
                 {"Cxxabs", false, "c"},
                 {"a\\ww\\vv\\x", false, "d"},
                 {"link\\evil.txt", false, "e"},
                 {"link", true, ""},
                 {"ok.txt", false, "fine"}});
    RenameEntry(box.archive, "zz\\x", "..\\x");
    RenameEntry(box.archive, "yabs", "\\abs");
    RenameEntry(box.archive, "Cxxabs", "C:\\abs");
    RenameEntry(box.archive, "a\\ww\\vv\\x", "a\\..\\..\\x");
    fs::path outside = box.root / "outside";
    fs::create_directory(outside);
    ASSERT_TRUE(PlantDirectoryLink(outside, box.dest / "link"));
    std::set<std::string> before = Listing(box.root);

    std::string log = box.Install();
    std::set<std::string> after = Listing(box.root);
    after.erase((box.dest / "ok.txt").string());
    EXPECT_EQ(before, after);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(ReadFile(box.dest / "ok.txt"), "fine");
    // Each refused name has a line of its own; the linked folder's file fails to be created.
    size_t skipped = 0;
    for (size_t at = 0; (at = log.find("  o Skipped", at)) != std::string::npos; at++) skipped++;
    EXPECT_EQ(skipped, 4u) << log;
    EXPECT_NE(log.find("  o Error creating binary output file!"), std::string::npos) << log;
}

// Long names are installed whole. Two names that share a 326-byte start (the kit once cut names
// to 259 bytes, so the second file overwrote the first under the cut name) become two files; two
// names whose single part is longer than the file system allows (255 bytes, or 255 UTF-16 units
// on Windows) are skipped with a line each, and nothing is written under a shorter form of them.
TEST(InstallRun, LongNamesInstallWholeOrAreSkippedWithALine)
{
    const std::string folder = "long-" + std::string(200, 'f');   // a part of 205 bytes
    const std::string leaf = std::string(120, 's');
    const std::string tooLong = std::string(300, 'x');              // a part of 300 bytes
    const std::string names[] = {folder + "\\" + leaf + "-one.txt", folder + "\\" + leaf + "-two.txt",
                                 tooLong + "-one.txt", tooLong + "-two.txt"};
    Sandbox box({{names[0].c_str(), false, "the first file"},
                 {names[1].c_str(), false, "the second file, a little longer"},
                 {names[2].c_str(), false, "third"},
                 {names[3].c_str(), false, "fourth"}});
    std::string log = box.Install();

    EXPECT_EQ(ReadFile(box.dest / folder / (leaf + "-one.txt")), "the first file") << log;
    EXPECT_EQ(ReadFile(box.dest / folder / (leaf + "-two.txt")), "the second file, a little longer") << log;
    for (const std::string& name : {names[2], names[3]})
        EXPECT_NE(log.find("  o Skipped \"" + name + "\": a part of the name is longer than the system allows\r\n\r\n"),
                  std::string::npos) << log;
    std::set<std::string> expected = {(box.dest / folder).string(), (box.dest / folder / (leaf + "-one.txt")).string(),
                                      (box.dest / folder / (leaf + "-two.txt")).string()};
    EXPECT_EQ(Listing(box.dest), expected);
    EXPECT_NE(log.find("Done: 2 files, 0 folders installed into \"" + box.dest.string() + "\" (O opens it, L shows the whole log); 2 entries skipped, 0 errors."),
              std::string::npos) << log;
}

#ifndef _WIN32  // a POSIX file size limit
TEST(InstallRun, FailedWriteIsAnErrorAndLeavesNoPartialFile)
{
    Sandbox box({{"big.bin", false, std::string(200000, 'z')}, {"small.txt", false, "ok"}});
    bool exited = false;
    std::string log = InstallInChild(box, [] {
        // A file size limit stands in for a full disk.
        rlimit limit = {65536, 65536};
        setrlimit(RLIMIT_FSIZE, &limit);
    }, &exited);
    ASSERT_TRUE(exited);

    std::string bigPath = (box.dest / "big.bin").string();
    EXPECT_NE(log.find("  o writing 200000 bytes to " + bigPath + "\r\n  o Error writing binary output file!\r\n"
                       "  o Cannot write \"big.bin\": the file is larger than the disk or a size limit allows\r\n\r\n"),
              std::string::npos) << log;
    EXPECT_NE(log.find("Done: 1 file, 0 folders installed into \"" + box.dest.string() + "\" (O opens it, L shows the whole log); 1 error.\r\n"),
              std::string::npos) << log;
    EXPECT_FALSE(fs::exists(box.dest / "big.bin"));
    EXPECT_EQ(ReadFile(box.dest / "small.txt"), "ok");
}
#endif

#ifndef _WIN32  // a POSIX named pipe
// A named pipe planted under an entry's name must be refused at once: opening it for writing would
// otherwise wait for a reader that never comes and hang the installer inside the click.
TEST(InstallRun, PlantedPipeIsRefusedWithoutWaiting)
{
    Sandbox box({{"pipe.txt", false, "x"}, {"after.txt", false, "y"}});
    ASSERT_EQ(mkfifo((box.dest / "pipe.txt").c_str(), 0666), 0);
    bool exited = false;
    std::string log = InstallInChild(box, [] { alarm(10); }, &exited);   // a hang ends by the alarm
    ASSERT_TRUE(exited) << "the install hung on the planted pipe";

    EXPECT_NE(log.find("OK.\r\n  o Error creating binary output file!\r\n"
                       "  o Cannot create \"pipe.txt\": a link, folder or special file stands in its place\r\n\r\n"),
              std::string::npos) << log;
    EXPECT_TRUE(fs::is_fifo(box.dest / "pipe.txt"));
    EXPECT_EQ(ReadFile(box.dest / "after.txt"), "y");
}
#endif

// The end line names what the run did, in the user's words.
TEST(InstallRun, EndLineTable)
{
    struct Case { RunCounts counts; const char* line; };
    auto counts = [](uint32_t files, uint32_t folders, uint32_t skipped, uint32_t errors, bool stopped, bool full) {
        RunCounts c;
        c.files = files;
        c.folders = folders;
        c.skipped = skipped;
        c.errors = errors;
        c.stopped = stopped;
        c.diskFull = full;
        return c;
    };
    const Case cases[] = {
        {counts(12117, 1367, 0, 0, false, false), "Done: 12117 files, 1367 folders installed into \"/d\" (O opens it, L shows the whole log); 0 errors.\r\n\r\n"},
        {counts(1, 1, 0, 1, false, false), "Done: 1 file, 1 folder installed into \"/d\" (O opens it, L shows the whole log); 1 error.\r\n\r\n"},
        {counts(3, 0, 2, 0, false, false), "Done: 3 files, 0 folders installed into \"/d\" (O opens it, L shows the whole log); 2 entries skipped, 0 errors.\r\n\r\n"},
        {counts(5, 2, 1, 0, true, false), "Stopped: 5 files, 2 folders installed into \"/d\" (O opens it, L shows the whole log); 1 entry skipped, 0 errors.\r\n\r\n"},
        {counts(5, 2, 0, 1, false, true), "Stopped: 5 files, 2 folders installed into \"/d\" (O opens it, L shows the whole log); 1 error.\r\n\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(RunEndLine(c.counts, "/d"), c.line);
}

// The list after the end line: every failed or skipped entry up to twenty, then how many more.
TEST(InstallRun, FailureListTable)
{
    auto failed = [](uint32_t errors, uint32_t skipped) {
        RunCounts c;
        c.errors = errors;
        c.skipped = skipped;
        for (uint32_t i = 0; i < errors + skipped; i++)
            NoteRunFailure(&c, ("set\\f" + std::to_string(i) + ".txt").c_str(), i % 2 ? "not written, disk full" : "not extracted, CRC");
        return c;
    };
    auto entries = [](uint32_t n) {
        std::string s;
        for (uint32_t i = 0; i < n; i++)
            s += "  - set\\f" + std::to_string(i) + ".txt: " + (i % 2 ? "not written, disk full" : "not extracted, CRC") + "\r\n";
        return s;
    };
    struct Case { const char* what; RunCounts counts; std::string list; };
    const Case cases[] = {
        {"nothing failed: no list", failed(0, 0), ""},
        {"one error", failed(1, 0), "What failed:\r\n" + entries(1) + "\r\n"},
        {"errors and skipped entries alike", failed(2, 1), "What failed:\r\n" + entries(3) + "\r\n"},
        {"twenty: all named, no more", failed(20, 0), "What failed:\r\n" + entries(20) + "\r\n"},
        {"twenty-one: one more", failed(21, 0), "What failed:\r\n" + entries(20) + "  and 1 more\r\n\r\n"},
        {"160000: twenty named", failed(150000, 10000), "What failed:\r\n" + entries(20) + "  and 159980 more\r\n\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunFailureList(c.counts), c.list) << c.what;
        EXPECT_LE(c.counts.failures.size(), RUN_FAILURES_LISTED) << c.what;
    }
}

// Which lines of the log stand out in the log box: every failure the run, the archive report or the
// make-directory action writes, and none of the lines of success.
TEST(InstallLogLines, FailureLineTable)
{
    struct Case { const char* line; bool failure; };
    const Case cases[] = {
        {"Error!", true},
        {"  o Error creating binary output file!", true},
        {"  o Error writing binary output file!", true},
        {"  o Cannot extract \"a.txt\": wrong passphrase or damaged data (CRC)", true},
        {"  o Skipped \"../x\": the name points outside the destination folder", true},
        {"Dir not created: /d/pics", true},
        {"Nothing installed into \"/d\": 3 files would have been replaced.", true},
        {"Nothing installed: the folder chooser could not be opened.", true},
        {"Disk full: the run stopped. The rest of the release needs 3.0 MB more free space in \"/d\".", true},
        {"Directory \"/tmp/x\" not created: a file of that name is in the way.", true},
        {"Archive \"/r/ruvodir.rar\" not installed: no such file.", true},
        {"Archive \"/r/ruvodir.rar\" is damaged, nothing after this point was installed: x", true},
        {"Archive \"/r/ruvodir.rar\" holds no entries.", true},
        {"The folder \"/d\" could not be opened in the file manager.", true},
        {"What failed:", true},
        {"  - set\\a.txt: not extracted, CRC", true},
        {"  and 5 more", true},
        {"Directory \"/tmp/not created: x\" created.", false},
        {"Dir created", false},
        {"  o extracting", false},
        {"OK.", false},
        {"  o writing 12 bytes to /d/Error!.txt", false},
        {"Done: 1 file, 0 folders installed into \"/d\" (O opens it, L shows the whole log); 0 errors.", false},
        {"Done: 0 files, 0 folders installed into \"/d\" (O opens it, L shows the whole log); 1 error.", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogLineIsFailure(c.line, std::strlen(c.line)), c.failure) << c.line;
}

namespace {

// Files that differ from each other, so a solid run has work to do and every byte counts.
std::vector<Item> ManyFiles(int count, size_t size)
{
    std::vector<Item> items = {{"set", true, ""}};
    static std::deque<std::string> names;   // Item keeps a pointer: these stay where they are
    for (int i = 0; i < count; i++) {
        names.push_back("set\\file" + std::to_string(i) + ".bin");
        std::string data(size, 0);
        uint32_t x = (uint32_t)i * 2654435761u + 1;
        for (size_t k = 0; k < size; k++) {
            x = x * 1103515245u + 12345u;
            data[k] = (char)((k / 64 + (x >> 29)) & 0xFF);
        }
        items.push_back({names.back().c_str(), false, data});
    }
    return items;
}

}  // namespace

// The worker's progress across a solid archive: it only grows, never passes its totals, and ends
// on them; the log the user thread reads grows the same way and ends with the end line.
TEST(InstallWorker, ProgressAcrossASolidArchive)
{
    const int files = 30;
    const size_t size = 100000;
    Sandbox box(ManyFiles(files, size), "hemlocks", false, true);
    InstallLog.clear();
    ArchiveSession listing;   // this thread's, as the install action's; the worker extracts with its own
    ArchiveEntry* head = nullptr;
    ASSERT_GT(ListArchive(&listing, box.archive.string().c_str(), &head), 0u);
    CloseArchiveSession(&listing);
    ASSERT_TRUE(StartInstallRun(head, box.archive.string().c_str(), box.dest.string().c_str(), nullptr));
    EXPECT_FALSE(StartInstallRun(nullptr, box.archive.string().c_str(), box.dest.string().c_str(), nullptr)) << "one run at a time";

    uint32_t lastEntries = 0;
    uint64_t lastBytes = 0;
    size_t logSize = 0;
    std::set<uint64_t> seen;
    while (!InstallRunEnded()) {
        uint32_t entries = RunProgress.entriesDone;
        uint64_t bytes = RunProgress.bytesDone;
        EXPECT_GE(entries, lastEntries);
        EXPECT_GE(bytes, lastBytes);
        EXPECT_LE(entries, RunProgress.entriesTotal.load());
        EXPECT_LE(bytes, RunProgress.bytesTotal.load());
        std::string more;
        size_t now = CopyInstallLog(logSize, &more);
        EXPECT_GE(now, logSize);
        logSize = now;
        lastEntries = entries;
        lastBytes = bytes;
        seen.insert(bytes);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    FinishInstallRun();
    EXPECT_FALSE(InstallRunGoing());
    EXPECT_EQ(RunProgress.entriesTotal.load(), (uint32_t)files + 1);
    EXPECT_EQ(RunProgress.entriesDone.load(), (uint32_t)files + 1);
    EXPECT_EQ(RunProgress.bytesTotal.load(), (uint64_t)files * size);
    EXPECT_EQ(RunProgress.bytesDone.load(), (uint64_t)files * size);
    EXPECT_GT(seen.size(), 2u) << "progress was seen between start and end";
    std::string end = "Done: 30 files, 1 folder installed into \"" + box.dest.string() + "\" (O opens it, L shows the whole log); 0 errors.\r\n\r\n";
    EXPECT_EQ(InstallLog.substr(InstallLog.size() - end.size()), end);
}

// The kit keeps no state of its own: while the worker extracts through its session, this thread
// (as the install action may) lists and extracts the same archive through a session of its own,
// again and again until the run ends; both get every file whole.
TEST(InstallWorker, AnotherSessionOnThisThreadWhileTheRunGoes)
{
    std::vector<Item> items = ManyFiles(24, 80000);
    Sandbox box(items, "hemlocks", false, true);
    const std::string archive = box.archive.string();
    InstallLog.clear();
    ArchiveSession mine;
    ArchiveEntry* head = nullptr;
    ASSERT_EQ(ListArchive(&mine, archive.c_str(), &head), (int)items.size());
    ASSERT_TRUE(StartInstallRun(head, archive.c_str(), box.dest.string().c_str(), nullptr));
    size_t checked = 0;
    std::string faults;
    do {
        ArchiveEntry* listed = nullptr;
        if (ListArchive(&mine, archive.c_str(), &listed) != (int)items.size()) faults += "listing\n";
        for (size_t i = 1; i < items.size(); i++) {   // items[0] is the folder
            unsigned char* data = nullptr;
            uint32_t size = 0;
            if (!ExtractEntryAt(&mine, &data, &size, i, archive.c_str(), ArchivePassphrase)) {
                faults += std::string(items[i].name) + ": " + ArchiveLastError(&mine) + "\n";
                continue;
            }
            if (std::string((const char*)data, size) != items[i].data) faults += std::string(items[i].name) + " differs\n";
            std::free(data);
            checked++;
        }
        FreeArchiveList(&mine, listed);
    } while (!InstallRunEnded());
    FinishInstallRun();
    EXPECT_EQ(faults, "");
    EXPECT_GE(checked, items.size() - 1);
    for (size_t i = 1; i < items.size(); i++)
        EXPECT_EQ(ReadFile(box.dest / "set" / ("file" + std::to_string(i - 1) + ".bin")), items[i].data) << i;
    EXPECT_NE(InstallLog.find("Done: 24 files, 1 folder installed"), std::string::npos) << InstallLog;
}

// A stop between entries: the run ends with its stop line and end line, every file it wrote is
// whole, and nothing after the stop is written.
TEST(InstallWorker, StopLeavesOnlyWholeFiles)
{
    std::vector<Item> items = ManyFiles(40, 60000);
    Sandbox box(items, "hemlocks", false, true);
    InstallLog.clear();
    ArchiveSession listing;   // this thread's, as the install action's; the worker extracts with its own
    ArchiveEntry* head = nullptr;
    ASSERT_GT(ListArchive(&listing, box.archive.string().c_str(), &head), 0u);
    CloseArchiveSession(&listing);
    ASSERT_TRUE(StartInstallRun(head, box.archive.string().c_str(), box.dest.string().c_str(), nullptr));
    while (RunProgress.entriesDone < 5 && !InstallRunEnded()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    InstallStopRequested = true;
    FinishInstallRun();
    ASSERT_NE(InstallLog.find("Stopped by the user; the rest of the archive was not installed.\r\nStopped: "), std::string::npos)
        << InstallLog.substr(InstallLog.size() > 400 ? InstallLog.size() - 400 : 0);
    size_t written = 0;
    for (size_t i = 1; i < items.size(); i++) {
        fs::path p = box.dest / "set" / ("file" + std::to_string(i - 1) + ".bin");
        if (!fs::exists(p)) continue;
        written++;
        EXPECT_EQ(ReadFile(p), items[i].data) << p;
    }
    EXPECT_GE(written, 4u);
    EXPECT_LT(written, 40u);
    InstallStopRequested = false;
}

#ifndef _WIN32  // a small tmpfs mounted for the test
// A full disk (a small file system of its own, where the test may mount one): one line saying so
// and how much the rest needs, no partial file, and the run ends there.
TEST(InstallRun, FullDiskStopsWithOneLine)
{
    std::vector<Item> items = ManyFiles(8, 100000);
    Sandbox box(items);
    fs::path small = box.root / "small";
    fs::create_directory(small);
    if (mount("tmpfs", small.string().c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
    InstallLog.clear();
    RunInstallFrom(box.archive.string().c_str(), small.string().c_str());
    std::string log = InstallLog;
    std::set<std::string> left = Listing(small);
    std::map<std::string, std::string> contents;
    for (const std::string& p : left)
        if (fs::is_regular_file(p)) contents[p] = ReadFile(p);
    umount(small.string().c_str());

    size_t lines = 0;
    for (size_t at = 0; (at = log.find("Disk full: ", at)) != std::string::npos; at++) lines++;
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_NE(log.find("Disk full: the run stopped. The rest of the release needs "), std::string::npos) << log;
    EXPECT_NE(log.find("  o Cannot write \"set/file"), std::string::npos) << log;
    EXPECT_NE(log.find("no space left on the disk"), std::string::npos) << log;
    // Nothing after the line but the end line.
    size_t full = log.find("Disk full: ");
    std::string after = log.substr(log.find("\r\n", full) + 2);
    EXPECT_EQ(after.rfind("Stopped: ", 0), 0u) << after;
    EXPECT_EQ(after.find("extracting"), std::string::npos) << after;
    // Every file left is whole.
    ASSERT_FALSE(contents.empty());
    for (const auto& [path, data] : contents) {
        std::string name = fs::path(path).filename().string();
        int i = std::stoi(name.substr(4));
        EXPECT_EQ(data, items[(size_t)i + 1].data) << path;
    }
}
#endif
