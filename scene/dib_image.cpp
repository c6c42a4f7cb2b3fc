// dib_image.cpp - validation of an embedded 24-bit device-independent bitmap.
//
// The bytes come from the build's own resource table, but are checked like any file input: the
// header's sizes, the colour-table count and the row data must all fit inside the given size
// before a pointer is handed out.
//
// Any thread. No allocation.
#include "scene/dib_image.h"

#include <cstring>

static uint32_t ReadU32(const unsigned char* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static uint16_t ReadU16(const unsigned char* p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

static bool Fail(DibImage* image, const char** why, const char* reason)
{
    std::memset(image, 0, sizeof(*image));
    if (why)
        *why = reason;
    return false;
}

bool ParseDib(const unsigned char* bytes, uint32_t size, DibImage* image, const char** why)
{
    std::memset(image, 0, sizeof(*image));
    if (!bytes || size < 40)                     return Fail(image, why, "shorter than a bitmap header");
    uint32_t headerSize  = ReadU32(bytes + 0);
    int32_t  width       = (int32_t)ReadU32(bytes + 4);
    int32_t  height      = (int32_t)ReadU32(bytes + 8);
    uint16_t planes      = ReadU16(bytes + 12);
    uint16_t bitCount    = ReadU16(bytes + 14);
    uint32_t compression = ReadU32(bytes + 16);
    uint32_t coloursUsed = ReadU32(bytes + 32);
    if (headerSize < 40 || headerSize > size)    return Fail(image, why, "bad header size");
    if (planes != 1)                             return Fail(image, why, "plane count is not 1");
    if (bitCount != 24)                          return Fail(image, why, "not 24 bits per pixel");
    if (compression != 0)                        return Fail(image, why, "compressed bitmap");
    if (width < 1 || width > DIB_MAX_SIDE)       return Fail(image, why, "bad width");
    if (height == 0 || height < -DIB_MAX_SIDE || height > DIB_MAX_SIDE)
                                                 return Fail(image, why, "bad height");
    if (coloursUsed > 256)                       return Fail(image, why, "colour table too long");

    uint64_t rowBytes   = ((uint64_t)width * 3 + 3) & ~(uint64_t)3;
    uint64_t rows       = height < 0 ? (uint64_t)-(int64_t)height : (uint64_t)height;
    uint64_t dataOffset = (uint64_t)headerSize + (uint64_t)coloursUsed * 4;
    if (dataOffset + rowBytes * rows > size)     return Fail(image, why, "rows run past the end");

    image->width    = width;
    image->height   = (int)rows;
    image->rowBytes = (int)rowBytes;
    image->bottomUp = height > 0;
    image->pixels   = bytes + dataOffset;
    if (why)
        *why = nullptr;
    return true;
}
