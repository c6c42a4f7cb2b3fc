// text_scroll.h - how far a read-only text box scrolls for a key or the mouse wheel. Shared by the
// platform layers that draw their own text boxes; plain arithmetic, so it is tested without a window.
//
// Any thread; no state.
#pragma once

#include <cmath>

enum TextScrollKey {
    TEXT_SCROLL_LINE_UP,     // Up
    TEXT_SCROLL_LINE_DOWN,   // Down
    TEXT_SCROLL_PAGE_UP,     // PgUp: the whole lines of one view less one, so a line of context stays
    TEXT_SCROLL_PAGE_DOWN,   // PgDn
    TEXT_SCROLL_HOME,        // Home, Ctrl+Home: the first line
    TEXT_SCROLL_END,         // End, Ctrl+End: the last line
    TEXT_SCROLL_WHEEL,       // notches (positive: up, away from the user)
};

// Whole lines per page: what the box shows less one line, which stays in view for context.
inline int TextLinesPerPage(float viewHeight, float lineHeight)
{
    if (!(lineHeight > 0.0f)) return 1;
    int lines = (int)std::floor(viewHeight / lineHeight) - 1;
    return lines < 1 ? 1 : lines;
}

// Whole lines per wheel notch: a third of a page, so three notches scroll a page; at least one.
inline int TextLinesPerNotch(float viewHeight, float lineHeight)
{
    int lines = (int)std::lround(TextLinesPerPage(viewHeight, lineHeight) / 3.0);
    return lines < 1 ? 1 : lines;
}

// The new scroll position (pixels from the top, 0 .. maxScroll) after a key or wheel notches.
inline float TextScrollTarget(float current, float maxScroll, float viewHeight, float lineHeight,
                              TextScrollKey key, int notches)
{
    if (!(lineHeight > 0.0f)) lineHeight = 1.0f;
    if (maxScroll < 0.0f) maxScroll = 0.0f;
    const float page = (float)TextLinesPerPage(viewHeight, lineHeight) * lineHeight;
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
