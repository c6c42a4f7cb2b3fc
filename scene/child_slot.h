// child_slot.h - which child controls lie over the scene window.
//
// ChildSlot says what is shown (nothing, the make-directory controls, or the install's log box)
// and, for the log box, its control handle. The window procedure and the install action write
// it; the frame reads it to draw the directory prompt. User-interface thread only.
#pragma once

#include "platform/platform.h"

enum ChildShown {
    CHILD_NONE = 0,         // no child controls
    CHILD_LOG_BOX = 1,      // the install's read-only log box, in ChildSlot.logBox
    MAKEDIR_SHOWN = 1337,   // the make-directory controls (MakeDirEdit, MakeDirOk, MakeDirCancel)
};

struct ChildSlotRec {
    ChildShown    shown = CHILD_NONE;
    ControlHandle logBox = nullptr;   // the log box while shown is CHILD_LOG_BOX, else null
};

extern ChildSlotRec ChildSlot;
