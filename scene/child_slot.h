// child_slot.h - which child controls lie over the scene window.
//
// ChildSlot is 0 when none are shown, MAKEDIR_SHOWN while the make-directory controls are shown,
// and otherwise the log box's control handle. The window procedure and the install action write
// it; the frame reads it to draw the directory prompt. User-interface thread only.
#pragma once

#include <cstdint>

#define MAKEDIR_SHOWN 1337

extern uintptr_t ChildSlot;
