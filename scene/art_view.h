// art_view.h - where the 546 x 282 artwork sits in a client area of any size: scaled by one factor
// to the largest size that fits, centred, with black bars on the remaining sides. The frame's
// viewport, the picking and the child controls all use this one rectangle, so a label, the
// make-directory field and the log box lie over the same spots of the skin in every window size.
//
// Any thread; pure arithmetic, no state.
#pragma once

constexpr int ART_WIDTH  = 546;   // the size the skin, the labels and the controls are laid out in
constexpr int ART_HEIGHT = 282;

struct ArtView {
    int   x, y;            // top-left corner in client pixels (origin top-left)
    int   width, height;   // size in client pixels, at least 1 x 1
    float scale;           // client pixels per artwork pixel
};

// The artwork's rectangle in a client area of width x height (sizes below 1 count as 1).
ArtView ArtViewFor(int clientWidth, int clientHeight);

// The key colour that marks the skin's pixels outside the window shape (the region made from the
// skin at build time uses the same rule): blue at least 240, red at most 48, green within 48 of 115.
bool IsShapeKeyColour(unsigned char red, unsigned char green, unsigned char blue);

// Turns every key-coloured pixel of 24-bit blue-green-red rows black, in place.
void BlackenKeyColour(unsigned char* rows, int width, int height, int rowBytes);
