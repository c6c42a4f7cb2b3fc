// scroll_texts.h - the two scroll texts (credits line, greetings list) and the clock that moves
// them across the mask band and passes the turn from one to the other.
//
// User-interface thread only. Plain globals; nothing is allocated.
#pragma once

#include <cstdint>

// The two texts, plain ASCII, fixed for the whole run (build settings KRY_SCROLL_TEXT_0/1; an empty
// setting keeps the built-in wording). Index 0 is the credits line, 1 the greetings list.
extern const char* const ScrollTexts[2];

extern int      ScrollIndex;      // 0 or 1: the text now scrolling; 0 at start, never reset
extern uint32_t ScrollStartTick;  // tick (ms) at which the current pass began
extern float    ScrollX;          // world x on which the current text is centred, set every frame

// Where the millisecond tick comes from. PlatformTickCount by default; tests put a clock of their own
// here so the turn table can be walked without waiting.
extern uint32_t (*ScrollTickSource)();

// Per-text start and end x (world units) and the common speed (world units per millisecond).
extern const double ScrollStartX[2];   // 14, 29
extern const double ScrollEndX[2];     // -19, -34
constexpr double SCROLL_UNITS_PER_MS = 0.00125;

// Restarts the current text at its start x (SetupScene on every new rendering context).
void RestartScrollClock();

// Start of every frame: ScrollX from the elapsed time of the current pass (wrap-safe).
void UpdateScrollPosition();

// End of every frame: when the current text has reached (or passed) its end x, the other text
// starts at its own start x with a fresh tick reading.
void ApplyScrollTurn();

// The text to print now; never null (an empty text when the entry is empty).
const char* CurrentScrollText();
