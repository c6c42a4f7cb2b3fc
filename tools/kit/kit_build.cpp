// kit_build.cpp - from a checked release to its installers: the payload's items (bitmaps in the
// resource form, the window shape made from the skin by the build's own region maker, the module,
// the texts, and for a single-file installer the archive and the NFO), appended to each system's
// stub, and the two packages around them. An archive given as a folder is packed first by the
// installer's own RAR writer (best compression, solid, encrypted with the passphrase if one is set),
// with a fixed entry time, so the same folder gives the same bytes.
//
// Single-threaded tool. Holds the release's files in memory while it builds.
#include "tools/kit/kit.h"

#include "platform/dib_image.h"
#include "platform/platform.h"
#include "tools/rarpack/rarpack.h"
#include "tools/region/region_maker.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

namespace {

// Copies the string's bytes exactly, with no terminating zero, into a byte vector; every text item
// of the payload is built this way.
std::vector<unsigned char> Text(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

// Keeps what follows the last slash or backslash, so both separator styles work: "art/skin.png"
// gives "skin.png", a path ending in a separator gives "", and a path with neither comes back
// whole.
std::string BaseName(const std::string& path)
{
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// 2000-01-01 00:00 for every packed entry: a build says nothing about when it ran.
constexpr int64_t PACK_TIME = 946684800;

// Collects the folder's tree and writes one solid archive in memory, locked with the release's
// passphrase ("" means none) and with each entry stamped with PACK_TIME. The same folder therefore
// gives the same bytes on every build. *why names the folder on failure.
bool PackFolder(const ReleaseSettings& r, const std::string& folder, std::vector<unsigned char>* out, std::string* why)
{
    std::vector<kry::PackItem> items;
    uint32_t skipped = 0;
    std::string error;
    if (!kry::CollectTree(folder, "", &items, &skipped, &error)) {
        *why = "cannot read the folder " + folder + ": " + error;
        return false;
    }
    kry::PackOptions options;
    options.level = 5;
    options.solid = true;
    options.passphrase = r.passphrase;
    options.fixedTime = true;
    // With fixedTime set, this one DOS date-time is used for each entry instead of the files' own
    // times.
    options.dosTime = kry::DosTimeFromUnix(PACK_TIME);
    std::vector<uint8_t> bytes;
    if (!kry::WriteArchiveToMemory(&bytes, items, options, nullptr, &error)) {
        *why = "packing " + folder + " failed: " + error;
        return false;
    }
    // The RAR writer works in uint8_t, but the payload and packages use unsigned char, so the
    // bytes are copied across.
    out->assign(bytes.begin(), bytes.end());
    return true;
}

// The stub's bytes, refused when it already carries a release (an installer, not a stub).
bool ReadStub(const std::string& path, std::vector<unsigned char>* image, std::string* why)
{
    if (!ReadWholeFile(path, image)) {
        *why = "cannot read the stub " + path;
        return false;
    }
    PayloadSource s;
    s.memory = image->data();
    s.size = image->size();
    // Finds where the executable's own image ends. Any bytes after that point mean a payload is
    // already appended, and a second payload on top of it is refused.
    const uint64_t end = ExecutableImageEnd(s);
    if (end != image->size()) {
        *why = path + " is not a plain stub (it carries data after its program; use the kry-installer that came with the kit)";
        return false;
    }
    return true;
}

}  // namespace

// Reads in 64 KiB blocks until fread returns 0, appending each block. It returns false when the
// file cannot be opened, leaving *out untouched, or when a read error is seen, leaving *out partly
// filled. An empty file gives true and an empty vector.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* out)
{
    std::FILE* f = PlatformOpenFile(path.c_str(), "rb");
    if (!f) return false;
    out->clear();
    unsigned char block[1 << 16];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) out->insert(out->end(), block, block + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// An empty vector writes nothing but still creates or truncates the file. The result of fclose
// counts too, because buffered bytes can fail to reach the file only at that point.
bool WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* f = PlatformOpenFile(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Puts "/" between the parts unless the folder already ends in a separator. A folder of "" or "."
// gives the name alone, and a name starting with "/" or a drive letter ("C:...") is returned
// unchanged. For example, ("rel", "art/skin.bmp") gives "rel/art/skin.bmp", and ("rel/", "x")
// gives "rel/x".
std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder == ".") return name;
    if (!name.empty() && (name[0] == '/' || (name.size() > 1 && name[1] == ':'))) return name;
    char last = folder.back();
    return folder + (last == '/' || last == '\\' ? "" : "/") + name;
}

// Builds the items in this order: the skin bitmap, the region made from it, the optional mask and
// glow, the module, the archive bytes, and the texts. Sizes are not checked here; CheckBitmap
// enforces them during the check.
bool MakePayloadParts(const ReleaseSettings& r, std::vector<PayloadPart>* parts,
                      std::vector<unsigned char>* archiveBytes, std::string* archiveName, std::string* why)
{
    parts->clear();
    int w = 0, h = 0;
    std::vector<unsigned char> skin;
    if (!LoadBitmapFile(JoinPath(r.folder, r.skin), &skin, &w, &h, why)) return false;
    DibImage image;
    const char* reason = nullptr;
    // The skin's resource-form bytes are parsed again so the region maker traces the shape from
    // the very pixels that go in as the bitmap. The installer then receives ready rectangles.
    if (!ReadDib(skin.data(), skin.size(), &image, &reason)) {
        *why = std::string("the skin: ") + reason;
        return false;
    }
    parts->push_back({PAYLOAD_BITMAP, 101, skin});
    parts->push_back({PAYLOAD_REGION, 103, EncodeRegionBlob(MakeRegionRects(image))});
    // Each optional bitmap is paired with its item id. Empty names are skipped, and the first one
    // that cannot be loaded stops the build.
    const std::pair<const std::string*, uint32_t> optional[] = {{&r.mask, 104}, {&r.glow, 105}};
    for (const auto& [file, id] : optional) {
        if (file->empty()) continue;
        std::vector<unsigned char> dib;
        if (!LoadBitmapFile(JoinPath(r.folder, *file), &dib, &w, &h, why)) return false;
        parts->push_back({PAYLOAD_BITMAP, id, dib});
    }
    std::vector<unsigned char> module;   // none: an item of no bytes, so the built-in tune is not played
    if (!r.module.empty() && !ReadWholeFile(JoinPath(r.folder, r.module), &module)) {
        *why = "cannot read the module " + r.module;
        return false;
    }
    // This item is pushed even when no module is set.
    parts->push_back({PAYLOAD_MODULE, 106, module});

    const std::string archivePath = JoinPath(r.folder, r.archive);
    std::error_code ec;
    // The error_code overload does not throw. An error reads as "not a directory", so the path is
    // then tried as a file.
    if (std::filesystem::is_directory(archivePath, ec)) {
        if (!PackFolder(r, archivePath, archiveBytes, why)) return false;
        // The packed archive is named after the path's last part: "data/game" gives "game.rar".
        // "game/" gives an empty BaseName, so the name falls back to the release name, as in
        // "demo.rar".
        std::string base = BaseName(r.archive);
        while (!base.empty() && (base.back() == '/' || base.back() == '\\')) base.pop_back();
        *archiveName = (base.empty() ? r.name : base) + ".rar";
    } else {
        // An archive file is taken byte for byte and keeps its own file name.
        if (!ReadWholeFile(archivePath, archiveBytes)) {
            *why = "cannot read the archive " + r.archive;
            return false;
        }
        *archiveName = BaseName(r.archive);
    }

    // An empty value adds no item. For the caption, "" means the installer's built-in title.
    const std::pair<int, const std::string*> texts[] = {
        {TEXT_CAPTION, &r.caption}, {TEXT_NOTE, &r.note}, {TEXT_SUPPORT, &r.support}, {TEXT_DIRECTORY_NAME, &r.directory},
    };
    for (const auto& [id, value] : texts)
        if (!value->empty()) parts->push_back({PAYLOAD_TEXT, (uint32_t)id, Text(*value)});
    // Credits and greetings follow their has-flags rather than emptiness, so a key set to an empty
    // value still adds an empty text item.
    if (r.hasCredits) parts->push_back({PAYLOAD_TEXT, TEXT_CREDITS, Text(r.credits)});
    if (r.hasGreetings) parts->push_back({PAYLOAD_TEXT, TEXT_GREETINGS, Text(r.greetings)});
    parts->push_back({PAYLOAD_TEXT, TEXT_ARCHIVE_NAME, Text(*archiveName)});
    // Only the NFO's file name is carried, without the release folder's path.
    parts->push_back({PAYLOAD_TEXT, TEXT_NFO_NAME, Text(BaseName(r.nfo))});
    // Always carried, empty when none is set: the built-in passphrase is not this release's.
    parts->push_back({PAYLOAD_TEXT, TEXT_PASSPHRASE, Text(r.passphrase)});
    return true;
}

// A non-empty dir wins. Otherwise the folder part of argv0 is used, or "." when argv0 has no
// separator. With an empty dir and a null argv0, the bare file names are looked up relative to the
// current folder.
Stubs FindStubs(const std::string& dir, const char* argv0)
{
    std::string folder = dir;
    if (folder.empty() && argv0) {
        std::string self = argv0;
        size_t cut = self.find_last_of("/\\");
        folder = cut == std::string::npos ? "." : self.substr(0, cut);
    }
    Stubs s;
    std::error_code ec;
    const std::string lin = JoinPath(folder, "kry-installer"), win = JoinPath(folder, "kry-installer.exe");
    // When a file is missing or the test fails, its path stays "", and BuildRelease then reports
    // that system as skipped.
    if (std::filesystem::is_regular_file(lin, ec)) s.linuxStub = lin;
    if (std::filesystem::is_regular_file(win, ec)) s.windowsStub = win;
    return s;
}

// Everything a build appends, made once for both systems.
struct ReleaseParts {
    std::vector<PayloadPart>   parts;
    // The archive is empty after a single-file build has moved it into the parts. The NFO is kept
    // either way, because the packages may need it.
    std::vector<unsigned char> archive, nfo;
    std::string                archiveName;
};

// The NFO is read in both modes. In single-file mode the archive is moved into a file item and the
// NFO copied into another; otherwise both stay here to be placed beside the installer.
static bool MakeReleaseParts(const ReleaseSettings& r, bool singleFile, ReleaseParts* p, std::string* why)
{
    if (!MakePayloadParts(r, &p->parts, &p->archive, &p->archiveName, why)) return false;
    if (!ReadWholeFile(JoinPath(r.folder, r.nfo), &p->nfo)) {
        *why = "cannot read the NFO " + r.nfo;
        return false;
    }
    if (singleFile) {   // the archive travels in the installer only: moved, not copied
        p->parts.push_back({PAYLOAD_FILE, PAYLOAD_FILE_ARCHIVE, std::move(p->archive)});
        // A moved-from vector is valid but of unspecified content; clearing it makes it surely
        // empty.
        p->archive.clear();
        p->parts.push_back({PAYLOAD_FILE, PAYLOAD_FILE_NFO, p->nfo});
    }
    return true;
}

// Reads the stub afresh on each call and appends the same shared parts to it, so one set of parts
// can serve both systems.
static bool InstallerBytes(const ReleaseParts& p, const std::string& stub, std::vector<unsigned char>* out, std::string* why)
{
    std::vector<unsigned char> image;
    if (!ReadStub(stub, &image, why)) return false;
    *out = AppendPayload(image, p.parts);
    return true;
}

bool BuildInstallerFile(const ReleaseSettings& r, const std::string& stub, const std::string& path, bool singleFile,
                        std::string* why)
{
    ReleaseParts p;
    std::vector<unsigned char> installer;
    // The release's parts are made before the stub is read, so a release error is reported ahead
    // of a stub error.
    if (!MakeReleaseParts(r, singleFile, &p, why) || !InstallerBytes(p, stub, &installer, why)) return false;
    if (!WriteWholeFile(path, installer)) {
        *why = "cannot write " + path;
        return false;
    }
    std::error_code ec;
    // Sets rwxr-xr-x so the preview can be run directly. A failure to set the bits is ignored, and
    // the build still succeeds.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec, ec);
    return true;
}

bool BuildRelease(const ReleaseSettings& r, const Stubs& stubs, const std::string& outDir, std::string* why)
{
    std::error_code ec;
    // Any error here is ignored; only the package writes below decide failure.
    std::filesystem::create_directories(outDir, ec);
    struct System {
        const char* label;
        const std::string* stub;
        const char* suffix;
        const char* exe;
        bool zip;
    };
    ReleaseParts p;
    // Parts are made before the stubs are looked at. Release errors therefore fail the build even
    // when no stub was found.
    if (!MakeReleaseParts(r, r.singleFile, &p, why)) return false;
    const System systems[] = {
        {"Windows", &stubs.windowsStub, "-windows.zip", ".exe", true},
        {"Linux", &stubs.linuxStub, "-linux.tar.gz", "", false},
    };
    for (const System& sys : systems) {
        const std::string out = JoinPath(outDir, r.name + sys.suffix);
        // A missing stub is reported and skipped, not failed. With neither stub present, the
        // function writes nothing and still returns true.
        if (sys.stub->empty()) {
            std::printf("%s: skipped (no %s stub kry-installer%s beside kry-kit or in --stubs)\n", out.c_str(), sys.label, sys.exe);
            continue;
        }
        std::vector<unsigned char> installer;
        if (!InstallerBytes(p, *sys.stub, &installer, why)) return false;
        std::vector<PackageFile> files;
        // The layout is a folder named after the release, with the installer inside, for example
        // "demo/demo.exe" on Windows. Unless single-file, the archive and the NFO sit beside it.
        files.push_back({r.name, {}, false, true});
        files.push_back({r.name + "/" + r.name + sys.exe, std::move(installer), true, false});
        if (!r.singleFile) {
            // The archive and NFO are copied for each system, since both packages carry them.
            files.push_back({r.name + "/" + p.archiveName, p.archive, false, false});
            files.push_back({r.name + "/" + BaseName(r.nfo), p.nfo, false, false});
        }
        if (!(sys.zip ? WriteZip(out, files, why) : WriteTarGz(out, files, why))) return false;
        // files[1] is the installer pushed above, so its size is the one printed.
        std::printf("%s: %s installer %s%s, %llu bytes\n", out.c_str(), sys.label, (r.name + sys.exe).c_str(),
                    r.singleFile ? " (single file)" : "", (unsigned long long)files[1].bytes.size());
    }
    return true;
}
