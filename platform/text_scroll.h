// text_scroll.h - the keys of the read-only text boxes (log box, NFO text) and of the controls'
// focus ring, written once for both platform layers: which key scrolls, selects or copies, how far
// a key or the mouse wheel scrolls, what Ctrl+C copies, and where Tab moves the keyboard focus. A
// backend only turns its native keys into these codes and carries out the action.
//
// Any thread; no state. Plain arithmetic, so it is tested without a window.
#pragma once

#include <cmath>
#include <cstddef>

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

// Whole lines per wheel notch: a third of a page, so three notches scroll a page, and never fewer
// than three lines (what a notch scrolls everywhere else): in a small box a notch of one or two
// lines makes a long log feel stuck.
const int TEXT_LINES_PER_NOTCH_MIN = 3;
inline int TextLinesPerNotch(float viewHeight, float lineHeight)
{
    int lines = (int)std::lround(TextLinesPerPage(viewHeight, lineHeight) / 3.0);
    return lines < TEXT_LINES_PER_NOTCH_MIN ? TEXT_LINES_PER_NOTCH_MIN : lines;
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

//-----------------------------------------------------------------------------
// [SECTION] The text boxes' key map
//-----------------------------------------------------------------------------

// The keys, by their virtual-key codes (the Windows values; the Linux layer maps its scancodes).
enum : unsigned {
    TEXT_KEY_PAGE_UP   = 0x21,
    TEXT_KEY_PAGE_DOWN = 0x22,
    TEXT_KEY_END       = 0x23,
    TEXT_KEY_HOME      = 0x24,
    TEXT_KEY_UP        = 0x26,
    TEXT_KEY_DOWN      = 0x28,
    TEXT_KEY_INSERT    = 0x2D,
    TEXT_KEY_A         = 0x41,
    TEXT_KEY_C         = 0x43,
};

enum TextBoxAction {
    TEXT_BOX_NONE,         // not a key of the box: only the window sees it
    TEXT_BOX_SCROLL,       // scroll to TextScrollTarget(..., scroll, 0)
    TEXT_BOX_SELECT_ALL,   // Ctrl+A: the whole text is selected
    TEXT_BOX_COPY,         // Ctrl+C, Ctrl+Insert: TextCopyRange goes to the clipboard
};

struct TextBoxKeyAction {
    TextBoxAction action;
    TextScrollKey scroll;  // TEXT_BOX_SCROLL: which way
};

// What a key pressed while a window shows a text box (and no edit field has the keys) does to the
// box. The scroll keys scroll with or without Ctrl (Ctrl+Home, Ctrl+End are Home and End); the
// window sees every key as well.
inline TextBoxKeyAction TextBoxKeyFor(unsigned virtualKey, bool ctrl)
{
    switch (virtualKey) {
    case TEXT_KEY_PAGE_UP:   return {TEXT_BOX_SCROLL, TEXT_SCROLL_PAGE_UP};
    case TEXT_KEY_PAGE_DOWN: return {TEXT_BOX_SCROLL, TEXT_SCROLL_PAGE_DOWN};
    case TEXT_KEY_UP:        return {TEXT_BOX_SCROLL, TEXT_SCROLL_LINE_UP};
    case TEXT_KEY_DOWN:      return {TEXT_BOX_SCROLL, TEXT_SCROLL_LINE_DOWN};
    case TEXT_KEY_HOME:      return {TEXT_BOX_SCROLL, TEXT_SCROLL_HOME};
    case TEXT_KEY_END:       return {TEXT_BOX_SCROLL, TEXT_SCROLL_END};
    case TEXT_KEY_A:         if (ctrl) return {TEXT_BOX_SELECT_ALL, TEXT_SCROLL_HOME}; break;
    case TEXT_KEY_C:
    case TEXT_KEY_INSERT:    if (ctrl) return {TEXT_BOX_COPY, TEXT_SCROLL_HOME}; break;
    }
    return {TEXT_BOX_NONE, TEXT_SCROLL_HOME};
}

struct TextRange {
    size_t from, to;       // [from, to), in the units the caller counts the text in
};

// What Ctrl+C copies from a box of the given length with the selection [selectionFrom,
// selectionTo) (either order; equal ends: nothing selected): the selection, or the whole text when
// nothing is selected. A read-only box has nothing else to offer, and a copy that silently copies
// nothing looks like a broken key.
inline TextRange TextCopyRange(size_t selectionFrom, size_t selectionTo, size_t length)
{
    size_t from = selectionFrom < selectionTo ? selectionFrom : selectionTo;
    size_t to = selectionFrom < selectionTo ? selectionTo : selectionFrom;
    if (to > length) to = length;
    if (from >= to) return {0, length};
    return {from, to};
}

//-----------------------------------------------------------------------------
// [SECTION] The focus ring
//-----------------------------------------------------------------------------

// Tab (Shift+Tab: backwards) in a window's focus ring, its edit fields and buttons in creation
// order: the index of the control that takes the keyboard focus from the one at current. With
// current -1 (no control of the ring has the focus: the window has the keys) Tab starts at the
// first control and Shift+Tab at the last. -1 when the ring is empty: Tab is then the window's.
inline int FocusRingNext(int count, int current, bool backwards)
{
    if (count <= 0) return -1;
    if (current < 0 || current >= count) return backwards ? count - 1 : 0;
    return backwards ? (current + count - 1) % count : (current + 1) % count;
}
