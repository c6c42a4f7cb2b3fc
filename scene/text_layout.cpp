// text_layout.cpp - the GL-free half of centred text: formatting one line into a fixed buffer and
// measuring it with the font's metrics table.
//
// User-interface thread. No allocation (vsnprintf into the caller's stack buffer).
#include "scene/outline_font.h"

#include <cstdio>
#include <cstring>

int FormatTextLine(char* buffer, const char* format, va_list args)
{
    buffer[0] = '\0';
    int n = std::vsnprintf(buffer, TEXT_LINE_BYTES, format, args);
    if (n < 0) {  // an encoding error leaves nothing worth printing
        buffer[0] = '\0';
        return 0;
    }
    return n < TEXT_LINE_BYTES ? n : TEXT_LINE_BYTES - 1;
}

float TextAdvance(const OutlineFont* font, const char* text)
{
    float sum = 0.0f;
    for (const unsigned char* c = (const unsigned char*)text; *c; c++)
        sum += font->metrics[*c].cellIncX;
    return sum;
}
