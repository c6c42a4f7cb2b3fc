// The NFO reading rules: text-mode line ends, Ctrl-Z, last lines, long lines; and code page 437.
#include "front/front.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

std::string ReadFrom(const std::string& bytes)
{
    std::string path = (std::filesystem::temp_directory_path() / "kry-nfo-test.nfo").string();
    std::ofstream(path, std::ios::binary) << bytes;
    std::string text = ReadNfoText(path.c_str());
    std::remove(path.c_str());
    return text;
}

}  // namespace

TEST(NfoText, ReadingRulesTable)
{
    std::string line499(499, 'a'), line5000(5000, 'b');
    struct Case { const char* what; std::string file; std::string text; };
    const Case cases[] = {
        {"LF line ends", "one\ntwo\n", "one\r\ntwo\r\n"},
        {"CR LF line ends read the same", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
        {"a lone CR stays", "a\rb\r\n", "a\rb\r\n"},
        {"last line without line feed", "one\ntwo", "one\r\ntwo\r\n"},
        {"empty lines kept", "\n\nx\n", "\r\n\r\nx\r\n"},
        {"Ctrl-Z ends the text", "shown\nalso\x1Ahidden\n", "shown\r\nalso\r\n"},
        {"499-character line whole", line499 + "\nnext\n", line499 + "\r\nnext\r\n"},
        {"5000-character line does not end the text", line5000 + "\nnext\n", line5000 + "\r\nnext\r\n"},
        {"empty file", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadFrom(c.file), c.text) << c.what;
    EXPECT_EQ(ReadNfoText("/nonexistent/Ruvodir.nfo"), "");
}

TEST(NfoText, Cp437BoxDrawingBecomesUtf8)
{
    EXPECT_EQ(Cp437ToUtf8("A\xC9\xCD\xBB\xDB\xB0"), "A\u2554\u2550\u2557\u2588\u2591");
    EXPECT_EQ(Cp437ToUtf8("\x82\xE1\xFF"), "\u00E9\u00DF\u00A0");
}
