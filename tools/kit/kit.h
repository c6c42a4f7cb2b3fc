// kit.h - the release kit: turns a folder of art, music and texts (described by release.ini) into
// installers for Windows and Linux by appending the release's data to the prebuilt installer
// (the stub) of each system (platform/payload.h), without a compiler.
//
//   release_ini.cpp   reading release.ini (unknown keys and sections are errors with their line)
//   kit_check.cpp     every check of a release folder, as findings a release maker can act on
//   kit_build.cpp     the payload of a release, the installers, and the zip / tar.gz around them
//   kit_package.cpp   the zip and tar.gz writers (zlib's deflate), byte-identical for one input
//   kit_new.cpp       a starting release folder with the built-in art, tune and texts
//   kit_png.cpp       PNG skins through stb_image
//   kit_main.cpp      the command line: new, check, build, preview, info
//
// Single-threaded tool. The passphrase is read into ReleaseSettings and handed to the RAR kit and
// the payload writer only: no message, finding or listing prints it.
#pragma once

#include "platform/payload.h"

#include <cstdint>
#include <string>
#include <vector>

// [SECTION] release.ini

struct ReleaseSettings {
    std::string folder;        // the release folder (paths below are relative to it)
    // [release]
    std::string name;          // the installer's and the outputs' name (letters, digits, . _ -)
    std::string caption;       // window title ("" = the built-in one)
    std::string archive;       // a RAR 2.x archive, or a folder to pack
    std::string nfo;
    std::string passphrase;    // "" = none; never printed
    bool        hasPassphrase = false;
    std::string note;          // the release note's first line
    std::string support;       // the support address
    std::string directory;     // the make-directory field's folder name
    bool        singleFile = false;
    // [scene]
    std::string skin, mask, glow;   // bitmaps (BMP, or PNG)
    std::string credits, greetings; // the two scroll texts
    bool        hasCredits = false, hasGreetings = false;
    // [music]
    std::string module;        // "" = no music
};

// One thing the check found: the file it concerns, what to do, and whether it blocks a build.
struct Finding {
    std::string file;
    std::string text;
    bool        blocks = true;
};

// Reads FOLDER/release.ini. Every problem (unknown section or key, a key twice, a bad value, a
// missing required key) is a finding naming "release.ini:LINE"; false when any blocks.
bool ReadReleaseIni(const std::string& folder, ReleaseSettings* out, std::vector<Finding>* findings);

// [SECTION] Checks (kit_check.cpp)

// Figures the check prints besides findings (the module's peak, the NFO's widest line ...).
struct CheckReport {
    std::vector<Finding>     findings;
    std::vector<std::string> notes;   // plain information lines
};

// Checks the whole release. True when nothing blocks a build.
bool CheckRelease(const ReleaseSettings& r, CheckReport* report);

// Reads a bitmap file (24-bit BMP, or PNG through stb_image) into the resource form (a 40-byte
// info header and bottom-up rows). False with *why set when it cannot be read.
bool LoadBitmapFile(const std::string& path, std::vector<unsigned char>* dib, int* width, int* height,
                    std::string* why);

// [SECTION] Building (kit_build.cpp)

// The items of the release's payload; the archive folder (if archive names one) packed first.
// False with *why on a failure.
bool MakePayloadParts(const ReleaseSettings& r, std::vector<PayloadPart>* parts,
                      std::vector<unsigned char>* archiveBytes, std::string* archiveName, std::string* why);

struct Stubs {
    std::string linuxStub;     // path of kry-installer ("" when not found)
    std::string windowsStub;   // path of kry-installer.exe ("" when not found)
};

// Finds the stubs in dir (or, when dir is empty, beside the kit's own command).
Stubs FindStubs(const std::string& dir, const char* argv0);

// Writes OUT/<name>-windows.zip and OUT/<name>-linux.tar.gz (each for the stubs found). Prints
// one line per output. False with *why on a failure.
bool BuildRelease(const ReleaseSettings& r, const Stubs& stubs, const std::string& outDir, std::string* why);

// Builds a single-file installer for this system into path (preview).
bool BuildInstallerFile(const ReleaseSettings& r, const std::string& stub, const std::string& path,
                        bool singleFile, std::string* why);

// [SECTION] Packages (kit_package.cpp)

struct PackageFile {
    std::string                name;        // path inside the package, "/" between parts
    std::vector<unsigned char> bytes;
    bool                       executable = false;   // tar: mode 0755, else 0644
    bool                       directory = false;
};

bool WriteZip(const std::string& path, const std::vector<PackageFile>& files, std::string* why);
bool WriteTarGz(const std::string& path, const std::vector<PackageFile>& files, std::string* why);

// [SECTION] Files

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* out);
bool WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes);
std::string JoinPath(const std::string& folder, const std::string& name);

// [SECTION] New folder (kit_new.cpp)

// Writes a starting release folder; false with *why when FOLDER exists and is not empty.
bool WriteNewRelease(const std::string& folder, std::string* why);
