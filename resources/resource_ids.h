// resource_ids.h - the integer ids of the resources embedded in the executable, as
// resources/CMakeLists.txt (Linux) and resources/installer.rc (Windows) embed them. The module's
// id, 106 of type "RAW", is MODULE_RESOURCE_ID in music/module_stream.h, since the music player
// includes nothing outside the standard library and the platform contract.
//
// Constants only: any thread.
#pragma once

constexpr int SKIN_BITMAP_ID  = 101;  // the skin, 546 x 282 (textures and the log box background)
constexpr int WINDOW_SHAPE_ID = 103;  // the window shape, region data of type "RGN"
constexpr int MASK_BITMAP_ID  = 104;  // the scroll mask, 546 x 282
constexpr int GLOW_BITMAP_ID  = 105;  // the particle glow, 32 x 32
