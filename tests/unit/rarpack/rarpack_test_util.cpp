// Helpers of the rarpack tests (see rarpack_test_util.h). The independent readers run as separate
// programs (unar, node) or in process (libunarr, when the build found it).
#include "rarpack_test_util.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#ifdef _WIN32
#include <process.h>
// On Windows the POSIX name getpid is mapped to _getpid, so the per-process log and scratch names
// below build on both platforms.
#define getpid _getpid
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "install/rar/rar.h"

#ifdef KRY_HAVE_UNARR
#include <unarr.h>
#endif

namespace fs = std::filesystem;

namespace rarpack_test {

namespace {

// Deterministic generator: the same starting state gives the same sequence on every run, so test
// data is reproducible. A state of zero stays zero under these shifts, and then every output is
// zero.
struct Rng {
  uint64_t s;
  uint64_t Next() {  // xorshift64*
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1Dull;
  }
};

// Wraps s in single quotes for a POSIX shell. Each embedded quote becomes '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

// Runs a shell command with its output in a file; returns the exit status (-1 if it did not run).
int Run(const std::string& command, std::string* output) {
  // The process id in the name keeps parallel test processes from sharing a log. Calls within one
  // process reuse the same file one after another.
  fs::path log = fs::temp_directory_path() / ("kry-rarpack-run-" + std::to_string(getpid()) + ".log");
  // Both stdout and stderr go to the log. The command text itself is passed as is, so callers must
  // quote its arguments.
  int rc = std::system((command + " >" + Quote(log.string()) + " 2>&1").c_str());
  if (output) {
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    *output = ss.str();
  }
  std::error_code ec;
  fs::remove(log, ec);
  // std::system returns -1 when no shell could be started.
  if (rc == -1) return -1;
#ifdef _WIN32
  return rc;   // the exit code itself
#else
  // On POSIX the result is a wait status. A command killed by a signal counts as -1, the same as
  // one that never ran.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
#endif
}

bool HaveProgram(const char* name) {
#ifdef _WIN32
  // The independent readers are Linux programs; the Linux build runs them against the same writer.
  (void)name;
  return false;
#else
  // command -v exits 0 only when the shell finds the name.
  return Run(std::string("command -v ") + name, nullptr) == 0;
#endif
}

std::string NodePath() {
  // A non-empty NODE_PATH wins; an empty one is treated as unset.
  if (const char* env = std::getenv("NODE_PATH")) {
    if (*env) return env;
  }
  std::string out;
  // Falls back to a fixed global modules folder when npm is missing or fails.
  if (Run("npm root -g", &out) != 0) return "/usr/lib/node_modules";
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

fs::path ProcessScratchRoot() {
  // One root per process id. ScratchDir puts each tag below it, and ScratchCleanup removes the
  // whole root.
  return fs::temp_directory_path() / ("kry-rarpack-" + std::to_string(getpid()));
}

// Removes this process's scratch folders when the test program ends.
class ScratchCleanup : public ::testing::Environment {
 public:
  // Runs once after all tests. The error goes to ec, so a root that was never created does not
  // fail the run.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(ProcessScratchRoot(), ec);
  }
};
::testing::Environment* const SCRATCH_CLEANUP = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

// Shared by the readers that extract into a folder. Success means exit code 0 only, and the log
// becomes the message. Whatever landed in out is read back even on failure.
ReadResult ReadFolderResult(const fs::path& out, int rc, const std::string& log) {
  ReadResult r;
  r.ok = rc == 0;
  r.message = log;
  r.files = ReadTree(out, &r.dirs);
  return r;
}

}  // namespace

Bytes RandomBytes(size_t n, uint64_t seed) {
  // The seed is scaled and offset. For example, seed 0 starts at state 1 rather than the stuck
  // zero state.
  Rng r{seed * 0x9E3779B97F4A7C15ull + 1};
  Bytes b(n);
  // Only the top 8 bits of each output are kept.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(r.Next() >> 56);
  return b;
}

Bytes TextBytes(size_t n, uint64_t seed) {
  // The +7 offset differs from RandomBytes' +1, so the same seed does not start both generators in
  // the same state.
  Rng r{seed * 0x9E3779B97F4A7C15ull + 7};
  std::vector<std::string> words;
  // Builds a fixed vocabulary of 300 words, each 2 to 9 lowercase letters long.
  for (int w = 0; w < 300; ++w) {
    std::string s;
    int len = 2 + static_cast<int>(r.Next() % 8);
    for (int k = 0; k < len; ++k) s += static_cast<char>('a' + r.Next() % 26);
    words.push_back(s);
  }
  Bytes b;
  b.reserve(n);
  int col = 0;
  while (b.size() < n) {
    // Zipf-like choice: small indexes much more often, as in real text.
    uint64_t x = r.Next() % 1000;
    // x is in 0..999, and x*x/1000 skews it low before it is scaled to 0..299. For example, x=500
    // gives 250 and then index 75, while x=999 gives 998 and then index 299. So half of all picks
    // fall in the first quarter of the vocabulary.
    const std::string& w = words[(x * x / 1000) * words.size() / 1000];
    for (char c : w) b.push_back(static_cast<uint8_t>(c));
    // col counts the word plus the separator after it. Once col passes 70 that separator is a
    // newline, so lines run slightly over 70 characters.
    col += static_cast<int>(w.size()) + 1;
    if (col > 70) {
      b.push_back('\n');
      col = 0;
    } else {
      // About one separator in 11 is a comma.
      b.push_back(r.Next() % 11 == 0 ? ',' : ' ');
    }
  }
  // The last word may overshoot n, so the buffer is cut back to exactly n bytes.
  b.resize(n);
  return b;
}

// Run lengths grow 1, 4, 13, 40, ... and restart at 1 once above 300000. Each run's value steps by
// 97 modulo 256, so neighbouring runs always differ.
Bytes RunBytes(size_t n) {
  Bytes b(n);
  size_t i = 0;
  int value = 0;
  size_t run = 1;
  while (i < n) {
    for (size_t k = 0; k < run && i < n; ++k) b[i++] = static_cast<uint8_t>(value);
    value = (value + 97) & 0xFF;
    run = run * 3 + 1;
    if (run > 300000) run = 1;
  }
  return b;
}

// Copying forward from i - distance makes the first distance bytes repeat as a period through the
// rest. If distance is 0 or at least n, the data stays random.
Bytes FarRepeatBytes(size_t n, size_t distance, uint64_t seed) {
  Bytes b = RandomBytes(n, seed);
  for (size_t i = distance; i < n; ++i) b[i] = b[i - distance];
  return b;
}

// Uses 44100 frames per second. Channel c carries a sine at 220 + 110*c Hz plus a shared 1375 Hz
// tone and noise from -32 to 31. The peak stays near 12031, well within int16.
Bytes PcmBytes(size_t frames, int channels, uint64_t seed) {
  Rng r{seed + 3};
  Bytes b;
  b.reserve(frames * static_cast<size_t>(channels) * 2);
  for (size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      double t = static_cast<double>(f) / 44100.0;
      double v = 9000.0 * std::sin(2 * 3.14159265358979323846 * (220.0 + 110.0 * c) * t) +
                 3000.0 * std::sin(2 * 3.14159265358979323846 * 1375.0 * t) + static_cast<double>(r.Next() % 64) - 32.0;
      int16_t s = static_cast<int16_t>(std::lround(v));
      // The low byte comes first, giving little-endian samples interleaved by channel within each
      // frame.
      b.push_back(static_cast<uint8_t>(s & 0xFF));
      b.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
  }
  return b;
}

std::vector<kry::PackItem> ItemsOf(const Tree& tree) {
  std::vector<kry::PackItem> items;
  std::vector<std::string> dirs = tree.dirs;
  // Copied and sorted because Tree.dirs may come in any order.
  std::sort(dirs.begin(), dirs.end());
  for (const std::string& d : dirs) {
    kry::PackItem it;
    it.name = d;
    it.isDirectory = true;
    // Every item gets the same fixed DOS time, so the timestamp never varies between runs.
    it.dosTime = 0x5A8F6000;
    items.push_back(it);
  }
  for (const auto& [name, data] : tree.files) {  // std::map: already in byte order
    kry::PackItem it;
    it.name = name;
    // it.data takes the address of the tree's bytes, so the tree must stay alive while the items
    // are in use.
    it.data = data.data();
    it.size = data.size();
    it.dosTime = 0x5A8F6000;
    items.push_back(it);
  }
  return items;
}

// Clears any leftover from an earlier test with the same tag. create_directories throws if the
// folder cannot be made.
fs::path ScratchDir(const std::string& tag) {
  fs::path p = ProcessScratchRoot() / tag;
  std::error_code ec;
  fs::remove_all(p, ec);
  fs::create_directories(p);
  return p;
}

void WriteFile(const fs::path& path, const Bytes& data) {
  // Parent folders are created as needed; write errors are not reported.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses stop the line from parsing as a function declaration. A missing file
  // reads as empty.
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::map<std::string, Bytes> ReadTree(const fs::path& root, std::vector<std::string>* dirs) {
  std::map<std::string, Bytes> files;
  std::error_code ec;
  // A missing root gives no files and leaves *dirs untouched.
  if (!fs::is_directory(root, ec)) return files;
  // On an error, increment sets ec and the iterator becomes the end. The walk then stops early
  // instead of throwing.
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // generic_string gives "/" separators on every platform, so the names match Tree keys.
    std::string rel = fs::relative(it->path(), root, ec).generic_string();
    if (it->is_directory()) {
      if (dirs) dirs->push_back(rel);
    } else {
      files[rel] = ReadFile(it->path());
    }
  }
  // Sorted so the list compares with a sorted Tree.dirs whatever the walk order.
  if (dirs) std::sort(dirs->begin(), dirs->end());
  return files;
}

ReadResult ReadWithKit(const std::string& archive, const char* passphrase) {
  ReadResult r;
  ArchiveSession kit;
  ArchiveEntry* head = nullptr;
  int count = ListArchive(&kit, archive.c_str(), &head);
  // A zero count with no list is either an empty archive or a failure; the kit's last error tells
  // them apart.
  if (count == 0 && !head) {
    r.message = std::string("ListArchive: ") + ArchiveLastError(&kit);
    // An archive without entries lists as 0 too; that is success when the file is sound.
    r.ok = std::string(ArchiveLastError(&kit)).empty();
    FreeArchiveList(&kit, nullptr);
    return r;
  }
  r.ok = true;
  size_t index = 0;
  // index counts directory entries too, so it stays equal to each entry's position in the list,
  // which ExtractEntryAt takes.
  for (ArchiveEntry* e = head; e; e = e->next, ++index) {
    std::string name(e->name);
    std::replace(name.begin(), name.end(), '\\', '/');
    if (EntryIsDirectory(e)) {
      r.dirs.push_back(name);
      continue;
    }
    unsigned char* data = nullptr;
    uint32_t size = 0;
    // A failed entry is recorded and the walk continues, so one bad entry does not hide the
    // others.
    if (!ExtractEntryAt(&kit, &data, &size, index, archive.c_str(), passphrase)) {
      r.ok = false;
      r.message += name + ": " + ArchiveLastError(&kit) + "\n";
      continue;
    }
    r.files[name] = Bytes(data, data + size);
    // The extracted buffer is copied first and then released with free.
    free(data);
  }
  FreeArchiveList(&kit, head);
  std::sort(r.dirs.begin(), r.dirs.end());
  return r;
}

bool UnarAvailable() {
  // The shell probe runs once per process; later calls reuse the cached answer.
  static const bool have = HaveProgram("unar");
  return have;
}

ReadResult ReadWithUnar(const std::string& archive, const char* passphrase) {
  // Output goes beside the archive. It is cleared first so files from an earlier read do not mix
  // in.
  fs::path out = fs::path(archive).parent_path() / "unar-out";
  std::error_code ec;
  fs::remove_all(out, ec);
  fs::create_directories(out);
  std::string cmd = "unar -q -f -D -o " + Quote(out.string());
  if (passphrase) cmd += " -p " + Quote(passphrase);
  cmd += " " + Quote(archive);
  std::string log;
  int rc = Run(cmd, &log);
  ReadResult r = ReadFolderResult(out, rc, log);
  // Only the output folder is removed; the archive stays.
  fs::remove_all(out, ec);
  return r;
}

bool UnarrAvailable() {
#ifdef KRY_HAVE_UNARR
  return true;
#else
  return false;
#endif
}

ReadResult ReadWithUnarr(const std::string& archive) {
  ReadResult r;
#ifdef KRY_HAVE_UNARR
  ar_stream* st = ar_open_file(archive.c_str());
  if (!st) {
    r.message = "libunarr: cannot open";
    return r;
  }
  ar_archive* ar = ar_open_rar_archive(st);
  if (!ar) {
    ar_close(st);
    r.message = "libunarr: not a RAR archive it reads";
    return r;
  }
  r.ok = true;
  // The loop ends both at the end of the archive and on a parse error; ar_at_eof below tells them
  // apart.
  while (ar_parse_entry(ar)) {
    const char* raw = ar_entry_get_name(ar);
    // A null name becomes an empty string.
    std::string name = raw ? raw : "";
    std::replace(name.begin(), name.end(), '\\', '/');
    size_t size = ar_entry_get_size(ar);
    Bytes data(size);
    // A failed entry marks the result failed but parsing goes on to the next one.
    if (!ar_entry_uncompress(ar, data.data(), size)) {
      r.ok = false;
      r.message += "libunarr: cannot extract " + name + "\n";
      continue;
    }
    r.files[name] = std::move(data);
  }
  if (!ar_at_eof(ar)) {
    r.ok = false;
    r.message += "libunarr: stopped before the end\n";
  }
  // The archive is closed before the stream it reads from.
  ar_close_archive(ar);
  ar_close(st);
#else
  (void)archive;
  r.message = "libunarr not built in";
#endif
  return r;
}

namespace {
// Our own small driver for node-unrar-js (the format owner's unrar compiled to WebAssembly).
const char NODE_DRIVER[] = R"JS(
const fs = require('fs'), path = require('path'), unrar = require('node-unrar-js');
(async () => {
  const [arc, out, password] = process.argv.slice(2);
  const data = Uint8Array.from(fs.readFileSync(arc)).buffer;
  const ex = await unrar.createExtractorFromData({ data, password });
  for (const f of ex.extract({}).files) {
    const h = f.fileHeader, dst = path.join(out, h.name.replace(/\\/g, '/'));
    if (h.flags.directory) { fs.mkdirSync(dst, { recursive: true }); continue; }
    fs.mkdirSync(path.dirname(dst), { recursive: true });
    fs.writeFileSync(dst, f.extraction);
  }
})().catch(e => { console.log('ERROR', e.reason || '', e.file || '', e.message); process.exit(2); });
)JS";

std::string NodeCommand() {
  // NODE_PATH is set for this one command only, so require finds the globally installed module.
  return "NODE_PATH=" + Quote(NodePath()) + " node";
}
}  // namespace

bool NodeUnrarAvailable() {
  // Needs both node and a loadable node-unrar-js. Evaluated once and cached.
  static const bool have =
      HaveProgram("node") && Run(NodeCommand() + " -e \"require('node-unrar-js')\"", nullptr) == 0;
  return have;
}

ReadResult ReadWithNodeUnrar(const std::string& archive, const char* passphrase) {
  fs::path dir = fs::path(archive).parent_path();
  fs::path out = dir / "node-out";
  // The driver script is written beside the archive on each call and removed afterwards.
  fs::path script = dir / "kry-node-unrar.js";
  std::error_code ec;
  fs::remove_all(out, ec);
  fs::create_directories(out);
  {
    std::ofstream js(script);
    js << NODE_DRIVER;
  }
  std::string cmd = NodeCommand() + " " + Quote(script.string()) + " " + Quote(archive) + " " + Quote(out.string());
  // The passphrase is the optional third driver argument; without it the driver's password is
  // undefined.
  if (passphrase) cmd += " " + Quote(passphrase);
  std::string log;
  int rc = Run(cmd, &log);
  // The driver exits with 2 on any error, so a nonzero rc marks failure.
  ReadResult r = ReadFolderResult(out, rc, log);
  fs::remove_all(out, ec);
  fs::remove(script, ec);
  return r;
}

}  // namespace rarpack_test
