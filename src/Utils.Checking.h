#pragma once
// Checked counts: how many elements of a whole (characters of a text, bytes of
// an area, elements of an array) an operation may take from a start element.
// A request with nothing to take is refused with a detailed failure text; the
// range reports are also written to std::wcout.
//
//   n = Utils::Checking::CountDirect(place, size, start, count);         // 64-bit
//   n = Utils::Checking::CountDirect<unsigned __int64, unsigned long, unsigned long>(place, size, 0, npos32);
//   n = Utils::Checking::CountDirect<unsigned __int64, int, unsigned __int64>(place, size, 0, count);
//   n = Utils::Checking::CountReverse(place, size, start, count);        // start may change
//
// place is the caller's own place text (UTILS_PLACE); it is quoted in the
// failure text. The template arguments are never deduced: an instance is
// chosen by name (or the 64-bit default), since each one has its own report.
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

namespace Utils::Checking {

// "As many as there are": every bit set in the count's type.
template <class Count>
inline constexpr Count Npos = std::numeric_limits<Count>::max();

// The signature texts of the instances that exist; any other instance does not compile.
template <class Total, class Start, class Count>
struct DirectSignature {
    static_assert(!std::is_same_v<Total, Total>, "Utils::Checking::CountDirect: no such instance");
};
template <>
struct DirectSignature<unsigned long long, unsigned long long, unsigned long long> {
    static constexpr const char* Text =
        "unsigned __int64 __cdecl Utils::Checking::CountDirect<unsigned __int64,unsigned __int64,unsigned __int64>"
        "(const class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,"
        "const unsigned __int64,const unsigned __int64,const unsigned __int64)";
};
template <>
struct DirectSignature<unsigned long long, unsigned long, unsigned long> {
    static constexpr const char* Text =
        "unsigned long __cdecl Utils::Checking::CountDirect<unsigned __int64,unsigned long,unsigned long>"
        "(const class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,"
        "const unsigned __int64,const unsigned long,const unsigned long)";
};
template <>
struct DirectSignature<unsigned long long, int, unsigned long long> {
    static constexpr const char* Text =
        "unsigned __int64 __cdecl Utils::Checking::CountDirect<unsigned __int64,int,unsigned __int64>"
        "(const class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,"
        "const unsigned __int64,const int,const unsigned __int64)";
};

template <class Total, class Start, class Count>
struct ReverseSignature {
    static_assert(!std::is_same_v<Total, Total>, "Utils::Checking::CountReverse: no such instance");
};
template <>
struct ReverseSignature<unsigned long long, unsigned long long, unsigned long long> {
    static constexpr const char* Text =
        "unsigned __int64 __cdecl Utils::Checking::CountReverse<unsigned __int64,unsigned __int64,unsigned __int64>"
        "(const class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,"
        "const unsigned __int64,unsigned __int64 &,const unsigned __int64)";
};

// The failures; numbers arrive as their decimal texts, each written in its own type.
[[noreturn]] void RaiseMissingCount(const char* signature, const std::wstring& callerPlace);
[[noreturn]] void RaiseRange(const char* signature, const std::wstring& callerPlace, unsigned long long total,
                             const std::wstring& start, const std::wstring& count);
[[noreturn]] void RaiseReverseRange(const char* signature, const std::wstring& callerPlace,
                                    unsigned long long total, const std::wstring& start,
                                    const std::wstring& count);

// The number of elements to take from start: count itself, or what is left
// from start to total when count is Npos or reaches past total. A count of 0,
// an empty whole or a start at or past its end is a failure.
template <class Total = unsigned long long, class Start = unsigned long long, class Count = unsigned long long>
Count CountDirect(const std::wstring& callerPlace, const std::type_identity_t<Total> total,
                  const std::type_identity_t<Start> start, const std::type_identity_t<Count> count)
{
    static_assert(std::is_same_v<Total, unsigned long long>);
    constexpr const char* signature = DirectSignature<Total, Start, Count>::Text;
    if (count == 0)
        RaiseMissingCount(signature, callerPlace);
    if (total == 0 || std::cmp_less(start, 0) || std::cmp_greater_equal(start, total))
        RaiseRange(signature, callerPlace, total, std::to_wstring(start), std::to_wstring(count));

    const unsigned long long left = total - static_cast<unsigned long long>(start);
    if (count == Npos<Count> || static_cast<unsigned long long>(count) > left)
        return static_cast<Count>(left);
    return count;
}

// The number of elements from element 0 up to and including start. A start
// at or past the end (Npos included) is moved to the last element, and the
// result is then the whole total. The count does not limit the result; its
// one caller asks for Npos. An empty whole is a failure.
template <class Total = unsigned long long, class Start = unsigned long long, class Count = unsigned long long>
Count CountReverse(const std::wstring& callerPlace, const std::type_identity_t<Total> total,
                   std::type_identity_t<Start>& start, const std::type_identity_t<Count> count)
{
    constexpr const char* signature = ReverseSignature<Total, Start, Count>::Text;
    if (total == 0)
        RaiseReverseRange(signature, callerPlace, total, std::to_wstring(start), std::to_wstring(count));
    if (start >= total) {
        start = total - 1;
        return total;
    }
    return start + 1;
}

}  // namespace Utils::Checking
