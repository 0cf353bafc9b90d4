#pragma once
// Helpers that shape names and paths in wide text. The path separator is the
// backslash; comparisons are exact and case-sensitive.
#include <string>
#include <vector>

namespace Utils::String {

// "As many as there are" for the 64-bit and the 32-bit counts.
inline constexpr unsigned __int64 npos = ~0ULL;
inline constexpr unsigned long nposLong = ~0UL;

// Replaces what by with in the stretch of count characters from start and
// returns the text. The search resumes one character after each inserted
// text, so an occurrence that starts right behind a replacement stays.
// The flag has no effect. An empty text or a count of 0 raises the failure
// of the checked count.
std::wstring& ReplaceW(std::wstring& text, const unsigned __int64 start, unsigned __int64 count,
                       const std::wstring& what, const std::wstring& with, const bool flag);
// A copy of the text with the in-place replacement applied to the whole text.
std::wstring ReplaceW(std::wstring text, const std::wstring& what, const std::wstring& with);

// Every character of the stretch equal to what becomes with; returns the text.
// An empty text raises the failure of the checked count.
std::wstring& ReplaceW(std::wstring& text, const unsigned __int64 start, const unsigned __int64 count,
                       const wchar_t what, const wchar_t with);
// A copy of the text with every character what turned into with.
std::wstring ReplaceW(std::wstring text, const wchar_t what, const wchar_t with);

// Upper-cases the stretch by the system's rules and returns the text. An empty
// text raises the failure of the checked count.
std::wstring& UpperW(std::wstring& text, const unsigned long start, const unsigned long count);
// An upper-cased copy; an empty text comes back unchanged.
std::wstring UpperW(std::wstring text);

// Position of the n-th occurrence of sub counted from the end of the part of
// the text that ends at start (npos: the whole text). n = 0 gives the start.
// When there are fewer than n occurrences, n is set to how many there are and
// npos is returned. An empty text or an empty sub raises a failure.
unsigned __int64 PosByReverseNumberSubStringsW(const std::wstring& text, const std::wstring& sub, unsigned __int64& n,
                                               unsigned __int64 start = npos, const unsigned __int64 count = npos);

// The text up to (not including) its first NUL character.
std::wstring CutAtNullW(const std::wstring& text);

}  // namespace Utils::String

namespace Utils::String::Path {

// The path without one trailing backslash.
std::wstring TrimSlashW(const std::wstring& path);
// The path with the separator appended unless it already ends in a backslash;
// an empty path gives the separator alone.
std::wstring AddSlashW(const std::wstring& path, wchar_t separator = L'\\');
// The last component; a path that ends in a backslash gives its last
// component with that backslash.
std::wstring NameFileW(const std::wstring& path);
// The directory with its final separator: the path up to and including the
// number-th separator from the end, one trailing backslash left aside. A path
// without a separator comes back whole; an empty one (or a lone backslash)
// raises "Отсутствует путь.".
std::wstring TrimNameFileCW(const std::wstring& path, unsigned __int64 number = 1, const wchar_t separator = L'\\');
// The file name cut before its last "."; a name without "." comes back whole.
std::wstring NameFileNoExtW(const std::wstring& path);
// The text after the last "." of the file name; empty when it has none.
std::wstring ExtensionW(const std::wstring& path);
// Appends the successive sub paths (C:, C:\dir, C:\dir\file) to subPaths and
// returns the vector's size. A leading pair of backslashes is never taken for
// a separator.
unsigned __int64 SubPathsW(const std::wstring& path, std::vector<std::wstring>& subPaths, wchar_t separator = L'\\');
// false for an empty path, true for a usable one; any other path raises a
// failure naming what is wrong (misplaced colon, forbidden character, trailing
// dot or space, more than 255 characters, a name reserved by Windows) after
// writing it to the wide standard output. The flag has no effect.
bool Has(const std::wstring& path, const bool flag = false);

}  // namespace Utils::String::Path
