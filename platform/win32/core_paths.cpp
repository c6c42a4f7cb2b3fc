// core_paths.cpp - folders of the user on Windows: the make-directory field offers C:\ZORURI, as
// the installer always has. Files by name: the current directory, full paths and opening a file by
// its path, through the system's wide names (GetCurrentDirectoryW, GetFullPathNameW, _wfopen), so a
// folder named outside the ANSI code page is found and shown whole; an ANSI call would see '?' in
// its name.
//
// Any thread. Owns nothing.
#include "platform/platform.h"

#include "platform/win32/wide_text.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

int PlatformDefaultDirectoryPath(char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0) return 0;
    // A kit-built release may name its own folder.
    int n = std::snprintf(buffer, (size_t)bufferSize, "C:\\%s", FindEmbeddedText(TEXT_DIRECTORY_NAME, "ZORURI"));
    return n < 0 ? 0 : (n < bufferSize ? n : bufferSize - 1);
}

int PlatformCurrentDirectory(char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0) return 0;
    buffer[0] = 0;
    DWORD needed = GetCurrentDirectoryW(0, nullptr);   // characters with the terminator
    if (needed == 0) return 0;
    std::wstring wide((size_t)needed, L'\0');
    DWORD got = GetCurrentDirectoryW(needed, &wide[0]);
    if (got == 0 || got >= needed) return 0;
    return CopyUtf8(Narrow(wide.c_str(), got), buffer, bufferSize);
}

int PlatformFullPath(const char* path, char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0) return 0;
    buffer[0] = 0;
    std::wstring widePath = Widen(path);
    if (widePath.empty()) return 0;
    DWORD needed = GetFullPathNameW(widePath.c_str(), 0, nullptr, nullptr);   // with the terminator
    if (needed == 0) return 0;
    std::wstring full((size_t)needed, L'\0');
    DWORD got = GetFullPathNameW(widePath.c_str(), needed, &full[0], nullptr);
    if (got == 0 || got >= needed) return 0;
    return CopyUtf8(Narrow(full.c_str(), got), buffer, bufferSize);
}

std::FILE* PlatformOpenFile(const char* path, const char* mode)
{
    std::wstring widePath = Widen(path), wideMode = Widen(mode);
    if (widePath.empty() || wideMode.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    return _wfopen(widePath.c_str(), wideMode.c_str());
}
