// The fountain's software fill without a display: the wide fill gives the bits of the one-pixel
// fill, and a fill leaves nothing of the last one behind. (What it must look like is checked
// against the GL's own squares in the GL tests.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/processor.h"
#include "scene/fountain_raster.h"
#include "scene/particles.h"

namespace {

// A round grey glow with its mipmap levels, black at the edges, as the program's is.
void MakeGlow(GlowLevels* glow)
{
    ASSERT_TRUE(StartGlowLevels(glow, 32));
    std::vector<uint8_t> texels(32 * 32 * 3);
    for (int level = 0; level < glow->levelCount; level++) {
        int n = 32 >> level;
        for (int y = 0; y < n; y++)
            for (int x = 0; x < n; x++) {
                double dx = (x + 0.5) / n - 0.5, dy = (y + 0.5) / n - 0.5;
                double r = std::sqrt(dx * dx + dy * dy) * 2.0;
                int v = r >= 1.0 ? 0 : (int)(255.0 * (1.0 - r) * (1.0 - r));
                for (int c = 0; c < 3; c++)
                    texels[(size_t)(y * n + x) * 3 + c] = (uint8_t)v;
            }
        SetGlowLevel(glow, level, texels.data());
    }
}

// The scene's camera (45 degrees, from (0, 3, 6) at the origin) and the emitter's translation, for
// a 546 x 282 view, as the GL's projection times model-view.
void SceneTransform(float mvp[16])
{
    const double pi = 3.14159265358979323846;
    double f = 1.0 / std::tan(22.5 * pi / 180.0), aspect = 546.0 / 282.0, zNear = 0.1, zFar = 150.0;
    double length = std::sqrt(45.0), fy = -3.0 / length, fz = -6.0 / length;   // looking along (0, fy, fz)
    // Rows of the camera: side (1, 0, 0), up (0, -fz, fy), back (0, -fy, -fz); then the eye and
    // the emitter (-10, -17, 0) moved to the origin.
    double up[3] = {0.0, -fz, fy}, back[3] = {0.0, -fy, -fz};
    double eye[3] = {0.0, 3.0, 6.0}, emitter[3] = {-10.0, -17.0, 0.0};
    double shift[3];
    for (int k = 0; k < 3; k++)
        shift[k] = emitter[k] - eye[k];
    double upShift = up[1] * shift[1] + up[2] * shift[2], backShift = back[1] * shift[1] + back[2] * shift[2];
    // Eye coordinates: x' = x + shift.x, y' = up . (p + shift), z' = back . (p + shift).
    double view[16] = {1, 0, 0, 0, 0, up[1], back[1], 0, 0, up[2], back[2], 0, shift[0], upShift, backShift, 1};
    double projection[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (zFar + zNear) / (zNear - zFar), -1,
                             0, 0, 2 * zFar * zNear / (zNear - zFar), 0};
    for (int column = 0; column < 4; column++)
        for (int row = 0; row < 4; row++) {
            double sum = 0.0;
            for (int k = 0; k < 4; k++)
                sum += projection[k * 4 + row] * view[column * 4 + k];
            mvp[column * 4 + row] = (float)sum;
        }
}

class FountainFill : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeGlow(&glow);
        SceneTransform(mvp);
        for (Particle& p : ParticleFountain)
            p = Particle{};
        ParticleRandomState = 1;
        ResetParticles();
    }
    void TearDown() override
    {
        FillFountainWide = ProcessorHasAvx2();
        ResetParticles();
    }
    void Step(int steps)
    {
        for (int k = 0; k < steps; k++)
            for (Particle& p : ParticleFountain)
                MoveParticle(&p);
    }
    GlowLevels glow;
    float      mvp[16];
};

TEST_F(FountainFill, WideFillGivesTheBitsOfTheOnePixelFill)
{
    if (!ProcessorHasAvx2())
        GTEST_SKIP() << "the processor has no AVX2: there is no wide fill to compare";
    FountainPicture wide{}, narrow{};
    SizeFountainPicture(&wide, 546, 282, 0, 0, 282);
    SizeFountainPicture(&narrow, 546, 282, 0, 0, 282);
    for (int steps : {0, 30, 150}) {   // all at the emitter, spreading, spread out
        SCOPED_TRACE(testing::Message() << "after " << steps << " steps");
        Step(steps);
        FillFountainWide = true;
        FillFountain(&wide, glow, mvp, ParticleFountain, PARTICLE_COUNT);
        FillFountainWide = false;
        FillFountain(&narrow, glow, mvp, ParticleFountain, PARTICLE_COUNT);
        ASSERT_LT(narrow.x0, narrow.x1);
        EXPECT_EQ(std::memcmp(wide.pixels.data(), narrow.pixels.data(), wide.pixels.size()), 0);
        EXPECT_EQ(wide.x0, narrow.x0);
        EXPECT_EQ(wide.y1, narrow.y1);
    }
}

TEST_F(FountainFill, EachFillStartsFromBlackAndClampsAtFull)
{
    FountainPicture picture{};
    SizeFountainPicture(&picture, 546, 282, 0, 0, 282);
    FillFountain(&picture, glow, mvp, ParticleFountain, PARTICLE_COUNT);   // a thousand on one spot
    int full = 0;
    for (size_t i = 0; i < picture.pixels.size(); i += 4)
        full += picture.pixels[i] == 255 && picture.pixels[i + 1] == 255;
    EXPECT_GT(full, 20) << "a thousand glows on one spot fill its middle";
    EXPECT_LT(picture.x1 - picture.x0, 40);

    Step(150);
    for (int i = 0; i < PARTICLE_COUNT; i++)
        ParticleFountain[i].active = i % 2 == 0;
    FountainPicture fresh{};
    SizeFountainPicture(&fresh, 546, 282, 0, 0, 282);
    FillFountain(&picture, glow, mvp, ParticleFountain, PARTICLE_COUNT);
    FillFountain(&fresh, glow, mvp, ParticleFountain, PARTICLE_COUNT);
    EXPECT_EQ(std::memcmp(picture.pixels.data(), fresh.pixels.data(), fresh.pixels.size()), 0);

    for (Particle& p : ParticleFountain)
        p.active = false;
    FillFountain(&picture, glow, mvp, ParticleFountain, PARTICLE_COUNT);
    EXPECT_EQ(std::vector<uint8_t>(picture.pixels.size(), 0), picture.pixels);
    EXPECT_GE(picture.x0, picture.x1);
}

}  // namespace
