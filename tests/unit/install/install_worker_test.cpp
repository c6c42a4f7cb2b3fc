// The install worker's lifetime: a run stopped in the middle ends at a file boundary and is joined;
// a program that ends while a run goes stops and joins the worker before the objects it uses (the
// log, its lock, the kit) are destroyed. Each test installs a release of many small files, so the
// run is surely still going when the test steps in.
#include "install/install.h"
#include "tools/rarpack/rarpack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const int ReleaseFiles = 6000;

// The content of file i: its own text, so a cut-off file shows.
std::string FileData(int i)
{
    std::string data = "file " + std::to_string(i) + " of the big release\r\n";
    while (data.size() < 700) data += data;
    return data;
}

// A name of its own for a test's folder, as tests (and other builds' tests) run side by side.
std::string UniqueName(const char* name)
{
    return std::string(name) + "-" + std::to_string(std::random_device{}());
}

// A release of ReleaseFiles files in 60 folders, in a folder of the given name under the temporary
// folder (made afresh), with an empty destination beside it.
struct BigRelease {
    fs::path root, archive, dest;

    explicit BigRelease(const std::string& name)
    {
        root = fs::temp_directory_path() / name;
        fs::remove_all(root);
        fs::create_directories(root / "dest");
        archive = root / "ruvodir.rar";
        dest = root / "dest";
        std::vector<std::string> data;
        std::vector<kry::PackItem> items;
        data.reserve(ReleaseFiles);
        for (int d = 0; d < 60; d++) {
            kry::PackItem folder;
            folder.name = "set" + std::to_string(d);
            folder.isDirectory = true;
            items.push_back(folder);
        }
        for (int i = 0; i < ReleaseFiles; i++) {
            data.push_back(FileData(i));
            kry::PackItem file;
            file.name = "set" + std::to_string(i % 60) + "\\file" + std::to_string(i) + ".txt";
            file.data = (const uint8_t*)data.back().data();
            file.size = data.back().size();
            items.push_back(file);
        }
        kry::PackOptions options;
        options.level = 1;
        options.fixedTime = true;
        std::string error;
        EXPECT_TRUE(kry::WriteArchive(archive.string(), items, options, nullptr, &error)) << error;
    }
    ~BigRelease()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Lists the archive and starts the run on the worker.
    bool Start()
    {
        ArchiveSession listing;   // the front lists with a session of its own, closed before the run
        ArchiveEntry* head = nullptr;
        const int count = ListArchive(&listing, archive.string().c_str(), &head);
        CloseArchiveSession(&listing);
        if (count == 0) return false;
        return StartInstallRun(head, archive.string().c_str(), dest.string().c_str(), nullptr);
    }

    // Waits until the run has handled some entries (or has ended, which a test then reports).
    static void WaitForSomeEntries()
    {
        while (RunProgress.entriesDone < 100 && !InstallRunEnded())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    // Every installed file is whole; returns how many there are.
    int CheckInstalledFiles() const
    {
        int count = 0;
        for (int i = 0; i < ReleaseFiles; i++) {
            fs::path p = dest / ("set" + std::to_string(i % 60)) / ("file" + std::to_string(i) + ".txt");
            if (!fs::exists(p)) continue;
            count++;
            std::ifstream in(p, std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            EXPECT_EQ(bytes.str(), FileData(i)) << p;
        }
        return count;
    }
};

// Made by the exiting test before its run starts, so it is destroyed at exit after whatever the
// worker's code registered later and before every object the program made earlier (the log and
// its lock among them). The worker must be gone by then: else those objects would be destroyed
// under it.
struct WorkerGoneAtExit {
    ~WorkerGoneAtExit()
    {
        if (!InstallRunGoing()) return;
        std::fputs("the install worker was still going while the program's objects were destroyed\n", stderr);
        std::_Exit(3);
    }
};

}  // namespace

// StopInstallRun in the middle of a run: it returns with the worker joined, the run has said that
// it stopped, every file it wrote is whole and most of the release was not written. A second call,
// with no run going, does nothing.
TEST(InstallWorkerLifetime, StopInTheMiddleJoinsAtAFileBoundary)
{
    BigRelease release(UniqueName("kry-install-worker-stop"));
    InstallLog.clear();
    ASSERT_TRUE(release.Start());
    BigRelease::WaitForSomeEntries();
    ASSERT_FALSE(InstallRunEnded()) << "the run ended before the test could stop it";
    StopInstallRun();
    EXPECT_FALSE(InstallRunGoing());
    EXPECT_NE(InstallLog.find("Stopped by the user; the rest of the archive was not installed.\r\n"), std::string::npos)
        << InstallLog.substr(InstallLog.size() > 400 ? InstallLog.size() - 400 : 0);
    int written = release.CheckInstalledFiles();
    EXPECT_GE(written, 40);
    EXPECT_LT(written, ReleaseFiles / 2);
    StopInstallRun();
    EXPECT_FALSE(InstallRunGoing());
    InstallStopRequested = false;
}

// The program ends (exit, as returning from the entry does) while a run goes and nothing stopped
// it: the worker is stopped at a file boundary and joined before any object it uses is destroyed,
// and the process ends normally (under AddressSanitizer: without a use after free).
TEST(InstallWorkerLifetime, ExitDuringARunStopsTheWorkerFirst)
{
    // A fresh process for the exiting part (it runs this test again up to the exit), so the exit
    // handler is registered there and nowhere earlier. The release is made in the same folder by
    // both processes: the child finds its name in the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* given = std::getenv("KRY_WORKER_EXIT_FOLDER");
    std::string name = given ? given : UniqueName("kry-install-worker-exit");
#ifdef _WIN32
    _putenv_s("KRY_WORKER_EXIT_FOLDER", name.c_str());
#else
    setenv("KRY_WORKER_EXIT_FOLDER", name.c_str(), 1);
#endif
    BigRelease release(name);
    EXPECT_EXIT(
        {
            static WorkerGoneAtExit check;
            InstallLog.clear();
            if (!release.Start()) std::_Exit(4);
            BigRelease::WaitForSomeEntries();
            if (InstallRunEnded()) std::_Exit(5);   // too quick to test: the run had already ended
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    int written = release.CheckInstalledFiles();
    EXPECT_GE(written, 40);
    EXPECT_LT(written, ReleaseFiles / 2) << "the run was stopped, not left to finish";
}
