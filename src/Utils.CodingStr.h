#pragma once
// Code-page conversion between narrow (ANSI code page) and wide (UTF-16) text,
// and the number texts of failure texts, kernel-object names and file names.
//
// Every conversion reads its input up to the first NUL, and the result holds
// no NUL. A successful conversion leaves the thread's last-error value as it
// found it, so a failure text built after a failed system call still describes
// that call. A conversion the system refuses throws the std::wstring of ErrorW.
#include <windows.h>

#include <string>

namespace Utils::CodingStr {

std::wstring AnsiToUnicode(const std::string& text, const int codePage = CP_ACP);
std::string UnicodeToAnsi(const std::wstring& text, const int codePage = CP_ACP);

// The same with the ANSI code page; named for the callers that cut at NUL.
std::wstring AnsiToUnicodeZ(const std::string& text);
std::string UnicodeToAnsiZ(const std::wstring& text);

// The failure text of a conversion: the converting function's signature text
// and the message, followed by the description of the thread's last error.
std::wstring ErrorW(const std::string& signature, const std::wstring& message);

}  // namespace Utils::CodingStr

namespace Utils {

// Decimal text of a signed 32-bit value.
std::string NumToStrA(long value);

// Radix ids of NumToStrW.
enum : unsigned short {
    NumRadixOctal = 0,    // "0" and the octal digits
    NumRadixDecimal = 1,  // the decimal digits
    NumRadixHex = 2,      // "0x" and the upper-case hexadecimal digits
};

std::wstring NumToStrW(unsigned long value, unsigned short radixId);
// Decimal texts: a signed 16-bit value, an unsigned 64-bit value.
std::wstring NumToStrW(short value);
std::wstring NumToStrW(unsigned __int64 value);

}  // namespace Utils
