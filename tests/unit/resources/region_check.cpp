// region_check.cpp - independent checks of region data (see region_check.h).
//
// Written apart from the region maker on purpose: it paints the rectangles into a pixel map and
// compares, instead of re-deriving runs and bands the way the maker does.
#include "tests/unit/resources/region_check.h"

#include <algorithm>
#include <cstdio>

#include "platform/little_endian.h"
#include "tools/region/region_maker.h"

// Formats up to three long values into a 200-byte buffer, cutting longer text off. Callers pass
// int coordinates, which convert to long for the %ld slots.
static std::string Say(const char* fmt, long a = 0, long b = 0, long c = 0) {
    char buf[200];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

// Reads a 32-byte header (size, type, count, list size, bounding rectangle), then count 16-byte
// rectangles as left, top, right, bottom. Returns "" when valid, else the first broken rule. rects
// is filled even when a later rule fails.
std::string CheckRegionLayout(const uint8_t* data, size_t size, std::vector<CheckedRect>* rects) {
    rects->clear();
    if (size < 32)                          return "shorter than the header";
    if (ReadLe32(data) != 32)               return "header size is not 32";
    if (ReadLe32(data + 4) != 1)            return "type is not 1";
    uint32_t count = ReadLe32(data + 8);
    // 16ull keeps 16 x count from wrapping in 32 bits.
    if (ReadLe32(data + 12) != 16ull * count) return "list size is not 16 x count";
    // The size must match exactly: count 3 needs 32 + 48 = 80 bytes, and trailing bytes are
    // rejected.
    if (size != 32 + 16ull * count)         return Say("data size %ld is not 32 + 16 x %ld", long(size), long(count));
    auto field = [&](size_t off) { return int32_t(ReadLe32(data + off)); };
    CheckedRect bounds{field(16), field(20), field(24), field(28)};
    for (uint32_t i = 0; i < count; ++i) {
        size_t o = 32 + 16 * size_t(i);
        rects->push_back(CheckedRect{field(o), field(o + 4), field(o + 8), field(o + 12)});
    }
    if (count == 0) {
        // An empty region must have an all-zero bounding rectangle.
        if (bounds.left || bounds.top || bounds.right || bounds.bottom) return "empty region with a bounding rectangle";
        return "";
    }
    // The union starts from the first rectangle, not zero, so it is not stretched to include the
    // origin.
    CheckedRect u = rects->front();
    for (size_t i = 0; i < rects->size(); ++i) {
        const CheckedRect& r = (*rects)[i];
        if (r.left >= r.right || r.top >= r.bottom) return Say("rectangle %ld is empty", long(i));
        u.left = std::min(u.left, r.left);
        u.top = std::min(u.top, r.top);
        u.right = std::max(u.right, r.right);
        u.bottom = std::max(u.bottom, r.bottom);
        if (i == 0) continue;
        const CheckedRect& p = (*rects)[i - 1];
        // An equal top means the same band. Bottoms must match, and rectangles must run left to
        // right with a gap; touching (left equal to the previous right) is rejected too.
        if (r.top == p.top) {
            if (r.bottom != p.bottom) return Say("rectangle %ld: band with two bottoms", long(i));
            if (r.left <= p.right)    return Say("rectangle %ld overlaps or touches its left neighbour", long(i));
        } else {
            // A new band must start at or below the previous band's bottom.
            if (r.top < p.top)        return Say("rectangle %ld is not sorted by top", long(i));
            if (r.top < p.bottom)     return Say("rectangle %ld: bands overlap", long(i));
        }
    }
    if (u.left != bounds.left || u.top != bounds.top || u.right != bounds.right || u.bottom != bounds.bottom)
        return "bounding rectangle differs from the rectangles' bounds";
    return "";
}

std::string CheckRegionCoversImage(const std::vector<CheckedRect>& rects, const DibImage& image) {
    // One byte per pixel marks coverage. Painting each rectangle catches overlaps directly.
    std::vector<uint8_t> inside(size_t(image.width) * image.height, 0);
    for (const CheckedRect& r : rects) {
        // Checked before painting, so indexes never leave the map.
        if (r.left < 0 || r.top < 0 || r.right > image.width || r.bottom > image.height)
            return "rectangle outside the image";
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                if (inside[size_t(y) * image.width + x]) return Say("pixel (%ld, %ld) covered twice", x, y);
                inside[size_t(y) * image.width + x] = 1;
            }
    }
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            DibColour c = DibPixel(image, x, y);
            bool in = inside[size_t(y) * image.width + x] != 0;
            // A pixel must be inside exactly when it is not a key shade.
            bool key = IsKeyShade(c.r, c.g, c.b);
            if (in && key)   return Say("key-shade pixel (%ld, %ld) inside the region", x, y);
            if (!in && !key) return Say("opaque pixel (%ld, %ld) outside the region", x, y);
            // Stricter than the shade test: the exact key colour is never inside, and no outside
            // pixel may have blue below 240.
            if (in && c.r == KEY_RED && c.g == KEY_GREEN && c.b == KEY_BLUE)
                return Say("key-colour pixel (%ld, %ld) inside the region", x, y);
            if (!in && c.b < 240) return Say("pixel (%ld, %ld) outside with blue below 240", x, y);
        }
    return "";
}
