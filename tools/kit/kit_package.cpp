// kit_package.cpp - the two packages a release ships in: a zip (Windows) and a tar.gz (Linux),
// both compressed by zlib's deflate. Every field that could vary between runs is fixed (entry
// times, owners, the gzip header's time and system byte), so one input gives the same bytes on
// every run and on both systems the kit runs on.
//
// Single-threaded tool. Holds one compressed entry in memory at a time besides the caller's files.
#include "tools/kit/kit.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace {

// 2000-01-01 00:00:00 for every entry: the packages say nothing about when they were made.
constexpr uint16_t ZIP_DATE = ((2000 - 1980) << 9) | (1 << 5) | 1;
constexpr uint16_t ZIP_TIME = 0;
constexpr uint32_t TAR_TIME = 946684800u;

void Le16(std::vector<unsigned char>* o, uint32_t v) { o->push_back((unsigned char)v); o->push_back((unsigned char)(v >> 8)); }
void Le32(std::vector<unsigned char>* o, uint32_t v) { Le16(o, v & 0xFFFF); Le16(o, v >> 16); }

// Deflates bytes (raw with gzipWrapper false, else with a fixed gzip header) at the best level.
bool Deflate(const std::vector<unsigned char>& in, bool gzipWrapper, std::vector<unsigned char>* out)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, gzipWrapper ? 31 : -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    gz_header header;
    std::memset(&header, 0, sizeof header);
    header.os = 255;   // "unknown": the same byte whichever system made it
    if (gzipWrapper && deflateSetHeader(&z, &header) != Z_OK) {
        deflateEnd(&z);
        return false;
    }
    out->assign(deflateBound(&z, (uLong)in.size()) + 64, 0);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = (uInt)in.size();
    z.next_out = out->data();
    z.avail_out = (uInt)out->size();
    int rc = deflate(&z, Z_FINISH);
    out->resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END;
}

bool Store(const std::string& path, const std::vector<unsigned char>& bytes, std::string* why)
{
    if (!WriteWholeFile(path, bytes)) {
        *why = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

bool WriteZip(const std::string& path, const std::vector<PackageFile>& files, std::string* why)
{
    std::vector<unsigned char> out, central;
    for (const PackageFile& f : files) {
        if (f.bytes.size() > 0xFFFFFFF0u || out.size() > 0xFFFFFFF0u) {
            *why = "a file is larger than a zip without the 64-bit extension holds (4 GiB)";
            return false;
        }
        const std::string name = f.directory ? f.name + "/" : f.name;
        std::vector<unsigned char> packed;
        uint16_t method = 0;
        if (!f.directory && !f.bytes.empty()) {
            if (!Deflate(f.bytes, false, &packed)) {
                *why = "zlib could not compress " + f.name;
                return false;
            }
            method = 8;
            if (packed.size() >= f.bytes.size()) {
                packed = f.bytes;
                method = 0;
            }
        }
        const uint32_t crc = (uint32_t)crc32(0, f.bytes.data(), (uInt)f.bytes.size());
        const uint32_t at = (uint32_t)out.size();
        Le32(&out, 0x04034B50);
        Le16(&out, 20);                  // version needed: 2.0
        Le16(&out, 0x0800);              // names are UTF-8
        Le16(&out, method);
        Le16(&out, ZIP_TIME);
        Le16(&out, ZIP_DATE);
        Le32(&out, crc);
        Le32(&out, (uint32_t)packed.size());
        Le32(&out, (uint32_t)f.bytes.size());
        Le16(&out, (uint32_t)name.size());
        Le16(&out, 0);
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), packed.begin(), packed.end());

        Le32(&central, 0x02014B50);
        Le16(&central, (3 << 8) | 20);   // made by Unix, so the run bit below is read
        Le16(&central, 20);
        Le16(&central, 0x0800);
        Le16(&central, method);
        Le16(&central, ZIP_TIME);
        Le16(&central, ZIP_DATE);
        Le32(&central, crc);
        Le32(&central, (uint32_t)packed.size());
        Le32(&central, (uint32_t)f.bytes.size());
        Le16(&central, (uint32_t)name.size());
        Le16(&central, 0);
        Le16(&central, 0);
        Le16(&central, 0);
        Le16(&central, 0);
        const uint32_t mode = f.directory ? 040755 : f.executable ? 0100755 : 0100644;
        Le32(&central, mode << 16 | (f.directory ? 0x10 : 0));
        Le32(&central, at);
        central.insert(central.end(), name.begin(), name.end());
    }
    const uint32_t centralAt = (uint32_t)out.size();
    out.insert(out.end(), central.begin(), central.end());
    Le32(&out, 0x06054B50);
    Le16(&out, 0);
    Le16(&out, 0);
    Le16(&out, (uint32_t)files.size());
    Le16(&out, (uint32_t)files.size());
    Le32(&out, (uint32_t)central.size());
    Le32(&out, centralAt);
    Le16(&out, 0);
    return Store(path, out, why);
}

bool WriteTarGz(const std::string& path, const std::vector<PackageFile>& files, std::string* why)
{
    std::vector<unsigned char> tar;
    for (const PackageFile& f : files) {
        const std::string name = f.directory ? f.name + "/" : f.name;
        if (name.size() > 99) {
            *why = "a name is longer than a tar header holds: " + name;
            return false;
        }
        unsigned char h[512] = {};
        std::memcpy(h, name.data(), name.size());
        const unsigned mode = f.directory || f.executable ? 0755 : 0644;
        std::snprintf((char*)h + 100, 8, "%07o", mode);
        std::snprintf((char*)h + 108, 8, "%07o", 0u);
        std::snprintf((char*)h + 116, 8, "%07o", 0u);
        std::snprintf((char*)h + 124, 12, "%011llo", (unsigned long long)(f.directory ? 0 : f.bytes.size()));
        std::snprintf((char*)h + 136, 12, "%011o", TAR_TIME);
        std::memset(h + 148, ' ', 8);
        h[156] = f.directory ? '5' : '0';
        std::memcpy(h + 257, "ustar", 6);
        std::memcpy(h + 263, "00", 2);
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        std::snprintf((char*)h + 148, 8, "%06o", sum);
        h[155] = ' ';
        tar.insert(tar.end(), h, h + 512);
        if (!f.directory) {
            tar.insert(tar.end(), f.bytes.begin(), f.bytes.end());
            tar.resize((tar.size() + 511) / 512 * 512, 0);
        }
    }
    tar.resize(tar.size() + 1024, 0);
    std::vector<unsigned char> gz;
    if (!Deflate(tar, true, &gz)) {
        *why = "zlib could not compress the tarball";
        return false;
    }
    return Store(path, gz, why);
}
