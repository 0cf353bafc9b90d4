/*
 * Converts text between a chosen code page and wide characters through MultiByteToWideChar and
 * WideCharToMultiByte, and writes integers as narrow or wide digit text. Both directions share one
 * template, Convert, which is parameterised by a small direction type. That type supplies the
 * system call, the character types and the signature text used on failure. A refused conversion
 * throws the std::wstring that ErrorW builds, and ErrorW reads the last error the failed call left
 * behind. A successful conversion restores the caller's last error. The number helpers use
 * std::to_chars only.
 */
#include "Utils.CodingStr.h"

#include <algorithm>
#include <charconv>

#include "Utils.Error.h"

namespace Utils::CodingStr {
namespace {

// Signature texts passed to ErrorW, which keeps only what follows their first blank.
constexpr const char* AnsiToUnicodeSignature =
    "class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > "
    "__cdecl Utils::CodingStr::AnsiToUnicode(const class std::basic_string<char,struct "
    "std::char_traits<char>,class std::allocator<char> > &,const int)";
constexpr const char* UnicodeToAnsiSignature =
    "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > "
    "__cdecl Utils::CodingStr::UnicodeToAnsi(const class std::basic_string<wchar_t,struct "
    "std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,const int)";

constexpr const wchar_t* NoCharactersMessage = L"В строке отсутствуют символы.";
constexpr const wchar_t* NotConvertedMessage = L"Строка не преобразована.";
constexpr const char* SourceName = "Utils.CodingStr";

// The text before its first NUL: the system reads every input that far only.
template <class CharT>
std::basic_string<CharT> UpToNul(const std::basic_string<CharT>& text)
{
    // find gives npos when there is no NUL, and substr then keeps the whole text; a leading NUL
    // gives the empty string.
    return text.substr(0, text.find(CharT()));
}

// Both directions differ only in the system call, its input and output types.
struct ToWide {
    using In = char;
    using Out = wchar_t;
    static constexpr const char* Signature = AnsiToUnicodeSignature;
    static int Convert(int codePage, const char* text, wchar_t* buffer, int capacity)
    {
        // The length -1 makes the system read through the NUL of c_str(), so every count it
        // returns includes that NUL.
        return MultiByteToWideChar(static_cast<UINT>(codePage), 0, text, -1, buffer, capacity);
    }
};

struct ToNarrow {
    using In = wchar_t;
    using Out = char;
    static constexpr const char* Signature = UnicodeToAnsiSignature;
    static int Convert(int codePage, const wchar_t* text, char* buffer, int capacity)
    {
        return WideCharToMultiByte(static_cast<UINT>(codePage), 0, text, -1, buffer, capacity, nullptr,
                                   nullptr);
    }
};

template <class Direction>
std::basic_string<typename Direction::Out> Convert(const std::basic_string<typename Direction::In>& text,
                                                   int codePage)
{
    // The caller's last error is saved and then cleared, so a failure below carries only this
    // conversion's code.
    const DWORD lastError = GetLastError();
    SetLastError(0);
    const std::basic_string<typename Direction::In> input = UpToNul(text);
    std::basic_string<typename Direction::Out> result;
    if (!input.empty()) {
        // The needed size counts the terminating NUL, which the string keeps
        // behind its characters anyway.
        const int needed = Direction::Convert(codePage, input.c_str(), nullptr, 0);
        // Zero from the size query means the system refused the input; for a non-empty input a
        // successful count is at least 2, text plus NUL.
        if (needed == 0)
            throw ErrorW(Direction::Signature, NoCharactersMessage);
        // Example: the input "abc" gives needed 4, so the string is sized 3, and the second call
        // writes three characters and the NUL into a capacity of 4.
        result.resize(static_cast<size_t>(needed) - 1);
        if (Direction::Convert(codePage, input.c_str(), result.data(), needed) == 0)
            throw ErrorW(Direction::Signature, NotConvertedMessage);
    }
    // Reached only on success, so a throw leaves the failing call's code in place for ErrorW to
    // read.
    SetLastError(lastError);
    return result;
}

}  // namespace

std::wstring AnsiToUnicode(const std::string& text, const int codePage)
{
    return Convert<ToWide>(text, codePage);
}

std::string UnicodeToAnsi(const std::wstring& text, const int codePage)
{
    return Convert<ToNarrow>(text, codePage);
}

std::wstring AnsiToUnicodeZ(const std::string& text)
{
    return AnsiToUnicode(text, CP_ACP);
}

std::string UnicodeToAnsiZ(const std::wstring& text)
{
    return UnicodeToAnsi(text, CP_ACP);
}

std::wstring ErrorW(const std::string& signature, const std::wstring& message)
{
    const std::wstring signatureW = AnsiToUnicode(signature, CP_ACP);
    const std::wstring path = AnsiToUnicode(SourceName, CP_ACP);
    // The conversions above kept the code of the conversion that failed.
    const DWORD code = GetLastError();

    // Everything up to and including the first blank is dropped; a signature without any blank is
    // kept whole.
    const size_t blank = signatureW.find(L' ');
    const std::wstring namePart = blank == std::wstring::npos ? signatureW : signatureW.substr(blank + 1);

    std::wstring text = L"Ошибка в методе:\r\n\"Utils::CodingStr::" + namePart + L"\".\r\nFile: \"" + path +
                        L"\".\r\n\r\n";
    if (!message.empty())
        text += message + L"\r\n\r\n";
    // Example: code 87 gives "Last Error: 87." followed by the system's text for that code.
    text += L"Last Error: " + NumToStrW(static_cast<unsigned long>(code), NumRadixDecimal) + L".\n" +
            Utils::Error::SystemMessageW(code) + L"\n";
    // The text goes with the code of the failed conversion still set.
    SetLastError(code);
    return text;
}

}  // namespace Utils::CodingStr

namespace Utils {
namespace {

// Digits in the given base, lower-case; no system call, so the thread's last
// error stays untouched while line numbers are written.
template <class Integer>
std::string Digits(Integer value, int base = 10)
{
    // For the bases used here, 8, 10 and 16, 32 characters hold any 64-bit value with its sign.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, base).ptr;
    return std::string(buffer, end);
}

std::wstring Widen(const std::string& ascii)
{
    // Each byte becomes one wide character, which is exact for the ASCII digits, signs and letters
    // that Digits produces.
    return std::wstring(ascii.begin(), ascii.end());
}

}  // namespace

std::string NumToStrA(long value)
{
    // Negative values keep their sign: -5 gives "-5".
    return Digits(value);
}

std::wstring NumToStrW(unsigned long value, unsigned short radixId)
{
    switch (radixId) {
    case NumRadixOctal:
        // Octal keeps the leading 0 marker even for zero: 8 gives "010", 0 gives "00".
        return L"0" + Widen(Digits(value, 8));
    case NumRadixHex: {
        std::string hex = Digits(value, 16);
        // to_chars writes lower-case letters, and they are raised here, so 255 gives "0xFF".
        std::transform(hex.begin(), hex.end(), hex.begin(),
                       [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
        return L"0x" + Widen(hex);
    }
    // Any radix id other than octal and hex, NumRadixDecimal included, gives plain decimal.
    default:
        return Widen(Digits(value));
    }
}

std::wstring NumToStrW(short value)
{
    return Widen(Digits(value));
}

std::wstring NumToStrW(unsigned __int64 value)
{
    return Widen(Digits(value));
}

}  // namespace Utils
