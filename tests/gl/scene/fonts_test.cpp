// Outline fonts in a real context: metrics, what the display lists draw, and centred printing.
#include "platform/gl.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "scene/scene_gl.h"
#include "scene_window.h"

namespace {

// Runs draw() in feedback mode with a projection that maps object units straight to window units,
// and returns the polygons it produced as lists of (x, y) vertices.
template <typename Draw>
std::vector<std::vector<float>> Feedback(Draw draw, int* otherTokens = nullptr)
{
    std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer((GLsizei)buffer.size(), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, TestSceneWidth(), 0.0, TestSceneHeight(), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    draw();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    int words = glRenderMode(GL_RENDER);
    EXPECT_GE(words, 0) << "feedback buffer overflow";

    std::vector<std::vector<float>> polygons;
    int others = 0;
    for (int at = 0; at < words;) {
        GLfloat token = buffer[at++];
        if (token == GL_POLYGON_TOKEN) {
            int n = (int)buffer[at++];
            polygons.emplace_back(buffer.begin() + at, buffer.begin() + at + 2 * n);
            at += 2 * n;
        } else {
            others++;
            break;  // nothing else is expected; stop rather than misread
        }
    }
    if (otherTokens)
        *otherTokens = others;
    return polygons;
}

TEST(OutlineFonts, MetricsComeFromTheFaces)
{
    REQUIRE_SCENE(546, 282);
    for (const OutlineFont* font : {&LabelFont, &ScrollFont}) {
        ASSERT_NE(font->listBase, 0u);
        const GlyphMetricsFloat& a = font->metrics[(unsigned char)'A'];
        EXPECT_GT(a.cellIncX, 0.4f);
        EXPECT_LT(a.cellIncX, 1.0f);
        EXPECT_GT(a.blackBoxY, 0.6f);  // capital height in em units
        EXPECT_LT(a.blackBoxY, 0.85f);
        EXPECT_NEAR(a.originY, a.blackBoxY, 0.02f);  // sits on the baseline
        EXPECT_EQ(font->metrics[(unsigned char)' '].blackBoxX, 0.0f);
        EXPECT_GT(font->metrics[(unsigned char)' '].cellIncX, 0.2f);
        EXPECT_GT(font->metrics[0x80].cellIncX, 0.3f);  // Windows-1252: the euro sign
        EXPECT_GT(font->metrics[0xE9].cellIncX, 0.3f);  // e acute
        GlyphMetricsFloat zero;
        std::memset(&zero, 0, sizeof(zero));
        EXPECT_EQ(std::memcmp(&font->metrics[255], &zero, sizeof(zero)), 0);
    }
    // "Courier New" (or its stand-in) is monospaced; "Verdana" is not.
    EXPECT_FLOAT_EQ(ScrollFont.metrics[(unsigned char)'i'].cellIncX, ScrollFont.metrics[(unsigned char)'W'].cellIncX);
    EXPECT_LT(LabelFont.metrics[(unsigned char)'i'].cellIncX, LabelFont.metrics[(unsigned char)'W'].cellIncX);
}

TEST(OutlineFonts, GlyphsAreFlatTrianglesInsideTheirBlackBox)
{
    REQUIRE_SCENE(546, 282);
    const float scale = 100.0f;  // 100 window units per em
    for (unsigned code : {0x41u, 0x4Fu, 0x38u, 0x40u, 0x80u}) {  // A O 8 @ euro
        const GlyphMetricsFloat& m = LabelFont.metrics[code];
        int others = 0;
        auto polygons = Feedback([&] {
            glTranslatef(200.0f, 100.0f, 0.0f);
            glScalef(scale, scale, scale);
            glCallList(LabelFont.listBase + code);
        }, &others);
        EXPECT_EQ(others, 0);
        ASSERT_FALSE(polygons.empty()) << "code " << (int)code;
        double area = 0.0;
        for (const auto& p : polygons) {
            ASSERT_EQ(p.size(), 6u) << "only triangles come out";
            for (size_t i = 0; i < p.size(); i += 2) {
                float x = (p[i] - 200.0f) / scale, y = (p[i + 1] - 100.0f) / scale;
                EXPECT_GE(x, m.originX - 0.01f);
                EXPECT_LE(x, m.originX + m.blackBoxX + 0.01f);
                EXPECT_LE(y, m.originY + 0.01f);
                EXPECT_GE(y, m.originY - m.blackBoxY - 0.01f);
            }
            area += std::fabs((p[2] - p[0]) * (p[5] - p[1]) - (p[4] - p[0]) * (p[3] - p[1])) / 2.0;
        }
        // Filled, not just an outline: a good part of the black box is covered.
        double box = (double)m.blackBoxX * m.blackBoxY * scale * scale;
        EXPECT_GT(area, 0.15 * box) << "code " << (int)code;
        EXPECT_LT(area, 1.0 * box) << "code " << (int)code;
    }
}

TEST(OutlineFonts, EachListMovesOnByItsAdvance)
{
    REQUIRE_SCENE(546, 282);
    GLfloat m[16];
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glCallList(ScrollFont.listBase + (unsigned char)'W');
    glCallList(ScrollFont.listBase + (unsigned char)' ');
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    glPopMatrix();
    EXPECT_FLOAT_EQ(m[12], ScrollFont.metrics[(unsigned char)'W'].cellIncX + ScrollFont.metrics[(unsigned char)' '].cellIncX);
    EXPECT_FLOAT_EQ(m[13], 0.0f);
}

TEST(PrintCentredTest, CentresOnTheOrigin)
{
    REQUIRE_SCENE(546, 282);
    struct Case {
        const char* text;
        bool        draws;
    } cases[] = {{"[X]", true}, {"[INSTALL]", true}, {"X", true}, {"", false}, {"\xFF", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float advance = TextAdvance(&LabelFont, c.text);
        GLfloat m[16];
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        PrintCentred(&LabelFont, "%s", c.text);
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        glPopMatrix();
        // Moved back by half the width, then on by every advance: ends half a width right.
        EXPECT_FLOAT_EQ(m[12], 0.5f * advance);

        // Drawn, the text's ink straddles the origin.
        auto polygons = Feedback([&] {
            glTranslatef(273.0f, 141.0f, 0.0f);
            glScalef(40.0f, 40.0f, 40.0f);
            PrintCentred(&LabelFont, "%s", c.text);
        });
        EXPECT_EQ(!polygons.empty(), c.draws);
        if (!polygons.empty()) {
            float left = 1e9f, right = -1e9f;
            for (const auto& p : polygons)
                for (size_t i = 0; i < p.size(); i += 2) {
                    left = std::fmin(left, p[i]);
                    right = std::fmax(right, p[i]);
                }
            EXPECT_NEAR((left + right) / 2.0f, 273.0f, 40.0f * 0.1f);
        }
    }
    // A null format draws nothing and moves nothing.
    GLfloat m[16];
    glPushMatrix();
    glLoadIdentity();
    PrintCentred(&LabelFont, nullptr);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    glPopMatrix();
    EXPECT_EQ(m[12], 0.0f);
}

// The scene reads both faces ahead on helper threads, the second helper waiting for the first. Taking
// the first face at once (its helper surely still reading) must wait for it and give exactly the
// glyphs a plain build gives; taken too early, its shapes were swapped out while the helper still
// wrote them, and the program crashed at start-up now and then.
TEST(OutlineFonts, FacesReadAheadAreTakenOnlyOnceTheirHelpersAreDone)
{
    REQUIRE_SCENE(546, 282);   // built without reading ahead: the reference metrics
    PlatformPrepareFontOutlines("Verdana", 0, 255);
    PlatformPrepareFontOutlines("Courier New", 0, 255);
    const GLuint lists = glGenLists(255);
    ASSERT_NE(lists, 0u);
    std::vector<GlyphMetricsFloat> metrics(256);
    ASSERT_TRUE(PlatformUseFontOutlines("Verdana", 0, 255, lists, metrics.data()));
    EXPECT_EQ(std::memcmp(metrics.data(), LabelFont.metrics, 255 * sizeof(GlyphMetricsFloat)), 0);
    ASSERT_TRUE(PlatformUseFontOutlines("Courier New", 0, 255, lists, metrics.data()));
    EXPECT_EQ(std::memcmp(metrics.data(), ScrollFont.metrics, 255 * sizeof(GlyphMetricsFloat)), 0);
    glDeleteLists(lists, 255);
}

}  // namespace
