// dib_image.h - reads a 24-bit uncompressed Windows bitmap, with or without its 14-byte file header.
//
// Used by the build-time tools (resource embedding, region maker) and by the resource tests. It
// accepts exactly the layout the installer embeds: a 40-byte info header, 1 plane, 24 bits per
// pixel, no compression, no colour table, rows padded to 4 bytes, bottom-up (positive height) or
// top-down (negative height). Anything else is refused with a reason; nothing is trusted.
// Any thread. ReadDib only points into the caller's buffer; it allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

struct DibImage {
    const uint8_t* info;        // the 40-byte info header inside the caller's buffer
    const uint8_t* pixels;      // first stored row (the bottom row when bottomUp)
    int            width;       // pixels, 1..32767
    int            height;      // pixels, 1..32767 (absolute value of the header's height)
    bool           bottomUp;    // rows stored bottom-up (positive height in the header)
    uint32_t       stride;      // bytes per stored row: 3 x width rounded up to a multiple of 4
    uint32_t       imageSize;   // stride x height
    uint32_t       dibSize;     // 40 + imageSize: the resource form, without file header
    uint32_t       fileHeader;  // 14 when the buffer began with a "BM" file header, else 0
};

struct DibColour {
    uint8_t r, g, b;
};

// Parses the buffer. Returns false and sets *why (a static text) when it is not an acceptable
// bitmap. Trailing bytes after the pixel rows are refused too, so a resource is exactly its size.
bool ReadDib(const uint8_t* data, size_t size, DibImage* image, const char** why);

// The colour of pixel (x, y), with y counted from the top row. x and y must lie inside the image.
DibColour DibPixel(const DibImage& image, int x, int y);

// Little-endian field readers shared by the tools and tests.
uint32_t ReadLe32(const uint8_t* p);
uint16_t ReadLe16(const uint8_t* p);
