// rar_time.cpp - an entry's stored date and time (MS-DOS format, local time) as a point in time.
//
// Any thread: std::mktime reads the time zone and keeps no state a caller could see.
#include "install/rar/rar.h"

#include <ctime>

bool DosTimeToUnix(uint32_t dosTime, int64_t* seconds)
{
    static const int DaysIn[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 1980 + (int)(dosTime >> 25);
    int month = (int)(dosTime >> 21 & 0x0F);
    int day = (int)(dosTime >> 16 & 0x1F);
    int hour = (int)(dosTime >> 11 & 0x1F);
    int minute = (int)(dosTime >> 5 & 0x3F);
    int second = (int)(dosTime & 0x1F) * 2;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month < 1 || month > 12 || day < 1 || day > DaysIn[month - 1] || (month == 2 && day == 29 && !leap) ||
        hour > 23 || minute > 59 || second > 59)
        return false;
    std::tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;  // the zone's own rule for that day
    std::time_t t = std::mktime(&local);
    if (t == (std::time_t)-1) return false;
    *seconds = (int64_t)t;
    return true;
}
