// Areas whose section does not have the size they asked for, through the real
// Varrowin.dll: a section on a caller's file that ends inside a page (4095
// bytes), and an area bound to a section that another holder keeps smaller.
// What each serves in the process that made it, after an open and in a second
// process; where an access past the section's end is refused (another holder
// keeps the section) and where it grows the area (no other holder is left).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "Varrowin.Lifecycle.Fixture.h"

namespace Lifecycle {
namespace {

using ReadIntFn = int(int, const wchar_t*, int, const wchar_t*, int);
using WriteIntFn = int(int, const wchar_t*, int, const wchar_t*, int, int);
using ReadUCharFn = unsigned char(int, const wchar_t*, int, const wchar_t*, int);
using WriteStringWFn = int(int, const wchar_t*, int, const wchar_t*, int, const wchar_t*);
using WriteStringAFn = int(int, const char*, int, const char*, int, const char*);
using ReadStringWFn = wchar_t*(int, const wchar_t*, int, const wchar_t*, int, int);
using ReadStringAFn = char*(int, const char*, int, const char*, int, int);
using WriteIntArrayFn = int(int, const wchar_t*, int, const wchar_t*, int, const int*, int, int, int);
using ReadIntArrayFn = int(int, const wchar_t*, int, const wchar_t*, int, int*, int, int, int);
using CloseByNameFn = int(int, const wchar_t*, const wchar_t*);
using CloseByHandleFn = int(int, const wchar_t*, void*);

// ---------------------------------------------------------------- shared checks

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr,
                        nullptr);
    return bytes;
}

// What the byte checks see when no view of the bytes asked for can be mapped.
const std::string NoArea = "<no area>";

// Where two runs of bytes part (they may be thousands of bytes long); empty
// when they are equal.
std::string Difference(const std::string& seen, const std::string& expected)
{
    if (seen == expected)
        return {};
    if (seen == NoArea)
        return seen;
    size_t at = 0;
    while (at < seen.size() && at < expected.size() && seen[at] == expected[at])
        ++at;
    std::string text = std::to_string(seen.size()) + " bytes where " + std::to_string(expected.size()) + " are due";
    if (at < seen.size() && at < expected.size())
        text += ", the first difference at " + std::to_string(at) + ": " +
                std::to_string(static_cast<unsigned char>(seen[at])) + " instead of " +
                std::to_string(static_cast<unsigned char>(expected[at]));
    return text;
}

void Put(std::string& bytes, size_t at, const std::string& piece)
{
    bytes.replace(at, piece.size(), piece);
}

// What is wrong with the boxes of an access past the end of a section that
// another holder keeps smaller; empty when there is exactly one error box,
// under the export's own heading, naming the area's section and its size,
// and saying either that the offset lies past that end or that the section
// keeps its size (whichever way the access took: an area that asked for
// fewer bytes than the access tries to grow first).
std::string RefusalProblem(const std::vector<TestSupport::MessageBoxCall>& calls, const std::string& heading,
                           const std::wstring& kernelName, unsigned offset, unsigned sectionSize)
{
    if (calls.size() != 1)
        return std::to_string(calls.size()) + " boxes";
    const TestSupport::MessageBoxCall& call = calls[0];
    if (call.style != Utils::MessageBoxStyleError)
        return "box style " + std::to_string(call.style);
    const std::wstring opening = L"Ошибка в функции \"" + std::wstring(heading.begin(), heading.end());
    const std::wstring section = L"\nВ файловом отображении \"" + kernelName + L"\"\n";
    const std::wstring pastTheEnd = section +
                                    L"установлено слишком большое смещение файлового указателя.\n" +
                                    TestSupport::OffsetPastTheEndText +
                                    L"\nСмещение файлового указателя в байтах: " + std::to_wstring(offset) +
                                    L"\nРазмер файлового отображения: " + std::to_wstring(sectionSize) + L"\n";
    const std::wstring notGrown = section + L"размер не изменён: отображение уже существует с меньшим размером."
                                            L"\nЗапрошенный размер: ";
    const std::wstring existing = L"\nРазмер существующего отображения: " + std::to_wstring(sectionSize) + L"\n";
    const bool refused = call.text.find(pastTheEnd) != std::wstring::npos ||
                         (call.text.find(notGrown) != std::wstring::npos &&
                          call.text.find(existing) != std::wstring::npos);
    if (call.text.rfind(opening, 0) != 0 || !refused)
        return "box " + Utf8(call.text);
    return {};
}

std::string FirstBox(const TestSupport::MessageBoxCapture& boxes)
{
    const auto calls = boxes.Calls();
    return calls.empty() ? std::string("no box") : Utf8(calls[0].text);
}

// A kernel handle closed when it goes.
class Owned {
public:
    explicit Owned(HANDLE handle) : handle_(handle) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned()
    {
        if (handle_ != nullptr)
            CloseHandle(handle_);
    }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// Signals the event when it goes, so that a helper process waiting for it
// ends even when the test stops early.
struct SignalOnLeave {
    HANDLE event;
    ~SignalOnLeave() { SetEvent(event); }
};

// The names of the events and the report that a test and its helper process
// share, unique to the test.
std::wstring HoldingEvent(const std::wstring& prefix) { return prefix + L".Holding"; }
std::wstring DoneEvent(const std::wstring& prefix) { return prefix + L".Done"; }
std::wstring ReportName(const std::wstring& prefix) { return prefix + L".Report"; }
constexpr DWORD ReportSize = 65536;

// Sets the event of that name; waits for the other one, at most two minutes.
bool SignalAndWait(const std::wstring& signal, const std::wstring& wait)
{
    const Owned signalled(OpenEventW(EVENT_MODIFY_STATE, FALSE, signal.c_str()));
    const Owned awaited(OpenEventW(SYNCHRONIZE, FALSE, wait.c_str()));
    if (signalled.Get() == nullptr || awaited.Get() == nullptr)
        return false;
    SetEvent(signalled.Get());
    return WaitForSingleObject(awaited.Get(), 120000) == WAIT_OBJECT_0;
}

// The problems one process found, each with the place it was found in. A
// helper process hands them to the test through a section of the test's own.
class Findings {
public:
    void At(std::string where) { where_ = std::move(where); }
    void Expect(bool ok, const std::string& what)
    {
        if (!ok)
            lines_.push_back(where_ + ": " + what);
    }
    void ExpectSame(const std::string& seen, const std::string& expected, const std::string& what)
    {
        const std::string difference = Difference(seen, expected);
        Expect(difference.empty(), what + ": " + difference);
    }
    void ExpectNoBox(const TestSupport::MessageBoxCapture& boxes)
    {
        for (const auto& call : boxes.Calls())
            lines_.push_back(where_ + ": box " + Utf8(call.text));
    }
    const std::vector<std::string>& Lines() const { return lines_; }

    std::string Text() const
    {
        std::string text;
        for (const std::string& line : lines_)
            text += line + "\n";
        return text;
    }
    bool WriteReport(const std::wstring& name) const
    {
        const Owned section(OpenFileMappingW(FILE_MAP_WRITE, FALSE, name.c_str()));
        if (section.Get() == nullptr)
            return false;
        char* const view = static_cast<char*>(MapViewOfFile(section.Get(), FILE_MAP_WRITE, 0, 0, ReportSize));
        if (view == nullptr)
            return false;
        const std::string text = Text().substr(0, ReportSize - 1);
        std::memcpy(view, text.c_str(), text.size() + 1);
        UnmapViewOfFile(view);
        return true;
    }

private:
    std::string where_;
    std::vector<std::string> lines_;
};

// ---------------------------------------------------------------- a section of 4095 bytes

constexpr int OddSize = 4095;
const wchar_t* const OddName = L"Odd";
constexpr int WideAt = 3000;      // a wide text inside the bytes
constexpr int NarrowAt = 4090;    // a narrow text whose zero is the last byte
constexpr int LastIntAt = 4091;   // the last int that fits
constexpr int RunAt = 4083;       // three ints up to the last byte

// The caller's file: 4095 bytes none of which repeats its neighbour.
std::string OddPattern()
{
    std::string bytes(OddSize, '\0');
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<char>((k * 37 + 11) & 0xFF);
    return bytes;
}

// What one round of checks writes; each round writes other values at the
// same places, so what a round meets is known from the round before it.
struct RoundWrites {
    int first;
    int last;
    std::wstring wide;
    std::string narrow;
    int run[3];
};

RoundWrites WritesOf(int round)
{
    return {0x0A0B0C00 + round,
            0x1A1B1C00 + round,
            L"Привет" + std::wstring(1, static_cast<wchar_t>(L'0' + round)),
            "abc" + std::string(1, static_cast<char>('0' + round)),
            {0x2A2B2C00 + round, 0x3A3B3C00 + round, 0x4A4B4C00 + round}};
}

// The area's bytes before the round: the caller's file with the writes of the
// round before it, in the order that round made them.
std::string OddImage(int round)
{
    std::string bytes = OddPattern();
    if (round == 0)
        return bytes;
    const RoundWrites w = WritesOf(round - 1);
    Put(bytes, 0, TestSupport::BytesOf(&w.first));
    Put(bytes, LastIntAt, TestSupport::BytesOf(&w.last));
    Put(bytes, WideAt, TestSupport::BytesOf(w.wide.c_str(), w.wide.size() + 1));
    Put(bytes, NarrowAt, std::string(w.narrow.c_str(), w.narrow.size() + 1));
    Put(bytes, RunAt, TestSupport::BytesOf(w.run, 3));
    return bytes;
}

int IntIn(const std::string& bytes, size_t at)
{
    int value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

std::string OddBytes(const std::wstring& prefix)
{
    return AreaBytes(Global, prefix, OddName, 0, OddSize).value_or(NoArea);
}

// One round, by name in the global scope: the area is 4095 bytes; a
// projection's address plus k is byte k, both ways; values at 0 and up to the
// last byte, a wide text inside and a narrow one ending at the last byte, and
// a run of ints ending there, are read as the round before left them, written
// and read back; no box.
void ServesTheOddBytes(Findings& f, const std::wstring& prefix, int round)
{
    const wchar_t* const p = prefix.c_str();
    const std::string narrowPrefix = Narrow(prefix);
    const std::string image = OddImage(round);
    const RoundWrites w = WritesOf(round);
    const auto readInt = [&](int offset) { return VARROWIN(MemoryReadIntW, ReadIntFn)(Global, p, -1, OddName, offset); };
    const auto writeInt = [&](int offset, int value) {
        return VARROWIN(MemoryWriteIntW, WriteIntFn)(Global, p, -1, OddName, offset, value);
    };
    TestSupport::MessageBoxCapture boxes;

    const int size = VARROWIN(MemorySizeW, IntByNameFn<wchar_t>)(Global, p, -1, OddName);
    f.Expect(size == OddSize, "the size is " + std::to_string(size));

    char* const view = reinterpret_cast<char*>(static_cast<std::uintptr_t>(
        VARROWIN(MemoryOpenProjectionW, AddressByNameFn<wchar_t>)(Global, p, -1, OddName)));
    f.Expect(view != nullptr, "no projection");
    if (view != nullptr) {
        f.ExpectSame(std::string(view, OddSize), image, "the projection's bytes");
        view[OddSize - 1] = '!';
        const unsigned char last = VARROWIN(MemoryReadUCharW, ReadUCharFn)(Global, p, -1, OddName, OddSize - 1);
        f.Expect(last == '!', "the last byte written through the projection reads " + std::to_string(last));
        view[OddSize - 1] = image[OddSize - 1];
    }

    f.Expect(readInt(0) == IntIn(image, 0), "the int at 0");
    f.Expect(readInt(LastIntAt) == IntIn(image, LastIntAt), "the int at 4091");
    f.Expect(writeInt(0, w.first) == 1 && readInt(0) == w.first, "an int written at 0");
    f.Expect(writeInt(LastIntAt, w.last) == 1 && readInt(LastIntAt) == w.last, "an int written at 4091");

    f.Expect(VARROWIN(MemoryWriteStringW, WriteStringWFn)(Global, p, -1, OddName, WideAt, w.wide.c_str()) == 1,
             "the wide text written");
    const wchar_t* const wide = VARROWIN(MemoryReadStringW, ReadStringWFn)(
        Global, p, -1, OddName, WideAt, static_cast<int>(w.wide.size() + 1));
    f.Expect(wide != nullptr && std::wstring(wide) == w.wide, "the wide text read back");
    f.Expect(VARROWIN(MemoryWriteStringA, WriteStringAFn)(Global, narrowPrefix.c_str(), -1, "Odd", NarrowAt,
                                                          w.narrow.c_str()) == 1,
             "the narrow text written up to the last byte");
    const char* const narrow =
        VARROWIN(MemoryReadStringA, ReadStringAFn)(Global, narrowPrefix.c_str(), -1, "Odd", NarrowAt, 5);
    f.Expect(narrow != nullptr && std::string(narrow) == w.narrow, "the narrow text read back");

    f.Expect(VARROWIN(MemoryWriteIntArrayW, WriteIntArrayFn)(Global, p, -1, OddName, RunAt, w.run, 3, 0, 3) == 1,
             "the ints written up to the last byte");
    int back[3] = {};
    f.Expect(VARROWIN(MemoryReadIntArrayW, ReadIntArrayFn)(Global, p, -1, OddName, RunAt, back, 3, 0, 3) == 1 &&
                 std::memcmp(back, w.run, sizeof back) == 0,
             "the ints read back");

    f.ExpectSame(OddBytes(prefix), OddImage(round + 1), "the area's bytes after the round");
    f.ExpectNoBox(boxes);
}

// Accesses that touch byte 4095, past the section's end, while another
// holder keeps the section: each is refused with its box and the failure
// value, writes no byte, keeps the size, and leaves the global scope's
// mutexes free for another thread and another process.
void RefusesPastTheEnd(Findings& f, const std::wstring& prefix)
{
    const wchar_t* const p = prefix.c_str();
    const std::string narrowPrefix = Narrow(prefix);
    const int pair[2] = {0x5A5A5A5A, 0x5B5B5B5B};
    const struct {
        const char* what;
        const char* heading;
        unsigned offset;
        std::function<int()> call;
    } rows[] = {
        {"an int written at 4092", "int __cdecl MemoryWriteIntW(", 4092,
         [&] { return VARROWIN(MemoryWriteIntW, WriteIntFn)(Global, p, -1, OddName, 4092, 0x5A5A5A5A); }},
        {"an int read at 4092", "int __cdecl MemoryReadIntW(", 4092,
         [&] { return VARROWIN(MemoryReadIntW, ReadIntFn)(Global, p, -1, OddName, 4092); }},
        {"a narrow text written at 4093", "int __cdecl MemoryWriteStringA(", 4093,
         [&] { return VARROWIN(MemoryWriteStringA, WriteStringAFn)(Global, narrowPrefix.c_str(), -1, "Odd", 4093, "ab"); }},
        {"two ints written at 4088", "int __cdecl MemoryWriteIntArrayW(", 4088,
         [&] { return VARROWIN(MemoryWriteIntArrayW, WriteIntArrayFn)(Global, p, -1, OddName, 4088, pair, 2, 0, 2); }},
    };
    const std::wstring kernelName = AreaKernelName(Global, prefix, OddName);
    for (const auto& row : rows) {
        const std::string what = row.what;
        const std::string before = OddBytes(prefix);
        TestSupport::MessageBoxCapture boxes;
        const int result = row.call();
        f.Expect(result == 0, what + " answered " + std::to_string(result));
        const std::string problem = RefusalProblem(boxes.Calls(), row.heading, kernelName, row.offset, OddSize);
        f.Expect(problem.empty(), what + ": " + problem);
        f.ExpectSame(OddBytes(prefix), before, what + " changed the area");
        const int size = VARROWIN(MemorySizeW, IntByNameFn<wchar_t>)(Global, p, -1, OddName);
        f.Expect(size == OddSize, what + ": the size is " + std::to_string(size));
        f.Expect(TestSupport::AnotherThreadTakesScope(Global), what + ": another thread cannot take the scope");
        f.Expect(TestSupport::AnotherProcessTakesScope(Global), what + ": another process cannot take the scope");
    }
}

// MemoryOpenW of the area by name gives a handle and no box.
void OpensTheOddArea(Findings& f, const std::wstring& prefix)
{
    TestSupport::MessageBoxCapture boxes;
    f.Expect(VARROWIN(MemoryOpenW, HandleByNameFn<wchar_t>)(Global, prefix.c_str(), -1, OddName) != nullptr,
             "MemoryOpenW gave no handle");
    f.ExpectNoBox(boxes);
}

// The second process: reaches the area by name (its first read sets up a slot
// of its own on the section), runs a round, opens the area and runs another,
// tries the refusals while the first process holds the section, reports, and
// then keeps the section while the first process works on.
TEST_CHILD(ServeTheOddAreaByName)
{
    const std::wstring& prefix = arguments.at(0);
    Findings f;
    {
        f.At("second process, reaching the area by name");
        TestSupport::MessageBoxCapture boxes;
        const int first = VARROWIN(MemoryReadIntW, ReadIntFn)(Global, prefix.c_str(), -1, OddName, 0);
        f.Expect(first == IntIn(OddImage(1), 0), "the first read gives " + std::to_string(first));
        f.ExpectNoBox(boxes);
    }
    f.At("second process");
    ServesTheOddBytes(f, prefix, 1);
    f.At("second process, opening");
    OpensTheOddArea(f, prefix);
    f.At("second process after MemoryOpenW");
    ServesTheOddBytes(f, prefix, 2);
    f.At("second process, while the first holds the section");
    RefusesPastTheEnd(f, prefix);
    if (!f.WriteReport(ReportName(prefix)))
        return 100;
    if (!SignalAndWait(HoldingEvent(prefix), DoneEvent(prefix)))
        return 101;
    return static_cast<int>(f.Lines().size());
}

class SectionSizesTest : public AreaTest {
protected:
    void* Create(int scope, const std::wstring& name, int size, int index = -1)
    {
        return VARROWIN(MemoryCreateW, CreateFn<wchar_t>)(scope, prefix.c_str(), nullptr, index, name.c_str(), size);
    }
    int Size(int scope, const std::wstring& name, int index = -1)
    {
        return VARROWIN(MemorySizeW, IntByNameFn<wchar_t>)(scope, prefix.c_str(), index, name.c_str());
    }
    int WriteInt(int scope, int index, const std::wstring& name, int offset, int value)
    {
        return VARROWIN(MemoryWriteIntW, WriteIntFn)(scope, prefix.c_str(), index, name.c_str(), offset, value);
    }
    int ReadInt(int scope, int index, const std::wstring& name, int offset)
    {
        return VARROWIN(MemoryReadIntW, ReadIntFn)(scope, prefix.c_str(), index, name.c_str(), offset);
    }
    int CloseName(int scope, const std::wstring& name)
    {
        return VARROWIN(MemoryCloseNameW, CloseByNameFn)(scope, prefix.c_str(), name.c_str());
    }
    std::string Bytes(int scope, const std::wstring& name, size_t offset, size_t count)
    {
        return AreaBytes(scope, prefix, name, offset, count).value_or(NoArea);
    }
};

void ExpectNoFindings(const Findings& f)
{
    for (const std::string& line : f.Lines())
        ADD_FAILURE() << line;
}

std::string ReadFileBytes(const std::wstring& path)
{
    const Owned file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE)
        return "<no file>";
    std::string bytes(2 * OddSize, '\0');
    DWORD read = 0;
    if (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        return "<not read>";
    bytes.resize(read);
    return bytes;
}

// An area on a caller's file of 4095 bytes (size 0 takes the file's size)
// serves exactly those bytes wherever it is reached: in the process that made
// it, in a second process by name, before and after an open there, and in the
// maker after an open of its own. An access that touches byte 4095 is refused
// while the other process keeps the section, in either process and in the
// maker before and after its open (alone, the area could grow). The file
// keeps its length and ends up with the bytes written.
TEST_F(SectionSizesTest, AFilesSectionEndingInsideAPageServesExactlyItsBytes)
{
    const std::wstring path = folder / L"Odd.bin";
    ASSERT_TRUE(TestSupport::WriteFileBytes(path, OddPattern()));
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    {
        TestSupport::MessageBoxCapture boxes;
        ASSERT_NE(VARROWIN(MemoryCreateW, CreateFn<wchar_t>)(Global, prefix.c_str(), file, -1, OddName, 0), nullptr)
            << FirstBox(boxes);
        Findings f;
        f.At("the making process");
        ServesTheOddBytes(f, prefix, 0);
        ExpectNoFindings(f);
    }

    {
        const Owned holding(CreateEventW(nullptr, TRUE, FALSE, HoldingEvent(prefix).c_str()));
        const Owned done(CreateEventW(nullptr, TRUE, FALSE, DoneEvent(prefix).c_str()));
        const Owned report(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, ReportSize,
                                              ReportName(prefix).c_str()));
        ASSERT_NE(holding.Get(), nullptr);
        ASSERT_NE(done.Get(), nullptr);
        ASSERT_NE(report.Get(), nullptr);
        TestSupport::ChildProcess child(L"ServeTheOddAreaByName", {prefix});
        const SignalOnLeave release{done.Get()};
        const HANDLE waits[2] = {holding.Get(), child.Handle()};
        ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 120000), WAIT_OBJECT_0)
            << "the second process ended with " << child.Wait(0);
        if (const char* const text = static_cast<const char*>(MapViewOfFile(report.Get(), FILE_MAP_READ, 0, 0, 0))) {
            EXPECT_EQ(std::string(text), "") << "found by the second process";
            UnmapViewOfFile(text);
        }

        Findings f;
        f.At("the making process, while the second holds the section");
        RefusesPastTheEnd(f, prefix);
        f.At("the making process, opening");
        OpensTheOddArea(f, prefix);
        f.At("the making process after MemoryOpenW");
        ServesTheOddBytes(f, prefix, 3);
        f.At("the making process after MemoryOpenW, while the second holds the section");
        RefusesPastTheEnd(f, prefix);
        ExpectNoFindings(f);
        SetEvent(done.Get());
        EXPECT_EQ(child.Wait(), 0) << "the number of problems the second process found";
    }

    TestSupport::MessageBoxCapture boxes;
    EXPECT_EQ(Size(Global, OddName), OddSize);
    EXPECT_EQ(CloseName(Global, OddName), 1);
    EXPECT_FALSE(TestSupport::AreaExists(Global, prefix, OddName));
    EXPECT_TRUE(boxes.Calls().empty()) << FirstBox(boxes);
    CloseHandle(file);
    EXPECT_EQ(TestSupport::FileLength(path), OddSize);
    EXPECT_EQ(Difference(ReadFileBytes(path), OddImage(4)), "");
    EXPECT_EQ(TestSupport::FilesIn(folder.Path()), std::vector<std::wstring>{L"Odd.bin"}) << "no temporary file";
}

// ---------------------------------------------------------------- smaller sections

// Slot 1 asks 8192 bytes of a section that slot 0 holds with 4096 and is
// projected: a text that runs from 4000 to the section's end is read through
// that view up to the end (96 characters), not refused; the area stays as it is.
TEST_F(SectionSizesTest, AHeldViewReadsATextUpToASmallerSectionsEnd)
{
    TestSupport::MessageBoxCapture boxes;
    ASSERT_NE(Create(Terminal, L"Small", 4096, 0), nullptr) << FirstBox(boxes);
    ASSERT_NE(Create(Terminal, L"Small", 8192, 1), nullptr) << FirstBox(boxes);
    ASSERT_EQ(Size(Terminal, L"Small", 1), 4096);
    ASSERT_EQ(VARROWIN(MemorySetW, SetFn<wchar_t>)(Terminal, prefix.c_str(), 1, L"Small", 4000, 'x', 96), 1);
    const auto project = [&] {
        return VARROWIN(MemoryOpenProjectionW, AddressByNameFn<wchar_t>)(Terminal, prefix.c_str(), 1, L"Small");
    };

    ASSERT_NE(project(), 0u);
    const char* const narrow =
        VARROWIN(MemoryReadStringA, ReadStringAFn)(Terminal, Narrow(prefix).c_str(), 1, "Small", 4000, 200);
    ASSERT_NE(narrow, nullptr) << FirstBox(boxes);
    EXPECT_EQ(std::string(narrow), std::string(96, 'x'));

    ASSERT_NE(project(), 0u);
    const wchar_t* const wide =
        VARROWIN(MemoryReadStringW, ReadStringWFn)(Terminal, prefix.c_str(), 1, L"Small", 4000, 100);
    ASSERT_NE(wide, nullptr) << FirstBox(boxes);
    EXPECT_EQ(std::wstring(wide), std::wstring(48, static_cast<wchar_t>(0x7878)));

    EXPECT_TRUE(boxes.Calls().empty()) << FirstBox(boxes);
    EXPECT_EQ(Size(Terminal, L"Small", 1), 4096);
    EXPECT_EQ(Bytes(Terminal, L"Small", 3996, 100), std::string(4, '\0') + std::string(96, 'x'));
}

// Once the slot that kept the section smaller is closed, the slot left grows
// the area on an access past the section's end, as MemoryResize would: the
// access works, the bytes before stay, the added ones read zero, the size is
// the page that holds the access; nothing is left behind after the close.
TEST_F(SectionSizesTest, ASoleHolderGrowsASmallerSectionOnAccess)
{
    const auto writeText = [&](int index, const wchar_t* name, int offset, const char* text) {
        return VARROWIN(MemoryWriteStringA, WriteStringAFn)(Terminal, Narrow(prefix).c_str(), index,
                                                            Narrow(name).c_str(), offset, text);
    };
    const auto readText = [&](int index, const wchar_t* name, int offset, int count) {
        const char* const text = VARROWIN(MemoryReadStringA, ReadStringAFn)(Terminal, Narrow(prefix).c_str(), index,
                                                                            Narrow(name).c_str(), offset, count);
        return std::string(text == nullptr ? "<null>" : text);
    };
    const int value = 0x55667788;
    const struct {
        const wchar_t* name;
        std::function<bool(int index, const wchar_t* name)> access;  // answered and read back
        int offset;
        std::string bytes;  // the access leaves at offset
    } rows[] = {
        {L"ByWrite",
         [&](int index, const wchar_t* name) {
             return WriteInt(Terminal, index, name, 5000, value) == 1 && ReadInt(Terminal, index, name, 5000) == value;
         },
         5000, TestSupport::BytesOf(&value)},
        {L"ByRead", [&](int index, const wchar_t* name) { return ReadInt(Terminal, index, name, 6000) == 0; }, 6000,
         std::string(4, '\0')},
        {L"ByTextAcrossTheEnd",
         [&](int index, const wchar_t* name) {
             return writeText(index, name, 4094, "abc") == 1 && readText(index, name, 4094, 3) == "abc";
         },
         4094, std::string("abc\0", 4)},
    };
    const int kept = 0x11223344;
    TestSupport::MessageBoxCapture boxes;
    int slot = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.name));
        const int other = slot++;
        const int index = slot++;
        void* const first = Create(Terminal, row.name, 4096, other);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(Create(Terminal, row.name, 8192, index), nullptr);
        ASSERT_EQ(Size(Terminal, row.name, index), 4096);
        ASSERT_EQ(WriteInt(Terminal, index, row.name, 100, kept), 1);
        ASSERT_EQ(VARROWIN(MemoryCloseHandleW, CloseByHandleFn)(Terminal, prefix.c_str(), first), 1);
        ASSERT_EQ(Size(Terminal, row.name, index), 4096);
        ASSERT_TRUE(boxes.Calls().empty()) << FirstBox(boxes);

        EXPECT_TRUE(row.access(index, row.name));
        EXPECT_TRUE(boxes.Calls().empty()) << FirstBox(boxes);
        EXPECT_EQ(Size(Terminal, row.name, index), 8192);
        EXPECT_EQ(ReadInt(Terminal, index, row.name, 100), kept);
        std::string expected(8192, '\0');
        Put(expected, 100, TestSupport::BytesOf(&kept));
        Put(expected, static_cast<size_t>(row.offset), row.bytes);
        EXPECT_EQ(Difference(Bytes(Terminal, row.name, 0, 8192), expected), "");
        EXPECT_EQ(CloseName(Terminal, row.name), 1);
        boxes.Clear();
    }
    EXPECT_TRUE(TestSupport::FilesIn(folder.Path()).empty()) << "a temporary file stays";
}

// The second process: makes the area with one page, writes an int at 100 and
// keeps the section until the test has tried its refused growth.
TEST_CHILD(HoldAOnePageGlobalArea)
{
    const std::wstring& prefix = arguments.at(0);
    if (VARROWIN(MemoryCreateW, CreateFn<wchar_t>)(Global, prefix.c_str(), nullptr, -1, L"Held", 4096) == nullptr)
        return 10;
    if (VARROWIN(MemoryWriteIntW, WriteIntFn)(Global, prefix.c_str(), -1, L"Held", 100, 0x11223344) != 1)
        return 11;
    return SignalAndWait(HoldingEvent(prefix), DoneEvent(prefix)) ? 0 : 12;
}

// An area asked at 8192 on the one-page section of another process: growth
// past the page is refused while that process keeps the section, and works
// as soon as it has ended: the process's bytes stay, the size is two pages,
// and no temporary file is left after the close.
TEST_F(SectionSizesTest, AnAreaGrowsOnceTheOtherProcessLetsItsSectionGo)
{
    const Owned holding(CreateEventW(nullptr, TRUE, FALSE, HoldingEvent(prefix).c_str()));
    const Owned done(CreateEventW(nullptr, TRUE, FALSE, DoneEvent(prefix).c_str()));
    ASSERT_NE(holding.Get(), nullptr);
    ASSERT_NE(done.Get(), nullptr);
    TestSupport::ChildProcess child(L"HoldAOnePageGlobalArea", {prefix});
    const SignalOnLeave release{done.Get()};
    const HANDLE waits[2] = {holding.Get(), child.Handle()};
    ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 120000), WAIT_OBJECT_0)
        << "the other process ended with " << child.Wait(0);

    TestSupport::MessageBoxCapture boxes;
    const int kept = 0x11223344;
    const int value = 0x55667788;
    ASSERT_NE(Create(Global, L"Held", 8192), nullptr) << FirstBox(boxes);
    EXPECT_EQ(Size(Global, L"Held"), 4096);
    ASSERT_TRUE(boxes.Calls().empty()) << FirstBox(boxes);
    EXPECT_EQ(WriteInt(Global, -1, L"Held", 5000, value), 0);
    EXPECT_EQ(RefusalProblem(boxes.Calls(), "int __cdecl MemoryWriteIntW(", AreaKernelName(Global, prefix, L"Held"),
                             5000, 4096),
              "");
    EXPECT_TRUE(TestSupport::ScopeMutexesFree(Global));
    EXPECT_EQ(Size(Global, L"Held"), 4096);
    boxes.Clear();

    SetEvent(done.Get());
    ASSERT_EQ(child.Wait(), 0);
    EXPECT_EQ(WriteInt(Global, -1, L"Held", 5000, value), 1);
    EXPECT_TRUE(boxes.Calls().empty()) << FirstBox(boxes);
    EXPECT_EQ(ReadInt(Global, -1, L"Held", 5000), value);
    EXPECT_EQ(Size(Global, L"Held"), 8192);
    std::string expected(8192, '\0');
    Put(expected, 100, TestSupport::BytesOf(&kept));
    Put(expected, 5000, TestSupport::BytesOf(&value));
    EXPECT_EQ(Difference(Bytes(Global, L"Held", 0, 8192), expected), "");
    EXPECT_EQ(CloseName(Global, L"Held"), 1);
    EXPECT_FALSE(TestSupport::AreaExists(Global, prefix, L"Held"));
    EXPECT_TRUE(TestSupport::FilesIn(folder.Path()).empty()) << "a temporary file stays";
}

}  // namespace
}  // namespace Lifecycle
