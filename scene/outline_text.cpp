// outline_text.cpp - the two outline fonts and centred text output.
//
// A font is 256 display lists, one per character code, built once per rendering context by the
// platform (flat filled glyphs in em units, each list ending with the move by its advance), and a
// metrics table. Printing a line is one sum of advances, one translation and one glCallLists.
//
// User-interface thread only, with the scene's rendering context current. The lists belong to the
// context; PrintCentred allocates nothing (its line buffer is on the stack).
#include "scene/scene_gl.h"

#include "platform/gl.h"

#include <cstring>

static const unsigned OUTLINE_CODES = 256;
static const unsigned OUTLINE_BUILT = 255;  // codes 0..254 come from the face; 255 stays empty

OutlineFont BuildOutlineFont(const char* face)
{
    OutlineFont font;
    std::memset(&font, 0, sizeof(font));
    font.listBase = glGenLists(OUTLINE_CODES);
    if (font.listBase == 0)
        return font;  // no lists to fill; printing with it draws nothing
    // The result is not examined: a face that cannot be loaded leaves empty lists and zero
    // advances, and the scene still runs without that text.
    PlatformUseFontOutlines(face, 0, OUTLINE_BUILT, font.listBase, font.metrics);
    // Code 255 is defined as an empty list with zero metrics, so it draws and measures nothing.
    glNewList(font.listBase + OUTLINE_BUILT, GL_COMPILE);
    glEndList();
    std::memset(&font.metrics[OUTLINE_BUILT], 0, sizeof(font.metrics[OUTLINE_BUILT]));
    return font;
}

void PrepareOutlineFont(const char* face)
{
    PlatformPrepareFontOutlines(face, 0, OUTLINE_BUILT);
}

void ReleaseOutlineFont(OutlineFont* font)
{
    if (font->listBase != 0)
        glDeleteLists(font->listBase, OUTLINE_CODES);
    font->listBase = 0;  // a second release (or one after a failed build) deletes nothing
}

void PrintCentred(const OutlineFont* font, const char* format, ...)
{
    if (!format)
        return;
    char line[TEXT_LINE_BYTES];
    va_list args;
    va_start(args, format);
    int length = FormatTextLine(line, format, args);
    va_end(args);

    glTranslatef(-0.5f * TextAdvance(font, line), 0.0f, 0.0f);
    if (length == 0 || font->listBase == 0)
        return;
    glPushAttrib(GL_LIST_BIT);
    glListBase(font->listBase);
    glCallLists(length, GL_UNSIGNED_BYTE, line);
    glPopAttrib();
}
