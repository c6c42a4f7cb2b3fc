// How far the read-only text boxes scroll: keys and wheel notches, clamped to the text.
#include "platform/text_scroll.h"

#include <gtest/gtest.h>

TEST(TextScroll, KeysAndNotchesTable)
{
    // The NFO viewer: a 450-pixel box of 13-pixel lines over a text that scrolls 2000 pixels.
    const float view = 450, line = 13, max = 2000;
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
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(TextScrollTarget(c.from, max, view, line, c.key, c.notches), c.to) << c.what;
}

TEST(TextScroll, SmallBoxesAndShortTexts)
{
    // The log box: 116 pixels of 15-pixel lines; a page is 6 lines, a notch two.
    EXPECT_EQ(TextLinesPerPage(116, 15), 6);
    EXPECT_EQ(TextLinesPerNotch(116, 15), 2);
    EXPECT_EQ(TextLinesPerNotch(20, 15), 1);   // never less than a line
    EXPECT_EQ(TextLinesPerNotch(100, 0), 1);   // a box not yet drawn
    // A text shorter than its box does not scroll at all.
    EXPECT_FLOAT_EQ(TextScrollTarget(0, 0, 116, 15, TEXT_SCROLL_END, 0), 0);
    EXPECT_FLOAT_EQ(TextScrollTarget(0, -5, 116, 15, TEXT_SCROLL_PAGE_DOWN, 0), 0);
}
