/*
 * Pins down how CountDirect and CountReverse turn a whole of total elements, a start and a
 * requested count into the number of elements to use, and how they fail. CountDirect clamps the
 * request to what is left from the start, with Npos meaning all the rest. CountReverse counts from
 * the start back to element 0 and moves a start past the end onto the last element. A failure
 * throws a std::wstring. Except for a zero count, the same text is also written to the console,
 * which CaughtFailureAndConsole captures next to the thrown text.
 */
#include <gtest/gtest.h>

#include <iostream>

#include "FailureText.h"
#include "Utils.Checking.h"

namespace {

using u64 = unsigned long long;
using Utils::Checking::CountDirect;
using Utils::Checking::CountReverse;
using Utils::Checking::Npos;
using TestSupport::CaughtFailureAndConsole;
using TestSupport::WithoutLines;  // the counting functions' own lines are not fixed

// The caller's place, passed as the first argument; each failure text repeats it after "В методе",
// as Head shows.
const std::wstring kCaller = L"void __cdecl Caller(void)\r\nFile: \"Caller\"\r\n";

// The second and third template arguments give the types of the start and count parameters, as
// kSignatureSigned shows with int. Each instance writes its own full signature into the failure
// text.
const std::wstring kSignature64 =
    L"unsigned __int64 __cdecl Utils::Checking::CountDirect<unsigned __int64,unsigned __int64,unsigned __int64>"
    L"(const class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,"
    L"const unsigned __int64,const unsigned __int64,const unsigned __int64)";
const std::wstring kSignatureSigned =
    L"unsigned __int64 __cdecl Utils::Checking::CountDirect<unsigned __int64,int,unsigned __int64>"
    L"(const class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,"
    L"const unsigned __int64,const int,const unsigned __int64)";
// Here the start is a reference, because CountReverse may move it.
const std::wstring kSignatureReverse =
    L"unsigned __int64 __cdecl Utils::Checking::CountReverse<unsigned __int64,unsigned __int64,unsigned __int64>"
    L"(const class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,"
    L"const unsigned __int64,unsigned __int64 &,const unsigned __int64)";

// Builds the fixed opening of a failure text; the "#" stands where WithoutLines has taken out the
// varying number after "Line: ".
std::wstring Head(const std::wstring& signature)
{
    return L"Обнаружена ошибка функцией \"" + signature +
           L"\"!\r\nFile: \"Utils.Checking\"\r\nLine: #\r\n\n\r\n\nВ методе\r\n" + kCaller;
}

// From start 3 of 10, seven elements are left, so 8 becomes 7. With Npos - 1, a plain start +
// count would wrap to 1, and the expected 7 shows the clamp is against what is left instead.
TEST(CountDirect, ClampsTheRequestToWhatIsLeft)
{
    struct Case {
        u64 total, start, count, expected;
    };
    const Case cases[] = {
        {10, 0, Npos<u64>, 10}, {10, 0, 4, 4},  {10, 0, 11, 10},           {10, 3, Npos<u64>, 7},
        {10, 3, 7, 7},          {10, 3, 8, 7},  {10, 3, Npos<u64> - 1, 7}, {10, 9, 1, 1},
        {1, 0, 1, 1},
    };
    // The three inputs are streamed so that a failing case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(CountDirect(kCaller, c.total, c.start, c.count), c.expected)
            << c.total << " " << c.start << " " << c.count;
}

TEST(CountDirect, NarrowAndSignedInstancesClampTheSameWay)
{
    using Narrow = unsigned long;
    // Npos of the narrow type, 4294967295, still means all the rest, not a count to clamp.
    EXPECT_EQ((CountDirect<u64, Narrow, Narrow>(kCaller, 10, 0, Npos<Narrow>)), 10u);
    EXPECT_EQ((CountDirect<u64, Narrow, Narrow>(kCaller, 10, 2, 3)), 3u);
    EXPECT_EQ((CountDirect<u64, Narrow, Narrow>(kCaller, 10, 2, 9)), 8u);
    EXPECT_EQ((CountDirect<u64, int, u64>(kCaller, 10, 0, 5)), 5u);
    EXPECT_EQ((CountDirect<u64, int, u64>(kCaller, 10, 0, Npos<u64>)), 10u);
}

// With total 0 and start 0, the other checks would fail too, yet only the missing-count message
// appears. That text has no leading "\n" and no numbers.
TEST(CountDirect, ZeroCountIsRefusedFirstAndNotPrinted)
{
    const auto [thrown, console] = CaughtFailureAndConsole([] { CountDirect(kCaller, 0, 0, 0); });
    EXPECT_EQ(WithoutLines(thrown), Head(kSignature64) + L"\r\n\r\nОтсутствует количество элементов.");
    EXPECT_EQ(console, L"");
}

// Start 10 of 10 is at the end and is refused; the report lists all three numbers, and the console
// receives exactly the thrown text.
TEST(CountDirect, StartAtTheEndIsReportedOnConsoleAndThrown)
{
    const auto [thrown, console] = CaughtFailureAndConsole([] { CountDirect(kCaller, 10, 10, 2); });
    EXPECT_EQ(WithoutLines(thrown),
              L"\n" + Head(kSignature64) +
                  L"Номер стартового элемента больше или равен количеству всех элементов.\n\n\n"
                  L"Количество всех элементов: 10\nСтартовый элемент: 10\nКоличество элементов: 2\n");
    EXPECT_EQ(console, thrown);
}

TEST(CountDirect, ReportLeavesTheConsoleStreamUsable)
{
    // Writing the report must not leave std::wcout in a failed state, or later console output
    // would be lost.
    EXPECT_THROW(CountDirect(kCaller, 10, 10, 1), std::wstring);
    EXPECT_TRUE(std::wcout.good());
}

TEST(CountDirect, EmptyWholeReportsBothLines)
{
    // Both the zero-total line and the start line appear, in that order, and Npos<u64> is written
    // in full as 18446744073709551615.
    const auto [thrown, console] = CaughtFailureAndConsole([] { CountDirect(kCaller, 0, 0, Npos<u64>); });
    EXPECT_EQ(WithoutLines(thrown),
              L"\n" + Head(kSignature64) +
                  L"Количество всех элементов равно нулю.\n"
                  L"Номер стартового элемента больше или равен количеству всех элементов.\n\n\n"
                  L"Количество всех элементов: 0\nСтартовый элемент: 0\n"
                  L"Количество элементов: 18446744073709551615\n");
    EXPECT_EQ(console, thrown);
}

TEST(CountDirect, ReportsWriteEachNumberInItsOwnType)
{
    // The narrow Npos is written as 4294967295, the maximum of its own 32-bit type, not widened.
    const auto narrow = CaughtFailureAndConsole([] {
        CountDirect<u64, unsigned long, unsigned long>(kCaller, 0, 0, Npos<unsigned long>);
    }).first;
    EXPECT_NE(narrow.find(L"Стартовый элемент: 0\nКоличество элементов: 4294967295\n"), std::wstring::npos);

    // A negative start lies before the whole: refused, and written with its sign.
    const auto [thrown, console] = CaughtFailureAndConsole([] { CountDirect<u64, int, u64>(kCaller, 10, -1, 1); });
    EXPECT_EQ(WithoutLines(thrown),
              L"\n" + Head(kSignatureSigned) +
                  L"Номер стартового элемента больше или равен количеству всех элементов.\n\n\n"
                  L"Количество всех элементов: 10\nСтартовый элемент: -1\nКоличество элементов: 1\n");
}

// With total 5, start 2 gives 3 (elements 2, 1 and 0). Starts of 5, 7 and Npos are moved to 4 and
// give all 5.
TEST(CountReverse, CountsUpToTheStartAndMovesAStartPastTheEnd)
{
    struct Case {
        u64 start, expected, startAfter;
    };
    const Case cases[] = {{0, 1, 0}, {2, 3, 2}, {4, 5, 4}, {5, 5, 4}, {7, 5, 4}, {Npos<u64>, 5, 4}};
    for (const Case& c : cases) {
        u64 start = c.start;
        EXPECT_EQ(CountReverse(kCaller, 5, start, Npos<u64>), c.expected) << c.start;
        EXPECT_EQ(start, c.startAfter) << c.start;
    }
}

TEST(CountReverse, EmptyWholeIsReportedOnConsoleAndThrown)
{
    const auto [thrown, console] = CaughtFailureAndConsole([] {
        u64 start = Npos<u64>;
        CountReverse(kCaller, 0, start, Npos<u64>);
    });
    // Unlike CountDirect's report, the message sits between two "\n\n" pairs, and the start is
    // written as the Npos it was given.
    EXPECT_EQ(WithoutLines(thrown), L"\n" + Head(kSignatureReverse) +
                                        L"\n\nКоличество всех элементов равно нулю.\n\n"
                                        L"Количество всех элементов: 0\n"
                                        L"Стартовый элемент: 18446744073709551615\n"
                                        L"Количество элементов: 18446744073709551615\n");
    EXPECT_EQ(console, thrown);
}

}  // namespace
