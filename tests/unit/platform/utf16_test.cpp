// The UTF-8 <-> UTF-16 converter of the Windows layer, on well-formed text and on every kind of
// ill-formed part: each maximal ill-formed part becomes exactly one U+FFFD, and what follows it
// decodes as if it stood alone.
#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Converts into an empty string. When clean is given, it receives the converter's result, which
// the tests below expect to be false once any replacement was made.
std::u16string Wide(const std::string& utf8, bool* clean = nullptr)
{
    std::u16string out;
    bool ok = Utf8ToUtf16(utf8.data(), utf8.size(), &out);
    if (clean) *clean = ok;
    return out;
}

TEST(Utf16, WellFormedTextRoundTrips)
{
    struct Case { const char* what; std::string utf8; std::u16string utf16; };
    const Case cases[] = {
        {"ASCII", "C:\\ZORURI", u"C:\\ZORURI"},
        {"two-byte letters", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"three-byte letters", "\xE2\x82\xAC\xE2\x95\x94", u"\u20AC\u2554"},
        {"a real U+FFFD is no replacement", "\xEF\xBF\xBD", u"\uFFFD"},
        {"four bytes become a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"the edges of each length", std::string("\x00\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", 12),
         std::u16string({0x0000, 0x007F, 0x0080, 0x07FF, 0x0800, 0xFFFF})},
        {"the last code points", "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF", u"\uD7FF\uE000\U0010FFFF"},
    };
    // Each case goes both ways: decoding must be clean, and encoding back must give the original
    // bytes. That includes the NUL in the edge case, kept by its explicit length of 12.
    for (const Case& c : cases) {
        bool clean = false;
        EXPECT_EQ(Wide(c.utf8, &clean), c.utf16) << c.what;
        EXPECT_TRUE(clean) << c.what;
        std::string back;
        EXPECT_TRUE(Utf16ToUtf8(c.utf16.data(), c.utf16.size(), &back)) << c.what;
        EXPECT_EQ(back, c.utf8) << c.what;
    }
}

TEST(Utf16, EachIllFormedPartOfUtf8BecomesOneReplacement)
{
    const std::u16string R = u"\uFFFD";
    struct Case { const char* what; std::string utf8; std::u16string utf16; };
    // Counting follows maximal parts. A prefix that could still begin a valid character, as E2 82
    // before z, is one part and one replacement. A lead byte that no valid second byte follows, as
    // E0 before 80 or ED before A0, is replaced alone, and each following byte counts as a stray
    // continuation.
    const Case cases[] = {
        {"a stray continuation byte", "a\x80z", u"a" + R + u"z"},
        {"two stray continuation bytes", "\x80\xBF", R + R},
        {"a code page 437 name", "caf\x82.txt", u"caf" + R + u".txt"},
        {"C0 and C1 never start anything (overlong two-byte forms)", "\xC0\xAF\xC1\xBF", R + R + R + R},
        {"overlong three-byte NUL", "\xE0\x80\x80", R + R + R},
        {"overlong four-byte form", "\xF0\x80\x80\x80", R + R + R + R},
        {"an encoded high surrogate", "\xED\xA0\x80", R + R + R},
        {"an encoded surrogate pair (CESU-8)", "\xED\xA0\xBD\xED\xB8\x80", R + R + R + R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"bytes that never occur", "\xF5\xFE\xFF", R + R + R},
        {"a sequence cut by the end", "ab\xE2\x82", u"ab" + R},
        {"a sequence cut by an ASCII byte", "\xE2\x82z", R + u"z"},
        {"a cut four-byte sequence then a good one", "\xF0\x9F\x98\xC3\xA9", R + u"\u00E9"},
        {"a lead byte after a lead byte", "\xC3\xC3\xA9", R + u"\u00E9"},
    };
    for (const Case& c : cases) {
        // Starts true so the test shows that the converter sets it false.
        bool clean = true;
        EXPECT_EQ(Wide(c.utf8, &clean), c.utf16) << c.what;
        EXPECT_FALSE(clean) << c.what;
    }
}

TEST(Utf16, UnpairedSurrogatesOfUtf16BecomeReplacements)
{
    struct Case { const char* what; std::u16string utf16; std::string utf8; };
    // An unpaired surrogate becomes U+FFFD, three bytes in UTF-8, and the call returns false. A
    // high surrogate followed by a low one still joins into one four-byte character.
    const Case cases[] = {
        {"a high surrogate at the end", std::u16string(u"a") + (char16_t)0xD83D, "a\xEF\xBF\xBD"},
        {"a low surrogate alone", std::u16string(1, (char16_t)0xDE00) + u"b", "\xEF\xBF\xBD" "b"},
        {"two high surrogates, then a pair", std::u16string({(char16_t)0xD83D, (char16_t)0xD83D, (char16_t)0xDE00}),
         "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"low before high", std::u16string({(char16_t)0xDE00, (char16_t)0xD83D}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_FALSE(Utf16ToUtf8(c.utf16.data(), c.utf16.size(), &out)) << c.what;
        EXPECT_EQ(out, c.utf8) << c.what;
    }
}

TEST(Utf16, CutsNeverSplitACharacter)
{
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";   // 1 + 2 + 3 + 4 bytes
    // The longest prefix of at most max bytes that ends between characters. Max 5 covers the
    // 1-byte and 2-byte characters but only part of the 3-byte one, so the result is 3.
    const size_t expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 10};
    for (size_t max = 0; max < sizeof expected / sizeof expected[0]; max++)
        EXPECT_EQ(Utf8CutLength(text.data(), text.size(), max), expected[max]) << "at most " << max;
}

// Both converters append to the output string rather than replacing it.
TEST(Utf16, AppendsToWhatIsThere)
{
    std::u16string wide = u">";
    Utf8ToUtf16("x", 1, &wide);
    EXPECT_EQ(wide, u">x");
    std::string narrow = ">";
    Utf16ToUtf8(u"y", 1, &narrow);
    EXPECT_EQ(narrow, ">y");
}

}  // namespace
