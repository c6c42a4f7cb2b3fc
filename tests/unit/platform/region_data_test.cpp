// The one check of window-shape region data, on hostile data: whatever it passes both systems'
// region builders can take without reading past the data or wrapping a coordinate.
#include "platform/region_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

void Put32(std::vector<unsigned char>* v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; i++) (*v)[at + i] = (unsigned char)(x >> (8 * i));
}

// Region data of the rectangles (left, top, right, bottom each), list size and bounds filled in.
std::vector<unsigned char> Region(const std::vector<RegionRect>& rects)
{
    std::vector<unsigned char> v(32 + 16 * rects.size(), 0);
    Put32(&v, 0, 32);
    Put32(&v, 4, 1);
    Put32(&v, 8, (uint32_t)rects.size());
    Put32(&v, 12, (uint32_t)(16 * rects.size()));
    for (size_t i = 0; i < rects.size(); i++) {
        Put32(&v, 32 + 16 * i, (uint32_t)rects[i].left);
        Put32(&v, 36 + 16 * i, (uint32_t)rects[i].top);
        Put32(&v, 40 + 16 * i, (uint32_t)rects[i].right);
        Put32(&v, 44 + 16 * i, (uint32_t)rects[i].bottom);
    }
    return v;
}

const std::vector<RegionRect> TwoBands = {{26, 14, 100, 16}, {20, 16, 542, 275}};

TEST(RegionData, ReadsSoundDataInPlace)
{
    std::vector<unsigned char> good = Region(TwoBands);
    RegionData region;
    const char* why = "unset";
    ASSERT_TRUE(ReadRegionData(good.data(), good.size(), &region, &why));
    EXPECT_EQ(why, nullptr);
    EXPECT_EQ(region.count, 2u);
    EXPECT_EQ(region.bytes, 64u);
    EXPECT_EQ(region.rects, good.data() + 32);
    RegionRect second = RegionDataRect(region, 1);
    EXPECT_EQ(second.left, 20);
    EXPECT_EQ(second.bottom, 275);

    // A list size of 0 (the system fills it in), bytes after the list, the extreme coordinates
    // and a rectangle left of and above the window are all fine.
    std::vector<unsigned char> loose = Region({{-32768, -32768, 32767, 32767}, {-5, -5, -1, -1}});
    Put32(&loose, 12, 0);
    loose.resize(loose.size() + 7, 0xEE);
    ASSERT_TRUE(ReadRegionData(loose.data(), loose.size(), &region, nullptr));
    EXPECT_EQ(region.bytes, 64u) << "what follows the list is not part of it";
}

TEST(RegionData, RefusesHostileData)
{
    const std::vector<unsigned char> good = Region(TwoBands);
    struct Field {
        size_t at;        // byte offset of a 32-bit field to overwrite
        uint32_t value;
    };
    struct Case {
        const char* what;
        std::vector<Field> fields;
        size_t size;      // bytes handed over
    };
    const size_t all = good.size();
    const Case cases[] = {
        {"empty", {}, 0},
        {"header cut short", {}, 31},
        {"header size 40", {{0, 40}}, all},
        {"header size 0", {{0, 0}}, all},
        {"type 2 (not rectangles)", {{4, 2}}, all},
        {"count 0 (an invisible window)", {{8, 0}}, all},
        {"count 0 with a list size of 0", {{8, 0}, {12, 0}}, all},
        {"count one more than the data holds", {{8, 3}}, all},
        {"count whose 16 x count wraps 32 bits", {{8, 0x10000002u}}, all},
        {"...and a list size that the wrapped product matches", {{8, 0x10000002u}, {12, 32}}, all},
        {"count of all ones", {{8, 0xFFFFFFFFu}}, all},
        {"list size off by one rectangle", {{12, 16}}, all},
        {"last rectangle cut by a byte", {}, all - 1},
        {"empty rectangle (left = right)", {{32 + 8, 26}}, all},
        {"inverted rectangle (bottom above top)", {{32 + 16 + 12, 10}}, all},
        {"left below -32768", {{32 + 16, (uint32_t)-32769}}, all},
        {"top below -32768", {{32 + 16 + 4, (uint32_t)-32769}}, all},
        {"right beyond 32767", {{32 + 16 + 8, 32768}}, all},
        {"bottom beyond 32767", {{32 + 16 + 12, 32768}}, all},
        {"right at INT32_MIN (inverted, not wrapped)", {{32 + 8, 0x80000000u}}, all},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bad = good;
        for (const Field& f : c.fields) Put32(&bad, f.at, f.value);
        RegionData region;
        region.count = 99;
        const char* why = nullptr;
        EXPECT_FALSE(ReadRegionData(bad.data(), c.size, &region, &why)) << c.what;
        EXPECT_NE(why, nullptr) << c.what;
        EXPECT_EQ(region.count, 0u) << c.what << ": a refused region is zeroed";
    }
    const char* why = nullptr;
    EXPECT_FALSE(ReadRegionData(nullptr, 64, nullptr, &why));
    EXPECT_NE(why, nullptr);
}

}  // namespace
