// What an area does with the file behind it when it grows, through the real
// Varrowin.dll: a caller's file that only looked on at a section made
// elsewhere never becomes its backing (the area's bytes go along, the file is
// left as it was), and bytes cut off by a shrink come back as zeros on the
// area's own temporary file but as the file's bytes on a caller's file.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "HostsView.h"
#include "Varrowin.Lifecycle.Fixture.h"

namespace Lifecycle {
namespace {

using WriteIntFn = int(int, const wchar_t*, int, const wchar_t*, int, int);
using ReadIntFn = int(int, const wchar_t*, int, const wchar_t*, int);
using CloseByHandleFn = int(int, const wchar_t*, void*);
using ByTextFn = int(int, const wchar_t*, const wchar_t*);
using CheckIndexFn = int(int, const wchar_t*, int);

// ---------------------------------------------------------------- the exports, by scope and prefix

void* Create(int scope, const std::wstring& prefix, void* file, int index, const std::wstring& name, int size)
{
    return VARROWIN(MemoryCreateW, CreateFn<wchar_t>)(scope, prefix.c_str(), file, index, name.c_str(), size);
}
void* Open(int scope, const std::wstring& prefix, int index, const std::wstring& name)
{
    return VARROWIN(MemoryOpenW, HandleByNameFn<wchar_t>)(scope, prefix.c_str(), index, name.c_str());
}
int WriteInt(int scope, const std::wstring& prefix, int index, const std::wstring& name, int offset, int value)
{
    return VARROWIN(MemoryWriteIntW, WriteIntFn)(scope, prefix.c_str(), index, name.c_str(), offset, value);
}
int ReadInt(int scope, const std::wstring& prefix, int index, const std::wstring& name, int offset)
{
    return VARROWIN(MemoryReadIntW, ReadIntFn)(scope, prefix.c_str(), index, name.c_str(), offset);
}
int Resize(int scope, const std::wstring& prefix, int index, const std::wstring& name, int size)
{
    return VARROWIN(MemoryResizeW, ResizeFn<wchar_t>)(scope, prefix.c_str(), index, name.c_str(), size);
}
int Size(int scope, const std::wstring& prefix, int index, const std::wstring& name)
{
    return VARROWIN(MemorySizeW, IntByNameFn<wchar_t>)(scope, prefix.c_str(), index, name.c_str());
}
int CloseByHandle(int scope, const std::wstring& prefix, void* handle)
{
    return VARROWIN(MemoryCloseHandleW, CloseByHandleFn)(scope, prefix.c_str(), handle);
}
int CloseByFile(int scope, const std::wstring& prefix, void* file)
{
    return VARROWIN(MemoryCloseHandleFileW, CloseByHandleFn)(scope, prefix.c_str(), file);
}
bool SlotFree(int scope, const std::wstring& prefix, int index)
{
    return VARROWIN(MemoryCheckIndexW, CheckIndexFn)(scope, prefix.c_str(), index) == 1;
}
std::uint64_t CreateProjection(int scope, const std::wstring& prefix, void* file, int index,
                               const std::wstring& name, int size)
{
    return VARROWIN(MemoryCreateProjectionW, CreateProjectionFn<wchar_t>)(scope, prefix.c_str(), file, index,
                                                                          name.c_str(), size);
}
std::uint64_t ProjectionByHandle(int scope, const std::wstring& prefix, int index, void* handle)
{
    return VARROWIN(MemoryProjectionByHandleW, ByHandleFn<wchar_t>)(scope, prefix.c_str(), index, handle);
}

// ---------------------------------------------------------------- files

// The caller's file, opened the way a host opens a file it maps: for reading
// and writing, shared with other readers and writers.
HANDLE OpenCallerFile(const std::wstring& path)
{
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The whole file as it lies on disk, read through a handle of its own;
// nothing when it cannot be read.
std::optional<std::string> FileBytes(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<std::string> bytes;
    LARGE_INTEGER length{};
    if (GetFileSizeEx(file, &length)) {
        std::string read(static_cast<size_t>(length.QuadPart), '\0');
        DWORD got = 0;
        if (read.empty() || (ReadFile(file, read.data(), static_cast<DWORD>(read.size()), &got, nullptr) &&
                             got == read.size()))
            bytes = std::move(read);
    }
    CloseHandle(file);
    return bytes;
}

// Whether the bytes read are the bytes expected; when not, where they first
// differ and how, instead of pages of bytes.
testing::AssertionResult SameBytes(const std::optional<std::string>& got, const std::string& expected)
{
    if (!got)
        return testing::AssertionFailure() << "nothing could be read";
    if (*got == expected)
        return testing::AssertionSuccess();
    size_t at = 0;
    while (at < got->size() && at < expected.size() && (*got)[at] == expected[at])
        ++at;
    const auto hex = [at](const std::string& bytes) {
        std::string text;
        for (size_t i = at; i < bytes.size() && i < at + 8; ++i) {
            char digits[4];
            snprintf(digits, sizeof digits, "%02X ", static_cast<unsigned char>(bytes[i]));
            text += digits;
        }
        return text.empty() ? std::string("(end)") : text;
    };
    return testing::AssertionFailure() << got->size() << " bytes (" << expected.size()
                                       << " expected), first difference at " << at << ": " << hex(*got)
                                       << "instead of " << hex(expected);
}

// The int's bytes as they lie in an area (little-endian).
std::string IntBytes(std::uint32_t value)
{
    return TestSupport::BytesOf(&value);
}

// The int whose bytes lie at the offset.
int IntAt(const std::string& bytes, size_t offset)
{
    int value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The bytes with an int's bytes laid over them at the offset.
std::string WithInt(std::string bytes, size_t offset, std::uint32_t value)
{
    bytes.replace(offset, 4, IntBytes(value));
    return bytes;
}

std::wstring FirstBoxText(const TestSupport::MessageBoxCapture& boxes)
{
    const auto calls = boxes.Calls();
    return calls.empty() ? std::wstring() : calls[0].text;
}

// The fixture keeps the caller's files it opened and closes them, and every
// area of the test's prefixes, before its TEMP folder is removed.
class BackingFileTest : public AreaTest {
protected:
    void TearDown() override
    {
        for (const std::wstring& areaPrefix : prefixes)
            for (const int scope : {Global, Terminal})
                VARROWIN(MemoryCloseAllW, ByTextFn)(scope, areaPrefix.c_str(), L"");
        for (const HANDLE file : files)
            CloseHandle(file);
    }

    // A caller's file of the given bytes in the test's TEMP folder, open.
    HANDLE CallerFile(const std::wstring& fileName, const std::string& bytes)
    {
        const std::wstring path = folder / fileName;
        callersFiles.push_back(fileName);
        if (!TestSupport::WriteFileBytes(path, bytes))
            return INVALID_HANDLE_VALUE;
        const HANDLE file = OpenCallerFile(path);
        if (file != INVALID_HANDLE_VALUE)
            files.push_back(file);
        return file;
    }

    // The files in the TEMP folder that are not a caller's file: the
    // temporary files left.
    std::vector<std::wstring> TemporaryFiles() const
    {
        std::vector<std::wstring> left;
        for (const std::wstring& name : TestSupport::FilesIn(folder.Path()))
            if (std::find(callersFiles.begin(), callersFiles.end(), name) == callersFiles.end())
                left.push_back(name);
        return left;
    }

    std::vector<HANDLE> files;
    std::vector<std::wstring> callersFiles;  // their names
    std::vector<std::wstring> prefixes{prefix};  // the test's, and those of slot tables of a row's own
};

// ---------------------------------------------------------------- a caller's file that only looks on

const std::string ElevensPage(4096, '\x11');

// Slot 0 makes the area on a temporary file; slot 1 is bound to it by index
// with the caller's file, which the section, made already, does not use. Once
// slot 0 is closed, slot 1 alone holds the section, and its growth (by an
// explicit resize, or by a write past the end) must carry the area's bytes
// into the larger section and leave the caller's file as it was: not mapped
// in, not written, not grown. The file stays recorded for the slot, so a
// close by it still finds the grown area.
TEST_F(BackingFileTest, ACallersFileThatOnlyLooksOnNeverBacksTheArea)
{
    struct Row {
        const wchar_t* label;
        std::string fileBytes;
        bool growByWrite;  // else MemoryResizeW to 8192
    };
    const Row rows[] = {
        {L"ResizeF4096", ElevensPage, false},
        {L"WriteF0", std::string(), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << Narrow(row.label));
        const std::wstring name = std::wstring(L"Looked") + row.label;
        const std::wstring fileName = std::wstring(row.label) + L".bin";
        TestSupport::MessageBoxCapture boxes;
        const HANDLE file = CallerFile(fileName, row.fileBytes);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);

        void* const made = Create(Global, prefix, nullptr, 0, name, 4096);
        ASSERT_NE(made, nullptr) << FirstBoxText(boxes);
        ASSERT_EQ(WriteInt(Global, prefix, 0, name, 0, 0x41414141), 1);
        ASSERT_NE(Create(Global, prefix, file, 1, name, 4096), nullptr) << FirstBoxText(boxes);
        ASSERT_EQ(WriteInt(Global, prefix, 1, name, 4, 0x42424242), 1);
        ASSERT_EQ(CloseByHandle(Global, prefix, made), 1);
        ASSERT_TRUE(SlotFree(Global, prefix, 0));

        std::string expected = IntBytes(0x41414141) + IntBytes(0x42424242) + std::string(8192 - 8, '\0');
        if (row.growByWrite) {
            EXPECT_EQ(WriteInt(Global, prefix, 1, name, 6000, 0x43434343), 1);
            expected = WithInt(expected, 6000, 0x43434343);
            EXPECT_EQ(ReadInt(Global, prefix, 1, name, 6000), 0x43434343);
        } else {
            EXPECT_EQ(Resize(Global, prefix, 1, name, 8192), 1);
        }
        EXPECT_EQ(Size(Global, prefix, 1, name), 8192);
        EXPECT_EQ(ReadInt(Global, prefix, 1, name, 0), 0x41414141);
        EXPECT_EQ(ReadInt(Global, prefix, 1, name, 4), 0x42424242);
        EXPECT_TRUE(SameBytes(AreaBytes(Global, prefix, name, 0, 8192), expected));
        EXPECT_TRUE(SameBytes(FileBytes(folder / fileName), row.fileBytes)) << "while the grown area stands";

        // The close by the caller's file finds the grown area: the slot is free.
        EXPECT_EQ(CloseByFile(Global, prefix, file), 1);
        EXPECT_TRUE(SlotFree(Global, prefix, 1)) << "the close by the caller's file missed the grown area";
        VARROWIN(MemoryCloseAllW, ByTextFn)(Global, prefix.c_str(), name.c_str());  // whichever way it stands
        EXPECT_FALSE(TestSupport::AreaExists(Global, prefix, name));
        EXPECT_EQ(TemporaryFiles(), std::vector<std::wstring>()) << "a temporary file is left";
        EXPECT_TRUE(SameBytes(FileBytes(folder / fileName), row.fileBytes));
        EXPECT_TRUE(boxes.Calls().empty()) << FirstBoxText(boxes);
    }
}

// Before any growth, the caller's file recorded for the slot that only looks
// on finds that slot, and only it: the area of slot 0 keeps its bytes and its
// temporary file, and the caller's file is untouched.
TEST_F(BackingFileTest, ClosingByACallersFileThatOnlyLooksOnClosesThatSlotOnly)
{
    TestSupport::MessageBoxCapture boxes;
    const HANDLE file = CallerFile(L"Looker.bin", ElevensPage);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_NE(Create(Global, prefix, nullptr, 0, L"Looked", 4096), nullptr) << FirstBoxText(boxes);
    ASSERT_EQ(WriteInt(Global, prefix, 0, L"Looked", 0, 0x41414141), 1);
    ASSERT_NE(Create(Global, prefix, file, 1, L"Looked", 4096), nullptr) << FirstBoxText(boxes);
    ASSERT_EQ(WriteInt(Global, prefix, 1, L"Looked", 4, 0x42424242), 1);

    EXPECT_EQ(CloseByFile(Global, prefix, file), 1);
    EXPECT_TRUE(SlotFree(Global, prefix, 1));
    EXPECT_FALSE(SlotFree(Global, prefix, 0));
    EXPECT_TRUE(SameBytes(AreaBytes(Global, prefix, L"Looked", 0, 12),
                          IntBytes(0x41414141) + IntBytes(0x42424242) + std::string(4, '\0')));
    EXPECT_EQ(TemporaryFiles().size(), 1u) << "slot 0's temporary file";
    EXPECT_TRUE(SameBytes(FileBytes(folder / L"Looker.bin"), ElevensPage));
    EXPECT_TRUE(boxes.Calls().empty()) << FirstBoxText(boxes);
}

// arguments: prefix, caller's file path, "ready" event, "go" event. Opens the
// area X2 that the test's process made, by name with the caller's file,
// writes, and waits to be told that the maker has closed it; then grows it and
// checks every byte, and closes it by the caller's file. Each failed step
// answers its own code.
TEST_CHILD(GrowAnAreaSeenThroughACallersFile)
{
    const std::wstring& prefix = arguments.at(0);
    TestSupport::MessageBoxCapture boxes;
    const HANDLE file = OpenCallerFile(arguments.at(1));
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, arguments.at(2).c_str());
    const HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, arguments.at(3).c_str());
    if (file == INVALID_HANDLE_VALUE || ready == nullptr || go == nullptr)
        return 10;
    const int outcome = [&] {
        if (Create(Global, prefix, file, -1, L"X2", 4096) == nullptr)
            return 11;
        if (WriteInt(Global, prefix, -1, L"X2", 4, 0x42424242) != 1)
            return 12;
        SetEvent(ready);
        if (WaitForSingleObject(go, 30000) != WAIT_OBJECT_0)
            return 13;
        if (Resize(Global, prefix, -1, L"X2", 8192) != 1)
            return 14;
        if (Size(Global, prefix, -1, L"X2") != 8192)
            return 15;
        if (ReadInt(Global, prefix, -1, L"X2", 0) != 0x41414141 || ReadInt(Global, prefix, -1, L"X2", 4) != 0x42424242)
            return 16;
        const std::string expected = IntBytes(0x41414141) + IntBytes(0x42424242) + std::string(8192 - 8, '\0');
        if (AreaBytes(Global, prefix, L"X2", 0, 8192) != expected)
            return 17;
        if (CloseByFile(Global, prefix, file) != 1 ||
            VARROWIN(MemoryCheckNameW, ByTextFn)(Global, prefix.c_str(), L"X2") != 0)
            return 18;  // the close by the caller's file missed the grown area
        return boxes.Calls().empty() ? 0 : 19;
    }();
    VARROWIN(MemoryCloseAllW, ByTextFn)(Global, prefix.c_str(), L"");
    CloseHandle(file);
    CloseHandle(ready);
    CloseHandle(go);
    return outcome;
}

// The same across two processes: this process makes X2 and writes, a second
// one opens it by name with its caller's file and writes, this one closes its
// area, and the second one's growth keeps both values. The caller's file
// keeps its bytes and length, and no temporary file is left once the second
// process is done.
TEST_F(BackingFileTest, ACallersFileInAnotherProcessOnlyLooksOn)
{
    TestSupport::MessageBoxCapture boxes;
    const std::wstring fileName = L"Looker.bin";
    callersFiles.push_back(fileName);
    ASSERT_TRUE(TestSupport::WriteFileBytes(folder / fileName, ElevensPage));
    const std::wstring readyName = prefix + L".ready", goName = prefix + L".go";
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
    const HANDLE go = CreateEventW(nullptr, TRUE, FALSE, goName.c_str());
    ASSERT_NE(ready, nullptr);
    ASSERT_NE(go, nullptr);

    void* const made = Create(Global, prefix, nullptr, -1, L"X2", 4096);
    ASSERT_NE(made, nullptr) << FirstBoxText(boxes);
    ASSERT_EQ(WriteInt(Global, prefix, -1, L"X2", 0, 0x41414141), 1);
    {
        TestSupport::ChildProcess child(L"GrowAnAreaSeenThroughACallersFile",
                                        {prefix, folder / fileName, readyName, goName});
        // Ready, or ended early (a failed step): whichever comes first.
        const HANDLE either[] = {ready, child.Handle()};
        const bool childReady = WaitForMultipleObjects(2, either, FALSE, 30000) == WAIT_OBJECT_0;
        EXPECT_TRUE(childReady) << "the second process did not open the area";
        if (childReady) {
            EXPECT_EQ(ReadInt(Global, prefix, -1, L"X2", 4), 0x42424242);
            EXPECT_EQ(CloseByHandle(Global, prefix, made), 1);
        }
        SetEvent(go);
        EXPECT_EQ(child.Wait(), 0);
    }
    EXPECT_FALSE(TestSupport::AreaExists(Global, prefix, L"X2"));
    EXPECT_EQ(TemporaryFiles(), std::vector<std::wstring>()) << "a temporary file is left";
    EXPECT_TRUE(SameBytes(FileBytes(folder / fileName), ElevensPage));
    EXPECT_TRUE(boxes.Calls().empty()) << FirstBoxText(boxes);
    CloseHandle(ready);
    CloseHandle(go);
}

// ---------------------------------------------------------------- a growth that another slot refuses

// Slot 0 makes the global area at one page on a caller's file of two pages,
// the host opens one more handle on it and holds its projection; slot 1,
// bound by index to the name, holds the same section, so the section stays
// at one page. A resize of slot 0 to two pages, or to 0 (the file's length,
// two pages too), is refused before the area lets any of its handles, its
// view or the file go: the handles the host holds stay open and the slot's,
// the newest one still finds the area, the projection stays at its address,
// and the file is as it was.
TEST_F(BackingFileTest, AGrowthToTheFilesLengthIsRefusedBeforeTheHandlesGo)
{
    const std::string twoPages(8192, 'c');
    for (const int size : {8192, 0}) {
        SCOPED_TRACE(testing::Message() << "resized to " << size);
        const std::wstring tag = L"To" + std::to_wstring(size);
        const std::wstring areaPrefix = prefix + tag;  // a slot table of its own
        prefixes.push_back(areaPrefix);
        const std::wstring fileName = tag + L".bin";
        const HANDLE file = CallerFile(fileName, twoPages);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        TestSupport::MessageBoxCapture boxes;
        void* const made = Create(Global, areaPrefix, file, 0, L"h", 4096);
        void* const opened = Open(Global, areaPrefix, -1, L"h");
        ASSERT_NE(made, nullptr) << FirstBoxText(boxes);
        ASSERT_NE(opened, nullptr) << FirstBoxText(boxes);
        ASSERT_NE(Create(Global, areaPrefix, nullptr, 1, L"h", 4096), nullptr) << FirstBoxText(boxes);
        char* const view = TestSupport::ProjectBetweenFreedRanges(
            [&] { return CreateProjection(Global, areaPrefix, nullptr, 0, L"h", 4096); });
        ASSERT_NE(view, nullptr) << FirstBoxText(boxes);
        const std::vector<std::wstring> temporaryFiles = TemporaryFiles();
        ASSERT_TRUE(boxes.Calls().empty()) << FirstBoxText(boxes);

        EXPECT_EQ(Resize(Global, areaPrefix, 0, L"h", size), 0);
        const auto calls = boxes.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].style, Utils::MessageBoxStyleError);
        EXPECT_EQ(calls[0].text.rfind(L"Ошибка в функции \"int __cdecl MemoryResizeW(", 0), 0u) << calls[0].text;
        EXPECT_NE(calls[0].text.find(L"\nВ файловом отображении \"" + AreaKernelName(Global, areaPrefix, L"h") +
                                     L"\"\nразмер не изменён: отображение уже существует с меньшим размером."
                                     L"\nЗапрошенный размер: 8192\nРазмер существующего отображения: 4096"),
                  std::wstring::npos)
            << calls[0].text;
        boxes.Clear();
        EXPECT_TRUE(TestSupport::ScopeMutexesFree(Global));

        EXPECT_EQ(Size(Global, areaPrefix, 0, L"h"), 4096);
        EXPECT_TRUE(SameBytes(FileBytes(folder / fileName), twoPages));
        EXPECT_EQ(TemporaryFiles(), temporaryFiles) << "no temporary file is made";
        ASSERT_TRUE(TestSupport::ViewStartsAt(view));
        EXPECT_EQ(std::string(view, 4096), std::string(4096, 'c'));
        EXPECT_EQ(TestSupport::ViewAt(CreateProjection(Global, areaPrefix, nullptr, 0, L"h", 4096)), view)
            << "the held view is the area's still";
        // (This replaces the held view with a fresh one.)
        EXPECT_NE(ProjectionByHandle(Global, areaPrefix, -1, opened), 0u) << "the newest handle finds the area";
        // The view goes first: a close by handle would leave it mapped.
        EXPECT_EQ(VARROWIN(MemoryUnProjectionW, UnProjectionFn<wchar_t>)(Global, areaPrefix.c_str(), 0, L"h", 0), 1);
        EXPECT_EQ(CloseByHandle(Global, areaPrefix, opened), 1) << "the newest handle is the slot's still";
        EXPECT_EQ(CloseByHandle(Global, areaPrefix, made), 1) << "and so is the one before it";
        EXPECT_TRUE(boxes.Calls().empty()) << FirstBoxText(boxes);
    }
}

// ---------------------------------------------------------------- regrowth after a shrink

// An int written at 9000, the area shrunk to one page and grown again to
// 12288 by a write at 12000. On the area's own temporary file the bytes the
// growth adds read as zero: what the shrink cut off does not come back. On a
// caller's file they are the file's bytes, which the shrink left on disk (the
// int included): the file is the caller's data, neither cut nor cleared.
TEST_F(BackingFileTest, ShrunkBytesReadAsZeroOnAnOwnTemporaryFile)
{
    std::string pattern(12288, '\0');
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<char>(0x30 + i % 61);
    struct Row {
        const wchar_t* label;
        bool callersFile;
    };
    const Row rows[] = {{L"OwnTemporaryFile", false}, {L"CallersFile", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << Narrow(row.label));
        const std::wstring name = std::wstring(L"Shrunk") + row.label;
        const std::wstring fileName = std::wstring(row.label) + L".bin";
        TestSupport::MessageBoxCapture boxes;
        HANDLE file = nullptr;
        if (row.callersFile) {
            file = CallerFile(fileName, pattern);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
        }
        ASSERT_NE(Create(Terminal, prefix, file, -1, name, 12288), nullptr) << FirstBoxText(boxes);
        ASSERT_EQ(WriteInt(Terminal, prefix, -1, name, 100, 0x11223344), 1);
        ASSERT_EQ(WriteInt(Terminal, prefix, -1, name, 9000, 0x55667788), 1);
        const std::string before = AreaBytes(Terminal, prefix, name, 0, 12288).value_or("");
        ASSERT_EQ(before.size(), 12288u);

        EXPECT_EQ(Resize(Terminal, prefix, -1, name, 1), 1);
        EXPECT_EQ(Size(Terminal, prefix, -1, name), 4096);
        EXPECT_EQ(WriteInt(Terminal, prefix, -1, name, 12000, 0x0A0B0C0D), 1);
        EXPECT_EQ(Size(Terminal, prefix, -1, name), 12288);

        EXPECT_EQ(ReadInt(Terminal, prefix, -1, name, 100), 0x11223344) << "kept by the shrink";
        EXPECT_EQ(ReadInt(Terminal, prefix, -1, name, 9000), row.callersFile ? 0x55667788 : 0);
        const std::string regrown =
            row.callersFile ? before : before.substr(0, 4096) + std::string(12288 - 4096, '\0');
        EXPECT_TRUE(SameBytes(AreaBytes(Terminal, prefix, name, 0, 12288), WithInt(regrown, 12000, 0x0A0B0C0D)));

        EXPECT_EQ(VARROWIN(MemoryCloseNameW, ByTextFn)(Terminal, prefix.c_str(), name.c_str()), 1);
        if (row.callersFile) {
            EXPECT_TRUE(SameBytes(FileBytes(folder / fileName),
                                  WithInt(WithInt(WithInt(pattern, 100, 0x11223344), 9000, 0x55667788), 12000,
                                          0x0A0B0C0D)));
        }
        EXPECT_EQ(TemporaryFiles(), std::vector<std::wstring>()) << "a temporary file is left";
        EXPECT_TRUE(boxes.Calls().empty()) << FirstBoxText(boxes);
    }
}

// ---------------------------------------------------------------- a failed shrink

// The starts of the views of this process whose first bytes are `head`.
std::vector<const char*> ViewsStartingWith(const std::string& head)
{
    std::vector<const char*> views;
    MEMORY_BASIC_INFORMATION info{};
    for (const char* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;
         at = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
        const auto* start = static_cast<const char*>(info.BaseAddress);
        if (info.State == MEM_COMMIT && info.Type == MEM_MAPPED && info.BaseAddress == info.AllocationBase &&
            info.RegionSize >= head.size() && std::memcmp(start, head.data(), head.size()) == 0)
            views.push_back(start);
    }
    return views;
}

// A caller's file whose length ends inside a page: two 64 KiB ranges and 4095
// bytes. The area made on it at one page, with the host's projection, takes
// the file's length by a resize to 0, and a read at 100000 moves the held
// view, which holds the first page only, to start at 64 KiB. A shrink to one
// page cannot keep that view: it is refused with its box before the area
// lets anything go. The file keeps its length (no whole number of pages) and
// every byte, the area its size and the handle the host opened, and the held
// view stays where it was.
TEST_F(BackingFileTest, AFailedShrinkLeavesACallersFileItsLength)
{
    std::string bytes(2 * 65536 + 4095, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 % 251);  // no byte repeats its neighbour, so a shift shows
    const std::string heldHead = bytes.substr(65536, 64);
    const HANDLE file = CallerFile(L"Odd.bin", bytes);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    TestSupport::MessageBoxCapture boxes;
    ASSERT_NE(CreateProjection(Terminal, prefix, file, -1, L"Odd", 4096), 0u) << FirstBoxText(boxes);
    ASSERT_EQ(Resize(Terminal, prefix, -1, L"Odd", 0), 1) << FirstBoxText(boxes);
    ASSERT_EQ(Size(Terminal, prefix, -1, L"Odd"), 135167);
    ASSERT_EQ(ReadInt(Terminal, prefix, -1, L"Odd", 100000), IntAt(bytes, 100000));
    // No export tells where the held view is: it is the one view of the
    // process that shows the file's bytes from 64 KiB on.
    const std::vector<const char*> held = ViewsStartingWith(heldHead);
    ASSERT_EQ(held.size(), 1u) << "the read did not move the held view past 64 KiB, so no shrink has to fail";
    void* const opened = Open(Terminal, prefix, -1, L"Odd");
    ASSERT_NE(opened, nullptr) << FirstBoxText(boxes);
    ASSERT_TRUE(boxes.Calls().empty()) << FirstBoxText(boxes);

    EXPECT_EQ(Resize(Terminal, prefix, -1, L"Odd", 4096), 0);
    const auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].style, Utils::MessageBoxStyleError);
    EXPECT_EQ(calls[0].text,
              ExpectedExportBox(
                  calls[0].text,
                  "int __cdecl MemoryResizeW(const int,const wchar_t *,const int,const wchar_t *,const int)",
                  "void *__cdecl Utils::Memory::Mapping::ViewOfFile(const unsigned __int64,unsigned __int64)",
                  "Utils.Memory",
                  L"\nВ файловом отображении \"" + AreaKernelName(Terminal, prefix, L"Odd") +
                      L"\"\nустановлено слишком большое смещение файлового указателя.\n" +
                      TestSupport::OffsetPastTheEndText +
                      L"\nСмещение файлового указателя в байтах: 65536\nРазмер файлового отображения: 4096"));
    boxes.Clear();
    EXPECT_TRUE(TestSupport::ScopeMutexesFree(Terminal));

    EXPECT_TRUE(SameBytes(FileBytes(folder / L"Odd.bin"), bytes)) << "after the failed shrink";
    EXPECT_EQ(Size(Terminal, prefix, -1, L"Odd"), 135167);
    EXPECT_EQ(ViewsStartingWith(heldHead), held) << "the held view stays where it was";
    EXPECT_EQ(ReadInt(Terminal, prefix, -1, L"Odd", 100000), IntAt(bytes, 100000));
    EXPECT_EQ(ReadInt(Terminal, prefix, -1, L"Odd", 135163), IntAt(bytes, 135163));
    // (This replaces the held view with a fresh one.)
    EXPECT_NE(ProjectionByHandle(Terminal, prefix, -1, opened), 0u) << "the host's handle is the area's newest still";
    EXPECT_TRUE(boxes.Calls().empty()) << FirstBoxText(boxes);

    EXPECT_EQ(VARROWIN(MemoryCloseNameW, ByTextFn)(Terminal, prefix.c_str(), L"Odd"), 1);
    EXPECT_TRUE(SameBytes(FileBytes(folder / L"Odd.bin"), bytes)) << "once the area is closed";
    EXPECT_EQ(TemporaryFiles(), std::vector<std::wstring>()) << "a temporary file is left";
}

}  // namespace
}  // namespace Lifecycle
