// ui_font.cpp - outline fonts as GL display lists on Windows: the glyphs of a bold GDI font of the
// named face, read as TrueType outlines (GetGlyphOutline), flattened into short lines and filled by
// the GLU tessellator as independent triangles, one display list per character code, each ending
// with the move by the glyph's advance; metrics in em units, as wglUseFontOutlines gives them.
//
// Why not wglUseFontOutlines itself: its lists hold the tessellator's fans and strips, and the
// Mesa 22 driver under Wine hangs for good when such lists are drawn in GL selection mode with a
// name loaded, i.e. at the first click on a label. Independent triangles (what the Linux layer
// draws too) pick fine on every driver, and the outlines, advances and metrics are the face's own.
//
// Thread: user-interface thread only, with the GL context that should own the lists current.
// Owns nothing after a call: the GDI font, the tessellator and the outline buffers live only
// while the lists are made. The character codes are the ANSI code page's bytes, as printed.
//
// Index:
//   [SECTION] Outline reading and flattening
//   [SECTION] Tessellation into display lists
#include "platform/win32/win32_internal.h"

#include "platform/gl.h"

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

// The size the outlines are read at: one em of this many units, fine enough that flattening
// and rounding never show at the scene's text sizes.
static const int EmUnits = 2048;

//-----------------------------------------------------------------------------
// [SECTION] Outline reading and flattening
//-----------------------------------------------------------------------------

// One glyph as closed polygons in em units (x, y, 0 per point) and where each contour starts.
struct FlatOutline {
    std::vector<double> points;
    std::vector<size_t> contours;   // first point of each contour, in points / 3
    double lastX, lastY;            // the pen, in outline units
};

static double FixedToDouble(const FIXED& f) { return (double)f.value + (double)f.fract / 65536.0; }

static void AddPoint(FlatOutline* o, double x, double y)
{
    size_t n = o->points.size();
    double ex = x / EmUnits, ey = y / EmUnits;
    o->lastX = x;
    o->lastY = y;
    if (n > 3 * o->contours.back() && o->points[n - 3] == ex && o->points[n - 2] == ey) return;   // repeated
    o->points.push_back(ex);
    o->points.push_back(ey);
    o->points.push_back(0.0);
}

// Segments for a curve whose control polygon bends by secondDifference, so that the lines stay
// within about a 256th of an em of it; at most 16.
static int SegmentsFor(double secondDifference, double factor)
{
    double n = std::ceil(std::sqrt(factor * secondDifference / (EmUnits / 256.0)));
    if (!(n >= 1.0)) return 1;
    return n > 16.0 ? 16 : (int)n;
}

static void QuadraticTo(FlatOutline* o, double cx, double cy, double x, double y)
{
    double x0 = o->lastX, y0 = o->lastY;
    double dx = x0 - 2.0 * cx + x, dy = y0 - 2.0 * cy + y;
    int n = SegmentsFor(std::sqrt(dx * dx + dy * dy), 0.25);
    for (int i = 1; i <= n; i++) {
        double t = (double)i / n, u = 1.0 - t;
        AddPoint(o, u * u * x0 + 2.0 * u * t * cx + t * t * x, u * u * y0 + 2.0 * u * t * cy + t * t * y);
    }
}

static void CubicTo(FlatOutline* o, double c1x, double c1y, double c2x, double c2y, double x, double y)
{
    double x0 = o->lastX, y0 = o->lastY;
    double ax = x0 - 2.0 * c1x + c2x, ay = y0 - 2.0 * c1y + c2y;
    double bx = c1x - 2.0 * c2x + x, by = c1y - 2.0 * c2y + y;
    int n = SegmentsFor(std::fmax(std::sqrt(ax * ax + ay * ay), std::sqrt(bx * bx + by * by)), 0.75);
    for (int i = 1; i <= n; i++) {
        double t = (double)i / n, u = 1.0 - t;
        double a = u * u * u, b = 3.0 * u * u * t, c = 3.0 * u * t * t, e = t * t * t;
        AddPoint(o, a * x0 + b * c1x + c * c2x + e * x, a * y0 + b * c1y + c * c2y + e * y);
    }
}

// Walks the GGO_NATIVE buffer (polygon headers, each followed by its curve records). Every size
// is checked against the buffer: a record that does not fit ends the walk.
static void ReadOutline(const unsigned char* buffer, DWORD size, FlatOutline* o)
{
    DWORD at = 0;
    while (at + sizeof(TTPOLYGONHEADER) <= size) {
        TTPOLYGONHEADER header;
        std::memcpy(&header, buffer + at, sizeof header);
        if (header.dwType != TT_POLYGON_TYPE || header.cb < sizeof header || header.cb > size - at) return;
        o->contours.push_back(o->points.size() / 3);
        AddPoint(o, FixedToDouble(header.pfxStart.x), FixedToDouble(header.pfxStart.y));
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
                for (WORD i = 0; i < count; i++) AddPoint(o, FixedToDouble(p[i].x), FixedToDouble(p[i].y));
            } else if (type == TT_PRIM_QSPLINE) {
                // B-spline form: between two control points lies an implied on-curve midpoint.
                for (WORD i = 0; i + 1 < count; i++) {
                    double cx = FixedToDouble(p[i].x), cy = FixedToDouble(p[i].y);
                    double x = FixedToDouble(p[i + 1].x), y = FixedToDouble(p[i + 1].y);
                    if (i + 2 < count) {
                        x = (cx + x) / 2.0;
                        y = (cy + y) / 2.0;
                    }
                    QuadraticTo(o, cx, cy, x, y);
                }
            } else if (type == TT_PRIM_CSPLINE) {
                for (WORD i = 0; i + 2 < count; i += 3)
                    CubicTo(o, FixedToDouble(p[i].x), FixedToDouble(p[i].y), FixedToDouble(p[i + 1].x),
                            FixedToDouble(p[i + 1].y), FixedToDouble(p[i + 2].x), FixedToDouble(p[i + 2].y));
            } else {
                return;
            }
            curve += bytes;
        }
        at = end;
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Tessellation into display lists
//-----------------------------------------------------------------------------

// Points the tessellator makes where contours cross; a deque keeps them in place until the
// polygon ends.
static std::deque<std::array<GLdouble, 3>>* CombinedPoints;

static void CALLBACK TessBegin(GLenum type) { glBegin(type); }
static void CALLBACK TessEnd() { glEnd(); }
static void CALLBACK TessVertex(void* data) { glVertex3dv((const GLdouble*)data); }
// Registering an edge-flag callback makes the tessellator give independent triangles only, never
// fans or strips; the flags themselves matter only to outline drawing, which the scene never uses.
static void CALLBACK TessEdgeFlag(GLboolean) {}
static void CALLBACK TessCombine(GLdouble coords[3], void* [4], GLfloat [4], void** out)
{
    CombinedPoints->push_back({coords[0], coords[1], coords[2]});
    *out = CombinedPoints->back().data();
}

typedef void (CALLBACK* TessCallback)();

static void TessellateGlyph(GLUtesselator* tess, FlatOutline& o)
{
    gluTessBeginPolygon(tess, nullptr);
    size_t count = o.points.size() / 3;
    for (size_t c = 0; c < o.contours.size(); c++) {
        size_t from = o.contours[c];
        size_t to = c + 1 < o.contours.size() ? o.contours[c + 1] : count;
        if (to - from > 1 && o.points[3 * from] == o.points[3 * (to - 1)] &&
            o.points[3 * from + 1] == o.points[3 * (to - 1) + 1])
            to--;   // the closing point repeats the first
        if (to - from < 3) continue;   // a point or a line encloses nothing
        gluTessBeginContour(tess);
        for (size_t i = from; i < to; i++) gluTessVertex(tess, &o.points[3 * i], &o.points[3 * i]);
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
}

bool PlatformUseFontOutlines(const char* face, unsigned first, unsigned count, unsigned listBase,
                             GlyphMetricsFloat* metrics)
{
    HDC dc = wglGetCurrentDC();
    if (!dc || !face || !metrics || count == 0 || first > 255 || count > 256 - first) return false;
    std::wstring wideFace = Widen(face);
    HFONT font = CreateFontW(-EmUnits, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                             wideFace.c_str());
    if (!font) return false;
    GLUtesselator* tess = gluNewTess();
    if (!tess) {
        DeleteObject(font);
        return false;
    }
    HGDIOBJ previous = SelectObject(dc, font);
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess, 0.0, 0.0, 1.0);
    gluTessCallback(tess, GLU_TESS_BEGIN, (TessCallback)TessBegin);
    gluTessCallback(tess, GLU_TESS_END, (TessCallback)TessEnd);
    gluTessCallback(tess, GLU_TESS_VERTEX, (TessCallback)TessVertex);
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG, (TessCallback)TessEdgeFlag);
    gluTessCallback(tess, GLU_TESS_COMBINE, (TessCallback)TessCombine);

    std::deque<std::array<GLdouble, 3>> combined;
    CombinedPoints = &combined;
    FlatOutline outline;
    std::vector<unsigned char> buffer;
    const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    bool any = false;

    for (unsigned code = first; code < first + count; code++) {
        GlyphMetricsFloat* m = &metrics[code];
        std::memset(m, 0, sizeof *m);
        outline.points.clear();
        outline.contours.clear();
        combined.clear();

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

        glNewList(listBase + code, GL_COMPILE);
        if (!outline.contours.empty()) TessellateGlyph(tess, outline);
        glTranslatef(m->cellIncX, m->cellIncY, 0.0f);
        glEndList();
    }

    CombinedPoints = nullptr;
    gluDeleteTess(tess);
    SelectObject(dc, previous);
    DeleteObject(font);
    return any;
}

// wglUseFontOutlines has no read-ahead either: reading the outlines of two faces takes a few
// milliseconds, so the lists are made in one go when the context exists.
void PlatformPrepareFontOutlines(const char*, unsigned, unsigned) {}
