// particles.h - the particle fountain: 1000 glowing squares born at one emitter, drifting outward
// and away until each dies and is reborn. This header is the model (state, random births, the
// per-step motion); StepParticles, which also draws, lives with the frame.
//
// User-interface thread only. One fixed global array; nothing is allocated.
#pragma once

#include <cstdint>

struct Particle {
    bool  active;      // drawn and stepped only when set; set by ResetParticles, never cleared
    float life;        // 1.0 at birth, minus fade each step; reborn once strictly below 0
    float fade;        // taken from life per step, 0.003 .. 0.102
    float r, g, b;     // colour, always (1, 0.5, 0)
    float x, y, z;     // position, world units relative to the emitter
    float xi, yi, zi;  // velocity, in 1/2000 world unit per step
    float xg, yg, zg;  // acceleration added to the velocity each step, always (0, 0, -0.5)
};

constexpr int   PARTICLE_COUNT          = 1000;
constexpr float PARTICLE_EMITTER_X      = -10.0f;   // translation before drawing
constexpr float PARTICLE_EMITTER_Y      = -17.0f;
constexpr float PARTICLE_DEPTH_OFFSET   = -35.0f;   // added to z when drawing
constexpr float PARTICLE_VELOCITY_SCALE = 2000.0f;  // a slow-down of 2 times 1000
constexpr float PARTICLE_HALF_SIZE      = 1.0f;

// Lives for the whole run, not per rendering context; positions start at zero.
extern Particle ParticleFountain[PARTICLE_COUNT];

// State of the fountain's pseudo-random sequence: the classic 32-bit linear congruential generator
// (x * 214013 + 2531011), never seeded, so every run shows the same fountain. Starts at 1.
extern uint32_t ParticleRandomState;

// Next value 0 .. 32767 of the sequence.
int ParticleRandom();

// Full life, a new fade and new velocities (always drawn in that order: fade, xi, yi, zi), the
// colour and acceleration. Leaves the position where it is.
void ResetParticles();

// One step of one particle after it was drawn: move, accelerate, age, and rebirth at the emitter
// once life is strictly below zero.
void MoveParticle(Particle* p);

// The fountain's clock. Its motion was made to be seen at one step per frame of a 60 Hz display;
// tied to the frame count it would run at whatever speed the machine draws (a 144 Hz display, an
// uncapped loop). So steps are taken by time: 60 per second of the millisecond tick, which is one
// per frame at 60 Hz. A pause longer than a few steps (minimised, a modal box) is not caught up.
constexpr int PARTICLE_STEPS_PER_SECOND = 60;
constexpr int PARTICLE_MAX_CATCH_UP     = 4;   // steps taken at most in one frame

// Where the millisecond tick comes from (PlatformTickCount; tests script their own).
extern uint32_t (*ParticleTickSource)();

// Starts the clock now (SetupScene, with every new rendering context).
void RestartParticleClock();

// Steps due since the clock started or was last asked, at most PARTICLE_MAX_CATCH_UP; the clock
// counts them as taken. Wrap-safe across the tick counter's wrap.
int ParticleStepsDue();
