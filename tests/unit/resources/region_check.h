// region_check.h - independent checks of window-shape region data against its skin bitmap.
//
// Shared by the region-maker and resource-table tests. Test code; any thread; allocates only
// local vectors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dib_image.h"

struct CheckedRect {
    int32_t left, top, right, bottom;
};

// Parses region data and checks every layout rule: 32-byte header, type 1, count and list size
// consistent with the data size, bounding rectangle equal to the rectangles' bounds, non-empty
// rectangles, banded form (sorted by top then left, one bottom per band, bands not overlapping),
// rectangles of a band neither overlapping nor touching. Returns "" or the first broken rule.
std::string CheckRegionLayout(const uint8_t* data, size_t size, std::vector<CheckedRect>* rects);

// Checks that the union of the rectangles is exactly the pixels of the image that are not the
// key colour or a light-blue shade of it, that no pixel inside is exactly the key colour, and that
// every pixel outside has blue at least 240. Returns "" or the first pixel that breaks a rule.
std::string CheckRegionCoversImage(const std::vector<CheckedRect>& rects, const DibImage& image);
