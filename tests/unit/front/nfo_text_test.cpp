// The NFO reading rules: text-mode line ends, Ctrl-Z, last lines, long lines; and code page 437.
#include "front/front.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// The bytes go out in binary mode, so no line ends are translated before ReadNfoText sees them.
// The file has a fixed name in the temp folder and is removed after each read.
std::string ReadFrom(const std::string& bytes)
{
    std::string path = (std::filesystem::temp_directory_path() / "kry-nfo-test.nfo").string();
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(path, std::ios::binary) << bytes;
    std::string text = ReadNfoText(path.c_str());
    std::remove(path.c_str());
    return text;
}

}  // namespace

TEST(NfoText, ReadingRulesTable)
{
    // A 499-character line and a 5000-character line; both must come back whole, and neither may
    // cut off the text after it.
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
    // A path that cannot be opened yields empty text, the same as an empty file.
    EXPECT_EQ(ReadNfoText("/nonexistent/Ruvodir.nfo"), "");
}

TEST(NfoText, Cp437BoxDrawingBecomesUtf8)
{
    // Single high bytes map to box, block and shade characters; plain ASCII such as 'A' passes
    // through unchanged.
    EXPECT_EQ(Cp437ToUtf8("A\xC9\xCD\xBB\xDB\xB0"), "A\u2554\u2550\u2557\u2588\u2591");
    EXPECT_EQ(Cp437ToUtf8("\x82\xE1\xFF"), "\u00E9\u00DF\u00A0");
}

TEST(NfoText, Utf8FilesStayUtf8AndArtIsCodePage437)
{
    struct Case { const char* what; std::string bytes; std::string shown; };
    // Text that is valid UTF-8 is kept as it is. Overlong forms, surrogate halves and byte runs
    // that only pair up in part are read as code page 437, byte by byte.
    const Case cases[] = {
        {"UTF-8 with Euro, capital sharp s and CJK", "\xE2\x82\xAC \xE1\xBA\x9E \xE4\xB8\xAD\xE6\x96\x87\r\n",
         "\xE2\x82\xAC \xE1\xBA\x9E \xE4\xB8\xAD\xE6\x96\x87\r\n"},
        {"a byte-order mark is dropped", "\xEF\xBB\xBFplain", "plain"},
        {"block art is 437 (full block, light shade)", "\xDB\xDB\xB0", "\xE2\x96\x88\xE2\x96\x88\xE2\x96\x91"},
        {"box line then corner happens to pair up, the rest does not: 437", "\xC4\xB4\xC4\xC4",
         "\xE2\x94\x80\xE2\x94\xA4\xE2\x94\x80\xE2\x94\x80"},
        {"an overlong slash is not UTF-8", "\xC0\xAF", "\xE2\x94\x94\xC2\xBB"},
        {"a surrogate half is not UTF-8", "\xED\xA0\x80", "\xCF\x86\xC3\xA1\xC3\x87"},
        {"ASCII is the same either way", "KRY 2026", "KRY 2026"},
    };
    for (const Case& c : cases) EXPECT_EQ(NfoTextToUtf8(c.bytes), c.shown) << c.what;
}

TEST(NfoText, AMissingOrUnreadableFileSaysWhereItWasLookedFor)
{
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / "kry-nfo-viewer-test";
    // Anything left over from an earlier run is removed first, so the first check really finds the
    // file missing.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string where = folder.string();

    EXPECT_EQ(NfoViewerText(where, "Ruvodir.nfo"), "\"Ruvodir.nfo\" was not found in " + where + "\r\n");
    // A directory with the file's name exists but cannot be read, which gives the second message.
    fs::create_directory(folder / "Ruvodir.nfo");   // a folder of that name cannot be read as text
    EXPECT_EQ(NfoViewerText(where, "Ruvodir.nfo"), "\"Ruvodir.nfo\" in " + where + " could not be read\r\n");
    fs::remove(folder / "Ruvodir.nfo");
    // The single byte \xDB must come back as the three-byte UTF-8 full block, with the line end
    // made \r\n.
    std::ofstream(folder / "Ruvodir.nfo", std::ios::binary) << "\xDB line\n";
    EXPECT_EQ(NfoViewerText(where, "Ruvodir.nfo"), "\xE2\x96\x88 line\r\n");
    fs::remove_all(folder);
}
