// The Windows faces asked for by name and by kind: where "Terminal" or "Courier New" is missing (a
// plain Wine prefix has neither), the NFO viewer, the log box and the scroll text still get a
// fixed-pitch face, in which the NFO's box-drawing art lines up with its letters; the labels'
// "Verdana" stays a proportional face. Run under Wine in the cross build.
#include "platform/win32/win32_internal.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

struct Selected {
    HDC dc;
    HGDIOBJ previous;
    explicit Selected(HFONT font) : dc(CreateCompatibleDC(nullptr)), previous(SelectObject(dc, font)) {}
    ~Selected()
    {
        SelectObject(dc, previous);
        DeleteDC(dc);
    }
    std::string Face() const
    {
        wchar_t face[LF_FACESIZE] = L"";
        GetTextFaceW(dc, LF_FACESIZE, face);
        return Narrow(face, wcslen(face));
    }
    bool FixedPitch() const
    {
        TEXTMETRICW tm;
        // TMPF_FIXED_PITCH set means a variable pitch (the bit's name says the opposite).
        return GetTextMetricsW(dc, &tm) && (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
    }
    int Advance(wchar_t c) const
    {
        INT width = -1;
        return GetCharWidth32W(dc, c, c, &width) ? width : -1;
    }
};

// The outline font the scene asks for (as ui_font.cpp makes it).
HFONT OutlineFace(const char* face)
{
    std::wstring wide = Widen(face);
    return CreateFontW(-256, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                       ANTIALIASED_QUALITY, PitchAndFamilyFor(face), wide.c_str());
}

}  // namespace

TEST(Win32Fonts, ControlFacesAreFixedPitchWithBoxDrawingOfTheLettersWidth)
{
    // Letters, then box-drawing and block characters as a code page 437 NFO holds them.
    const wchar_t chars[] = {L'i', L'W', L'.', 0x2500, 0x2550, 0x2551, 0x2554, 0x2588, 0x2591, 0x2580};
    for (ControlFont kind : {FONT_CHILD, FONT_TERMINAL}) {
        HFONT font = ControlFontFor(kind);
        ASSERT_TRUE(font);
        Selected s(font);
        SCOPED_TRACE("face " + s.Face());
        EXPECT_TRUE(s.FixedPitch());
        int width = s.Advance(L'i');
        EXPECT_GT(width, 0);
        for (wchar_t c : chars)
            EXPECT_EQ(s.Advance(c), width) << "U+" << std::hex << (unsigned)c;
        if (kind == FONT_TERMINAL) {
            // The box-drawing glyphs are the face's own (a raster "Terminal" answers no glyph indices).
            WORD index[6];
            const wchar_t art[] = {0x2500, 0x2550, 0x2551, 0x2554, 0x2588, 0x2591};
            if (GetGlyphIndicesW(s.dc, art, 6, index, GGI_MARK_NONEXISTING_GLYPHS) == 6) {
                for (int i = 0; i < 6; i++)
                    EXPECT_NE(index[i], 0xFFFF) << "U+" << std::hex << (unsigned)art[i];
            }
        }
    }
}

TEST(Win32Fonts, OutlineFacesKeepTheirKind)
{
    HFONT scroll = OutlineFace("Courier New");
    HFONT labels = OutlineFace("Verdana");
    {
        Selected s(scroll);
        EXPECT_TRUE(s.FixedPitch()) << "the scroll text's face " << s.Face();
    }
    {
        Selected s(labels);
        EXPECT_FALSE(s.FixedPitch()) << "the labels' face " << s.Face();
    }
    DeleteObject(scroll);
    DeleteObject(labels);
}
