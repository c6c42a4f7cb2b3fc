// The particle fountain's generator, births and motion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "scene/particles.h"

namespace {

// An independent copy of the generator, to check the fountain's draws against.
struct Lcg {
    uint32_t state = 1;
    int Next()
    {
        state = state * 214013u + 2531011u;
        return (int)((state >> 16) & 0x7FFF);
    }
};

void ResetToProgramStart()
{
    std::memset(ParticleFountain, 0, sizeof(ParticleFountain));
    ParticleRandomState = 1;
}

TEST(ParticleRandom, IsTheClassicSequenceFromOne)
{
    ResetToProgramStart();
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int e : expected)
        EXPECT_EQ(ParticleRandom(), e);
}

TEST(ParticleFountainTest, ResetDrawsFadeThenVelocitiesInRange)
{
    ResetToProgramStart();
    ResetParticles();
    Lcg r;
    float minXi = 1e9f, maxXi = -1e9f, minYi = 1e9f, maxYi = -1e9f, minFade = 1e9f, maxFade = -1e9f;
    for (const Particle& p : ParticleFountain) {
        float fade = (float)((r.Next() % 100) * 0.001 + 0.003);
        float xi = (float)(((r.Next() % 50) - 26) * 10);
        float yi = (float)(((r.Next() % 50) - 25) * 10);
        float zi = (float)(((r.Next() % 50) - 25) * 10);
        ASSERT_TRUE(p.active);
        ASSERT_EQ(p.life, 1.0f);
        ASSERT_EQ(p.fade, fade);
        ASSERT_EQ(p.xi, xi);
        ASSERT_EQ(p.yi, yi);
        ASSERT_EQ(p.zi, zi);
        ASSERT_EQ(p.r, 1.0f);
        ASSERT_EQ(p.g, 0.5f);
        ASSERT_EQ(p.b, 0.0f);
        ASSERT_EQ(p.xg, 0.0f);
        ASSERT_EQ(p.yg, 0.0f);
        ASSERT_EQ(p.zg, -0.5f);
        ASSERT_EQ(p.x, 0.0f);
        minXi = std::min(minXi, p.xi); maxXi = std::max(maxXi, p.xi);
        minYi = std::min(minYi, p.yi); maxYi = std::max(maxYi, p.yi);
        minFade = std::min(minFade, p.fade); maxFade = std::max(maxFade, p.fade);
    }
    // x leans left (offset 26), y and z do not (25); fade spans 0.003 .. 0.102.
    EXPECT_EQ(minXi, -260.0f);
    EXPECT_EQ(maxXi, 230.0f);
    EXPECT_EQ(minYi, -250.0f);
    EXPECT_EQ(maxYi, 240.0f);
    EXPECT_FLOAT_EQ(minFade, 0.003f);
    EXPECT_FLOAT_EQ(maxFade, 0.102f);
    EXPECT_EQ(ParticleRandomState, r.state);
}

TEST(ParticleFountainTest, FirstStepMovesByBirthVelocity)
{
    ResetToProgramStart();
    ResetParticles();
    Particle born[PARTICLE_COUNT];
    std::memcpy(born, ParticleFountain, sizeof(born));
    for (Particle& p : ParticleFountain)
        MoveParticle(&p);
    for (int i = 0; i < PARTICLE_COUNT; i++) {
        const Particle& p = ParticleFountain[i];
        ASSERT_EQ(p.x, born[i].xi / 2000.0f);
        ASSERT_EQ(p.y, born[i].yi / 2000.0f);
        ASSERT_EQ(p.z, born[i].zi / 2000.0f);
        ASSERT_EQ(p.xi, born[i].xi);
        ASSERT_EQ(p.zi, born[i].zi - 0.5f);
        ASSERT_EQ(p.life, 1.0f - born[i].fade);
    }
}

TEST(ParticleFountainTest, RebirthOnlyOnceLifeIsBelowZero)
{
    ResetToProgramStart();
    Particle p = {};
    p.active = true;
    p.life = 1.0f;
    p.fade = 0.5f;  // 1 -> 0.5 -> 0 exactly -> -0.5
    p.xi = 200.0f;
    p.zg = -0.5f;
    MoveParticle(&p);
    MoveParticle(&p);
    EXPECT_EQ(p.life, 0.0f);
    EXPECT_EQ(p.x, 0.2f);  // still moving: a life of exactly zero is not dead
    EXPECT_EQ(ParticleRandomState, 1u);

    MoveParticle(&p);
    Lcg r;
    EXPECT_EQ(p.life, 1.0f);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_EQ(p.fade, (float)((r.Next() % 100) * 0.001 + 0.003));
    EXPECT_EQ(p.xi, (float)(((r.Next() % 50) - 26) * 10));
    EXPECT_EQ(p.yi, (float)(((r.Next() % 50) - 25) * 10));
    EXPECT_EQ(p.zi, (float)(((r.Next() % 50) - 25) * 10));
    EXPECT_EQ(p.zg, -0.5f);  // acceleration is not redrawn
    EXPECT_EQ(ParticleRandomState, r.state);
}

TEST(ParticleFountainTest, LifetimeFollowsFade)
{
    struct Case { int hundredths; int rebornOnStep; } cases[] = {{99, 10}, {0, 334}};
    for (const Case& c : cases) {
        Particle p = {};
        p.active = true;
        p.life = 1.0f;
        p.fade = (float)(c.hundredths * 0.001 + 0.003);
        int step = 0;
        do {
            ASSERT_LT(step, 1000);
            step++;
            MoveParticle(&p);
        } while (p.life != 1.0f);
        EXPECT_EQ(step, c.rebornOnStep) << "fade " << p.fade;
    }
}

TEST(ParticleFountainTest, SecondResetKeepsPositionsAndRenewsTheRest)
{
    ResetToProgramStart();
    ResetParticles();
    for (int step = 0; step < 5; step++)
        for (Particle& p : ParticleFountain)
            MoveParticle(&p);
    Particle before[PARTICLE_COUNT];
    std::memcpy(before, ParticleFountain, sizeof(before));
    ResetParticles();
    int changedVelocity = 0;
    for (int i = 0; i < PARTICLE_COUNT; i++) {
        const Particle& p = ParticleFountain[i];
        ASSERT_EQ(p.x, before[i].x);
        ASSERT_EQ(p.y, before[i].y);
        ASSERT_EQ(p.z, before[i].z);
        ASSERT_EQ(p.life, 1.0f);
        changedVelocity += p.xi != before[i].xi || p.yi != before[i].yi;
    }
    EXPECT_GT(changedVelocity, PARTICLE_COUNT / 2);
}

TEST(ParticleFountainTest, EveryRunShowsTheSameFountain)
{
    Particle first[PARTICLE_COUNT];
    for (int run = 0; run < 2; run++) {
        ResetToProgramStart();
        ResetParticles();
        for (int step = 0; step < 400; step++)
            for (Particle& p : ParticleFountain)
                MoveParticle(&p);
        if (run == 0)
            std::memcpy(first, ParticleFountain, sizeof(first));
    }
    EXPECT_EQ(std::memcmp(first, ParticleFountain, sizeof(first)), 0);
}

}  // namespace
