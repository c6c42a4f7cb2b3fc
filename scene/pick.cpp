// pick.cpp - which clickable label lies under a client pixel, through GL selection mode.
//
// The whole scene is re-drawn (without its full-window images) through a 2 x 2 pixel pick matrix
// and the perspective recorded at set-up; the selection buffer then says which named items touched
// that region and how near. The choice among the records is ChooseNearestPick (pick_records.cpp).
//
// User-interface thread only, between two normal frames, with the scene's rendering context
// current. The 32-word selection buffer is on the stack; nothing is allocated. The pointer's last
// place waits in two plain values until the next frame resolves the hover.
#include "scene/pick.h"

#include "platform/gl.h"

#include <cstring>

#include "scene/art_view.h"
#include "scene/frame.h"
#include "scene/scene_gl.h"

int SelectAt(int x, int y, uint32_t* buffer)
{
    std::memset(buffer, 0, PICK_BUFFER_WORDS * sizeof(uint32_t));
    static_assert(sizeof(GLuint) == sizeof(uint32_t), "selection words are 32 bits");
    glSelectBuffer(PICK_BUFFER_WORDS, (GLuint*)buffer);

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glRenderMode(GL_SELECT);
    glLoadIdentity();
    // GL counts rows from the bottom of the client area; the viewport is the artwork's rectangle
    // inside it, drawn with the artwork's own aspect (ResizeView).
    gluPickMatrix((GLdouble)x, (GLdouble)(ViewClientHeight - y), 2.0, 2.0, viewport);
    double aspect = (double)ART_WIDTH / (double)ART_HEIGHT;
    gluPerspective(45.0, aspect, 0.1, 150.0);

    glMatrixMode(GL_MODELVIEW);
    DrawFrame(true);

    int hits = glRenderMode(GL_RENDER);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    return hits;
}

unsigned PickAt(int x, int y)
{
    uint32_t buffer[PICK_BUFFER_WORDS];
    int hits = SelectAt(x, y, buffer);
    if (hits <= 0)
        return PICK_NONE;  // nothing under the point, or an overflowing buffer
    return ChooseNearestPick(buffer, PICK_BUFFER_WORDS, hits);
}

static bool HoverMoved;          // a move came since the last ResolveHover
static int  HoverX = -1, HoverY = -1;

void HoverPointerAt(int x, int y)
{
    HoverMoved = true;
    HoverX = x;
    HoverY = y;
}

void ResolveHover()
{
    if (!HoverMoved)
        return;
    HoverMoved = false;
    HoverName = HoverAt(HoverX, HoverY);
}

unsigned HoverAt(int x, int y)
{
    if (x < 0 || y < 0)
        return PICK_NONE;
    uint32_t buffer[PICK_BUFFER_WORDS];
    SetFramePass(FRAME_HOVER);
    int hits = SelectAt(x, y, buffer);
    SetFramePass(FRAME_PICK);
    return hits <= 0 ? PICK_NONE : ChooseNearestPick(buffer, PICK_BUFFER_WORDS, hits);
}
