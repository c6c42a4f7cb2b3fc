// wide_text.h - text at the edge of the Windows system: UTF-8 above platform/, UTF-16 (wchar_t)
// in the system calls below it. Thin wrappers over the one portable converter (platform/utf16.h),
// so every Windows file reads and writes text by the same rule: an ill-formed part becomes U+FFFD.
//
// Thread: any. Allocates only the strings it returns.
#pragma once

#include <cstddef>
#include <string>

std::wstring Widen(const char* utf8);                     // up to the NUL; null gives ""
std::string  Narrow(const wchar_t* wide, size_t length);  // UTF-8
// Copies UTF-8 into buffer, cut to bufferSize - 1 bytes at a character boundary; returns bytes.
int          CopyUtf8(const std::string& text, char* buffer, int bufferSize);
