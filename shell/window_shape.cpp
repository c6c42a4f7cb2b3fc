// window_shape.cpp - cuts the start-up scene window to the embedded region resource ("RGN" 103),
// so only the skin's opaque part belongs to the window and clicks elsewhere fall through.
//
// Thread: user-interface thread. Owns nothing: the window system keeps the region.
#include "shell/shell.h"

void ApplyWindowShape(WindowHandle window, int regionId)
{
    uint32_t size = 0;
    const unsigned char* data = FindEmbeddedResource(regionId, "RGN", &size);
    // The region's coordinates are window coordinates already: the window has no frame. A region
    // that is missing or malformed leaves the window rectangular; nothing is reported.
    PlatformSetWindowRegion(window, data, size);
}
