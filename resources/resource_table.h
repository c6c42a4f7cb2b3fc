// resource_table.h - the table of resources embedded in the executable.
//
// The build's kry_embed tool generates the table from the files in resources/ (bitmaps as
// device-independent bitmaps without file header, the region data and the module byte for byte);
// resource_table.cpp searches it for FindEmbeddedResource (platform/platform.h). The table is
// constant data: any thread may read it; nothing is allocated.
#pragma once

#include <cstdint>

struct EmbeddedResource {
    int                  id;     // integer resource id (101, 103, ...)
    const char*          type;   // "BITMAP" for bitmaps, else the custom type name ("RGN", "RAW")
    const unsigned char* bytes;  // the resource's bytes, valid for the whole process
    uint32_t             size;   // bytes
};

extern const EmbeddedResource EmbeddedResourceTable[];
extern const int EmbeddedResourceCount;
