// ui_font.cpp - outline fonts as GL display lists on Windows: a bold GDI font of the named face,
// turned into one flat display list per character by wglUseFontOutlines, with each glyph's metrics.
// The character codes are the ANSI code page's bytes, as the scene prints them.
//
// Thread: user-interface thread only, with the GL context that should own the lists current.
// Owns nothing after a call: the GDI font is selected only while the lists are made.
#include "platform/win32/win32_internal.h"

#include "platform/gl.h"

static_assert(sizeof(GlyphMetricsFloat) == sizeof(GLYPHMETRICSFLOAT),
              "GlyphMetricsFloat must have the layout of GLYPHMETRICSFLOAT");

bool PlatformUseFontOutlines(const char* face, unsigned first, unsigned count, unsigned listBase,
                             GlyphMetricsFloat* metrics)
{
    HDC dc = wglGetCurrentDC();
    if (!dc || !face || count == 0 || first > 255 || count > 256 - first) return false;
    // Height -8 asks for a character height of 8 (not a cell height); the outlines come out in em
    // units whatever the size, so it only picks which hinting the face's outlines get.
    std::wstring wideFace = Widen(face);
    HFONT font = CreateFontW(-8, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                             wideFace.c_str());
    if (!font) return false;
    HGDIOBJ previous = SelectObject(dc, font);
    // Only the result counts: Wine returns TRUE and leaves an unrelated error code behind, so
    // GetLastError says nothing here.
    BOOL ok = wglUseFontOutlinesA(dc, first, count, listBase + first, 0.0f, 0.0f, WGL_FONT_POLYGONS,
                                  metrics ? (GLYPHMETRICSFLOAT*)(metrics + first) : nullptr);
    SelectObject(dc, previous);
    DeleteObject(font);
    return ok != FALSE;
}
