// The slot counts and the life of an area through the real Varrowin.dll:
// MemoryInit, MemorySet, MemoryCreate, MemoryOpen, MemoryClear, MemoryResize
// and MemorySize.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <string>

#include "Varrowin.Lifecycle.Fixture.h"

namespace Lifecycle {
namespace {

// ---------------------------------------------------------------- failing calls

// Both twins of each export, called with its size or value arguments fixed.
#define LIFECYCLE_ROWS(Suffix, C, Str)                                                                             \
    ExportRow{"Create" #Suffix,                                                                                    \
              "void *__cdecl MemoryCreate" #Suffix "(const int," Str ",void *const ,const int," Str ",const int)", \
              SlotSetUpSignature, InitFileSignature, true,                                                         \
              [](int scope, const std::wstring& prefix, int index, const std::wstring& name) {                     \
                  return AsNumber(VARROWIN(MemoryCreate##Suffix, CreateFn<C>)(                                     \
                      scope, Text<C>(prefix).c_str(), nullptr, index, Text<C>(name).c_str(), 4096));               \
              }},                                                                                                  \
        ExportRow{"Open" #Suffix, "void *__cdecl MemoryOpen" #Suffix "(const int," Str ",const int," Str ")",      \
                  PointerByIndexSignature, SearchByNameSignature, false,                                           \
                  [](int scope, const std::wstring& prefix, int index, const std::wstring& name) {                 \
                      return AsNumber(VARROWIN(MemoryOpen##Suffix, HandleByNameFn<C>)(                          \
                          scope, Text<C>(prefix).c_str(), index, Text<C>(name).c_str()));                          \
                  }},                                                                                              \
        ExportRow{"Clear" #Suffix, "int __cdecl MemoryClear" #Suffix "(const int," Str ",const int," Str ")",      \
                  PointerByIndexSignature, SearchByNameSignature, false,                                           \
                  [](int scope, const std::wstring& prefix, int index, const std::wstring& name) {                 \
                      return AsNumber(VARROWIN(MemoryClear##Suffix, IntByNameFn<C>)(                           \
                          scope, Text<C>(prefix).c_str(), index, Text<C>(name).c_str()));                          \
                  }},                                                                                              \
        ExportRow{"Resize" #Suffix,                                                                                \
                  "int __cdecl MemoryResize" #Suffix "(const int," Str ",const int," Str ",const int)",            \
                  PointerByIndexSignature, SearchByNameSignature, false,                                           \
                  [](int scope, const std::wstring& prefix, int index, const std::wstring& name) {                 \
                      return AsNumber(VARROWIN(MemoryResize##Suffix, ResizeFn<C>)(                                 \
                          scope, Text<C>(prefix).c_str(), index, Text<C>(name).c_str(), 8192));                    \
                  }},                                                                                              \
        ExportRow{"Size" #Suffix, "int __cdecl MemorySize" #Suffix "(const int," Str ",const int," Str ")",        \
                  PointerByIndexSignature, SearchByNameSignature, false,                                           \
                  [](int scope, const std::wstring& prefix, int index, const std::wstring& name) {                 \
                      return AsNumber(VARROWIN(MemorySize##Suffix, IntByNameFn<C>)(                            \
                          scope, Text<C>(prefix).c_str(), index, Text<C>(name).c_str()));                          \
                  }},                                                                                              \
        ExportRow{"Set" #Suffix,                                                                                   \
                  "int __cdecl MemorySet" #Suffix "(const int," Str ",const int," Str                              \
                  ",const int,const int,const int)",                                                               \
                  SlotSetUpSignature, InitSignature, true,                                                         \
                  [](int scope, const std::wstring& prefix, int index, const std::wstring& name) {                 \
                      return AsNumber(VARROWIN(MemorySet##Suffix, SetFn<C>)(                                       \
                          scope, Text<C>(prefix).c_str(), index, Text<C>(name).c_str(), 0, 1, 1));                 \
                  }}

using LifecycleFailures = FailingCalls;

// Each parameter is one export twin called through its row's lambda, with its sizes or values
// fixed: 4096 bytes for Create, 8192 for Resize, and offset 0, value 1, count 1 for Set.
// CheckFailingCalls gets the row and the fixture's prefix; per the test's name, it checks the
// failure value, the box and free mutexes.
TEST_P(LifecycleFailures, GiveTheFailureValueTheirBoxAndFreeMutexes)
{
    CheckFailingCalls(GetParam(), prefix);
}

// The two macro expansions give twelve rows, six W twins and then six A twins. C is the character
// type that Text<C> converts the wide arguments to. Str is the pointer type as spelled in each
// expected signature. PrintRow names each instance.
INSTANTIATE_TEST_SUITE_P(Exports, LifecycleFailures,
                         testing::Values(LIFECYCLE_ROWS(W, wchar_t, "const wchar_t *"),
                                         LIFECYCLE_ROWS(A, char, "const char *")),
                         PrintRow);

// ---------------------------------------------------------------- the calls that work

class LifecycleTest : public AreaTest {
protected:
    // The file argument is always nullptr here, and the default index -1 makes the name pick the
    // slot. The test that passes a file of its own calls the export directly instead.
    void* Create(int scope, const std::wstring& name, int size, int index = -1)
    {
        return VARROWIN(MemoryCreateW, CreateFn<wchar_t>)(scope, prefix.c_str(), nullptr, index, name.c_str(), size);
    }
    // The index is always -1, so the area is found by name only.
    void* Open(int scope, const std::wstring& name)
    {
        return VARROWIN(MemoryOpenW, HandleByNameFn<wchar_t>)(scope, prefix.c_str(), -1, name.c_str());
    }
    // With the default index -1 the slot is found by name. A caller that passes an index reads
    // that slot, even when its area is bound to another slot's section.
    int Size(int scope, const std::wstring& name, int index = -1)
    {
        return VARROWIN(MemorySizeW, IntByNameFn<wchar_t>)(scope, prefix.c_str(), index, name.c_str());
    }
    // The area is found by name, and the export answers 1 when the fill succeeded. In these tests
    // Set also makes an area that does not exist yet.
    int Set(int scope, const std::wstring& name, int offset, int value, int count)
    {
        return VARROWIN(MemorySetW, SetFn<wchar_t>)(scope, prefix.c_str(), -1, name.c_str(), offset, value, count);
    }
    // An area that AreaBytes cannot reach compares as the text "<no area>". A missing area then
    // shows up as an unequal string in the assertion, not as an empty optional.
    std::string Bytes(int scope, const std::wstring& name, size_t offset, size_t count)
    {
        return AreaBytes(scope, prefix, name, offset, count).value_or("<no area>");
    }
    // The answer is read as a number, and this test takes 0 to mean that the handle finds no
    // projection.
    std::uint64_t ProjectionByHandle(int scope, void* handle)
    {
        return VARROWIN(MemoryProjectionByHandleW, ByHandleFn<wchar_t>)(scope, prefix.c_str(), -1, handle);
    }
};

// Creating twice by one name yields the same handle. Open then makes a new handle, and from then
// on the newest one is what Create hands back.
TEST_F(LifecycleTest, CreateHandsOutTheNewestHandleAndOpenReplacesIt)
{
    TestSupport::MessageBoxCapture boxes;
    void* const created = Create(Terminal, L"Handles", 100);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(Create(Terminal, L"Handles", 100), created) << "found by name, not made again";

    void* const opened = Open(Terminal, L"Handles");
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, created);
    // The area was asked for 100 bytes and holds one page of 4096, so asking 4096 does not enlarge
    // it, and the existing handle is returned.
    EXPECT_EQ(Create(Terminal, L"Handles", 4096), opened) << "the newest handle";
    // Once Open has replaced the handle, the first one no longer leads to a projection.
    EXPECT_EQ(ProjectionByHandle(Terminal, created), 0u) << "the older handle finds nothing";
    EXPECT_NE(ProjectionByHandle(Terminal, opened), 0u);

    // A larger size enlarges the area: its section is made again.
    void* const enlarged = Create(Terminal, L"Handles", 10000);
    ASSERT_NE(enlarged, nullptr);
    // 10000 bytes round up to whole pages: three pages of 4096 make 12288.
    EXPECT_EQ(Size(Terminal, L"Handles"), 12288);
    EXPECT_NE(ProjectionByHandle(Terminal, enlarged), 0u);
    // None of the calls above, including the enlargement, may show a box.
    EXPECT_TRUE(boxes.Calls().empty());
}

// The same area is reached through the W and A twins. A null prefix is treated as the empty one,
// and a null name fails with a box.
TEST_F(LifecycleTest, TwinsReachTheSameAreaAndNullStringsReadAsEmpty)
{
    TestSupport::MessageBoxCapture boxes;
    // "Имя" in the ANSI code page (1251) and in UTF-16. The area lies on a
    // file of the test's own: no temporary file needs the name.
    const char narrowName[] = "\xC8\xEC\xFF";
    // The file is made with share mode 0 and CREATE_ALWAYS in the fixture's folder, and it stays
    // open until the end of the test.
    const HANDLE file = CreateFileW((folder.Path() + L"\\Twins.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    void* const wide = VARROWIN(MemoryCreateW, CreateFn<wchar_t>)(Terminal, prefix.c_str(), file, -1, L"Имя", 100);
    // On failure the first captured box text, if any, is printed to tell why the area was not
    // made.
    ASSERT_NE(wide, nullptr) << (boxes.Calls().empty() ? std::wstring() : boxes.Calls()[0].text).c_str();
    // The A twin with a null file and the code-page name must land on the area the W twin made on
    // the file, so it gives back the same handle.
    EXPECT_EQ(VARROWIN(MemoryCreateA, CreateFn<char>)(Terminal, Narrow(prefix).c_str(), nullptr, -1, narrowName, 100),
              wide);
    // 100 bytes asked are one whole page, so the size reads 4096.
    EXPECT_EQ(VARROWIN(MemorySizeA, IntByNameFn<char>)(Terminal, Narrow(prefix).c_str(), -1, narrowName), 4096);
    // The value 65 is written as two one-byte elements, so the third byte stays 0.
    EXPECT_EQ(VARROWIN(MemorySetA, SetFn<char>)(Terminal, Narrow(prefix).c_str(), -1, narrowName, 0, 65, 2), 1);
    EXPECT_EQ(Bytes(Terminal, L"Имя", 0, 3), std::string("AA\0", 3));
    // The area is cleared through the W twin right after the A twin wrote to it, which shows that
    // both reach the same bytes.
    EXPECT_EQ(VARROWIN(MemoryClearW, IntByNameFn<wchar_t>)(Terminal, prefix.c_str(), -1, L"Имя"), 1);
    EXPECT_EQ(Bytes(Terminal, L"Имя", 0, 3), std::string("\0\0\0", 3));

    // A W name is cut at its first NUL.
    EXPECT_EQ(Size(Terminal, std::wstring(L"Имя\0tail", 8)), 4096);
    // A null prefix is the empty prefix; a null name is no name.
    const std::wstring unprefixed = prefix + L"NoPrefix";
    // The prefix passed is empty, but the name itself carries the fixture's prefix text. The A
    // lookup with a null prefix must find exactly this area.
    ASSERT_NE(VARROWIN(MemoryCreateW, CreateFn<wchar_t>)(Terminal, L"", nullptr, -1, unprefixed.c_str(), 1), nullptr);
    EXPECT_EQ(VARROWIN(MemorySizeA, IntByNameFn<char>)(Terminal, nullptr, -1, Narrow(unprefixed).c_str()), 4096);
    EXPECT_TRUE(boxes.Calls().empty());
    // The null name is the only failing call in this test, so exactly one box is expected after
    // it.
    EXPECT_EQ(VARROWIN(MemorySizeW, IntByNameFn<wchar_t>)(Terminal, prefix.c_str(), -1, nullptr), 0);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    // The box must hold the text about a missing search parameter in the terminal memory area.
    EXPECT_NE(boxes.Calls()[0].text.find(L"Не установлен параметр для поиска в области памяти терминала."),
              std::wstring::npos);
    // The handle of the test's own file is closed only after every check on the area has run.
    CloseHandle(file);
}

// Runs in a separate process that the parent starts with its prefix as the first argument. Each
// failed step returns its own code from 10 to 13, and 0 means that all steps passed.
TEST_CHILD(OpenSizeAndFillAGlobalArea)
{
    const std::wstring& prefix = arguments.at(0);
    const wchar_t* const name = L"Shared";
    // The parent has already made this Global area with 8192 bytes, so this Create finds it rather
    // than making it.
    void* const created =
        VARROWIN(MemoryCreateW, CreateFn<wchar_t>)(Global, prefix.c_str(), nullptr, -1, name, 8192);
    if (created == nullptr)
        return 10;
    void* const opened = VARROWIN(MemoryOpenW, HandleByNameFn<wchar_t>)(Global, prefix.c_str(), -1, name);
    // A handle from Open that equals the one from Create counts as a failure, as in the terminal
    // test of handles.
    if (opened == nullptr || opened == created)
        return 11;
    if (VARROWIN(MemorySizeW, IntByNameFn<wchar_t>)(Global, prefix.c_str(), -1, name) != 8192)
        return 12;
    // Three one-byte 'A' elements go to offsets 100 to 102, which the parent reads back
    // afterwards.
    if (VARROWIN(MemorySetW, SetFn<wchar_t>)(Global, prefix.c_str(), -1, name, 100, 65, 3) != 1)
        return 13;
    // The parent compares this exit code with 0.
    return 0;
}

TEST_F(LifecycleTest, AGlobalAreaIsOpenedSizedAndFilledByAnotherProcess)
{
    TestSupport::MessageBoxCapture boxes;
    // The Global scope makes the area reachable by name from the child process.
    ASSERT_NE(Create(Global, L"Shared", 8192), nullptr);
    // 70000 is 0x11170, which needs a four-byte element. Little-endian, it is stored as 70 11 01
    // 00.
    ASSERT_EQ(Set(Global, L"Shared", 0, 70000, 1), 1);
    EXPECT_EQ(TestSupport::RunChild(L"OpenSizeAndFillAGlobalArea", {prefix}), 0);
    // The child's own calls must not disturb the parent's earlier write at offset 0.
    EXPECT_EQ(Bytes(Global, L"Shared", 0, 4), std::string("\x70\x11\x01\x00", 4));
    // Offsets 99 and 103 frame the child's three bytes, and stay 0.
    EXPECT_EQ(Bytes(Global, L"Shared", 99, 5), std::string("\0AAA\0", 5));
    EXPECT_TRUE(boxes.Calls().empty());
}

// ---------------------------------------------------------------- MemorySet

TEST_F(LifecycleTest, SetWritesElementsAsWideAsTheValueNeeds)
{
    // The widths of the rows: 0 and 65 take one byte per element, 200 two bytes, 70000 four, and
    // -1 or -2 eight, the value's 32 bits followed by four zero bytes.
    struct Row {
        int offset;
        int value;
        int count;
        std::string written;  // from offset on
    };
    // One element of -1: its four bytes FF and then four zero bytes.
    const std::string minusOne("\xFF\xFF\xFF\xFF\0\0\0\0", 8);
    // The last row starts 6 bytes before the end of 4096. Three 8-byte elements would need 24
    // bytes, so only 6 of them are expected.
    const Row rows[] = {
        {8, 0, 3, std::string(3, '\0')},
        {8, 65, 3, "AAA"},
        {8, 200, 3, std::string("\xC8\0\xC8\0\xC8\0", 6)},
        {8, 70000, 3, std::string("\x70\x11\x01\0\x70\x11\x01\0\x70\x11\x01\0", 12)},
        {8, -1, 3, minusOne + minusOne + minusOne},
        {8, -2, 1, std::string("\xFE\xFF\xFF\xFF\0\0\0\0", 8)},
        {8, 65, 0, ""},
        {4090, -1, 3, minusOne.substr(0, 6)},  // cut at the end of the area
    };
    // Every row must pass without any box.
    TestSupport::MessageBoxCapture boxes;
    // One page, so the cut at 4096 in the last row falls on the area's end.
    ASSERT_NE(Create(Terminal, L"Widths", 4096), nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "value " << row.value << " at " << row.offset);
        // Refilling the whole page with 'Z' (4096 one-byte elements) before each row leaves
        // unwritten bytes visible. Each row is then checked on its own.
        ASSERT_EQ(Set(Terminal, L"Widths", 0, 'Z', 4096), 1);
        EXPECT_EQ(Set(Terminal, L"Widths", row.offset, row.value, row.count), 1);
        // Two 'Z' bytes are read before the offset to prove that nothing was written before it.
        // Each offset is at least 8, so the subtraction cannot wrap.
        const size_t from = static_cast<size_t>(row.offset) - 2;
        EXPECT_EQ(Bytes(Terminal, L"Widths", from, 2 + row.written.size()), "ZZ" + row.written);
        // A guard byte after the written run exists only inside the area. For the last row, 4090 +
        // 6 = 4096, so the guard check is skipped.
        if (row.offset + row.written.size() < 4096) {
            EXPECT_EQ(Bytes(Terminal, L"Widths", row.offset + row.written.size(), 1), "Z");
        }
    }
    // No row may have grown the area, the cut row included.
    EXPECT_EQ(Size(Terminal, L"Widths"), 4096);
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(LifecycleTest, SetMakesAnAreaAsLargeAsTheFill)
{
    TestSupport::MessageBoxCapture boxes;
    // The area does not exist yet. Offset 5000 plus two bytes asks 5002 bytes, which round up to
    // two pages.
    EXPECT_EQ(Set(Terminal, L"Grown", 5000, 65, 2), 1);
    EXPECT_EQ(Size(Terminal, L"Grown"), 8192);
    // Bytes 4999 and 5002 frame the two 'A's, and the rest of the new area reads zero.
    EXPECT_EQ(Bytes(Terminal, L"Grown", 4999, 4), std::string("\0AA\0", 4));
    EXPECT_TRUE(boxes.Calls().empty());
}

// A negative offset is refused under the export's own place before the
// registry is asked: no area is made or grown (taken as unsigned, it once
// grew an area to 4 GiB, or made one of 2 GiB with its temporary file).
TEST_F(LifecycleTest, SetRefusesANegativeOffsetBeforeAnyAreaIsMadeOrGrown)
{
    // The expected box is built from this signature and from the line number that the shown box
    // reports.
    const char* const signature =
        "int __cdecl MemorySetW(const int,const wchar_t *,const int,const wchar_t *,const int,const int,const int)";
    // Kept holds a single page with 'A' at offsets 100 to 102. The refusals below must leave
    // exactly these bytes.
    ASSERT_EQ(Set(Terminal, L"Kept", 100, 65, 3), 1);
    // The file count taken here is compared at the end, to show that no refusal left a file
    // behind.
    const size_t files = TestSupport::FilesIn(folder.Path()).size();
    struct Row {
        const wchar_t* name;
        int offset;
        int count;
    };
    // Counts of 8, 1, -1 and 0 all meet the same refusal. The offset is checked whatever the
    // count, including a count that would write nothing.
    const Row rows[] = {
        {L"Kept", -4096, 8},
        {L"Kept", -1, 1},
        {L"Kept", -4096, -1},
        {L"NotMade", INT_MIN, 1},
        {L"NotMade", -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "offset " << row.offset << ", count " << row.count);
        // A capture per row, so each refusal must show exactly one box of its own.
        TestSupport::MessageBoxCapture boxes;
        EXPECT_EQ(Set(Terminal, row.name, row.offset, 66, row.count), 0);
        const auto calls = boxes.Calls();
        ASSERT_EQ(calls.size(), 1u);
        // The line number is taken from the box itself, so the expected text follows the number
        // that the export reports.
        const auto line = TestSupport::FailureLine(calls[0].text, "Varrowin");
        ASSERT_TRUE(line.has_value()) << calls[0].text;
        // The expected text is the export's heading wrapped twice: the offset message inside one
        // heading, and that heading inside the same signature and line.
        const std::wstring refusal = TestSupport::ExportBoxText(signature, *line, L"Смещение меньше нуля.");
        EXPECT_EQ(calls[0].text, TestSupport::ExportBoxText(signature, *line, refusal));
        // Another thread can take the terminal scope, so the refusal did not leave the scope
        // locked.
        EXPECT_TRUE(TestSupport::AnotherThreadTakesScope(Terminal));
    }
    EXPECT_EQ(Size(Terminal, L"Kept"), 4096);
    // 100 zeros, the three 'A's, and 3993 zeros make up the whole 4096 bytes, untouched by all
    // five refusals.
    EXPECT_EQ(Bytes(Terminal, L"Kept", 0, 4096), std::string(100, '\0') + "AAA" + std::string(3993, '\0'));
    EXPECT_FALSE(TestSupport::AreaExists(Terminal, prefix, L"NotMade"));
    EXPECT_EQ(TestSupport::FilesIn(folder.Path()).size(), files) << "no temporary file was made";
    // Checked once more after all the rows, besides the per-row check of another thread.
    EXPECT_TRUE(TestSupport::ScopeMutexesFree(Terminal));
}

// A negative count fills from the offset to the end of the area, in the
// value's own width, the last element cut at the end. The area is asked only
// to reach the offset: a new one gets one page (not 4 GiB), a larger one
// keeps its size, a smaller one grows to the page that holds the offset.
TEST_F(LifecycleTest, SetWithANegativeCountFillsToTheEndOfTheArea)
{
    TestSupport::MessageBoxCapture boxes;
    // Value 0 with count -1 on a new name: the area only has to reach offset 0, so it is one page,
    // and all of it is zero.
    EXPECT_EQ(Set(Terminal, L"NewZeros", 0, 0, -1), 1);
    EXPECT_EQ(Size(Terminal, L"NewZeros"), 4096);
    EXPECT_EQ(Bytes(Terminal, L"NewZeros", 0, 4096), std::string(4096, '\0'));

    // From offset 100 to the end of the page, the one-byte 'A' fills 3996 bytes.
    EXPECT_EQ(Set(Terminal, L"NewFill", 100, 65, -1), 1);
    EXPECT_EQ(Size(Terminal, L"NewFill"), 4096);
    EXPECT_EQ(Bytes(Terminal, L"NewFill", 0, 4096), std::string(100, '\0') + std::string(3996, 'A'));
    // An 8-byte -1 element at 4090 has room for only 6 bytes: FF FF FF FF 00 00. The 'A's at 4088
    // and 4089 stay.
    EXPECT_EQ(Set(Terminal, L"NewFill", 4090, -1, -1), 1);
    EXPECT_EQ(Bytes(Terminal, L"NewFill", 4088, 8), std::string("AA\xFF\xFF\xFF\xFF\0\0", 8));

    // 10000 bytes make three pages, 12288.
    ASSERT_NE(Create(Terminal, L"Larger", 10000), nullptr);
    // The area already reaches past offset 4000, so it keeps 12288. From 4000, (12288 - 4000) / 2
    // = 4144 two-byte elements of 200 fill it to the end.
    EXPECT_EQ(Set(Terminal, L"Larger", 4000, 200, -1), 1);
    EXPECT_EQ(Size(Terminal, L"Larger"), 12288);
    std::string pairs;
    for (int i = 0; i < (12288 - 4000) / 2; ++i)
        pairs += std::string("\xC8\0", 2);
    // Bytes 3996 to 3999 show that nothing was written before the offset.
    EXPECT_EQ(Bytes(Terminal, L"Larger", 3996, 12288 - 3996), std::string(4, '\0') + pairs);

    ASSERT_NE(Create(Terminal, L"Smaller", 4096), nullptr);
    // Offset 5000 lies in the second page, so the one-page area grows to 8192. 'B' then covers
    // 8192 - 5000 = 3192 bytes.
    EXPECT_EQ(Set(Terminal, L"Smaller", 5000, 66, -1), 1);
    EXPECT_EQ(Size(Terminal, L"Smaller"), 8192);
    EXPECT_EQ(Bytes(Terminal, L"Smaller", 0, 8192), std::string(5000, '\0') + std::string(3192, 'B'));
    EXPECT_TRUE(boxes.Calls().empty());
}

// ---------------------------------------------------------------- clear, size, resize

TEST_F(LifecycleTest, ClearZeroesTheFirstEightBytesOnly)
{
    TestSupport::MessageBoxCapture boxes;
    // 4096 one-byte elements of 0x7F fill the whole page, so a byte left unchanged by Clear reads
    // 0x7F.
    ASSERT_EQ(Set(Terminal, L"Cleared", 0, 0x7F, 4096), 1);
    EXPECT_EQ(VARROWIN(MemoryClearW, IntByNameFn<wchar_t>)(Terminal, prefix.c_str(), -1, L"Cleared"), 1);
    // Bytes 8 and 9 still hold 0x7F, so the clear stopped after eight bytes.
    EXPECT_EQ(Bytes(Terminal, L"Cleared", 0, 10), std::string(8, '\0') + "\x7F\x7F");
    // The last byte of the page is untouched as well.
    EXPECT_EQ(Bytes(Terminal, L"Cleared", 4095, 1), "\x7F");
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(LifecycleTest, ResizeKeepsTheBytesAndSizeIsWholePages)
{
    TestSupport::MessageBoxCapture boxes;
    // One byte asked still gives a whole page.
    ASSERT_NE(Create(Terminal, L"Resized", 1), nullptr);
    EXPECT_EQ(Size(Terminal, L"Resized"), 4096);
    // 96 'A's from 4000 reach exactly the end of the first page at 4096.
    ASSERT_EQ(Set(Terminal, L"Resized", 4000, 65, 96), 1);
    const auto resize = VARROWIN(MemoryResizeW, ResizeFn<wchar_t>);
    // 10000 bytes round up to three pages, 12288.
    EXPECT_EQ(resize(Terminal, prefix.c_str(), -1, L"Resized", 10000), 1);
    EXPECT_EQ(Size(Terminal, L"Resized"), 12288);
    // The first new byte, 4096, reads zero just after the kept 'A's, and 3999 frames them from
    // before.
    EXPECT_EQ(Bytes(Terminal, L"Resized", 3999, 98), '\0' + std::string(96, 'A') + '\0');
    // The very last byte of the third page can be written, so the resize really made 12288 usable
    // bytes.
    EXPECT_EQ(Set(Terminal, L"Resized", 12287, 66, 1), 1) << "the added bytes are the area's";
    EXPECT_EQ(Bytes(Terminal, L"Resized", 12287, 1), "B");
    EXPECT_TRUE(boxes.Calls().empty());
}

// A slot bound by index to a section that another slot holds with fewer
// bytes serves that section's bytes: its size says so, and an enlargement is
// refused with a box while the area stays as it was.
TEST_F(LifecycleTest, AnAreaOnASmallerSectionHasItsSizeAndCannotGrow)
{
    TestSupport::MessageBoxCapture boxes;
    // Slot 0 holds the section with one page.
    ASSERT_NE(Create(Terminal, L"Small", 4096, 0), nullptr);
    // Slot 1 is asked by the same name for 65536 bytes but is bound to slot 0's section. No box
    // appears, and the size read below is the section's.
    ASSERT_NE(Create(Terminal, L"Small", 65536, 1), nullptr);
    EXPECT_EQ(Size(Terminal, L"Small", 1), 4096);
    EXPECT_TRUE(boxes.Calls().empty());

    const auto resize = VARROWIN(MemoryResizeW, ResizeFn<wchar_t>);
    // A resize through slot 1 beyond the shared section answers 0 with a box.
    EXPECT_EQ(resize(Terminal, prefix.c_str(), 1, L"Small", 131072), 0);
    const auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 1u);
    // rfind at 0 requires the box to begin with the heading of MemoryResizeW.
    EXPECT_EQ(calls[0].text.rfind(L"Ошибка в функции \"int __cdecl MemoryResizeW(", 0), 0u) << calls[0].text;
    // The box names the section's kernel name, the size asked (131072) and the existing one
    // (4096).
    EXPECT_NE(calls[0].text.find(L"\nВ файловом отображении \"" + TestSupport::AreaKernelName(Terminal, prefix, L"Small") +
                                 L"\"\nразмер не изменён: отображение уже существует с меньшим размером."
                                 L"\nЗапрошенный размер: 131072\nРазмер существующего отображения: 4096"),
              std::wstring::npos)
        << calls[0].text;
    // The refused resize must leave the terminal scope's mutexes free.
    EXPECT_TRUE(TestSupport::ScopeMutexesFree(Terminal));
    // Neither slot's size changed after the refusal.
    EXPECT_EQ(Size(Terminal, L"Small", 1), 4096);
    EXPECT_EQ(Size(Terminal, L"Small", 0), 4096);
}

// The size is handed back as its low 32 bits, not clamped: 2 GiB reads
// negative and 4 GiB reads 0. A negative size asked for is such an area.
TEST_F(LifecycleTest, SizeGivesTheLow32BitsOfTheAreasSize)
{
    struct Row {
        const wchar_t* name;
        int sizeAsked;  // taken as an unsigned 32-bit number
        int sizeRead;
    };
    const Row rows[] = {
        {L"TwoGiB", INT_MIN, INT_MIN},  // 2^31
        {L"FourGiB", -1, 0},            // 2^32 - 1, a whole number of pages: 2^32
    };
    // MemoryCloseAllW takes the scope, the prefix and a name, and answers 1 on success.
    const auto closeAll = VARROWIN(MemoryCloseAllW, int(int, const wchar_t*, const wchar_t*));
    TestSupport::MessageBoxCapture boxes;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.sizeAsked);
        // INT_MIN as unsigned is 2147483648, already whole pages, and -1 is 4294967295, which
        // rounds up to 4294967296.
        ASSERT_NE(Create(Terminal, row.name, row.sizeAsked), nullptr);
        // 2147483648 truncated to int reads INT_MIN, and 4294967296 keeps no low 32 bits, so it
        // reads 0.
        EXPECT_EQ(Size(Terminal, row.name), row.sizeRead);
        EXPECT_EQ(closeAll(Terminal, prefix.c_str(), row.name), 1) << "the big temporary file goes at once";
    }
    EXPECT_TRUE(boxes.Calls().empty());
}

// An area never ends up with no bytes at all: a resize to nothing on an area
// with a file of its own takes the file's size, so the area stays whole and
// the export answers 1.
TEST_F(LifecycleTest, ResizeToNothingOnItsFileKeepsTheFilesSize)
{
    TestSupport::MessageBoxCapture boxes;
    // Ten 'A's on a new name make a one-page area of its own.
    ASSERT_EQ(Set(Terminal, L"Nothing", 0, 65, 10), 1);
    // A size of 0 still answers 1 and shows no box.
    EXPECT_EQ(VARROWIN(MemoryResizeW, ResizeFn<wchar_t>)(Terminal, prefix.c_str(), -1, L"Nothing", 0), 1);
    EXPECT_EQ(Size(Terminal, L"Nothing"), 4096);
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(LifecycleTest, AFreeSlotChosenByIndexHasNoSizeAndNothingToOpenOrClear)
{
    TestSupport::MessageBoxCapture boxes;
    // A free slot has no area, so reading its size answers 0 without any box.
    EXPECT_EQ(Size(Terminal, L"", 3), 0);
    EXPECT_TRUE(boxes.Calls().empty());

    // Opening the free slot fails inside Utils::Memory::Mapping::Open, whose box says that the
    // mapping name is missing.
    EXPECT_EQ(VARROWIN(MemoryOpenW, HandleByNameFn<wchar_t>)(Terminal, prefix.c_str(), 3, L""), nullptr);
    auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text,
              ExpectedExportBox(calls[0].text,
                                "void *__cdecl MemoryOpenW(const int,const wchar_t *,const int,const wchar_t *)",
                                "void *__cdecl Utils::Memory::Mapping::Open(const " TEST_WSTRING " &)",
                                "Utils.Memory", L"Отсутствует имя файлового отображения."));
    // The failed Open must leave the terminal scope's mutexes free.
    EXPECT_TRUE(TestSupport::ScopeMutexesFree(Terminal));

    // The capture is emptied, so the Clear below must add exactly one box.
    boxes.Clear();
    // Clearing the free slot answers 0, with a box saying that there are no system handles.
    EXPECT_EQ(VARROWIN(MemoryClearW, IntByNameFn<wchar_t>)(Terminal, prefix.c_str(), 3, L""), 0);
    calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].text.find(L"отсутствуют системные дескрипторы."), std::wstring::npos);
    EXPECT_TRUE(TestSupport::ScopeMutexesFree(Terminal));
}

// ---------------------------------------------------------------- MemoryInit

TEST_F(LifecycleTest, InitGrowsTheTablesInUseOnly)
{
    // Each refused Create adds one box, and the box counts below add up these refusals.
    TestSupport::MessageBoxCapture boxes;
    const auto init = VARROWIN(MemoryInit, InitFn);
    // In the table as first made, index 49 is accepted and index 50 is refused.
    ASSERT_NE(Create(Terminal, L"Slot49", 1, 49), nullptr);
    EXPECT_EQ(Create(Terminal, L"Slot50", 1, 50), nullptr);

    // 10 is below the table's current size, so index 50 stays refused. There are two boxes now.
    init(10, 10, 10);  // never shrinks
    EXPECT_EQ(Create(Terminal, L"Slot50", 1, 50), nullptr);
    EXPECT_EQ(boxes.Calls().size(), 2u);

    // Counts of 200 grow the table in use: 199 is accepted, 200 is refused, and the third box
    // follows.
    init(200, 200, 200);
    EXPECT_NE(Create(Terminal, L"Slot199", 1, 199), nullptr);
    EXPECT_EQ(Create(Terminal, L"Slot200", 1, 200), nullptr);
    EXPECT_EQ(boxes.Calls().size(), 3u);

    // A table made afterwards starts from the default count again.
    prefix += L"Later";
    // The new prefix gives a new table, so index 50 fails again even after the earlier Init with
    // 200.
    EXPECT_NE(Create(Terminal, L"Slot49", 1, 49), nullptr);
    EXPECT_EQ(Create(Terminal, L"Slot50", 1, 50), nullptr);
    // All four refusals must carry the index text.
    TestSupport::ExpectBoxesHolding(boxes.Calls(), 4u, IndexText);
}

TEST_F(LifecycleTest, InitRefusesACountOutOfRangeAndAZeroCountForANewTable)
{
    // The three Init arguments are counts, one for each of the scopes 0, 1 and 2 that the loop
    // below checks.
    const auto init = VARROWIN(MemoryInit, InitFn);
    const char* const signature = "void __cdecl MemoryInit(const int,const int,const int)";
    TestSupport::MessageBoxCapture boxes;

    // No scope was switched yet in this process: the global table in use does
    // not exist, and a count of 0 cannot make it. The scopes after it stay.
    init(0, 200, 200);
    // One box comes from ManagerMaps::Init, for the zero count of the global table.
    auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text,
              ExpectedExportBox(calls[0].text, signature,
                                "void __cdecl Utils::Memory::ManagerMaps::Init(const unsigned __int64,const bool)",
                                "Utils.Memory",
                                L"Инициализировано нулевым количеством копий пользовательских классов."));
    // Each of the three scopes can still be taken by another thread after the refusal.
    for (const unsigned short scope : {0, 1, 2})
        EXPECT_TRUE(TestSupport::AnotherThreadTakesScope(scope));
    // Index 50 in the terminal table is still refused, so the refused call did not apply its 200
    // for the terminal scope.
    EXPECT_EQ(VARROWIN(MemoryCreateW, CreateFn<wchar_t>)(Terminal, L"", nullptr, 50, L"", 1), nullptr)
        << "the terminal table was not grown";

    boxes.Clear();
    // -1 lies outside 0 to 65535, so InitMemory refuses it with a box about the range.
    init(10, -1, 10);
    calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text,
              ExpectedExportBox(calls[0].text, signature,
                                "void __cdecl MT::Memory::InitMemory(const unsigned long,const unsigned long,"
                                "const unsigned long)",
                                "MT.Memory",
                                L"Неверно задано количество копий пользовательских классов: допустимо от 0 до 65535."));
    // The out-of-range refusal must leave the global scope's mutexes free.
    EXPECT_TRUE(TestSupport::ScopeMutexesFree(Global));
}

}  // namespace
}  // namespace Lifecycle
