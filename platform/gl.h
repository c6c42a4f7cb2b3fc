// gl.h - the one way into OpenGL 1.1 and GLU for everything that draws (scene/, the GL tests and
// benchmarks, the platform layers). On Windows the system's GL headers need windows.h before them
// (they use its calling-convention and import macros), so it comes first there; elsewhere the GL
// headers stand alone.
//
// Any thread that has a GL context current. Declares nothing of its own but the one constant the
// headers of some systems spell differently.
#pragma once

#if defined(_WIN32)
#include "platform/win32/system_names.h"
#endif

#include <GL/gl.h>
#include <GL/glu.h>

// The blue-green-red pixel order of a device-independent bitmap: an extension name in the GL 1.1
// headers of Windows, core (GL_BGR) in newer ones.
#ifndef GL_BGR_EXT
#define GL_BGR_EXT GL_BGR
#endif
