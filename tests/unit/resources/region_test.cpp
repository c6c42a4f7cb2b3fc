// region_test.cpp - the region maker: key classification, bands and the region-data layout, on
// small bitmaps of our own and on the committed skin. Unit tests; no display.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scene/art_view.h"
#include "tests/unit/resources/region_check.h"
#include "platform/dib_image.h"
#include "platform/region_data.h"
#include "platform/little_endian.h"
#include "tools/region/region_maker.h"

namespace {

void Put32(std::vector<uint8_t>* v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) (*v)[at + i] = uint8_t(x >> (8 * i));
}

// A 24-bit bitmap from a character map: '.' key colour, ',' a light-blue shade of it, '#' dark
// face colour, 'b' key with blue 239, 'r' key with red 49 (both just outside the key box).
std::vector<uint8_t> MakeBitmap(const std::vector<std::string>& rows, bool fileHeader, bool topDown = false) {
    int w = int(rows[0].size()), h = int(rows.size());
    uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u;
    size_t head = fileHeader ? 14 : 0;
    std::vector<uint8_t> v(head + 40 + stride * h, 0);
    if (fileHeader) {
        v[0] = 'B';
        v[1] = 'M';
        Put32(&v, 2, uint32_t(v.size()));
        Put32(&v, 10, 54);
    }
    uint8_t* info = v.data() + head;
    std::vector<uint8_t> tmp(40, 0);
    Put32(&tmp, 0, 40);
    Put32(&tmp, 4, uint32_t(w));
    Put32(&tmp, 8, uint32_t(topDown ? -h : h));
    tmp[12] = 1;
    tmp[14] = 24;
    Put32(&tmp, 20, stride * h);
    Put32(&tmp, 24, 2834);
    Put32(&tmp, 28, 2834);
    std::memcpy(info, tmp.data(), 40);
    for (int y = 0; y < h; ++y) {
        int stored = topDown ? y : h - 1 - y;
        uint8_t* row = info + 40 + size_t(stored) * stride;
        for (int x = 0; x < w; ++x) {
            uint8_t r = 0, g = 115, b = 255;
            switch (rows[y][x]) {
                case ',': r = 30; g = 140; b = 250; break;
                case '#': r = 20; g = 20;  b = 40;  break;
                case 'b': b = 239; break;
                case 'r': r = 49;  break;
                default: break;
            }
            row[x * 3] = b;
            row[x * 3 + 1] = g;
            row[x * 3 + 2] = r;
        }
    }
    return v;
}

const std::vector<std::string> kSmallSkin = {
    "........",
    ".##.,#..",
    ".##.,#..",
    "..b#r...",
    "........",
    "#......#",
};

std::vector<RegionRect> ParseRects(const std::vector<uint8_t>& blob) {
    std::vector<RegionRect> out;
    for (size_t o = 32; o + 16 <= blob.size(); o += 16)
        out.push_back(RegionRect{int32_t(ReadLe32(&blob[o])), int32_t(ReadLe32(&blob[o + 4])),
                                 int32_t(ReadLe32(&blob[o + 8])), int32_t(ReadLe32(&blob[o + 12]))});
    return out;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(RegionMaker, KeyShadeBoundaries) {
    struct Case { uint8_t r, g, b; bool key; };
    const Case cases[] = {
        {0, 115, 255, true},   {48, 115, 240, true}, {49, 115, 255, false}, {0, 115, 239, false},
        {0, 67, 255, true},    {0, 66, 255, false},  {0, 163, 255, true},   {0, 164, 255, false},
        {30, 140, 250, true},  {255, 255, 255, false}, {0, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsKeyShade(c.r, c.g, c.b), c.key) << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

TEST(RegionMaker, SmallBitmapGivesExactBands) {
    // The same picture as a file with header, as a bare bitmap and stored top-down.
    for (int form = 0; form < 3; ++form) {
        std::vector<uint8_t> bmp = MakeBitmap(kSmallSkin, form == 0, form == 2);
        DibImage image;
        const char* why = nullptr;
        ASSERT_TRUE(ReadDib(bmp.data(), bmp.size(), &image, &why)) << why;
        std::vector<uint8_t> blob = EncodeRegionBlob(MakeRegionRects(image));

        const int32_t expected[][4] = {
            {1, 1, 3, 3}, {5, 1, 6, 3},   // rows 1 and 2 are identical: one band
            {2, 3, 5, 4},                 // near-key colours count as opaque
            {0, 5, 1, 6}, {7, 5, 8, 6},   // row 4 is empty and makes no band
        };
        std::vector<RegionRect> rects = ParseRects(blob);
        ASSERT_EQ(rects.size(), 5u) << "form " << form;
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].left, expected[i][0]) << i;
            EXPECT_EQ(rects[i].top, expected[i][1]) << i;
            EXPECT_EQ(rects[i].right, expected[i][2]) << i;
            EXPECT_EQ(rects[i].bottom, expected[i][3]) << i;
        }
        ASSERT_EQ(blob.size(), 32u + 5 * 16);
        EXPECT_EQ(ReadLe32(&blob[0]), 32u);
        EXPECT_EQ(ReadLe32(&blob[4]), 1u);
        EXPECT_EQ(ReadLe32(&blob[8]), 5u);
        EXPECT_EQ(ReadLe32(&blob[12]), 80u);
        EXPECT_EQ(int32_t(ReadLe32(&blob[16])), 0);
        EXPECT_EQ(int32_t(ReadLe32(&blob[20])), 1);
        EXPECT_EQ(int32_t(ReadLe32(&blob[24])), 8);
        EXPECT_EQ(int32_t(ReadLe32(&blob[28])), 6);

        std::vector<CheckedRect> checked;
        EXPECT_EQ(CheckRegionLayout(blob.data(), blob.size(), &checked), "");
        EXPECT_EQ(CheckRegionCoversImage(checked, image), "");
    }
}

TEST(RegionMaker, EdgeCasesOfTheImage) {
    struct Case { std::vector<std::string> rows; size_t rects; };
    const Case cases[] = {
        {{"....", "...."}, 0},                 // all key: empty region, zero bounds
        {{"####", "####", "####"}, 1},         // all opaque: one rectangle
        {{"#.#.#", "#.#.#"}, 3},               // runs at both image edges
        {{"#", ".", "#"}, 2},                  // identical rows apart are separate bands
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bmp = MakeBitmap(c.rows, false);
        DibImage image;
        ASSERT_TRUE(ReadDib(bmp.data(), bmp.size(), &image, nullptr));
        std::vector<uint8_t> blob = EncodeRegionBlob(MakeRegionRects(image));
        std::vector<CheckedRect> rects;
        EXPECT_EQ(CheckRegionLayout(blob.data(), blob.size(), &rects), "") << c.rows[0];
        EXPECT_EQ(rects.size(), c.rects) << c.rows[0];
        EXPECT_EQ(CheckRegionCoversImage(rects, image), "") << c.rows[0];
    }
}

TEST(RegionMaker, ChecksCatchBrokenLayouts) {
    // The checker itself must notice a broken list, or the tests above prove nothing.
    std::vector<uint8_t> bmp = MakeBitmap(kSmallSkin, false);
    DibImage image;
    ASSERT_TRUE(ReadDib(bmp.data(), bmp.size(), &image, nullptr));
    const std::vector<uint8_t> good = EncodeRegionBlob(MakeRegionRects(image));
    struct Break { size_t at; uint32_t value; };
    const Break breaks[] = {
        {0, 40},            // header size
        {4, 2},             // type
        {12, 64},           // list size
        {24, 9},            // bounding right
        {32 + 16 + 0, 0},   // second rectangle overlaps the first in its band
        {32 + 16 + 12, 2},  // second rectangle ends its band earlier
        {32 + 32 + 4, 2},   // third band starts inside the first
    };
    for (const Break& b : breaks) {
        std::vector<uint8_t> bad = good;
        Put32(&bad, b.at, b.value);
        std::vector<CheckedRect> rects;
        std::string layout = CheckRegionLayout(bad.data(), bad.size(), &rects);
        std::string cover = layout.empty() ? CheckRegionCoversImage(rects, image) : "";
        EXPECT_TRUE(!layout.empty() || !cover.empty()) << "break at " << b.at;
    }
    std::vector<CheckedRect> rects;
    EXPECT_NE(CheckRegionLayout(good.data(), good.size() - 1, &rects), "");
}

TEST(DibReader, RefusesMalformedBitmaps) {
    const std::vector<uint8_t> good = MakeBitmap(kSmallSkin, true);
    struct Break { size_t at; uint32_t value; int width; const char* what; };
    const Break breaks[] = {
        {2, 10, 4, "file size"},         {10, 60, 4, "pixel offset"},   {14, 12, 4, "info size"},
        {26, 2, 2, "planes"},            {28, 32, 2, "bits per pixel"}, {30, 1, 4, "compression"},
        {34, 7, 4, "image size"},        {46, 2, 4, "colours used"},    {18, 0, 4, "zero width"},
        {22, 0, 4, "zero height"},       {22, 7, 4, "height vs data"},  {18, 0x80000000u, 4, "huge width"},
    };
    for (const Break& b : breaks) {
        std::vector<uint8_t> bad = good;
        if (b.width == 4) Put32(&bad, b.at, b.value);
        else { bad[b.at] = uint8_t(b.value); bad[b.at + 1] = uint8_t(b.value >> 8); }
        DibImage image;
        const char* why = nullptr;
        EXPECT_FALSE(ReadDib(bad.data(), bad.size(), &image, &why)) << b.what;
        EXPECT_NE(why, nullptr) << b.what;
    }
    DibImage image;
    for (size_t cut : {size_t(0), size_t(1), size_t(13), size_t(53), good.size() - 1})
        EXPECT_FALSE(ReadDib(good.data(), cut, &image, nullptr)) << "cut at " << cut;
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    Put32(&longer, 2, uint32_t(longer.size()));
    EXPECT_FALSE(ReadDib(longer.data(), longer.size(), &image, nullptr)) << "trailing byte";
}

TEST(RegionMaker, CommittedSkinHasAValidShape) {
    std::vector<uint8_t> bmp = ReadFile(std::string(KRY_SOURCE_DIR) + "/resources/art/skin.bmp");
    ASSERT_FALSE(bmp.empty()) << "resources/art/skin.bmp is missing";
    DibImage image;
    const char* why = nullptr;
    ASSERT_TRUE(ReadDib(bmp.data(), bmp.size(), &image, &why)) << why;
    std::vector<uint8_t> blob = EncodeRegionBlob(MakeRegionRects(image));
    std::vector<CheckedRect> rects;
    ASSERT_EQ(CheckRegionLayout(blob.data(), blob.size(), &rects), "");
    EXPECT_EQ(CheckRegionCoversImage(rects, image), "");
    RegionData region;
    EXPECT_TRUE(ReadRegionData(blob.data(), blob.size(), &region, &why)) << why;
    EXPECT_EQ(region.count, rects.size());
    // The face spans x 26..541 and y 14..274 exactly.
    EXPECT_EQ(int32_t(ReadLe32(&blob[16])), 26);
    EXPECT_EQ(int32_t(ReadLe32(&blob[20])), 14);
    EXPECT_EQ(int32_t(ReadLe32(&blob[24])), 542);
    EXPECT_EQ(int32_t(ReadLe32(&blob[28])), 275);
}

// The frame blackens the skin's key colour for windows without the shape; it must be exactly what
// the region maker cuts away, or a seam (or a hole) would show in full screen.
TEST(RegionMaker, TheFramesKeyColourIsTheShapesKeyColour) {
    int differ = 0;
    for (int r = 0; r < 256; r += 1)
        for (int g = 0; g < 256; g += 3)
            for (int b = 200; b < 256; b += 1)
                if (IsShapeKeyColour((uint8_t)r, (uint8_t)g, (uint8_t)b) != IsKeyShade((uint8_t)r, (uint8_t)g, (uint8_t)b))
                    differ++;
    EXPECT_EQ(differ, 0);
}
