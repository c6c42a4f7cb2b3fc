// resource_table.cpp - FindEmbeddedResource over the generated resource table.
//
// Stands in for the find/load/lock/size steps of Windows module resources: a resource is named
// by its integer id and its type name, and its bytes live as long as the process. Type names are
// compared without regard to ASCII case, as Windows does for custom resource types. What a
// kit-built installer carries after its image (platform/payload.h) comes first. Any thread; the
// table is read-only and nothing is allocated here.
#include "platform/payload.h"
#include "platform/platform.h"
#include "resources/resource_table.h"

static bool SameTypeName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char ca = (*a >= 'a' && *a <= 'z') ? char(*a - 'a' + 'A') : *a;
        char cb = (*b >= 'a' && *b <= 'z') ? char(*b - 'a' + 'A') : *b;
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

const unsigned char* FindEmbeddedResource(int id, const char* type, uint32_t* size) {
    if (size) *size = 0;
    if (!type) return nullptr;
    // A release built with the kit carries its own skin, shape and module; an item of no bytes
    // stands for "none" (a release without music), so the built-in one is not used either.
    bool carried = false;
    const unsigned char* release = FindPayloadResource(id, type, size, &carried);
    if (carried) return release;
    for (int i = 0; i < EmbeddedResourceCount; ++i) {
        const EmbeddedResource& r = EmbeddedResourceTable[i];
        if (r.id == id && SameTypeName(r.type, type)) {
            if (size) *size = r.size;
            return r.bytes;
        }
    }
    return nullptr;
}
