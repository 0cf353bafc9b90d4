// The string exports of the real Varrowin.dll: the exact bytes that each write
// stores, the windows that each read sees with and without a held view, the
// ANSI conversions under code page 1251, and the refusals of sizes beyond 32
// bits and of negative counts.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AreaBytes.h"
#include "ChildProcess.h"
#include "MessageBoxCapture.h"
#include "ScopeMutexes.h"
#include "Utils.Error.h"
#include "VarrowinDll.h"

namespace {

// Drives the string exports of Varrowin.dll through function types looked up by VARROWIN, and
// checks their effects through AreaView, a separate mapping of the same terminal section, so
// stored bytes can be compared with what reads return. AreaView only opens a section that already
// exists, so each test first makes its area with MakeTerminalArea or a write, then maps it and
// asserts Valid(). MessageBoxCapture collects the boxes the library shows: passing calls expect
// none, and failure tests expect one box per refused call with known parts. The last tests race a
// writer thread against reads, and start a child process that reads a global area by name.
template <class Char, class Text>
using WriteFunction = int(int, const Char*, int, const Char*, int, const Text*);
template <class Char, class Result>
using ReadFunction = Result*(int, const Char*, int, const Char*, int, int);
// By the kind of prefix and name (suffix) and of the text taken or returned.
using WriteNarrowTextA = WriteFunction<char, char>;
using WriteWideTextW = WriteFunction<wchar_t, wchar_t>;
using WriteNarrowTextW = WriteFunction<wchar_t, char>;
using WriteWideTextA = WriteFunction<char, wchar_t>;
using ReadNarrowA = ReadFunction<char, char>;
using ReadWideW = ReadFunction<wchar_t, wchar_t>;
using ReadWideA = ReadFunction<char, wchar_t>;
using ReadNarrowW = ReadFunction<wchar_t, char>;
using OpenProjectionFunction = unsigned __int64(int, const wchar_t*, int, const wchar_t*);

// First argument of every export. Terminal is the scope used by AreaView's kernel name and by
// every test except the cross-process pair at the end, which uses Global.
constexpr int Terminal = 1;
constexpr int Global = 0;

// Copies each char into one wchar_t, which gives the right UTF-16 only for ASCII; the window texts
// passed here are letters, blanks, tabs, CR and LF.
std::wstring Widened(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

// The bytes of a text as the area holds them: its characters as they lie in
// memory (UTF-16 units low byte first).
template <class C>
std::string BytesOf(const std::basic_string<C>& text)
{
    // size() counts characters, so a wide text of n units gives 2n bytes. A zero is included only
    // when the text holds one, as the L"...\0" literals built with an explicit length do.
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(C));
}

// Reads or writes the bytes of a terminal area through a view of its own, so
// the library's views and locks are not involved.
class AreaView {
public:
    // Opens the section by the kernel name the test support derives for a terminal area with an
    // empty prefix; when no such section exists, section_ stays null, view_ is never mapped and
    // Valid() is false.
    explicit AreaView(const std::wstring& name)
        : section_(OpenFileMappingW(FILE_MAP_WRITE | FILE_MAP_READ, FALSE,
                                    TestSupport::AreaKernelName(Terminal, L"", name).c_str()))
    {
        if (section_ != nullptr)
            view_ = static_cast<char*>(MapViewOfFile(section_, FILE_MAP_WRITE | FILE_MAP_READ, 0, 0, 256));
    }
    // Each of the view and the handle is released only if it was obtained, and the view is
    // unmapped before the section handle is closed.
    ~AreaView()
    {
        if (view_ != nullptr)
            UnmapViewOfFile(view_);
        if (section_ != nullptr)
            CloseHandle(section_);
    }
    // Copying is deleted because two copies would unmap the same view and close the same handle
    // twice.
    AreaView(const AreaView&) = delete;
    AreaView& operator=(const AreaView&) = delete;

    bool Valid() const { return view_ != nullptr; }
    // None of these check bounds or Valid(); Write copies exactly bytes.size() bytes and adds no
    // terminator of its own.
    std::string Read(const size_t offset, const size_t count) const { return std::string(view_ + offset, count); }
    void Write(const size_t offset, const std::string& bytes) { bytes.copy(view_ + offset, bytes.size()); }
    void Fill(const size_t offset, const size_t count, const char byte) { std::fill_n(view_ + offset, count, byte); }

private:
    HANDLE section_ = nullptr;
    char* view_ = nullptr;
};

// Makes a terminal area of one page by name (an empty wide text near its end).
void MakeTerminalArea(const std::wstring& name)
{
    // Writes only a two-byte zero at 250..251, which fits in one page and creates the area as a
    // side effect. ASSERT_EQ in a void helper returns only from the helper, so a caller goes on
    // after a failure; its own Valid() assertion then stops it.
    ASSERT_EQ(VARROWIN(MemoryWriteStringW, WriteWideTextW)(Terminal, L"", -1, name.c_str(), 250,
                                                                             L""),
              1);
}

using TestSupport::ExportBoxText;

// ------------------------------------------------------------------ writes

// Every write, one row per export and text: the bytes stored at offset 3 over
// a background of 0x55, which must survive right behind the one zero.
TEST(StringWrites, StoreTheCharactersAndOneZeroInTheirKind)
{
    const std::wstring area = L"StringsLayouts";
    MakeTerminalArea(area);
    AreaView bytes(area);
    ASSERT_TRUE(bytes.Valid());

    using Write = std::function<int(const std::wstring& name)>;
    // Each factory captures the text pointer by value and returns a call that takes the area name.
    // The A variants narrow the name by truncating each wchar_t, which keeps the ASCII names used
    // here intact.
    const auto writeA = [](const char* text) -> Write {
        return [=](const std::wstring& name) {
            return VARROWIN(MemoryWriteStringA, WriteNarrowTextA)(
                Terminal, "", -1, std::string(name.begin(), name.end()).c_str(), 3, text);
        };
    };
    const auto writeW = [](const wchar_t* text) -> Write {
        return [=](const std::wstring& name) {
            return VARROWIN(MemoryWriteStringW, WriteWideTextW)(Terminal, L"", -1, name.c_str(),
                                                                                  3, text);
        };
    };
    const auto ansiToUnicodeA = [](const char* text) -> Write {
        return [=](const std::wstring& name) {
            return VARROWIN(MemoryWriteStringAnsiToUnicodeA, WriteNarrowTextA)(
                Terminal, "", -1, std::string(name.begin(), name.end()).c_str(), 3, text);
        };
    };
    const auto ansiToUnicodeW = [](const char* text) -> Write {
        return [=](const std::wstring& name) {
            return VARROWIN(MemoryWriteStringAnsiToUnicodeW, WriteNarrowTextW)(Terminal, L"", -1,
                                                                                            name.c_str(), 3, text);
        };
    };
    const auto unicodeToAnsiA = [](const wchar_t* text) -> Write {
        return [=](const std::wstring& name) {
            return VARROWIN(MemoryWriteStringUnicodeToAnsiA, WriteWideTextA)(
                Terminal, "", -1, std::string(name.begin(), name.end()).c_str(), 3, text);
        };
    };
    const auto unicodeToAnsiW = [](const wchar_t* text) -> Write {
        return [=](const std::wstring& name) {
            return VARROWIN(MemoryWriteStringUnicodeToAnsiW, WriteWideTextW)(
                Terminal, L"", -1, name.c_str(), 3, text);
        };
    };

    // Narrow results end in one zero byte and wide results in two; an empty or null text stores
    // only that zero.
    const std::string narrowAbc("abc\0", 4);
    // Each UTF-16 unit low byte first, followed by the two-byte zero: 8 bytes for three letters.
    const std::string wideAbc("a\0b\0c\0\0\0", 8);
    const std::string oneZero(1, '\0');
    const std::string twoZeros(2, '\0');
    // "Привет" in code page 1251 and in UTF-16; U+4E2D is not in code page 1251.
    const std::string cyrillic1251("\xCF\xF0\xE8\xE2\xE5\xF2\0", 7);
    // The explicit length of 7 keeps the wide zero, so this expectation is 14 bytes.
    const std::string cyrillicUtf16 = BytesOf(std::wstring(L"Привет", 7));
    // Each row pairs a label, a call bound to its text and the exact bytes expected from offset 3.
    // The surrogate row shows that W stores units without checking them, and the last row shows a
    // character outside code page 1251 stored as a question mark.
    const struct {
        const char* label;
        Write write;
        std::string stored;
    } cases[] = {
        {"A abc", writeA("abc"), narrowAbc},
        {"A empty", writeA(""), oneZero},
        {"A null", writeA(nullptr), oneZero},
        {"A 1251 bytes unchanged", writeA("Привет"), cyrillic1251},
        {"W abc", writeW(L"abc"), wideAbc},
        {"W empty", writeW(L""), twoZeros},
        {"W null", writeW(nullptr), twoZeros},
        {"W unpaired surrogate unchanged", writeW(L"\xD800x"), std::string("\x00\xD8x\0\0\0", 6)},
        {"AnsiToUnicodeA abc", ansiToUnicodeA("abc"), wideAbc},
        {"AnsiToUnicodeW abc", ansiToUnicodeW("abc"), wideAbc},
        {"AnsiToUnicodeA empty", ansiToUnicodeA(""), twoZeros},
        {"AnsiToUnicodeW null", ansiToUnicodeW(nullptr), twoZeros},
        {"AnsiToUnicodeA Cyrillic", ansiToUnicodeA("Привет"), cyrillicUtf16},
        {"AnsiToUnicodeW Cyrillic", ansiToUnicodeW("Привет"), cyrillicUtf16},
        {"UnicodeToAnsiA abc", unicodeToAnsiA(L"abc"), narrowAbc},
        {"UnicodeToAnsiW abc", unicodeToAnsiW(L"abc"), narrowAbc},
        {"UnicodeToAnsiA empty", unicodeToAnsiA(L""), oneZero},
        {"UnicodeToAnsiW null", unicodeToAnsiW(nullptr), oneZero},
        {"UnicodeToAnsiA Cyrillic", unicodeToAnsiA(L"Привет"), cyrillic1251},
        {"UnicodeToAnsiW Cyrillic", unicodeToAnsiW(L"Привет"), cyrillic1251},
        {"UnicodeToAnsiW lacking character", unicodeToAnsiW(L"a\u4E2Db"), std::string("a?b\0", 4)},
    };
    // One capture spans the whole loop, so a box shown by any row fails the final check.
    TestSupport::MessageBoxCapture boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Refilling with 0x55 before each row hides what the previous row left, so any byte
        // written past the zero would show up as a mismatch.
        bytes.Fill(0, 32, 0x55);
        EXPECT_EQ(c.write(area), 1);
        // For "A abc", stored is 4 bytes, so the expectation is 3 bytes of 0x55, the 4 stored
        // bytes and 25 more of 0x55, 32 in all. The longest stored value, 14 bytes, still leaves
        // 15 trailing.
        EXPECT_EQ(bytes.Read(0, 32), std::string(3, 0x55) + c.stored + std::string(29 - c.stored.size(), 0x55));
    }
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST(StringWrites, AShorterTextLeavesTheRestOfTheLongerBehindItsZero)
{
    const std::wstring area = L"StringsShorterOverLonger";
    const auto writeA = VARROWIN(MemoryWriteStringA, WriteNarrowTextA);
    const auto writeW = VARROWIN(MemoryWriteStringW, WriteWideTextW);
    // No MakeTerminalArea here: the first write creates the area. The narrow literal and the wide
    // string name the same area, and the narrow texts (5..11) and wide texts (20..33) do not
    // overlap.
    ASSERT_EQ(writeA(Terminal, "", -1, "StringsShorterOverLonger", 5, "abcdef"), 1);
    ASSERT_EQ(writeA(Terminal, "", -1, "StringsShorterOverLonger", 5, "xy"), 1);
    ASSERT_EQ(writeW(Terminal, L"", -1, area.c_str(), 20, L"abcdef"), 1);
    ASSERT_EQ(writeW(Terminal, L"", -1, area.c_str(), 20, L"xy"), 1);

    AreaView bytes(area);
    ASSERT_TRUE(bytes.Valid());
    // "abcdef" at 5 puts its zero at 11, and "xy" then writes x, y and a zero at 5..7. The bytes
    // 8..11 keep "def" and the old zero.
    EXPECT_EQ(bytes.Read(5, 7), std::string("xy\0def\0", 7));
    EXPECT_EQ(bytes.Read(20, 14), BytesOf(std::wstring(L"xy\0def\0", 7)));
    // Count 10 reaches past the new zero, but the read stops there and returns only "xy".
    EXPECT_STREQ(VARROWIN(MemoryReadStringA, ReadNarrowA)(Terminal, "", -1,
                                                                          "StringsShorterOverLonger", 5, 10),
                 "xy");
    EXPECT_STREQ(VARROWIN(MemoryReadStringW, ReadWideW)(Terminal, L"", -1, area.c_str(), 20,
                                                                                10),
                 L"xy");
}

// Every export asks the registry for offset plus every byte it touches (two
// per wchar_t, the zero included): near the end of a one-page area, one byte
// more than the page holds enlarges the area, a touch that fits leaves it.
TEST(StringSizes, EachExportAsksForExactlyTheBytesItTouches)
{
    using Call = std::function<bool(const std::wstring& name)>;
    constexpr int nearEnd = 4090;  // 6 bytes before the end of the first page
    const auto narrow = [](const std::wstring& name) { return std::string(name.begin(), name.end()); };
    // The number ending each name is the bytes touched from 4090. "abcde" plus its zero is 6, and
    // 4090 + 6 = 4096 fits; "abcdef" needs 4097 and the area grows. Wide "ab" with its zero is 6
    // bytes and "abc" is 8. The read rows show that a read asks for count stored characters with
    // no zero: narrow count 6 fits, while wide count 4 (8 bytes) does not.
    const struct {
        const wchar_t* name;
        Call call;
        int size;
    } cases[] = {
        {L"StringsSizeA6", [&](auto& n) { return VARROWIN(MemoryWriteStringA, WriteNarrowTextA)(
                                              Terminal, "", -1, narrow(n).c_str(), nearEnd, "abcde") == 1; }, 4096},
        {L"StringsSizeA7", [&](auto& n) { return VARROWIN(MemoryWriteStringA, WriteNarrowTextA)(
                                              Terminal, "", -1, narrow(n).c_str(), nearEnd, "abcdef") == 1; }, 8192},
        {L"StringsSizeW6", [&](auto& n) { return VARROWIN(MemoryWriteStringW, WriteWideTextW)(
                                              Terminal, L"", -1, n.c_str(), nearEnd, L"ab") == 1; }, 4096},
        {L"StringsSizeW8", [&](auto& n) { return VARROWIN(MemoryWriteStringW, WriteWideTextW)(
                                              Terminal, L"", -1, n.c_str(), nearEnd, L"abc") == 1; }, 8192},
        {L"StringsSizeAnsiToUnicode8", [&](auto& n) { return VARROWIN(MemoryWriteStringAnsiToUnicodeA,
                                                                      WriteNarrowTextA)(
                                              Terminal, "", -1, narrow(n).c_str(), nearEnd, "abc") == 1; }, 8192},
        {L"StringsSizeUnicodeToAnsi7", [&](auto& n) { return VARROWIN(MemoryWriteStringUnicodeToAnsiW,
                                                                      WriteWideTextW)(
                                              Terminal, L"", -1, n.c_str(), nearEnd, L"abcdef") == 1; }, 8192},
        {L"StringsSizeReadA6", [&](auto& n) { return VARROWIN(MemoryReadStringA, ReadNarrowA)(
                                                  Terminal, "", -1, narrow(n).c_str(), nearEnd, 6) != nullptr; }, 4096},
        {L"StringsSizeReadA7", [&](auto& n) { return VARROWIN(MemoryReadStringAnsiToUnicodeW, ReadWideW)(
                                                  Terminal, L"", -1, n.c_str(), nearEnd, 7) != nullptr; }, 8192},
        {L"StringsSizeReadW6", [&](auto& n) { return VARROWIN(MemoryReadStringW, ReadWideW)(
                                                  Terminal, L"", -1, n.c_str(), nearEnd, 3) != nullptr; }, 4096},
        {L"StringsSizeReadW8", [&](auto& n) { return VARROWIN(MemoryReadStringUnicodeToAnsiA, ReadNarrowA)(
                                                  Terminal, "", -1, narrow(n).c_str(), nearEnd, 4) != nullptr; }, 8192},
    };
    using SizeFunction = int(int, const wchar_t*, int, const wchar_t*);
    // Each row makes its own fresh one-page area first, so the size check sees only that row's
    // request.
    TestSupport::MessageBoxCapture boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.name));
        MakeTerminalArea(c.name);
        EXPECT_TRUE(c.call(c.name));
        // MemorySizeW reports the area's size; requests of 4097 or 4098 bytes both give 8192 here.
        EXPECT_EQ(VARROWIN(MemorySizeW, SizeFunction)(Terminal, L"", -1, c.name), c.size);
    }
    EXPECT_TRUE(boxes.Calls().empty());
}

// ------------------------------------------------------------------ reads

// One window: what lies at the offset and what the host sees of count
// characters without a held view and through one.
struct Window {
    // Shown through SCOPED_TRACE when a row fails.
    const char* label;
    std::string stored;  // ASCII, widened to UTF-16 for the wchar_t kind
    // Characters of the stored kind: bytes for the narrow read, UTF-16 units for the wide one.
    int count;
    // Expected result when no view is held; the read then drops blanks that have nothing but
    // blanks and zeros after them in the window.
    std::string plain;
    // Expected result through a held view: the window cut only at its first zero.
    std::string viewed;
};

// Text after an inner zero keeps the blanks before it even without a view ("blanks followed by
// text"). Trailing blanks followed only by zeros are dropped ("trailing blanks", "nothing but
// blanks"). Count 0 gives an empty text rather than null.
const Window kWindows[] = {
    {"count cuts the text", std::string("abcdef\0", 7), 3, "abc", "abc"},
    {"no zero in the window", "abcdefghijk", 10, "abcdefghij", "abcdefghij"},
    {"trailing blanks", std::string("ab\t\r\n \0", 7), 10, "ab", "ab\t\r\n "},
    {"blanks followed by text", std::string("ab  \0cd\0", 8), 10, "ab  ", "ab  "},
    {"an inner zero ends the text", std::string("ab\0cd", 5), 5, "ab", "ab"},
    {"nothing but blanks", std::string(" \t\0", 3), 5, "", " \t"},
    {"count 0", "abc", 0, "", ""},
};

// Runs every window through MemoryReadStringA (char stored at offset 7) and
// MemoryReadStringW (wchar_t stored at the odd offset 3) of one terminal area.
void CheckWindows(const std::wstring& area, const bool viewHeld)
{
    AreaView bytes(area);
    ASSERT_TRUE(bytes.Valid());
    const auto readA = VARROWIN(MemoryReadStringA, ReadNarrowA);
    const auto readW = VARROWIN(MemoryReadStringW, ReadWideW);
    const std::string narrowName(area.begin(), area.end());
    TestSupport::MessageBoxCapture boxes;
    for (const Window& w : kWindows) {
        SCOPED_TRACE(w.label);
        // The same rows are checked in both modes; only the expected column changes.
        const std::string& expected = viewHeld ? w.viewed : w.plain;

        // Zeroing 64 bytes clears the previous row, so every window is followed by zeros. The
        // largest window, 10 wide units from 3, ends at byte 23.
        bytes.Fill(0, 64, 0);
        bytes.Write(7, w.stored);
        const char* narrow = readA(Terminal, "", -1, narrowName.c_str(), 7, w.count);
        ASSERT_NE(narrow, nullptr);
        EXPECT_EQ(std::string(narrow), expected);

        bytes.Fill(0, 64, 0);
        // Offset 3 leaves the UTF-16 units unaligned, and the expected text is still the same as
        // for the narrow read.
        bytes.Write(3, BytesOf(Widened(w.stored)));
        const wchar_t* wide = readW(Terminal, L"", -1, area.c_str(), 3, w.count);
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(std::wstring(wide), Widened(expected));
    }
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST(StringReads, WindowsWithoutAView)
{
    MakeTerminalArea(L"StringsWindowsPlain");
    CheckWindows(L"StringsWindowsPlain", false);
}

TEST(StringReads, WindowsThroughAHeldView)
{
    MakeTerminalArea(L"StringsWindowsViewed");
    const auto openProjection = VARROWIN(MemoryOpenProjectionW, OpenProjectionFunction);
    // A nonzero result means the view was opened. It is not closed here, so it is still held while
    // CheckWindows runs.
    ASSERT_NE(openProjection(Terminal, L"", -1, L"StringsWindowsViewed"), 0u);
    CheckWindows(L"StringsWindowsViewed", true);
}

TEST(StringReads, ConvertUnderCodePage1251UpToTheFirstZero)
{
    const std::wstring area = L"StringsReadConversions";
    MakeTerminalArea(area);
    AreaView bytes(area);
    ASSERT_TRUE(bytes.Valid());
    const std::string narrowName(area.begin(), area.end());

    // "Привет", a zero and more text, in code page 1251 at 0.
    bytes.Write(0, std::string("\xCF\xF0\xE8\xE2\xE5\xF2\0zz", 9));
    // "Привет" and U+4E2D, which code page 1251 lacks, in UTF-16 at 33.
    bytes.Write(33, BytesOf(std::wstring(L"Привет\u4E2D\0zz", 10)));

    TestSupport::MessageBoxCapture boxes;
    // The narrow text at 0 has its zero at byte 6, so a count of 9 never reaches "zz". The wide
    // text at 33 takes 10 units, its zero is the eighth unit, and U+4E2D comes back as a question
    // mark.
    EXPECT_STREQ(VARROWIN(MemoryReadStringAnsiToUnicodeA, ReadWideA)(
                     Terminal, "", -1, narrowName.c_str(), 0, 9),
                 L"Привет");
    EXPECT_STREQ(VARROWIN(MemoryReadStringAnsiToUnicodeW, ReadWideW)(
                     Terminal, L"", -1, area.c_str(), 0, 9),
                 L"Привет");
    EXPECT_STREQ(VARROWIN(MemoryReadStringUnicodeToAnsiA, ReadNarrowA)(
                     Terminal, "", -1, narrowName.c_str(), 33, 10),
                 "Привет?");
    EXPECT_STREQ(VARROWIN(MemoryReadStringUnicodeToAnsiW, ReadNarrowW)(
                     Terminal, L"", -1, area.c_str(), 33, 10),
                 "Привет?");
    // The count counts stored characters, not converted ones.
    EXPECT_STREQ(VARROWIN(MemoryReadStringAnsiToUnicodeW, ReadWideW)(
                     Terminal, L"", -1, area.c_str(), 0, 2),
                 L"Пр");
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST(StringReads, AMissingNameGivesAnEmptyTextAndKeepsTheNewArea)
{
    TestSupport::MessageBoxCapture boxes;
    // Neither name was ever written. The reads still return an empty text rather than null and
    // show no box, and the areas they made stay behind.
    const char* narrow = VARROWIN(MemoryReadStringA, ReadNarrowA)(Terminal, "", -1,
                                                                                  "StringsNeverWrittenA", 0, 8);
    const wchar_t* wide = VARROWIN(MemoryReadStringW, ReadWideW)(Terminal, L"", -1,
                                                                                      L"StringsNeverWrittenW", 0, 8);
    ASSERT_NE(narrow, nullptr);
    ASSERT_NE(wide, nullptr);
    EXPECT_STREQ(narrow, "");
    EXPECT_STREQ(wide, L"");
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_TRUE(TestSupport::AreaExists(Terminal, L"", L"StringsNeverWrittenA"));
    EXPECT_TRUE(TestSupport::AreaExists(Terminal, L"", L"StringsNeverWrittenW"));
}

// Each width has its own result buffer: a wide result leaves the narrow one alone.
TEST(StringReads, ResultsOfTheOtherWidthLeaveAReturnedTextAlone)
{
    const auto writeA = VARROWIN(MemoryWriteStringA, WriteNarrowTextA);
    const auto readA = VARROWIN(MemoryReadStringA, ReadNarrowA);
    const auto readToUnicode = VARROWIN(MemoryReadStringAnsiToUnicodeA, ReadWideA);
    ASSERT_EQ(writeA(Terminal, "", -1, "StringsTwoWidths", 0, "first"), 1);
    // first points into the narrow result buffer. It must still read "first" after a wide read of
    // a longer text, which it could not if the two widths shared storage.
    const char* first = readA(Terminal, "", -1, "StringsTwoWidths", 0, 16);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(writeA(Terminal, "", -1, "StringsTwoWidths", 0, "second and longer"), 1);
    EXPECT_STREQ(readToUnicode(Terminal, "", -1, "StringsTwoWidths", 0, 32), L"second and longer");
    EXPECT_STREQ(first, "first");
}

// ------------------------------------------------------------------ failures

// A size that would pass 2^32 - 1, and a negative count, are refused with
// the box and the failure value before any area is made.
TEST(StringFailures, OversizedAccessesAndNegativeCountsAreRefusedBeforeAnyArea)
{
    // Parts of the expected boxes. The three size rows share the RequestedSize signature and
    // message, while the negative-count rows name the export itself as the inner function, since
    // the count is refused there.
    const std::string requestedSize = "unsigned long __cdecl Varrowin::RequestedSize(const int,const unsigned __int64)";
    const std::wstring tooLarge = L"Размер области памяти превышает 4 Гбайт.";
    const std::string writeA = "int __cdecl MemoryWriteStringA(const int,const char *,const int,const char *,"
                               "const int,const char *)";
    const std::string writeW = "int __cdecl MemoryWriteStringW(const int,const wchar_t *,const int,"
                               "const wchar_t *,const int,const wchar_t *)";
    const std::string readW = "wchar_t *__cdecl MemoryReadStringW(const int,const wchar_t *,const int,"
                              "const wchar_t *,const int,const int)";
    const std::string readA = "char *__cdecl MemoryReadStringA(const int,const char *,const int,const char *,"
                              "const int,const int)";
    const std::string readUnicodeToAnsiW = "char *__cdecl MemoryReadStringUnicodeToAnsiW(const int,const wchar_t *,"
                                           "const int,const wchar_t *,const int,const int)";

    const struct {
        const wchar_t* name;
        std::function<bool()> failsWithItsValue;
        std::string signature;
        long line;
        std::string innerSignature;
        std::wstring message;
    } cases[] = {
        {L"StringsOffsetMinusOne",  // 2^32 - 1 + 4 bytes
         [] {
             return VARROWIN(MemoryWriteStringA, WriteNarrowTextA)(Terminal, "", -1,
                                                                              "StringsOffsetMinusOne", -1, "abc") == 0;
         },
         writeA, 1606, requestedSize, tooLarge},
        {L"StringsOffsetMinusEight",  // 2^32 - 8 + 8 bytes: one past the largest size
         [] {
             return VARROWIN(MemoryWriteStringW, WriteWideTextW)(
                        Terminal, L"", -1, L"StringsOffsetMinusEight", -8, L"abc") == 0;
         },
         writeW, 1631, requestedSize, tooLarge},
        {L"StringsWideCountWraps",  // 3 + 2 x (2^31 - 1) bytes
         [] {
             return VARROWIN(MemoryReadStringW, ReadWideW)(
                        Terminal, L"", -1, L"StringsWideCountWraps", 3, 0x7FFFFFFF) == nullptr;
         },
         readW, 2291, requestedSize, tooLarge},
        {L"StringsNegativeCountA",
         [] {
             return VARROWIN(MemoryReadStringA, ReadNarrowA)(Terminal, "", -1,
                                                                            "StringsNegativeCountA", 0, -1) == nullptr;
         },
         readA, 2267, readA, L"Количество символов меньше нуля."},
        {L"StringsNegativeCountW",
         [] {
             return VARROWIN(MemoryReadStringUnicodeToAnsiW, ReadNarrowW)(
                        Terminal, L"", -1, L"StringsNegativeCountW", 8, -2) == nullptr;
         },
         readUnicodeToAnsiW, 2391, readUnicodeToAnsiW, L"Количество символов меньше нуля."},
    };
    // Each row gets its own capture, so exactly one box per refused call is counted. ExportBoxText
    // builds the expected text from the parts and is also handed the captured text.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        TestSupport::MessageBoxCapture boxes;
        EXPECT_TRUE(c.failsWithItsValue());
        const auto calls = boxes.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].style, 0x50010u);
        EXPECT_EQ(calls[0].text, ExportBoxText(c.signature, c.line, c.innerSignature, c.message, calls[0].text));
        // The refusal comes before any area is made, so the row's name must not exist afterwards.
        EXPECT_FALSE(TestSupport::AreaExists(Terminal, L"", c.name));
    }
}

// A slot bound by index to a kernel object smaller than the access: the
// access fails while the scope's RW_ is held, and nothing stays owned.
TEST(StringFailures, AFailedAccessLeavesNoMutexOwned)
{
    // Creates StringsSmallArea with one byte at 0. The calls below pass 7 as the third argument
    // and offset 5000, past that first page.
    ASSERT_EQ(VARROWIN(MemoryWriteStringA, WriteNarrowTextA)(Terminal, "", -1, "StringsSmallArea", 0, "x"),
              1);
    const auto writeA = VARROWIN(MemoryWriteStringA, WriteNarrowTextA);
    const auto readToUnicodeA = VARROWIN(MemoryReadStringAnsiToUnicodeA, ReadWideA);
    TestSupport::MessageBoxCapture boxes;
    // After each failed access, another thread must be able to take the terminal scope; it could
    // not if the failure path had left the mutex owned.
    EXPECT_EQ(writeA(Terminal, "", 7, "StringsSmallArea", 5000, "abc"), 0);
    EXPECT_TRUE(TestSupport::AnotherThreadTakesScope(Terminal));
    EXPECT_EQ(readToUnicodeA(Terminal, "", 7, "StringsSmallArea", 5000, 4), nullptr);
    EXPECT_TRUE(TestSupport::AnotherThreadTakesScope(Terminal));

    const auto calls = boxes.Calls();
    // Both boxes must carry the offset-past-the-end text. The prefixes tie each box to its export,
    // and the second also to a source position.
    ASSERT_NO_FATAL_FAILURE(TestSupport::ExpectBoxesHolding(calls, 2u, TestSupport::OffsetPastTheEndText));
    EXPECT_EQ(calls[0].text.rfind(L"Ошибка в функции \"int __cdecl MemoryWriteStringA(", 0), 0u);
    EXPECT_EQ(calls[1].text.rfind(L"Ошибка в функции \"wchar_t *__cdecl MemoryReadStringAnsiToUnicodeA(", 0), 0u);
    EXPECT_NE(calls[1].text.find(L"File: \"Varrowin\"\r\nLine: 2316\r\n"), std::wstring::npos);
}

// ------------------------------------------------------------------ threads and processes

// Writers replace a whole text under RW_: a reader sees one text or the
// other, never a mix.
TEST(StringConcurrency, AReadNeverSeesAHalfWrittenText)
{
    const std::wstring name = L"StringsWholeTexts";
    // Equal lengths of a single letter each, so any torn write shows up as a text that is neither.
    const std::wstring as(200, L'a');
    const std::wstring bs(200, L'b');
    const auto writeW = VARROWIN(MemoryWriteStringW, WriteWideTextW);
    const auto readW = VARROWIN(MemoryReadStringW, ReadWideW);
    ASSERT_EQ(writeW(Terminal, L"", -1, name.c_str(), 0, as.c_str()), 1);

    // Alternates bs and as 300 times. Only the reads are checked, not the writes' return values.
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i)
            writeW(Terminal, L"", -1, name.c_str(), 0, (i % 2 ? as : bs).c_str());
    });
    int mixed = 0;
    for (int i = 0; i < 300; ++i) {
        // Count 200 covers the whole text. A null result also counts as mixed.
        const wchar_t* text = readW(Terminal, L"", -1, name.c_str(), 0, 200);
        if (text == nullptr || (std::wstring(text) != as && std::wstring(text) != bs))
            ++mixed;
    }
    writer.join();
    EXPECT_EQ(mixed, 0);
}

TEST_CHILD(ReadGlobalText)
{
    // Runs in the child process: reads the global area at offset 4 and converts its code page 1251
    // text to UTF-16.
    const wchar_t* text = VARROWIN(MemoryReadStringAnsiToUnicodeA, ReadWideA)(
        Global, "Strings", -1, "StringsCrossProcess", 4, 64);
    // Exits with 0 only when the child got exactly one argument and it equals the text read.
    return text != nullptr && arguments.size() == 1 && arguments[0] == text ? 0 : 1;
}

TEST(StringConcurrency, AnotherProcessReadsAGlobalTextByName)
{
    // The process id makes the text differ from run to run. The Cyrillic part checks the round
    // trip: stored as code page 1251, read back as UTF-16 by the child.
    const std::wstring text = L"Привет from " + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(VARROWIN(MemoryWriteStringUnicodeToAnsiW, WriteWideTextW)(
                  Global, L"Strings", -1, L"StringsCrossProcess", 4, text.c_str()),
              1);
    // Starts the child test by name with the text as its only argument; exit code 0 means the
    // child read the same text.
    EXPECT_EQ(TestSupport::RunChild(L"ReadGlobalText", {text}), 0);
}

}  // namespace
