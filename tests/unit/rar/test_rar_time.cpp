// The stored dates of entries: MS-DOS date and time read as the local time of this machine, valid
// dates only, in a time zone without daylight saving and in one west of Greenwich.
#include "install/rar/rar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Sets the process's time zone for one test and puts the old one back.
struct TimeZone {
    std::string old;
    bool had;
    explicit TimeZone(const char* zone)
    {
        const char* now = std::getenv("TZ");
        had = now != nullptr;
        old = now ? now : "";
        Set(zone);
    }
    ~TimeZone() { Set(had ? old.c_str() : nullptr); }
    static void Set(const char* zone)
    {
#ifdef _WIN32
        _putenv_s("TZ", zone ? zone : "");
        _tzset();
#else
        if (zone)
            setenv("TZ", zone, 1);
        else
            unsetenv("TZ");
        tzset();
#endif
    }
};

uint32_t Dos(int y, int mo, int d, int h, int mi, int s)
{
    return (uint32_t)(y - 1980) << 25 | (uint32_t)mo << 21 | (uint32_t)d << 16 | (uint32_t)h << 11 | (uint32_t)mi << 5 |
           (uint32_t)(s / 2);
}

}  // namespace

TEST(DosTime, ValidDatesAsUniversalTime)
{
    TimeZone utc("UTC0");
    struct Case {
        uint32_t dos;
        int64_t unix;
        const char* what;
    } cases[] = {
        {0x00210000, 315532800, "1980-01-01 00:00:00, the first DOS date"},
        {Dos(1999, 12, 31, 12, 0, 2), 946641602, "1999-12-31 12:00:02"},
        {Dos(2024, 2, 29, 23, 59, 58), 1709251198, "29 February of a leap year, the last second step"},
        {Dos(2026, 12, 16, 4, 10, 30), 1797394230, "2026-12-16 04:10:30"},
        {Dos(2107, 12, 31, 23, 59, 58), 4354819198, "2107-12-31 23:59:58, the last DOS date"},
    };
    for (const Case& c : cases) {
        int64_t seconds = -1;
        EXPECT_TRUE(DosTimeToUnix(c.dos, &seconds)) << c.what;
        EXPECT_EQ(seconds, c.unix) << c.what;
    }
}

TEST(DosTime, LocalTimeOfThisMachine)
{
    // Five hours west of Greenwich, no daylight saving: the same wall-clock time is 5 h later.
    TimeZone west("EST5");
    int64_t seconds = 0;
    ASSERT_TRUE(DosTimeToUnix(Dos(2026, 12, 16, 4, 10, 30), &seconds));
    EXPECT_EQ(seconds, 1797394230 + 5 * 3600);
}

TEST(DosTime, ValuesThatNameNoMomentAreRefused)
{
    TimeZone utc("UTC0");
    struct Case {
        uint32_t dos;
        const char* what;
    } cases[] = {
        {0, "all zero (month 0, day 0): what writers store for no date"},
        {Dos(2000, 13, 1, 0, 0, 0), "month 13"},
        {Dos(2000, 1, 0, 0, 0, 0), "day 0"},
        {Dos(2023, 2, 29, 0, 0, 0), "29 February of a common year"},
        {Dos(2100, 2, 29, 0, 0, 0), "29 February 2100 (not a leap year)"},
        {Dos(2000, 4, 31, 0, 0, 0), "31 April"},
        {Dos(2000, 1, 1, 24, 0, 0), "hour 24"},
        {Dos(2000, 1, 1, 0, 60, 0), "minute 60"},
        {Dos(2000, 1, 1, 0, 0, 60), "second 60 (field value 30)"},
    };
    for (const Case& c : cases) {
        int64_t seconds = 12345;
        EXPECT_FALSE(DosTimeToUnix(c.dos, &seconds)) << c.what;
        EXPECT_EQ(seconds, 12345) << c.what << ": the result is left alone";
    }
    int64_t seconds = 0;
    EXPECT_TRUE(DosTimeToUnix(Dos(2000, 2, 29, 0, 0, 0), &seconds)) << "29 February 2000 (a leap year)";
}
