// region_main.cpp - kry_region: writes the window-shape region data of a skin bitmap.
//
//   kry_region <skin.bmp> <out.rgn>
//
// Run by the build so the shape resource is always computed from the skin it belongs to. Reads the
// whole bitmap into memory, writes the region file, prints one summary line. Exit 1 on any error.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/dib_image.h"
#include "tools/region/region_maker.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kry_region <skin.bmp> <out.rgn>\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kry_region: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DibImage image;
    const char* why = nullptr;
    if (!ReadDib(data.data(), data.size(), &image, &why)) {
        std::fprintf(stderr, "kry_region: %s: %s\n", argv[1], why);
        return 1;
    }
    std::vector<RegionRect> rects = MakeRegionRects(image);
    std::vector<uint8_t> blob = EncodeRegionBlob(rects);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "kry_region: cannot write %s\n", argv[2]);
        return 1;
    }
    int bands = 0;
    for (size_t i = 0; i < rects.size(); ++i)
        if (i == 0 || rects[i].top != rects[i - 1].top) ++bands;
    std::printf("kry_region: %zu rectangles in %d bands, %zu bytes\n", rects.size(), bands, blob.size());
    return 0;
}
