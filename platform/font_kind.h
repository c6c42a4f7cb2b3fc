// font_kind.h - the kind of each face the program names, so that a system without the named face
// gives one of the same kind rather than whatever its default is: the fixed-pitch faces (the NFO
// viewer's "Terminal", whose box-drawing art only lines up in a fixed-pitch face, the log box's
// and the scroll text's "Courier New") ask for a fixed-pitch modern face, the others for their
// family (Verdana: a proportional sans-serif face). A backend asks for a face by its name and by
// this kind (Windows: LOGFONT's pitch and family).
//
// Any thread; nothing is kept.
#pragma once

#include <cstring>

enum FontKind {
    FONT_KIND_ANY,    // a face of unknown kind: the system's default choice
    FONT_KIND_FIXED,  // fixed pitch, "modern" family (Courier New, Terminal, Lucida Console)
    FONT_KIND_SWISS,  // proportional, without serifs (Verdana, Arial, Tahoma)
    FONT_KIND_ROMAN,  // proportional, with serifs (Times New Roman)
};

inline FontKind FontKindOfFace(const char* face)
{
    static const struct {
        const char* face;
        FontKind kind;
    } known[] = {
        {"Courier New", FONT_KIND_FIXED},    {"Courier", FONT_KIND_FIXED},         {"Terminal", FONT_KIND_FIXED},
        {"Lucida Console", FONT_KIND_FIXED}, {"Consolas", FONT_KIND_FIXED},        {"Fixedsys", FONT_KIND_FIXED},
        {"Verdana", FONT_KIND_SWISS},        {"Arial", FONT_KIND_SWISS},           {"Tahoma", FONT_KIND_SWISS},
        {"MS Sans Serif", FONT_KIND_SWISS},  {"Times New Roman", FONT_KIND_ROMAN},
    };
    if (!face) return FONT_KIND_ANY;
    for (const auto& k : known)
        if (std::strcmp(k.face, face) == 0) return k.kind;
    return FONT_KIND_ANY;
}
