// rarpack: writes RAR 2.x archives (unpack version 20) that the installer's kit and every
// independent RAR reader we test against extract bit for bit.
//
// What it writes: the marker, a main header (solid flag with -s), then per entry a file header and
// its data: directories (dictionary bits 0xE0, DOS attribute 0x10), files stored (method 0x30) or
// compressed with the RAR 2.0 method (0x31..0x35, our own LZ77 + Huffman encoder), optionally solid
// and optionally encrypted with the RAR 2.0 cipher (all files or those matching name patterns).
// Host OS is MS-DOS with DOS attributes; names use "\" between parts; non-ASCII names are written
// with the Unicode name form. No comments, no old sub-blocks, no end block (as RAR 2.x wrote them).
// Output is deterministic: the same tree, times and options give the same bytes.
//
// Threads: any thread, one call at a time per PackOptions/item list; nothing global. Memory: one
// encoder (about 12 MiB) per archive, one file's data and packed data at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kry {

struct PackOptions {
  int level = 3;                             // 0 stored, 1 (fastest) .. 5 (best) RAR 2.0 method
  bool solid = false;                        // each compressed file continues the one before
  bool audio = false;                        // allow multimedia (audio) blocks where they pay
  std::string passphrase;                    // empty: nothing is encrypted
  std::vector<std::string> encryptPatterns;  // with a passphrase: encrypt only files whose name
                                             // ("/" separators) matches one; empty: every file
  bool fixedTime = false;                    // every entry gets dosTime instead of its mtime
  uint32_t dosTime = 0;                      // MS-DOS date and time used with fixedTime
  bool storeFallback = true;                 // non-solid: store a file that does not get smaller
};

// One entry to write, in archive order.
struct PackItem {
  std::string name;                // path inside the archive; "/" or "\" between parts
  bool isDirectory = false;
  std::string sourcePath;          // file to read (used when data is null)
  const uint8_t* data = nullptr;   // the file's bytes, when the caller has them in memory
  size_t size = 0;                 // bytes at data
  uint32_t dosTime = 0;            // MS-DOS date and time (ignored with PackOptions::fixedTime)
};

struct PackStats {
  uint32_t files = 0;              // file entries written
  uint32_t directories = 0;        // directory entries written
  uint32_t encrypted = 0;          // file entries encrypted
  uint32_t stored = 0;             // file entries stored (method 0x30), empty files included
  uint32_t solidMembers = 0;       // entries that continue the one before (flag 0x10)
  uint32_t tableBlocks = 0;        // RAR 2.0 table blocks written
  uint32_t audioFiles = 0;         // file entries coded (at least partly) with audio blocks
  uint64_t unpackedBytes = 0;      // sum of file sizes
  uint64_t packedBytes = 0;        // sum of packed data sizes (after padding)
  uint64_t archiveBytes = 0;       // size of the whole archive
};

// The entries of DIR's tree: directories first, then files, each group in byte order of the
// "/"-separated relative name. Symbolic links and special files are skipped (counted in *skipped).
// skipPath (may be empty) names a file to leave out, e.g. the archive being written into DIR.
bool CollectTree(const std::string& dir, const std::string& skipPath, std::vector<PackItem>* items,
                 uint32_t* skipped, std::string* error);

// Writes the archive to a file (replaced if it exists; removed again on failure).
bool WriteArchive(const std::string& archivePath, const std::vector<PackItem>& items,
                  const PackOptions& options, PackStats* stats, std::string* error);

// Same, into memory (for tests and benchmarks); *out is replaced.
bool WriteArchiveToMemory(std::vector<uint8_t>* out, const std::vector<PackItem>& items,
                          const PackOptions& options, PackStats* stats, std::string* error);

// True when name ("/" separators) matches the shell-style pattern: "*" any run of characters
// ("/" included), "?" one character, "[...]" a set; letters compare case-insensitively because
// the archive's readers match names that way.
bool PatternMatches(const char* pattern, const char* name);

// MS-DOS date and time of a Unix time, taken as UTC; clamped to 1980-01-01 .. 2107-12-31.
uint32_t DosTimeFromUnix(int64_t seconds);

// Parses "YYYYMMDDHHMMSS" (or "YYYYMMDD") into an MS-DOS date and time; false when malformed.
bool ParseDosTime(const char* text, uint32_t* dosTime);

}  // namespace kry
