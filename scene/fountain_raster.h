// fountain_raster.h - the particle fountain rasterised in software into one picture of the view.
// Each particle's square is filled as the GL fills it: its four corners through the camera and the
// perspective, every pixel whose centre lies inside, the glow sampled at the perspective-correct
// texture coordinate with trilinear filtering between its mipmap levels, times the particle colour
// (red and green; blue is always 0), rounded to 8 bits and added with clamping at 255. The frame
// then adds the whole picture to the view in one texel-for-pixel quad (fountain_picture.cpp): a
// software GL spent most of a frame on a thousand small, textured, blended squares. The sampling
// keeps to the arithmetic of Mesa's software rasteriser, which is where the fountain has to look
// the same (see fountain_raster.cpp).
//
// Plain code, no GL: the caller hands over the glow's levels and the transform. User-interface
// thread only. A GlowLevels and a FountainPicture own their buffers; they are sized when the glow
// or the view changes, never per frame.
#pragma once

#include <cstdint>
#include <vector>

struct Particle;

constexpr int GLOW_MAX_SIZE   = 256;   // a larger glow is drawn by the GL itself
constexpr int GLOW_MAX_LEVELS = 9;     // 256, 128, ... 1

struct GlowLevels {
    int  size;         // level 0's width and height, a power of two
    int  levelCount;   // size, size / 2, ... 1
    bool grey;         // red and green equal in every texel of every level
    // Per level and channel, (n + 2) x (n + 2) texels: the level's n x n (row 0 is texture t = 0)
    // inside a border of one texel taken from the opposite edge, as the repeating texture wraps,
    // so a bilinear sample never needs a modulo.
    std::vector<uint8_t> red[GLOW_MAX_LEVELS];
    std::vector<uint8_t> green[GLOW_MAX_LEVELS];
    // Per level, the red of the four texels a bilinear sample reads, one 32-bit word per bordered
    // row r and column c (r, c <= n): (r, c), (r, c + 1), (r + 1, c), (r + 1, c + 1), low byte first.
    std::vector<uint32_t> quads[GLOW_MAX_LEVELS];
    // Per level and bordered row, the first and last bordered column that is not black (red or
    // green); first > last when the whole row is black. A sample among black texels adds nothing.
    int16_t litFrom[GLOW_MAX_LEVELS][GLOW_MAX_SIZE + 2];
    int16_t litTo[GLOW_MAX_LEVELS][GLOW_MAX_SIZE + 2];
};

// Empties the glow; then SetGlowLevel for levels 0 .. levelCount - 1 in order. size must be a
// power of two of at most GLOW_MAX_SIZE (false otherwise).
bool StartGlowLevels(GlowLevels* glow, int size);
// One level's n x n texels as 8-bit RGB, rows packed, row 0 first.
void SetGlowLevel(GlowLevels* glow, int level, const uint8_t* rgb);

// The picture's rows end without a gap; its buffer has this many pixels more at the end, so a
// wide fill may read and write back a whole group of pixels past a row's last.
constexpr int FOUNTAIN_PICTURE_SLACK = 8;

struct FountainPicture {
    int width, height;            // the view, pixels
    // Where the view sits in the window (its bottom-left pixel, y up) and the window's height: a
    // rasteriser shades 2 x 2 blocks of window pixels, counted from the window's top-left, and
    // takes one level of detail per block.
    int windowX, windowY, windowHeight;
    std::vector<uint8_t> pixels;  // RGBA, width x height (and the slack), row 0 the view's bottom row;
                                  // blue, alpha 0
    int x0, y0, x1, y1;           // what the last fill touched (x1, y1 past the end); empty: x0 >= x1
};

// Sizes the picture for a view (allocating only when the size changes), places it in the window
// and makes it black.
void SizeFountainPicture(FountainPicture* picture, int width, int height, int windowX, int windowY,
                         int windowHeight);

// Blackens what the last fill touched and fills the active particles in: mvp is the column-major
// product of projection and model-view that carries a particle's scene coordinates (translated to
// the emitter, its depth offset not yet added) to clip space; the view is the picture's size.
void FillFountain(FountainPicture* picture, const GlowLevels& glow, const float mvp[16], const Particle* particles,
                  int count);

// True (the default where the processor has AVX2): rows of a grey glow are filled eight pixels at
// a time, to the same bits as one at a time (false).
extern bool FillFountainWide;
