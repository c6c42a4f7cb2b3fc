// particles.cpp - state and motion of the particle fountain (drawing is in frame.cpp).
//
// Every random draw comes from one never-seeded linear congruential sequence so that two runs give
// the same fountain. Births always take their four draws in the same order: fade, xi, yi, zi.
//
// User-interface thread only. ParticleFountain is a fixed global array; nothing is allocated.
// The clock keeps the fountain's speed by time, not by the frame rate.
#include "scene/particles.h"

#include "platform/platform.h"

Particle ParticleFountain[PARTICLE_COUNT];
uint32_t ParticleRandomState = 1;

int ParticleRandom()
{
    ParticleRandomState = ParticleRandomState * 214013u + 2531011u;  // modulo 2^32 by wrap
    return (int)((ParticleRandomState >> 16) & 0x7FFF);
}

// fade = (R mod 100) * 0.001 + 0.003; xi uses an offset of 26, yi and zi 25, so the spray leans a
// little to the left.
static void DrawBirthValues(Particle* p)
{
    p->fade = (float)((ParticleRandom() % 100) * 0.001 + 0.003);
    p->xi   = (float)(((ParticleRandom() % 50) - 26) * 10);
    p->yi   = (float)(((ParticleRandom() % 50) - 25) * 10);
    p->zi   = (float)(((ParticleRandom() % 50) - 25) * 10);
}

void ResetParticles()
{
    for (int i = 0; i < PARTICLE_COUNT; i++) {
        Particle* p = &ParticleFountain[i];
        p->active = true;
        p->life   = 1.0f;
        DrawBirthValues(p);
        p->r = 1.0f;
        p->g = 0.5f;
        p->b = 0.0f;
        p->xg = 0.0f;
        p->yg = 0.0f;
        p->zg = -0.5f;
    }
}

void MoveParticle(Particle* p)
{
    p->x += p->xi / PARTICLE_VELOCITY_SCALE;
    p->y += p->yi / PARTICLE_VELOCITY_SCALE;
    p->z += p->zi / PARTICLE_VELOCITY_SCALE;
    p->xi += p->xg;
    p->yi += p->yg;
    p->zi += p->zg;
    p->life -= p->fade;
    if (p->life < 0.0f) {  // strictly: a life of exactly 0 lives one more step
        p->life = 1.0f;
        p->x = 0.0f;
        p->y = 0.0f;
        p->z = 0.0f;
        DrawBirthValues(p);
        p->r = 1.0f;
        p->g = 0.5f;
        p->b = 0.0f;
    }
}

uint32_t (*ParticleTickSource)() = PlatformTickCount;

static uint32_t ParticleClockTick;     // tick at which ParticleClockSteps counts from
static uint32_t ParticleClockSteps;    // steps taken since then

void RestartParticleClock()
{
    ParticleClockTick = ParticleTickSource();
    ParticleClockSteps = 0;
}

int ParticleStepsDue()
{
    uint32_t elapsed = ParticleTickSource() - ParticleClockTick;   // unsigned: wraps with the counter
    // Counted from half a step after the start, so frames of a 60 Hz display, which come a step
    // apart give or take a millisecond, fall in the middle of a step and take exactly one each.
    uint64_t due = ((uint64_t)elapsed + 500 / PARTICLE_STEPS_PER_SECOND) * PARTICLE_STEPS_PER_SECOND / 1000 -
                   ParticleClockSteps;
    if (due > (uint64_t)PARTICLE_MAX_CATCH_UP) {
        // Fell behind (a pause, a stall): start counting afresh from now instead of racing.
        RestartParticleClock();
        return PARTICLE_MAX_CATCH_UP;
    }
    ParticleClockSteps += (uint32_t)due;
    if (ParticleClockSteps >= 60000) {
        // Keep the counts small: move the base by whole seconds (60 steps = 1000 ms exactly).
        ParticleClockTick += 1000 * (ParticleClockSteps / PARTICLE_STEPS_PER_SECOND);
        ParticleClockSteps %= PARTICLE_STEPS_PER_SECOND;
    }
    return (int)due;
}
