// ui_control_fonts.h - the faces of the child controls in one GUI context: the three control fonts
// with the glyph ranges they always carry, plus every character beyond those ranges that a
// control's text has held so far, each taken from the first installed face that has it.
//
// Thread: user-interface thread only. Used by the control files (ui_controls.cpp and the
// ui_control_*.cpp beside it) alone.
#pragma once

#include "platform/platform.h"

#include <string>
#include <vector>

#include <imgui.h>

struct ControlFontSet {
    ImFont*               fonts[3] = {};   // FONT_SYSTEM, FONT_CHILD, FONT_TERMINAL; built by BuildControlFonts
    std::vector<unsigned> extra;           // characters beyond the base ranges, sorted, no repeats
    float                 scale = 1.0f;    // client pixels per layout pixel the glyphs are made for
    bool                  dirty = true;    // the atlas must be built again before the next frame
    // Glyph range lists handed to the GUI's atlas, which keeps pointers to them.
    std::vector<std::vector<ImWchar>> ranges;
};

// Notes the characters of a UTF-8 text; one the fonts do not carry yet marks the set dirty.
void NoteControlText(ControlFontSet* set, const char* text);

// Clears the context's font atlas and adds the three fonts at set->scale, each followed by the
// installed faces that hold set->extra; clears dirty. The GUI context must be current. The caller
// makes the atlas texture again (the renderer does so on its next frame once the old one is gone).
void BuildControlFonts(ControlFontSet* set, ImGuiIO& io);
