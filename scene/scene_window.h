// scene_window.h - the window the scene draws into.
//
// SceneWindow is written by the window lifecycle (shell/, or a test harness standing in for it)
// and read by SetupScene for the client size. It lives here, with the scene, so that the scene
// depends on nothing above it. User-interface thread only.
#pragma once

#include "platform/platform.h"

extern WindowHandle SceneWindow;  // the scene window, or null while there is none
