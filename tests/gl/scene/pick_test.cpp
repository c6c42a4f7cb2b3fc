// Picking in the real scene window: the table of labels, bare spots, the emitter, the prompt, a
// scroll glyph under the point, and a re-created window of another size.
#include "platform/gl.h"

#include <cmath>

#include "scene/child_slot.h"
#include "scene/frame.h"
#include "scene/particles.h"
#include "scene/pick.h"
#include "scene/scene_gl.h"
#include "scene/scroll_texts.h"
#include "scene_window.h"

namespace {

struct LabelCentre {
    unsigned name;
    float    x, y;  // world centre, z = 0
};
const LabelCentre Centres[] = {
    {PICK_QUIT, 3.1f, 1.45f},    {PICK_MINIMIZE, 2.6f, 1.45f}, {PICK_NOTE, 2.1f, 1.45f},
    {PICK_NFO, 1.6f, 1.45f},     {PICK_INSTALL, 1.4f, 0.75f},  {PICK_MAKEDIR, 1.4f, 0.45f},
};

class Picking : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SCENE(546, 282);
        ChildSlot = {};
        UseFakeClock(100000, 0);  // the credits line, at its start: far right of the labels
    }
};

TEST_F(Picking, LabelTableInTheStartUpWindow)
{
    struct Case {
        int      x, y;
        unsigned expected;
    } cases[] = {
        {447, 68, PICK_QUIT},    {419, 68, PICK_MINIMIZE}, {391, 68, PICK_NOTE},
        {363, 68, PICK_NFO},     {348, 100, PICK_INSTALL}, {346, 123, PICK_MAKEDIR},
        {500, 200, PICK_NONE},   {20, 20, PICK_NONE},      {540, 275, PICK_NONE},
        // The ends of the two button plates of the skin are the buttons, not bare skin.
        {291, 97, PICK_INSTALL}, {404, 111, PICK_INSTALL}, {295, 131, PICK_MAKEDIR},
        {400, 131, PICK_MAKEDIR},
        // The speaker's grille is the mute; the skin around the speaker is not.
        {478, 168, PICK_MUTE},   {455, 150, PICK_MUTE},    {478, 220, PICK_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickAt(c.x, c.y), c.expected) << "at (" << c.x << ", " << c.y << ")";
}

TEST_F(Picking, LabelCentresProjectWhereTheArtExpectsThem)
{
    struct Case {
        float x, y;
        int   px, py;
    } cases[] = {{3.1f, 1.45f, 447, 68}, {2.6f, 1.45f, 419, 68}, {2.1f, 1.45f, 391, 68},
                 {1.6f, 1.45f, 363, 68}, {1.4f, 0.65f, 347, 110}, {1.4f, 0.35f, 346, 125}};
    for (const Case& c : cases) {
        double wx, wy;
        ProjectToWindow(c.x, c.y, 0.0f, &wx, &wy);
        EXPECT_NEAR(wx, c.px, 1.5);
        EXPECT_NEAR(wy, c.py, 1.5);
    }
}

// Moves of the pointer are only remembered; the next frame lights the label under the last one, and
// until then the light stays where it was.
TEST_F(Picking, TheNextFrameLightsTheLabelUnderTheLastMove)
{
    HoverName = PICK_NONE;
    HoverPointerAt(500, 200);   // plain skin
    HoverPointerAt(391, 68);    // "[?]"
    HoverPointerAt(447, 68);    // "[X]": the last move counts
    EXPECT_EQ(HoverName, PICK_NONE);
    DrawFrame(false);
    EXPECT_EQ(HoverName, PICK_QUIT);
    HoverPointerAt(500, 200);
    EXPECT_EQ(HoverName, PICK_QUIT);
    DrawFrame(false);
    EXPECT_EQ(HoverName, PICK_NONE);
    HoverPointerAt(-1, -1);     // the pointer left the window
    DrawFrame(false);
    EXPECT_EQ(HoverName, PICK_NONE);
}

TEST_F(Picking, TheFountainIsNoLabel)
{
    // The emitter, drawn after "[X]" is named, must not quit the program: it is bare skin.
    ResetParticles();
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(PickAt(198, 138), PICK_NONE);
    // Make sure the fountain really was under the point: the raw records hold its placeholder.
    uint32_t buffer[PICK_BUFFER_WORDS];
    int hits = SelectAt(198, 138, buffer);
    bool placeholder = false;
    for (int h = 0, at = 0; h < hits && at + 3 <= PICK_BUFFER_WORDS; h++) {
        if (buffer[at] == 1 && buffer[at + 3] == PICK_NONE)
            placeholder = true;
        at += 3 + (int)buffer[at];
    }
    EXPECT_TRUE(placeholder) << "no particle under the emitter";
}

TEST_F(Picking, TheDirectoryPromptIsNoLabel)
{
    ChildSlot.shown = MAKEDIR_SHOWN;
    double wx, wy;
    ProjectToWindow(-3.0f, 0.65f, 0.0f, &wx, &wy);
    EXPECT_NEAR(wx, 114.0, 3.0);
    EXPECT_NEAR(wy, 110.0, 3.0);
    // Somewhere on the prompt's glyphs a pick must find the prompt's record, and give no label.
    int onGlyph = 0;
    for (int dx = -40; dx <= 40; dx += 2) {
        int x = (int)wx + dx, y = (int)wy - 3;
        uint32_t buffer[PICK_BUFFER_WORDS];
        int hits = SelectAt(x, y, buffer);
        if (hits > 0 && ChooseNearestPick(buffer, PICK_BUFFER_WORDS, hits) == PICK_NONE &&
            buffer[0] == 1 && buffer[3] == PICK_NONE)
            onGlyph++;
        EXPECT_EQ(PickAt(x, y), PICK_NONE) << "at (" << x << ", " << y << ")";
    }
    EXPECT_GT(onGlyph, 3);
    ChildSlot = {};
}

TEST_F(Picking, ALabelWinsOverTheScrollTextPassingUnderIt)
{
    // Walk the credits line across "[X]" until one of its glyphs lies under the point, seen as a
    // record without a name; the label must still be picked then.
    double wx, wy;
    ProjectToWindow(3.1f, 1.45f, 0.0f, &wx, &wy);
    int x = (int)std::lround(wx), y = (int)std::lround(wy);
    int found = 0;
    for (uint32_t elapsed = 0; elapsed < 26000 && found < 3; elapsed += 20) {
        FakeTick = 100000 + elapsed;
        uint32_t buffer[PICK_BUFFER_WORDS];
        int hits = SelectAt(x, y, buffer);
        ASSERT_GT(hits, 0);
        if (buffer[0] != 0)
            continue;  // no glyph under the point at this moment
        found++;
        EXPECT_EQ(ChooseNearestPick(buffer, PICK_BUFFER_WORDS, hits), PICK_QUIT);
        EXPECT_EQ(PickAt(x, y), PICK_QUIT) << "scroll x " << ScrollX;
    }
    EXPECT_GT(found, 0) << "the scroll text never passed under the label";
}

TEST_F(Picking, ARecreatedWindowPicksLabelsWhereTheyAreDrawn)
{
    for (int size = 0; size < 2; size++) {
        int w = size == 0 ? 640 : 546, h = size == 0 ? 480 : 282;
        // The greetings list is scrolling when the window is re-created: it starts over.
        UseFakeClock(100000, 1);
        FakeTick = 100000 + 30000;
        REQUIRE_SCENE(w, h);
        DrawFrame(false);
        EXPECT_EQ(ScrollIndex, 1);
        EXPECT_FLOAT_EQ(ScrollX, 29.0f);
        UseFakeClock(100000, 0);
        EXPECT_EQ(SetupClientRect.right, w);
        EXPECT_EQ(SetupClientRect.bottom, h);
        for (const LabelCentre& c : Centres) {
            double wx, wy;
            ProjectToWindow(c.x, c.y, 0.0f, &wx, &wy);
            EXPECT_EQ(PickAt((int)std::lround(wx), (int)std::lround(wy)), c.name)
                << w << "x" << h << " at (" << wx << ", " << wy << ")";
        }
        EXPECT_EQ(PickAt(w - 10, h - 10), PICK_NONE);
    }
}

TEST(View, ZeroHeightAndPixelOrtho)
{
    REQUIRE_SCENE(546, 282);
    GLint viewport[4];
    GLfloat projection[16];
    ResizeView(546, 0);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_GE(viewport[2], 1);
    EXPECT_EQ(viewport[3], 1);
    EXPECT_NEAR(projection[5] / projection[0], 546.0 / 282.0, 0.01);  // the artwork's aspect, no division by 0

    // In a 640 x 480 client the artwork keeps its shape: 640 x 331, centred, black bars above and
    // below. The pixel projection maps the artwork's corners onto that rectangle's corners.
    ResizeView(640, 480);
    PushPixelOrtho(0, 0, 546, 282);
    GLdouble model[16], proj[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 75);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 331);
    GLdouble x, y, z;
    gluProject(0.0, 0.0, 0.0, model, proj, viewport, &x, &y, &z);
    EXPECT_NEAR(x, 0.0, 1e-3);
    EXPECT_NEAR(y, 406.0, 1e-3);  // GL counts from the bottom: this is the top-left corner
    gluProject(546.0, 282.0, 0.0, model, proj, viewport, &x, &y, &z);
    EXPECT_NEAR(x, 640.0, 1e-3);
    EXPECT_NEAR(y, 75.0, 1e-3);
    PopPixelOrtho();
    GLint mode;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    ResizeView(546, 282);
}

}  // namespace
