// The drawn frame checked by pixel: the scroll text only inside the mask's band, the skin
// brightened by a fifth, the dark-blue label buttons where they belong, the directory prompt.
#include "platform/gl.h"

#include <algorithm>
#include <cmath>

#include "scene/art_view.h"
#include "scene/child_slot.h"
#include "scene/fountain_picture.h"
#include "scene/frame.h"
#include "platform/dib_image.h"
#include "resources/resource_ids.h"
#include "scene/particles.h"
#include "scene/pick.h"
#include "scene/scene_gl.h"
#include "scene/scroll_texts.h"
#include "scene_window.h"

namespace {

// The band of the mask, in window pixels of the 546 x 282 window, widened by the texture filter's
// reach (the 546 x 282 images become 512 x 256 textures).
const int BandLeft = 30, BandRight = 321, BandTop = 60, BandBottom = 71, FilterReach = 3;

bool NearBand(int x, int y)
{
    return x >= BandLeft - FilterReach && x <= BandRight + FilterReach &&
           y >= BandTop - FilterReach && y <= BandBottom + FilterReach;
}

class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SCENE(546, 282);
        ChildSlot = {};
        UseFakeClock(100000, 0);
        for (Particle& p : ParticleFountain)  // the fountain would cover what is checked here
            p.active = false;
    }
    void TearDown() override
    {
        ResetParticles();
        ChildSlot = {};
    }
    static bool HaveArt()
    {
        uint32_t size = 0;
        return FindEmbeddedResource(SKIN_BITMAP_ID, RESOURCE_BITMAP, &size) &&
               FindEmbeddedResource(MASK_BITMAP_ID, RESOURCE_BITMAP, &size);
    }
};

int Difference(const Pixel& a, const Pixel& b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

TEST_F(Frame, ScrollTextShowsOnlyInsideTheBand)
{
    if (!HaveArt())
        GTEST_SKIP() << "skin and mask bitmaps not embedded";
    // Two moments of the credits line: everything that differs is the text, and it must all lie
    // inside the band.
    FakeTick = 100000 + 4000;
    Picture a = DrawAndRead();
    FakeTick = 100000 + 9000;
    Picture b = DrawAndRead();
    int inside = 0, outside = 0;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            if (Difference(a.At(x, y), b.At(x, y)) <= 2)
                continue;
            if (NearBand(x, y))
                inside++;
            else
                outside++;
        }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
}

TEST_F(Frame, SkinIsBrightenedByAFifth)
{
    if (!HaveArt())
        GTEST_SKIP() << "skin bitmap not embedded";
    uint32_t size = 0;
    const unsigned char* bytes = FindEmbeddedResource(SKIN_BITMAP_ID, RESOURCE_BITMAP, &size);
    DibImage skin;
    ASSERT_TRUE(ReadDib(bytes, size, &skin, nullptr));
    ASSERT_EQ(skin.width, 546);
    ASSERT_EQ(skin.height, 282);
    auto skinAt = [&](int x, int y) {
        int row = skin.bottomUp ? skin.height - 1 - y : y;
        const unsigned char* p = skin.pixels + (size_t)row * skin.rowBytes + 3 * x;
        return Pixel{p[2], p[1], p[0]};
    };

    Picture frame = DrawAndRead();
    int checked = 0, wrong = 0;
    for (int y = 8; y < 282 - 8; y += 6)
        for (int x = 8; x < 546 - 8; x += 6) {
            if (NearBand(x, y) || (x > 320 && y < 140))
                continue;  // the scroll band and the labels
            // Only where the skin is flat, so the texture's resampling does not matter.
            Pixel centre = skinAt(x, y);
            bool flat = true;
            for (int dy = -4; dy <= 4 && flat; dy++)
                for (int dx = -4; dx <= 4 && flat; dx++)
                    flat = Difference(skinAt(x + dx, y + dy), centre) <= 3;
            if (!flat)
                continue;
            Pixel want{std::min(255, (int)std::lround(centre.r * 1.2)),
                       std::min(255, (int)std::lround(centre.g * 1.2)),
                       std::min(255, (int)std::lround(centre.b * 1.2))};
            // Outside the face (the shape's key colour) the skin is black: an unshaped window shows it.
            if (IsShapeKeyColour((unsigned char)centre.r, (unsigned char)centre.g, (unsigned char)centre.b))
                want = Pixel{0, 0, 0};
            checked++;
            if (Difference(frame.At(x, y), want) > 10) {
                wrong++;
                ADD_FAILURE() << "at (" << x << ", " << y << ") skin " << centre.r << "," << centre.g
                              << "," << centre.b << " drawn " << frame.At(x, y).r << ","
                              << frame.At(x, y).g << "," << frame.At(x, y).b;
                if (wrong > 5)
                    return;
            }
        }
    EXPECT_GT(checked, 50) << "too little flat skin to check";
}

TEST_F(Frame, DarkBlueButtonsSitOnTheirCentres)
{
    Picture frame = DrawAndRead();
    struct Case {
        int cx, cy;       // expected centre, window pixels
        int halfWidth;    // expected half width of the quad, pixels
    } cases[] = {{447, 68, 5}, {419, 68, 5}, {391, 68, 5}, {363, 68, 15}};
    for (const Case& c : cases) {
        int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1, count = 0;
        // The neighbouring buttons stand 28 pixels apart: look only as far as this one reaches.
        for (int y = c.cy - 12; y <= c.cy + 12; y++)
            for (int x = c.cx - c.halfWidth - 6; x <= c.cx + c.halfWidth + 6; x++) {
                Pixel p = frame.At(x, y);
                if (p.r < 12 && p.g < 12 && std::abs(p.b - 102) <= 8) {  // (0, 0, 0.4)
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    count++;
                }
            }
        SCOPED_TRACE(testing::Message() << "button at (" << c.cx << ", " << c.cy << ")");
        ASSERT_GT(count, 10);
        EXPECT_NEAR((left + right) / 2.0, c.cx, 1.5);
        EXPECT_NEAR((top + bottom) / 2.0, c.cy, 1.5);
        EXPECT_NEAR((right - left + 1) / 2.0, c.halfWidth, 2.0);
    }
}

TEST_F(Frame, DirectoryPromptOnlyWhileTheControlsAreShown)
{
    Picture without = DrawAndRead();
    ChildSlot.shown = MAKEDIR_SHOWN;
    Picture with = DrawAndRead();
    ChildSlot = {CHILD_LOG_BOX, (ControlHandle)0x5000};  // a log box: no prompt
    Picture logBox = DrawAndRead();

    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1, count = 0, same = 0;
    for (int y = 0; y < with.height; y++)
        for (int x = 0; x < with.width; x++) {
            if (Difference(without.At(x, y), logBox.At(x, y)) == 0)
                same++;
            if (Difference(without.At(x, y), with.At(x, y)) > 2) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                count++;
            }
        }
    EXPECT_EQ(same, with.width * with.height);
    ASSERT_GT(count, 30);
    EXPECT_NEAR((left + right) / 2.0, 114.0, 6.0);
    EXPECT_NEAR(bottom, 110.0, 3.0);  // the baseline, apart from descenders
    EXPECT_LT(right - left, 200);
}

// Muted, the speaker is crossed out in red over its grille (about window pixel (478, 168)); not
// muted, no red is there. The speaker's hit area is the same either way.
TEST_F(Frame, MutedSpeakerIsCrossedOut)
{
    auto redPixels = [](const Picture& p) {
        int count = 0;
        for (int y = 140; y <= 196; y++)
            for (int x = 450; x <= 506; x++) {
                Pixel q = p.At(x, y);
                if (q.r > 150 && q.g < 60 && q.b < 60) count++;
            }
        return count;
    };
    SpeakerMuted = false;
    Picture playing = DrawAndRead();
    SpeakerMuted = true;
    Picture muted = DrawAndRead();
    SpeakerMuted = false;
    EXPECT_EQ(redPixels(playing), 0);
    EXPECT_GT(redPixels(muted), 150);   // two bars across a grille some 60 pixels wide
    // The bars cross at the speaker's middle.
    Pixel middle = muted.At(478, 168);
    EXPECT_TRUE(middle.r > 150 && middle.g < 60 && middle.b < 60)
        << "(" << middle.r << ", " << middle.g << ", " << middle.b << ")";
}

}  // namespace

namespace {

// The sizes a frame is drawn at: the shaped start-up window (1:1) and 640 x 480 (letterboxed).
struct WindowSize {
    int width, height;
};
const WindowSize BothWindowSizes[] = {{546, 282}, {640, 480}};

// The kept picture of the mask and skin layers must give the very pixels the layers give: at 1:1
// in the shaped window and letterboxed at 640 x 480 (where the face's mask ends the frame), with
// the scroll text at several places of both texts, the fountain running, a lit label, the muted
// speaker and the directory prompt.
TEST(StillBackground, DrawsThePixelsOfTheLayers)
{
    for (const WindowSize& size : BothWindowSizes) {
        if (!OpenTestScene(size.width, size.height))
            GTEST_SKIP() << "no X display (run under Xvfb, DISPLAY set)";
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        for (int i = 0; i < 3; i++)   // a new view's first frames draw the layers themselves
            DrawFrame(false);
        uint32_t (*particleClock)() = ParticleTickSource;
        ParticleTickSource = []() { return FakeTick; };
        struct Moment {
            int      scrollIndex;
            uint32_t elapsed;   // ms into the pass
            unsigned hover;
            bool     muted, prompt;
        } moments[] = {
            {0, 0, PICK_NONE, false, false},      {0, 9000, PICK_QUIT, false, false},
            {0, 17000, PICK_INSTALL, false, true}, {1, 20000, PICK_NONE, true, false},
            {1, 41000, PICK_MUTE, true, true},
        };
        for (const Moment& m : moments) {
            SCOPED_TRACE(testing::Message() << "text " << m.scrollIndex << " at " << m.elapsed << " ms");
            UseFakeClock(200000, m.scrollIndex);
            RestartParticleClock();
            FakeTick = 200000 + m.elapsed;
            HoverName = m.hover;
            SpeakerMuted = m.muted;
            ChildSlot = {};
            if (m.prompt)
                ChildSlot.shown = MAKEDIR_SHOWN;
            // The same fountain for both frames: its state and clock are put back in between.
            static Particle saved[PARTICLE_COUNT];
            std::copy(ParticleFountain, ParticleFountain + PARTICLE_COUNT, saved);
            uint32_t random = ParticleRandomState;

            UseStillBackground = true;
            Picture kept = DrawAndRead();
            EXPECT_TRUE(StillBackgroundDrawn());
            std::copy(saved, saved + PARTICLE_COUNT, ParticleFountain);
            ParticleRandomState = random;
            UseFakeClock(200000, m.scrollIndex);
            RestartParticleClock();
            FakeTick = 200000 + m.elapsed;
            UseStillBackground = false;
            Picture layers = DrawAndRead();
            UseStillBackground = true;

            int differing = 0, largest = 0;
            for (int y = 0; y < kept.height; y++)
                for (int x = 0; x < kept.width; x++) {
                    int d = Difference(kept.At(x, y), layers.At(x, y));
                    differing += d != 0;
                    largest = std::max(largest, d);
                }
            EXPECT_EQ(differing, 0) << "largest channel difference " << largest;
        }
        ParticleTickSource = particleClock;
        HoverName = PICK_NONE;
        SpeakerMuted = false;
        ChildSlot = {};
    }
    OpenTestScene(546, 282);   // the size the other tests expect
}

}  // namespace

namespace {

// The fountain drawn as one picture must look like the GL's own squares: the same particles drawn
// both ways, from the program's start (all at the emitter) to a spread-out fountain. Both keep to
// the same rules of sampling and rounding; what is left to chance is a level here and there (a
// pixel on a square's edge, a rounding tie), which adds up to a few levels where many overlap.
// Expects the scene open at its size.
void ExpectFountainLikeTheSquares()
{
    uint32_t (*particleClock)() = ParticleTickSource;
    ParticleTickSource = []() { return FakeTick; };
    UseFakeClock(300000, 0);
    FakeTick = 300000;
    RestartParticleClock();
    for (Particle& p : ParticleFountain)
        p = Particle{};
    ResetParticles();
    for (int frame = 1; frame <= 150; frame++) {
        FakeTick += 17;   // a step a frame
        if (frame != 1 && frame != 40 && frame != 150) {
            DrawFrame(false);
            continue;
        }
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        static Particle saved[PARTICLE_COUNT];
        std::copy(ParticleFountain, ParticleFountain + PARTICLE_COUNT, saved);
        uint32_t random = ParticleRandomState, tick = FakeTick;
        auto again = [&]() {   // the same particles, scroll text and clocks for the next drawing
            std::copy(saved, saved + PARTICLE_COUNT, ParticleFountain);
            ParticleRandomState = random;
            UseFakeClock(300000, 0);
            FakeTick = tick;
            RestartParticleClock();
        };
        UseFountainPicture = true;
        again();
        Picture picture = DrawAndRead();
        UseFountainPicture = false;
        again();
        Picture squares = DrawAndRead();
        again();
        for (Particle& p : ParticleFountain)
            p.active = false;
        Picture none = DrawAndRead();
        UseFountainPicture = true;
        again();
        DrawFrame(false);   // the frame this one is, so the fountain goes on from here

        int differing = 0, apart = 0, largest = 0, lit = 0;
        for (int y = 0; y < picture.height; y++)
            for (int x = 0; x < picture.width; x++) {
                int d = Difference(picture.At(x, y), squares.At(x, y));
                differing += d != 0;
                apart += d > 1;
                largest = std::max(largest, d);
                lit += Difference(squares.At(x, y), none.At(x, y)) != 0;
            }
        EXPECT_GT(lit, frame == 1 ? 100 : 5000) << "the fountain was not drawn";   // all at the emitter first
        // A level apart here and there (a tenth or so of the lit pixels, with a glow of fine
        // detail); two or more in one pixel of a hundred; never more than four.
        EXPECT_LE(largest, 4);
        EXPECT_LE(differing, lit / 5) << lit << " pixels lit by the fountain";
        EXPECT_LE(apart, lit / 100) << lit << " pixels lit by the fountain";
    }
    ParticleTickSource = particleClock;
}

// In the shaped window and letterboxed at 640 x 480.
TEST(FountainPicture, LooksLikeTheSquares)
{
    for (const WindowSize& size : BothWindowSizes) {
        if (!OpenTestScene(size.width, size.height))
            GTEST_SKIP() << "no X display (run under Xvfb, DISPLAY set)";
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        ExpectFountainLikeTheSquares();
    }
    OpenTestScene(546, 282);   // the size the other tests expect
}

// A release's own glow may be larger and coloured (its kit takes any particle bitmap): red and
// green apart, so the picture takes its one-pixel fill, and 64 x 64.
TEST(FountainPicture, LooksLikeTheSquaresWithAColouredGlow)
{
    REQUIRE_SCENE(546, 282);
    const int size = 64;
    std::vector<unsigned char> glow((size_t)size * size * 3);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            double dx = (x + 0.5) / size - 0.5, dy = (y + 0.5) / size - 0.5;
            double r = std::sqrt(dx * dx + dy * dy) * 2.0;
            unsigned char* texel = &glow[((size_t)y * size + x) * 3];
            texel[0] = (unsigned char)(r >= 1.0 ? 0 : 255.0 * (1.0 - r));                // a cone
            texel[1] = (unsigned char)(r >= 1.0 ? 0 : 255.0 * std::fabs(std::sin(6.0 * r)));   // rings
            texel[2] = 200;
        }
    glBindTexture(GL_TEXTURE_2D, SkinTextures[SKIN_TEXTURE_GLOW]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, size, size, GL_RGB, GL_UNSIGNED_BYTE, glow.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    ForgetFountainPicture(false);   // the glow's levels are read afresh
    ExpectFountainLikeTheSquares();
    LoadSkinTextures();   // the program's own glow again
}

}  // namespace
