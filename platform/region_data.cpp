// region_data.cpp - validation of region data (see region_data.h). The bytes come from the build's
// own resources, but are checked as if they came from anywhere.
//
// Any thread; allocates nothing, keeps no state.
#include "platform/region_data.h"

#include "platform/little_endian.h"

#include <cstring>

// Zeroes *region and sets the reason so that every refusal leaves the same state. It always
// returns false, which lets each check below end with return Fail(...).
static bool Fail(RegionData* region, const char** why, const char* reason)
{
    if (region) std::memset(region, 0, sizeof *region);
    if (why) *why = reason;
    return false;
}

RegionRect RegionDataRect(const RegionData& region, uint32_t index)
{
    // Each rectangle is 16 bytes holding four little-endian 32-bit edges: left, top, right,
    // bottom. Index 2, for example, starts 32 bytes into the list. The caller keeps index below
    // count.
    const unsigned char* r = region.rects + 16 * (size_t)index;
    return RegionRect{(int32_t)ReadLe32(r), (int32_t)ReadLe32(r + 4), (int32_t)ReadLe32(r + 8),
                      (int32_t)ReadLe32(r + 12)};
}

bool ReadRegionData(const unsigned char* data, size_t size, RegionData* region, const char** why)
{
    if (!data || !region)                                  return Fail(region, why, "no data");
    if (size < 32)                                         return Fail(region, why, "header cut short");
    uint32_t headerSize = ReadLe32(data),      type      = ReadLe32(data + 4);
    uint32_t count      = ReadLe32(data + 8),  listBytes = ReadLe32(data + 12);
    if (headerSize != 32)                                  return Fail(region, why, "header is not 32 bytes");
    if (type != 1)                                         return Fail(region, why, "not a list of rectangles");
    if (count == 0)                                        return Fail(region, why, "no rectangles");
    // This bound keeps 32 + 16 x count within 32 bits: count ≤ 268435453 gives 4294967280 at most.
    if (count > (0xFFFFFFFFu - 32) / 16)                   return Fail(region, why, "too many rectangles");
    // size is at least 32 here, so nothing wraps. With size 80, for example, at most 3 rectangles
    // fit.
    if (count > (size - 32) / 16)                          return Fail(region, why, "rectangles cut short");
    if (listBytes != 0 && listBytes != count * 16)         return Fail(region, why, "list size does not match the count");

    // Built aside so that *region is written only once every rectangle has passed.
    RegionData checked;
    checked.rects = data + 32;
    checked.count = count;
    checked.bytes = 32 + 16 * count;                        // fits: count is checked above
    for (uint32_t i = 0; i < count; i++) {
        RegionRect r = RegionDataRect(checked, i);
        // Right and bottom are exclusive, so a 0-pixel width or height is refused.
        if (r.right <= r.left || r.bottom <= r.top)        return Fail(region, why, "empty or inverted rectangle");
        if (r.left < -32768 || r.top < -32768 || r.right > 32767 || r.bottom > 32767)
                                                           return Fail(region, why, "rectangle beyond 16-bit coordinates");
    }
    *region = checked;
    if (why) *why = nullptr;
    return true;
}
