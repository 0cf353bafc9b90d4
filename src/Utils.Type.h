#pragma once
// Type codes of the arithmetic types, the byte width of a 64-bit value and
// whether a string type has two-byte characters.
//
// The failure texts name types as MSVC spells them (the texts are the same on
// every compiler), so every type these functions may name has a literal here.
#include <string>
#include <type_traits>

namespace Utils::Type {

// MSVC's spelling of a type as it appears in a signature text. A type without
// a spelling here cannot be named in a failure text and does not compile.
template <class T>
struct Spelling {
    static_assert(!std::is_same_v<T, T>, "Utils::Type: add MSVC's spelling of this type");
};

#define UTILS_TYPE_SPELLING(type, text)                 \
    template <>                                         \
    struct Spelling<type> {                             \
        static constexpr const char* Text = text;       \
    }

UTILS_TYPE_SPELLING(bool, "bool");
UTILS_TYPE_SPELLING(char, "char");
UTILS_TYPE_SPELLING(signed char, "signed char");
UTILS_TYPE_SPELLING(unsigned char, "unsigned char");
UTILS_TYPE_SPELLING(wchar_t, "wchar_t");
UTILS_TYPE_SPELLING(short, "short");
UTILS_TYPE_SPELLING(unsigned short, "unsigned short");
UTILS_TYPE_SPELLING(int, "int");
UTILS_TYPE_SPELLING(unsigned int, "unsigned int");
UTILS_TYPE_SPELLING(long, "long");
UTILS_TYPE_SPELLING(unsigned long, "unsigned long");
UTILS_TYPE_SPELLING(long long, "__int64");
UTILS_TYPE_SPELLING(unsigned long long, "unsigned __int64");
UTILS_TYPE_SPELLING(float, "float");
UTILS_TYPE_SPELLING(double, "double");
UTILS_TYPE_SPELLING(long double, "long double");
UTILS_TYPE_SPELLING(const char*, "const char *");
UTILS_TYPE_SPELLING(const wchar_t*, "const wchar_t *");
UTILS_TYPE_SPELLING(void*, "void *");
UTILS_TYPE_SPELLING(std::string,
                    "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >");
UTILS_TYPE_SPELLING(std::wstring,
                    "class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> >");

#undef UTILS_TYPE_SPELLING

// The code of an arithmetic type; no code for every other type.
inline constexpr unsigned short NoCode = 0xFFFF;

template <class T>
constexpr unsigned short CodeOf()
{
    if constexpr (std::is_same_v<T, bool>) return 0;
    else if constexpr (std::is_same_v<T, char>) return 1;
    else if constexpr (std::is_same_v<T, unsigned char>) return 2;
    else if constexpr (std::is_same_v<T, short>) return 3;
    else if constexpr (std::is_same_v<T, unsigned short>) return 4;
    else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, long>) return 5;
    else if constexpr (std::is_same_v<T, unsigned int> || std::is_same_v<T, unsigned long>) return 6;
    else if constexpr (std::is_same_v<T, long long>) return 7;
    else if constexpr (std::is_same_v<T, unsigned long long>) return 8;
    else if constexpr (std::is_same_v<T, float>) return 9;
    else if constexpr (std::is_same_v<T, double>) return 10;
    else if constexpr (std::is_same_v<T, long double>) return 11;
    else return NoCode;
}

// Raises the failure of a type without a code; signature is Get<T>'s own.
[[noreturn]] void RaiseNoCode(const std::string& signature, const std::wstring& functionName,
                              const char* typeName);

// Raises the failure of a string type that is neither narrow nor wide.
[[noreturn]] void RaiseNotString(const std::string& signature, const std::wstring& callerPlace);

// The code of T (bool 0 ... long double 11). A type without a code raises a
// failure naming it, and functionName when it is not empty.
template <class T>
unsigned short Get(const std::wstring& functionName)
{
    constexpr unsigned short code = CodeOf<T>();
    if constexpr (code == NoCode) {
        RaiseNoCode(std::string("unsigned short __cdecl Utils::Type::Get<") + Spelling<T>::Text +
                        ">(const class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,"
                        "class std::allocator<wchar_t> > &)",
                    functionName, Spelling<T>::Text);
    } else {
        return code;
    }
}

// The width of the smallest signed integer that holds the value, negated
// (-1, -2, -4 or -8), and 1 for zero.
template <class T>
constexpr short Bytes(const T value)
{
    static_assert(std::is_same_v<T, long long>, "Utils::Type::Bytes is made for __int64 only");
    if (value == 0)
        return 1;
    if (value != static_cast<int>(value))
        return -8;
    if (value != static_cast<short>(value))
        return -4;
    if (value != static_cast<signed char>(value))
        return -2;
    return -1;
}

// Whether the character type, C-string type or string class T has two-byte
// characters. Any other type raises a failure naming callerPlace.
template <class T>
bool IsWide(const std::wstring& callerPlace)
{
    if constexpr (std::is_same_v<T, char> || std::is_same_v<T, unsigned char> ||
                  std::is_same_v<T, const char*> || std::is_same_v<T, std::string>) {
        return false;
    } else if constexpr (std::is_same_v<T, wchar_t> || std::is_same_v<T, short> ||
                         std::is_same_v<T, unsigned short> || std::is_same_v<T, const wchar_t*> ||
                         std::is_same_v<T, std::wstring>) {
        return true;
    } else {
        RaiseNotString(std::string("bool __cdecl Utils::Type::IsWide<") + Spelling<T>::Text +
                           ">(const class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,"
                           "class std::allocator<wchar_t> > &)",
                       callerPlace);
    }
}

}  // namespace Utils::Type
