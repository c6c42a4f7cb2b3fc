// Where the artwork sits in a client area of any size (letterboxed, centred, its own shape kept).
#include "scene/art_view.h"

#include <gtest/gtest.h>

TEST(ArtView, FitsAndCentresTheArtwork)
{
    struct Case { int w, h; ArtView want; };
    const Case cases[] = {
        {546, 282, {0, 0, 546, 282, 1.0f}},                       // the start-up window: all of it
        {640, 480, {0, 74, 640, 331, 640.0f / 546.0f}},           // F1: bars above and below
        {1092, 282, {273, 0, 546, 282, 1.0f}},                    // wider: bars left and right
        {273, 141, {0, 0, 273, 141, 0.5f}},                       // smaller, same shape
        {0, 0, {0, 0, 1, 1, 1.0f / 546.0f}},                      // nothing left: one pixel, no division by 0
    };
    for (const Case& c : cases) {
        ArtView v = ArtViewFor(c.w, c.h);
        EXPECT_EQ(v.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_EQ(v.y, c.want.y) << c.w << "x" << c.h;
        EXPECT_EQ(v.width, c.want.width) << c.w << "x" << c.h;
        EXPECT_EQ(v.height, c.want.height) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(v.scale, c.want.scale) << c.w << "x" << c.h;
    }
}

TEST(ArtView, BlackenKeyColourTurnsOnlyTheKeyBlack)
{
    // Two rows of three pixels (blue, green, red), rows padded to 12 bytes.
    unsigned char rows[24] = {
        255, 115, 0,   240, 160, 48,  239, 115, 0,   9, 9, 9,    // key, key at its limits, too little blue
        255, 163, 0,   255, 66, 49,   255, 115, 0,   9, 9, 9,    // key, red and green just over, key
    };
    BlackenKeyColour(rows, 3, 2, 12);
    const unsigned char want[24] = {
        0, 0, 0,   0, 0, 0,   239, 115, 0,   9, 9, 9,
        0, 0, 0,   255, 66, 49,   0, 0, 0,   9, 9, 9,
    };
    for (int i = 0; i < 24; i++) EXPECT_EQ(rows[i], want[i]) << "byte " << i;
}
