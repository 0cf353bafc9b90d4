/*
 * Pins down the conversions between code-page bytes and wide text, and the number-to-text helpers.
 * AnsiToUnicode and UnicodeToAnsi take an explicit code page, while the Z forms give the same
 * results as CP_ACP here. A conversion stops at the first NUL, gives "" for empty input and leaves
 * the thread's last error unchanged on success. A refused conversion throws a std::wstring whose
 * layout ErrorW produces: a head naming the method, the message, then the last error code and the
 * system's text for it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <string>
#include <vector>

#include "Utils.CodingStr.h"

namespace {

using Utils::CodingStr::AnsiToUnicode;
using Utils::CodingStr::UnicodeToAnsi;

constexpr int NoSuchCodePage = 65432;  // any conversion call with it fails

const std::string kPrivetBytes = "\xCF\xF0\xE8\xE2\xE5\xF2";  // "Привет" in code page 1251

// The buffer starts zero-filled, so if FormatMessageW finds no text the result is "" rather than
// garbage. The text is read up to its first NUL.
std::wstring SystemText(DWORD code)
{
    std::vector<wchar_t> buffer(2048, L'\0');
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer.data(),
                   2048, nullptr);
    return buffer.data();
}

TEST(Conversion, ConvertsBothWaysInTheAnsiCodePageAndKeepsTheLastError)
{
    // The code set before and checked after shows that successful conversions leave the last error
    // as it was.
    SetLastError(1234);
    EXPECT_EQ(AnsiToUnicode(kPrivetBytes, CP_ACP), L"Привет");
    EXPECT_EQ(UnicodeToAnsi(L"Привет", CP_ACP), kPrivetBytes);
    EXPECT_EQ(Utils::CodingStr::AnsiToUnicodeZ(kPrivetBytes), L"Привет");
    EXPECT_EQ(Utils::CodingStr::UnicodeToAnsiZ(L"Привет"), kPrivetBytes);
    // An explicit code page is honoured apart from CP_ACP: under 1252 this byte gives U+00E9.
    EXPECT_EQ(AnsiToUnicode("\xE9", 1252), L"\u00E9");
    EXPECT_EQ(GetLastError(), 1234u);
}

// An empty text (or one that starts with NUL) converts without asking the
// system: even a code page that every system call refuses gives "".
TEST(Conversion, EmptyTextMakesNoSystemCall)
{
    SetLastError(77);
    EXPECT_EQ(AnsiToUnicode("", NoSuchCodePage), L"");
    EXPECT_EQ(UnicodeToAnsi(L"", NoSuchCodePage), "");
    EXPECT_EQ(AnsiToUnicode(std::string("\0abc", 4), NoSuchCodePage), L"");
    EXPECT_EQ(UnicodeToAnsi(std::wstring(L"\0abc", 4), NoSuchCodePage), "");
    EXPECT_EQ(GetLastError(), 77u);
}

TEST(Conversion, StopsAtTheFirstNul)
{
    // The given length is ignored past the first NUL in both directions.
    EXPECT_EQ(AnsiToUnicode(std::string("ab\0cd", 5), CP_ACP), L"ab");
    EXPECT_EQ(UnicodeToAnsi(std::wstring(L"ab\0cd", 5), CP_ACP), "ab");
    // Trailing NUL padding, as left in a fixed-size buffer, is dropped.
    EXPECT_EQ(Utils::CodingStr::UnicodeToAnsiZ(std::wstring(L"C:\\x.dll\0\0\0", 11)), "C:\\x.dll");
}

TEST(Conversion, RefusedConversionThrowsItsOwnTextAndLeavesTheSystemCode)
{
    // The C++ runtime clears the last error while it sets up the first
    // exception of a process; get that done before the code is watched.
    try {
        throw std::wstring();
    } catch (const std::wstring&) {
    }
    // Clears the last error, runs the call and returns the thrown text together with the last
    // error at the catch. If nothing is thrown, it returns a marker text and 0, so the ASSERT
    // below fails and prints it.
    const auto failure = [](auto call) {
        SetLastError(0);
        try {
            call();
        } catch (const std::wstring& text) {
            return std::make_pair(text, GetLastError());
        }
        return std::make_pair(std::wstring(L"<nothing thrown>"), DWORD{0});
    };
    const auto [toWide, toWideCode] = failure([] { AnsiToUnicode("abc", NoSuchCodePage); });
    const auto [toNarrow, toNarrowCode] = failure([] { UnicodeToAnsi(L"abc", NoSuchCodePage); });
    // A nonzero code proves the system's own refusal code survives until the exception is caught.
    ASSERT_NE(toWideCode, 0u) << toWide;
    ASSERT_NE(toNarrowCode, 0u) << toNarrow;

    // The signature loses everything up to its first blank (here "class") and gets
    // "Utils::CodingStr::" in front. The system part is the decimal code followed by the system's
    // text.
    EXPECT_EQ(toWide,
              L"Ошибка в методе:\r\n\"Utils::CodingStr::std::basic_string<wchar_t,struct std::char_traits<wchar_t>,"
              L"class std::allocator<wchar_t> > __cdecl Utils::CodingStr::AnsiToUnicode(const class "
              L"std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > &,const int)\".\r\n"
              L"File: \"Utils.CodingStr\".\r\n\r\nВ строке отсутствуют символы.\r\n\r\nLast Error: " +
                  std::to_wstring(toWideCode) + L".\n" + SystemText(toWideCode) + L"\n");
    EXPECT_EQ(toNarrow,
              L"Ошибка в методе:\r\n\"Utils::CodingStr::std::basic_string<char,struct std::char_traits<char>,"
              L"class std::allocator<char> > __cdecl Utils::CodingStr::UnicodeToAnsi(const class "
              L"std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,"
              L"const int)\".\r\nFile: \"Utils.CodingStr\".\r\n\r\nВ строке отсутствуют символы.\r\n\r\n"
              L"Last Error: " +
                  std::to_wstring(toNarrowCode) + L".\n" + SystemText(toNarrowCode) + L"\n");
}

TEST(Conversion, ErrorTextLayout)
{
    // ErrorW reads the current last error itself, so each code is set just before its call.
    SetLastError(ERROR_ACCESS_DENIED);
    // No message: the system part follows the head directly.
    EXPECT_EQ(Utils::CodingStr::ErrorW("int __cdecl X(void)", L""),
              L"Ошибка в методе:\r\n\"Utils::CodingStr::__cdecl X(void)\".\r\nFile: \"Utils.CodingStr\".\r\n\r\n"
              L"Last Error: 5.\n" +
                  SystemText(ERROR_ACCESS_DENIED) + L"\n");
    // A signature without a blank is taken whole; the code is written unsigned.
    SetLastError(0x80070005u);
    EXPECT_EQ(Utils::CodingStr::ErrorW("Name", L"m"),
              L"Ошибка в методе:\r\n\"Utils::CodingStr::Name\".\r\nFile: \"Utils.CodingStr\".\r\n\r\nm\r\n\r\n"
              L"Last Error: 2147942405.\n" +
                  SystemText(0x80070005u) + L"\n");
}

// NumToStrA writes a signed long in decimal. The NumToStrW overloads keep each argument's own type
// and sign.
TEST(NumberText, WritesEachFormExactly)
{
    EXPECT_EQ(Utils::NumToStrA(-5), "-5");
    EXPECT_EQ(Utils::NumToStrA(0), "0");
    EXPECT_EQ(Utils::NumToStrA(LONG_MIN), "-2147483648");
    EXPECT_EQ(Utils::NumToStrA(LONG_MAX), "2147483647");

    struct RadixCase {
        unsigned long value;
        unsigned short radix;
        const wchar_t* text;
    };
    // The radix id picks the form: 0 is octal with a leading 0 (255 gives 0377, 0 gives 00), 1 is
    // plain decimal, and 2 is upper-case hex after "0x".
    for (const RadixCase& c : {RadixCase{255, 0, L"0377"}, RadixCase{255, 1, L"255"}, RadixCase{255, 2, L"0xFF"},
                               RadixCase{0, 0, L"00"}, RadixCase{0, 1, L"0"}, RadixCase{0, 2, L"0x0"},
                               RadixCase{0xDEADBEEF, 2, L"0xDEADBEEF"}, RadixCase{ULONG_MAX, 1, L"4294967295"}})
        EXPECT_EQ(Utils::NumToStrW(c.value, c.radix), c.text) << c.value << " id " << c.radix;

    EXPECT_EQ(Utils::NumToStrW(static_cast<short>(-1)), L"-1");
    EXPECT_EQ(Utils::NumToStrW(static_cast<short>(SHRT_MIN)), L"-32768");
    EXPECT_EQ(Utils::NumToStrW(static_cast<unsigned __int64>(ULLONG_MAX)), L"18446744073709551615");
}

}  // namespace
