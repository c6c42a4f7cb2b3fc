// The text boxes' rows: wrapping at word ends, blanks after a wrap swallowed, over-wide words cut,
// UTF-8 characters kept whole, and appends that lay out only the still open last line.
#include "platform/text_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One pixel per character, two for 'W'; characters beyond ASCII take the fallback, one pixel.
struct Fixture {
    float widths[128];
    TextAdvances advances;
    Fixture()
    {
        for (float& w : widths) w = 1.0f;
        widths['W'] = 2.0f;
        advances.perChar = widths;
        advances.count = 128;
        advances.fallback = 1.0f;
        advances.scale = 1.0f;
    }
};

std::vector<std::string> RowsOf(const TextRows& rows, const std::string& text)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < rows.rowStart.size(); i++)
        out.push_back(text.substr(rows.rowStart[i], rows.rowEnd[i] - rows.rowStart[i]));
    return out;
}

std::vector<std::string> LayOut(const std::string& text, float width, const TextAdvances& advances)
{
    TextRows rows;
    LayOutTextRows(&rows, text.data(), text.size(), advances, width);
    return RowsOf(rows, text);
}

using Rows = std::vector<std::string>;

}  // namespace

TEST(TextRows, WrapTable)
{
    Fixture f;
    struct Case { const char* what; const char* text; float width; Rows rows; };
    const Case cases[] = {
        {"wraps at the word end", "hello world", 10, {"hello", "world"}},
        {"a row may fill the width exactly", "aaa bbb ccc", 7, {"aaa bbb", "ccc"}},
        {"the blanks after a wrap are swallowed", "one  \t  two", 5, {"one", "two"}},
        {"blanks at a row's end never make it wrap", "abcde   ", 5, {"abcde   "}},
        {"a word wider than the box is cut where it overflows", "abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
        {"a short word, then a wide one", "ab abcdefghij", 5, {"ab", "abcde", "fghij"}},
        {"a row may end after a comma", "one,two", 5, {"one,", "two"}},
        {"and after a full stop", "ab.cdefg", 5, {"ab.", "cdefg"}},
        {"wide glyphs count their width", "WWW WW", 6, {"WWW", "WW"}},
        {"lines end at line feeds; an empty line is an empty row", "a\n\nb", 10, {"a", "", "b"}},
        {"a final line feed adds no row", "a\n", 10, {"a"}},
        {"no text, no rows", "", 10, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(LayOut(c.text, c.width, f.advances), c.rows) << c.what;
}

TEST(TextRows, ScaleTurnsFontUnitsIntoPixels)
{
    Fixture f;
    EXPECT_EQ(LayOut("hello world", 20, f.advances), (Rows{"hello world"}));
    f.advances.scale = 2.0f;   // each character now covers two pixels
    EXPECT_EQ(LayOut("hello world", 20, f.advances), (Rows{"hello", "world"}));
    EXPECT_EQ(LayOut("hello world", 22, f.advances), (Rows{"hello world"}));
}

TEST(TextRows, Utf8CharactersStayWhole)
{
    Fixture f;
    // Two-byte e-acute, three-byte full block, four-byte emoji: each one pixel wide (fallback).
    const std::string e = "\xc3\xa9", block = "\xe2\x96\x88", emoji = "\xf0\x9f\x98\x80";
    EXPECT_EQ(LayOut(e + e + e + e + e + e + e, 3, f.advances), (Rows{e + e + e, e + e + e, e}));
    EXPECT_EQ(LayOut(block + block + " " + emoji + emoji, 2, f.advances), (Rows{block + block, emoji + emoji}));
    // Too narrow for even one character: one whole character per row.
    EXPECT_EQ(LayOut("a" + e + block + emoji, 0.5f, f.advances), (Rows{"a", e, block, emoji}));
    // A line feed right after a multibyte character, and a lone lead byte at the very end.
    EXPECT_EQ(LayOut(block + "\n" + "x\xe2", 10, f.advances), (Rows{block, "x\xe2"}));
}

TEST(TextRows, AppendsLayOutOnlyTheOpenLine)
{
    Fixture f;
    std::string text = "first line here\nsecond";
    TextRows rows;
    LayOutTextRows(&rows, text.data(), text.size(), f.advances, 10);
    ASSERT_EQ(RowsOf(rows, text), (Rows{"first line", "here", "second"}));
    EXPECT_EQ(rows.openLineRow, 2u);

    // The finished first line changes behind the layout's back: laid out again, it would wrap as
    // "first" and "lineXhere". Only the open line and the new text are laid out.
    text[10] = 'X';
    text += " more words\nthird";
    LayOutTextRows(&rows, text.data(), text.size(), f.advances, 10);
    EXPECT_EQ(RowsOf(rows, text), (Rows{"first line", "here", "second", "more words", "third"}));
    EXPECT_EQ(rows.openLineRow, 4u);
}

TEST(TextRows, GrowingTextEndsAsAFreshLayout)
{
    Fixture f;
    // Cut mid-word, mid-line, on a line feed and at the end: each piece appended in turn.
    const std::string whole = "first line here\nsecond more words\nthird and the rest of it\n";
    const size_t cuts[] = {3, 7, 16, 23, 40, 41, whole.size()};
    TextRows grown;
    for (size_t cut : cuts) LayOutTextRows(&grown, whole.data(), cut, f.advances, 10);
    TextRows fresh;
    LayOutTextRows(&fresh, whole.data(), whole.size(), f.advances, 10);
    EXPECT_EQ(RowsOf(grown, whole), RowsOf(fresh, whole));
    EXPECT_EQ(grown.openLineStart, whole.size());   // a final line feed closes the last line
    // Forgotten rows are laid out from the start.
    ForgetTextRows(&grown);
    EXPECT_TRUE(grown.rowStart.empty());
    LayOutTextRows(&grown, whole.data(), whole.size(), f.advances, 10);
    EXPECT_EQ(RowsOf(grown, whole), RowsOf(fresh, whole));
}

TEST(TextRows, OtherWidthOrFontLaysOutEverythingAgain)
{
    Fixture f;
    const std::string text = "hello world";
    TextRows rows;
    LayOutTextRows(&rows, text.data(), text.size(), f.advances, 10);
    EXPECT_EQ(RowsOf(rows, text), (Rows{"hello", "world"}));
    LayOutTextRows(&rows, text.data(), text.size(), f.advances, 20);
    EXPECT_EQ(RowsOf(rows, text), (Rows{"hello world"}));
    float wider[128];
    for (float& w : wider) w = 2.0f;
    TextAdvances other = f.advances;
    other.perChar = wider;
    LayOutTextRows(&rows, text.data(), text.size(), other, 20);
    EXPECT_EQ(RowsOf(rows, text), (Rows{"hello", "world"}));
}

TEST(TextRows, RowsInView)
{
    Fixture f;
    std::string text;
    for (int i = 0; i < 100; i++) text += "row\n";
    TextRows rows;
    LayOutTextRows(&rows, text.data(), text.size(), f.advances, 10);
    ASSERT_EQ(rows.rowStart.size(), 100u);
    struct Case { float top, height; size_t first, last; };
    const Case cases[] = {
        {0, 50, 0, 6},        // rows 0..4 whole and the edge of row 5
        {95, 50, 9, 15},      // half of row 9 at the top
        {960, 50, 96, 100},   // clamped to the rows there are
        {5000, 50, 100, 100}, // scrolled past them all: nothing
    };
    for (const Case& c : cases) {
        size_t first = 99, last = 99;
        TextRowsInView(rows, 10, c.top, c.height, &first, &last);
        EXPECT_EQ(first, c.first) << "top " << c.top;
        EXPECT_EQ(last, c.last) << "top " << c.top;
    }
}
