// dib_image.cpp - validation and pixel access for 24-bit uncompressed device-independent bitmaps
// (see dib_image.h). The bytes may come from the build's own resource table or from a file; they
// are checked the same way.
//
// Any thread; allocates nothing, keeps no state.
#include "platform/dib_image.h"

#include "platform/little_endian.h"

#include <cstring>

// Zeroes the whole image and stores the reason, so every refusal leaves *image cleared; it returns
// false so each check can return it directly.
static bool Fail(DibImage* image, const char** why, const char* reason)
{
    if (image) std::memset(image, 0, sizeof *image);
    if (why) *why = reason;
    return false;
}

bool ReadDib(const unsigned char* data, size_t size, DibImage* image, const char** why)
{
    if (!data || !image)                                     return Fail(image, why, "no data");
    // skip counts the bytes before the info header: 14 when a "BM" file header leads, 0 for the
    // bare resource form, so both forms share the checks below.
    uint32_t skip = 0;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        if (size < 14)                                       return Fail(image, why, "file header cut short");
        uint32_t fileSize = ReadLe32(data + 2);
        uint32_t offBits  = ReadLe32(data + 10);
        // The declared file size must equal the whole buffer, and the pixels must start right
        // after the 40-byte info header, since no colour table or gap is accepted.
        if (fileSize != size)                                return Fail(image, why, "file header size does not match the file");
        if (offBits != 14 + 40)                              return Fail(image, why, "pixel offset is not right after the info header");
        skip = 14;
    }
    const unsigned char* p = data + skip;
    // This cannot underflow, because skip becomes 14 only after size was checked to be at least
    // 14.
    size_t rest = size - skip;
    if (rest < 40)                                           return Fail(image, why, "info header cut short");
    if (ReadLe32(p) != 40)                                   return Fail(image, why, "info header is not 40 bytes");
    int32_t width  = (int32_t)ReadLe32(p + 4);
    int32_t height = (int32_t)ReadLe32(p + 8);
    if (ReadLe16(p + 12) != 1)                               return Fail(image, why, "planes is not 1");
    if (ReadLe16(p + 14) != 24)                              return Fail(image, why, "not 24 bits per pixel");
    if (ReadLe32(p + 16) != 0)                               return Fail(image, why, "compressed bitmaps are not supported");
    if (ReadLe32(p + 32) != 0 || ReadLe32(p + 36) != 0)      return Fail(image, why, "colour table fields must be 0");
    // Width and height are bounded here, before they are used in the row and size arithmetic
    // below.
    if (width < 1 || width > 32767)                          return Fail(image, why, "width out of range");
    if (height == 0 || height < -32767 || height > 32767)    return Fail(image, why, "height out of range");
    // A negative header height means the rows are stored top-down, and its absolute value is the
    // row count; negating is safe because height is within ±32767.
    uint32_t rows      = (uint32_t)(height < 0 ? -height : height);
    // Rows are padded to a multiple of 4 bytes, so a width of 5 pixels gives 15 bytes, which
    // rounds up to 16.
    uint32_t rowBytes  = ((uint32_t)width * 3 + 3) & ~3u;
    uint32_t imageSize = rowBytes * rows;                     // at most 98304 x 32767: fits 32 bits
    uint32_t declared  = ReadLe32(p + 20);
    // A zero image size field is accepted, because an uncompressed bitmap may leave it unset; any
    // other value must match.
    if (declared != 0 && declared != imageSize)              return Fail(image, why, "image size field does not match the rows");
    // The remaining bytes must equal the header plus the rows exactly, which rules out both short
    // data and trailing bytes and keeps every later pixel read inside the buffer.
    if (rest != 40 + (size_t)imageSize)                      return Fail(image, why, "data size does not match the rows");

    image->info       = p;
    image->pixels     = p + 40;
    image->width      = width;
    image->height     = (int)rows;
    image->bottomUp   = height > 0;
    image->rowBytes   = rowBytes;
    image->imageSize  = imageSize;
    image->dibSize    = 40 + imageSize;
    image->fileHeader = skip;
    if (why) *why = nullptr;
    return true;
}

DibColour DibPixel(const DibImage& image, int x, int y)
{
    // Bottom-up storage flips y, so in a 4-row bottom-up image the top row (y = 0) is stored row
    // 3.
    int row = image.bottomUp ? image.height - 1 - y : y;
    const unsigned char* px = image.pixels + (size_t)row * image.rowBytes + (size_t)x * 3;
    // Stored bytes are blue, green, red, so they are reordered into r, g, b.
    return DibColour{px[2], px[1], px[0]};
}

void DibCopyRect(const DibImage& image, int x, int y, int width, int height, unsigned char* out,
                 size_t outRowBytes, bool bgr)
{
    for (int row = 0; row < height; row++) {
        int sy = y + row;
        // Rectangle rows and columns that fall outside the image are skipped, but out is still
        // indexed by position within the rectangle.
        if (sy < 0 || sy >= image.height) continue;
        for (int col = 0; col < width; col++) {
            int sx = x + col;
            if (sx < 0 || sx >= image.width) continue;
            DibColour c = DibPixel(image, sx, sy);
            unsigned char* px = out + (size_t)row * outRowBytes + (size_t)col * 3;
            px[0] = bgr ? c.b : c.r;
            px[1] = c.g;
            px[2] = bgr ? c.r : c.b;
        }
    }
}
