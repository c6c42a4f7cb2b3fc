// The log window's find: case, the place it goes on from, going round to the start.
#include "front/front.h"

#include <gtest/gtest.h>

TEST(TextFind, FindTable)
{
    // Offsets: the first line is 14 characters, so "What" is at 14. Then "  - " fills 28 to 31,
    // "a.txt" starts at 32, the first "not written" at 39, and the second at 63.
    const std::string log = "Done: 1 file\r\nWhat failed:\r\n  - a.txt: not written\r\n  - b.txt: not written\r\n";
    const size_t npos = std::string::npos;
    struct Case { const char* what; const char* needle; size_t from; size_t at; };
    const Case cases[] = {
        {"case does not matter", "what FAILED", 0, 14},
        {"the first match from the start", "not written", 0, 39},
        {"the next one after the last match's end", "not written", 50, 63},
        {"round to the start after the last", "not written", 74, 39},
        {"a match that starts before from is found going round", "Done", 2, 0},
        {"nothing there", "missing", 0, npos},
        {"an empty word finds nothing", "", 0, npos},
        {"a word longer than the text", "Done: 1 file\r\nWhat failed:\r\n  - a.txt: not written\r\n  - b.txt: not written\r\n!", 0, npos},
        {"from past the end goes round", "a.txt", 999, 32},
    };
    // The search from 74 starts at the end of the last match (63 + 11), finds nothing more, and
    // goes round to 39.
    for (const Case& c : cases) EXPECT_EQ(FindInText(log, c.needle, c.from), c.at) << c.what;
}
