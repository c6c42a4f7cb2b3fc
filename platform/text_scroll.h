// text_scroll.h - how far a read-only text box scrolls for a key or the mouse wheel. Shared by the
// platform layers that draw their own text boxes; plain arithmetic, so it is tested without a window.
//
// Any thread; no state.
#pragma once

#include <cmath>

enum TextScrollKey {
    TEXT_SCROLL_LINE_UP,     // Up
    TEXT_SCROLL_LINE_DOWN,   // Down
    TEXT_SCROLL_PAGE_UP,     // PgUp: one view less one line, so a line of context stays
    TEXT_SCROLL_PAGE_DOWN,   // PgDn
    TEXT_SCROLL_HOME,        // Home, Ctrl+Home: the first line
    TEXT_SCROLL_END,         // End, Ctrl+End: the last line
    TEXT_SCROLL_WHEEL,       // notches (positive: up, away from the user)
};

// Whole lines per wheel notch: a third of the view, so a page is three notches; at least one.
inline int TextLinesPerNotch(float viewHeight, float lineHeight)
{
    if (!(lineHeight > 0.0f)) return 1;
    int lines = (int)std::floor(viewHeight / 3.0f / lineHeight);
    return lines < 1 ? 1 : lines;
}

// The new scroll position (pixels from the top, 0 .. maxScroll) after a key or wheel notches.
inline float TextScrollTarget(float current, float maxScroll, float viewHeight, float lineHeight,
                              TextScrollKey key, int notches)
{
    if (!(lineHeight > 0.0f)) lineHeight = 1.0f;
    if (maxScroll < 0.0f) maxScroll = 0.0f;
    float page = viewHeight - lineHeight;
    if (page < lineHeight) page = lineHeight;
    float target = current;
    switch (key) {
    case TEXT_SCROLL_LINE_UP:   target = current - lineHeight; break;
    case TEXT_SCROLL_LINE_DOWN: target = current + lineHeight; break;
    case TEXT_SCROLL_PAGE_UP:   target = current - page; break;
    case TEXT_SCROLL_PAGE_DOWN: target = current + page; break;
    case TEXT_SCROLL_HOME:      target = 0.0f; break;
    case TEXT_SCROLL_END:       target = maxScroll; break;
    case TEXT_SCROLL_WHEEL:     target = current - (float)notches * (float)TextLinesPerNotch(viewHeight, lineHeight) * lineHeight; break;
    }
    if (target < 0.0f) target = 0.0f;
    if (target > maxScroll) target = maxScroll;
    return target;
}
