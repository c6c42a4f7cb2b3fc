// dib_image.h - the one reader of the platform's device-independent bitmap layout: a 24-bit
// uncompressed bitmap with a 40-byte info header, as the resources embed it (and, with its 14-byte
// "BM" file header in front, as the artwork files hold it). Everything that reads a bitmap goes
// through it: the scene's textures, the log box background, the resource embedder, the region
// maker and the tests.
//
// It accepts exactly that layout: 1 plane, 24 bits per pixel, no compression, no colour table,
// rows padded to 4 bytes, bottom-up (positive height) or top-down (negative height), nothing after
// the rows. Anything else is refused with a reason; no field is trusted before it is checked.
// Any thread. ReadDib only points into the caller's bytes; it allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

struct DibImage {
    const unsigned char* info;        // the 40-byte info header inside the caller's bytes
    const unsigned char* pixels;      // first stored row (the bottom row when bottomUp); B, G, R
    int                  width;       // pixels, 1..32767
    int                  height;      // pixels, 1..32767 (absolute value of the header's height)
    bool                 bottomUp;    // rows stored bottom row first (a positive header height)
    uint32_t             rowBytes;    // bytes per stored row: 3 x width rounded up to a multiple of 4
    uint32_t             imageSize;   // rowBytes x height
    uint32_t             dibSize;     // 40 + imageSize: the resource form, without file header
    uint32_t             fileHeader;  // 14 when the bytes began with a "BM" file header, else 0
};

struct DibColour {
    uint8_t r, g, b;
};

// Reads the bitmap in data. False, with *why set to a fixed reason (when why is not null) and
// *image zeroed, when it is not an acceptable bitmap.
bool ReadDib(const unsigned char* data, size_t size, DibImage* image, const char** why);

// The colour of pixel (x, y), with y counted from the top row. x and y must lie inside the image.
DibColour DibPixel(const DibImage& image, int x, int y);

// Copies the width x height pixels whose top-left corner is (x, y) (y counted from the top) into
// out, top row first, outRowBytes apart, 3 bytes a pixel: red, green, blue, or blue, green, red
// when bgr. Pixels of the rectangle that lie outside the image are left as out had them.
void DibCopyRect(const DibImage& image, int x, int y, int width, int height, unsigned char* out,
                 size_t outRowBytes, bool bgr);
