// little_endian.h - the one pair of little-endian field readers for the resource formats
// (device-independent bitmaps, region data): used by the bitmap reader, the platform's region and
// control code, the build-time tools and their tests.
//
// Any thread; pure functions. The caller makes sure the bytes are there.
#pragma once

#include <cstdint>

inline uint16_t ReadLe16(const unsigned char* p) { return (uint16_t)(p[0] | p[1] << 8); }

inline uint32_t ReadLe32(const unsigned char* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
