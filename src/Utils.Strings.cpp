/*
 * Implements the wide-text helpers and the path checks built on them. ReplaceW, UpperW and
 * PosByReverseNumberSubStringsW first pass the text size, start and count through the checked
 * counts. They then work only inside the stretch they get back. TrimNameFileCW finds its cut with
 * the reverse search, and the path checks reuse UpperW and SubPathsW. Has runs a fixed chain of
 * checks on one PathKind computed up front; each rejected path is written to the console and then
 * thrown as a std::wstring.
 */
#include "Utils.Strings.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "Utils.Checking.h"
#include "Utils.CodingStr.h"
#include "Utils.Error.h"

namespace Utils::String {

namespace {

constexpr std::string_view ReplaceTextSignature =
    "class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &__cdecl "
    "Utils::String::ReplaceW(class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class "
    "std::allocator<wchar_t> > &,const unsigned __int64,unsigned __int64,const class std::basic_string<wchar_t,struct "
    "std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,const class std::basic_string<wchar_t,struct "
    "std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,const bool)";
constexpr std::string_view ReplaceCharSignature =
    "class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &__cdecl "
    "Utils::String::ReplaceW(class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class "
    "std::allocator<wchar_t> > &,const unsigned __int64,const unsigned __int64,const wchar_t,const wchar_t)";
constexpr std::string_view UpperSignature =
    "class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &__cdecl "
    "Utils::String::UpperW(class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class "
    "std::allocator<wchar_t> > &,const unsigned long,const unsigned long)";
constexpr std::string_view ReverseSearchSignature =
    "unsigned __int64 __cdecl Utils::String::PosByReverseNumberSubStringsW(const class std::basic_string<wchar_t,struct "
    "std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,const class std::basic_string<wchar_t,struct "
    "std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,unsigned __int64 &,unsigned __int64,const unsigned "
    "__int64)";

}  // namespace

std::wstring& ReplaceW(std::wstring& text, const unsigned __int64 start, unsigned __int64 count,
                       const std::wstring& what, const std::wstring& with, const bool /*flag*/)
{
    // stretch is the number of characters the check grants from start.
    const unsigned __int64 stretch = Checking::CountDirect<unsigned __int64, unsigned __int64, unsigned __int64>(
        UTILS_PLACE(ReplaceTextSignature, "Utils.Strings"), text.size(), start, count);
    // The characters behind the stretch keep their number while the stretch
    // itself grows or shrinks with the replacements.
    const unsigned __int64 tail = text.size() - start - stretch;
    unsigned __int64 position = start;
    for (;;) {
        const unsigned __int64 found = text.find(what, position);
        // The end of the stretch moves with the text's size: in "aXbXc" with stretch 3 and tail 2,
        // replacing "X" by "YY" gives "aYYbXc". The end is then 4, so the X found at 4 lies in the
        // tail and the loop stops.
        const unsigned __int64 stretchEnd = text.size() >= tail ? text.size() - tail : text.size();
        // Only the start of a match must lie inside the stretch; a match that begins there and
        // runs into the tail is still replaced.
        if (found == std::wstring::npos || found >= stretchEnd)
            return text;
        text.replace(found, what.size(), with);
        position = found + with.size() + 1;
    }
}

std::wstring ReplaceW(std::wstring text, const std::wstring& what, const std::wstring& with)
{
    ReplaceW(text, 0, text.size(), what, with, false);
    return text;
}

std::wstring& ReplaceW(std::wstring& text, const unsigned __int64 start, const unsigned __int64 count,
                       const wchar_t what, const wchar_t with)
{
    const unsigned __int64 stretch = Checking::CountDirect<unsigned __int64, unsigned __int64, unsigned __int64>(
        UTILS_PLACE(ReplaceCharSignature, "Utils.Strings"), text.size(), start, count);
    // std::replace touches only the checked stretch, and characters outside it keep their values.
    const auto first = text.begin() + start;
    std::replace(first, first + stretch, what, with);
    return text;
}

std::wstring ReplaceW(std::wstring text, const wchar_t what, const wchar_t with)
{
    ReplaceW(text, 0, text.size(), what, with);
    return text;
}

std::wstring& UpperW(std::wstring& text, const unsigned long start, const unsigned long count)
{
    const unsigned long stretch = Checking::CountDirect<unsigned __int64, unsigned long, unsigned long>(
        UTILS_PLACE(UpperSignature, "Utils.Strings"), text.size(), start, count);
    // CharUpperBuffW converts the given number of characters in place; the check's second type
    // argument gives stretch the unsigned long width the call takes.
    CharUpperBuffW(text.data() + start, stretch);
    return text;
}

std::wstring UpperW(std::wstring text)
{
    // The empty case is skipped here because the in-place form raises on an empty text; nposLong
    // asks for every character from 0.
    if (!text.empty())
        UpperW(text, 0, nposLong);
    return text;
}

unsigned __int64 PosByReverseNumberSubStringsW(const std::wstring& text, const std::wstring& sub, unsigned __int64& n,
                                               unsigned __int64 start, const unsigned __int64 count)
{
    const unsigned __int64 searched = Checking::CountReverse<unsigned __int64, unsigned __int64, unsigned __int64>(
        UTILS_PLACE(ReverseSearchSignature, "Utils.Strings"), text.size(), start, count);
    // lowest is the first index a match may start at, so reported matches lie between lowest and
    // start; with start 9 and searched 10, lowest is 0.
    const unsigned __int64 lowest = start + 1 - searched;
    if (sub.empty())
        throw Error::ExceptionTextW(UTILS_PLACE(ReverseSearchSignature, "Utils.Strings"), L"Отсутсвует искомая подстрока.", false);
    if (n == 0)
        return start;

    unsigned __int64 counted = 0;
    unsigned __int64 position = start;
    for (;;) {
        // rfind from position finds the last match that begins at or before it.
        const unsigned __int64 found = text.rfind(sub, position);
        if (found == std::wstring::npos || found < lowest)
            break;
        if (++counted == n)
            return found;
        // The found == 0 test keeps found - 1 from wrapping. Stepping one below each match lets
        // overlapping matches count: in "aaa" with sub "aa" and start 2, the matches at 1 and 0
        // are both counted.
        if (found == 0 || found - 1 < lowest)
            break;
        position = found - 1;
    }
    // Reached only when fewer than n matches exist, so n then reports how many were found.
    n = counted;
    return npos;
}

std::wstring CutAtNullW(const std::wstring& text)
{
    // With no NUL, find gives npos and substr takes the whole text.
    return text.substr(0, text.find(L'\0'));
}

}  // namespace Utils::String

namespace Utils::String::Path {

namespace {

constexpr std::string_view TrimNameFileSignature =
    "class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > __cdecl "
    "Utils::String::Path::TrimNameFileCW(const class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class "
    "std::allocator<wchar_t> > &,unsigned __int64,const wchar_t)";
constexpr std::string_view HasSignature =
    "bool __cdecl Utils::String::Path::Has(const class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class "
    "std::allocator<wchar_t> > &,const bool)";

// Device names Windows keeps for itself; each fits a cell of five characters.
constexpr wchar_t ReservedNames[22][5] = {
    L"con",  L"nul",  L"prn",  L"AUX",  L"COM1", L"COM2", L"COM3", L"COM4", L"COM5", L"COM6", L"COM7",
    L"COM8", L"COM9", L"LPT1", L"LPT2", L"LPT3", L"LPT4", L"LPT5", L"LPT6", L"LPT7", L"LPT8", L"LPT9",
};

// The slash is allowed only in a web path.
constexpr std::wstring_view ForbiddenInWebPath = L":*?\"<>|";
// The backslash is in neither set, since it is the path separator.
constexpr std::wstring_view ForbiddenInOtherPath = L":/*?\"<>|";

// The long-form prefix: a path starting with it skips the length check, and its drive colon sits
// at 5, as in "\\?\C:".
constexpr std::wstring_view LongFormPrefix = L"\\\\?\\";
constexpr unsigned __int64 MaximumLength = 255;

std::wstring Decimal(const unsigned __int64 value)
{
    return Utils::NumToStrW(value);
}

// No trailing backslash is trimmed first, so "C:\dir\" gives an empty name.
std::wstring FileNameOf(const std::wstring& path)
{
    const auto separator = path.rfind(L'\\');
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// What the path check learns once about a path.
struct PathKind {
    bool LongForm;
    bool Ftp;
    bool Http;
    bool Https;

    explicit PathKind(const std::wstring& path)
    {
        // Web prefixes are matched on an upper-cased copy, so "ftp" and "Http" count; the
        // long-form prefix is matched as written.
        const std::wstring upper = UpperW(path);
        LongForm = path.starts_with(LongFormPrefix);
        Ftp = upper.starts_with(L"FTP");
        Http = upper.starts_with(L"HTTP");
        // An HTTPS path also sets Http, since its text starts with HTTP.
        Https = upper.starts_with(L"HTTPS");
    }

    bool Web() const { return Ftp || Http; }

    bool ColonAllowedAt(const unsigned __int64 position) const
    {
        // Allowed colon positions are 1 after a drive letter ("C:"), 5 in a long-form drive, 3
        // after "FTP", 4 after "HTTP" and 5 after "HTTPS".
        return position == (LongForm ? 5u : 1u) || (Ftp && position == 3) || (Http && position == 4) ||
               (Https && position == 5);
    }
};

// A rejected path is also written to the console, so that a host without a
// message box still sees why.
[[noreturn]] void RaiseRejectedPath(std::wstring place, const std::wstring& message)
{
    std::wstring failure = Error::ExceptionTextW(std::move(place), message, false);
    Error::WriteToConsole(failure + L'\n');
    throw failure;
}

void CheckColon(const std::wstring& path, const PathKind& kind, const unsigned __int64 colon)
{
    // Only the last colon is judged here, because Has passes the result of rfind.
    if (colon == std::wstring::npos || kind.ColonAllowedAt(colon))
        return;
    RaiseRejectedPath(UTILS_PLACE(HasSignature, "Utils.Strings"), L"Двоеточие \":\" не в начале пути:\n\"" + path +
                      L"\".\nПозиции двоеточия: " + Decimal(colon) + L".");
}

void CheckForbiddenCharacters(const std::wstring& path, const PathKind& kind, const unsigned __int64 colon)
{
    const std::wstring_view forbidden = kind.Web() ? ForbiddenInWebPath : ForbiddenInOtherPath;
    // Scanning starts after the last colon, so the colon itself, already judged, is not taken as
    // forbidden, and nothing before it is scanned.
    const unsigned __int64 from = colon == std::wstring::npos ? 0 : colon + 1;
    const auto found = path.find_first_of(forbidden.data(), from, forbidden.size());
    if (found == std::wstring::npos)
        return;
    RaiseRejectedPath(UTILS_PLACE(HasSignature, "Utils.Strings"), L"Обнаружен запрещённый символ '" +
                      std::wstring(1, path[found]) + L"' в позиции " + Decimal(found) + L" в пути:\n\"" + path + L"\".");
}

void CheckEnding(const std::wstring& path)
{
    // Has returns false for an empty path before this check, so back() always has a character.
    if (path.back() == L'.')
        RaiseRejectedPath(UTILS_PLACE(HasSignature, "Utils.Strings"), L"Точка в конце пути:\n\"" + path + L"\"");
    if (path.back() == L' ')
        RaiseRejectedPath(UTILS_PLACE(HasSignature, "Utils.Strings"), L"Пробел в конце пути:\n\"" + path + L"\"");
}

void CheckLength(const std::wstring& path, const PathKind& kind)
{
    // A long-form path is exempt; 255 characters pass and 256 raise.
    if (kind.LongForm || path.size() <= MaximumLength)
        return;
    RaiseRejectedPath(UTILS_PLACE(HasSignature, "Utils.Strings"), L"Боле 255 символов в пути:\n\"" + path + L"\"");
}

// Sub paths are whole prefixes of the path, so only a reserved first
// component is ever caught.
void CheckReservedNames(const std::wstring& path)
{
    std::vector<std::wstring> subPaths;
    SubPathsW(path, subPaths, L'\\');
    // ordinal counts from 1 and names the sub path's place in the failure text.
    for (unsigned __int64 ordinal = 1; ordinal <= subPaths.size(); ++ordinal) {
        for (const wchar_t* reserved : ReservedNames) {
            // The match is exact and case-sensitive against the table as spelled (con, nul and prn
            // in lower case; AUX, COMn and LPTn in upper case), so "CON" or "aux" pass.
            if (subPaths[ordinal - 1] != reserved)
                continue;
            RaiseRejectedPath(UTILS_PLACE(HasSignature, "Utils.Strings"),
                              L"Использовано зарезервированное в Windows имя \"" + std::wstring(reserved) +
                                  L"\" с порядковым номером " + Decimal(ordinal) + L" в пути:\n\"" + path + L"\".");
        }
    }
}

}  // namespace

std::wstring TrimSlashW(const std::wstring& path)
{
    // Only one character goes, and only a backslash, so "a\\" gives "a\".
    if (!path.empty() && path.back() == L'\\')
        return path.substr(0, path.size() - 1);
    return path;
}

std::wstring AddSlashW(const std::wstring& path, wchar_t separator)
{
    // The ending test looks for a backslash whatever the separator, so with '/' a path ending in
    // '\' is returned unchanged.
    if (!path.empty() && path.back() == L'\\')
        return path;
    return path + separator;
}

std::wstring NameFileW(const std::wstring& path)
{
    // The search runs on the trimmed copy but the cut is taken from the original, so "C:\dir\"
    // gives "dir\".
    const auto separator = TrimSlashW(path).rfind(L'\\');
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring TrimNameFileCW(const std::wstring& path, unsigned __int64 number, const wchar_t separator)
{
    const std::wstring trimmed = TrimSlashW(path);
    if (trimmed.empty())
        throw Error::ExceptionTextW(UTILS_PLACE(TrimNameFileSignature, "Utils.Strings"), L"Отсутствует путь.", false);
    // number is a copy here, so the search may lower it without touching the caller's value. For
    // "C:\a\b.txt", number 1 finds 4 and gives "C:\a\"; number 2 finds 2 and gives "C:\".
    const unsigned __int64 found = PosByReverseNumberSubStringsW(trimmed, std::wstring(1, separator), number);
    // Fewer separators than number: the original path comes back, trailing backslash included.
    if (found == npos)
        return path;
    return trimmed.substr(0, found + 1);
}

std::wstring NameFileNoExtW(const std::wstring& path)
{
    const std::wstring name = FileNameOf(path);
    // Without a dot, rfind gives npos and substr keeps the whole name; ".cfg" gives an empty name.
    return name.substr(0, name.rfind(L'.'));
}

std::wstring ExtensionW(const std::wstring& path)
{
    const auto dot = path.rfind(L'.');
    const auto separator = path.rfind(L'\\');
    // A dot before the last backslash belongs to a directory, so "C:\a.b\c" yields empty, while
    // "a.tar.gz" yields "gz".
    if (dot == std::wstring::npos || (separator != std::wstring::npos && dot < separator))
        return {};
    return path.substr(dot + 1);
}

unsigned __int64 SubPathsW(const std::wstring& path, std::vector<std::wstring>& subPaths, wchar_t separator)
{
    const std::wstring withSlash = AddSlashW(path, separator);
    // Starting at 2 and stepping two past each separator keeps the leading
    // pair of a network path together.
    for (auto found = withSlash.find(separator, 2); found != std::wstring::npos;
         found = withSlash.find(separator, found + 2))
        subPaths.push_back(withSlash.substr(0, found));
    // The size includes any entries the vector held before the call.
    return subPaths.size();
}

bool Has(const std::wstring& path, const bool /*flag*/)
{
    if (path.empty())
        return false;
    // The kind is computed once and shared by the colon, character and length checks.
    const PathKind kind(path);
    const unsigned __int64 colon = path.rfind(L':');
    // Each check raises at the first issue it finds, so a path with several issues reports the one
    // met first in this order.
    CheckColon(path, kind, colon);
    CheckForbiddenCharacters(path, kind, colon);
    CheckEnding(path);
    CheckLength(path, kind);
    CheckReservedNames(path);
    return true;
}

}  // namespace Utils::String::Path
