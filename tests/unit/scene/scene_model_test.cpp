// GL-free pieces of the scene: reading selection records, measuring text, checking bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dib_image.h"
#include "scene/outline_font.h"
#include "scene/pick.h"

namespace {

//-----------------------------------------------------------------------------
// Selection records
//-----------------------------------------------------------------------------

struct Record {
    std::vector<uint32_t> names;
    uint32_t minDepth;
};

std::vector<uint32_t> Buffer(const std::vector<Record>& records)
{
    std::vector<uint32_t> words;
    for (const Record& r : records) {
        words.push_back((uint32_t)r.names.size());
        words.push_back(r.minDepth);
        words.push_back(0xFFFFFFFFu);
        words.insert(words.end(), r.names.begin(), r.names.end());
    }
    words.resize(PICK_BUFFER_WORDS, 0);
    return words;
}

TEST(ChooseNearestPick, RecordsAreReadByTheirOwnCounts)
{
    struct Case {
        const char*         what;
        std::vector<Record> records;
        unsigned            expected;
    } cases[] = {
        {"no record", {}, PICK_NONE},
        {"one label", {{{104}, 500}}, 104},
        {"nearest wins", {{{104}, 900}, {{105}, 400}}, 105},
        {"a tie keeps the first", {{{104}, 400}, {{105}, 400}}, 104},
        {"depth compared unsigned", {{{100}, 0x7FFFFFFF}, {{101}, 0x80000000u}}, 100},
        // The scroll text, drawn before the name stack exists, gives a record without a name.
        {"nameless record first", {{{}, 10}, {{100}, 300}}, 100},
        {"only nameless", {{{}, 10}}, PICK_NONE},
        // The prompt and the particles sit under the placeholder name 0: never a label.
        {"placeholder skipped though nearer", {{{101}, 800}, {{0}, 20}, {{102}, 900}}, 101},
        {"placeholder only", {{{0}, 20}}, PICK_NONE},
        {"deeper stack uses its top", {{{7, 103}, 50}}, 103},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> words = Buffer(c.records);
        EXPECT_EQ(ChooseNearestPick(words.data(), PICK_BUFFER_WORDS, (int)c.records.size()),
                  c.expected)
            << c.what;
    }
}

TEST(ChooseNearestPick, NeverReadsPastTheBuffer)
{
    // Counts that claim more than the buffer holds stop the walk instead of reading on.
    std::vector<uint32_t> words(PICK_BUFFER_WORDS, 0);
    words[0] = 1; words[1] = 5; words[3] = 104;  // a good record
    words[4] = 1000;                              // then a count that runs past the end
    EXPECT_EQ(ChooseNearestPick(words.data(), PICK_BUFFER_WORDS, 2), 104u);
    EXPECT_EQ(ChooseNearestPick(words.data(), PICK_BUFFER_WORDS, 1000), 104u);
    EXPECT_EQ(ChooseNearestPick(words.data(), 5, 2), 104u);
    EXPECT_EQ(ChooseNearestPick(words.data(), 2, 1), PICK_NONE);
}

//-----------------------------------------------------------------------------
// Text measuring
//-----------------------------------------------------------------------------

int Format(char* line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = FormatTextLine(line, format, args);
    va_end(args);
    return n;
}

TEST(TextLayout, AdvanceIsTheSumOverUnsignedCodes)
{
    static OutlineFont font;
    std::memset(&font, 0, sizeof(font));
    font.metrics[(unsigned char)'['].cellIncX = 0.25f;
    font.metrics[(unsigned char)'X'].cellIncX = 0.5f;
    font.metrics[(unsigned char)']'].cellIncX = 0.25f;
    font.metrics[0xE9].cellIncX = 0.75f;  // a code above 127 has its own entry
    font.metrics[0x69].cellIncX = 9.0f;   // ... which is not the entry of its low seven bits

    EXPECT_FLOAT_EQ(TextAdvance(&font, ""), 0.0f);
    EXPECT_FLOAT_EQ(TextAdvance(&font, "X"), 0.5f);  // PrintCentred moves by -0.25: straddles 0
    EXPECT_FLOAT_EQ(TextAdvance(&font, "[X]"), 1.0f);
    EXPECT_FLOAT_EQ(TextAdvance(&font, "\xE9"), 0.75f);
    EXPECT_FLOAT_EQ(TextAdvance(&font, "X\xFFX"), 1.0f);  // code 255 measures nothing
}

TEST(TextLayout, FormatKeepsAtMost255Characters)
{
    char line[TEXT_LINE_BYTES];
    EXPECT_EQ(Format(line, "%s %d", "dir", 5), 5);
    EXPECT_STREQ(line, "dir 5");
    std::string longText(300, 'a');
    EXPECT_EQ(Format(line, "%s", longText.c_str()), 255);
    EXPECT_EQ(std::strlen(line), 255u);
    EXPECT_EQ(Format(line, "%s", "100%"), 4);  // an argument is never read as a format
    EXPECT_STREQ(line, "100%");
}

//-----------------------------------------------------------------------------
// Bitmap headers
//-----------------------------------------------------------------------------

std::vector<unsigned char> Dib(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                               uint32_t coloursUsed, size_t rowBytes, size_t rows)
{
    std::vector<unsigned char> b(40 + coloursUsed * 4 + rowBytes * rows, 0);
    auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; i++) b[at + i] = (unsigned char)(v >> (8 * i)); };
    put32(0, 40);
    put32(4, (uint32_t)width);
    put32(8, (uint32_t)height);
    b[12] = 1;
    b[14] = (unsigned char)bits;
    put32(16, compression);
    put32(32, coloursUsed);
    return b;
}

std::vector<unsigned char> WithColourCount(std::vector<unsigned char> b, uint32_t count)
{
    for (int i = 0; i < 4; i++) b[32 + i] = (unsigned char)(count >> (8 * i));
    return b;
}

std::vector<unsigned char> WithHeaderSize(std::vector<unsigned char> b, uint32_t size)
{
    for (int i = 0; i < 4; i++) b[i] = (unsigned char)(size >> (8 * i));
    return b;
}

TEST(DibResourceForm, AcceptsBottomUpAndTopDown24Bit)
{
    // 3 pixels = 9 bytes, padded to 12.
    std::vector<unsigned char> up = Dib(3, 2, 24, 0, 0, 12, 2);
    DibImage image;
    const char* why = "unset";
    ASSERT_TRUE(ReadDib(up.data(), up.size(), &image, &why));
    EXPECT_EQ(why, nullptr);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.rowBytes, 12u);
    EXPECT_TRUE(image.bottomUp);
    EXPECT_EQ(image.pixels, up.data() + 40);

    std::vector<unsigned char> down = Dib(546, -282, 24, 0, 0, 1640, 282);
    ASSERT_TRUE(ReadDib(down.data(), down.size(), &image, &why));
    EXPECT_EQ(image.rowBytes, 1640u);  // 1638 bytes of pixels and 2 of padding
    EXPECT_EQ(image.height, 282);
    EXPECT_FALSE(image.bottomUp);
    EXPECT_EQ(image.pixels, down.data() + 40);
}

TEST(DibResourceForm, RejectsWhatItCannotUseWithAReason)
{
    struct Case {
        const char*                what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"short", std::vector<unsigned char>(39, 0)},
        {"8 bits", Dib(4, 4, 8, 0, 0, 4, 4)},
        {"32 bits", Dib(4, 4, 32, 0, 0, 16, 4)},
        {"compressed", Dib(4, 4, 24, 1, 0, 12, 4)},
        {"zero width", Dib(0, 4, 24, 0, 0, 0, 4)},
        {"negative width", Dib(-4, 4, 24, 0, 0, 12, 4)},
        {"zero height", Dib(4, 0, 24, 0, 0, 12, 0)},
        {"huge side", Dib(100000, 1, 24, 0, 0, 12, 1)},
        {"rows cut short", Dib(4, 4, 24, 0, 0, 12, 3)},
        {"missing padding", Dib(3, 2, 24, 0, 0, 9, 2)},
        {"colour table eats the rows", Dib(4, 4, 24, 0, 3, 12, 4 - 1)},
        {"a colour table, which a 24-bit resource never has", Dib(4, 4, 24, 0, 2, 12, 4)},
        {"absurd colour table", WithColourCount(Dib(1, 1, 24, 0, 0, 4, 1), 0x40000000u)},
        {"header size past the end", WithHeaderSize(Dib(1, 1, 24, 0, 0, 4, 1), 4096)},
    };
    for (Case& c : cases) {
        DibImage image;
        const char* why = nullptr;
        EXPECT_FALSE(ReadDib(c.bytes.data(), c.bytes.size(), &image, &why)) << c.what;
        EXPECT_NE(why, nullptr) << c.what;
        EXPECT_EQ(image.pixels, nullptr) << c.what;
    }
    DibImage image;
    EXPECT_FALSE(ReadDib(nullptr, 100, &image, nullptr));
}

// A rectangle copied out top row first in either byte order, with what lies outside the image left
// alone, from a bottom-up and from a top-down bitmap alike.
TEST(DibResourceForm, CopyRectTakesRowsTopFirstAndClipsToTheImage)
{
    for (bool topDown : {false, true}) {
        // 2 x 2 pixels: top row (1,2,3) (4,5,6), bottom row (7,8,9) (10,11,12) as red, green, blue.
        std::vector<unsigned char> b = Dib(2, topDown ? -2 : 2, 24, 0, 0, 8, 2);
        const unsigned char top[8] = {3, 2, 1, 6, 5, 4, 0, 0}, bottom[8] = {9, 8, 7, 12, 11, 10, 0, 0};
        std::copy(topDown ? top : bottom, (topDown ? top : bottom) + 8, b.begin() + 40);
        std::copy(topDown ? bottom : top, (topDown ? bottom : top) + 8, b.begin() + 48);
        DibImage image;
        ASSERT_TRUE(ReadDib(b.data(), b.size(), &image, nullptr)) << topDown;

        // From (1, 0), 2 x 3: only the right column lies inside; the rest keeps 0xEE.
        std::vector<unsigned char> out(2 * 3 * 3, 0xEE);
        DibCopyRect(image, 1, 0, 2, 3, out.data(), 2 * 3, false);
        const std::vector<unsigned char> rgb = {4, 5, 6, 0xEE, 0xEE, 0xEE, 10, 11, 12, 0xEE, 0xEE, 0xEE,
                                                0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(out, rgb) << topDown;
        DibCopyRect(image, 0, 0, 1, 1, out.data(), 6, true);
        EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 3), (std::vector<unsigned char>{3, 2, 1}));
    }
}

}  // namespace
