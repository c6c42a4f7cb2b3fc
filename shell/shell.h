// shell.h - the application shell: the scene window's lifecycle, its shape, and the globals the
// rest of the program reads (which window, which mode, whether the loop is done).
//
// Thread: user-interface thread only.
#pragma once

#include "platform/platform.h"
#include "scene/scene_window.h"   // SceneWindow: the scene reads it, this lifecycle writes it

// [SECTION] Scene window globals (owned by scene_window.cpp; SceneWindow itself is stored by scene/)
extern bool            SceneDC;         // the window's drawing surface is held
extern GLContextHandle SceneRC;         // current on the scene window while it exists, or null
extern bool            FullScreenMode;  // mode of the current window; cleared on a windowed fallback
extern bool            SceneWindowDeclined;  // the last open ended on the user's No

// Creates the scene window (client size width x height) and sets up the scene. True when shown and
// set up; false after any failure, already reported in a message box and cleaned up.
bool OpenSceneWindow(const char* title, int width, int height, int colourBits, bool fullScreen);

// Releases whatever of the scene window exists; every step tests its own handle.
void CloseSceneWindow();

// Cuts the window to region resource regionId. Reports nothing; a bad region leaves it rectangular.
void ApplyWindowShape(WindowHandle window, int regionId);

// [SECTION] Frame pacing (frame_pacing.cpp)

// Sets the pace for a new scene window (after its GL context is current): vertical sync when the
// driver offers it, else the display's refresh rate (60 Hz when unknown).
void StartFramePacing(WindowHandle window);

// After each presented frame: sleeps until the next frame is due, unless the swap itself waits
// for the display.
void PaceFrame();

// One display refresh in whole milliseconds (at least 1): the period of the frames drawn behind a
// dialog, where the dialog's timer paces them.
int FramePeriodMs();
