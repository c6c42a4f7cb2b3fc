// region_maker.cpp - opaque runs, bands and the region-data record (see region_maker.h).
//
// Build time only; any thread. Allocates the run lists and the output vectors; keeps no state.
#include "tools/region/region_maker.h"

#include <algorithm>

bool IsKeyShade(uint8_t r, uint8_t g, uint8_t b) {
    int dg = int(g) - KEY_GREEN;
    return b >= KEY_MIN_BLUE && r <= KEY_RED + KEY_TOLERANCE && dg >= -KEY_TOLERANCE && dg <= KEY_TOLERANCE;
}

// Opaque runs of one row as (left, right exclusive) pairs, left to right.
static void RowRuns(const DibImage& image, int y, std::vector<int32_t>* runs) {
    runs->clear();
    int x = 0;
    while (x < image.width) {
        while (x < image.width) {
            DibColour c = DibPixel(image, x, y);
            if (!IsKeyShade(c.r, c.g, c.b)) break;
            ++x;
        }
        if (x == image.width) break;
        int left = x;
        while (x < image.width) {
            DibColour c = DibPixel(image, x, y);
            if (IsKeyShade(c.r, c.g, c.b)) break;
            ++x;
        }
        runs->push_back(left);
        runs->push_back(x);
    }
}

std::vector<RegionRect> MakeRegionRects(const DibImage& image) {
    std::vector<RegionRect> rects;
    std::vector<int32_t> bandRuns, rowRuns;
    int bandTop = 0;
    // A band grows while the next row has exactly the same runs; an empty row closes it and
    // contributes nothing, which keeps bands with no rectangles out of the list.
    for (int y = 0; y <= image.height; ++y) {
        if (y < image.height) RowRuns(image, y, &rowRuns);
        else rowRuns.clear();
        if (y < image.height && y > 0 && rowRuns == bandRuns) continue;
        for (size_t i = 0; i + 1 < bandRuns.size(); i += 2)
            rects.push_back(RegionRect{bandRuns[i], bandTop, bandRuns[i + 1], y});
        bandRuns.swap(rowRuns);
        bandTop = y;
    }
    return rects;
}

static void PutLe32(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
    out->push_back(uint8_t(v >> 16));
    out->push_back(uint8_t(v >> 24));
}

std::vector<uint8_t> EncodeRegionBlob(const std::vector<RegionRect>& rects) {
    RegionRect bounds{0, 0, 0, 0};
    if (!rects.empty()) {
        bounds = rects.front();
        for (const RegionRect& r : rects) {
            bounds.left   = std::min(bounds.left, r.left);
            bounds.top    = std::min(bounds.top, r.top);
            bounds.right  = std::max(bounds.right, r.right);
            bounds.bottom = std::max(bounds.bottom, r.bottom);
        }
    }
    std::vector<uint8_t> out;
    out.reserve(32 + 16 * rects.size());
    PutLe32(&out, 32);
    PutLe32(&out, 1);
    PutLe32(&out, uint32_t(rects.size()));
    PutLe32(&out, uint32_t(16 * rects.size()));
    for (int32_t v : {bounds.left, bounds.top, bounds.right, bounds.bottom}) PutLe32(&out, uint32_t(v));
    for (const RegionRect& r : rects)
        for (int32_t v : {r.left, r.top, r.right, r.bottom}) PutLe32(&out, uint32_t(v));
    return out;
}
