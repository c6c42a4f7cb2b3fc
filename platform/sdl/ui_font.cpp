// ui_font.cpp - outline fonts turned into GL display lists (the wglUseFontOutlines of this
// platform): fontconfig finds the named face in bold (or the closest installed one), FreeType gives
// each glyph's outline in font units and its metrics. The flattening of the curves, the GLU
// tessellation into plain triangles and the display lists are the shared ones of
// platform/glyph_outline.h: each list draws one glyph flat in the plane z = 0, in em units with
// the baseline at y = 0, and then moves the origin on by the glyph's advance.
//
// The work is cut in two: reading and tessellating the glyphs (CPU only, no GL) and compiling the
// triangles into display lists (GL). PlatformPrepareFontOutlines runs the first half for a face on
// a helper thread, so that it overlaps the window and GL context creation at start-up; the first
// PlatformUseFontOutlines of that face waits for it and only compiles.
//
// Threads: PlatformUseFontOutlines and PlatformPrepareFontOutlines on the user-interface thread,
// with the GL context that should own the lists current for the former. A helper thread started
// by PlatformPrepareFontOutlines is the only user of FreeType and fontconfig until it is joined.
// Owns: the FreeType library and the faces it opened (kept for the whole process, so re-creating
// the window does not parse the font files again), and the prepared glyphs of a face until they
// are compiled once.
#include "platform/platform.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include <fontconfig/fontconfig.h>

#include "platform/glyph_outline.h"

#include <cstdio>
#include <cstring>
#include <thread>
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
// [SECTION] Outline reading
//-----------------------------------------------------------------------------

// FreeType's outline walk, handed on to the shared flattening (platform/glyph_outline.h).
static int MoveTo(const FT_Vector* to, void* user)
{
    OutlineMoveTo((GlyphOutline*)user, to->x, to->y);
    return 0;
}

static int LineTo(const FT_Vector* to, void* user)
{
    OutlineLineTo((GlyphOutline*)user, to->x, to->y);
    return 0;
}

static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    OutlineConicTo((GlyphOutline*)user, control->x, control->y, to->x, to->y);
    return 0;
}

static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    OutlineCubicTo((GlyphOutline*)user, c1->x, c1->y, c2->x, c2->y, to->x, to->y);
    return 0;
}

// Reads and tessellates codes first..first+count-1 of the face into shapes[code]. No GL calls.
static bool BuildGlyphShapes(const char* face, unsigned first, unsigned count, std::vector<GlyphShape>* shapes)
{
    CachedFace* cached = face ? FindFace(face) : nullptr;
    if (!cached || !cached->face)
        return false;
    FT_Face ft = cached->face;
    const double em = (double)ft->units_per_EM;

    OutlineTessellator tess;
    if (!OpenOutlineTessellator(&tess))
        return false;
    GlyphOutline outline;
    outline.points.reserve(3 * 512);
    outline.contours.reserve(16);

    FT_Outline_Funcs funcs = {};
    funcs.move_to = MoveTo;
    funcs.line_to = LineTo;
    funcs.conic_to = ConicTo;
    funcs.cubic_to = CubicTo;

    // Synthetic bold thickens the outline by a 24th of the em, as FreeType's own helper does.
    const FT_Pos bolden = cached->embolden ? (FT_Pos)(ft->units_per_EM / 24) : 0;

    shapes->assign(first + count, GlyphShape());
    for (unsigned code = first; code < first + count; code++) {
        GlyphShape* shape = &(*shapes)[code];
        GlyphMetricsFloat* m = &shape->metrics;
        std::memset(m, 0, sizeof(*m));
        BeginGlyphOutline(&outline, em);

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
        TessellateGlyph(&tess, outline, shape);
    }
    CloseOutlineTessellator(&tess);
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Display lists, and faces prepared ahead
//-----------------------------------------------------------------------------

// A face whose glyphs a helper thread reads ahead (PlatformPrepareFontOutlines).
struct PreparedFace {
    char                    name[64];
    unsigned                first, count;
    std::thread             worker;     // joinable until the shapes are taken
    std::vector<GlyphShape> shapes;     // written by the worker only, read after the join
    bool                    built;      // the worker's result
};

static PreparedFace PreparedFaces[2];   // the scene's two faces
static int          PreparedCount;

// A program that ends before it built its fonts (a window that could not be made) must not leave
// a helper running: destroyed before PreparedFaces, this waits for it.
static struct JoinHelpersAtExit {
    ~JoinHelpersAtExit()
    {
        for (PreparedFace& p : PreparedFaces)
            if (p.worker.joinable()) p.worker.join();
    }
} JoinHelpers;

void PlatformPrepareFontOutlines(const char* face, unsigned first, unsigned count)
{
    if (!face || PreparedCount == (int)(sizeof PreparedFaces / sizeof PreparedFaces[0])) return;
    // One helper at a time (FreeType's library and the face cache are not to be shared): a second
    // face's helper first waits for the one before it, so this thread never waits here.
    std::thread before;
    if (PreparedCount > 0) before = std::move(PreparedFaces[PreparedCount - 1].worker);
    PreparedFace* p = &PreparedFaces[PreparedCount++];
    std::snprintf(p->name, sizeof p->name, "%s", face);
    p->first = first;
    p->count = count;
    p->built = false;
    p->worker = std::thread([p, before = std::move(before)]() mutable {
        if (before.joinable()) before.join();
        p->built = BuildGlyphShapes(p->name, p->first, p->count, &p->shapes);
    });
}

// Takes the prepared shapes of this request, waiting for the helper; false when none were prepared.
static bool TakePrepared(const char* face, unsigned first, unsigned count, std::vector<GlyphShape>* shapes,
                         bool* built)
{
    // Every helper is done before any shapes are touched: the helper of an earlier face was handed
    // to the next one, which joins it, so that face's own record no longer holds its thread, and only
    // joining them all makes sure it no longer writes its shapes (taken while it still ran, the
    // shapes were swapped out from under it: a crash at start-up when a face was slow to read).
    for (int i = 0; i < PreparedCount; i++)
        if (PreparedFaces[i].worker.joinable()) PreparedFaces[i].worker.join();
    bool found = false;
    for (int i = 0; i < PreparedCount; i++) {
        PreparedFace* p = &PreparedFaces[i];
        if (!found && std::strcmp(p->name, face) == 0 && p->first == first && p->count == count && p->name[0]) {
            shapes->swap(p->shapes);
            *built = p->built;
            p->name[0] = 0;   // taken: a later window builds its lists from the cached face
            found = true;
        }
    }
    return found;
}

bool PlatformUseFontOutlines(const char* face, unsigned first, unsigned count, unsigned listBase,
                             GlyphMetricsFloat* metrics)
{
    if (!face)
        return false;
    std::vector<GlyphShape> shapes;
    bool built = false;
    if (!TakePrepared(face, first, count, &shapes, &built))
        built = BuildGlyphShapes(face, first, count, &shapes);
    if (!built)
        return false;
    for (unsigned code = first; code < first + count; code++) {
        metrics[code] = shapes[code].metrics;
        CompileGlyphList(shapes[code], listBase + code);
    }
    return true;
}
