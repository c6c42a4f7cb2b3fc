// frame.cpp - drawing one frame of the front, and the particle fountain's drawing step.
//
// Layers, per colour channel: scroll text x mask + 1.2 x skin (clamped), so the text shows only in
// the mask's white band and the skin everywhere is brightened by a fifth. Then the labels, each a
// quad with its text under its own selection name; the four small ones are dark-blue buttons, the
// two large ones multiply the picture by white and exist only as hit areas over the skin's art.
// The directory prompt and the particles are drawn under the placeholder name 0, so a click on
// them is no label and drags the window.
//
// User-interface thread only. Immediate mode; nothing is allocated (text lines are formatted on
// the stack, particles sit in their fixed array).
#include "scene/frame.h"

#include "platform/gl.h"

#include "scene/child_slot.h"
#include "scene/particles.h"
#include "scene/pick.h"
#include "scene/scene_gl.h"
#include "scene/scroll_texts.h"

// Size of the artwork that the full-window images are laid out in, whatever the viewport.
static const int ART_WIDTH  = 546;
static const int ART_HEIGHT = 282;

struct LabelRow {
    unsigned    name;                 // PickName
    const char* text;
    float       x, y;                 // centre in the plane z = 0
    float       xFrom, xTo;           // quad extent relative to the centre
    float       yFrom, yTo;
    bool        hitOnly;              // white quad multiplied over the picture (invisible)
    float       scaleX, scaleY, scaleZ;
};

static const LabelRow Labels[6] = {
    {PICK_QUIT,     "[X]",       3.1f, 1.45f, -0.1f, 0.1f, -0.1f, 0.1f, false, 0.2f,  0.2f, 0.2f},
    {PICK_MINIMIZE, "[_]",       2.6f, 1.45f, -0.1f, 0.1f, -0.1f, 0.1f, false, 0.2f,  0.2f, 0.2f},
    {PICK_NOTE,     "[?]",       2.1f, 1.45f, -0.1f, 0.1f, -0.1f, 0.1f, false, 0.2f,  0.2f, 0.2f},
    {PICK_NFO,      "[NFO]",     1.6f, 1.45f, -0.3f, 0.3f, -0.1f, 0.1f, false, 0.2f,  0.2f, 0.2f},
    {PICK_INSTALL,  "[INSTALL]", 1.4f, 0.65f, -0.7f, 0.7f, -0.1f, 0.3f, true,  0.3f,  0.3f, 0.3f},
    {PICK_MAKEDIR,  "[MAKEDIR]", 1.4f, 0.35f, -0.7f, 0.7f, -0.1f, 0.3f, true,  0.25f, 0.3f, 0.3f},
};

static void DrawLabel(const LabelRow& label)
{
    glLoadName(label.name);
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    if (label.hitOnly)
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    else
        glColor4f(0.0f, 0.0f, 0.4f, 1.0f);
    glTranslatef(label.x, label.y, 0.0f);
    if (label.hitOnly) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
    }
    glBegin(GL_QUADS);
    glVertex3f(label.xFrom, label.yTo, 0.0f);
    glVertex3f(label.xTo, label.yTo, 0.0f);
    glVertex3f(label.xTo, label.yFrom, 0.0f);
    glVertex3f(label.xFrom, label.yFrom, 0.0f);
    glEnd();
    if (label.hitOnly)
        glDisable(GL_BLEND);
    glScalef(label.scaleX, label.scaleY, label.scaleZ);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    PrintCentred(&LabelFont, "%s", label.text);
    glPopMatrix();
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
    const float s = PARTICLE_HALF_SIZE;
    for (int i = 0; i < PARTICLE_COUNT; i++) {
        Particle* p = &ParticleFountain[i];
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
        for (int k = 0; k < steps; k++)
            MoveParticle(p);
    }
    glPopMatrix();
    glDisable(GL_BLEND);
}

bool DrawFrame(bool selectionPass)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    gluLookAt(0.0, 3.0, 6.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);

    UpdateScrollPosition();

    // Scroll text: opaque white (blending is off), seen only where the mask's band lets it through.
    glDisable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    glPushMatrix();
    glTranslatef(ScrollX, 0.1f, -5.0f);
    glScalef(0.5f, 0.5f, 0.5f);
    PrintCentred(&ScrollFont, "%s", CurrentScrollText());  // the text is never read as a format
    glPopMatrix();
    glEnable(GL_TEXTURE_2D);

    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);

    glBlendFunc(GL_DST_COLOR, GL_ZERO);  // mask: keep the text only inside the band
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (!selectionPass)
        DrawFullWindowImage(SkinTextures[SKIN_TEXTURE_MASK]);

    glBlendFunc(GL_ONE, GL_ONE);  // a fifth of the skin ...
    glColor4f(0.2f, 0.2f, 0.2f, 1.0f);
    if (!selectionPass)
        DrawFullWindowImage(SkinTextures[SKIN_TEXTURE_SKIN]);

    glBlendFunc(GL_ONE, GL_ONE);  // ... plus the whole skin
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (!selectionPass)
        DrawFullWindowImage(SkinTextures[SKIN_TEXTURE_SKIN]);

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);

    glInitNames();
    glPushName(PICK_NONE);

    DrawLabel(Labels[0]);

    // The prompt and the fountain are not labels: under the placeholder name they can never be
    // picked as "[X]" (which would quit the program), and a click on them drags the window.
    glLoadName(PICK_NONE);
    if (ChildSlot == MAKEDIR_SHOWN) {
        glDisable(GL_TEXTURE_2D);
        glPushMatrix();
        glTranslatef(-3.0f, 0.65f, 0.0f);
        glScalef(0.3f, 0.3f, 0.3f);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        PrintCentred(&LabelFont, "Verzeichnisname:");
        glPopMatrix();
        glEnable(GL_TEXTURE_2D);
    }
    StepParticles();

    for (int i = 1; i < 6; i++)
        DrawLabel(Labels[i]);

    ApplyScrollTurn();
    return true;
}
