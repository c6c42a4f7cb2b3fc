// The make-directory action's log line: the success text exactly as before for a directory it
// made, "already exists." for one that was there, and on failure one line that says why, for each
// way creating it can fail. And the destination of an install that does not exist: one question,
// then the folder made, or one line that says why nothing was installed.
#include "front/front.h"
#include "install/install.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each case gets its own directory from mkdtemp. The destructor gives the owner full rights back
// before remove_all, so a folder a test made read-only can still be emptied; errors are ignored.
struct Folder {
    fs::path root;
    Folder()
    {
        char pattern[] = "/tmp/kry-makedir-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable array and
        // not a literal.
        root = mkdtemp(pattern);
    }
    ~Folder()
    {
        std::error_code ignored;
        fs::permissions(root, fs::perms::owner_all, ignored);
        fs::remove_all(root, ignored);
    }
};

// A null reason means success is expected; success then names the ending, "created." unless a case
// says otherwise.
struct Case {
    const char* what;
    std::function<std::string(const fs::path&)> prepare;   // makes the scene, returns the typed text
    const char* reason;                                      // null: success
    const char* success = "created.";                        // the end of the success line
};

std::string Typed(const fs::path& p) { return p.string(); }

} // namespace

// Every case builds its scene in a fresh folder and seeds the log with an earlier line, so each
// check also proves the action appends exactly one line and keeps what was there.
TEST(MakeTypedDirectory, LogLineForEachOutcome)
{
    const Case cases[] = {
        {"a new directory", [](const fs::path& r) { return Typed(r / "new"); }, nullptr},
        {"an existing directory",
         [](const fs::path& r) {
             fs::create_directory(r / "old");
             return Typed(r / "old");
         },
         nullptr, "already exists."},
        {"a file in the way",
         [](const fs::path& r) {
             std::ofstream(r / "taken") << "x";
             return Typed(r / "taken");
         },
         "a file of that name is in the way"},
        {"a link in the way",
         [](const fs::path& r) {
             // The link points at nothing, yet the test expects it to count as a file in the way
             // and not as a missing directory.
             fs::create_symlink(r / "nowhere", r / "link");
             return Typed(r / "link");
         },
         "a file of that name is in the way"},
        {"no parent folder", [](const fs::path& r) { return Typed(r / "no" / "such"); },
         "the folder it should go in does not exist"},
        {"a file as a parent",
         [](const fs::path& r) {
             std::ofstream(r / "plain") << "x";
             return Typed(r / "plain" / "sub");
         },
         "a part of the path is a file, not a folder"},
        {"nothing typed", [](const fs::path&) { return std::string(); }, "no name was typed"},
        {"a name too long", [](const fs::path& r) { return Typed(r / std::string(300, 'n')); }, "the name is too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        std::string typed = c.prepare(folder.root);
        InstallLog = "earlier line\r\n";
        bool ok = MakeTypedDirectory(typed.c_str());
        // For example, the "taken" case expects: Directory "<root>/taken" not created: a file of
        // that name is in the way.\r\n
        std::string expected = c.reason ? "Directory \"" + typed + "\" not created: " + c.reason + ".\r\n"
                                        : "Directory \"" + typed + "\" " + c.success + "\r\n";
        EXPECT_EQ(InstallLog, "earlier line\r\n" + expected);
        EXPECT_EQ(ok, c.reason == nullptr);
        if (!c.reason) {
            // Only success cases check the disk, where the directory must exist afterwards whether
            // it was made or already there.
            EXPECT_TRUE(fs::is_directory(typed));
        }
    }
}

// A folder the user may not write to. As root every folder is writable, so the check runs in a
// child process that has given up root (or simply in one, for an ordinary user).
TEST(MakeTypedDirectory, NoPermissionIsSaid)
{
    Folder folder;
    fs::path locked = folder.root / "locked";
    fs::create_directory(locked);
    // The locked folder is read and search only, for everyone. The temp root is opened to all
    // because mkdtemp made it owner-only, and the child must pass through it as another user.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(folder.root, fs::perms::all);
    std::string typed = (locked / "inside").string();

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The child has its own copy of InstallLog, so its log line comes back to the parent through
    // the pipe.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A root child gives up the group before the user, because once the user id changes it can
        // no longer change its group. Exit code 2 reports that this step failed.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        InstallLog.clear();
        MakeTypedDirectory(typed.c_str());
        // The write's result is deliberately discarded; a short write would show up as a
        // mismatched log in the parent.
        ssize_t ignored = write(fds[1], InstallLog.data(), InstallLog.size());
        (void)ignored;
        _exit(0);
    }
    // The parent closes its write end so that read returns 0 once the child exits and drops its
    // own copy.
    close(fds[1]);
    std::string log;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) log.append(buffer, (size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not give up root";
    EXPECT_EQ(log, "Directory \"" + typed + "\" not created: no permission to create it there.\r\n");
    EXPECT_FALSE(fs::exists(locked / "inside"));
}

namespace {

// Asked counts the questions put by EnsureDestinationFolder, and each answer function adds one
// before returning its fixed reply.
int Asked = 0;
bool AnswerYes(const std::string&) { return ++Asked, true; }
bool AnswerNo(const std::string&) { return ++Asked, false; }
std::string LastQuestion;
bool RecordAndAnswerYes(const std::string& q)
{
    LastQuestion = q;
    return ++Asked, true;
}

}  // namespace

// Each case fixes the expected answer, the result, how many questions were asked, and the reason,
// if any, for the "Nothing installed" line, which ends with a blank line.
TEST(EnsureDestinationFolder, OneQuestionThenTheFolderOrOneLineThatSaysWhy)
{
    struct DestCase {
        const char* what;
        std::function<std::string(const fs::path&)> prepare;  // returns the destination
        bool (*ask)(const std::string&);
        bool ready;
        int questions;
        const char* why;  // null: no line
    } cases[] = {
        {"an existing folder", [](const fs::path& r) { return Typed(r); }, AnswerNo, true, 0, nullptr},
        {"a missing folder, Yes: made with its parents", [](const fs::path& r) { return Typed(r / "new" / "deeper"); },
         AnswerYes, true, 1, nullptr},
        {"a missing folder, No", [](const fs::path& r) { return Typed(r / "new"); }, AnswerNo, false, 1,
         "the folder does not exist"},
        {"a file in the way: no question",
         [](const fs::path& r) {
             std::ofstream(r / "taken") << "x";
             return Typed(r / "taken");
         },
         AnswerYes, false, 0, "a file of that name is in the way"},
        {"a missing folder that cannot be made, Yes",
         [](const fs::path& r) {
             std::ofstream(r / "plain") << "x";
             return Typed(r / "plain" / "sub");
         },
         AnswerYes, false, 1, "the folder could not be created: a part of the path is a file, not a folder"},
    };
    for (const DestCase& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        std::string dest = c.prepare(folder.root);
        InstallLog = "earlier line\r\n";
        Asked = 0;
        EXPECT_EQ(EnsureDestinationFolder(dest.c_str(), c.ask), c.ready);
        EXPECT_EQ(Asked, c.questions);
        EXPECT_EQ(InstallLog,
                  "earlier line\r\n" +
                      (c.why ? "Nothing installed into \"" + dest + "\": " + c.why + ".\r\n\r\n" : std::string()));
        if (c.ready) {
            EXPECT_TRUE(fs::is_directory(dest));
        } else if (c.questions) {
            EXPECT_FALSE(fs::is_directory(dest));
        }
    }

    // A separate run checks the exact wording of the question, using a destination that does not
    // exist.
    Folder folder;
    std::string dest = Typed(folder.root / "asked");
    EnsureDestinationFolder(dest.c_str(), RecordAndAnswerYes);
    EXPECT_EQ(LastQuestion, "The folder " + dest + " does not exist. Create it?");
}
