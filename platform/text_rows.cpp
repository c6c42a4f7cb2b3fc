// text_rows.cpp - wrapping a text box's text into rows (see text_rows.h).
//
// The rows are what the box draws: a frame draws only the rows in view, so its cost does not grow
// with the text (the log of a big install has hundreds of thousands of rows), and the wrapping is
// done once per change of the text, not per frame. The rule is the one the controls' GUI library
// uses for its own wrapped text, so a box reads the same as any other wrapped text on the screen.
//
// Any thread; the TextRows handed in is the only state. Allocates only the two row arrays' growth.
#include "platform/text_rows.h"

#include <cstring>

//-----------------------------------------------------------------------------
// [SECTION] Characters
//-----------------------------------------------------------------------------

unsigned NextUtf8(const char** p, const char* end)
{
    const unsigned char* s = (const unsigned char*)*p;
    unsigned c = s[0];
    int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (more == 0) {
        *p += 1;
        return c;
    }
    if (more < 0 || end - *p <= more) {
        *p += 1;
        return 0xFFFD;
    }
    unsigned value = c & (0x3Fu >> more);
    for (int i = 1; i <= more; i++) {
        if ((s[i] & 0xC0) != 0x80) {
            *p += i;
            return 0xFFFD;
        }
        value = value << 6 | (s[i] & 0x3F);
    }
    *p += 1 + more;
    return value;
}

// Blanks separate words; the ideographic space counts as one, as in the GUI's own wrapping.
static bool IsWrapBlank(unsigned c) { return c == ' ' || c == '\t' || c == 0x3000; }

// A row may also end right after one of these, though no blank follows.
static bool EndsWord(unsigned c) { return c == '.' || c == ',' || c == ';' || c == '!' || c == '?' || c == '"'; }

// After a wrap, the row that follows does not start with the blanks the wrap fell on.
static bool IsSwallowedBlank(char c) { return c == ' ' || c == '\t'; }

static float AdvanceOf(const TextAdvances& a, unsigned c) { return c < a.count ? a.perChar[c] : a.fallback; }

//-----------------------------------------------------------------------------
// [SECTION] One row
//-----------------------------------------------------------------------------

// Reads the row's characters while keeping three widths (in font units, so the table's values are
// added unscaled): the finished part of the row up to its last word end, the blanks read since
// that end, and the word being read. When the row overflows it ends at the last word end before
// the word being read; a word that is wider than the whole box is cut where it overflows. The
// blanks at the end of a row never make it overflow.
const char* TextWrapPosition(const char* text, const char* end, const TextAdvances& advances, float wrapWidth)
{
    const float room = wrapWidth / (advances.scale > 0.0f ? advances.scale : 1.0f);
    float finished = 0.0f;        // the row up to the end of its last word, blanks between words included
    float blanks = 0.0f;          // blanks since that end
    float word = 0.0f;            // the word being read, less its first character (counted in finished)
    const char* wordEnd = text;   // just past the word read last (or being read)
    const char* lastEnd = nullptr;  // the end of the word before the one being read
    bool inWord = true;

    const char* p = text;
    while (p < end) {
        const char* next = p;
        const unsigned c = NextUtf8(&next, end);
        const float width = AdvanceOf(advances, c);
        if (IsWrapBlank(c)) {
            if (inWord) {            // a word just ended: its blanks start here
                finished += blanks;
                blanks = 0.0f;
                wordEnd = p;
            }
            blanks += width;
            inWord = false;
        } else {
            word += width;
            if (inWord) {
                wordEnd = next;
            } else {                 // a new word: what stood before it is now part of the row
                lastEnd = wordEnd;
                finished += word + blanks;
                word = 0.0f;
                blanks = 0.0f;
            }
            inWord = !EndsWord(c);
        }
        if (finished + word > room) {
            if (word < room) return lastEnd ? lastEnd : wordEnd;
            return p;                // a word wider than the box: cut before this character
        }
        p = next;
    }
    return end;
}

//-----------------------------------------------------------------------------
// [SECTION] Rows of a text
//-----------------------------------------------------------------------------

static bool SameMeasure(const TextAdvances& a, const TextAdvances& b)
{
    return a.perChar == b.perChar && a.count == b.count && a.fallback == b.fallback && a.scale == b.scale;
}

void ForgetTextRows(TextRows* rows)
{
    rows->rowStart.clear();
    rows->rowEnd.clear();
    rows->openLineStart = 0;
    rows->openLineRow = 0;
    rows->madeForWidth = -1.0f;
}

void LayOutTextRows(TextRows* rows, const char* text, size_t size, const TextAdvances& advances, float wrapWidth)
{
    if (rows->madeForWidth != wrapWidth || !SameMeasure(rows->madeWith, advances)) {
        ForgetTextRows(rows);
        rows->madeWith = advances;
        rows->madeForWidth = wrapWidth;
    }
    if (rows->openLineStart >= size && rows->openLineRow == rows->rowStart.size()) return;   // nothing new
    // The open line may have grown: its rows are made again.
    rows->rowStart.resize(rows->openLineRow);
    rows->rowEnd.resize(rows->openLineRow);

    size_t line = rows->openLineStart;
    while (line < size) {
        const char* newline = (const char*)std::memchr(text + line, '\n', size - line);
        const size_t lineEnd = newline ? (size_t)(newline - text) : size;
        rows->openLineStart = line;
        rows->openLineRow = rows->rowStart.size();
        if (lineEnd == line) {       // an empty line is one empty row
            rows->rowStart.push_back((uint32_t)line);
            rows->rowEnd.push_back((uint32_t)line);
        }
        const char* row = text + line;
        const char* end = text + lineEnd;
        while (row < end) {
            const char* rowEnd = TextWrapPosition(row, end, advances, wrapWidth);
            if (rowEnd <= row) {     // too narrow for even one character: one per row
                rowEnd = row;
                NextUtf8(&rowEnd, end);
            }
            rows->rowStart.push_back((uint32_t)(row - text));
            rows->rowEnd.push_back((uint32_t)(rowEnd - text));
            row = rowEnd;
            while (row < end && IsSwallowedBlank(*row)) row++;
        }
        if (!newline) return;        // the open line: laid out again when text is appended to it
        line = lineEnd + 1;
    }
    rows->openLineStart = size;
    rows->openLineRow = rows->rowStart.size();
}

void TextRowsInView(const TextRows& rows, float rowHeight, float top, float height, size_t* first, size_t* last)
{
    const size_t count = rows.rowStart.size();
    if (!(rowHeight > 0.0f)) {
        *first = *last = 0;
        return;
    }
    if (top < 0.0f) top = 0.0f;
    size_t from = (size_t)(top / rowHeight);
    size_t to = (size_t)((top + height) / rowHeight) + 1;
    if (to > count) to = count;
    if (from > to) from = to;
    *first = from;
    *last = to;
}

bool TextInAlert(const std::vector<size_t>& alerts, size_t at)
{
    size_t lo = 0, hi = alerts.size() / 2;   // the first pair whose end lies past `at`
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (alerts[2 * mid + 1] <= at) lo = mid + 1;
        else hi = mid;
    }
    return lo < alerts.size() / 2 && alerts[2 * lo] <= at;
}
