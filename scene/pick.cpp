// pick.cpp - which clickable label lies under a client pixel, through GL selection mode.
//
// The whole scene is re-drawn (without its full-window images) through a 2 x 2 pixel pick matrix
// and the perspective recorded at set-up; the selection buffer then says which named items touched
// that region and how near. The choice among the records is ChooseNearestPick (pick_records.cpp).
//
// User-interface thread only, between two normal frames, with the scene's rendering context
// current. The 32-word selection buffer is on the stack; nothing is allocated.
#include "scene/pick.h"

#include "platform/gl.h"

#include <cstring>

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
    gluPickMatrix((GLdouble)x, (GLdouble)(viewport[3] - y), 2.0, 2.0, viewport);
    // The aspect of the client rectangle at set-up, which is the one the frame was drawn with
    // unless the window was resized since.
    // A zero height counts as 1, as in ResizeView.
    int    height = SetupClientRect.bottom > 0 ? SetupClientRect.bottom : 1;
    double aspect = (double)SetupClientRect.right / (double)height;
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
