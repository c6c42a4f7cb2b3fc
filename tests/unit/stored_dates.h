// stored_dates.h - a small release whose entries carry distinct stored dates (a folder, a file in
// it, and files that continue a solid stream), packed with rarpack, and the check that a tree
// extracted from it carries those dates: each equal to the stored MS-DOS time read as local time.
// Shared by the install run's and rarx's tests.
#pragma once

#include "install/rar/rar.h"
#include "tools/rarpack/rarpack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace stored_dates {

struct DatedEntry {
    const char* name;  // "/" between parts
    bool directory;
    const char* text;
    uint32_t dosTime;
};

// Times far apart and far from now, on odd minutes and even seconds, so no two could be mistaken
// for each other or for the time of the extraction.
inline const std::vector<DatedEntry>& Entries()
{
    static const std::vector<DatedEntry> entries = {
        {"art", true, "",
         (19u << 25) | (3u << 21) | (14u << 16) | (9u << 11) | (26u << 5) | 27u},  // 1999-03-14 09:26:54
        {"art/logo.txt", false, "the logo, stored in a folder\r\n",
         (25u << 25) | (7u << 21) | (4u << 16) | (13u << 11) | (1u << 5) | 1u},  // 2005-07-04 13:01:02
        {"first.txt", false, "the first member of the solid stream\r\n",
         (30u << 25) | (11u << 21) | (30u << 16) | (23u << 11) | (59u << 5) | 29u},  // 2010-11-30 23:59:58
        {"second.txt", false, "the second member, unpacked only after the first\r\n",
         (2u << 25) | (1u << 21) | (2u << 16) | (3u << 11) | (4u << 5) | 3u},  // 1982-01-02 03:04:06
    };
    return entries;
}

// Packs Entries() (solid, compressed) into archive; false and the reason on failure.
inline bool PackDated(const std::string& archive, std::string* error)
{
    std::vector<kry::PackItem> items;
    for (const DatedEntry& e : Entries()) {
        kry::PackItem item;
        item.name = e.name;
        item.isDirectory = e.directory;
        item.data = (const uint8_t*)e.text;
        item.size = std::char_traits<char>::length(e.text);
        item.dosTime = e.dosTime;
        items.push_back(item);
    }
    kry::PackOptions options;
    options.level = 3;
    options.solid = true;
    options.storeFallback = false;
    return kry::WriteArchive(archive, items, options, nullptr, error);
}

// The modification time of path in seconds since 1970 (UTC).
inline int64_t ModifiedAt(const std::filesystem::path& path)
{
    std::error_code ec;
    auto t = std::filesystem::last_write_time(path, ec);
    if (ec) return -1;
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(t).time_since_epoch())
        .count();
}

// Every entry of Entries() under root carries its stored date (the DOS grain is 2 seconds; the
// extraction itself must change nothing of it).
inline void ExpectStoredDates(const std::filesystem::path& root)
{
    for (const DatedEntry& e : Entries()) {
        int64_t expected = 0;
        ASSERT_TRUE(DosTimeToUnix(e.dosTime, &expected)) << e.name;
        std::filesystem::path path = root / std::filesystem::path(std::string(e.name));
        int64_t got = ModifiedAt(path);
        EXPECT_TRUE(got >= expected && got < expected + 2)
            << e.name << ": modified at " << got << ", the archive stores " << expected << " (difference "
            << got - expected << " s)";
    }
}

}  // namespace stored_dates
