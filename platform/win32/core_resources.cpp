// core_resources.cpp - FindEmbeddedResource over the executable's own module resources (the
// resource compiler put them there from resources/installer.rc): find, load, lock and size.
//
// "BITMAP" names the standard bitmap type (stored without the bitmap file header, as the
// contract wants); any other type is a custom type name, which Windows compares without regard
// to ASCII case. What a kit-built installer carries after its image (platform/payload.h) comes
// first. Any thread: the bytes are part of the loaded image and live as long as the
// process; nothing is allocated or freed.
#include "platform/payload.h"
#include "platform/platform.h"

#include <windows.h>

const unsigned char* FindEmbeddedResource(int id, const char* type, uint32_t* size)
{
    if (size) *size = 0;
    if (!type || id <= 0 || id > 0xFFFF) return nullptr;
    // A release built with the kit carries its own skin, shape and module after the image; an
    // item of no bytes stands for "none" (a release without music).
    bool carried = false;
    const unsigned char* release = FindPayloadResource(id, type, size, &carried);
    if (carried) return release;

    // Type names are short ASCII words; anything longer or non-ASCII names no resource we carry.
    wchar_t wide[32];
    size_t n = 0;
    for (; type[n]; n++) {
        unsigned char c = (unsigned char)type[n];
        if (n + 1 >= sizeof wide / sizeof wide[0] || c >= 0x80) return nullptr;
        wide[n] = (wchar_t)c;
    }
    wide[n] = 0;
    if (n == 0) return nullptr;

    const wchar_t* resourceType = wide;
    if (lstrcmpiW(wide, L"BITMAP") == 0) resourceType = MAKEINTRESOURCEW(2);  // RT_BITMAP

    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), resourceType);
    if (!found) return nullptr;
    DWORD bytes = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded) return nullptr;
    const unsigned char* data = (const unsigned char*)LockResource(loaded);
    if (!data) return nullptr;
    if (size) *size = (uint32_t)bytes;
    return data;
}
