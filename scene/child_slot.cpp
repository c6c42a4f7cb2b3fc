// child_slot.cpp - storage of ChildSlot (see child_slot.h). It lives with the scene's model so that
// everything reading it (the frame, the front) links without the window procedure.
//
// User-interface thread only. No allocation.
#include "scene/child_slot.h"

ChildSlotRec ChildSlot;
