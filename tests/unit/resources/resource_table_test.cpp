// resource_table_test.cpp - the embedded resource table: lookups, bitmap formats and header
// fields, the window shape against the embedded skin. Unit tests; no display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/unit/resources/region_check.h"
#include "platform/dib_image.h"
#include "platform/region_data.h"
#include "platform/little_endian.h"
#include "tools/region/region_maker.h"

namespace {

struct BitmapCase {
    int      id;
    uint32_t size, width, height, imageSize, stride;
    const char* file;
};
const BitmapCase kBitmaps[] = {
    {101, 462520, 546, 282, 462480, 1640, "skin.bmp"},
    {104, 462520, 546, 282, 462480, 1640, "mask.bmp"},
    {105, 3112, 32, 32, 3072, 96, "glow.bmp"},
};

DibImage LoadEmbedded(int id) {
    uint32_t size = 0;
    const unsigned char* p = FindEmbeddedResource(id, RESOURCE_BITMAP, &size);
    DibImage image{};
    const char* why = nullptr;
    EXPECT_NE(p, nullptr) << id;
    if (p) {
        EXPECT_TRUE(ReadDib(p, size, &image, &why)) << id << ": " << (why ? why : "");
    }
    return image;
}

}  // namespace

TEST(ResourceTable, BitmapsHaveTheWindowsResourceLayout) {
    for (const BitmapCase& c : kBitmaps) {
        uint32_t size = 0;
        const unsigned char* p = FindEmbeddedResource(c.id, "BITMAP", &size);
        ASSERT_NE(p, nullptr) << c.id;
        EXPECT_EQ(size, c.size) << c.id;
        EXPECT_NE(p[0], 'B') << c.id << " still has its file header";
        EXPECT_EQ(ReadLe32(p + 0), 40u);                // info header size
        EXPECT_EQ(ReadLe32(p + 4), c.width);
        EXPECT_EQ(ReadLe32(p + 8), c.height);           // positive: rows bottom-up
        EXPECT_EQ(ReadLe16(p + 12), 1u);                // planes
        EXPECT_EQ(ReadLe16(p + 14), 24u);               // bits per pixel
        EXPECT_EQ(ReadLe32(p + 16), 0u);                // no compression
        EXPECT_EQ(ReadLe32(p + 20), c.imageSize);
        EXPECT_EQ(ReadLe32(p + 24), 2834u);             // pixels per metre, both ways
        EXPECT_EQ(ReadLe32(p + 28), 2834u);
        EXPECT_EQ(ReadLe32(p + 32), 0u);                // no colour table
        EXPECT_EQ(ReadLe32(p + 36), 0u);
        // Row padding: every row is padded to a multiple of 4 bytes with zeros.
        uint32_t pad = c.stride - c.width * 3;
        for (uint32_t row = 0; row < c.height; ++row)
            for (uint32_t i = 0; i < pad; ++i)
                ASSERT_EQ(p[40 + row * c.stride + c.width * 3 + i], 0) << c.id << " row " << row;
        // The embedded bytes are the committed bitmap minus its 14-byte file header.
        std::ifstream in(std::string(KRY_SOURCE_DIR) + "/resources/art/" + c.file, std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(file.size(), size_t(c.size) + 14) << c.file;
        EXPECT_EQ(std::memcmp(file.data() + 14, p, c.size), 0) << c.file;
    }
}

TEST(ResourceTable, LookupByIdAndTypeName) {
    uint32_t size = 123;
    EXPECT_NE(FindEmbeddedResource(103, "RGN", &size), nullptr);
    EXPECT_GT(size, 32u);
    EXPECT_NE(FindEmbeddedResource(103, "rgn", &size), nullptr) << "type names ignore case";
    size = 123;
    EXPECT_EQ(FindEmbeddedResource(103, "BITMAP", &size), nullptr);
    EXPECT_EQ(size, 0u);
    size = 123;
    EXPECT_EQ(FindEmbeddedResource(102, "BITMAP", &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(FindEmbeddedResource(101, "RGNX", &size), nullptr);
    EXPECT_EQ(FindEmbeddedResource(101, nullptr, &size), nullptr);
    EXPECT_NE(FindEmbeddedResource(101, "BITMAP", nullptr), nullptr) << "size pointer is optional";
}

TEST(ResourceTable, WindowShapeMatchesTheSkin) {
    uint32_t size = 0;
    const unsigned char* rgn = FindEmbeddedResource(103, "RGN", &size);
    ASSERT_NE(rgn, nullptr);
    std::vector<CheckedRect> rects;
    ASSERT_EQ(CheckRegionLayout(rgn, size, &rects), "");
    // The platform's own check, which both window layers apply before shaping, takes it whole.
    RegionData region;
    const char* why = nullptr;
    EXPECT_TRUE(ReadRegionData(rgn, size, &region, &why)) << why;
    EXPECT_EQ(region.count, rects.size());
    EXPECT_EQ(region.bytes, size);
    DibImage skin = LoadEmbedded(101);
    ASSERT_EQ(skin.width, 546);
    EXPECT_EQ(CheckRegionCoversImage(rects, skin), "");
    // The visible window lies within x 26..541 and y 14..274 and reaches all four limits.
    EXPECT_EQ(int32_t(ReadLe32(rgn + 16)), 26);
    EXPECT_EQ(int32_t(ReadLe32(rgn + 20)), 14);
    EXPECT_EQ(int32_t(ReadLe32(rgn + 24)), 542);
    EXPECT_EQ(int32_t(ReadLe32(rgn + 28)), 275);
    // A click at (10, 10) must fall outside the shape.
    for (const CheckedRect& r : rects)
        EXPECT_FALSE(r.left <= 10 && 10 < r.right && r.top <= 10 && 10 < r.bottom);
}

TEST(ResourceTable, SkinFitsTheScene) {
    DibImage skin = LoadEmbedded(101);
    ASSERT_EQ(skin.width, 546);
    // Outside the face, the key colour itself.
    const int corners[][2] = {{0, 0}, {545, 0}, {0, 281}, {545, 281}, {10, 10}, {543, 276}};
    for (auto& c : corners) {
        DibColour k = DibPixel(skin, c[0], c[1]);
        EXPECT_TRUE(k.r == KEY_RED && k.g == KEY_GREEN && k.b == KEY_BLUE) << c[0] << "," << c[1];
    }
    // Where the scene prints white text over the skin, the skin stays dark: the slot behind the
    // scroll band everywhere, the log panel, the directory prompt, the button plates and the tray
    // of the small buttons on average.
    struct Area { const char* what; int x0, y0, x1, y1, maxMean, maxPixel; };
    const Area areas[] = {
        {"scroll slot", 30, 60, 322, 72, 30, 60},
        {"log panel", 46, 98, 250, 214, 40, 255},
        {"directory prompt", 44, 99, 186, 111, 40, 255},
        {"[INSTALL] plate", 300, 98, 395, 113, 90, 255},
        {"[MAKEDIR] plate", 305, 116, 388, 131, 90, 255},
        {"small-button tray", 342, 62, 453, 75, 40, 255},
    };
    for (const Area& a : areas) {
        long sum = 0, n = 0;
        int brightest = 0;
        for (int y = a.y0; y < a.y1; ++y)
            for (int x = a.x0; x < a.x1; ++x) {
                DibColour p = DibPixel(skin, x, y);
                int grey = (p.r + p.g + p.b) / 3;
                sum += grey;
                ++n;
                brightest = std::max(brightest, grey);
            }
        EXPECT_LE(sum / n, a.maxMean) << a.what;
        EXPECT_LE(brightest, a.maxPixel) << a.what;
    }
}

TEST(ResourceTable, MaskIsOneWhiteBand) {
    DibImage mask = LoadEmbedded(104);
    ASSERT_EQ(mask.width, 546);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            DibColour p = DibPixel(mask, x, y);
            bool band = x >= 30 && x <= 321 && y >= 60 && y <= 71;
            uint8_t v = band ? 255 : 0;
            ASSERT_TRUE(p.r == v && p.g == v && p.b == v) << x << "," << y;
        }
}

TEST(ResourceTable, GlowIsASoftGreyDisc) {
    DibImage glow = LoadEmbedded(105);
    ASSERT_EQ(glow.width, 32);
    int centre = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            DibColour p = DibPixel(glow, x, y);
            ASSERT_TRUE(p.r == p.g && p.g == p.b) << "grey at " << x << "," << y;
            if (x == 0 || y == 0 || x == 31 || y == 31) {
                ASSERT_EQ(p.r, 0) << "black rim at " << x << "," << y;
            }
            if (x >= 15 && x <= 16 && y >= 15 && y <= 16) centre += p.r;
        }
    EXPECT_GT(centre, 4 * 230);
    // Brightness falls off from the centre outward along a row.
    for (int x = 16; x < 31; ++x) EXPECT_GE(DibPixel(glow, x, 16).r, DibPixel(glow, x + 1, 16).r) << x;
}

TEST(ResourceTable, ModuleIsAnXmFile) {
    uint32_t size = 0;
    const unsigned char* p = FindEmbeddedResource(106, "RAW", &size);
    if (!p) GTEST_SKIP() << "no XM module in resources/ yet";
    ASSERT_GT(size, 60u);
    EXPECT_EQ(std::memcmp(p, "Extended Module: ", 17), 0);
}
