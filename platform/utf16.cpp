// utf16.cpp - UTF-8 <-> UTF-16 with U+FFFD for every maximal ill-formed part (see utf16.h).
//
// Any thread; allocates only by growing the caller's string.
#include "platform/utf16.h"

#include <cstdint>

static const char32_t Replacement = 0xFFFD;

// The bytes allowed right after a lead byte: narrower than 80..BF where a wider range would give
// an overlong form, a surrogate or a value above U+10FFFF.
static bool SecondByteFits(unsigned char lead, unsigned char b)
{
    switch (lead) {
    case 0xE0: return b >= 0xA0 && b <= 0xBF;   // below: overlong
    case 0xED: return b >= 0x80 && b <= 0x9F;   // above: U+D800..DFFF
    case 0xF0: return b >= 0x90 && b <= 0xBF;   // below: overlong
    case 0xF4: return b >= 0x80 && b <= 0x8F;   // above: beyond U+10FFFF
    default:   return b >= 0x80 && b <= 0xBF;
    }
}

// Decodes the character at s[*at..length) into *c and moves *at past it. False, with *c = U+FFFD,
// when *at was moved past a maximal ill-formed part instead.
static bool DecodeOne(const unsigned char* s, size_t length, size_t* at, char32_t* c)
{
    *c = Replacement;
    unsigned char lead = s[(*at)++];
    int more;
    char32_t value;
    if (lead < 0x80)                       { *c = lead; return true; }
    if (lead >= 0xC2 && lead <= 0xDF)      { more = 1; value = lead & 0x1Fu; }
    else if (lead >= 0xE0 && lead <= 0xEF) { more = 2; value = lead & 0x0Fu; }
    else if (lead >= 0xF0 && lead <= 0xF4) { more = 3; value = lead & 0x07u; }
    else return false;                     // a continuation byte, C0, C1 or F5..FF on its own
    for (int i = 0; i < more; i++) {
        if (*at >= length) return false;   // cut short: what came so far is one ill-formed part
        unsigned char b = s[*at];
        bool fits = i == 0 ? SecondByteFits(lead, b) : (b >= 0x80 && b <= 0xBF);
        if (!fits) return false;           // b starts the next part
        value = (value << 6) | (b & 0x3Fu);
        (*at)++;
    }
    *c = value;
    return true;
}

bool Utf8ToUtf16(const char* utf8, size_t length, std::u16string* out)
{
    const unsigned char* s = (const unsigned char*)utf8;
    bool clean = true;
    for (size_t at = 0; at < length;) {
        char32_t c;
        if (!DecodeOne(s, length, &at, &c)) clean = false;
        if (c < 0x10000) {
            out->push_back((char16_t)c);
        } else {
            c -= 0x10000;
            out->push_back((char16_t)(0xD800 + (c >> 10)));
            out->push_back((char16_t)(0xDC00 + (c & 0x3FF)));
        }
    }
    return clean;
}

static void AppendUtf8(char32_t c, std::string* out)
{
    if (c < 0x80) {
        out->push_back((char)c);
    } else if (c < 0x800) {
        out->push_back((char)(0xC0 | (c >> 6)));
        out->push_back((char)(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back((char)(0xE0 | (c >> 12)));
        out->push_back((char)(0x80 | ((c >> 6) & 0x3F)));
        out->push_back((char)(0x80 | (c & 0x3F)));
    } else {
        out->push_back((char)(0xF0 | (c >> 18)));
        out->push_back((char)(0x80 | ((c >> 12) & 0x3F)));
        out->push_back((char)(0x80 | ((c >> 6) & 0x3F)));
        out->push_back((char)(0x80 | (c & 0x3F)));
    }
}

bool Utf16ToUtf8(const char16_t* utf16, size_t length, std::string* out)
{
    bool clean = true;
    for (size_t i = 0; i < length; i++) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t)(utf16[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = Replacement;   // a surrogate without its other half
            clean = false;
        }
        AppendUtf8(c, out);
    }
    return clean;
}

size_t Utf8CutLength(const char* utf8, size_t length, size_t maxBytes)
{
    if (length <= maxBytes) return length;
    size_t n = maxBytes;
    // Step back over continuation bytes to the lead byte of the character that would be cut.
    while (n > 0 && ((unsigned char)utf8[n] & 0xC0) == 0x80) n--;
    return n;
}
