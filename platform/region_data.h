// region_data.h - the one check of window-shape region data in the Windows RGNDATA layout, before
// a backend hands it to the system (ExtCreateRegion on Windows, XShapeCombineRectangles on X11).
// Neither system checks the count against the data, so nothing reaches them unchecked.
//
// Accepted: a 32-byte header (header size 32, type 1 = rectangles, count, list bytes 0 or
// 16 x count, a bounding rectangle that is not looked at) and at least one rectangle; every
// rectangle left < right and top < bottom, all four edges inside -32768..32767 (what both
// systems' 16-bit window coordinates can take). Bytes after the last rectangle are ignored. A
// count of 0 is refused: it would make the window invisible, never what a shape means.
//
// Any thread. ReadRegionData only points into the caller's bytes; it allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

struct RegionRect {
    int32_t left, top, right, bottom;   // pixels; right and bottom exclusive
};

struct RegionData {
    const unsigned char* rects;   // the first rectangle, inside the caller's bytes (not aligned)
    uint32_t             count;   // rectangles, 1..(size - 32) / 16
    uint32_t             bytes;   // 32 + 16 x count: header and list, without what follows
};

// Checks the region data. False, with *why set to a fixed reason (when why is not null) and
// *region zeroed, when it is not acceptable.
bool ReadRegionData(const unsigned char* data, size_t size, RegionData* region, const char** why);

// Rectangle index (below region.count) of checked region data.
RegionRect RegionDataRect(const RegionData& region, uint32_t index);
