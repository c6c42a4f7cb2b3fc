// utf16.h - the one converter between UTF-8 (the program's text everywhere above platform/) and
// UTF-16 (the text of the Windows system calls). Plain code, the same on every system, so its
// rules are tested where the tests run fastest.
//
// The rule for text that is not well-formed: every maximal ill-formed part becomes one U+FFFD
// (REPLACEMENT CHARACTER), as Unicode recommends and as Windows' own conversion does since
// Vista. In UTF-8 that covers stray continuation bytes, bytes that never occur (C0, C1, F5..FF),
// overlong forms (C0 80, E0 80 80, F0 80 80 80), encoded surrogates (ED A0..BF ..) and values
// above U+10FFFF (F4 90 ..), and sequences cut short; in UTF-16 an unpaired surrogate. A zero
// unit is a character like any other: the caller gives the length.
//
// Any thread; no state. Each function appends to the caller's string (which it may grow).
#pragma once

#include <cstddef>
#include <string>

// Appends the UTF-16 form of utf8[0..length) to *out. False when any replacement was made.
bool Utf8ToUtf16(const char* utf8, size_t length, std::u16string* out);

// Appends the UTF-8 form of utf16[0..length) to *out. False when any replacement was made.
bool Utf16ToUtf8(const char16_t* utf16, size_t length, std::string* out);

// The longest prefix of utf8[0..length) of at most maxBytes bytes that does not end inside a
// character: a text cut to fit a buffer never ends on a broken sequence.
size_t Utf8CutLength(const char* utf8, size_t length, size_t maxBytes);
