// system_names.h - windows.h, included the one way this program includes it: without the parts
// it never uses and without the min/max macros that would break std::min and std::max. On Windows
// platform.h takes the message-box flags, dialog answers and virtual-key codes (MB_OK, IDYES,
// VK_ESCAPE, ...) from here, so the portable code uses the system's own definitions, and
// platform/gl.h includes it before the GL headers, which need it.
//
// Any thread. Declares nothing of its own.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
