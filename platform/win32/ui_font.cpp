// ui_font.cpp - outline fonts as GL display lists on Windows: the glyphs of a bold GDI font of the
// named face, read as TrueType outlines (GetGlyphOutline) with their metrics in em units, as
// wglUseFontOutlines gives them. Flattening, the GLU tessellation into independent triangles and
// the display lists (one per character code, each ending with the move by the glyph's advance)
// are the shared ones of platform/glyph_outline.h, which the Linux layer uses too. A face is asked
// for by its name and its kind (platform/font_kind.h: fixed-pitch modern, or its family), so a
// system without it gives a face of the same kind.
//
// Why not wglUseFontOutlines itself: its lists hold the tessellator's fans and strips, and the
// Mesa 22 driver under Wine hangs for good when such lists are drawn in GL selection mode with a
// name loaded, i.e. at the first click on a label. Independent triangles (what the Linux layer
// draws too) pick fine on every driver, and the outlines, advances and metrics are the face's own.
//
// Thread: user-interface thread only, with the GL context that should own the lists current.
// Owns nothing after a call: the GDI font, the tessellator and the outline buffers live only
// while the lists are made. The character codes are the ANSI code page's bytes, as printed.
#include "platform/win32/win32_internal.h"

#include "platform/font_kind.h"
#include "platform/glyph_outline.h"

#include <cstring>
#include <vector>

// The size the outlines are read at: one em of this many units, fine enough that flattening
// and rounding never show at the scene's text sizes.
static const int EmUnits = 2048;

static double FixedToDouble(const FIXED& f) { return (double)f.value + (double)f.fract / 65536.0; }

// Walks the GGO_NATIVE buffer (polygon headers, each followed by its curve records). Every size
// is checked against the buffer: a record that does not fit ends the walk.
static void ReadOutline(const unsigned char* buffer, DWORD size, GlyphOutline* o)
{
    DWORD at = 0;
    while (at + sizeof(TTPOLYGONHEADER) <= size) {
        TTPOLYGONHEADER header;
        std::memcpy(&header, buffer + at, sizeof header);
        if (header.dwType != TT_POLYGON_TYPE || header.cb < sizeof header || header.cb > size - at) return;
        OutlineMoveTo(o, FixedToDouble(header.pfxStart.x), FixedToDouble(header.pfxStart.y));
        DWORD curve = at + sizeof header, end = at + header.cb;
        while (curve + 4 <= end) {
            WORD type, count;
            std::memcpy(&type, buffer + curve, 2);
            std::memcpy(&count, buffer + curve + 2, 2);
            DWORD bytes = 4 + (DWORD)count * sizeof(POINTFX);
            if (count == 0 || bytes > end - curve) return;
            std::vector<POINTFX> p(count);
            std::memcpy(p.data(), buffer + curve + 4, (size_t)count * sizeof(POINTFX));
            if (type == TT_PRIM_LINE) {
                for (WORD i = 0; i < count; i++) OutlineLineTo(o, FixedToDouble(p[i].x), FixedToDouble(p[i].y));
            } else if (type == TT_PRIM_QSPLINE) {
                // B-spline form: between two control points lies an implied on-curve midpoint.
                for (WORD i = 0; i + 1 < count; i++) {
                    double cx = FixedToDouble(p[i].x), cy = FixedToDouble(p[i].y);
                    double x = FixedToDouble(p[i + 1].x), y = FixedToDouble(p[i + 1].y);
                    if (i + 2 < count) {
                        x = (cx + x) / 2.0;
                        y = (cy + y) / 2.0;
                    }
                    OutlineConicTo(o, cx, cy, x, y);
                }
            } else if (type == TT_PRIM_CSPLINE) {
                for (WORD i = 0; i + 2 < count; i += 3)
                    OutlineCubicTo(o, FixedToDouble(p[i].x), FixedToDouble(p[i].y), FixedToDouble(p[i + 1].x),
                                   FixedToDouble(p[i + 1].y), FixedToDouble(p[i + 2].x), FixedToDouble(p[i + 2].y));
            } else {
                return;
            }
            curve += bytes;
        }
        at = end;
    }
}

BYTE PitchAndFamilyFor(const char* face)
{
    switch (FontKindOfFace(face)) {
    case FONT_KIND_FIXED:
        return FIXED_PITCH | FF_MODERN;
    case FONT_KIND_SWISS:
        return VARIABLE_PITCH | FF_SWISS;
    case FONT_KIND_ROMAN:
        return VARIABLE_PITCH | FF_ROMAN;
    default:
        return DEFAULT_PITCH | FF_DONTCARE;
    }
}

bool PlatformUseFontOutlines(const char* face, unsigned first, unsigned count, unsigned listBase,
                             GlyphMetricsFloat* metrics)
{
    HDC dc = wglGetCurrentDC();
    if (!dc || !face || !metrics || count == 0 || first > 255 || count > 256 - first) return false;
    std::wstring wideFace = Widen(face);
    HFONT font = CreateFontW(-EmUnits, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, PitchAndFamilyFor(face), wideFace.c_str());
    if (!font) return false;
    OutlineTessellator tess;
    if (!OpenOutlineTessellator(&tess)) {
        DeleteObject(font);
        return false;
    }
    HGDIOBJ previous = SelectObject(dc, font);
    GlyphOutline outline;
    GlyphShape shape;
    std::vector<unsigned char> buffer;
    const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    bool any = false;

    for (unsigned code = first; code < first + count; code++) {
        GlyphMetricsFloat* m = &shape.metrics;
        std::memset(m, 0, sizeof *m);
        BeginGlyphOutline(&outline, EmUnits);

        GLYPHMETRICS gm;
        std::memset(&gm, 0, sizeof gm);
        DWORD needed = GetGlyphOutlineA(dc, code, GGO_NATIVE | GGO_UNHINTED, &gm, 0, nullptr, &identity);
        if (needed != GDI_ERROR) {
            any = true;
            if (needed > 0 && needed < (1u << 24)) {
                buffer.resize(needed);
                if (GetGlyphOutlineA(dc, code, GGO_NATIVE | GGO_UNHINTED, &gm, needed, buffer.data(), &identity) != GDI_ERROR)
                    ReadOutline(buffer.data(), needed, &outline);
            }
            m->blackBoxX = (float)gm.gmBlackBoxX / EmUnits;
            m->blackBoxY = (float)gm.gmBlackBoxY / EmUnits;
            m->originX = (float)gm.gmptGlyphOrigin.x / EmUnits;
            m->originY = (float)gm.gmptGlyphOrigin.y / EmUnits;
            m->cellIncX = (float)gm.gmCellIncX / EmUnits;
            m->cellIncY = (float)gm.gmCellIncY / EmUnits;
        }

        TessellateGlyph(&tess, outline, &shape);
        CompileGlyphList(shape, listBase + code);
        metrics[code] = shape.metrics;
    }

    CloseOutlineTessellator(&tess);
    SelectObject(dc, previous);
    DeleteObject(font);
    return any;
}

// wglUseFontOutlines has no read-ahead either: reading the outlines of two faces takes a few
// milliseconds, so the lists are made in one go when the context exists.
void PlatformPrepareFontOutlines(const char*, unsigned, unsigned) {}
