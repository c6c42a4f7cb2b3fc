// Glyph outlines flattened and tessellated without a window (the GLU tessellator needs no GL
// context): curves stay within a 256th of an em, holes stay open under the nonzero rule,
// overlapping contours fill once, and only independent triangles come out.
#include "platform/glyph_outline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double Em = 1000.0;   // outline units per em, as in a CFF face (not a power of two)

double TriangleArea(const GlyphShape& shape)
{
    double area = 0.0;
    for (size_t v = 0; v + 2 < shape.vertices.size() / 3; v += 3) {
        const GLdouble* a = &shape.vertices[3 * v];
        const GLdouble* b = a + 3;
        const GLdouble* c = a + 6;
        area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2.0;
    }
    return area;
}

void Square(GlyphOutline* o, double x0, double y0, double x1, double y1, bool clockwise)
{
    OutlineMoveTo(o, x0, y0);
    if (clockwise) {
        OutlineLineTo(o, x0, y1);
        OutlineLineTo(o, x1, y1);
        OutlineLineTo(o, x1, y0);
    } else {
        OutlineLineTo(o, x1, y0);
        OutlineLineTo(o, x1, y1);
        OutlineLineTo(o, x0, y1);
    }
    OutlineLineTo(o, x0, y0);   // closed explicitly, as FreeType and GDI close a contour
}

class GlyphOutlines : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OpenOutlineTessellator(&tess)); }
    void TearDown() override { CloseOutlineTessellator(&tess); }
    // Tessellates and checks that only independent triangles came out.
    void Fill(const GlyphOutline& o, GlyphShape* shape)
    {
        TessellateGlyph(&tess, o, shape);
        for (GLenum type : shape->types) EXPECT_EQ(type, (GLenum)GL_TRIANGLES);
        ASSERT_EQ(shape->runEnds.size(), shape->types.size());
        if (!shape->runEnds.empty()) {
            EXPECT_EQ(shape->runEnds.back(), shape->vertices.size() / 3);
        }
        EXPECT_EQ(shape->vertices.size() % 9, 0u);
    }
    OutlineTessellator tess;
};

TEST_F(GlyphOutlines, FillsByTheNonzeroRule)
{
    struct Case {
        const char* what;
        bool innerClockwise;
        double ix0, iy0, ix1, iy1;   // the second contour, outline units
        double area;                 // expected, em units squared
    };
    const Case cases[] = {
        {"a hole wound the other way stays open (an 'O')", true, 250, 250, 750, 750, 1.0 - 0.25},
        {"a second contour wound the same way fills once", false, 250, 250, 750, 750, 1.0},
        {"overlapping contours meet where the tessellator adds points", false, 500, 500, 1500, 1500,
         1.0 + 1.0 - 0.25},
    };
    for (const Case& c : cases) {
        GlyphOutline o;
        BeginGlyphOutline(&o, Em);
        Square(&o, 0, 0, 1000, 1000, false);
        Square(&o, c.ix0, c.iy0, c.ix1, c.iy1, c.innerClockwise);
        GlyphShape shape;
        Fill(o, &shape);
        EXPECT_NEAR(TriangleArea(shape), c.area, 1e-9) << c.what;
        for (size_t i = 2; i < shape.vertices.size(); i += 3) EXPECT_EQ(shape.vertices[i], 0.0) << "flat";
    }
}

TEST_F(GlyphOutlines, CurvesStayWithinAPixelOfAnEmOver256)
{
    // One quadratic and one cubic arch over the base line, each closed by the base line.
    for (bool cubic : {false, true}) {
        GlyphOutline o;
        BeginGlyphOutline(&o, Em);
        OutlineMoveTo(&o, 0, 0);
        if (cubic) OutlineCubicTo(&o, 0, 800, 1000, 800, 1000, 0);
        else OutlineConicTo(&o, 500, 1200, 1000, 0);
        OutlineLineTo(&o, 0, 0);
        size_t points = o.points.size() / 3;
        EXPECT_GE(points, 4u) << "a tall arch needs several lines";
        EXPECT_LE(points, 2u + 16u) << "at most 16 lines per curve";
        // Each chord's middle lies within the tolerance of the curve at the middle parameter.
        size_t segments = points - 2;
        for (size_t i = 0; i < segments; i++) {
            double t = (i + 0.5) / segments, u = 1.0 - t;
            double cx = cubic ? 3 * u * t * t * 1000 + t * t * t * 1000 : 2 * u * t * 500 + t * t * 1000;
            double cy = cubic ? 3 * u * u * t * 800 + 3 * u * t * t * 800 : 2 * u * t * 1200;
            double mx = (o.points[3 * i] + o.points[3 * (i + 1)]) / 2.0 * Em;
            double my = (o.points[3 * i + 1] + o.points[3 * (i + 1) + 1]) / 2.0 * Em;
            EXPECT_LE(std::hypot(cx - mx, cy - my), Em / 256.0)
                << (cubic ? "cubic" : "quadratic") << " segment " << i;
        }
        // The points are in em units.
        EXPECT_DOUBLE_EQ(o.points[3 * segments], 1.0);
        GlyphShape shape;
        Fill(o, &shape);
        // Under the parabola: 2/3 of width x peak (0.6 em); under the cubic: 0.48 em squared.
        double exact = cubic ? 0.48 : 0.4;
        EXPECT_NEAR(TriangleArea(shape), exact, 0.01);
    }
}

TEST_F(GlyphOutlines, DegenerateContoursAndRepeatsAddNothing)
{
    GlyphOutline o;
    BeginGlyphOutline(&o, Em);
    OutlineMoveTo(&o, 0, 0);          // a line: encloses nothing
    OutlineLineTo(&o, 500, 0);
    OutlineMoveTo(&o, 10, 10);        // a point, repeated
    OutlineLineTo(&o, 10, 10);
    OutlineConicTo(&o, 10, 10, 10, 10);
    EXPECT_EQ(o.points.size(), 3u * 3u) << "repeated points are dropped";
    GlyphShape shape;
    Fill(o, &shape);
    EXPECT_TRUE(shape.vertices.empty());

    // A straight "curve" is one line, and the shape of an earlier glyph does not linger.
    Square(&o, 0, 0, 100, 100, false);
    Fill(o, &shape);
    EXPECT_NEAR(TriangleArea(shape), 0.01, 1e-12);
    BeginGlyphOutline(&o, Em);
    OutlineMoveTo(&o, 0, 0);
    OutlineConicTo(&o, 50, 0, 100, 0);
    EXPECT_EQ(o.points.size() / 3, 2u);
    Fill(o, &shape);
    EXPECT_TRUE(shape.vertices.empty()) << "an empty glyph after a full one";
}

}  // namespace
