// frame.cpp - drawing one frame of the front, and the particle fountain's drawing step.
//
// Layers, per colour channel: scroll text x mask + 1.2 x skin (clamped), so the text shows only in
// the mask's white band and the skin everywhere is brightened by a fifth. Then the labels, each a
// quad with its text under its own selection name; the four small ones are dark-blue buttons, the
// two large ones multiply the picture by white and exist only as hit areas over the skin's art.
// The directory prompt and the particles are drawn under the placeholder name 0, so a click on
// them is no label and drags the window. The speaker grille is the mute, under a name of its own;
// the label under the pointer (HoverName) is drawn lit, the speaker dimmed while muted. The speaker
// is the last row of the labels, drawn by a function of its own shape. In a window without the
// shape (640 x 480) the frame ends by multiplying with the face's mask, so nothing shows outside
// the face.
//
// The mask and skin layers are drawn once per view into two kept pictures (the still
// background), which each frame copies texel for pixel instead of blending three full-window
// images; the fountain of a normal frame is added as one picture filled in software
// (fountain_picture.h), the squares themselves only where that picture cannot stand in; the label
// under the pointer is found once per frame from the pointer's last move.
//
// User-interface thread only. Immediate mode; nothing is allocated per frame (text lines are
// formatted on the stack, particles sit in their fixed array, the selection pass's fountain in a
// fixed vertex array). The still background owns two texture names of the current context; making
// it reads the view back once into temporary buffers.
#include "scene/frame.h"

#include "platform/gl.h"

#include "scene/art_view.h"
#include "scene/child_slot.h"
#include "scene/fountain_picture.h"
#include "scene/particles.h"
#include "scene/pick.h"
#include "scene/scene_gl.h"
#include "scene/scroll_texts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

unsigned HoverName = PICK_NONE;
bool     SpeakerMuted = false;

static FramePass Pass = FRAME_PICK;

void (*FrameStageHook)(FrameStage finished) = nullptr;

static void StageDone(FrameStage stage)
{
    if (FrameStageHook)
        FrameStageHook(stage);
}

void SetFramePass(FramePass pass) { Pass = pass; }

// What a row draws: a dark-blue button with its text, a hit quad over the skin's art (white,
// multiplied over the picture, so invisible), or the speaker of the skin (its own shape, no text).
enum LabelKind { LABEL_BUTTON, LABEL_PLATE, LABEL_SPEAKER };

struct LabelRow {
    unsigned    name;                 // PickName
    const char* text;                 // nullptr for the speaker
    float       x, y;                 // centre in the plane z = 0
    float       xFrom, xTo;           // quad extent relative to the centre
    float       yFrom, yTo;
    LabelKind   kind;
    float       scaleX, scaleY, scaleZ;
};

static const LabelRow Labels[] = {
    {PICK_QUIT,     "[X]",       3.1f, 1.45f, -0.1f, 0.1f, -0.1f, 0.1f, LABEL_BUTTON, 0.2f,  0.2f, 0.2f},
    {PICK_MINIMIZE, "[_]",       2.6f, 1.45f, -0.1f, 0.1f, -0.1f, 0.1f, LABEL_BUTTON, 0.2f,  0.2f, 0.2f},
    {PICK_NOTE,     "[?]",       2.1f, 1.45f, -0.1f, 0.1f, -0.1f, 0.1f, LABEL_BUTTON, 0.2f,  0.2f, 0.2f},
    {PICK_NFO,      "[NFO]",     1.6f, 1.45f, -0.3f, 0.3f, -0.1f, 0.1f, LABEL_BUTTON, 0.2f,  0.2f, 0.2f},
    // The two large hit quads cover the whole button plates of the skin (window pixels 288..407 x
    // 94..114 and 292..403 x 116..133), so a click on a plate's end is the button, not a drag.
    {PICK_INSTALL,  "[INSTALL]", 1.4f, 0.65f, -1.13f, 1.15f, -0.1f,  0.32f, LABEL_PLATE, 0.3f,  0.3f, 0.3f},
    {PICK_MAKEDIR,  "[MAKEDIR]", 1.4f, 0.35f, -1.13f, 1.15f, -0.18f, 0.3f,  LABEL_PLATE, 0.25f, 0.3f, 0.3f},
    // The speaker's polygons below are in scene coordinates already: centre 0, no quad, no text.
    {PICK_MUTE,     nullptr,     0.0f, 0.0f,  0.0f,  0.0f,  0.0f,  0.0f,  LABEL_SPEAKER, 1.0f, 1.0f, 1.0f},
};

// The speaker of the skin, a ring of radius 50 about window pixel (478, 168), as polygons in the
// plane z = 0: the whole ring is dimmed while the music is muted; the mute's hit area is the grille
// inside it (radius 34), which leaves the skin beside the speaker free for a drag.
static const float SpeakerGrille[16][2] = {
    {4.904f, -0.619f}, {4.757f, -0.315f}, {4.533f, -0.065f}, {4.269f, 0.097f},
    {3.999f, 0.153f},  {3.759f, 0.097f},  {3.582f, -0.065f}, {3.493f, -0.315f},
    {3.509f, -0.619f}, {3.634f, -0.937f}, {3.855f, -1.216f}, {4.139f, -1.408f},
    {4.437f, -1.476f}, {4.699f, -1.408f}, {4.879f, -1.216f}, {4.950f, -0.937f},
};
static const float SpeakerRing[16][2] = {
    {5.233f, -0.619f}, {5.008f, -0.175f}, {4.679f, 0.182f},  {4.296f, 0.411f},
    {3.908f, 0.490f},  {3.562f, 0.411f},  {3.303f, 0.182f},  {3.166f, -0.175f},
    {3.181f, -0.619f}, {3.357f, -1.090f}, {3.680f, -1.512f}, {4.104f, -1.807f},
    {4.555f, -1.913f}, {4.949f, -1.807f}, {5.214f, -1.512f}, {5.310f, -1.090f},
};

static void DrawQuad(const LabelRow& label)
{
    glBegin(GL_QUADS);
    glVertex3f(label.xFrom, label.yTo, 0.0f);
    glVertex3f(label.xTo, label.yTo, 0.0f);
    glVertex3f(label.xTo, label.yFrom, 0.0f);
    glVertex3f(label.xFrom, label.yFrom, 0.0f);
    glEnd();
}

static void DrawSpeaker(bool selectionPass);

static void DrawLabel(const LabelRow& label, bool selectionPass)
{
    if (label.kind == LABEL_SPEAKER) {
        DrawSpeaker(selectionPass);
        return;
    }
    bool hovered = !selectionPass && label.name == HoverName;
    bool plate = label.kind == LABEL_PLATE;
    glLoadName(label.name);
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    if (plate)
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    else if (hovered)
        glColor4f(0.15f, 0.2f, 0.75f, 1.0f);   // a button under the pointer lights up
    else
        glColor4f(0.0f, 0.0f, 0.4f, 1.0f);
    glTranslatef(label.x, label.y, 0.0f);
    if (plate) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
    }
    DrawQuad(label);
    if (plate && hovered) {
        // The plate under the pointer: its art lightened a little.
        glBlendFunc(GL_ONE, GL_ONE);
        glColor4f(0.14f, 0.16f, 0.22f, 1.0f);
        DrawQuad(label);
    }
    if (plate)
        glDisable(GL_BLEND);
    glScalef(label.scaleX, label.scaleY, label.scaleZ);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    PrintCentred(&LabelFont, "%s", label.text);
    glPopMatrix();
    glEnable(GL_TEXTURE_2D);
}

// The speaker grille: a hit area of its own; dimmed and crossed out in red while the music is
// muted (a darker ring alone is easily missed), lightened under the pointer. In a normal frame with
// neither, nothing is drawn.
// Two red bars from rim to rim of the grille, corner to corner: the plain sign of a muted speaker.
static void DrawSpeakerCross()
{
    static const int Bars[2][2] = {{2, 10}, {6, 14}};   // opposite points of the grille
    const float half = 0.06f;                              // half the bar's width, scene units
    glColor4f(0.7f, 0.04f, 0.03f, 1.0f);   // dark enough that the speaker still looks dimmed
    for (const auto& bar : Bars) {
        const float* a = SpeakerGrille[bar[0]];
        const float* b = SpeakerGrille[bar[1]];
        float dx = b[0] - a[0], dy = b[1] - a[1];
        float length = std::sqrt(dx * dx + dy * dy);
        float nx = -dy / length * half, ny = dx / length * half;
        glBegin(GL_QUADS);
        glVertex3f(a[0] + nx, a[1] + ny, 0.0f);
        glVertex3f(b[0] + nx, b[1] + ny, 0.0f);
        glVertex3f(b[0] - nx, b[1] - ny, 0.0f);
        glVertex3f(a[0] - nx, a[1] - ny, 0.0f);
        glEnd();
    }
}

static void DrawSpeaker(bool selectionPass)
{
    glLoadName(PICK_MUTE);
    bool hovered = !selectionPass && HoverName == PICK_MUTE;
    if (!selectionPass && !SpeakerMuted && !hovered)
        return;
    glDisable(GL_TEXTURE_2D);
    if (!selectionPass) {
        glEnable(GL_BLEND);
        if (SpeakerMuted) {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(0.0f, 0.0f, 0.0f, hovered ? 0.5f : 0.62f);
        } else {
            glBlendFunc(GL_ONE, GL_ONE);
            glColor4f(0.12f, 0.14f, 0.2f, 1.0f);
        }
    }
    glBegin(GL_POLYGON);
    if (selectionPass)
        for (const auto& p : SpeakerGrille)
            glVertex3f(p[0], p[1], 0.0f);
    else
        for (const auto& p : SpeakerRing)
            glVertex3f(p[0], p[1], 0.0f);
    glEnd();
    if (!selectionPass)
        glDisable(GL_BLEND);
    if (!selectionPass && SpeakerMuted)
        DrawSpeakerCross();
    glEnable(GL_TEXTURE_2D);
}

// One image over the whole viewport, upright, on the near plane.
static void DrawFullWindowImage(unsigned texture)
{
    glPushMatrix();
    glLoadIdentity();
    PushPixelOrtho(0, 0, ART_WIDTH, ART_HEIGHT);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f); glVertex2i(0, 0);
    glTexCoord2f(0.0f, 0.0f); glVertex2i(0, ART_HEIGHT);
    glTexCoord2f(1.0f, 0.0f); glVertex2i(ART_WIDTH, ART_HEIGHT);
    glTexCoord2f(1.0f, 1.0f); glVertex2i(ART_WIDTH, 0);
    glEnd();
    PopPixelOrtho();
    glPopMatrix();
}

void StepParticles()
{
    const int steps = ParticleStepsDue();   // by time: 60 a second, whatever the frame rate
    glBindTexture(GL_TEXTURE_2D, SkinTextures[SKIN_TEXTURE_GLOW]);
    glEnable(GL_BLEND);
    glPushMatrix();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glTranslatef(PARTICLE_EMITTER_X, PARTICLE_EMITTER_Y, 0.0f);
    if (!DrawFountainPicture()) {
        const float s = PARTICLE_HALF_SIZE;
        // A strip of four corners per particle, each its own draw: the same squares as one batch
        // of triangles (StepParticlesInOneDraw) differ on llvmpipe in a few pixels by one level.
        for (int i = 0; i < PARTICLE_COUNT; i++) {
            const Particle* p = &ParticleFountain[i];
            if (!p->active)
                continue;
            float z = p->z + PARTICLE_DEPTH_OFFSET;
            glColor4f(p->r, p->g, p->b, p->life);
            glBegin(GL_TRIANGLE_STRIP);
            glTexCoord2f(1.0f, 1.0f); glVertex3f(p->x + s, p->y + s, z);
            glTexCoord2f(0.0f, 1.0f); glVertex3f(p->x - s, p->y + s, z);
            glTexCoord2f(1.0f, 0.0f); glVertex3f(p->x + s, p->y - s, z);
            glTexCoord2f(0.0f, 0.0f); glVertex3f(p->x - s, p->y - s, z);
            glEnd();
        }
    }
    // Drawn first, then moved, in index order: births draw their random values in that order.
    for (int i = 0; i < PARTICLE_COUNT; i++) {
        Particle* p = &ParticleFountain[i];
        if (!p->active)
            continue;
        for (int k = 0; k < steps; k++)
            MoveParticle(p);
    }
    glPopMatrix();
    glDisable(GL_BLEND);
}

// The fountain of a click's selection pass: the same squares, each strip as the two triangles GL
// makes of it, (0, 1, 2) and (2, 1, 3), all in one draw. Selection mode records which names touch
// the pick region, not pixels, so one draw gives the very records a thousand would, at a fraction
// of the cost (the driver's per-draw work was most of a pick).
struct FountainVertex {
    float s, t;
    float x, y, z;
};
static FountainVertex FountainVertices[PARTICLE_COUNT * 6];

static void StepParticlesInOneDraw()
{
    const int steps = ParticleStepsDue();
    glPushMatrix();
    glTranslatef(PARTICLE_EMITTER_X, PARTICLE_EMITTER_Y, 0.0f);
    const float s = PARTICLE_HALF_SIZE;
    int count = 0;
    for (int i = 0; i < PARTICLE_COUNT; i++) {
        Particle* p = &ParticleFountain[i];
        if (!p->active)
            continue;
        float z = p->z + PARTICLE_DEPTH_OFFSET;
        const FountainVertex corner[4] = {
            {1.0f, 1.0f, p->x + s, p->y + s, z},
            {0.0f, 1.0f, p->x - s, p->y + s, z},
            {1.0f, 0.0f, p->x + s, p->y - s, z},
            {0.0f, 0.0f, p->x - s, p->y - s, z},
        };
        FountainVertex* v = &FountainVertices[count];
        v[0] = corner[0];
        v[1] = corner[1];
        v[2] = corner[2];
        v[3] = corner[2];
        v[4] = corner[1];
        v[5] = corner[3];
        count += 6;
        for (int k = 0; k < steps; k++)
            MoveParticle(p);
    }
    if (count > 0) {
        glTexCoordPointer(2, GL_FLOAT, sizeof(FountainVertex), &FountainVertices[0].s);
        glVertexPointer(3, GL_FLOAT, sizeof(FountainVertex), &FountainVertices[0].x);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glDrawArrays(GL_TRIANGLES, 0, count);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    glPopMatrix();
}

// Steps 4 to 8 of the frame: the mask, a fifth of the skin and the whole skin over the scroll
// text, three full-window images blended over what is there.
static void DrawLayers(bool selectionPass)
{
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);

    glBlendFunc(GL_DST_COLOR, GL_ZERO);  // mask: keep the text only inside the band
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (!selectionPass)
        DrawFullWindowImage(SkinTextures[SKIN_TEXTURE_MASK]);
    StageDone(STAGE_MASK);

    glBlendFunc(GL_ONE, GL_ONE);  // a fifth of the skin ...
    glColor4f(0.2f, 0.2f, 0.2f, 1.0f);
    if (!selectionPass)
        DrawFullWindowImage(SkinTextures[SKIN_TEXTURE_SKIN]);
    StageDone(STAGE_FAINT_SKIN);

    glBlendFunc(GL_ONE, GL_ONE);  // ... plus the whole skin
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (!selectionPass)
        DrawFullWindowImage(SkinTextures[SKIN_TEXTURE_SKIN]);

    StageDone(STAGE_FULL_SKIN);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

//-----------------------------------------------------------------------------
// The still background
//-----------------------------------------------------------------------------
// The layers give every pixel of the view one of two values, whatever the scroll text says and
// wherever it stands: the text is opaque white drawn on the black of the clear, so a pixel is
// either "no text" (black x mask + 1.2 x skin) or "text" (white x mask + 1.2 x skin). Both
// pictures are drawn once per view by the layers themselves, into the back buffer, and kept as
// textures. A frame then clears, draws the scroll text into the depth buffer alone (inside the
// rectangle where the two pictures differ, the mask's band), copies the "no text" picture over
// the view texel for pixel, and the "text" picture where a glyph left its depth: the same pixels
// as the three blended layers, for the price of one unblended copy. A software rasteriser spent
// most of a frame on those layers.

constexpr int FACE_STRIP_ROWS = 16;    // rows per strip of the face's rectangles
constexpr int FACE_STRIPS_MAX = 256;   // strips kept at most (4096 rows); a taller view multiplies whole

constexpr int STILL_WAIT_FRAMES = 2;   // frames of a new view drawn by the layers first

struct StillBackground {
    bool     ready;                    // the pictures match the current view and textures
    bool     drawn;                    // the last normal frame drew them
    int      framesToWait;             // normal frames still drawn by the layers before making them
    bool     unusable;                 // the view is larger than a texture may be: draw the layers
    unsigned textures[2];              // 0: no text, 1: text everywhere; view at texel (0, 0)
    int      textureWidth, textureHeight;  // powers of two (GL 1.1 asks no more)
    int      viewX, viewY, viewWidth, viewHeight;  // the viewport it was made for
    int      bandX, bandY, bandWidth, bandHeight;  // where the pictures differ, view pixels
    // Where the face's mask (an unshaped window) is not plain white, in strips of rows: x, y,
    // width, height in view pixels. Multiplying by white changes no pixel, so the frame's last
    // multiply needs only these.
    short    faceRects[2 * FACE_STRIPS_MAX][4];
    int      faceRectCount;
};
static StillBackground Still;
bool UseStillBackground = true;

bool StillBackgroundDrawn() { return Still.drawn; }

void ForgetStillBackground(bool newContext)
{
    Still.ready = false;
    Still.unusable = false;
    Still.drawn = false;
    // Not for the first frames of a view: a new window is shown after its first frame, and making
    // the pictures (two more renders, the driver compiling the shaders of the copies) would hold
    // it back. The frames after it hardly notice.
    Still.framesToWait = STILL_WAIT_FRAMES;
    if (newContext) {
        Still.textures[0] = Still.textures[1] = 0;   // the old names belonged to the old context
    }
}

static bool FindFaceRects(int w, int h);

// Draws both pictures with the layers and keeps them; false when they cannot be kept here.
static bool MakeStillBackground()
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    int w = viewport[2], h = viewport[3];
    int tw = PowerOfTwoAtLeast(w), th = PowerOfTwoAtLeast(h);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);   // the glyphs mark the text's pixels in depth
    if (w < 1 || h < 1 || tw > largest || th > largest || depthBits < 1)
        return false;
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!Still.textures[0])
        glGenTextures(2, Still.textures);

    // Read back to find the band: a moment at set-up, never per frame.
    std::vector<unsigned char> pictures[2];
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glLoadIdentity();
    for (int k = 0; k < 2; k++) {
        float white = k ? 1.0f : 0.0f;   // the scroll text's own white on every pixel, or none
        glClearColor(white, white, white, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawLayers(false);
        glBindTexture(GL_TEXTURE_2D, Still.textures[k]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, tw, th, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, viewport[0], viewport[1], w, h);
        pictures[k].resize((size_t)w * h * 3);
        glReadPixels(viewport[0], viewport[1], w, h, GL_RGB, GL_UNSIGNED_BYTE, pictures[k].data());
    }
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    if (glGetError() != GL_NO_ERROR)
        return false;

    int left = w, right = -1, bottom = h, top = -1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            size_t at = ((size_t)y * w + x) * 3;
            if (std::memcmp(&pictures[0][at], &pictures[1][at], 3) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            bottom = std::min(bottom, y);
            top = std::max(top, y);
        }
    if (FaceMaskInUse && FaceMaskTexture && !FindFaceRects(w, h))
        return false;
    Still.textureWidth = tw;
    Still.textureHeight = th;
    Still.viewX = viewport[0];
    Still.viewY = viewport[1];
    Still.viewWidth = w;
    Still.viewHeight = h;
    Still.bandX = right >= 0 ? left : 0;
    Still.bandY = right >= 0 ? bottom : 0;
    Still.bandWidth = right >= 0 ? right - left + 1 : 0;
    Still.bandHeight = right >= 0 ? top - bottom + 1 : 0;
    return true;
}

// The strips where the face's mask, as the frame draws it over this view, is not plain white: each
// strip of rows needs the multiply left and right of its longest run of columns that are white on
// every row of it (all of it when there is none). False when the view is too tall to keep.
static bool FindFaceRects(int w, int h)
{
    if ((h + FACE_STRIP_ROWS - 1) / FACE_STRIP_ROWS > FACE_STRIPS_MAX)
        return false;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glClearColor(1.0f, 1.0f, 1.0f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    DrawFullWindowImage(FaceMaskTexture);
    glDisable(GL_BLEND);
    std::vector<unsigned char> mask((size_t)w * h * 3);
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(viewport[0], viewport[1], w, h, GL_RGB, GL_UNSIGNED_BYTE, mask.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    if (glGetError() != GL_NO_ERROR)
        return false;

    std::vector<bool> white((size_t)w);
    Still.faceRectCount = 0;
    for (int y0 = 0; y0 < h; y0 += FACE_STRIP_ROWS) {
        int rows = std::min(FACE_STRIP_ROWS, h - y0);
        for (int x = 0; x < w; x++) {
            bool all = true;
            for (int y = y0; y < y0 + rows && all; y++) {
                const unsigned char* p = &mask[((size_t)y * w + x) * 3];
                all = p[0] == 255 && p[1] == 255 && p[2] == 255;
            }
            white[(size_t)x] = all;
        }
        int bestFrom = 0, bestLength = 0;
        for (int x = 0; x < w;) {
            if (!white[(size_t)x]) {
                x++;
                continue;
            }
            int from = x;
            while (x < w && white[(size_t)x])
                x++;
            if (x - from > bestLength) {
                bestFrom = from;
                bestLength = x - from;
            }
        }
        auto add = [&](int x, int width) {
            short* r = Still.faceRects[Still.faceRectCount++];
            r[0] = (short)x;
            r[1] = (short)y0;
            r[2] = (short)width;
            r[3] = (short)rows;
        };
        if (bestLength == 0) {
            add(0, w);
            continue;
        }
        if (bestFrom > 0)
            add(0, bestFrom);
        if (bestFrom + bestLength < w)
            add(bestFrom + bestLength, w - bestFrom - bestLength);
    }
    return true;
}

// True when the frame may draw the still background instead of the layers.
static bool StillBackgroundReady()
{
    if (Still.unusable || !UseStillBackground)
        return false;
    if (Still.framesToWait > 0) {
        Still.framesToWait--;
        return false;
    }
    if (Still.ready) {
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        if (viewport[0] == Still.viewX && viewport[1] == Still.viewY && viewport[2] == Still.viewWidth &&
            viewport[3] == Still.viewHeight)
            return true;
    }
    Still.ready = MakeStillBackground();
    Still.unusable = !Still.ready;
    return Still.ready;
}

// One picture over the whole view, texel for pixel: nearest texel, replacing the colour.
static void DrawStillPicture(int k)
{
    DrawTexelsForPixels(Still.textures[k], Still.textureWidth, Still.textureHeight, Still.viewWidth, Still.viewHeight,
                        0, 0, Still.viewWidth, Still.viewHeight);
}

bool DrawFrame(bool selectionPass)
{
    if (!selectionPass)
        ResolveHover();   // the label under the pointer, once per frame at most
    bool still = !selectionPass && StillBackgroundReady();
    if (!selectionPass)
        Still.drawn = still;
    if (!still)
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    else if (Still.viewX != 0 || Still.viewY != 0 || Still.viewWidth != ViewClientWidth ||
             Still.viewHeight != ViewClientHeight)
        glClear(GL_COLOR_BUFFER_BIT);   // the bars beside the artwork; the band clears its own depth
    // (Where the view fills the window the still background covers every pixel, and only the
    // band's depth is ever tested: a full clear would be work for nothing.)
    glLoadIdentity();
    gluLookAt(0.0, 3.0, 6.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);

    UpdateScrollPosition();
    StageDone(STAGE_CLEAR);

    // Scroll text: opaque white (blending is off), seen only where the mask's band lets it through.
    // Over the still background the glyphs leave only their depth, inside the band (see above).
    bool stillText = still && Still.bandWidth > 0;
    if (stillText) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(Still.viewX + Still.bandX, Still.viewY + Still.bandY, Still.bandWidth, Still.bandHeight);
        glClear(GL_DEPTH_BUFFER_BIT);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glDepthRange(0.0, 0.0);
    }
    glDisable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    // A hover pass leaves the scroll text out: its records carry no name, so they never decide
    // a pick, and the pointer moves far more often than a user clicks.
    bool hoverPass = selectionPass && Pass == FRAME_HOVER;
    if ((!still || stillText) && !hoverPass) {
        glPushMatrix();
        glTranslatef(ScrollX, 0.1f, -5.0f);
        glScalef(0.5f, 0.5f, 0.5f);
        PrintCentred(&ScrollFont, "%s", CurrentScrollText());  // the text is never read as a format
        glPopMatrix();
    }
    if (stillText) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthRange(0.0, 1.0);
    }
    StageDone(STAGE_SCROLL_TEXT);
    if (still) {
        // Over everything the text left: the "no text" picture, 1:1.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_TEXTURE_2D);
        DrawStillPicture(0);
        if (stillText) {
            glEnable(GL_SCISSOR_TEST);
            glEnable(GL_DEPTH_TEST);
        }
    }

    glEnable(GL_TEXTURE_2D);
    if (stillText) {
        glDepthFunc(GL_GREATER);   // only where a glyph left its depth: the "text" picture
        glDepthRange(0.5, 0.5);
        DrawStillPicture(1);
        glDepthRange(0.0, 1.0);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
    }
    StageDone(STAGE_STILL_LAYERS);
    if (!still)
        DrawLayers(selectionPass);
    else {
        glBlendFunc(GL_ONE, GL_ONE);   // as the layers leave it, for the fountain
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }

    glInitNames();
    glPushName(PICK_NONE);

    DrawLabel(Labels[0], selectionPass);

    // The prompt and the fountain are not labels: under the placeholder name they can never be
    // picked as "[X]" (which would quit the program), and a click on them drags the window.
    glLoadName(PICK_NONE);
    if (ChildSlot.shown == MAKEDIR_SHOWN) {
        glDisable(GL_TEXTURE_2D);
        glPushMatrix();
        glTranslatef(-3.0f, 0.65f, 0.0f);
        glScalef(0.3f, 0.3f, 0.3f);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        PrintCentred(&LabelFont, "Verzeichnisname:");
        glPopMatrix();
        glEnable(GL_TEXTURE_2D);
    }
    StageDone(STAGE_LABELS);
    if (!selectionPass)
        StepParticles();
    else if (Pass == FRAME_PICK)
        StepParticlesInOneDraw();
    StageDone(STAGE_FOUNTAIN);

    for (size_t i = 1; i < sizeof Labels / sizeof Labels[0]; i++)   // a new row is drawn and picked as it is
        DrawLabel(Labels[i], selectionPass);
    StageDone(STAGE_LABELS);

    // Without the window's shape (640 x 480, full screen) nothing may show outside the face.
    if (!selectionPass && FaceMaskInUse && FaceMaskTexture) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        if (still) {
            // Only where the mask is not plain white: on the face it would change nothing.
            glEnable(GL_SCISSOR_TEST);
            for (int i = 0; i < Still.faceRectCount; i++) {
                const short* r = Still.faceRects[i];
                glScissor(Still.viewX + r[0], Still.viewY + r[1], r[2], r[3]);
                DrawFullWindowImage(FaceMaskTexture);
            }
            glDisable(GL_SCISSOR_TEST);
        } else {
            DrawFullWindowImage(FaceMaskTexture);
        }
        glDisable(GL_BLEND);
    }
    StageDone(STAGE_FACE_MASK);

    ApplyScrollTurn();
    return true;
}
