// art_view.cpp - the artwork's letterboxed rectangle in a client area (see art_view.h).
//
// Any thread; no state, no allocation.
#include "scene/art_view.h"

#include <cmath>
#include <cstddef>

ArtView ArtViewFor(int clientWidth, int clientHeight)
{
    int cw = clientWidth > 0 ? clientWidth : 1;
    int ch = clientHeight > 0 ? clientHeight : 1;
    double sx = (double)cw / ART_WIDTH, sy = (double)ch / ART_HEIGHT;
    double s = sx < sy ? sx : sy;
    ArtView v;
    // The side that limits the scale is filled exactly; the other is rounded to whole pixels.
    v.width  = sx <= sy ? cw : (int)std::lround(ART_WIDTH * s);
    v.height = sx <= sy ? (int)std::lround(ART_HEIGHT * s) : ch;
    if (v.width < 1) v.width = 1;
    if (v.height < 1) v.height = 1;
    v.x = (cw - v.width) / 2;
    v.y = (ch - v.height) / 2;
    v.scale = (float)s;
    return v;
}

bool IsShapeKeyColour(unsigned char red, unsigned char green, unsigned char blue)
{
    int dg = (int)green - 115;
    return blue >= 240 && red <= 48 && dg >= -48 && dg <= 48;
}

void BlackenKeyColour(unsigned char* rows, int width, int height, int rowBytes)
{
    for (int y = 0; y < height; y++) {
        unsigned char* p = rows + (size_t)y * (size_t)rowBytes;
        for (int x = 0; x < width; x++, p += 3)
            if (IsShapeKeyColour(p[2], p[1], p[0]))
                p[0] = p[1] = p[2] = 0;
    }
}
