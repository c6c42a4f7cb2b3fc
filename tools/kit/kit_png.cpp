// kit_png.cpp - PNG skins through stb_image (Debian's libstb-dev header; the implementation is
// compiled here, in this one file, for both the Linux and the Windows kit). Only PNG is let through:
// BMP files go to the program's own bitmap reader.
//
// Single-threaded tool. Allocates the decoded pixels (freed here).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

#include <string>
#include <vector>

// Decodes PNG bytes into width x height pixels of red, green, blue, top row first.
bool DecodePng(const std::vector<unsigned char>& bytes, int* width, int* height,
               std::vector<unsigned char>* rgb, std::string* why)
{
    int w = 0, h = 0, channels = 0;
    if (bytes.size() > 0x7FFFFFFF) {
        *why = "the PNG file is too large";
        return false;
    }
    unsigned char* pixels = stbi_load_from_memory(bytes.data(), (int)bytes.size(), &w, &h, &channels, 3);
    if (!pixels) {
        *why = std::string("the PNG cannot be read (") + stbi_failure_reason() + ")";
        return false;
    }
    rgb->assign(pixels, pixels + (size_t)w * (size_t)h * 3);
    stbi_image_free(pixels);
    *width = w;
    *height = h;
    return true;
}
