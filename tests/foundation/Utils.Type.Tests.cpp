/*
 * Tests Utils::Type. Bytes should give the negated byte width of the smallest signed type that
 * holds a value. Get should map each arithmetic type to a numeric code. IsWide should sort narrow
 * from wide string types. For types they do not accept, both Get and IsWide should raise a text
 * that names the type and, when one is given, the caller.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "FailureText.h"
#include "Utils.Type.h"

namespace {

using TestSupport::WithoutLines;

// 127 and -128 fit one byte, so they give -1. 128 and -129 need two bytes, so they give -2. Zero
// is the only case in the table that gives a positive 1.
TEST(TypeBytes, GivesTheNegatedWidthOfTheSmallestSignedType)
{
    struct Case {
        long long value;
        short expected;
    };
    const Case cases[] = {
        {0, 1},           {1, -1},          {-1, -1},          {127, -1},
        {-128, -1},       {128, -2},        {-129, -2},        {255, -2},
        {32767, -2},      {-32768, -2},     {32768, -4},       {65535, -4},
        {-32769, -4},     {2147483647, -4}, {-2147483647 - 1, -4},
        {2147483648, -8}, {-2147483649, -8}, {4294967296, -8}, {INT64_MIN, -8},
        {INT64_MAX, -8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils::Type::Bytes<long long>(c.value), c.expected) << c.value;
}

TEST(TypeGet, GivesTheCodeOfEachArithmeticType)
{
    using Utils::Type::Get;
    // The argument is the caller's name; an empty one leaves the failure text without a caller.
    const std::wstring none;
    EXPECT_EQ(Get<bool>(none), 0);
    EXPECT_EQ(Get<char>(none), 1);
    EXPECT_EQ(Get<unsigned char>(none), 2);
    EXPECT_EQ(Get<short>(none), 3);
    EXPECT_EQ(Get<unsigned short>(none), 4);
    EXPECT_EQ(Get<int>(none), 5);
    // long and int share code 5, and unsigned long and unsigned int share code 6.
    EXPECT_EQ(Get<long>(none), 5);
    EXPECT_EQ(Get<unsigned int>(none), 6);
    EXPECT_EQ(Get<unsigned long>(none), 6);
    EXPECT_EQ(Get<long long>(none), 7);
    EXPECT_EQ(Get<unsigned long long>(none), 8);
    EXPECT_EQ(Get<float>(none), 9);
    EXPECT_EQ(Get<double>(none), 10);
    EXPECT_EQ(Get<long double>(none), 11);
}

TEST(TypeGet, TypeWithoutCodeIsNamedInTheFailure)
{
    const std::wstring signature =
        L"unsigned short __cdecl Utils::Type::Get<signed char>(const class std::basic_string<wchar_t,"
        L"struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &)\"!\r\n"
        L"File: \"Utils.Type\"\r\nLine: #\r\n";
    EXPECT_EQ(WithoutLines(TestSupport::CaughtFailure([] { Utils::Type::Get<signed char>(L""); })),
              L"Ошибка в функции \"" + signature + L"\nНеопознанный тип данных: \"signed char\".\n");
    // With a caller name, the text takes the other opening and adds the caller on a line of its
    // own before the type.
    EXPECT_EQ(WithoutLines(TestSupport::CaughtFailure([] { Utils::Type::Get<signed char>(L"Format"); })),
              L"Обнаружена ошибка функцией \"" + signature +
                  L"\nВ функции \"Format\"\r\nНеопознанный тип данных: \"signed char\".\n");
    // wchar_t has no code either, although IsWide accepts it.
    EXPECT_NE(TestSupport::CaughtFailure([] { Utils::Type::Get<wchar_t>(L""); }).find(L"данных: \"wchar_t\"."), std::wstring::npos);
}

TEST(TypeIsWide, TellsNarrowFromWideStringTypes)
{
    using Utils::Type::IsWide;
    const std::wstring place;
    EXPECT_FALSE(IsWide<char>(place));
    EXPECT_FALSE(IsWide<unsigned char>(place));
    EXPECT_FALSE(IsWide<const char*>(place));
    EXPECT_FALSE(IsWide<std::string>(place));
    EXPECT_TRUE(IsWide<wchar_t>(place));
    // short and unsigned short count as wide, like wchar_t.
    EXPECT_TRUE(IsWide<short>(place));
    EXPECT_TRUE(IsWide<unsigned short>(place));
    EXPECT_TRUE(IsWide<const wchar_t*>(place));
    EXPECT_TRUE(IsWide<std::wstring>(place));
}

TEST(TypeIsWide, OtherTypeIsRefusedNamingTheCaller)
{
    const std::wstring tail =
        L"\r\n\r\nПрименён неправильный тип данных.\r\n"
        L"Возможны только типы: CHAR, WCHAR, TCHAR, std::string, std::wstring.\n";
    const std::wstring opening =
        L"Обнаружена ошибка функцией \"bool __cdecl Utils::Type::IsWide<int>(const class std::basic_string<"
        L"wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &)\"!\r\n"
        L"File: \"Utils.Type\"\r\nLine: #\r\n\nОшибка в\r\n";
    // With an empty caller, the text names the caller as "Unknown".
    EXPECT_EQ(WithoutLines(TestSupport::CaughtFailure([] { Utils::Type::IsWide<int>(L""); })), opening + L"Unknown" + tail);
    EXPECT_EQ(WithoutLines(TestSupport::CaughtFailure([] { Utils::Type::IsWide<int>(L"Caller()"); })), opening + L"Caller()" + tail);
}

}  // namespace
