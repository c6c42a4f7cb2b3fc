// kit_new.cpp - a starting release folder: release.ini with every key explained, the installer's
// own art (skin, scroll mask, glow) and tune as files to edit, an NFO, and a folder of files that
// the build packs into the archive.
//
// Single-threaded tool. The art and tune come from the resources built into the kit itself.
#include "tools/kit/kit.h"

#include "platform/platform.h"
#include "resources/resource_ids.h"

#include <filesystem>

namespace {

// Written without its terminating zero. Every key here is one that ReadReleaseIni accepts. Each
// trailing remark follows a blank, so StripComment cuts it; the empty passphrase still counts as
// given. Leading blanks in the greetings value are trimmed on reading.
const char ReleaseIni[] =
    "; release.ini - what kry-kit builds into the installer. Paths are relative to this file;\n"
    "; a \";\" starts a comment. Run \"kry-kit check .\" after every change.\n"
    "\n"
    "[release]\n"
    "name = MyRelease                  ; the installer's name: letters, digits, . _ -\n"
    "caption = My Release Installer    ; the window's title\n"
    "archive = files                   ; a RAR 2.x archive, or a folder the kit packs into one\n"
    "nfo = MyRelease.nfo               ; shown by [NFO]\n"
    "passphrase =                      ; optional, your own: encrypts the packed files (keeps out casual unpacking only)\n"
    "note = Fine Release               ; first line of the release note ([?])\n"
    "support = support@example.org     ; the address the release note gives\n"
    "directory = MYRELEASE             ; the folder name [MAKEDIR] offers\n"
    "single-file = no                  ; yes: the archive and NFO travel inside the installer\n"
    "\n"
    "[scene]\n"
    "skin = art/skin.bmp               ; 546 x 282, BMP (24-bit) or PNG; key colour R0 G115 B255 = outside the window\n"
    "mask = art/mask.bmp               ; optional: 546 x 282, white where the scroll text shows\n"
    "glow = art/glow.bmp               ; optional: 32 x 32, the particle sprite\n"
    "credits = Enjoy My Release, code by Someone, graphics by Someone Else, sound by A Musician\n"
    "greetings =  ... Greetings to: Group One Group Two Group Three\n"
    "\n"
    "[music]\n"
    "module = tune/tune.xm             ; optional: an XM module; remove the line for no music\n";

// CRLF line endings, like Readme below.
const char Nfo[] =
    "  My Release\r\n"
    "  ==========\r\n"
    "\r\n"
    "  Write what the release holds, who made it and how to reach you.\r\n";

const char Readme[] = "The files of the release go into this folder.\r\n";

// The embedded resource is a bare DIB, so a 14-byte BMP file header goes in front: "BM", the total
// size, four zero reserved bytes and the pixel offset. A 1000-byte DIB gives a 1014-byte file with
// its pixels at offset 54.
bool WriteResourceBitmap(const std::string& path, int id)
{
    uint32_t size = 0;
    const unsigned char* dib = FindEmbeddedResource(id, RESOURCE_BITMAP, &size);
    if (!dib) return false;
    std::vector<unsigned char> file = {'B', 'M'};
    // Appends v low byte first, as a BMP file header stores it.
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) file.push_back((unsigned char)(v >> (8 * i))); };
    put32(14 + size);
    put32(0);
    put32(14 + 40);
    file.insert(file.end(), dib, dib + size);
    return WriteWholeFile(path, file);
}

}  // namespace

// A non-empty existing folder is refused, so no file of the user's is overwritten; an existing
// empty folder is used as it is.
bool WriteNewRelease(const std::string& folder, std::string* why)
{
    std::error_code ec;
    if (std::filesystem::exists(folder, ec) && !std::filesystem::is_empty(folder, ec)) {
        *why = folder + " exists and is not empty: give a new folder";
        return false;
    }
    // "" makes the folder itself. create_directories also makes missing parents and leaves an
    // existing folder alone.
    for (const char* sub : {"", "art", "tune", "files"}) {
        std::filesystem::create_directories(JoinPath(folder, sub), ec);
        if (ec) {
            *why = "cannot make " + JoinPath(folder, sub);
            return false;
        }
    }
    uint32_t moduleSize = 0;
    // The tune is embedded resource 106 of type "RAW"; if it is not found, module is null and the
    // chain below stops with the general write error.
    const unsigned char* module = FindEmbeddedResource(106, "RAW", &moduleSize);
    // The && chain stops at the first failure. Files already written stay in place, and why does
    // not say which file failed.
    bool ok = WriteWholeFile(JoinPath(folder, "release.ini"), std::vector<unsigned char>(ReleaseIni, ReleaseIni + sizeof ReleaseIni - 1)) &&
              WriteResourceBitmap(JoinPath(folder, "art/skin.bmp"), SKIN_BITMAP_ID) &&
              WriteResourceBitmap(JoinPath(folder, "art/mask.bmp"), MASK_BITMAP_ID) &&
              WriteResourceBitmap(JoinPath(folder, "art/glow.bmp"), GLOW_BITMAP_ID) &&
              module && WriteWholeFile(JoinPath(folder, "tune/tune.xm"), std::vector<unsigned char>(module, module + moduleSize)) &&
              WriteWholeFile(JoinPath(folder, "MyRelease.nfo"), std::vector<unsigned char>(Nfo, Nfo + sizeof Nfo - 1)) &&
              WriteWholeFile(JoinPath(folder, "files/readme.txt"), std::vector<unsigned char>(Readme, Readme + sizeof Readme - 1));
    if (!ok) *why = "cannot write the starting files into " + folder;
    return ok;
}
