// The particle fountain's generator, births and motion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "scene/particles.h"

namespace {

// An independent copy of the generator, to check the fountain's draws against.
struct Lcg {
    // Starts at 1, the same seed ResetToProgramStart gives ParticleRandomState, so this copy and
    // the fountain's generator yield the same values draw for draw.
    uint32_t state = 1;
    int Next()
    {
        // Unsigned arithmetic wraps modulo 2^32; from state 1 this gives 214013 + 2531011 =
        // 2745024.
        state = state * 214013u + 2531011u;
        // Keeps bits 16 to 30, so results run from 0 to 32767; 2745024 >> 16 is 41, the first
        // expected value below.
        return (int)((state >> 16) & 0x7FFF);
    }
};

// Tests that call ResetParticles or read the generator start here, so particles and generator
// state left by an earlier test cannot change their draws.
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

// ResetParticles is expected to draw four values per particle, in the order fade, xi, yi, zi; the
// loop replays that order with its own generator.
TEST(ParticleFountainTest, ResetDrawsFadeThenVelocitiesInRange)
{
    ResetToProgramStart();
    ResetParticles();
    Lcg r;
    float minXi = 1e9f, maxXi = -1e9f, minYi = 1e9f, maxYi = -1e9f, minFade = 1e9f, maxFade = -1e9f;
    for (const Particle& p : ParticleFountain) {
        // n % 100 runs from 0 to 99, so fade runs from 0.003 to 0.102, computed in double and then
        // narrowed to float.
        float fade = (float)((r.Next() % 100) * 0.001 + 0.003);
        // Subtracting 26 gives xi from -260 to 230, while yi and zi subtract 25 and run from -250
        // to 240.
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
    // Equal states prove exactly four draws per particle and no others.
    EXPECT_EQ(ParticleRandomState, r.state);
}

// One step is expected to add velocity / 2000 to each coordinate, add zg (-0.5) to zi and subtract
// fade from life.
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
        // For example, xi -260 moves x to -0.13.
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
    // The generator is still at its seed, so nothing was redrawn while life stood at exactly zero.
    EXPECT_EQ(ParticleRandomState, 1u);

    // Life falls to -0.5, which triggers the rebirth: position back to the origin, life 1 and four
    // fresh draws from seed 1.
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

// Counts the steps until rebirth sets life back to exactly 1.0f; the step limit stops the loop if
// that never happens.
TEST(ParticleFountainTest, LifetimeFollowsFade)
{
    // Fade 0.102 leaves life at about 0.08 after 9 steps and below zero on the 10th; fade 0.003
    // stays non-negative for 333 steps and goes below zero on the 334th.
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

// After a second reset, positions stay where motion left them, life returns to 1 and velocities
// come from the generator's later state.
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
    // Requires only more than half to change, because a fresh draw can repeat an old value.
    EXPECT_GT(changedVelocity, PARTICLE_COUNT / 2);
}

// Two runs of 400 steps from the same seed must leave the same bytes in every particle.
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

// The fountain's clock: 60 steps for every second of the tick, however the frames fall.
namespace {
// Scripted time in milliseconds; the fixture sets ParticleTickSource to return it in place of the
// real clock.
uint32_t ClockNow;
uint32_t ScriptedClock() { return ClockNow; }

struct ParticleClockFixture : ::testing::Test {
    uint32_t (*saved)() = nullptr;
    void SetUp() override
    {
        // Keeps the real source so TearDown can put it back for later tests.
        saved = ParticleTickSource;
        ParticleTickSource = ScriptedClock;
    }
    void TearDown() override { ParticleTickSource = saved; }

    // Steps taken over `frames` frames spaced by the given milliseconds (cycled), from `start`.
    std::vector<int> Run(uint32_t start, std::vector<uint32_t> spacing, int frames)
    {
        ClockNow = start;
        // Restarts after ClockNow is set, so steps are counted from the run's start time.
        RestartParticleClock();
        std::vector<int> steps;
        for (int i = 0; i < frames; i++) {
            // Spacings are used in turn and repeat; uint32 addition wraps like a real tick count.
            ClockNow += spacing[(size_t)i % spacing.size()];
            steps.push_back(ParticleStepsDue());
        }
        return steps;
    }
};
}  // namespace

TEST_F(ParticleClockFixture, SixtyStepsASecondAtAnyFrameRate)
{
    struct Case { const char* what; std::vector<uint32_t> spacing; int frames; int perFrameMin, perFrameMax; };
    const Case cases[] = {
        {"60 Hz (16, 17, 17 ms)", {16, 17, 17}, 60, 1, 1},
        {"60 Hz (17, 17, 16 ms)", {17, 17, 16}, 60, 1, 1},
        {"144 Hz (7 ms)", {7}, 144, 0, 1},
        {"30 Hz (33, 34, 33 ms)", {33, 34, 33}, 30, 2, 2},
        {"uncapped 1 ms", {1}, 1000, 0, 1},
    };
    for (const Case& c : cases) {
        std::vector<int> steps = Run(5000, c.spacing, c.frames);
        int total = 0, low = 1 << 30, high = 0;
        for (int s : steps) {
            total += s;
            low = std::min(low, s);
            high = std::max(high, s);
        }
        uint32_t ms = 0;
        for (int i = 0; i < c.frames; i++) ms += c.spacing[(size_t)i % c.spacing.size()];
        // Adding 8 ms, about half of a 16.7 ms step, gives 60 steps for each case: 1000 ms at 60
        // Hz and 30 Hz, 1008 ms at 144 Hz, and (1016 * 60) / 1000 = 60.
        EXPECT_EQ(total, (int)((ms + 8) * 60 / 1000)) << c.what;   // counted from half a step in
        EXPECT_GE(low, c.perFrameMin) << c.what;
        EXPECT_LE(high, c.perFrameMax) << c.what;
    }
}

TEST_F(ParticleClockFixture, APauseIsNotCaughtUpAndTheTickWrapIsCrossed)
{
    // The start lies 296 ms before 2^32, so the 5000 ms gap crosses the wrap; that frame gets only
    // PARTICLE_MAX_CATCH_UP steps, and the 17 ms frames before and after it get one step each.
    std::vector<int> steps = Run(4294967000u, {17, 17, 5000, 17, 17, 17}, 6);   // wraps at the 3rd
    EXPECT_EQ(steps, (std::vector<int>{1, 1, PARTICLE_MAX_CATCH_UP, 1, 1, 1}));
}
