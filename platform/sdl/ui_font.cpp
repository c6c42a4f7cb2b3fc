// ui_font.cpp - outline fonts turned into GL display lists (the wglUseFontOutlines of this
// platform): fontconfig finds the named face in bold (or the closest installed one), FreeType gives
// each glyph's outline in font units, curves are flattened into short lines, and the GLU
// tessellator fills the contours (nonzero winding) as plain triangles. Each display list draws one
// glyph flat in the plane z = 0, in em units with the baseline at y = 0, and then moves the origin
// on by the glyph's advance.
//
// User-interface thread only, with the GL context that should own the lists current.
// Owns: the FreeType library and the faces it opened (kept for the whole process, so re-creating
// the window does not parse the font files again). Each call allocates its outline buffers and
// frees them before returning.
#include "platform/platform.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include <fontconfig/fontconfig.h>

#include "platform/gl.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

//-----------------------------------------------------------------------------
// [SECTION] Character codes
//-----------------------------------------------------------------------------

// Codes are Windows-1252 characters: 0x80..0x9F differ from Latin-1; the five codes the code page
// leaves undefined map to the C1 controls of the same value, as Windows maps them.
static const uint16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

static uint32_t Cp1252ToUnicode(unsigned code)
{
    return (code >= 0x80 && code <= 0x9F) ? Cp1252High[code - 0x80] : code;
}

//-----------------------------------------------------------------------------
// [SECTION] Face lookup and cache
//-----------------------------------------------------------------------------

struct CachedFace {
    char    name[64];   // the face name asked for
    FT_Face face;       // null when nothing could be loaded for that name
    bool    embolden;   // fontconfig found no bold style and asks for synthetic bold
};

static FT_Library FontLibrary;
static CachedFace FaceCache[8];
static int        FaceCacheCount;

static bool OpenFace(const char* name, FT_Face* face, bool* embolden)
{
    *face = nullptr;
    *embolden = false;
    if (!FontLibrary && FT_Init_FreeType(&FontLibrary) != 0) {
        FontLibrary = nullptr;
        return false;
    }
    if (!FcInit())
        return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)name);
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;

    FcChar8* file = nullptr;
    int index = 0;
    FcBool bold = FcFalse;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
        index = 0;
    if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &bold) == FcResultMatch)
        *embolden = bold == FcTrue;
    if (ok && FT_New_Face(FontLibrary, (const char*)file, index, face) != 0)
        *face = nullptr;
    FcPatternDestroy(match);

    if (*face && (!FT_IS_SCALABLE(*face) || (*face)->units_per_EM == 0)) {
        FT_Done_Face(*face);  // no outlines to give
        *face = nullptr;
    }
    return *face != nullptr;
}

static CachedFace* FindFace(const char* name)
{
    for (int i = 0; i < FaceCacheCount; i++)
        if (std::strcmp(FaceCache[i].name, name) == 0)
            return &FaceCache[i];
    if (FaceCacheCount == (int)(sizeof(FaceCache) / sizeof(FaceCache[0])))
        return nullptr;  // the program asks for two faces; a full cache is a misuse
    CachedFace* entry = &FaceCache[FaceCacheCount++];
    std::snprintf(entry->name, sizeof(entry->name), "%s", name);
    OpenFace(name, &entry->face, &entry->embolden);  // a face that fails stays cached as absent
    return entry;
}

//-----------------------------------------------------------------------------
// [SECTION] Outline flattening
//-----------------------------------------------------------------------------

// The outline of one glyph as closed polygons, in em units, ready for the tessellator.
struct FlatOutline {
    std::vector<double> points;    // x, y, z per point (z = 0)
    std::vector<int>    contours;  // index of the first point of each contour, in points / 3
    double              scale;     // em units per font unit
    double              tolerance; // largest allowed distance of a line from its curve, font units
    double              lastX, lastY;
};

static void AddPoint(FlatOutline* o, double x, double y)
{
    size_t n = o->points.size();
    size_t first = 3 * (size_t)o->contours.back();
    if (n > first && o->points[n - 3] == x * o->scale && o->points[n - 2] == y * o->scale)
        return;  // a repeated point adds nothing but work for the tessellator
    o->points.push_back(x * o->scale);
    o->points.push_back(y * o->scale);
    o->points.push_back(0.0);
    o->lastX = x;
    o->lastY = y;
}

// Segments needed so that a curve with this second difference stays within the tolerance.
static int SegmentsFor(double secondDifference, double factor, double tolerance)
{
    double n = std::ceil(std::sqrt(factor * secondDifference / tolerance));
    if (!(n >= 1.0))
        return 1;
    return n > 16.0 ? 16 : (int)n;
}

static int MoveTo(const FT_Vector* to, void* user)
{
    FlatOutline* o = (FlatOutline*)user;
    o->contours.push_back((int)(o->points.size() / 3));
    AddPoint(o, to->x, to->y);
    return 0;
}

static int LineTo(const FT_Vector* to, void* user)
{
    AddPoint((FlatOutline*)user, to->x, to->y);
    return 0;
}

static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    FlatOutline* o = (FlatOutline*)user;
    double x0 = o->lastX, y0 = o->lastY;
    double dx = x0 - 2.0 * control->x + to->x, dy = y0 - 2.0 * control->y + to->y;
    int n = SegmentsFor(std::sqrt(dx * dx + dy * dy), 0.25, o->tolerance);
    for (int i = 1; i <= n; i++) {
        double t = (double)i / n, u = 1.0 - t;
        AddPoint(o, u * u * x0 + 2.0 * u * t * control->x + t * t * to->x,
                    u * u * y0 + 2.0 * u * t * control->y + t * t * to->y);
    }
    return 0;
}

static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    FlatOutline* o = (FlatOutline*)user;
    double x0 = o->lastX, y0 = o->lastY;
    double ax = x0 - 2.0 * c1->x + c2->x, ay = y0 - 2.0 * c1->y + c2->y;
    double bx = c1->x - 2.0 * c2->x + to->x, by = c1->y - 2.0 * c2->y + to->y;
    double d = std::fmax(std::sqrt(ax * ax + ay * ay), std::sqrt(bx * bx + by * by));
    int n = SegmentsFor(d, 0.75, o->tolerance);
    for (int i = 1; i <= n; i++) {
        double t = (double)i / n, u = 1.0 - t;
        double a = u * u * u, b = 3.0 * u * u * t, c = 3.0 * u * t * t, e = t * t * t;
        AddPoint(o, a * x0 + b * c1->x + c * c2->x + e * to->x,
                    a * y0 + b * c1->y + c * c2->y + e * to->y);
    }
    return 0;
}

//-----------------------------------------------------------------------------
// [SECTION] Tessellation into display lists
//-----------------------------------------------------------------------------

// Points the tessellator makes where contours cross; a deque keeps them in place until the
// polygon ends.
static std::deque<std::array<GLdouble, 3>>* CombinedPoints;

static void TessBegin(GLenum type) { glBegin(type); }
static void TessEnd() { glEnd(); }
static void TessVertex(void* data) { glVertex3dv((const GLdouble*)data); }
// Registering an edge-flag callback makes the tessellator give independent triangles only, never
// fans or strips; the flags themselves matter only to outline drawing, which the scene never uses.
static void TessEdgeFlag(GLboolean) {}
static void TessCombine(GLdouble coords[3], void* [4], GLfloat [4], void** out)
{
    CombinedPoints->push_back({coords[0], coords[1], coords[2]});
    *out = CombinedPoints->back().data();
}

// Linux GLU declares its callbacks as void (*)(void) and has no CALLBACK calling convention.
typedef void (*TessCallback)();

static void TessellateGlyph(GLUtesselator* tess, const FlatOutline& o)
{
    gluTessBeginPolygon(tess, nullptr);
    size_t count = o.points.size() / 3;
    for (size_t c = 0; c < o.contours.size(); c++) {
        size_t from = (size_t)o.contours[c];
        size_t to = c + 1 < o.contours.size() ? (size_t)o.contours[c + 1] : count;
        if (to - from > 1 && o.points[3 * from] == o.points[3 * (to - 1)] &&
            o.points[3 * from + 1] == o.points[3 * (to - 1) + 1])
            to--;  // the closing point repeats the first
        if (to - from < 3)
            continue;  // a point or a line encloses nothing
        gluTessBeginContour(tess);
        for (size_t i = from; i < to; i++) {
            GLdouble* p = const_cast<GLdouble*>(&o.points[3 * i]);
            gluTessVertex(tess, p, p);
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
}

bool PlatformUseFontOutlines(const char* face, unsigned first, unsigned count, unsigned listBase,
                             GlyphMetricsFloat* metrics)
{
    CachedFace* cached = face ? FindFace(face) : nullptr;
    if (!cached || !cached->face)
        return false;
    FT_Face ft = cached->face;
    const double em = (double)ft->units_per_EM;

    GLUtesselator* tess = gluNewTess();
    if (!tess)
        return false;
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
    outline.scale = 1.0 / em;
    outline.tolerance = em / 256.0;  // well below a pixel at any size the scene prints
    outline.points.reserve(3 * 512);
    outline.contours.reserve(16);

    FT_Outline_Funcs funcs = {};
    funcs.move_to = MoveTo;
    funcs.line_to = LineTo;
    funcs.conic_to = ConicTo;
    funcs.cubic_to = CubicTo;

    // Synthetic bold thickens the outline by a 24th of the em, as FreeType's own helper does.
    const FT_Pos bolden = cached->embolden ? (FT_Pos)(ft->units_per_EM / 24) : 0;

    for (unsigned code = first; code < first + count; code++) {
        GlyphMetricsFloat* m = &metrics[code];
        std::memset(m, 0, sizeof(*m));
        outline.points.clear();
        outline.contours.clear();
        combined.clear();

        double advance = 0.0;
        FT_UInt glyph = FT_Get_Char_Index(ft, Cp1252ToUnicode(code));
        bool loaded = FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP |
                                                   FT_LOAD_NO_HINTING) == 0 &&
                      ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
        if (loaded) {
            FT_Outline* source = &ft->glyph->outline;
            if (bolden && source->n_points > 0)
                FT_Outline_EmboldenXY(source, bolden, bolden);
            advance = (double)(ft->glyph->metrics.horiAdvance + (source->n_points ? bolden : 0));
            if (source->n_points > 0) {
                FT_BBox box;
                FT_Outline_Get_BBox(source, &box);
                m->blackBoxX = (float)((box.xMax - box.xMin) / em);
                m->blackBoxY = (float)((box.yMax - box.yMin) / em);
                m->originX   = (float)(box.xMin / em);
                m->originY   = (float)(box.yMax / em);
                FT_Outline_Decompose(source, &funcs, &outline);
            }
            m->cellIncX = (float)(advance / em);
        }

        glNewList(listBase + code, GL_COMPILE);
        if (!outline.contours.empty())
            TessellateGlyph(tess, outline);
        glTranslatef(m->cellIncX, 0.0f, 0.0f);
        glEndList();
    }

    CombinedPoints = nullptr;
    gluDeleteTess(tess);
    return true;
}
