// rarpack archives read by independent RAR readers, when this machine has them: unar (The
// Unarchiver), libunarr (linked in when the build found it; it cannot decrypt) and node-unrar-js
// (the format owner's unrar as WebAssembly, through our own small driver). Each one must give back
// every file bit for bit. A case with a reader missing is reported as skipped, naming the missing
// reader (after the readers that are here have checked it).
#include <gtest/gtest.h>

#include <string>

#include "rarpack_test_util.h"
#include "tools/rarpack/rarpack.h"

using namespace rarpack_test;

namespace {

enum Crypt { NONE, ALL, SOME };

struct OracleCase {
  const char* name;
  bool edge;      // the big edge-data tree instead of the small mixed one
  bool audio;     // sound files in the tree and multimedia blocks allowed
  int level;
  bool solid;
  Crypt crypt;
};

Tree MixedTree() {
  Tree t;
  t.dirs = {"Data", "Data/Empty", "Data/Sub"};
  t.files["Data/readme.txt"] = TextBytes(90000, 41);
  t.files["Data/Sub/noise.bin"] = RandomBytes(15000, 42);
  t.files["Data/Sub/runs.bin"] = RunBytes(60000);
  t.files["Data/Sub/gr\xC3\xBC\xC3\x9F\x65.txt"] = TextBytes(2000, 43);
  t.files["Data/Sub/near.bin"] = FarRepeatBytes(40000, 300, 44);
  t.files["one.byte"] = {0x42};
  t.files["zero.len"] = {};
  t.files["zz-last.txt"] = TextBytes(5000, 45);
  return t;
}

Tree BigTree() {
  Tree t;
  Bytes big = TextBytes(1100000, 46);
  Bytes block = RandomBytes(30000, 47);
  for (size_t at : {size_t{50000}, size_t{350000}, size_t{1060000}})
    std::copy(block.begin(), block.end(), big.begin() + static_cast<long>(at));
  t.files["big-window.txt"] = big;
  t.files["far-repeat.bin"] = FarRepeatBytes(500000, 280000, 48);
  t.files["runs.bin"] = RunBytes(300000);
  t.files["noise.bin"] = RandomBytes(100000, 49);
  t.files["k256.txt"] = TextBytes(262144, 50);
  t.files["k256-plus.txt"] = TextBytes(262145, 51);
  return t;
}

class RarpackOracles : public ::testing::TestWithParam<OracleCase> {};

}  // namespace

TEST_P(RarpackOracles, IndependentReadersGetEveryFileBack) {
  const OracleCase& c = GetParam();
  if (!UnarAvailable() && !UnarrAvailable() && !NodeUnrarAvailable())
    GTEST_SKIP() << "no independent RAR reader on this machine (unar, libunarr, node-unrar-js)";
  Tree t = c.edge ? BigTree() : MixedTree();
  if (c.audio) {
    t.files["Data/Sub/mono16.raw"] = PcmBytes(30000, 1, 52);
    t.files["Data/stereo16.raw"] = PcmBytes(70000, 2, 53);  // more than one audio table block
    t.files["Data/quad16.raw"] = PcmBytes(8000, 4, 54);
  }
  kry::PackOptions opt;
  opt.level = c.level;
  opt.solid = c.solid;
  opt.storeFallback = !c.edge;
  opt.audio = c.audio;
  if (c.crypt != NONE) opt.passphrase = "hemlocks";
  if (c.crypt == SOME) opt.encryptPatterns = {"*.txt", "*/noise.bin"};
  std::string path = (ScratchDir(std::string("oracle-") + c.name) / "test.rar").string();
  std::string error;
  ASSERT_TRUE(kry::WriteArchive(path, ItemsOf(t), opt, nullptr, &error)) << error;
  const char* pass = c.crypt == NONE ? nullptr : "hemlocks";

  std::string skipped;
  if (UnarAvailable()) {
    SCOPED_TRACE("unar");
    ReadResult r = ReadWithUnar(path, pass);
    ASSERT_TRUE(r.ok) << r.message;
    for (const auto& [name, data] : t.files) {
      auto it = r.files.find(name);
      ASSERT_NE(it, r.files.end()) << "unar lost " << name;
      EXPECT_TRUE(it->second == data) << "unar: " << name << " differs";
    }
    for (const std::string& d : t.dirs) EXPECT_TRUE(std::count(r.dirs.begin(), r.dirs.end(), d)) << d;
  } else {
    skipped += " unar";
  }
  if (NodeUnrarAvailable()) {
    SCOPED_TRACE("node-unrar-js");
    ReadResult r = ReadWithNodeUnrar(path, pass);
    ASSERT_TRUE(r.ok) << r.message;
    for (const auto& [name, data] : t.files) {
      auto it = r.files.find(name);
      ASSERT_NE(it, r.files.end()) << "node-unrar-js lost " << name;
      EXPECT_TRUE(it->second == data) << "node-unrar-js: " << name << " differs";
    }
  } else {
    skipped += " node-unrar-js";
  }
  if (UnarrAvailable() && c.crypt == NONE) {
    SCOPED_TRACE("libunarr");
    ReadResult r = ReadWithUnarr(path);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.files.size(), t.files.size());
    for (const auto& [name, data] : t.files) {
      auto it = r.files.find(name);
      ASSERT_NE(it, r.files.end()) << "libunarr lost " << name;
      EXPECT_TRUE(it->second == data) << "libunarr: " << name << " differs";
    }
  } else if (!UnarrAvailable()) {
    skipped += " libunarr";
  }
  // The readers that are here have been checked (a failure above stands); a missing one makes the
  // case a skip that names it, never a pass.
  if (!skipped.empty()) GTEST_SKIP() << "not installed, not checked:" << skipped;
}

INSTANTIATE_TEST_SUITE_P(
    Archives, RarpackOracles,
    ::testing::Values(OracleCase{"Stored", false, false, 0, false, NONE},
                      OracleCase{"Fastest", false, false, 1, false, NONE},
                      OracleCase{"Normal", false, false, 3, false, NONE},
                      OracleCase{"Best", false, false, 5, false, NONE},
                      OracleCase{"NormalSolid", false, false, 3, true, NONE},
                      OracleCase{"EdgeLevel2", true, false, 2, false, NONE},
                      OracleCase{"EdgeBestSolid", true, false, 5, true, NONE},
                      OracleCase{"StoredEncrypted", false, false, 0, false, ALL},
                      OracleCase{"NormalEncrypted", false, false, 3, false, ALL},
                      OracleCase{"FastestSolidEncrypted", false, false, 1, true, ALL},
                      OracleCase{"GoodSolidSomeEncrypted", false, false, 4, true, SOME},
                      OracleCase{"Audio", false, true, 3, false, NONE},
                      OracleCase{"AudioSolid", false, true, 5, true, NONE},
                      OracleCase{"AudioSolidEncrypted", false, true, 2, true, ALL}),
    [](const auto& info) { return std::string(info.param.name); });
