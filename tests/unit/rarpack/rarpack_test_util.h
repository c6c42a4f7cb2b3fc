// Helpers of the rarpack tests: deterministic test data, small trees of files, archive writing to a
// scratch folder, and the readers that check an archive: the installer's kit and, when the machine
// has them, the independent readers unar, libunarr and node-unrar-js.
//
// Test thread only. Everything returned is owned by the caller; scratch folders live under the
// system's temporary folder, one tree per test process, removed when the test program ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/rarpack/rarpack.h"

namespace rarpack_test {

using Bytes = std::vector<uint8_t>;

// --- Data -------------------------------------------------------------------------------------

Bytes RandomBytes(size_t n, uint64_t seed);          // incompressible
Bytes TextBytes(size_t n, uint64_t seed);            // words and lines: compresses to about a third
Bytes RunBytes(size_t n);                            // long runs of a few byte values
Bytes FarRepeatBytes(size_t n, size_t distance, uint64_t seed);  // random block repeated `distance` later
Bytes PcmBytes(size_t frames, int channels, uint64_t seed);      // 16-bit little-endian tones + noise

// A tree: directory names and files in any order; names use "/".
struct Tree {
  std::vector<std::string> dirs;
  std::map<std::string, Bytes> files;
};

// The items to pack, in the order CollectTree would give: directories, then files, by name.
std::vector<kry::PackItem> ItemsOf(const Tree& tree);

// --- Scratch space ----------------------------------------------------------------------------

// A fresh, empty folder for the running test (removed first if it exists).
std::filesystem::path ScratchDir(const std::string& tag);
void WriteFile(const std::filesystem::path& path, const Bytes& data);
Bytes ReadFile(const std::filesystem::path& path);
// Files below root ("/"-separated relative names) with their contents; directories in *dirs.
std::map<std::string, Bytes> ReadTree(const std::filesystem::path& root, std::vector<std::string>* dirs);

// --- Readers ----------------------------------------------------------------------------------

// What a reader made of an archive: files by "/" name and the directories it reported.
struct ReadResult {
  bool ok = false;                      // the reader reported success for every entry
  std::string message;                  // why not, or the reader's own output
  std::map<std::string, Bytes> files;
  std::vector<std::string> dirs;
};

// The installer's kit (ListArchive + ExtractEntryAt over every entry in order).
ReadResult ReadWithKit(const std::string& archive, const char* passphrase);

// Independent readers; `available` tells whether the reader exists on this machine.
bool UnarAvailable();
ReadResult ReadWithUnar(const std::string& archive, const char* passphrase);
bool UnarrAvailable();
ReadResult ReadWithUnarr(const std::string& archive);   // no passphrase support
bool NodeUnrarAvailable();
ReadResult ReadWithNodeUnrar(const std::string& archive, const char* passphrase);

}  // namespace rarpack_test
