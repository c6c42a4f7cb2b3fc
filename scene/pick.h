// pick.h - mouse picking: which clickable label of the scene lies under a client pixel.
//
// User-interface thread only, with the scene's rendering context current.
#pragma once

#include <cstdint>

// Selection names of the clickable labels (loaded onto the GL name stack before each is drawn).
enum PickNames : unsigned {
    PICK_NONE     = 0,    // nothing named: a click here drags the window
    PICK_QUIT     = 100,  // "[X]"
    PICK_MINIMIZE = 101,  // "[_]"
    PICK_NOTE     = 102,  // "[?]"  release note
    PICK_NFO      = 103,  // "[NFO]"
    PICK_INSTALL  = 104,  // "[INSTALL]"
    PICK_MAKEDIR  = 105,  // "[MAKEDIR]"
    PICK_MUTE     = 106,  // the speaker grille of the skin: music on and off
};

constexpr int PICK_BUFFER_WORDS = 32;  // selection buffer, zero-filled for each pick

// The PickName under client pixel (x, y), origin top-left, or PICK_NONE. Re-draws the scene once in
// selection mode (so the particles advance a step and the scroll clock's rules run).
unsigned PickAt(int x, int y);

// The PickName under the pointer for hover highlighting: the same selection pass, except that the
// particles neither take part nor advance (the pointer moves far more often than a user clicks).
// A negative coordinate (the pointer left the window) gives PICK_NONE.
unsigned HoverAt(int x, int y);

// The pointer moved to (x, y) over the scene window (negative: it left). Only remembered: the next
// normal frame finds the label under it (ResolveHover), once however many moves came in between,
// so a moving pointer costs at most one hover pass per frame drawn, and none while it rests.
void HoverPointerAt(int x, int y);

// Sets HoverName by HoverAt for the pointer's last place, if it moved since the last call.
// DrawFrame calls it before a normal frame.
void ResolveHover();

// The selection pass of PickAt without the choice: fills buffer (PICK_BUFFER_WORDS words) and
// returns GL's hit count (negative on overflow). For tests that look at the raw records.
int SelectAt(int x, int y, uint32_t* buffer);

// The nearest named hit of a selection buffer holding `hits` records in `words` words, or
// PICK_NONE. Nameless records and the placeholder name 0 are skipped.
unsigned ChooseNearestPick(const uint32_t* buffer, int words, int hits);
