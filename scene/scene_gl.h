// scene_gl.h - what the scene needs from OpenGL before a frame can be drawn, for one rendering
// context: fixed state, the three textures made from the embedded bitmaps, the two outline fonts
// with centred text output, the perspective view and a pixel-exact orthographic projection.
//
// User-interface thread only, with the scene window's rendering context current. Textures and
// display lists belong to that context; SetupScene makes a fresh set for each new one.
#pragma once

#include "platform/platform.h"
#include "scene/outline_font.h"
#include "scene/scene_window.h"

struct ClientRect {
    int left, top, right, bottom;  // pixels; left and top are always 0
};

enum {
    SKIN_TEXTURE_SKIN = 0,  // bitmap 101, the skin image (546 x 282)
    SKIN_TEXTURE_MASK = 1,  // bitmap 104, black with the white scroll band
    SKIN_TEXTURE_GLOW = 2,  // bitmap 105, the particle glow (32 x 32)
};

extern unsigned    SkinTextures[3];  // GL texture names, generated together by LoadSkinTextures
extern OutlineFont LabelFont;        // "Verdana" bold: labels and the directory prompt
extern OutlineFont ScrollFont;       // "Courier New" bold: the scroll text
extern ClientRect  SetupClientRect;  // client rectangle when SetupScene last ran
extern unsigned    FaceMaskTexture;  // white on the skin's face, black outside it (its key colour)
extern bool        FaceMaskInUse;    // the window is not the shaped one: the frame ends with the mask
extern int         ViewClientHeight; // client height of the last ResizeView (picking turns y with it)
extern int         ViewClientWidth;  // client width of the last ResizeView

// Loads textures, sets the fixed GL state, builds both fonts, resets the particles and restarts the
// scroll clock. Always true.
bool SetupScene();

// Waits until GL has carried out everything asked of it so far (glFinish). Before a window is
// first shown: a software rasteriser does the drawing (and compiles its code) only when pushed, so
// without this the window would stand empty for the length of that first frame.
void FinishFrame();

// Viewport and 45-degree perspective for a client size (a height of 0 counts as 1): the artwork's
// rectangle of ArtViewFor, with the artwork's own aspect. Also places the scene window's child
// controls over the same rectangle.
void ResizeView(int width, int height);

// Makes the three textures from bitmaps 101, 104, 105; a bitmap that is absent or malformed
// leaves its texture without an image.
void LoadSkinTextures();

// 256 display lists for codes 0..255 of the face in bold (255 empty) and their metrics.
OutlineFont BuildOutlineFont(const char* face);
void        ReleaseOutlineFont(OutlineFont* font);

// Lets the glyphs of a face be read ahead, before any GL context exists (a speed-up only).
void PrepareOutlineFont(const char* face);

// The two faces of the scene, read ahead at start-up while the window is being made.
void PrepareSceneFonts();

// Prints one printf-formatted line (at most 255 characters) centred horizontally on the current
// origin, baseline on it, one em = one unit. Leaves its translation in the current matrix: callers
// push and pop around it. A null format draws nothing.
void PrintCentred(const OutlineFont* font, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Projection for pixel coordinates with y growing downward: (left, top) is the top-left corner.
// Model-view is left as identity. Always paired with PopPixelOrtho.
void PushPixelOrtho(int left, int top, int right, int bottom);
void PopPixelOrtho();

// The smallest power of two that is n or more (textures of GL 1.1 have such sizes).
int PowerOfTwoAtLeast(int n);

// Draws the rectangle x0 .. x1 - 1, y0 .. y1 - 1 of the view (rows counted up from its bottom, as
// texture rows are) from the same texels of a textureWidth x textureHeight texture, texel for
// pixel, replacing the colour (blending as set). Expects 2D texturing on; leaves the matrices as
// they were and the texture bound.
void DrawTexelsForPixels(unsigned texture, int textureWidth, int textureHeight, int viewWidth, int viewHeight,
                         int x0, int y0, int x1, int y1);
