// core_paths.cpp - folders of the user on Windows: the make-directory field offers C:\ZORURI, as
// the installer always has. Files by name: the current directory, full paths and opening a file by
// its path, through the system's wide names (GetCurrentDirectoryW, GetFullPathNameW, _wfopen), so a
// folder named outside the ANSI code page is found and shown whole; an ANSI call would see '?' in
// its name.
//
// Any thread. Owns nothing.
#include "platform/platform.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// UTF-8 to UTF-16 (invalid bytes become U+FFFD); empty for an empty text.
std::wstring WideName(const char* utf8)
{
    int n = utf8 && *utf8 ? MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0) : 0;
    if (n <= 1) return std::wstring();
    std::wstring wide((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], n);
    wide.resize((size_t)n - 1);
    return wide;
}

// Copies a wide name into buffer as UTF-8 (a lone surrogate becomes U+FFFD rather than failing the
// whole name), cut at a character boundary; returns the bytes written.
int StoreUtf8(const wchar_t* wide, DWORD length, char* buffer, int bufferSize)
{
    buffer[0] = 0;
    int bytes = length ? WideCharToMultiByte(CP_UTF8, 0, wide, (int)length, nullptr, 0, nullptr, nullptr) : 0;
    if (bytes <= 0) return 0;
    std::string utf8((size_t)bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, (int)length, &utf8[0], bytes, nullptr, nullptr);
    size_t n = utf8.size() < (size_t)bufferSize ? utf8.size() : (size_t)bufferSize - 1;
    while (n > 0 && n < utf8.size() && ((unsigned char)utf8[n] & 0xC0) == 0x80) n--;
    utf8.copy(buffer, n);
    buffer[n] = 0;
    return (int)n;
}

}  // namespace

int PlatformDefaultDirectoryPath(char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0) return 0;
    int n = std::snprintf(buffer, (size_t)bufferSize, "%s", "C:\\ZORURI");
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
    return StoreUtf8(wide.c_str(), got, buffer, bufferSize);
}

int PlatformFullPath(const char* path, char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0) return 0;
    buffer[0] = 0;
    std::wstring widePath = WideName(path);
    if (widePath.empty()) return 0;
    DWORD needed = GetFullPathNameW(widePath.c_str(), 0, nullptr, nullptr);   // with the terminator
    if (needed == 0) return 0;
    std::wstring full((size_t)needed, L'\0');
    DWORD got = GetFullPathNameW(widePath.c_str(), needed, &full[0], nullptr);
    if (got == 0 || got >= needed) return 0;
    return StoreUtf8(full.c_str(), got, buffer, bufferSize);
}

std::FILE* PlatformOpenFile(const char* path, const char* mode)
{
    std::wstring widePath = WideName(path), wideMode = WideName(mode);
    if (widePath.empty() || wideMode.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    return _wfopen(widePath.c_str(), wideMode.c_str());
}
