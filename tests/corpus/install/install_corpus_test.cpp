// The install run on archives of other RAR versions from the shared corpus: each ends the log with
// one line naming the archive and why nothing could be installed, after the Part-style lines of
// its entries, and nothing is written.
#include "install/install.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path Root = fs::path(KRY_FIXTURES_DIR) / "rar";

struct Case {
    const char* archive;   // under Root
    const char* line;      // what follows 'Archive "PATH" '
};

} // namespace

TEST(InstallCorpus, ForeignArchivesAreNamedWithTheReason)
{
    if (!fs::is_directory(Root / "rar15")) GTEST_SKIP() << "RAR fixture corpus not found at " << Root.string();
    const Case cases[] = {
        {"rar15/sharpcompress-Rar15.rar", "not installed, no file could be extracted: RAR 1.5 compression, not supported"},
        {"other-versions/ssokolow-testfile.rar3.rar",
         "not installed, no file could be extracted: RAR 2.9 compression (written by RAR 3.x or later), not supported"},
        {"other-versions/junrar-rar4-password-junrar.rar",
         "not installed, no file could be extracted: encrypted with a newer RAR cipher (AES), not supported"},
        {"other-versions/ssokolow-testfile.rar5.rar", "not installed: RAR 5 archive, not supported"},
        // Made with the passphrase "password"; the installer holds another.
        {"rar2/junrar-rar20-password-compressed.rar",
         "not installed, no file could be extracted: wrong passphrase or damaged data ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        fs::path dest = fs::temp_directory_path() / ("kry-install-corpus-" + std::to_string(std::random_device{}()));
        fs::remove_all(dest);
        fs::create_directory(dest);
        fs::path archive = Root / c.archive;
        InstallLog.clear();
        RunInstallFrom(archive.string().c_str(), dest.string().c_str());
        std::string line = "Archive \"" + fs::absolute(archive).string() + "\" " + c.line;
        size_t at = InstallLog.find(line);
        EXPECT_NE(at, std::string::npos) << InstallLog;
        EXPECT_EQ(InstallLog.find("Archive", at + 1), std::string::npos) << "one archive line only:\n" << InstallLog;
        EXPECT_EQ(InstallLog.substr(InstallLog.size() - 4), "\r\n\r\n") << InstallLog;
        for (const auto& e : fs::recursive_directory_iterator(dest))
            EXPECT_TRUE(e.is_directory()) << "written: " << e.path();
        fs::remove_all(dest);
    }
}
