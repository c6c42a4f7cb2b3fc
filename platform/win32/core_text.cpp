// core_text.cpp - UTF-8 <-> wide text for the Windows system calls (see wide_text.h), over the
// portable converter. On Windows wchar_t is a UTF-16 unit, so the conversion is a copy.
//
// Thread: any. Allocates only the strings it returns.
#include "platform/win32/wide_text.h"

#include "platform/utf16.h"

#include <cstring>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide text is UTF-16 on Windows");

std::wstring Widen(const char* utf8)
{
    std::u16string units;
    if (utf8) Utf8ToUtf16(utf8, std::strlen(utf8), &units);
    return std::wstring(units.begin(), units.end());
}

std::string Narrow(const wchar_t* wide, size_t length)
{
    std::string s;
    if (!wide) return s;
    std::u16string units(wide, wide + length);
    Utf16ToUtf8(units.data(), units.size(), &s);
    return s;
}

int CopyUtf8(const std::string& text, char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0) return 0;
    size_t n = Utf8CutLength(text.data(), text.size(), (size_t)bufferSize - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return (int)n;
}
