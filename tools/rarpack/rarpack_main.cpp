// rarpack command line: packs a folder tree into a RAR 2.x archive that the installer reads.
//
//   rarpack [-m0..-m5] [-s] [-p PASSPHRASE [-P PATTERN]...] [-ma] [-t TIME] [-q] ARCHIVE DIR
//
// Exit code 0 on success, 1 when the archive could not be written, 2 on a usage error.
// Single-threaded; the passphrase is never printed.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/rarpack/rarpack.h"

namespace {

const char USAGE[] =
    "usage: rarpack [options] ARCHIVE DIR\n"
    "Writes the tree under DIR as a RAR 2.x archive (unpack version 20).\n"
    "  -m0          store files uncompressed (method 0x30)\n"
    "  -m1 .. -m5   RAR 2.0 compression, fastest .. best (default -m3)\n"
    "  -s           solid archive: each compressed file continues the one before\n"
    "  -p PASS      encrypt files with the RAR 2.0 cipher and passphrase PASS\n"
    "  -P PATTERN   with -p: encrypt only files whose path inside the archive (\"/\" between\n"
    "               parts) matches PATTERN (* ? [..], letters case-insensitive); repeatable;\n"
    "               without -P every file is encrypted. Directories are never encrypted.\n"
    "  -ma          multimedia mode: code files that look like sampled sound (e.g. 8/16-bit\n"
    "               PCM) with the RAR 2.0 audio blocks when that comes out smaller\n"
    "  -t TIME      give every entry the time TIME (YYYYMMDD or YYYYMMDDHHMMSS) instead of\n"
    "               the file's modification time (taken as UTC); for reproducible archives\n"
    "  -q           print nothing on success\n"
    "Directories come first, then files, each in byte order of their names.\n";

// Prints the reason (when there is one) and the usage text to stderr, then returns 2 so that every
// caller can exit with the usage-error code through `return Usage(...)`.
int Usage(const char* why) {
  if (why) std::fprintf(stderr, "rarpack: %s\n", why);
  std::fputs(USAGE, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  kry::PackOptions opt;
  bool quiet = false;
  std::vector<const char*> positional;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
      std::fputs(USAGE, stdout);
      return 0;
    } else if (std::strncmp(a, "-m", 2) == 0 && a[2] >= '0' && a[2] <= '5' && a[3] == 0) {
      opt.level = a[2] - '0';
    } else if (std::strcmp(a, "-ma") == 0) {
      opt.audio = true;
    } else if (std::strcmp(a, "-s") == 0) {
      opt.solid = true;
    } else if (std::strcmp(a, "-q") == 0) {
      quiet = true;
    } else if (std::strcmp(a, "-p") == 0 || std::strcmp(a, "-P") == 0 || std::strcmp(a, "-t") == 0) {
      if (i + 1 >= argc) return Usage("option needs a value");
      const char* v = argv[++i];
      // a[1] tells the three apart, since each has passed one of the exact string tests above.
      if (a[1] == 'p') {
        opt.passphrase = v;
        // An empty -p value is refused, so an empty passphrase never reaches the writer.
        if (opt.passphrase.empty()) return Usage("empty passphrase");
      } else if (a[1] == 'P') {
        opt.encryptPatterns.push_back(v);
      } else if (!kry::ParseDosTime(v, &opt.dosTime)) {
        return Usage("bad time (YYYYMMDD or YYYYMMDDHHMMSS, 1980..2107)");
      } else {
        opt.fixedTime = true;
      }
    } else if (a[0] == '-' && a[1] != 0) {
      return Usage("unknown option");
    } else {
      positional.push_back(a);
    }
  }
  // positional[0] is ARCHIVE and positional[1] is DIR, in command-line order; any other count
  // prints only the usage text.
  if (positional.size() != 2) return Usage(nullptr);
  // This is checked after the loop so that -P may come before -p on the command line.
  if (!opt.encryptPatterns.empty() && opt.passphrase.empty()) return Usage("-P needs -p");

  // The time printed at the end covers collecting the tree and writing the archive, not option
  // parsing.
  const auto start = std::chrono::steady_clock::now();
  std::vector<kry::PackItem> items;
  std::string error;
  uint32_t skipped = 0;
  if (!kry::CollectTree(positional[1], positional[0], &items, &skipped, &error)) {
    std::fprintf(stderr, "rarpack: %s\n", error.c_str());
    return 1;
  }
  kry::PackStats st;
  if (!kry::WriteArchive(positional[0], items, opt, &st, &error)) {
    std::fprintf(stderr, "rarpack: %s\n", error.c_str());
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!quiet) {
    std::printf("rarpack: %s: %u files, %u folders", positional[0], st.files, st.directories);
    if (st.encrypted) std::printf(", %u encrypted", st.encrypted);
    if (st.solidMembers) std::printf(", %u solid continuations", st.solidMembers);
    if (st.audioFiles) std::printf(", %u as audio", st.audioFiles);
    if (skipped) std::printf(", %u links/special files skipped", skipped);
    std::printf("; %llu -> %llu bytes", static_cast<unsigned long long>(st.unpackedBytes),
                static_cast<unsigned long long>(st.archiveBytes));
    // The ratio is printed only when there are unpacked bytes, which avoids dividing by zero; for
    // example, 1000 -> 400 bytes prints " (40.0%)".
    if (st.unpackedBytes)
      std::printf(" (%.1f%%)", 100.0 * static_cast<double>(st.archiveBytes) / static_cast<double>(st.unpackedBytes));
    std::printf(" in %.2f s\n", seconds);
  }
  return 0;
}
