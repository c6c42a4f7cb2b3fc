// glyph_outline.cpp - flattening, tessellation and display lists of glyph outlines (see
// glyph_outline.h).
//
// Threads: as the header says; the tessellator's callbacks write only into the record passed as
// polygon data, so two threads may tessellate at once with a tessellator each.
#include "platform/glyph_outline.h"

#include <cmath>

//-----------------------------------------------------------------------------
// [SECTION] Flattening
//-----------------------------------------------------------------------------

void BeginGlyphOutline(GlyphOutline* o, double unitsPerEm)
{
    o->points.clear();
    o->contours.clear();
    o->scale = 1.0 / unitsPerEm;
    o->tolerance = unitsPerEm / 256.0;   // well below a pixel at any size the scene prints
    o->penX = o->penY = 0.0;
}

static void AddPoint(GlyphOutline* o, double x, double y)
{
    size_t n = o->points.size();
    double ex = x * o->scale, ey = y * o->scale;
    o->penX = x;
    o->penY = y;
    if (n > 3 * o->contours.back() && o->points[n - 3] == ex && o->points[n - 2] == ey)
        return;   // a repeated point adds nothing but work for the tessellator
    o->points.push_back(ex);
    o->points.push_back(ey);
    o->points.push_back(0.0);
}

// Segments needed so that a curve with this second difference stays within the tolerance.
static int SegmentsFor(double secondDifference, double factor, double tolerance)
{
    double n = std::ceil(std::sqrt(factor * secondDifference / tolerance));
    if (!(n >= 1.0)) return 1;
    return n > 16.0 ? 16 : (int)n;
}

void OutlineMoveTo(GlyphOutline* o, double x, double y)
{
    o->contours.push_back(o->points.size() / 3);
    AddPoint(o, x, y);
}

void OutlineLineTo(GlyphOutline* o, double x, double y)
{
    if (o->contours.empty()) OutlineMoveTo(o, o->penX, o->penY);   // a line needs its start
    AddPoint(o, x, y);
}

void OutlineConicTo(GlyphOutline* o, double cx, double cy, double x, double y)
{
    if (o->contours.empty()) OutlineMoveTo(o, o->penX, o->penY);
    double x0 = o->penX, y0 = o->penY;
    double dx = x0 - 2.0 * cx + x, dy = y0 - 2.0 * cy + y;
    int n = SegmentsFor(std::sqrt(dx * dx + dy * dy), 0.25, o->tolerance);
    for (int i = 1; i <= n; i++) {
        double t = (double)i / n, u = 1.0 - t;
        AddPoint(o, u * u * x0 + 2.0 * u * t * cx + t * t * x, u * u * y0 + 2.0 * u * t * cy + t * t * y);
    }
}

void OutlineCubicTo(GlyphOutline* o, double c1x, double c1y, double c2x, double c2y, double x, double y)
{
    if (o->contours.empty()) OutlineMoveTo(o, o->penX, o->penY);
    double x0 = o->penX, y0 = o->penY;
    double ax = x0 - 2.0 * c1x + c2x, ay = y0 - 2.0 * c1y + c2y;
    double bx = c1x - 2.0 * c2x + x, by = c1y - 2.0 * c2y + y;
    double d = std::fmax(std::sqrt(ax * ax + ay * ay), std::sqrt(bx * bx + by * by));
    int n = SegmentsFor(d, 0.75, o->tolerance);
    for (int i = 1; i <= n; i++) {
        double t = (double)i / n, u = 1.0 - t;
        double a = u * u * u, b = 3.0 * u * u * t, c = 3.0 * u * t * t, e = t * t * t;
        AddPoint(o, a * x0 + b * c1x + c * c2x + e * x, a * y0 + b * c1y + c * c2y + e * y);
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Tessellation into triangles
//-----------------------------------------------------------------------------

// GLU's callbacks use the system's calling convention for callbacks: CALLBACK on Windows, none
// elsewhere (Linux GLU has no such macro).
#if defined(_WIN32)
#define TESS_CALLBACK CALLBACK
#else
#define TESS_CALLBACK
#endif
typedef void (TESS_CALLBACK* TessCallback)();

static void TESS_CALLBACK TessBegin(GLenum type, void* data)
{
    GlyphShape* shape = ((OutlineTessellator*)data)->shape;
    shape->types.push_back(type);
    shape->runEnds.push_back(shape->vertices.size() / 3);
}

static void TESS_CALLBACK TessEnd(void* data)
{
    GlyphShape* shape = ((OutlineTessellator*)data)->shape;
    shape->runEnds.back() = shape->vertices.size() / 3;
}

static void TESS_CALLBACK TessVertex(void* vertex, void* data)
{
    const GLdouble* v = (const GLdouble*)vertex;
    GlyphShape* shape = ((OutlineTessellator*)data)->shape;
    shape->vertices.insert(shape->vertices.end(), v, v + 3);
}

// Registering an edge-flag callback makes the tessellator give independent triangles only, never
// fans or strips; the flags themselves matter only to outline drawing, which the scene never uses.
static void TESS_CALLBACK TessEdgeFlag(GLboolean, void*) {}

static void TESS_CALLBACK TessCombine(GLdouble coords[3], void* [4], GLfloat [4], void** out, void* data)
{
    OutlineTessellator* t = (OutlineTessellator*)data;
    t->combined.push_back({coords[0], coords[1], coords[2]});
    *out = t->combined.back().data();
}

bool OpenOutlineTessellator(OutlineTessellator* t)
{
    t->shape = nullptr;
    t->tess = gluNewTess();
    if (!t->tess) return false;
    gluTessProperty(t->tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(t->tess, 0.0, 0.0, 1.0);
    gluTessCallback(t->tess, GLU_TESS_BEGIN_DATA, (TessCallback)TessBegin);
    gluTessCallback(t->tess, GLU_TESS_END_DATA, (TessCallback)TessEnd);
    gluTessCallback(t->tess, GLU_TESS_VERTEX_DATA, (TessCallback)TessVertex);
    gluTessCallback(t->tess, GLU_TESS_EDGE_FLAG_DATA, (TessCallback)TessEdgeFlag);
    gluTessCallback(t->tess, GLU_TESS_COMBINE_DATA, (TessCallback)TessCombine);
    return true;
}

void CloseOutlineTessellator(OutlineTessellator* t)
{
    if (t->tess) gluDeleteTess(t->tess);
    t->tess = nullptr;
    t->combined.clear();
}

void TessellateGlyph(OutlineTessellator* t, const GlyphOutline& o, GlyphShape* shape)
{
    shape->vertices.clear();
    shape->types.clear();
    shape->runEnds.clear();
    if (!t->tess || o.contours.empty()) return;
    t->shape = shape;
    t->combined.clear();
    gluTessBeginPolygon(t->tess, t);
    size_t count = o.points.size() / 3;
    for (size_t c = 0; c < o.contours.size(); c++) {
        size_t from = o.contours[c];
        size_t to = c + 1 < o.contours.size() ? o.contours[c + 1] : count;
        if (to - from > 1 && o.points[3 * from] == o.points[3 * (to - 1)] &&
            o.points[3 * from + 1] == o.points[3 * (to - 1) + 1])
            to--;   // the closing point repeats the first
        if (to - from < 3) continue;   // a point or a line encloses nothing
        gluTessBeginContour(t->tess);
        for (size_t i = from; i < to; i++) {
            GLdouble* p = const_cast<GLdouble*>(&o.points[3 * i]);   // GLU only reads it
            gluTessVertex(t->tess, p, p);
        }
        gluTessEndContour(t->tess);
    }
    gluTessEndPolygon(t->tess);
    t->shape = nullptr;
}

//-----------------------------------------------------------------------------
// [SECTION] Display lists
//-----------------------------------------------------------------------------

void CompileGlyphList(const GlyphShape& shape, unsigned list)
{
    glNewList(list, GL_COMPILE);
    size_t from = 0;
    for (size_t r = 0; r < shape.types.size(); r++) {
        glBegin(shape.types[r]);
        for (size_t v = from; v < shape.runEnds[r]; v++) glVertex3dv(&shape.vertices[3 * v]);
        glEnd();
        from = shape.runEnds[r];
    }
    glTranslatef(shape.metrics.cellIncX, shape.metrics.cellIncY, 0.0f);
    glEndList();
}
