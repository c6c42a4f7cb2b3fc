// dib_image.h - reads the header of an embedded device-independent bitmap (no file header: a
// BITMAPINFOHEADER, an optional colour table, then the rows), as the resource table stores them.
//
// Any thread. Allocates nothing: the image points into the caller's bytes.
#pragma once

#include <cstdint>

struct DibImage {
    int                  width;      // pixels, 1 .. DIB_MAX_SIDE
    int                  height;     // pixels, 1 .. DIB_MAX_SIDE (sign of the header removed)
    int                  rowBytes;   // width * 3 rounded up to a multiple of 4
    bool                 bottomUp;   // rows stored bottom row first (a positive header height)
    const unsigned char* pixels;     // first stored row; blue, green, red per pixel
};

constexpr int DIB_MAX_SIDE = 8192;

// Checks a 24-bit uncompressed DIB and fills *image. On failure returns false and sets *why to a
// fixed reason; *image is then left zeroed.
bool ParseDib(const unsigned char* bytes, uint32_t size, DibImage* image, const char** why);
