// How the read-only text boxes answer keys and the wheel, and where Tab moves the focus: the one
// key map both platform layers use.
#include "platform/text_scroll.h"

#include <gtest/gtest.h>

// The expected values agree with a page being the whole lines that fit, minus one. 450 / 13 fits
// 34, so a page is 33 lines (429 pixels) and PgDn from 100 lands on 529. A notch is a third of a
// page: 11 lines, 143 pixels, so three notches equal one page.
TEST(TextScroll, KeysAndNotchesTable)
{
    // The NFO viewer: a 450-pixel box of 13-pixel lines over a text that scrolls 2000 pixels.
    const float view = 450, line = 13, max = 2000;
    // notches matters only for TEXT_SCROLL_WHEEL. A negative count scrolls down toward max; a
    // positive one scrolls up.
    struct Case { const char* what; float from; TextScrollKey key; int notches; float to; };
    const Case cases[] = {
        {"Down is one line", 100, TEXT_SCROLL_LINE_DOWN, 0, 113},
        {"Up is one line", 100, TEXT_SCROLL_LINE_UP, 0, 87},
        {"PgDn: 33 whole lines, one line of the old view stays", 100, TEXT_SCROLL_PAGE_DOWN, 0, 529},
        {"PgUp likewise", 529, TEXT_SCROLL_PAGE_UP, 0, 100},
        {"PgUp stops at the top", 100, TEXT_SCROLL_PAGE_UP, 0, 0},
        {"PgDn stops at the end", 1900, TEXT_SCROLL_PAGE_DOWN, 0, 2000},
        {"Home", 1234, TEXT_SCROLL_HOME, 0, 0},
        {"End", 12, TEXT_SCROLL_END, 0, 2000},
        {"a notch down is 11 whole lines, a third of a page", 0, TEXT_SCROLL_WHEEL, -1, 143},
        {"three notches down are exactly a page", 0, TEXT_SCROLL_WHEEL, -3, 429},
        {"notches up stop at the top", 200, TEXT_SCROLL_WHEEL, 2, 0},
    };
    // Results are clamped to 0 .. max: 1900 plus a page of 429 would pass 2000, and 200 minus two
    // notches of 143 would go below 0.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(TextScrollTarget(c.from, max, view, line, c.key, c.notches), c.to) << c.what;
}

TEST(TextScroll, SmallBoxesAndShortTexts)
{
    // The log box: 116 pixels of 15-pixel lines; a page is 6 lines, a notch three (a third of a
    // page would be two: a notch never scrolls fewer than three lines).
    EXPECT_EQ(TextLinesPerPage(116, 15), 6);
    // 116 / 15 fits 7 whole lines, and one fewer gives a page of 6. A third of that is 2, which is
    // raised to the minimum of 3.
    EXPECT_EQ(TextLinesPerNotch(116, 15), 3);
    EXPECT_EQ(TextLinesPerNotch(20, 15), 3);    // never less than three lines
    EXPECT_EQ(TextLinesPerNotch(100, 0), 3);    // a box not yet drawn
    // One notch down is 3 * 15 = 45 pixels. From 20, a notch up would reach -25 and is clamped to
    // 0.
    EXPECT_FLOAT_EQ(TextScrollTarget(0, 500, 116, 15, TEXT_SCROLL_WHEEL, -1), 45);   // one notch: 3 lines
    EXPECT_FLOAT_EQ(TextScrollTarget(20, 500, 116, 15, TEXT_SCROLL_WHEEL, 1), 0);    // stops at the top
    // A text shorter than its box does not scroll at all.
    EXPECT_FLOAT_EQ(TextScrollTarget(0, 0, 116, 15, TEXT_SCROLL_END, 0), 0);
    // A negative max still clamps to 0, not to -5.
    EXPECT_FLOAT_EQ(TextScrollTarget(0, -5, 116, 15, TEXT_SCROLL_PAGE_DOWN, 0), 0);
}

TEST(TextBoxKeys, KeyMapTable)
{
    // scroll is compared only when action is TEXT_BOX_SCROLL. The TEXT_SCROLL_HOME in the other
    // rows is never checked.
    struct Case { const char* what; unsigned key; bool ctrl; TextBoxAction action; TextScrollKey scroll; };
    const Case cases[] = {
        {"PgUp", TEXT_KEY_PAGE_UP, false, TEXT_BOX_SCROLL, TEXT_SCROLL_PAGE_UP},
        {"PgDn", TEXT_KEY_PAGE_DOWN, false, TEXT_BOX_SCROLL, TEXT_SCROLL_PAGE_DOWN},
        {"Up", TEXT_KEY_UP, false, TEXT_BOX_SCROLL, TEXT_SCROLL_LINE_UP},
        {"Down", TEXT_KEY_DOWN, false, TEXT_BOX_SCROLL, TEXT_SCROLL_LINE_DOWN},
        {"Home", TEXT_KEY_HOME, false, TEXT_BOX_SCROLL, TEXT_SCROLL_HOME},
        {"End", TEXT_KEY_END, false, TEXT_BOX_SCROLL, TEXT_SCROLL_END},
        {"Ctrl+Home is Home", TEXT_KEY_HOME, true, TEXT_BOX_SCROLL, TEXT_SCROLL_HOME},
        {"Ctrl+End is End", TEXT_KEY_END, true, TEXT_BOX_SCROLL, TEXT_SCROLL_END},
        {"Ctrl+PgDn still pages", TEXT_KEY_PAGE_DOWN, true, TEXT_BOX_SCROLL, TEXT_SCROLL_PAGE_DOWN},
        {"Ctrl+A selects all", TEXT_KEY_A, true, TEXT_BOX_SELECT_ALL, TEXT_SCROLL_HOME},
        {"Ctrl+C copies", TEXT_KEY_C, true, TEXT_BOX_COPY, TEXT_SCROLL_HOME},
        {"Ctrl+Insert copies", TEXT_KEY_INSERT, true, TEXT_BOX_COPY, TEXT_SCROLL_HOME},
        {"A alone is the window's", TEXT_KEY_A, false, TEXT_BOX_NONE, TEXT_SCROLL_HOME},
        {"C alone is the window's", TEXT_KEY_C, false, TEXT_BOX_NONE, TEXT_SCROLL_HOME},
        {"Insert alone is the window's", TEXT_KEY_INSERT, false, TEXT_BOX_NONE, TEXT_SCROLL_HOME},
        {"Ctrl+V: nothing to paste into", 0x56, true, TEXT_BOX_NONE, TEXT_SCROLL_HOME},
        {"Return belongs to the window", 0x0D, false, TEXT_BOX_NONE, TEXT_SCROLL_HOME},
        {"Escape belongs to the window", 0x1B, false, TEXT_BOX_NONE, TEXT_SCROLL_HOME},
        {"Tab belongs to the focus ring", 0x09, false, TEXT_BOX_NONE, TEXT_SCROLL_HOME},
        {"Left does not scroll sideways", 0x25, false, TEXT_BOX_NONE, TEXT_SCROLL_HOME},
    };
    for (const Case& c : cases) {
        // Ctrl decides between the box acting and the window keeping the key: A, C and Insert act
        // only with ctrl held, while the scrolling keys give the same scroll either way.
        TextBoxKeyAction got = TextBoxKeyFor(c.key, c.ctrl);
        EXPECT_EQ(got.action, c.action) << c.what;
        if (c.action == TEXT_BOX_SCROLL) {
            EXPECT_EQ(got.scroll, c.scroll) << c.what;
        }
    }
}

TEST(TextBoxKeys, CtrlCCopiesTheSelectionOrElseEverything)
{
    // from and to are the selection ends in either order. An empty selection copies everything, a
    // backwards one is put in order, and an end past length is cut to length.
    struct Case { const char* what; size_t from, to, length, copiedFrom, copiedTo; };
    const Case cases[] = {
        {"nothing selected: the whole text", 0, 0, 10, 0, 10},
        {"a caret inside, nothing selected: the whole text", 5, 5, 10, 0, 10},
        {"a selection: just it", 3, 7, 10, 3, 7},
        {"a selection made backwards", 7, 3, 10, 3, 7},
        {"Ctrl+A's selection is the whole text", 0, 10, 10, 0, 10},
        {"a selection past the end is cut to it", 8, 20, 10, 8, 10},
        {"an empty text copies nothing", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TextRange r = TextCopyRange(c.from, c.to, c.length);
        EXPECT_EQ(r.from, c.copiedFrom) << c.what;
        EXPECT_EQ(r.to, c.copiedTo) << c.what;
    }
}

TEST(TextBoxKeys, TabRing)
{
    // The make-directory controls: the field, OK, Cancel.
    struct Case { const char* what; int count, current; bool backwards; int next; };
    // Forward steps wrap from the last control to the first, and backward steps from the first to
    // the last. A current of 7 in a ring of 3 is treated like -1. A ring of one keeps its control,
    // and an empty ring gives -1.
    const Case cases[] = {
        {"nothing focused: Tab starts at the first", 3, -1, false, 0},
        {"nothing focused: Shift+Tab starts at the last", 3, -1, true, 2},
        {"field -> OK", 3, 0, false, 1},
        {"OK -> Cancel", 3, 1, false, 2},
        {"Cancel -> around to the field", 3, 2, false, 0},
        {"Shift+Tab from the field -> Cancel", 3, 0, true, 2},
        {"Shift+Tab from Cancel -> OK", 3, 2, true, 1},
        {"a viewer's lone OK keeps the focus", 1, 0, false, 0},
        {"a focus not in the ring counts as none", 3, 7, false, 0},
        {"no ring: Tab is the window's", 0, -1, false, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(FocusRingNext(c.count, c.current, c.backwards), c.next) << c.what;
}
