// region_maker.h - computes the window-shape region data from the skin bitmap.
//
// The scene window is cut to the opaque part of its skin. The skin paints everything outside that
// part in the key colour (red 0, green 115, blue 255) or in a light-blue shade of it, where the
// artwork's anti-aliased edge fades into the key. This module classifies every pixel, collects the
// opaque runs of each row, merges identical consecutive rows into bands and writes the result in
// the Windows region-data layout (RGNDATA):
//
//   offset 0   u32 header size = 32        offset 12  u32 rectangle list size = 16 x count
//   offset 4   u32 type = 1 (rectangles)   offset 16  i32 x4 bounding rectangle left, top, right, bottom
//   offset 8   u32 rectangle count         offset 32  count x (i32 left, top, right, bottom)
//
// Right and bottom are exclusive. Rectangles are in banded form: sorted by top, then by left; the
// rectangles of one band share top and bottom; no two overlap; two neighbouring bands never carry
// the same runs (they would have been one band). An image without opaque pixels gives count 0 and
// an all-zero bounding rectangle. Build time only; any thread; results are returned in vectors.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dib_image.h"
#include "platform/region_data.h"   // RegionRect: pixels from the top-left; right, bottom exclusive

// The key colour and the shades of it that count as outside the window. A shade is a colour with
// blue at least 240 whose red is at most 48 and whose green is within 48 of 115: the key, lightened
// or darkened only a little. The skin generator keeps every colour of its face out of this box.
enum {
    KEY_RED       = 0,
    KEY_GREEN     = 115,
    KEY_BLUE      = 255,
    KEY_MIN_BLUE  = 240,
    KEY_TOLERANCE = 48,
};
bool IsKeyShade(uint8_t r, uint8_t g, uint8_t b);

// Rectangles of the opaque part of the image, in banded form.
std::vector<RegionRect> MakeRegionRects(const DibImage& image);

// The region-data record for the rectangles (which must be in banded form).
std::vector<uint8_t> EncodeRegionBlob(const std::vector<RegionRect>& rects);
