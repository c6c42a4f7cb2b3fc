// kry-kit - the release kit's command line.
//
//   kry-kit new FOLDER                       a starting release folder to edit
//   kry-kit check FOLDER                     every check, one line per finding; exit 0 when nothing blocks
//   kry-kit build FOLDER -o OUT [--stubs D]  checks, then OUT/<name>-windows.zip and OUT/<name>-linux.tar.gz
//   kry-kit preview FOLDER [--stubs D]       runs this system's installer with the folder's data
//   kry-kit info INSTALLER                   what an installer carries (items, sizes, CRCs)
//
// The stubs (kry-installer, kry-installer.exe) are looked for beside kry-kit unless --stubs names
// their folder. Exit codes: 0 success, 1 a finding blocks or the build failed, 2 a usage error.
// Single-threaded. The passphrase is never printed.
#include "tools/kit/kit.h"

#include "platform/platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Printed after the optional reason by UsageError, so every usage error, a bare "kry-kit" and
// "kry-kit --help" all show the same text on stderr.
const char Usage[] =
    "usage: kry-kit new FOLDER\n"
    "       kry-kit check FOLDER\n"
    "       kry-kit build FOLDER -o OUT [--stubs DIR]\n"
    "       kry-kit preview FOLDER [--stubs DIR]\n"
    "       kry-kit info INSTALLER\n";

// Returns 2, the usage-error exit code, so main can return its result directly; a null why prints
// only the usage.
int UsageError(const char* why)
{
    if (why) std::fprintf(stderr, "kry-kit: %s\n", why);
    std::fputs(Usage, stderr);
    return 2;
}

// The word comes from blocks alone: a finding that does not block prints as "warning" and never
// changes the exit code.
void PrintFinding(const Finding& f)
{
    std::printf("%s: %s: %s\n", f.file.c_str(), f.blocks ? "error" : "warning", f.text.c_str());
}

// Reads and checks the folder, printing every finding (and the notes when verbose). True when
// nothing blocks.
bool ReadAndCheck(const std::string& folder, ReleaseSettings* s, bool notes)
{
    // When the ini itself fails, only its findings print and CheckRelease is never run on
    // half-filled settings.
    std::vector<Finding> iniFindings;
    if (!ReadReleaseIni(folder, s, &iniFindings)) {
        for (const Finding& f : iniFindings) PrintFinding(f);
        return false;
    }
    CheckReport report;
    // Once the ini has parsed, the result depends on CheckRelease alone; notes print only when
    // asked, which main does for check and not for build or preview.
    bool ok = CheckRelease(*s, &report);
    for (const Finding& f : report.findings) PrintFinding(f);
    if (notes)
        for (const std::string& n : report.notes) std::printf("%s\n", n.c_str());
    return ok;
}

// Labels are looked up by the item's id as an index: id 0 gives an empty label, and any id past
// the table gives "?".
const char* TextName(uint32_t id)
{
    static const char* const Names[] = {"", "caption", "credits", "greetings", "note", "support", "archive name",
                                        "nfo name", "directory", "passphrase"};
    return id < sizeof Names / sizeof Names[0] ? Names[id] : "?";
}

int Info(const std::string& path)
{
    std::error_code ec;
    // is_regular_file comes first, so a folder or a missing path gets the same "cannot open"
    // message and exit 1 as a file that fails to open.
    std::FILE* f = std::filesystem::is_regular_file(path, ec) ? PlatformOpenFile(path.c_str(), "rb") : nullptr;
    if (!f) {
        std::fprintf(stderr, "kry-kit: cannot open %s\n", path.c_str());
        return 1;
    }
    PayloadSource s;
    s.file = f;
    // s.size is the whole file's length; ExecutableImageEnd finds where the program image stops,
    // and ReadPayload looks for the release from that offset on.
    s.size = (uint64_t)std::filesystem::file_size(path, ec);
    const uint64_t imageEnd = ExecutableImageEnd(s);
    Payload p;
    const char* why = nullptr;
    PayloadStatus status = ReadPayload(s, imageEnd, &p, &why);
    // The file closes before any output, because everything printed comes from s, imageEnd and p.
    std::fclose(f);
    std::printf("%s: %llu bytes, program %llu bytes\n", path.c_str(), (unsigned long long)s.size, (unsigned long long)imageEnd);
    // A stub carrying nothing is a success (exit 0); only a damaged payload makes info fail.
    if (status == PAYLOAD_NONE) {
        std::printf("carries no release: the installer as built\n");
        return 0;
    }
    if (status == PAYLOAD_DAMAGED) {
        std::printf("damaged: %s\n", why);
        return 1;
    }
    // p.bytes runs in step with p.items, so item i's text is p.bytes[i].
    for (size_t i = 0; i < p.items.size(); i++) {
        const PayloadItem& it = p.items[i];
        char crc[16];
        // Eight upper-case hex digits: a CRC of 0x1A2B prints as 00001A2B. Every item that reaches
        // this loop is printed with "OK".
        std::snprintf(crc, sizeof crc, "%08X", it.crc);
        std::string what;
        switch (it.kind) {
        case PAYLOAD_BITMAP: what = "bitmap " + std::to_string(it.id); break;
        case PAYLOAD_REGION: what = "window shape " + std::to_string(it.id); break;
        // A module item of size 0 stands for a release with no music.
        case PAYLOAD_MODULE: what = it.size ? "module " + std::to_string(it.id) : "module " + std::to_string(it.id) + " (none: no music)"; break;
        case PAYLOAD_FILE:   what = it.id == PAYLOAD_FILE_ARCHIVE ? "file: the archive" : "file: the NFO"; break;
        case PAYLOAD_TEXT:
            what = std::string("text ") + TextName(it.id);
            // The passphrase's bytes are never printed, only whether it has any.
            if (it.id == TEXT_PASSPHRASE) what += it.size ? " (set; not shown)" : " (none)";
            else what += " \"" + std::string(p.bytes[i].begin(), p.bytes[i].end()) + "\"";
            break;
        }
        std::printf("  %-48s %10llu bytes  CRC %s OK\n", what.c_str(), (unsigned long long)it.size, crc);
    }
    return 0;
}

// On Windows the text is wrapped in double quotes. Elsewhere it goes in single quotes, and each
// inner quote closes, escapes and reopens them: it's becomes 'it'\''s'.
std::string QuoteForShell(const std::string& s)
{
#ifdef _WIN32
    return "\"" + s + "\"";
#else
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
#endif
}

// The installer for the running system is built into a fresh private folder, run there through the
// shell, and the folder is removed whatever the outcome.
int Preview(const ReleaseSettings& s, const Stubs& stubs)
{
#ifdef _WIN32
    const std::string stub = stubs.windowsStub;
    const std::string exe = s.name + ".exe";
#else
    const std::string stub = stubs.linuxStub;
    const std::string exe = s.name;
#endif
    // An empty stub path means FindStubs found no stub for this system.
    if (stub.empty()) {
        std::fprintf(stderr, "kry-kit: no installer stub for this system beside kry-kit (or in --stubs)\n");
        return 1;
    }
    std::string folder = MakePrivateFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "kry-kit: cannot make a folder for the preview\n");
        return 1;
    }
    std::string why;
    const std::string path = JoinPath(folder, exe);
    // Every exit after MakePrivateFolder succeeds removes the folder, this failure included.
    if (!BuildInstallerFile(s, stub, path, true, &why)) {
        std::fprintf(stderr, "kry-kit: %s\n", why.c_str());
        RemovePrivateFolder(folder);
        return 1;
    }
#ifdef _WIN32
    // The command changes into the folder first, so the installer runs with it as its working
    // directory; "/d" also switches the drive on Windows.
    const std::string command = "cd /d " + QuoteForShell(folder) + " && " + QuoteForShell(exe);
#else
    const std::string command = "cd " + QuoteForShell(folder) + " && ./" + QuoteForShell(exe);
#endif
    int rc = std::system(command.c_str());
    RemovePrivateFolder(folder);
    // Any non-zero shell status, including a failure to start the shell, becomes exit 1.
    return rc == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // With fewer than two arguments after the program name: no command or "--help" prints the
    // usage alone, while a command without its FOLDER adds "missing FOLDER". Both return 2.
    if (argc < 3) return UsageError(argc >= 2 && std::strcmp(argv[1], "--help") != 0 ? "missing FOLDER" : nullptr);
    const std::string command = argv[1], target = argv[2];
    std::string out, stubDir;
    // Options are read after the two positionals for every command. "-o" or "--stubs" without a
    // value, or any other word, is a usage error; a repeated option keeps its last value.
    for (int i = 3; i < argc; i++) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) out = argv[++i];
        else if (std::strcmp(argv[i], "--stubs") == 0 && i + 1 < argc) stubDir = argv[++i];
        else return UsageError((std::string("unknown argument ") + argv[i]).c_str());
    }
    if (command == "new") {
        std::string why;
        if (!WriteNewRelease(target, &why)) {
            std::fprintf(stderr, "kry-kit: %s\n", why.c_str());
            return 1;
        }
        std::printf("%s: a starting release; edit release.ini and the files, then \"kry-kit check %s\"\n", target.c_str(), target.c_str());
        return 0;
    }
    // info takes an installer rather than a folder, so it returns before any release settings are
    // read.
    if (command == "info") return Info(target);
    ReleaseSettings s;
    if (command == "check") {
        bool ok = ReadAndCheck(target, &s, true);
        // check is the only command that prints notes and a closing verdict. It exits 0 only when
        // nothing blocks.
        std::printf(ok ? "nothing blocks a build\n" : "fix the errors above, then check again\n");
        return ok ? 0 : 1;
    }
    if (command == "build" || command == "preview") {
        // Only build needs -o; preview ignores it.
        if (command == "build" && out.empty()) return UsageError("build needs -o OUT");
        // The clock starts before the checks, so the time printed covers checking and packaging
        // together.
        const auto start = std::chrono::steady_clock::now();
        if (!ReadAndCheck(target, &s, false)) {
            std::printf("not built: fix the errors above (kry-kit check %s)\n", target.c_str());
            return 1;
        }
        // Stubs are located only after the checks pass, so a folder with errors fails without
        // needing any stub.
        const Stubs stubs = FindStubs(stubDir, argv[0]);
        if (command == "preview") return Preview(s, stubs);
        std::string why;
        if (!BuildRelease(s, stubs, out, &why)) {
            std::fprintf(stderr, "kry-kit: %s\n", why.c_str());
            return 1;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("built in %.2f s\n", seconds);
        return 0;
    }
    // Any other command word is a usage error with exit 2.
    return UsageError(("unknown command " + command).c_str());
}
