// fountain_picture.cpp - the particle fountain added to the view as one picture (see
// fountain_picture.h): the glow's mipmap levels are read back from its texture once per context,
// the picture is filled in software each frame and only the rectangle the particles touched is
// sent to a texture of the view's size and added texel for pixel.
//
// User-interface thread only, with the scene's rendering context current. Owns the picture's
// texture name (of the current context), the glow's levels and the picture's buffer; both are
// sized when the glow or the view changes, never per frame.
#include "scene/fountain_picture.h"

#include "platform/gl.h"

#include <algorithm>
#include <vector>

#include "scene/fountain_raster.h"
#include "scene/particles.h"
#include "scene/scene_gl.h"

bool UseFountainPicture = true;

namespace {

struct FountainState {
    bool            glowRead;      // the glow's levels were read for this context
    bool            glowUsable;    // ... and can be sampled here
    GlowLevels      glow;
    FountainPicture picture;
    unsigned        texture;       // the picture's texture, a name of the current context, or 0
    int             textureWidth;  // its size (powers of two), 0 before it is made
    int             textureHeight;
};
FountainState Fountain;

bool ReadGlowLevels()
{
    glBindTexture(GL_TEXTURE_2D, SkinTextures[SKIN_TEXTURE_GLOW]);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    if (width != height || !StartGlowLevels(&Fountain.glow, width))
        return false;
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> texels((size_t)width * width * 3);
    bool complete = true;
    for (int level = 0; level < Fountain.glow.levelCount; level++) {
        GLint levelWidth = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &levelWidth);
        if (levelWidth != (width >> level)) {
            complete = false;   // a texture without all its levels: not what the GL samples
            break;
        }
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        SetGlowLevel(&Fountain.glow, level, texels.data());
    }
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    return complete && glGetError() == GL_NO_ERROR;
}

// The picture's buffer and texture for a view of this size and place; false when no texture can
// hold it.
bool SizeForView(const int viewport[4])
{
    const int width = viewport[2], height = viewport[3];
    FountainPicture& picture = Fountain.picture;
    if (Fountain.texture && picture.width == width && picture.height == height && picture.windowX == viewport[0] &&
        picture.windowY == viewport[1] && picture.windowHeight == ViewClientHeight)
        return true;
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    int tw = PowerOfTwoAtLeast(width), th = PowerOfTwoAtLeast(height);
    if (width < 1 || height < 1 || tw > largest || th > largest)
        return false;
    if (!Fountain.texture)
        glGenTextures(1, &Fountain.texture);
    glBindTexture(GL_TEXTURE_2D, Fountain.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Black, so what a former view left and the texels outside the view never add anything.
    std::vector<uint8_t> black((size_t)tw * th * 4, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, black.data());
    Fountain.textureWidth = tw;
    Fountain.textureHeight = th;
    SizeFountainPicture(&picture, width, height, viewport[0], viewport[1], ViewClientHeight);
    return glGetError() == GL_NO_ERROR;
}

// out = a x b, column-major 4 x 4.
void Multiply(const float* a, const float* b, float* out)
{
    for (int column = 0; column < 4; column++)
        for (int row = 0; row < 4; row++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++)
                sum += a[k * 4 + row] * b[column * 4 + k];
            out[column * 4 + row] = sum;
        }
}

}  // namespace

void ForgetFountainPicture(bool newContext)
{
    Fountain.glowRead = false;
    Fountain.glowUsable = false;
    if (newContext) {
        Fountain.texture = 0;   // the old name belonged to the old context
        Fountain.textureWidth = Fountain.textureHeight = 0;
    }
    Fountain.picture.width = Fountain.picture.height = 0;
}

bool DrawFountainPicture()
{
    if (!UseFountainPicture)
        return false;
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!Fountain.glowRead) {
        Fountain.glowRead = true;
        Fountain.glowUsable = ReadGlowLevels();
    }
    if (!Fountain.glowUsable)
        return false;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (!SizeForView(viewport))
        return false;

    float modelView[16], projection[16], mvp[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    Multiply(projection, modelView, mvp);
    FountainPicture& picture = Fountain.picture;
    // The texture still holds last frame's rectangle: send the union, so what it left is blackened.
    int oldX0 = picture.x0, oldY0 = picture.y0, oldX1 = picture.x1, oldY1 = picture.y1;
    FillFountain(&picture, Fountain.glow, mvp, ParticleFountain, PARTICLE_COUNT);
    int x0 = picture.x0, y0 = picture.y0, x1 = picture.x1, y1 = picture.y1;
    if (oldX0 < oldX1) {
        if (x0 < x1) {
            x0 = std::min(x0, oldX0);
            y0 = std::min(y0, oldY0);
            x1 = std::max(x1, oldX1);
            y1 = std::max(y1, oldY1);
        } else {
            x0 = oldX0, y0 = oldY0, x1 = oldX1, y1 = oldY1;
        }
    }
    glBindTexture(GL_TEXTURE_2D, Fountain.texture);
    if (x0 < x1) {
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, picture.width);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, x0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, y0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels.data());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    }
    if (picture.x0 < picture.x1)   // only what this frame's particles touched is added
        DrawTexelsForPixels(Fountain.texture, Fountain.textureWidth, Fountain.textureHeight, picture.width,
                            picture.height, picture.x0, picture.y0, picture.x1, picture.y1);
    if (glGetError() != GL_NO_ERROR)
        Fountain.glowUsable = false;   // this frame stands as drawn; the next ones draw the squares
    return true;
}
