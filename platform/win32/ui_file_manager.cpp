// ui_file_manager.cpp - opening a folder in Explorer (the shell's "open" verb on the folder), so
// the user sees what was installed where.
//
// Thread: user-interface thread. Owns nothing.
#include "platform/win32/win32_internal.h"

#include <shellapi.h>

bool PlatformOpenFolder(const char* folder)
{
    std::wstring wide = Widen(folder);
    if (wide.empty()) return false;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    HINSTANCE result = ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return (INT_PTR)result > 32;
}
