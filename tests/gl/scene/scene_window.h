// A real scene window for the GL tests, made through the platform layer as the window lifecycle
// makes it (window, context, ResizeView, SetupScene), and helpers to read what was drawn.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/platform.h"

// Opens (or re-opens at another size) the scene window with a current context and a set-up scene.
// False when there is no display to open it on.
bool OpenTestScene(int width, int height);
void CloseTestScene();
int  TestSceneWidth();
int  TestSceneHeight();

// Skips the test when no scene window could be opened.
#define REQUIRE_SCENE(w, h)                                                  \
    do {                                                                     \
        if (!OpenTestScene(w, h))                                            \
            GTEST_SKIP() << "no X display (run under Xvfb, DISPLAY set)";    \
    } while (0)

// The scroll clock reads this instead of the real tick while a test runs.
extern uint32_t FakeTick;
void UseFakeClock(uint32_t startTick, int scrollIndex);

// Window pixel (origin top-left) of a world point, through the scene's camera and the perspective
// of the current window.
void ProjectToWindow(float x, float y, float z, double* windowX, double* windowY);

struct Pixel {
    int r, g, b;
};

// The back buffer after DrawFrame, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Pixel At(int x, int y) const
    {
        const unsigned char* p = &rgb[3 * ((size_t)y * width + x)];
        return Pixel{p[0], p[1], p[2]};
    }
};

// Draws one normal frame and reads it back (before any swap).
Picture DrawAndRead();
