/*
 * Checks the text and conversions of the millisecond clock
 * `Utils::Time<TYPE_WINDOWS_TIME_MILLISECOND>`, reached only through its `Instance()`. The text
 * checks pin the exact layout because temporary file names are built from it. The conversion
 * checks go from the extended system time to a file time, then to a millisecond count, and back.
 * Conversions the system refuses must give zero values. `LocalTimeText` must fall between two
 * readings of the local clock.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <string>

#include "Utils.DateTime.h"

namespace {

using Clock = Utils::Time<Utils::TYPE_WINDOWS_TIME_MILLISECOND>;

// Value-initialises the record, so the day of the week, microseconds and nanoseconds stay zero
// unless a test sets them.
Utils::_SYSTEMTIMEEX Record(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD milliseconds)
{
    Utils::_SYSTEMTIMEEX time{};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    time.wHour = hour;
    time.wMinute = minute;
    time.wSecond = second;
    time.wMilliseconds = milliseconds;
    return time;
}

// The text decides the names of temporary files, so every character counts.
TEST(DateTime, TextHasAnUnpaddedYearTwoDigitsToTheSecondAndThreeForMilliseconds)
{
    const struct {
        Utils::_SYSTEMTIMEEX time;
        std::wstring text;
    } cases[] = {
        {Record(2024, 3, 5, 7, 8, 9, 45), L"2024.03.05 07:08:09.045"},
        {Record(2000, 1, 1, 0, 0, 0, 0), L"2000.01.01 00:00:00.000"},
        {Record(2099, 12, 31, 23, 59, 59, 999), L"2099.12.31 23:59:59.999"},
        {Record(2024, 10, 10, 10, 10, 10, 10), L"2024.10.10 10:10:10.010"},
        {Record(2024, 1, 2, 3, 4, 5, 100), L"2024.01.02 03:04:05.100"},
        {Record(987, 1, 2, 3, 4, 5, 6), L"987.01.02 03:04:05.006"},
        {Record(12345, 1, 2, 3, 4, 5, 6), L"12345.01.02 03:04:05.006"},
    };
    const auto clock = Clock::Instance();
    for (const auto& c : cases)
        EXPECT_EQ(clock->SystemTimeToString(c.time), c.text) << c.text;

    // The day of the week and the finer fields are not part of the text.
    Utils::_SYSTEMTIMEEX finer = Record(2024, 3, 5, 7, 8, 9, 45);
    // Filled only to show that these fields leave the text unchanged.
    finer.wDayOfWeek = 6;
    finer.wMicroseconds = 999;
    finer.wNanoseconds = 900;
    EXPECT_EQ(clock->SystemTimeToString(finer), L"2024.03.05 07:08:09.045");
}

TEST(DateTime, ConvertsThroughMillisecondsAndBack)
{
    const auto clock = Clock::Instance();
    // One millisecond, seven microseconds and three hundred nanoseconds after the file-time epoch.
    Utils::_SYSTEMTIMEEX time = Record(1601, 1, 1, 0, 0, 0, 1);
    time.wMicroseconds = 7;
    time.wNanoseconds = 300;
    const FILETIME fileTime = clock->SystemTimeToFileTime(time);
    EXPECT_EQ(fileTime.dwHighDateTime, 0u);
    // File time counts 100-nanosecond ticks: 1 ms is 10000, 7 µs is 70 and 300 ns is 3, so the
    // value is 10073 and fits in the low half.
    EXPECT_EQ(fileTime.dwLowDateTime, 10000u + 70u + 3u);
    // The 73 sub-millisecond ticks are dropped, so 10073 ticks come back as exactly 1 millisecond.
    EXPECT_EQ(clock->FileTimeToTime<unsigned __int64>(fileTime), 1u);

    const Utils::_SYSTEMTIMEEX noon = Record(2024, 3, 5, 12, 0, 0, 999);
    const auto milliseconds = clock->FileTimeToTime<unsigned __int64>(clock->SystemTimeToFileTime(noon));
    // The round trip through whole milliseconds fills in the day of the week and leaves the finer
    // fields zero.
    const Utils::_SYSTEMTIMEEX back = clock->TimeToSystemTime<unsigned __int64>(milliseconds);
    EXPECT_EQ(clock->SystemTimeToString(back), L"2024.03.05 12:00:00.999");
    EXPECT_EQ(back.wDayOfWeek, 2);  // a Tuesday
    EXPECT_EQ(back.wMicroseconds, 0);
    EXPECT_EQ(back.wNanoseconds, 0);
}

// A conversion the system refuses gives the zero time and raises nothing.
TEST(DateTime, ARefusedConversionGivesZeroTime)
{
    const auto clock = Clock::Instance();
    // Month 13 is refused by the system conversion, and the result must be all zero with no
    // exception.
    const FILETIME fileTime = clock->SystemTimeToFileTime(Record(2024, 13, 1, 0, 0, 0, 0));
    EXPECT_EQ(fileTime.dwLowDateTime, 0u);
    EXPECT_EQ(fileTime.dwHighDateTime, 0u);

    // The test expects this count to be refused, giving a zero year and month.
    const Utils::_SYSTEMTIMEEX time = clock->WindowsTimeToSystemTime(1000000000000000ULL);
    EXPECT_EQ(time.wYear, 0);
    EXPECT_EQ(time.wMonth, 0);
}

TEST(DateTime, LocalTimeTextIsTheClockReadNow)
{
    const auto clock = Clock::Instance();
    Utils::_SYSTEMTIMEEX before{};
    Utils::_SYSTEMTIMEEX after{};
    GetLocalTime(&before);
    const std::wstring text = clock->LocalTimeText();
    GetLocalTime(&after);

    // Requires a four-digit year, which holds for the current clock even though the format itself
    // does not pad the year.
    EXPECT_TRUE(std::regex_match(text, std::wregex(LR"(\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d\.\d\d\d)"))) << text;
    // Texts of one width order as the times do.
    EXPECT_LE(clock->SystemTimeToString(before), text);
    EXPECT_LE(text, clock->SystemTimeToString(after));
}

TEST(DateTime, InstanceIsOneObjectForTheProcess)
{
    const auto first = Clock::Instance();
    const auto second = Clock::Instance();
    // Compares the raw pointers, so both calls must yield the same object and not equal copies.
    EXPECT_EQ(first.Get(), second.Get());
}

}  // namespace
