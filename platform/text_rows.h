// text_rows.h - a read-only text box's text wrapped into rows: at word ends and after the
// punctuation . , ; ! ? and ", the blanks after a wrap swallowed, a word wider than the box cut
// where it overflows, and no row ending inside a UTF-8 character. The width of a character comes
// from the caller's table of advances (a font's glyph widths), so the rows are made and tested
// without a window. A text that grows at its end (an install log) has only its last, still open
// line and what follows it laid out again; the rows before it stay as they were.
//
// Any thread, one TextRows per caller. A TextRows owns its two row arrays and nothing else; it
// points neither into the text nor into the table, which the caller hands in on every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The widths of characters, as a font gives them.
struct TextAdvances {
    const float* perChar  = nullptr;   // advance of character c for c < count, in font units
    size_t       count    = 0;
    float        fallback = 0.0f;      // advance of any other character, font units
    float        scale    = 1.0f;      // pixels per font unit (> 0)
};

struct TextRows {
    std::vector<uint32_t> rowStart;        // byte offset of each row's first character
    std::vector<uint32_t> rowEnd;          // byte offset just past each row's last character
    size_t       openLineStart = 0;        // the last line, which has no line feed yet (text size: none)
    size_t       openLineRow   = 0;        // the first row of that line
    TextAdvances madeWith;                 // the table and scale the rows were made for
    float        madeForWidth  = -1.0f;    // and the wrap width, pixels (-1: nothing laid out yet)
};

// Decodes one UTF-8 character at *p (p < end), advancing *p past it; never past end. A malformed
// byte sequence gives U+FFFD and advances past the bytes that were read.
unsigned NextUtf8(const char** p, const char* end);

// Where a row that starts at text must end so that it fits in wrapWidth pixels (the text has no
// line feed). Returns end when it all fits; text itself when not even its first character fits.
const char* TextWrapPosition(const char* text, const char* end, const TextAdvances& advances, float wrapWidth);

// Brings rows up to date with text[0, size): a text that only grew since the last call has its
// open line and the new lines laid out; other table, scale or width lays out everything again.
// A text that changed otherwise must be forgotten first (ForgetTextRows). Every row holds at
// least one character unless its line is empty.
void LayOutTextRows(TextRows* rows, const char* text, size_t size, const TextAdvances& advances, float wrapWidth);

// Drops every row: the next LayOutTextRows starts from the beginning of the text.
void ForgetTextRows(TextRows* rows);

// The rows that a view of the given height, scrolled to top pixels, shows at least partly:
// [*first, *last), clamped to the rows there are.
void TextRowsInView(const TextRows& rows, float rowHeight, float top, float height, size_t* first, size_t* last);

// Whether byte `at` lies in text appended as an alert: alerts holds [from, to) byte pairs in order
// (a text box's failure lines, drawn on their band by both backends).
bool TextInAlert(const std::vector<size_t>& alerts, size_t at);
