// scene_gl.cpp - GL set-up for one rendering context: fixed state, the skin/mask/glow textures,
// the view, the pixel-exact orthographic pair used for the full-window images and the
// texel-for-pixel draw of a kept picture.
//
// User-interface thread only, with the scene's rendering context current. The texture names live
// with the context; the bitmaps are read in place from the embedded resource table (nothing is
// copied unless a bitmap is stored top-down, which gets one temporary bottom-up copy).
#include "scene/scene_gl.h"

#include "platform/gl.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/dib_image.h"
#include "resources/resource_ids.h"
#include "scene/art_view.h"
#include "scene/fountain_picture.h"
#include "scene/frame.h"
#include "scene/particles.h"
#include "scene/scroll_texts.h"

unsigned    SkinTextures[3];
OutlineFont LabelFont;
OutlineFont ScrollFont;
ClientRect  SetupClientRect;
int         ViewClientHeight = ART_HEIGHT;
int         ViewClientWidth = ART_WIDTH;
unsigned    FaceMaskTexture = 0;
bool        FaceMaskInUse = false;

static const int SkinBitmapIds[3] = {SKIN_BITMAP_ID, MASK_BITMAP_ID, GLOW_BITMAP_ID};
static const char* const LabelFace  = "Verdana";
static const char* const ScrollFace = "Courier New";

void PrepareSceneFonts()
{
    PrepareOutlineFont(LabelFace);
    PrepareOutlineFont(ScrollFace);
}

bool SetupScene()
{
    int width = 0, height = 0;
    if (SceneWindow)
        PlatformGetClientSize(SceneWindow, &width, &height);
    SetupClientRect = ClientRect{0, 0, width, height};

    LoadSkinTextures();

    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_TEXTURE_2D);

    LabelFont  = BuildOutlineFont(LabelFace);
    ScrollFont = BuildOutlineFont(ScrollFace);

    ResetParticles();
    RestartParticleClock();
    RestartScrollClock();  // ScrollIndex stays: the text that was scrolling starts over
    return true;
}

void LoadSkinTextures()
{
    glGenTextures(3, SkinTextures);
    ForgetStillBackground(true);   // a new context, or new images: drawn afresh
    ForgetFountainPicture(true);
    FaceMaskTexture = 0;   // a new context: the old name means nothing here
    for (int i = 0; i < 3; i++) {
        uint32_t size = 0;
        const unsigned char* bytes = FindEmbeddedResource(SkinBitmapIds[i], RESOURCE_BITMAP, &size);
        DibImage image;
        const char* why = nullptr;
        if (!bytes || !ReadDib(bytes, size, &image, &why)) {
            // An absent bitmap is allowed (the layer draws in its plain colour); a malformed one
            // is a build fault worth a diagnostic line.
            if (bytes) {
                char line[160];
                std::snprintf(line, sizeof line, "kry-installer: bitmap %d not used: %s", SkinBitmapIds[i], why);
                PlatformDiagnostic(line);
            }
            continue;
        }

        // Rows go to GL bottom row first, so texture t = 0 is the image's bottom row.
        const unsigned char* pixels = image.pixels;
        std::vector<unsigned char> flipped;
        if (!image.bottomUp) {
            flipped.resize((size_t)image.rowBytes * image.height);
            for (int row = 0; row < image.height; row++) {
                const unsigned char* from = image.pixels + (size_t)row * image.rowBytes;
                unsigned char* to = flipped.data() + (size_t)(image.height - 1 - row) * image.rowBytes;
                std::copy(from, from + image.rowBytes, to);
            }
            pixels = flipped.data();
        }

        // Outside the face the skin holds the shape's key colour. The shaped window never shows
        // it, but an unshaped window (640 x 480, full screen) would: there it is black.
        std::vector<unsigned char> keyed;
        if (i == SKIN_TEXTURE_SKIN) {
            keyed.assign(pixels, pixels + (size_t)image.rowBytes * image.height);
            // The face's own mask (white on the face, black outside) for what is drawn over the
            // skin later, the fountain, which an unshaped window would show on the black.
            std::vector<unsigned char> face(keyed.size(), 255);
            for (int row = 0; row < image.height; row++)
                for (int col = 0; col < image.width; col++) {
                    const unsigned char* p = &keyed[(size_t)row * image.rowBytes + (size_t)col * 3];
                    if (IsShapeKeyColour(p[2], p[1], p[0]))
                        std::fill_n(&face[(size_t)row * image.rowBytes + (size_t)col * 3], 3, (unsigned char)0);
                }
            if (!FaceMaskTexture)
                glGenTextures(1, &FaceMaskTexture);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glBindTexture(GL_TEXTURE_2D, FaceMaskTexture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gluBuild2DMipmaps(GL_TEXTURE_2D, 3, image.width, image.height, GL_BGR_EXT, GL_UNSIGNED_BYTE,
                              face.data());
            BlackenKeyColour(keyed.data(), image.width, image.height, (int)image.rowBytes);
            pixels = keyed.data();
        }

        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);  // DIB rows are padded to 4 bytes
        glBindTexture(GL_TEXTURE_2D, SkinTextures[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The skin and the mask are only ever magnified (512 x 256 after the builder's scaling, drawn
        // over 546 x 282 or more), where GL uses the magnification filter: a mipmapped minification
        // filter changes no pixel, but a software rasteriser still pays for its level selection on
        // every pixel of these full-window layers. The glow is drawn small, so it keeps its mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        i == SKIN_TEXTURE_GLOW ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        // The builder scales a non-power-of-two image first (546 x 282 becomes 512 x 256).
        gluBuild2DMipmaps(GL_TEXTURE_2D, 3, image.width, image.height, GL_BGR_EXT,
                          GL_UNSIGNED_BYTE, pixels);
    }
}

void FinishFrame() { glFinish(); }

void ResizeView(int width, int height)
{
    if (height == 0)
        height = 1;
    // The artwork keeps its own shape in any window: scaled to fit, centred, black around it (the
    // clear colour). Its perspective is the one it was drawn for, so every label, the prompt and
    // the fountain stay on their spots of the skin.
    ArtView view = ArtViewFor(width, height);
    ViewClientHeight = height;
    ViewClientWidth = width;
    ForgetStillBackground(false);
    ForgetFountainPicture(false);
    FaceMaskInUse = width != ART_WIDTH || height != ART_HEIGHT;   // only the start-up window is shaped
    glViewport(view.x, height - view.y - view.height, view.width, view.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, (double)ART_WIDTH / (double)ART_HEIGHT, 0.1, 150.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (SceneWindow)
        PlatformSetControlView(SceneWindow, view.x, view.y, view.scale);
}

void PushPixelOrtho(int left, int top, int right, int bottom)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(left, right, bottom, top, 0.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void PopPixelOrtho()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

int PowerOfTwoAtLeast(int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

void DrawTexelsForPixels(unsigned texture, int textureWidth, int textureHeight, int viewWidth, int viewHeight,
                         int x0, int y0, int x1, int y1)
{
    float tw = (float)textureWidth, th = (float)textureHeight;
    int top = viewHeight - y1, bottom = viewHeight - y0;   // in the pixel projection rows count down
    glPushMatrix();
    glLoadIdentity();
    PushPixelOrtho(0, 0, viewWidth, viewHeight);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(x0 / tw, y1 / th); glVertex2i(x0, top);
    glTexCoord2f(x0 / tw, y0 / th); glVertex2i(x0, bottom);
    glTexCoord2f(x1 / tw, y0 / th); glVertex2i(x1, bottom);
    glTexCoord2f(x1 / tw, y1 / th); glVertex2i(x1, top);
    glEnd();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    PopPixelOrtho();
    glPopMatrix();
}
