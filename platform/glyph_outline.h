// glyph_outline.h - the part of the outline fonts that is the same on every system: a glyph's
// outline (lines, quadratic and cubic curves, as FreeType or GDI read it) flattened into closed
// polygons in em units, the polygons filled by the GLU tessellator (nonzero winding, an edge-flag
// callback so that only independent triangles come out: fans and strips made display lists that
// hung a driver in selection mode), and the triangles compiled into a display list that ends by
// moving the origin on by the glyph's advance. The backends only read the outlines and metrics.
//
// Flattening: a curve becomes as many equal steps of its parameter as keep every line within a
// 256th of an em of the curve (from the size of its second differences), 1 to 16 of them; a
// point equal to the one before it is dropped.
//
// Threads: any thread for flattening and tessellation, one GlyphOutline and one OutlineTessellator
// per thread (no GL context needed); CompileGlyphList on the thread whose GL context should own
// the list. Owns nothing beyond the caller's records: each keeps its vectors for reuse.
#pragma once

#include "platform/gl.h"
#include "platform/platform.h"

#include <array>
#include <cstddef>
#include <deque>
#include <vector>

// One glyph as closed polygons, ready for the tessellator.
struct GlyphOutline {
    std::vector<GLdouble> points;      // x, y, 0 per point, em units
    std::vector<size_t>   contours;    // first point of each contour, in points / 3
    double                scale;       // em units per outline unit: 1 / units per em
    double                tolerance;   // largest distance of a line from its curve, outline units
    double                penX, penY;  // the last point given, outline units
};

// One glyph ready to be compiled: the tessellator's primitives as recorded, and its metrics.
struct GlyphShape {
    std::vector<GLdouble> vertices;    // x, y, z per vertex, all runs one after the other
    std::vector<GLenum>   types;       // primitive type of each run (GL_TRIANGLES)
    std::vector<size_t>   runEnds;     // end of each run, in vertices
    GlyphMetricsFloat     metrics;     // em units; the list moves on by cellIncX, cellIncY
};

// A GLU tessellator set up for glyphs, with the points it makes where contours cross.
struct OutlineTessellator {
    GLUtesselator*                       tess;       // null when GLU could not make one
    std::deque<std::array<GLdouble, 3>>  combined;   // in place until the polygon ends
    GlyphShape*                          shape;      // where the callbacks write
};

// Starts a new glyph in outline units of which unitsPerEm make one em (the buffers are kept).
void BeginGlyphOutline(GlyphOutline* outline, double unitsPerEm);
void OutlineMoveTo(GlyphOutline* outline, double x, double y);   // starts a contour
void OutlineLineTo(GlyphOutline* outline, double x, double y);
void OutlineConicTo(GlyphOutline* outline, double cx, double cy, double x, double y);
void OutlineCubicTo(GlyphOutline* outline, double c1x, double c1y, double c2x, double c2y,
                    double x, double y);

// Makes and closes the tessellator. False when GLU gives none.
bool OpenOutlineTessellator(OutlineTessellator* tessellator);
void CloseOutlineTessellator(OutlineTessellator* tessellator);

// Replaces the shape's triangles (not its metrics) by the filled outline. Contours of fewer than
// three points enclose nothing and are left out; a closing point that repeats the first is dropped.
void TessellateGlyph(OutlineTessellator* tessellator, const GlyphOutline& outline, GlyphShape* shape);

// Compiles the shape into display list `list`: its triangles, then the move by its advance.
void CompileGlyphList(const GlyphShape& shape, unsigned list);
