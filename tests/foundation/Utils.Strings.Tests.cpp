/*
 * Tests the Utils::String helpers and Path functions. Covered: in-place replacement over a counted
 * stretch, upper-casing, search for the nth occurrence from the end, cutting at the first NUL,
 * splitting a path into directory, file name, base name and extension, trimming and adding one
 * trailing slash, listing prefix sub-paths, and validating a path with Has. Failures are caught as
 * text. They are compared either in full with ExpectedFailure, built from a signature, the source
 * name "Utils.Strings" and a message, or by fragments where only the message or the reporting
 * place matters.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "FailureText.h"
#include "Utils.Strings.h"

namespace {

using TestSupport::CaughtFailure;
using TestSupport::ExpectedFailure;
namespace Str = Utils::String;
namespace Path = Utils::String::Path;

// All bits set: passed as a count it covers the rest of the text, and the reverse search returns
// it for "not found".
constexpr unsigned __int64 npos = ~0ULL;

// The exact signature text that every failure raised by Path::Has carries.
constexpr const char* HasSignature =
    "bool __cdecl Utils::String::Path::Has(const class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class "
    "std::allocator<wchar_t> > &,const bool)";

TEST(StringsReplace, ReplacesOverTheCountedStretchAndResumesOneAfterTheInsertedText)
{
    const struct {
        std::wstring text;
        unsigned __int64 count;
        std::wstring what, with, expected;
    } cases[] = {
        {L"aaa", npos, L"a", L"b", L"bab"},
        {L"C:\\bin\\Varrowin.exe", npos, L".exe", L".dll", L"C:\\bin\\Varrowin.dll"},
        {L"a.exe.exe", npos, L".exe", L".dll", L"a.dll.exe"},
        {L"a-b-c", npos, L"-", L"--", L"a--b--c"},
        {L"aXXbXXc", npos, L"XX", L"", L"abc"},
        {L"abc", npos, L"x", L"y", L"abc"},
        {L"aaaa", 2, L"a", L"b", L"baaa"},
        {L"xaxa", 3, L"a", L"bbb", L"xbbbxa"},
    };
    for (auto c : cases) {
        const std::wstring original = c.text;
        // The call edits c.text in place and returns a reference to that same string. After each
        // replacement, the search resumes one character past the inserted text. So "aaa" becomes
        // "baa", the search restarts at index 2 and the result is "bab". In "a.exe.exe" the second
        // ".exe" begins at index 5, but the search restarts at 6, so it is left alone. With count
        // 2 on "aaaa", only index 0 lies in the stretch.
        EXPECT_EQ(&Str::ReplaceW(c.text, 0, c.count, c.what, c.with, false), &c.text);
        EXPECT_EQ(c.text, c.expected) << original << L" count " << c.count;
    }
    // The form taking a temporary returns the replaced text by value.
    EXPECT_EQ(Str::ReplaceW(std::wstring(L"lib.exe"), L".exe", L".dll"), L"lib.dll");
}

TEST(StringsReplace, CharacterFormTurnsEveryBackslashIntoAnUnderscore)
{
    EXPECT_EQ(Str::ReplaceW(std::wstring(L"Global\\LumeaGlobal.pfx\\Quotes"), L'\\', L'_'),
              L"Global_LumeaGlobal.pfx_Quotes");
    std::wstring text = L"a\\b\\c";
    // The stretch of two characters covers only index 1's backslash; the one at index 3 stays.
    Str::ReplaceW(text, 0, 2, L'\\', L'_');
    EXPECT_EQ(text, L"a_b\\c") << "only the counted stretch";
}

TEST(StringsReplace, EmptyTextRaisesTheCountFailureAtTheReplacement)
{
    const struct {
        std::wstring failure;
        std::wstring place;
    } cases[] = {
        {CaughtFailure([] { Str::ReplaceW(std::wstring(), L'\\', L'_'); }),
         L"const unsigned __int64,const unsigned __int64,const wchar_t,const wchar_t)\r\nFile: \"Utils.Strings\""},
        {CaughtFailure([] { Str::ReplaceW(std::wstring(), L"a", L"b"); }),
         L"const bool)\r\nFile: \"Utils.Strings\""},
    };
    // The place fragment ends in the replacement's own parameter list: wchar_t parameters for the
    // character form and ",const bool)" for the string form.
    for (const auto& c : cases) {
        EXPECT_NE(c.failure.find(L"Отсутствует количество элементов."), std::wstring::npos) << c.failure;
        EXPECT_NE(c.failure.find(c.place), std::wstring::npos) << c.failure;
    }
}

TEST(StringsUpper, UpperCasesLatinAndCyrillic)
{
    // Letters of both alphabets are upper-cased, and ':' and '/' pass through unchanged.
    EXPECT_EQ(Str::UpperW(L"ftp://Host/пример"), L"FTP://HOST/ПРИМЕР");
    EXPECT_EQ(Str::UpperW(std::wstring()), L"");
    std::wstring text = L"abcd";
    // Start 1 and count 2 cover indexes 1 and 2 only.
    Str::UpperW(text, 1, 2);
    EXPECT_EQ(text, L"aBCd");
}

TEST(StringsUpper, InPlaceOnAnEmptyTextRaisesTheRangeFailure)
{
    std::wstring empty;
    // ~0UL is 4294967295 because unsigned long is 32 bits on Windows, and the failure quotes that
    // requested count.
    const auto failure = CaughtFailure([&] { Str::UpperW(empty, 0, ~0UL); });
    EXPECT_NE(failure.find(L"Utils::String::UpperW("), std::wstring::npos);
    EXPECT_NE(failure.find(L"Количество элементов: 4294967295"), std::wstring::npos);
}

TEST(StringsReverseSearch, FindsTheNthOccurrenceFromTheEnd)
{
    const struct {
        std::wstring text, sub;
        unsigned __int64 n;
        unsigned __int64 position;
        unsigned __int64 nAfter;
    } cases[] = {
        {L"a\\b\\c", L"\\", 1, 3, 1},
        {L"a\\b\\c", L"\\", 2, 1, 2},
        {L"a\\b\\c", L"\\", 3, npos, 2},
        {L"a\\b\\c", L"\\", 0, 4, 0},
        {L"abc", L"\\", 1, npos, 0},
        {L"aaaa", L"aa", 1, 2, 1},
        {L"aaaa", L"aa", 3, 0, 3},
        {L"aaaa", L"aa", 4, npos, 3},
        {L"\\x", L"\\", 1, 0, 1},
    };
    for (const auto& c : cases) {
        unsigned __int64 n = c.n;
        // The nth match from the end is returned, and n is overwritten with the number of matches
        // actually counted. In "a\b\c" the backslashes sit at 3 and 1, so n=3 gives npos and
        // leaves n at 2. With n=0 the result is the last index, 4. Overlapping matches count: "aa"
        // in "aaaa" is found at 2, 1 and 0.
        EXPECT_EQ(Str::PosByReverseNumberSubStringsW(c.text, c.sub, n, npos, npos), c.position) << c.text << L" n=" << c.n;
        EXPECT_EQ(n, c.nAfter) << c.text << L" n=" << c.n;
    }
}

TEST(StringsReverseSearch, EmptySubstringAndEmptyTextRaise)
{
    const char* signature =
        "unsigned __int64 __cdecl Utils::String::PosByReverseNumberSubStringsW(const class "
        "std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,const class "
        "std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,unsigned __int64 "
        "&,unsigned __int64,const unsigned __int64)";
    unsigned __int64 n = 1;
    const auto noSub = CaughtFailure([&] { Str::PosByReverseNumberSubStringsW(L"abc", L"", n, npos, npos); });
    EXPECT_EQ(noSub, ExpectedFailure(noSub, signature, "Utils.Strings", L"Отсутсвует искомая подстрока."));

    // With both text and substring empty, the text's failure, raised in CountReverse, comes before
    // the substring's, and it still quotes the caller's signature.
    const auto noText = CaughtFailure([&] { Str::PosByReverseNumberSubStringsW(L"", L"", n, npos, npos); });
    EXPECT_NE(noText.find(L"CountReverse"), std::wstring::npos) << "the empty text is reported first";
    EXPECT_NE(noText.find(L"&,unsigned __int64,const unsigned __int64)\r\nFile: \"Utils.Strings\""), std::wstring::npos)
        << "the caller's place is quoted";
}

TEST(StringsCutAtNull, CopiesUpToTheFirstNul)
{
    const struct {
        std::wstring text, expected;
    } cases[] = {
        {std::wstring(L"ab\0cd\0", 6), L"ab"},
        {std::wstring(L"\0x", 2), L""},
        {L"abc", L"abc"},
        {L"", L""},
    };
    // The wstring(pointer, length) form keeps the embedded zeros, so the cut is really exercised.
    for (const auto& c : cases)
        EXPECT_EQ(Str::CutAtNullW(c.text), c.expected);
}

TEST(PathParts, DirectoryFileNameNameWithoutExtensionAndExtension)
{
    const struct {
        std::wstring path, fileName, directory, nameNoExt, extension;
    } cases[] = {
        {L"C:\\dir\\file.txt", L"file.txt", L"C:\\dir\\", L"file", L"txt"},
        {L"C:\\dir\\sub\\", L"sub\\", L"C:\\dir\\", L"", L""},
        {L"file", L"file", L"file", L"file", L""},
        {L"file.txt", L"file.txt", L"file.txt", L"file", L"txt"},
        {L"C:\\d.x\\file", L"file", L"C:\\d.x\\", L"file", L""},
        {L"C:\\dir\\a.b.c", L"a.b.c", L"C:\\dir\\", L"a.b", L"c"},
        {L"C:\\dir\\.hidden", L".hidden", L"C:\\dir\\", L"", L"hidden"},
        {L"\\\\srv\\share", L"share", L"\\\\srv\\", L"share", L""},
        {L"C:\\", L"C:\\", L"C:\\", L"", L""},
    };
    // Findings from the cases: one trailing separator belongs to the file name ("sub\"). A path
    // without a separator is its own directory. The extension is looked for only after the last
    // separator, so "d.x" in a directory adds nothing. The last dot splits "a.b.c", and ".hidden"
    // has an empty base name.
    for (const auto& c : cases) {
        EXPECT_EQ(Path::NameFileW(c.path), c.fileName) << c.path;
        EXPECT_EQ(Path::TrimNameFileCW(c.path, 1, L'\\'), c.directory) << c.path;
        EXPECT_EQ(Path::NameFileNoExtW(c.path), c.nameNoExt) << c.path;
        EXPECT_EQ(Path::ExtensionW(c.path), c.extension) << c.path;
    }
}

TEST(PathParts, DirectoryOfNoPathRaisesMissingPath)
{
    const char* signature =
        "class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > __cdecl "
        "Utils::String::Path::TrimNameFileCW(const class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,"
        "class std::allocator<wchar_t> > &,unsigned __int64,const wchar_t)";
    // Both a lone separator and an empty path raise the same missing-path failure.
    for (const std::wstring path : {L"\\", L""}) {
        const auto failure = CaughtFailure([&] { Path::TrimNameFileCW(path, 1, L'\\'); });
        EXPECT_EQ(failure, ExpectedFailure(failure, signature, "Utils.Strings", L"Отсутствует путь.")) << path;
    }
}

TEST(PathParts, TrailingSlashIsTrimmedOnceAndAddedOnce)
{
    const struct {
        std::wstring path, trimmed, added;
    } cases[] = {
        {L"C:\\dir\\", L"C:\\dir", L"C:\\dir\\"},
        {L"C:\\dir", L"C:\\dir", L"C:\\dir\\"},
        {L"C:\\\\", L"C:\\", L"C:\\\\"},
        {L"", L"", L"\\"},
    };
    for (const auto& c : cases) {
        // Trim removes only one trailing backslash, so "C:\\" keeps one. Add appends one only when
        // none ends the text, which turns the empty path into "\".
        EXPECT_EQ(Path::TrimSlashW(c.path), c.trimmed) << c.path;
        EXPECT_EQ(Path::AddSlashW(c.path, L'\\'), c.added) << c.path;
    }
}

TEST(PathParts, SubPathsAreAppendedWholePrefixes)
{
    const struct {
        std::wstring path;
        std::vector<std::wstring> subPaths;
    } cases[] = {
        {L"C:\\dir\\file", {L"C:", L"C:\\dir", L"C:\\dir\\file"}},
        {L"C:\\dir\\", {L"C:", L"C:\\dir"}},
        {L"\\\\srv\\share", {L"\\\\srv", L"\\\\srv\\share"}},
        {L"con", {L"con"}},
        {L"C:\\a\\b", {L"C:", L"C:\\a", L"C:\\a\\b"}},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> found{L"kept"};
        // Entries already in the vector are kept, and the return value is the vector's total size,
        // so "kept" adds one. Each prefix before a separator and then the whole path are appended.
        // A trailing separator adds no empty entry, and a leading "\\" stays with the server name.
        EXPECT_EQ(Path::SubPathsW(c.path, found, L'\\'), c.subPaths.size() + 1) << c.path;
        std::vector<std::wstring> expected{L"kept"};
        expected.insert(expected.end(), c.subPaths.begin(), c.subPaths.end());
        EXPECT_EQ(found, expected) << c.path;
    }
}

TEST(PathHas, AcceptsUsablePathsAndAnEmptyOneIsNoPath)
{
    // Accepted cases include URL schemes in any case, the "\\?\" prefix, which lifts the length
    // limit (300 characters pass), and a local path of exactly 255 characters.
    for (const std::wstring& path : std::vector<std::wstring>{
             L"C:\\dir\\file.txt", L"dir\\file", L"http://host/dir/page", L"HTTPS://host/x", L"ftp://host/dir",
             L"\\\\?\\C:\\dir", L"\\\\?\\C:\\" + std::wstring(300, L'a'), L"C:\\" + std::wstring(252, L'a'),
             L"C:\\con", L"CON\\x", L"con1", L"\\\\srv\\share",
         })
        EXPECT_TRUE(Path::Has(path, false)) << path;
    // An empty path returns false instead of raising.
    EXPECT_FALSE(Path::Has(L"", false));
}

TEST(PathHas, RejectsWithTheReasonAndThePlace)
{
    // Three plus 253 characters is 256, one over the limit that the accepted 255-character path
    // meets.
    const std::wstring tooLong = L"C:\\" + std::wstring(253, L'a');
    const struct {
        std::wstring path, message;
    } cases[] = {
        {L"C:\\a:b", L"Двоеточие \":\" не в начале пути:\n\"C:\\a:b\".\nПозиции двоеточия: 4."},
        {L"ab:", L"Двоеточие \":\" не в начале пути:\n\"ab:\".\nПозиции двоеточия: 2."},
        {L"http://host:80/x", L"Двоеточие \":\" не в начале пути:\n\"http://host:80/x\".\nПозиции двоеточия: 11."},
        {L"C:\\a/b", L"Обнаружен запрещённый символ '/' в позиции 4 в пути:\n\"C:\\a/b\"."},
        {L"a<b", L"Обнаружен запрещённый символ '<' в позиции 1 в пути:\n\"a<b\"."},
        {L"C:\\a\"b", L"Обнаружен запрещённый символ '\"' в позиции 4 в пути:\n\"C:\\a\"b\"."},
        {L"http://host/a*b", L"Обнаружен запрещённый символ '*' в позиции 13 в пути:\n\"http://host/a*b\"."},
        {L"C:\\dir\\name.", L"Точка в конце пути:\n\"C:\\dir\\name.\""},
        {L"C:\\dir\\name ", L"Пробел в конце пути:\n\"C:\\dir\\name \""},
        {tooLong, L"Боле 255 символов в пути:\n\"" + tooLong + L"\""},
        {L"con\\x",
         L"Использовано зарезервированное в Windows имя \"con\" с порядковым номером 1 в пути:\n\"con\\x\"."},
        {L"AUX", L"Использовано зарезервированное в Windows имя \"AUX\" с порядковым номером 1 в пути:\n\"AUX\"."},
        {L"LPT9\\a\\b",
         L"Использовано зарезервированное в Windows имя \"LPT9\" с порядковым номером 1 в пути:\n\"LPT9\\a\\b\"."},
    };
    for (const auto& c : cases) {
        const auto failure = CaughtFailure([&] { Path::Has(c.path, false); });
        EXPECT_EQ(failure, ExpectedFailure(failure, HasSignature, "Utils.Strings", c.message)) << c.path;
    }
}

TEST(PathHas, WritesItsFailureToTheConsoleAndLeavesTheStreamUsable)
{
    const auto [failure, console] = TestSupport::CaughtFailureAndConsole([] { Path::Has(L"C:\\a:b", false); });
    // The console gets exactly the failure text followed by one newline.
    EXPECT_EQ(console, failure + L"\n");

    // The real console may not take the Russian text; the host's own output
    // must still get through afterwards.
    EXPECT_THROW(Path::Has(L"C:\\a:b", false), std::wstring);
    // Has writes to std::wcout when it rejects a path; the stream must stay good afterwards for
    // the host's output.
    EXPECT_TRUE(std::wcout.good());
}

}  // namespace
