// scroll_texts.cpp - the credits line and greetings list and their scroll clock.
//
// The position is a pure function of the tick count: start x minus speed times the time since the
// pass began, taken as an unsigned 32-bit difference so the tick counter's wrap changes nothing.
// The turn is applied after the frame has drawn the old text at its last position.
//
// User-interface thread only (the frame and the selection pass). No allocation.
#include "scene/scroll_texts.h"

#include "platform/platform.h"
#include "scene/scroll_texts_config.h"  // generated: KRY_SCROLL_TEXT_0/1 from the build settings

// Built-in wording. The credits line is one sentence of four clauses (79 characters); the greetings
// list is " ... ", a greeting up to its colon (23 characters in all), a space and 25 group names
// separated by single spaces (169 characters).
static const char DefaultScrollText0[] =
    "Enjoy the new KRY artpack, code by Quon, graphics by Vela/Morrow, sound by Tarn";
static const char DefaultScrollText1[] =
    " ... Warm greetings to: Nox Amber Mill Ciphers Duskline Ember Foxglove Granite Halcyon "
    "Inkwell Juno Kite Lumen Moss Nimbus Orchid Pylon Quartz Runes Salt Tundra Umbra Vesper "
    "Willow Xylem Zephyr";

static_assert(sizeof(DefaultScrollText0) - 1 == 79, "credits line keeps its 79-character shape");
static_assert(sizeof(DefaultScrollText1) - 1 == 193, "greetings list keeps its 193-character shape");

static const char ConfiguredScrollText0[] = KRY_SCROLL_TEXT_0;
static const char ConfiguredScrollText1[] = KRY_SCROLL_TEXT_1;

const char* const ScrollTexts[2] = {
    ConfiguredScrollText0[0] ? ConfiguredScrollText0 : DefaultScrollText0,
    ConfiguredScrollText1[0] ? ConfiguredScrollText1 : DefaultScrollText1,
};

int      ScrollIndex     = 0;
uint32_t ScrollStartTick = 0;
float    ScrollX         = 14.0f;

uint32_t (*ScrollTickSource)() = PlatformTickCount;

const double ScrollStartX[2] = {14.0, 29.0};
const double ScrollEndX[2]   = {-19.0, -34.0};

void RestartScrollClock()
{
    ScrollStartTick = ScrollTickSource();
}

void UpdateScrollPosition()
{
    uint32_t now     = ScrollTickSource();
    uint32_t elapsed = now - ScrollStartTick;  // unsigned: wraps with the counter
    ScrollX = (float)(ScrollStartX[ScrollIndex] - SCROLL_UNITS_PER_MS * (double)elapsed);
}

void ApplyScrollTurn()
{
    // Compared in single precision, as stored: 26 400 ms on text 0 lands exactly on -19.
    if (ScrollX <= (float)ScrollEndX[ScrollIndex]) {
        ScrollStartTick = ScrollTickSource();  // a fresh reading, not the frame's start
        ScrollIndex     = ScrollIndex == 0 ? 1 : 0;
    }
}

const char* CurrentScrollText()
{
    // A release built with the kit may carry its own wording of either text.
    const char* text = FindEmbeddedText(ScrollIndex == 0 ? TEXT_CREDITS : TEXT_GREETINGS, ScrollTexts[ScrollIndex]);
    return text ? text : "";
}
