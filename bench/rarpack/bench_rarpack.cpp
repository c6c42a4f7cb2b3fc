// rarpack benchmark: compression ratio and speed of every level on a few kinds of data, next to
// zlib's deflate at levels 6 and 9 (what `gzip -6/-9` run) on the same bytes in the same run, plus
// the unpack speed of the installer's kit on each archive. Deflate packs each file on its own for
// the plain sets (as a non-solid archive does) and the whole set as one stream for the solid ones.
// Without zlib the `gzip` program packs the concatenated set. Prints figures; never fails on speed.
//
// Data: this repository's own sources (real text and code), synthetic word text, 16-bit PCM-like
// sound, incompressible noise, and a mix of them as a solid archive of many small files.
// Usage: bench_rarpack [FILE...]   (extra files are packed as one more data set)
// Single-threaded; the data sets are held in memory.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#ifdef KRY_HAVE_ZLIB
#include <zlib.h>
#endif

#include "install/rar/rar.h"
#include "tools/rarpack/rarpack.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

struct DataSet {
  std::string name;
  std::vector<std::string> names;  // files of the set
  std::vector<Bytes> files;
  size_t total = 0;
};

uint64_t Rand(uint64_t* s) {
  *s ^= *s >> 12;
  *s ^= *s << 25;
  *s ^= *s >> 27;
  return *s * 0x2545F4914F6CDD1Dull;
}

void Add(DataSet* d, const std::string& name, Bytes b) {
  d->total += b.size();
  d->names.push_back(name);
  d->files.push_back(std::move(b));
}

Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

DataSet SourceTree() {
  DataSet d{"sources (repo .cpp/.h/.md)", {}, {}, 0};
  std::vector<fs::path> paths;
  std::error_code ec;
  for (const char* sub : {"install", "music", "tools", "tests", "platform", "scene", "front", "shell"}) {
    fs::path root = fs::path(KRY_SOURCE_DIR) / sub;
    if (!fs::is_directory(root, ec)) continue;
    for (auto& e : fs::recursive_directory_iterator(root, ec)) {
      auto ext = e.path().extension().string();
      if (e.is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".md")) paths.push_back(e.path());
    }
  }
  std::sort(paths.begin(), paths.end());
  for (const fs::path& p : paths) Add(&d, fs::relative(p, KRY_SOURCE_DIR).generic_string(), ReadAll(p));
  return d;
}

Bytes WordText(size_t n, uint64_t seed) {
  std::vector<std::string> words;
  for (int w = 0; w < 2000; ++w) {
    std::string s;
    int len = 2 + static_cast<int>(Rand(&seed) % 9);
    for (int k = 0; k < len; ++k) s += static_cast<char>('a' + Rand(&seed) % 26);
    words.push_back(s);
  }
  Bytes b;
  while (b.size() < n) {
    uint64_t x = Rand(&seed) % 2000;
    const std::string& w = words[x * x / 2000];
    b.insert(b.end(), w.begin(), w.end());
    b.push_back(Rand(&seed) % 13 == 0 ? '\n' : ' ');
  }
  b.resize(n);
  return b;
}

Bytes Pcm(size_t frames, uint64_t seed) {
  Bytes b;
  for (size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < 2; ++c) {
      double t = static_cast<double>(f) / 44100.0;
      double v = 7000 * std::sin(2 * M_PI * (196.0 + 98.0 * c) * t) * (0.6 + 0.4 * std::sin(t * 3)) +
                 2500 * std::sin(2 * M_PI * 1318.5 * t) + static_cast<double>(Rand(&seed) % 200) - 100;
      int16_t s = static_cast<int16_t>(std::lround(v));
      b.push_back(static_cast<uint8_t>(s & 0xFF));
      b.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
  }
  return b;
}

Bytes Noise(size_t n, uint64_t seed) {
  Bytes b(n);
  for (auto& v : b) v = static_cast<uint8_t>(Rand(&seed) >> 56);
  return b;
}

std::vector<kry::PackItem> Items(const DataSet& d) {
  std::vector<kry::PackItem> items;
  for (size_t i = 0; i < d.files.size(); ++i) {
    kry::PackItem it;
    it.name = d.names[i];
    it.data = d.files[i].data();
    it.size = d.files[i].size();
    it.dosTime = 0x5A8F6000;
    items.push_back(it);
  }
  std::sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.name < b.name; });
  return items;
}

// Speeds use the process's CPU time: the packers all run in this process, and CPU time stays
// meaningful on a machine shared with other work (wall-clock time does not).
double CpuNow() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Seconds(double t0) { return std::max(CpuNow() - t0, 1e-6); }
double WallSeconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool GzipProgram(const DataSet& d, int level, size_t* packed, double* seconds);

#ifdef KRY_HAVE_ZLIB
size_t DeflateSize(const uint8_t* data, size_t size, int level) {
  uLongf bound = compressBound(static_cast<uLong>(size));
  static Bytes out;
  out.resize(bound);
  if (compress2(out.data(), &bound, data, static_cast<uLong>(size), level) != Z_OK) return 0;
  return bound + 12;  // gzip's header and trailer instead of zlib's 6 bytes
}
#endif

// Deflate (per file, or one stream when solid); false when neither zlib nor gzip is there.
bool Gzip(const DataSet& d, int level, bool solid, size_t* packed, double* seconds, const char** how) {
#ifdef KRY_HAVE_ZLIB
  double t0 = CpuNow();
  *packed = 0;
  if (solid) {
    Bytes all;
    for (const Bytes& b : d.files) all.insert(all.end(), b.begin(), b.end());
    t0 = CpuNow();
    *packed = DeflateSize(all.data(), all.size(), level);
    *how = "zlib";
  } else {
    for (const Bytes& b : d.files) *packed += DeflateSize(b.data(), b.size(), level);
    *how = "zlib";
  }
  *seconds = Seconds(t0);
  return true;
#else
  (void)solid;
  *how = "gzip";
  return GzipProgram(d, level, packed, seconds);
#endif
}

// The gzip program on the concatenated set.
[[maybe_unused]] bool GzipProgram(const DataSet& d, int level, size_t* packed, double* seconds) {
  fs::path in = fs::temp_directory_path() / ("kry-bench-rarpack-" + std::to_string(getpid()));
  {
    std::ofstream o(in, std::ios::binary);
    for (const Bytes& b : d.files) o.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  std::string out = in.string() + ".gz";
  std::string cmd = "gzip -" + std::to_string(level) + " -c '" + in.string() + "' > '" + out + "'";
  auto t0 = std::chrono::steady_clock::now();
  int rc = std::system(cmd.c_str());
  *seconds = WallSeconds(t0);  // a child process: only wall-clock time is at hand
  std::error_code ec;
  *packed = rc == 0 ? fs::file_size(out, ec) : 0;
  fs::remove(in, ec);
  fs::remove(out, ec);
  return rc == 0;
}

// Unpacks every entry with the kit, in archive order; returns seconds or -1 on a failure.
double KitUnpack(const std::string& path) {
  double t0 = CpuNow();
  ArchiveSession kit;
  ArchiveEntry* head = nullptr;
  if (ListArchive(&kit, path.c_str(), &head) == 0) return FreeArchiveList(&kit, nullptr), -1;
  size_t i = 0;
  bool ok = true;
  for (ArchiveEntry* e = head; e; e = e->next, ++i) {
    unsigned char* data = nullptr;
    uint32_t size = 0;
    if (!ExtractEntryAt(&kit, &data, &size, i, path.c_str(), nullptr)) ok = false;
    free(data);
  }
  FreeArchiveList(&kit, head);
  return ok ? Seconds(t0) : -1;
}

void Bench(const DataSet& d, bool solid, bool audio = false) {
  const double mb = static_cast<double>(d.total) / 1e6;
  std::printf("\n%s: %zu files, %.2f MB%s%s\n", d.name.c_str(), d.files.size(), mb, solid ? " (solid)" : "",
              audio ? " (-ma)" : "");
  std::printf("  %-10s %12s %8s %10s %10s\n", "packer", "bytes", "ratio", "pack MB/s", "kit MB/s");
  std::vector<kry::PackItem> items = Items(d);
  std::string path = (fs::temp_directory_path() / ("kry-bench-rarpack-" + std::to_string(getpid()) + ".rar")).string();
  double level3Speed = 0, level3Size = 0;
  for (int level = 0; level <= 5; ++level) {
    kry::PackOptions opt;
    opt.level = level;
    opt.solid = solid;
    opt.audio = audio;
    kry::PackStats st;
    std::string error;
    double t0 = CpuNow();
    if (!kry::WriteArchive(path, items, opt, &st, &error)) {
      std::printf("  -m%d failed: %s\n", level, error.c_str());
      continue;
    }
    double s = Seconds(t0);
    double u = KitUnpack(path);
    if (level == 3) {
      level3Speed = mb / s;
      level3Size = static_cast<double>(st.archiveBytes);
    }
    char kit[32];
    if (u < 0) std::snprintf(kit, sizeof kit, "FAILED");
    else std::snprintf(kit, sizeof kit, "%.1f", mb / u);
    std::printf("  rarpack -m%d %12llu %7.1f%% %10.1f %10s\n", level,
                static_cast<unsigned long long>(st.archiveBytes),
                100.0 * static_cast<double>(st.archiveBytes) / static_cast<double>(d.total), mb / s, kit);
  }
  std::error_code ec;
  fs::remove(path, ec);
  for (int level : {6, 9}) {
    size_t packed = 0;
    double s = 0;
    const char* how = "";
    if (!Gzip(d, level, solid, &packed, &s, &how)) {
      std::printf("  deflate -%d not available\n", level);
      continue;
    }
    std::printf("  %s -%d    %12zu %7.1f%% %10.1f %10s   (size rarpack -m3 / this: %.3f, speed: %.2f)\n", how,
                level, packed, 100.0 * static_cast<double>(packed) / static_cast<double>(d.total), mb / s,
                "-", level3Size / static_cast<double>(packed), level3Speed / (mb / s));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("rarpack benchmark (ratio = archive size / input size; speeds are MB/s of input per CPU second)\n");
  DataSet src = SourceTree();
  if (src.total) Bench(src, false);
  if (src.total) Bench(src, true);

  DataSet text{"word text", {}, {}, 0};
  Add(&text, "text.txt", WordText(2000000, 1));
  Bench(text, false);

  DataSet pcm{"16-bit stereo PCM tones", {}, {}, 0};
  Add(&pcm, "sound.raw", Pcm(500000, 2));
  Bench(pcm, false);
  Bench(pcm, false, true);

  DataSet noise{"random bytes", {}, {}, 0};
  Add(&noise, "noise.bin", Noise(2000000, 3));
  Bench(noise, false);

  DataSet many{"1000 small files (text, code, noise)", {}, {}, 0};
  uint64_t seed = 4;
  for (int i = 0; i < 1000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%04d.dat", i);
    size_t n = 200 + Rand(&seed) % 3000;
    Add(&many, name, i % 10 == 9 ? Noise(n, seed) : WordText(n, seed));
  }
  Bench(many, false);
  Bench(many, true);

  if (argc > 1) {
    DataSet user{"files given", {}, {}, 0};
    for (int i = 1; i < argc; ++i) Add(&user, fs::path(argv[i]).filename().string(), ReadAll(argv[i]));
    Bench(user, false);
  }
  return 0;
}
