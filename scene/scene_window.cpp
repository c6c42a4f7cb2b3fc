// scene_window.cpp - storage of SceneWindow (see scene_window.h). It lives with the scene's model,
// as ChildSlot does, so that the scene, the shell and the test harnesses all link against one
// definition and none of them defines it for another.
//
// User-interface thread only. No allocation.
#include "scene/scene_window.h"

WindowHandle SceneWindow = nullptr;
