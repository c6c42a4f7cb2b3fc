// The RAR 2.x container writer of rarpack: tree walk, entry planning (which files form a solid
// chain), file headers with their check values, names, times, stored or compressed data and the
// RAR 2.0 cipher.
//
// Layout rules that every independent reader accepts: no directory, stored or empty entry sits
// between two members of a solid chain (directories come first; an empty file ends the chain and
// the next compressed file starts a fresh one); a compressed stream with a successor in its chain
// carries no spare bytes, the others end with two spare zero bytes (pack_rar20.cpp).
//
// Threads: any, one call at a time per item list. Memory: one encoder per archive and one file's
// data and packed bytes at a time; everything is freed before returning.
#include "tools/rarpack/rarpack.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "install/rar/rar_cipher.h"
#include "install/rar/rar_crc.h"
#include "tools/rarpack/pack_rar20.h"

namespace kry {

namespace fs = std::filesystem;

namespace {

// The archive's opening signature, written once before the main header.
constexpr uint8_t MARKER[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
// Set in the main header only when the archive is solid and actually compresses (level above 0).
constexpr uint16_t MAIN_SOLID = 0x0008;
constexpr uint16_t FILE_ENCRYPTED = 0x0004;
constexpr uint16_t FILE_SOLID = 0x0010;
// For files the same bits carry the dictionary field made by DictionaryBits; all of them set marks
// a directory entry.
constexpr uint16_t FILE_DIRECTORY = 0x00E0;
constexpr uint16_t FILE_UNICODE = 0x0200;
constexpr uint16_t LONG_BLOCK = 0x8000;
constexpr uint8_t HOST_MSDOS = 0;
constexpr uint8_t UNPACK_VERSION = 20;
constexpr uint32_t ATTR_FILE = 0x20;       // DOS "archive"
constexpr uint32_t ATTR_DIRECTORY = 0x10;  // DOS "directory"
// 2 CRC + 1 type + 2 flags + 2 size + 4 packed + 4 unpacked + 1 host + 4 CRC + 4 time + 1 version
// + 1 method + 2 name size + 4 attributes = 32.
constexpr size_t FILE_HEADER_FIXED = 32;   // bytes of a file header before its name
// The name field may therefore be at most 0xFFFF - 32 bytes long.
constexpr size_t MAX_HEADER_BYTES = 0xFFFF; // a header's size field has 16 bits

// Where archive bytes go: a file or a vector.
struct Sink {
  // Put writes to file when it is set and appends to mem otherwise.
  FILE* file = nullptr;
  std::vector<uint8_t>* mem = nullptr;
  // Counts every byte Put accepted, in both modes; it becomes PackStats::archiveBytes.
  uint64_t written = 0;
  // Latches after the first short fwrite; later Puts then do nothing, and WriteAll reports it once
  // at the end.
  bool failed = false;
};

// A zero-length write is a no-op, so empty payloads add nothing.
void Put(Sink* s, const uint8_t* p, size_t n) {
  if (n == 0 || s->failed) return;
  if (s->file) {
    if (std::fwrite(p, 1, n, s->file) != n) s->failed = true;
  } else {
    s->mem->insert(s->mem->end(), p, p + n);
  }
  s->written += n;
}

// Little-endian, as every RAR header field is stored.
void Put16(std::vector<uint8_t>* h, uint32_t v) {
  h->push_back(static_cast<uint8_t>(v));
  h->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>* h, uint32_t v) {
  Put16(h, v & 0xFFFF);
  Put16(h, v >> 16);
}

// Archive name of an item: "\" between parts, no leading separators, no "." parts.
bool ArchiveName(const std::string& in, std::string* out, std::string* error) {
  // "/" and "\" both split parts; empty and "." parts are dropped and ".." is refused. "./a//b\c"
  // gives "a\b\c", while "a/../b" is an error.
  out->clear();
  size_t i = 0;
  while (i < in.size()) {
    size_t j = i;
    while (j < in.size() && in[j] != '/' && in[j] != '\\') ++j;
    std::string part = in.substr(i, j - i);
    if (part == "..") {
      *error = "entry name \"" + in + "\" leaves its folder";
      return false;
    }
    if (!part.empty() && part != ".") {
      if (!out->empty()) out->push_back('\\');
      *out += part;
    }
    i = j + 1;
  }
  if (out->empty()) {
    *error = "empty entry name";
    return false;
  }
  // Only the plain name is measured here; WriteAll checks the Unicode form again, because that can
  // be longer.
  if (out->size() > MAX_HEADER_BYTES - FILE_HEADER_FIXED) {
    *error = "entry name too long for a RAR 2.x file header: " + in;
    return false;
  }
  return true;
}

// UTF-8 to UTF-16 units; false on malformed input.
bool Utf8ToUtf16(const std::string& s, std::vector<uint16_t>* units) {
  // The high bits of the lead byte give the number of continuation bytes. Truncated sequences, bad
  // continuation bytes, values past U+10FFFF and surrogate values make it fail.
  units->clear();
  for (size_t i = 0; i < s.size();) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    uint32_t cp;
    int extra;
    if (c < 0x80) { cp = c; extra = 0; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
    else return false;
    // All extra continuation bytes must lie inside the string: i + extra must be a valid index.
    if (extra > 0 && i + static_cast<size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      uint8_t cc = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = cp << 6 | (cc & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    // Above U+FFFF a surrogate pair is written: U+1F600 leaves 0xF600, which gives D83D then DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      units->push_back(static_cast<uint16_t>(0xD800 | (cp >> 10)));
      units->push_back(static_cast<uint16_t>(0xDC00 | (cp & 0x3FF)));
    } else {
      units->push_back(static_cast<uint16_t>(cp));
    }
  }
  return true;
}

// The FILE_NAME field. ASCII names go as they are. A valid UTF-8 name with other characters gets
// the Unicode form: an 8-bit fallback ("?" for each unit outside ASCII), a zero byte, then the
// compact encoding using only the "two-byte unit" operation (high byte 0, flag byte 0xAA per
// four units). Anything else goes as raw bytes.
void NameField(const std::string& name, std::vector<uint8_t>* field, bool* unicode) {
  // The raw bytes are kept, and unicode stays false, for pure ASCII and for input that is not
  // valid UTF-8.
  field->assign(name.begin(), name.end());
  *unicode = false;
  bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
  std::vector<uint16_t> units;
  if (ascii || !Utf8ToUtf16(name, &units)) return;
  field->clear();
  // One fallback byte per UTF-16 unit, so a character outside the BMP gives two "?".
  for (uint16_t u : units) field->push_back(u < 0x80 ? static_cast<uint8_t>(u) : '?');
  field->push_back(0);
  field->push_back(0);  // high byte
  // Each flag byte covers up to four units, two bits per unit, and 0xAA means all four are
  // two-byte units. A short last group uses FLAGS[n]: five units give 0xAA, four units, then 0x80
  // and one unit. Each unit is written low byte first.
  for (size_t i = 0; i < units.size(); i += 4) {
    size_t n = std::min<size_t>(4, units.size() - i);
    static const uint8_t FLAGS[5] = {0, 0x80, 0xA0, 0xA8, 0xAA};
    field->push_back(FLAGS[n]);
    for (size_t k = 0; k < n; ++k) {
      field->push_back(static_cast<uint8_t>(units[i + k]));
      field->push_back(static_cast<uint8_t>(units[i + k] >> 8));
    }
  }
  *unicode = true;
}

// Smallest dictionary field (64 KiB << n) that covers the distances used.
uint16_t DictionaryBits(uint32_t maxDistance) {
  // The loop stops at the first size that covers the distance, capped at n = 4. A distance of
  // 100000 passes 65536 but not 131072, so n = 1 and the field is 0x20. The result sits in flag
  // bits 5 to 7.
  uint16_t n = 0;
  while (n < 4 && (65536u << n) < maxDistance) ++n;
  return static_cast<uint16_t>(n << 5);
}

// The file is read in 64 KiB chunks; a read error returns false even after partial data.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* data, std::string* error) {
  data->clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + path;
    return false;
  }
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data->insert(data->end(), chunk, chunk + n);
  bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) *error = "cannot read " + path;
  return !bad;
}

// Decided for every item before any byte is written.
struct Plan {
  bool member = false;     // compressed, non-empty file
  bool continues = false;  // continues the previous member (flag 0x10)
  bool follows = false;    // the next entry continues this one
  // The size expected from the item or the file system, checked again against the bytes actually
  // read.
  uint64_t size = 0;
};

// The first pass sizes every file and marks the solid chains. The second writes the main header,
// then one header and payload per item in list order. The encoder and the cipher state live across
// the whole second pass.
bool WriteAll(Sink* sink, const std::vector<PackItem>& items, const PackOptions& opt,
              PackStats* stats, std::string* error) {
  PackStats local;
  // stats may be null; a local then takes the counts.
  PackStats& st = stats ? *stats : local;
  st = PackStats{};
  // Levels are clamped to 0..5. Level 0 stores every file and creates no encoder.
  const int level = std::clamp(opt.level, 0, 5);
  const size_t n = items.size();

  // Plan the solid chains before writing: a member needs to know whether its successor continues.
  std::vector<Plan> plan(n);
  for (size_t i = 0; i < n; ++i) {
    const PackItem& it = items[i];
    if (it.isDirectory) continue;
    // Items with in-memory data or no source path take their size from the item.
    if (it.data || it.sourcePath.empty()) {
      plan[i].size = it.size;
    } else {
      std::error_code ec;
      plan[i].size = fs::file_size(it.sourcePath, ec);
      if (ec) {
        *error = "cannot read " + it.sourcePath + ": " + ec.message();
        return false;
      }
    }
    if (plan[i].size > 0xFFFFFFFFull) {
      *error = "file too large for a RAR 2.x entry (4 GiB or more): " + it.name;
      return false;
    }
    // Only non-empty files are members, and only when compressing; directories never are.
    plan[i].member = level > 0 && plan[i].size > 0;
  }
  // In a solid archive a member continues when the previous item is a member, and follows when the
  // next one is. For items [dir, a, empty b, c, d], a stands alone, c follows and d continues.
  for (size_t i = 0; i < n; ++i) {
    if (!opt.solid || !plan[i].member) continue;
    plan[i].continues = i > 0 && plan[i - 1].member;
    plan[i].follows = i + 1 < n && plan[i + 1].member;
  }

  // Keyed once from the passphrase; each encrypted entry starts from a copy of this state.
  RarCipher20 cipherStart{};
  const bool anyPass = !opt.passphrase.empty();
  if (anyPass) RarCipher20Setup(&cipherStart, opt.passphrase.data(), opt.passphrase.size());

  // One encoder serves every entry, so a continuing member reuses its predecessor's state.
  Rar20Encoder* enc = level > 0 ? NewRar20Encoder(level, opt.audio) : nullptr;
  std::vector<uint8_t> fileData, packed, header, nameBytes;
  bool ok = true;

  Put(sink, MARKER, sizeof MARKER);
  {
    // Two CRC bytes filled in last, type 0x73, flags, size 13, then six zero bytes. The CRC16
    // covers everything after the CRC field.
    header.clear();
    header.resize(2);
    header.push_back(0x73);
    Put16(&header, opt.solid && level > 0 ? MAIN_SOLID : 0);
    Put16(&header, 13);
    Put16(&header, 0);
    Put32(&header, 0);
    uint16_t crc = RarCrc16(header.data() + 2, header.size() - 2);
    header[0] = static_cast<uint8_t>(crc);
    header[1] = static_cast<uint8_t>(crc >> 8);
    Put(sink, header.data(), header.size());
  }

  // The loop ends at the first error, and the cleanup below still runs.
  for (size_t i = 0; i < n && ok; ++i) {
    const PackItem& it = items[i];
    std::string name;
    if (!ArchiveName(it.name, &name, error)) {
      ok = false;
      break;
    }
    bool unicode = false;
    NameField(name, &nameBytes, &unicode);
    if (nameBytes.size() > MAX_HEADER_BYTES - FILE_HEADER_FIXED) {  // the Unicode form is longer
      *error = "entry name too long for a RAR 2.x file header: " + it.name;
      ok = false;
      break;
    }
    // With fixedTime, every entry gets the same time from the options.
    const uint32_t dosTime = opt.fixedTime ? opt.dosTime : it.dosTime;

    uint16_t flags = LONG_BLOCK | (unicode ? FILE_UNICODE : 0);
    uint32_t unpSize = 0, fileCrc = 0, attr = ATTR_FILE;
    // 0x30 marks a stored entry; compressed entries get 0x30 + level.
    uint8_t method = 0x30;
    const uint8_t* payload = nullptr;
    size_t payloadSize = 0;

    if (it.isDirectory) {
      flags |= FILE_DIRECTORY;
      attr = ATTR_DIRECTORY;
      st.directories++;
    } else {
      const uint8_t* bytes = it.data;
      size_t size = it.size;
      // Data is read from disk only when the item carries none in memory.
      if (!bytes && !it.sourcePath.empty()) {
        if (!ReadWholeFile(it.sourcePath, &fileData, error)) {
          ok = false;
          break;
        }
        bytes = fileData.data();
        size = fileData.size();
      }
      // A size different from the plan would break the planned chain, so packing stops.
      if (size != plan[i].size) {
        *error = "file changed while packing: " + it.sourcePath;
        ok = false;
        break;
      }
      unpSize = static_cast<uint32_t>(size);
      fileCrc = RarCrc32(bytes, size);
      payload = bytes;
      payloadSize = size;
      uint16_t dict = 0;
      if (plan[i].member) {
        packed.clear();
        Rar20MemberInfo info;
        // Every member goes through the encoder, even one that is later stored, so the encoder's
        // state keeps up with the chain.
        if (!Rar20EncodeMember(enc, bytes, size, plan[i].continues, plan[i].follows, &packed, &info)) {
          *error = "cannot continue the solid stream at " + it.name;  // planning guarantees it can
          ok = false;
          break;
        }
        st.tableBlocks += info.tableBlocks;
        // Storing is allowed only outside solid mode: in a chain, the next member's stream depends
        // on this compressed one.
        bool store = !opt.solid && opt.storeFallback && packed.size() >= size;
        if (!store) {
          method = static_cast<uint8_t>(0x30 + level);
          payload = packed.data();
          payloadSize = packed.size();
          // Solid entries always carry 0x80, the largest field DictionaryBits can give; others get
          // the smallest field that fits.
          dict = opt.solid ? 0x80 : DictionaryBits(info.maxDistance);
          if (info.audioBlocks) st.audioFiles++;
          if (plan[i].continues) {
            flags |= FILE_SOLID;
            st.solidMembers++;
          }
        }
      }
      flags |= dict;
      // Counts every stored entry, empty files and store fallbacks included.
      if (method == 0x30) st.stored++;
      bool encrypt = anyPass;
      // With patterns, only names matching one are encrypted. Matching uses "/" separators and
      // ignores case.
      if (anyPass && !opt.encryptPatterns.empty()) {
        std::string slashName = name;
        std::replace(slashName.begin(), slashName.end(), '\\', '/');
        encrypt = std::any_of(opt.encryptPatterns.begin(), opt.encryptPatterns.end(),
                              [&](const std::string& p) { return PatternMatches(p.c_str(), slashName.c_str()); });
      }
      if (encrypt) {
        // Zero padding to whole cipher blocks, then each entry from the passphrase's fresh state.
        if (payload != packed.data()) packed.assign(payload, payload + payloadSize);
        // Zero bytes round the length up to a whole number of cipher blocks; an empty payload
        // stays empty.
        packed.resize((packed.size() + RAR_CIPHER20_BLOCK - 1) / RAR_CIPHER20_BLOCK * RAR_CIPHER20_BLOCK, 0);
        // Starting each entry from cipherStart lets it decrypt without the entries before it; the
        // copy is wiped at once.
        RarCipher20 c = cipherStart;
        RarCipher20Encrypt(&c, packed.data(), packed.size());
        RarCipher20Wipe(&c);
        payload = packed.data();
        payloadSize = packed.size();
        // The packed size in the header includes the padding, while unpSize keeps the true length.
        flags |= FILE_ENCRYPTED;
        st.encrypted++;
      }
      st.files++;
      st.unpackedBytes += size;
    }
    if (payloadSize > 0xFFFFFFFFull) {
      *error = "packed data too large for a RAR 2.x entry: " + it.name;
      ok = false;
      break;
    }

    header.clear();
    header.resize(2);
    header.push_back(0x74);
    Put16(&header, flags);
    // The header size is the 32 fixed bytes plus the name field.
    Put16(&header, static_cast<uint32_t>(FILE_HEADER_FIXED + nameBytes.size()));
    Put32(&header, static_cast<uint32_t>(payloadSize));
    Put32(&header, unpSize);
    header.push_back(HOST_MSDOS);
    Put32(&header, fileCrc);
    Put32(&header, dosTime);
    header.push_back(UNPACK_VERSION);
    header.push_back(method);
    Put16(&header, static_cast<uint32_t>(nameBytes.size()));
    Put32(&header, attr);
    header.insert(header.end(), nameBytes.begin(), nameBytes.end());
    // The CRC16 covers all header bytes after the CRC field itself.
    uint16_t crc = RarCrc16(header.data() + 2, header.size() - 2);
    header[0] = static_cast<uint8_t>(crc);
    header[1] = static_cast<uint8_t>(crc >> 8);
    Put(sink, header.data(), header.size());
    Put(sink, payload, payloadSize);
    st.packedBytes += payloadSize;
  }
  // Reached after a break too, so the encoder is freed (it is null at level 0) and the key state
  // wiped on every way out.
  FreeRar20Encoder(enc);
  RarCipher20Wipe(&cipherStart);
  // Write failures are checked once here, after the last Put.
  if (ok && sink->failed) {
    *error = "write error";
    ok = false;
  }
  st.archiveBytes = sink->written;
  return ok;
}

}  // namespace

// error may be null; the message then goes to scratch.
bool WriteArchiveToMemory(std::vector<uint8_t>* out, const std::vector<PackItem>& items,
                          const PackOptions& options, PackStats* stats, std::string* error) {
  out->clear();
  Sink sink;
  sink.mem = out;
  std::string scratch;
  return WriteAll(&sink, items, options, stats, error ? error : &scratch);
}

// A partial archive is deleted on any failure, including a failed fclose after an otherwise good
// write.
bool WriteArchive(const std::string& archivePath, const std::vector<PackItem>& items,
                  const PackOptions& options, PackStats* stats, std::string* error) {
  std::string scratch;
  std::string* err = error ? error : &scratch;
  Sink sink;
  sink.file = std::fopen(archivePath.c_str(), "wb");
  if (!sink.file) {
    *err = "cannot create " + archivePath;
    return false;
  }
  bool ok = WriteAll(&sink, items, options, stats, err);
  if (std::fclose(sink.file) != 0 && ok) {
    *err = "write error on " + archivePath;
    ok = false;
  }
  if (!ok) std::remove(archivePath.c_str());
  return ok;
}

// Directories come first, then files, each sorted by generic name in byte order, so no directory
// sits inside a solid chain. The file that resolves to skipPath is left out by comparing weakly
// canonical paths. Entries that are neither directories nor regular files are only counted.
bool CollectTree(const std::string& dir, const std::string& skipPath, std::vector<PackItem>* items,
                 uint32_t* skipped, std::string* error) {
  items->clear();
  if (skipped) *skipped = 0;
  std::error_code ec;
  fs::path root(dir);
  if (!fs::is_directory(root, ec)) {
    *error = "not a folder: " + dir;
    return false;
  }
  fs::path skip;
  if (!skipPath.empty()) skip = fs::weakly_canonical(skipPath, ec);
  std::vector<PackItem> dirs, files;
  fs::recursive_directory_iterator itr(root, fs::directory_options::none, ec), endItr;
  if (ec) {
    *error = "cannot read folder " + dir + ": " + ec.message();
    return false;
  }
  for (; itr != endItr; itr.increment(ec)) {
    if (ec) {
      *error = "cannot read folder " + dir + ": " + ec.message();
      return false;
    }
    const fs::directory_entry& de = *itr;
    // symlink_status does not follow links, so a link is neither a directory nor a regular file
    // here and goes to skipped.
    fs::file_status ls = de.symlink_status(ec);
    PackItem item;
    item.name = fs::relative(de.path(), root, ec).generic_string();
    auto ftime = de.last_write_time(ec);
    // If the last-write time cannot be read, 0 is used, which DosTimeFromUnix raises to its
    // minimum.
    int64_t unixTime = ec ? 0
        : std::chrono::duration_cast<std::chrono::seconds>(
              std::chrono::file_clock::to_sys(ftime).time_since_epoch()).count();
    item.dosTime = DosTimeFromUnix(unixTime);
    if (fs::is_directory(ls)) {
      item.isDirectory = true;
      dirs.push_back(item);
    } else if (fs::is_regular_file(ls)) {
      if (!skip.empty() && fs::weakly_canonical(de.path(), ec) == skip) continue;
      item.sourcePath = de.path().string();
      files.push_back(item);
    } else if (skipped) {
      (*skipped)++;
    }
  }
  auto byName = [](const PackItem& a, const PackItem& b) { return a.name < b.name; };
  std::sort(dirs.begin(), dirs.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  items->insert(items->end(), dirs.begin(), dirs.end());
  items->insert(items->end(), files.begin(), files.end());
  return true;
}

// "*" matches any run, "?" one character, and "[...]" a set with ranges and "!" or "^" negation.
// Letters match case-insensitively.
bool PatternMatches(const char* pattern, const char* name) {
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  // Iterative matcher with one back-track point for the last "*".
  const char* starP = nullptr;
  const char* starN = nullptr;
  while (*name) {
    // The position after the star and the name position are remembered; a later mismatch retries
    // with the star taking one more character.
    if (*pattern == '*') {
      starP = ++pattern;
      starN = name;
      continue;
    }
    bool match = false;
    const char* nextP = pattern + 1;
    if (*pattern == '?') {
      match = true;
    } else if (*pattern == '[') {
      const char* q = pattern + 1;
      bool negate = *q == '!' || *q == '^';
      if (negate) ++q;
      bool in = false;
      const char* first = q;
      // A "]" right after "[" or "[!" counts as a member of the set.
      while (*q && (*q != ']' || q == first)) {
        // "a-z" is a range; a "-" right before "]" is a plain member.
        if (q[1] == '-' && q[2] && q[2] != ']') {
          if (lower(*name) >= lower(q[0]) && lower(*name) <= lower(q[2])) in = true;
          q += 3;
        } else {
          if (lower(*q) == lower(*name)) in = true;
          ++q;
        }
      }
      if (*q == ']') {
        match = in != negate;
        nextP = q + 1;
      } else {
        // Without a closing bracket, "[" is compared as a plain character, case-sensitively.
        match = *pattern == *name;  // no closing bracket: a plain "["
      }
    } else if (*pattern) {
      match = lower(*pattern) == lower(*name);
    }
    if (match) {
      pattern = nextP;
      ++name;
    } else if (starP) {
      pattern = starP;
      name = ++starN;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // Trailing stars match nothing, so "a*" matches "a" and "*.txt" matches "x.txt".
  return *pattern == 0;
}

// Times are read as UTC and clamped to the field's range first. A year of 2000 stores 20, and odd
// seconds lose one because only seconds/2 fit.
uint32_t DosTimeFromUnix(int64_t seconds) {
  using namespace std::chrono;
  const int64_t minT = 315532800;   // 1980-01-01 00:00:00 UTC
  const int64_t maxT = 4354819198;  // 2107-12-31 23:59:58 UTC
  seconds = std::clamp(seconds, minT, maxT);
  sys_days day = floor<days>(sys_seconds(std::chrono::seconds(seconds)));
  year_month_day ymd(day);
  // Seconds since the start of the day, split into hours, minutes and seconds below.
  int64_t rest = seconds - duration_cast<std::chrono::seconds>(day.time_since_epoch()).count();
  uint32_t y = static_cast<uint32_t>(static_cast<int>(ymd.year()) - 1980);
  uint32_t mo = static_cast<unsigned>(ymd.month());
  uint32_t d = static_cast<unsigned>(ymd.day());
  uint32_t h = static_cast<uint32_t>(rest / 3600);
  uint32_t mi = static_cast<uint32_t>(rest / 60 % 60);
  uint32_t s = static_cast<uint32_t>(rest % 60);
  // Year since 1980 in 7 bits, month 4, day 5, hour 5, minute 6, seconds/2 5.
  return y << 25 | mo << 21 | d << 16 | h << 11 | mi << 5 | s / 2;
}

// Accepts 8 digits (year, month, day; time zero) or 14 digits (adding hours, minutes, seconds);
// any other length or a non-digit fails.
bool ParseDosTime(const char* text, uint32_t* dosTime) {
  size_t len = std::strlen(text);
  if (len != 8 && len != 14) return false;
  int v[6] = {0, 0, 0, 0, 0, 0};
  const int width[6] = {4, 2, 2, 2, 2, 2};
  const char* p = text;
  for (int k = 0; k < (len == 8 ? 3 : 6); ++k) {
    for (int j = 0; j < width[k]; ++j, ++p) {
      if (*p < '0' || *p > '9') return false;
      v[k] = v[k] * 10 + (*p - '0');
    }
  }
  using namespace std::chrono;
  // ok() rejects impossible days, such as day 31 of a 30-day month. The year bounds keep year -
  // 1980 inside the 7-bit field.
  year_month_day ymd{year(v[0]), month(static_cast<unsigned>(v[1])), day(static_cast<unsigned>(v[2]))};
  if (!ymd.ok() || v[0] < 1980 || v[0] > 2107 || v[3] > 23 || v[4] > 59 || v[5] > 59) return false;
  *dosTime = static_cast<uint32_t>(v[0] - 1980) << 25 | static_cast<uint32_t>(v[1]) << 21 |
             static_cast<uint32_t>(v[2]) << 16 | static_cast<uint32_t>(v[3]) << 11 |
             static_cast<uint32_t>(v[4]) << 5 | static_cast<uint32_t>(v[5]) / 2;
  return true;
}

}  // namespace kry
