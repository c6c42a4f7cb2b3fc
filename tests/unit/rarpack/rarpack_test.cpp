// Tests of rarpack's pieces and of its archives read back by the installer's own kit: Huffman
// lengths, name patterns and times, the container bytes the readers rely on, round trips over every
// method, solid and encrypted variants and edge data, and the command-line tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <tuple>

#include "install/rar/rar.h"
#include "rarpack_test_util.h"
#include "tools/rarpack/pack_huffman.h"
#include "tools/rarpack/rarpack.h"

namespace fs = std::filesystem;
using namespace rarpack_test;

namespace {

// A small tree with the awkward cases: empty file and folder, one byte, runs, random data,
// a non-ASCII name.
Tree SmallTree() {
  Tree t;
  t.dirs = {"Data", "Data/Empty", "Data/Sub"};
  t.files["Data/readme.txt"] = TextBytes(100000, 1);
  t.files["Data/Sub/noise.bin"] = RandomBytes(20000, 2);
  t.files["Data/Sub/runs.bin"] = RunBytes(50000);
  t.files["Data/Sub/gr\xC3\xBC\xC3\x9F\x65.txt"] = TextBytes(3000, 3);
  t.files["one.byte"] = {0x42};
  t.files["zero.len"] = {};
  t.files["zz-last.txt"] = TextBytes(7000, 4);
  return t;
}

// Bigger than the window and around 256 KiB boundaries; far repeats reach the distances where
// the format adds length bonuses (0x2000, 0x40000).
Tree EdgeTree() {
  Tree t;
  Bytes big = TextBytes(1200000, 5);
  Bytes block = RandomBytes(40000, 6);
  for (size_t at : {size_t{100000}, size_t{400000}, size_t{1150000}})  // distances 300000, 750000
    std::copy(block.begin(), block.end(), big.begin() + static_cast<long>(at));
  t.files["big-window.txt"] = big;
  t.files["far-repeat.bin"] = FarRepeatBytes(600000, 270000, 7);
  t.files["near-repeat.bin"] = FarRepeatBytes(100000, 9000, 8);
  t.files["runs.bin"] = RunBytes(400000);
  t.files["noise.bin"] = RandomBytes(200000, 9);
  t.files["k256-minus.txt"] = TextBytes(262143, 10);
  t.files["k256.txt"] = TextBytes(262144, 11);
  t.files["k256-plus.txt"] = TextBytes(262145, 12);
  t.files["k64.txt"] = TextBytes(65536, 13);
  return t;
}

std::string WriteTreeArchive(const Tree& tree, const kry::PackOptions& opt, const std::string& tag,
                             kry::PackStats* stats = nullptr) {
  fs::path dir = ScratchDir(tag);
  std::string path = (dir / "test.rar").string();
  std::string error;
  EXPECT_TRUE(kry::WriteArchive(path, ItemsOf(tree), opt, stats, &error)) << error;
  return path;
}

void ExpectSameTree(const Tree& tree, const ReadResult& r, bool checkDirs, const std::string& who) {
  ASSERT_TRUE(r.ok) << who << ": " << r.message;
  EXPECT_EQ(r.files.size(), tree.files.size()) << who;
  for (const auto& [name, data] : tree.files) {
    auto it = r.files.find(name);
    ASSERT_NE(it, r.files.end()) << who << " lost " << name;
    EXPECT_TRUE(it->second == data) << who << ": " << name << " differs (" << it->second.size()
                                    << " bytes, expected " << data.size() << ")";
  }
  if (checkDirs) {
    for (const std::string& d : tree.dirs)
      EXPECT_NE(std::find(r.dirs.begin(), r.dirs.end(), d), r.dirs.end()) << who << " lost folder " << d;
  }
}

}  // namespace

// --- Pieces -------------------------------------------------------------------------------------

TEST(RarpackHuffman, LengthsAreCompleteLimitedAndNeverSingle) {
  struct Case { const char* what; std::vector<uint32_t> freq; };
  std::vector<Case> cases;
  cases.push_back({"uniform", std::vector<uint32_t>(298, 5)});
  std::vector<uint32_t> fib(40);
  fib[0] = fib[1] = 1;
  for (size_t i = 2; i < fib.size(); ++i) fib[i] = fib[i - 1] + fib[i - 2];  // depth 39 unlimited
  cases.push_back({"fibonacci", fib});
  std::vector<uint32_t> one(48, 0);
  one[7] = 1000;
  cases.push_back({"single symbol", one});
  std::vector<uint32_t> two(19, 0);
  two[0] = 1;
  two[18] = 9;
  cases.push_back({"two symbols", two});
  for (const Case& c : cases) {
    std::vector<uint8_t> len(c.freq.size());
    kry::BuildCodeLengths(c.freq.data(), static_cast<int>(c.freq.size()), 15, len.data());
    int used = 0;
    for (size_t s = 0; s < len.size(); ++s) {
      EXPECT_LE(len[s], 15) << c.what;
      if (c.freq[s]) {
        EXPECT_GT(len[s], 0) << c.what << " symbol " << s;
      }
      used += len[s] != 0;
    }
    EXPECT_GE(used, 2) << c.what;
    EXPECT_EQ(kry::KraftSum(len.data(), static_cast<int>(len.size())), 32768u) << c.what;
  }
  std::vector<uint32_t> none(28, 0);
  std::vector<uint8_t> len(28, 9);
  kry::BuildCodeLengths(none.data(), 28, 15, len.data());
  EXPECT_EQ(kry::KraftSum(len.data(), 28), 0u);
}

TEST(RarpackHuffman, CanonicalCodesShortestFirstInSymbolOrder) {
  const uint8_t lens[6] = {3, 3, 3, 3, 2, 2};  // the DEFLATE example's shape
  uint16_t codes[6];
  kry::AssignCanonicalCodes(lens, 6, codes);
  const uint16_t want[6] = {0b100, 0b101, 0b110, 0b111, 0b00, 0b01};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(codes[i], want[i]) << i;
}

// A table equal to the remembered one goes as deltas (KEEP = 1, much shorter); against an empty
// memory the whole form wins. Either way the memory ends up as the decoder's would.
TEST(RarpackHuffman, TablesGoWholeOrAsDeltasWhicheverIsShorter) {
  std::vector<uint8_t> lens(374, 0);
  for (int i = 0; i < 374; i += 3) lens[i] = static_cast<uint8_t>(1 + (i * 7) % 15);
  struct Case { const char* what; bool rememberSame; int keepBit; };
  std::vector<uint64_t> bits;
  for (Case c : {Case{"empty memory", false, 0}, Case{"same table remembered", true, 1}}) {
    std::vector<uint8_t> memory(kry::TABLE_MEMORY, 0);
    if (c.rememberSame) std::copy(lens.begin(), lens.end(), memory.begin());
    memory[1000] = 9;  // past the table: kept only by a delta table
    std::vector<uint8_t> out;
    kry::BitWriter w;
    w.out = &out;
    kry::WriteTableLengths(&w, lens.data(), 374, memory.data(), 0, 0);
    kry::FlushBits(&w);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0] >> 7, c.keepBit) << c.what;
    EXPECT_TRUE(std::equal(lens.begin(), lens.end(), memory.begin())) << c.what;
    EXPECT_EQ(memory[1000], c.keepBit ? 9 : 0) << c.what;
    bits.push_back(w.bitsWritten);
  }
  EXPECT_LT(bits[1], bits[0] * 3 / 4) << "zero deltas cost about a bit each";
}

TEST(RarpackNames, PatternsMatchLikeAShell) {
  struct Case { const char* pattern; const char* name; bool match; };
  const Case cases[] = {
      {"*", "a/b/c.txt", true},           {"*.txt", "a/b/c.TXT", true},
      {"*.txt", "a/b/c.txt.bak", false},  {"data/*", "Data/x", true},
      {"?.bin", "a.bin", true},           {"?.bin", "ab.bin", false},
      {"[a-c]*", "b.dat", true},          {"[!a-c]*", "b.dat", false},
      {"secret/*.md", "secret/x/y.md", true}, {"", "", true}, {"a", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kry::PatternMatches(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(RarpackNames, DosTimesFromUnixAndText) {
  EXPECT_EQ(kry::DosTimeFromUnix(315532800), 0x00210000u);   // 1980-01-01 00:00:00, the first
  EXPECT_EQ(kry::DosTimeFromUnix(0), 0x00210000u);           // earlier times clamp
  // 2024-02-29 23:59:58 UTC = 1709251198
  EXPECT_EQ(kry::DosTimeFromUnix(1709251198), (44u << 25) | (2u << 21) | (29u << 16) | (23u << 11) | (59u << 5) | 29u);
  uint32_t t = 0;
  ASSERT_TRUE(kry::ParseDosTime("20240229235958", &t));
  EXPECT_EQ(t, kry::DosTimeFromUnix(1709251198));
  ASSERT_TRUE(kry::ParseDosTime("19800101", &t));
  EXPECT_EQ(t, 0x00210000u);
  for (const char* bad : {"20230229", "1979010100", "2024130101", "20240101246000", "2024x101", ""})
    EXPECT_FALSE(kry::ParseDosTime(bad, &t)) << bad;
}

// --- Container ----------------------------------------------------------------------------------

TEST(RarpackContainer, HeadersCarryWhatReadersRelyOn) {
  Tree t = SmallTree();
  kry::PackOptions opt;
  opt.level = 3;
  opt.solid = true;
  opt.passphrase = "hemlocks";
  opt.encryptPatterns = {"*.txt"};
  std::string path = WriteTreeArchive(t, opt, "headers");
  Bytes raw = ReadFile(path);
  const uint8_t start[20] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00,                        // marker
                             0x3B, 0xD0, 0x73, 0x08, 0x00, 0x0D, 0x00, 0, 0, 0, 0, 0, 0};  // solid main header
  ASSERT_GE(raw.size(), sizeof start);
  EXPECT_TRUE(std::equal(start, start + sizeof start, raw.begin()));

  ArchiveSession kit;
  ArchiveEntry* head = nullptr;
  ASSERT_EQ(ListArchive(&kit, path.c_str(), &head), 10) << ArchiveLastError(&kit);
  const char* order[] = {"Data", "Data\\Empty", "Data\\Sub", "Data\\Sub\\gr\xC3\xBC\xC3\x9F\x65.txt",
                         "Data\\Sub\\noise.bin", "Data\\Sub\\runs.bin", "Data\\readme.txt",
                         "one.byte", "zero.len", "zz-last.txt"};
  int i = 0;
  for (ArchiveEntry* e = head; e; e = e->next, ++i) {
    SCOPED_TRACE(e->name);
    EXPECT_STREQ(e->name, order[i]);
    EXPECT_TRUE(e->headerCrcOk);
    EXPECT_EQ(e->hostOs, 0);
    EXPECT_EQ(e->unpackVersion, 20);
    EXPECT_EQ(e->fileTime, 0x5A8F6000u);
    EXPECT_EQ(e->flags & 0x8000, 0x8000);
    bool dir = i < 3;
    EXPECT_EQ(EntryIsDirectory(e), dir);
    EXPECT_EQ(e->attributes, dir ? 0x10u : 0x20u);
    if (dir) {
      EXPECT_EQ(e->flags & 0xE0, 0xE0);
      EXPECT_EQ(e->method, 0x30);
      continue;
    }
    std::string name = e->name;
    bool txt = name.size() > 4 && name.substr(name.size() - 4) == ".txt";
    EXPECT_EQ(EntryIsEncrypted(e), txt);
    bool empty = name == "zero.len";
    EXPECT_EQ(e->method, empty ? 0x30 : 0x33);
    // The first compressed file and the one after the empty file start fresh; the rest continue.
    bool continues = i != 3 && i != 9 && !empty;
    EXPECT_EQ((e->flags & 0x10) != 0, continues);
    if (EntryIsEncrypted(e)) {
      EXPECT_EQ(e->packedSize % 16, 0u);
    }
  }
  FreeArchiveList(&kit, head);
}

TEST(RarpackContainer, OutputIsDeterministicAndLevelsTradeEffort) {
  Tree t;
  t.files["text.txt"] = TextBytes(300000, 21);
  t.files["noise.bin"] = RandomBytes(30000, 22);
  std::vector<size_t> sizes;
  for (int level = 1; level <= 5; ++level) {
    kry::PackOptions opt;
    opt.level = level;
    Bytes a, b;
    std::string error;
    ASSERT_TRUE(kry::WriteArchiveToMemory(&a, ItemsOf(t), opt, nullptr, &error)) << error;
    ASSERT_TRUE(kry::WriteArchiveToMemory(&b, ItemsOf(t), opt, nullptr, &error)) << error;
    EXPECT_TRUE(a == b) << "level " << level;
    sizes.push_back(a.size());
  }
  EXPECT_LE(sizes[4], sizes[0]);
  EXPECT_LE(sizes[2], sizes[0]);
  // The text compresses well; the noise is stored (30000 bytes + headers).
  EXPECT_LT(sizes[2], 30000u + 300000u * 45 / 100);
}

// --- Round trips through the kit --------------------------------------------------------------

enum Crypt { NONE, ALL, SOME };

class RarpackKitRoundTrip : public ::testing::TestWithParam<std::tuple<int, bool, Crypt>> {};

TEST_P(RarpackKitRoundTrip, SmallTreeComesBackBitForBit) {
  auto [level, solid, crypt] = GetParam();
  Tree t = SmallTree();
  kry::PackOptions opt;
  opt.level = level;
  opt.solid = solid;
  if (crypt != NONE) opt.passphrase = "hemlocks";
  if (crypt == SOME) opt.encryptPatterns = {"data/sub/*", "one.byte"};
  kry::PackStats st;
  std::string path = WriteTreeArchive(t, opt, "kit-small", &st);
  EXPECT_EQ(st.files, 7u);
  EXPECT_EQ(st.directories, 3u);
  EXPECT_EQ(st.encrypted, crypt == NONE ? 0u : crypt == ALL ? 7u : 4u);
  ExpectSameTree(t, ReadWithKit(path, opt.passphrase.empty() ? nullptr : "hemlocks"), true, "kit");
  if (crypt != NONE) {
    // A wrong passphrase fails exactly the encrypted entries (the empty one has nothing to check).
    ReadResult wrong = ReadWithKit(path, "hemlock");
    EXPECT_FALSE(wrong.ok);
    // Unencrypted entries still come out, unless a solid chain runs through an encrypted one.
    if (!solid) {
      EXPECT_EQ(wrong.files.count("Data/readme.txt"), crypt == SOME ? 1u : 0u);
    }
    EXPECT_EQ(wrong.files.count("Data/Sub/noise.bin"), 0u);
  }
}

std::string RoundTripName(const ::testing::TestParamInfo<std::tuple<int, bool, Crypt>>& info) {
  static const char* const CRYPT_NAMES[] = {"Plain", "AllEncrypted", "SomeEncrypted"};
  return "m" + std::to_string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "Solid" : "") +
         CRYPT_NAMES[std::get<2>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(
    Methods, RarpackKitRoundTrip,
    ::testing::Combine(::testing::Range(0, 6), ::testing::Bool(), ::testing::Values(NONE, ALL, SOME)),
    RoundTripName);

class RarpackEdgeData : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(RarpackEdgeData, WindowBoundariesAndFarMatchesComeBack) {
  auto [level, solid] = GetParam();
  Tree t = EdgeTree();
  kry::PackOptions opt;
  opt.level = level;
  opt.solid = solid;
  opt.storeFallback = false;  // the noise goes through the compressor too
  kry::PackStats st;
  std::string path = WriteTreeArchive(t, opt, "kit-edge", &st);
  EXPECT_EQ(st.stored, 0u);
  EXPECT_GT(st.tableBlocks, 9u);  // large files need more than one table block
  ExpectSameTree(t, ReadWithKit(path, nullptr), false, "kit");
}

INSTANTIATE_TEST_SUITE_P(Levels, RarpackEdgeData,
                         ::testing::Combine(::testing::Values(1, 3, 5), ::testing::Bool()),
                         [](const auto& info) {
                           return "m" + std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "Solid" : "");
                         });

// One file longer than the encoder's 3 MiB sliding buffer: the window slides in the middle of a
// member, with matches reaching back across the slide (repeats 700 000 bytes apart).
TEST(RarpackLongMember, WindowSlidesInsideOneMember) {
  Tree t;
  Bytes big = TextBytes(3600000, 71);
  Bytes block = RandomBytes(50000, 72);
  for (size_t at = 100000; at + block.size() < big.size(); at += 700000)
    std::copy(block.begin(), block.end(), big.begin() + static_cast<long>(at));
  t.files["long.txt"] = big;
  t.files["after.txt"] = TextBytes(20000, 73);
  for (int level : {1, 4}) {
    for (bool solid : {false, true}) {
      SCOPED_TRACE("level " + std::to_string(level) + (solid ? " solid" : ""));
      kry::PackOptions opt;
      opt.level = level;
      opt.solid = solid;
      std::string path = WriteTreeArchive(t, opt, "kit-long");
      ExpectSameTree(t, ReadWithKit(path, nullptr), false, "kit");
      if (UnarAvailable()) ExpectSameTree(t, ReadWithUnar(path, nullptr), false, "unar");
    }
  }
}

class RarpackAudio : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// Sound files go out as multimedia blocks (1..4 channels), text stays LZ, and in a solid group
// the coder switches between the two from member to member.
TEST_P(RarpackAudio, SoundAndTextMembersComeBackAndSoundShrinks) {
  auto [level, solid] = GetParam();
  Tree t;
  t.files["a-mono16.raw"] = PcmBytes(60000, 1, 61);
  t.files["b-notes.txt"] = TextBytes(40000, 62);
  t.files["c-stereo16.raw"] = PcmBytes(80000, 2, 63);  // two audio table blocks
  t.files["d-three16.raw"] = PcmBytes(20000, 3, 64);
  t.files["e-tail.txt"] = TextBytes(3000, 65);
  kry::PackOptions opt;
  opt.level = level;
  opt.solid = solid;
  kry::PackStats plain, audio;
  std::string error;
  Bytes without;
  ASSERT_TRUE(kry::WriteArchiveToMemory(&without, ItemsOf(t), opt, &plain, &error)) << error;
  opt.audio = true;
  std::string path = WriteTreeArchive(t, opt, "kit-audio", &audio);
  EXPECT_GE(audio.audioFiles, 3u);
  EXPECT_LT(audio.archiveBytes, plain.archiveBytes * 85 / 100);
  ExpectSameTree(t, ReadWithKit(path, nullptr), false, "kit");
}

INSTANTIATE_TEST_SUITE_P(Levels, RarpackAudio,
                         ::testing::Combine(::testing::Values(1, 5), ::testing::Bool()),
                         [](const auto& info) {
                           return "m" + std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "Solid" : "");
                         });

// --- The command-line tool ----------------------------------------------------------------------

TEST(RarpackTool, PacksAFolderWithOptionsAndRefusesBadUse) {
  const std::string tool = std::string(KRY_BINARY_DIR) + "/rarpack" KRY_EXE_SUFFIX;
  if (!fs::exists(tool)) GTEST_SKIP() << "rarpack tool not built at " << tool;
  fs::path dir = ScratchDir("tool");
  fs::path src = dir / "release";
  Tree t;
  t.dirs = {"art", "art/empty", "docs"};
  t.files["art/pic.raw"] = RandomBytes(5000, 31);
  t.files["docs/readme.txt"] = TextBytes(20000, 32);
  t.files["docs/notes.txt"] = TextBytes(3000, 33);
  for (const std::string& d : t.dirs) fs::create_directories(src / d);
  for (const auto& [name, data] : t.files) WriteFile(src / name, data);
  // The archive goes into the folder it packs: it must leave itself out.
  const std::string archive = (src / "out.rar").string();
  // The exit code of the tool: std::system gives a wait status on POSIX, the code itself on Windows
  // (whose command shell takes only double quotes and calls the null device NUL).
  auto run = [&](std::string args) {
#ifdef _WIN32
    std::replace(args.begin(), args.end(), '\'', '"');
    return std::system(("\"" + tool + " " + args + " >NUL 2>&1\"").c_str());
#else
    int status = std::system((tool + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  };
  EXPECT_EQ(run("-m4 -s -p secret -P '*.txt' -t 20240102030405 " + archive + " " + src.string()), 0);
  ArchiveSession kit;
  ArchiveEntry* head = nullptr;
  ASSERT_EQ(ListArchive(&kit, archive.c_str(), &head), 6) << ArchiveLastError(&kit);
  for (ArchiveEntry* e = head; e; e = e->next) {
    std::string name = e->name;
    EXPECT_EQ(e->fileTime, (44u << 25) | (1u << 21) | (2u << 16) | (3u << 11) | (4u << 5) | 2u) << name;
    EXPECT_EQ(EntryIsEncrypted(e), name.find(".txt") != std::string::npos) << name;
  }
  FreeArchiveList(&kit, head);
  ExpectSameTree(t, ReadWithKit(archive, "secret"), true, "kit");

  for (const char* bad : {"", "-m9 a.rar .", "-P '*.txt' a.rar .", "-t 1999 a.rar .", "-p", "a.rar"})
    EXPECT_EQ(run(bad), 2) << bad;
  EXPECT_EQ(run(archive + " " + (dir / "missing").string()), 1);
}
