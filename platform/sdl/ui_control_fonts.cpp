// ui_control_fonts.cpp - the child controls' faces (see ui_control_fonts.h). Each control font is
// one installed face chosen by fontconfig, loaded with a fixed set of glyph ranges (Latin-1; for the
// terminal face also the code page 437 art characters). A text that holds anything else (a Euro
// sign, a capital sharp s, Chinese or Japanese) adds those characters to the set, and the atlas is
// built again with them: from the control's own face where it has them, else from the first
// installed face that does (fontconfig's fallback order). Loading whole scripts up front would put
// tens of thousands of glyphs in every window's atlas; a text needs a handful.
//
// Thread: user-interface thread only. Owns nothing beyond the sets it is handed.
#include "platform/sdl/ui_control_fonts.h"

#include "platform/text_rows.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <map>

//-----------------------------------------------------------------------------
// [SECTION] Matching installed faces
//-----------------------------------------------------------------------------

// The GUI's font loader reads only TrueType and OpenType files; handed a Type 1 or bitmap face
// (the closest match on some systems) the GUI library aborts the program.
static bool LoadableFormat(FcPattern* font)
{
    FcChar8* format = nullptr;
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch || !format) return false;
    return std::strcmp((const char*)format, "TrueType") == 0 || std::strcmp((const char*)format, "CFF") == 0;
}

struct FaceFile {
    std::string path;
    int         index = 0;   // face number inside a collection (.ttc)
};

// The installed loadable faces closest to the pattern, best first. With a character, only faces
// that have it.
static std::vector<FaceFile> MatchFaces(const char* pattern, unsigned character, size_t most)
{
    std::vector<FaceFile> found;
    if (!FcInit()) return found;
    FcPattern* p = FcNameParse((const FcChar8*)pattern);
    if (!p) return found;
    FcCharSet* wanted = nullptr;
    if (character) {
        wanted = FcCharSetCreate();
        FcCharSetAddChar(wanted, character);
        FcPatternAddCharSet(p, FC_CHARSET, wanted);
    }
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result;
    FcFontSet* sorted = FcFontSort(nullptr, p, FcFalse, nullptr, &result);
    for (int i = 0; sorted && i < sorted->nfont && found.size() < most; i++) {
        FcPattern* font = sorted->fonts[i];
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        if (!LoadableFormat(font)) continue;
        if (character) {
            FcCharSet* has = nullptr;
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, character))
                continue;
        }
        FaceFile f;
        f.path = (const char*)file;
        FcPatternGetInteger(font, FC_INDEX, 0, &f.index);
        found.push_back(f);
    }
    if (sorted) FcFontSetDestroy(sorted);
    if (wanted) FcCharSetDestroy(wanted);
    FcPatternDestroy(p);
    return found;
}

//-----------------------------------------------------------------------------
// [SECTION] Glyph ranges
//-----------------------------------------------------------------------------

// Latin-1 (what the default ranges of the GUI hold).
static const ImWchar Latin1Ranges[] = {0x0020, 0x00FF, 0};

// Latin-1, general punctuation and the box-drawing, block and geometric shapes that code page
// 437 text (NFO art) is made of, plus the few Greek and math letters of that code page.
static const ImWchar TerminalRanges[] = {
    0x0020, 0x00FF, 0x0192, 0x0192, 0x0393, 0x03C6, 0x2022, 0x2022, 0x203C, 0x203C,
    0x207F, 0x207F, 0x20A7, 0x20A7, 0x2190, 0x21A8, 0x2219, 0x221A, 0x221E, 0x221E,
    0x2229, 0x2229, 0x2248, 0x2248, 0x2261, 0x2265, 0x2302, 0x2302, 0x2310, 0x2310,
    0x2320, 0x2321, 0x2500, 0x25FF, 0x263A, 0x266B, 0,
};

struct FontSpec {
    const char*    pattern;
    float          pixels;
    const ImWchar* base;
};

static const FontSpec Specs[3] = {
    {"Sans:bold", 14.0f, Latin1Ranges},                    // FONT_SYSTEM
    {"Courier New:bold", 15.0f, Latin1Ranges},             // FONT_CHILD
    {"Terminal:monospace:bold", 13.0f, TerminalRanges},    // FONT_TERMINAL
};

static bool InRanges(const ImWchar* ranges, unsigned c)
{
    for (; ranges[0]; ranges += 2)
        if (c >= ranges[0] && c <= ranges[1]) return true;
    return false;
}

void NoteControlText(ControlFontSet* set, const char* text)
{
    if (!set || !text) return;
    const char* end = text + std::strlen(text);
    for (const char* p = text; p < end;) {
        unsigned c = NextUtf8(&p, end);
        // The atlas holds the Basic Multilingual Plane only (16-bit glyph codes); the terminal
        // ranges include Latin-1, so one test covers every font.
        if (c < 0x20 || c > 0xFFFF || c == 0xFFFD || InRanges(Latin1Ranges, c)) continue;
        auto at = std::lower_bound(set->extra.begin(), set->extra.end(), c);
        if (at != set->extra.end() && *at == c) continue;
        set->extra.insert(at, c);
        set->dirty = true;
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Building the atlas
//-----------------------------------------------------------------------------

// Ranges for a sorted list of characters, consecutive ones joined.
static std::vector<ImWchar> RangesOf(const std::vector<unsigned>& chars)
{
    std::vector<ImWchar> r;
    for (size_t i = 0; i < chars.size();) {
        size_t j = i;
        while (j + 1 < chars.size() && chars[j + 1] == chars[j] + 1) j++;
        r.push_back((ImWchar)chars[i]);
        r.push_back((ImWchar)chars[j]);
        i = j + 1;
    }
    r.push_back(0);
    return r;
}

static std::vector<ImWchar> Joined(const ImWchar* base, const std::vector<ImWchar>& more)
{
    std::vector<ImWchar> r;
    for (; base[0]; base += 2) {
        r.push_back(base[0]);
        r.push_back(base[1]);
    }
    r.insert(r.end(), more.begin(), more.end());   // ends with its 0
    return r;
}

void BuildControlFonts(ControlFontSet* set, ImGuiIO& io)
{
    io.Fonts->Clear();
    set->ranges.clear();
    set->ranges.reserve(64);   // the atlas keeps pointers into these lists: they must not move
    const float scale = set->scale > 0.0f ? set->scale : 1.0f;

    // Which face holds each extra character: grouped by face file, in fallback order.
    std::vector<std::pair<FaceFile, std::vector<unsigned>>> fallbacks;
    // Matching is slow next to everything else here; a character's face does not change.
    static std::map<unsigned, FaceFile> faceOf;
    for (unsigned c : set->extra) {
        auto known = faceOf.find(c);
        if (known == faceOf.end()) {
            std::vector<FaceFile> faces = MatchFaces("sans-serif", c, 1);
            known = faceOf.emplace(c, faces.empty() ? FaceFile() : faces[0]).first;
        }
        std::vector<FaceFile> faces;
        if (!known->second.path.empty()) faces.push_back(known->second);
        if (faces.empty()) continue;   // nothing installed has it: the GUI shows its "?"
        auto same = std::find_if(fallbacks.begin(), fallbacks.end(), [&](const auto& f) {
            return f.first.path == faces[0].path && f.first.index == faces[0].index;
        });
        if (same == fallbacks.end()) fallbacks.push_back({faces[0], {c}});
        else same->second.push_back(c);
    }
    const std::vector<ImWchar> extraRanges = RangesOf(set->extra);

    for (int i = 0; i < 3; i++) {
        const FontSpec& spec = Specs[i];
        ImFont* font = nullptr;
        std::vector<FaceFile> own = MatchFaces(spec.pattern, 0, 1);
        if (!own.empty()) {
            set->ranges.push_back(set->extra.empty() ? Joined(spec.base, {0}) : Joined(spec.base, extraRanges));
            ImFontConfig config;
            config.FontNo = own[0].index;
            font = io.Fonts->AddFontFromFileTTF(own[0].path.c_str(), spec.pixels * scale, &config,
                                                set->ranges.back().data());
        }
        if (!font) {
            ImFontConfig config;
            config.SizePixels = 13.0f * scale;
            font = io.Fonts->AddFontDefault(&config);
        }
        // The faces that have what this one lacks, merged in behind it: a glyph already taken from
        // an earlier face stays.
        for (const auto& fb : fallbacks) {
            set->ranges.push_back(RangesOf(fb.second));
            ImFontConfig config;
            config.MergeMode = true;
            config.FontNo = fb.first.index;
            io.Fonts->AddFontFromFileTTF(fb.first.path.c_str(), spec.pixels * scale, &config,
                                         set->ranges.back().data());
        }
        set->fonts[i] = font;
    }
    io.Fonts->Build();
    // Glyphs are made for the client pixels they cover; the layout stays in control pixels.
    for (ImFont* font : set->fonts) font->Scale = 1.0f / scale;
    set->dirty = false;
}
