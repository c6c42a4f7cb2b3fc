// outline_font.h - one outline font as the scene uses it: a block of 256 display lists (one per
// character code, each drawing the flat glyph in em units and moving on by its advance) and the
// glyph metrics that make centring a plain sum.
//
// This header and text_layout.cpp need no GL; building, releasing and printing (which do) are
// declared in scene_gl.h. User-interface thread only.
#pragma once

#include <cstdarg>

#include "platform/platform.h"

struct OutlineFont {
    unsigned          listBase;      // first of 256 display-list names; 0 = not built
    GlyphMetricsFloat metrics[256];  // em units; codes 0..254 from the face, 255 all zero
};

// Longest line PrintCentred prints: it formats into a buffer of this many bytes (terminator
// included), so at most 255 characters; longer results are cut.
constexpr int TEXT_LINE_BYTES = 256;

// printf-style formatting into a TEXT_LINE_BYTES buffer; returns the number of characters kept.
int FormatTextLine(char* buffer, const char* format, va_list args);

// Sum of the advance x of every character, each taken as an unsigned code 0..255.
float TextAdvance(const OutlineFont* font, const char* text);
