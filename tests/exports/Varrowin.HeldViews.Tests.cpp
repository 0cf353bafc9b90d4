// A host's projection through growths, through the real Varrowin.dll. A
// growth that succeeds (by MemoryResize, or by a read that reaches past the
// end) makes the area's section again: the held view is mapped anew over it
// at the address the host keeps. A growth that fails is refused because
// another holder keeps the area's section at one page (a second slot of this
// process bound by index to the name, or another process): the call answers 0
// with its box, and the host's projection stays as it was. Either way the
// held view is still mapped at the host's address, over the area's bytes,
// and the area still knows it as its held view; after a refusal the section
// handles the host holds stay open too.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>

#include "ChildProcess.h"
#include "HostsView.h"
#include "Varrowin.Lifecycle.Fixture.h"

namespace Lifecycle {
namespace {

using WriteIntFn = int(int, const wchar_t*, int, const wchar_t*, int, int);
using ReadIntFn = int(int, const wchar_t*, int, const wchar_t*, int);
using WriteNarrowTextFn = int(int, const char*, int, const char*, int, const char*);
using ReadNarrowTextFn = char*(int, const char*, int, const char*, int, int);

// A growth that the other holder refuses: the opening of its export's box and
// the size, in whole pages, that the refusal reports as asked for.
struct Growth {
    const wchar_t* tag;
    const wchar_t* exportOpening;
    int requested;
    std::function<int(int scope, const std::wstring& prefix, int index, const std::wstring& name)> call;
};

const Growth Growths[] = {
    {L"Write", L"Ошибка в функции \"int __cdecl MemoryWriteIntW(", 12288,
     [](int scope, const std::wstring& prefix, int index, const std::wstring& name) {
         return VARROWIN(MemoryWriteIntW, WriteIntFn)(scope, prefix.c_str(), index, name.c_str(), 9000, 0x0BADF00D);
     }},
    {L"Resize", L"Ошибка в функции \"int __cdecl MemoryResizeW(", 16384,
     [](int scope, const std::wstring& prefix, int index, const std::wstring& name) {
         return VARROWIN(MemoryResizeW, ResizeFn<wchar_t>)(scope, prefix.c_str(), index, name.c_str(), 16384);
     }},
};

using TestSupport::ProjectBetweenFreedRanges;
using TestSupport::ViewAt;

// The exports on an area of a slot table of the test's own, and what a host
// expects of its projection once a growth is over.
class HostsProjectionTest : public AreaTest {
protected:
    static void* Create(int scope, const std::wstring& areaPrefix, int index, const std::wstring& name)
    {
        return VARROWIN(MemoryCreateW, CreateFn<wchar_t>)(scope, areaPrefix.c_str(), nullptr, index, name.c_str(),
                                                           4096);
    }
    static std::uint64_t CreateProjection(int scope, const std::wstring& areaPrefix, int index,
                                          const std::wstring& name)
    {
        return VARROWIN(MemoryCreateProjectionW, CreateProjectionFn<wchar_t>)(scope, areaPrefix.c_str(), nullptr,
                                                                              index, name.c_str(), 4096);
    }
    static int WriteInt(int scope, const std::wstring& areaPrefix, int index, const std::wstring& name, int offset,
                        int value)
    {
        return VARROWIN(MemoryWriteIntW, WriteIntFn)(scope, areaPrefix.c_str(), index, name.c_str(), offset, value);
    }
    static int ReadInt(int scope, const std::wstring& areaPrefix, int index, const std::wstring& name, int offset)
    {
        return VARROWIN(MemoryReadIntW, ReadIntFn)(scope, areaPrefix.c_str(), index, name.c_str(), offset);
    }

    // The area (reached by slot `index`, or by name with -1) holds 0x11223344
    // at 0 and `last` at 4092, and the host's projection is at `view`. The
    // projection is used both ways and is still the area's held view: when
    // it covers the whole area it is handed out again as it is (a view kept
    // over the size before a growth is replaced by a whole one instead), and
    // the area is found by its address and lets it go, as the last step.
    static void ExpectTheHostsViewKept(int scope, const std::wstring& areaPrefix, int index,
                                       const std::wstring& name, char* const view, const int last,
                                       const bool coversTheArea)
    {
        ASSERT_TRUE(TestSupport::ViewStartsAt(view));

        // It shows the area's bytes, and the area sees what the host writes.
        int atFirst = 0, atLast = 0;
        std::memcpy(&atFirst, view, 4);
        std::memcpy(&atLast, view + 4092, 4);
        ASSERT_EQ(atFirst, 0x11223344);
        ASSERT_EQ(atLast, last);
        EXPECT_EQ(ReadInt(scope, areaPrefix, index, name, 0), atFirst);
        EXPECT_EQ(ReadInt(scope, areaPrefix, index, name, 4092), atLast);
        const int fromHost = 0x600DCAFE;
        std::memcpy(view + 8, &fromHost, 4);
        EXPECT_EQ(ReadInt(scope, areaPrefix, index, name, 8), fromHost);

        if (coversTheArea) {
            EXPECT_EQ(ViewAt(CreateProjection(scope, areaPrefix, index, name)), view);
        }
        EXPECT_EQ(VARROWIN(MemoryUnProjectionW, UnProjectionFn<wchar_t>)(scope, areaPrefix.c_str(), -1, L"",
                                                                         reinterpret_cast<std::uintptr_t>(view)),
                  1);
    }
};

// A terminal area of one page, projected by the host, grows to two pages and
// answers as a success does: by MemoryResize, or by a narrow text read at 4090
// with a count of 7, which reaches 4097. The held view is mapped again over
// the grown section, at the host's address: the host goes on with the address
// it has.
TEST_F(HostsProjectionTest, StaysAtItsAddressThroughAGrowth)
{
    struct Row {
        const wchar_t* tag;
        const char* text;  // written at 4090 before the growth, or none
        int last;          // the int at 4092 then
        std::function<bool(const std::wstring& areaPrefix)> grows;
    };
    const Row rows[] = {
        {L"Resize", nullptr, 0x55667788,
         [](const std::wstring& areaPrefix) {
             return VARROWIN(MemoryResizeW, ResizeFn<wchar_t>)(Terminal, areaPrefix.c_str(), -1, L"Grown", 8192) == 1;
         }},
        {L"ReadString", "abcde", 'c' | 'd' << 8 | 'e' << 16,
         [](const std::wstring& areaPrefix) {
             const char* const text = VARROWIN(MemoryReadStringA, ReadNarrowTextFn)(
                 Terminal, Narrow(areaPrefix).c_str(), -1, "Grown", 4090, 7);
             return text != nullptr && std::string(text) == "abcde";
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Narrow(row.tag));
        const std::wstring areaPrefix = prefix + row.tag;
        TestSupport::MessageBoxCapture boxes;
        char* const view =
            ProjectBetweenFreedRanges([&] { return CreateProjection(Terminal, areaPrefix, -1, L"Grown"); });
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(WriteInt(Terminal, areaPrefix, -1, L"Grown", 0, 0x11223344), 1);
        ASSERT_EQ(WriteInt(Terminal, areaPrefix, -1, L"Grown", 4092, 0x55667788), 1);
        if (row.text) {
            ASSERT_EQ(VARROWIN(MemoryWriteStringA, WriteNarrowTextFn)(Terminal, Narrow(areaPrefix).c_str(), -1,
                                                                      "Grown", 4090, row.text),
                      1);
        }

        EXPECT_TRUE(row.grows(areaPrefix));
        EXPECT_EQ(VARROWIN(MemorySizeW, IntByNameFn<wchar_t>)(Terminal, areaPrefix.c_str(), -1, L"Grown"), 8192);
        ExpectTheHostsViewKept(Terminal, areaPrefix, -1, L"Grown", view, row.last, false);
        const auto calls = boxes.Calls();
        EXPECT_TRUE(calls.empty()) << (calls.empty() ? std::wstring() : calls[0].text).c_str();
        // Closed, so that its temporary file and the TEMP folder can go.
        VARROWIN(MemoryCloseAllW, int(int, const wchar_t*, const wchar_t*))(Terminal, areaPrefix.c_str(), L"");
    }
}

class RefusedGrowthTest : public HostsProjectionTest {
protected:
    // The area (reached by slot `index`, or by name with -1) holds 0x11223344
    // at 0 and 0x55667788 at 4092, and the host holds its projection at
    // `view`. The growth is refused with its box and leaves no mutex owned,
    // and the projection is kept as it was.
    static void ExpectRefusedGrowthKeepsTheView(const Growth& growth, int scope, const std::wstring& areaPrefix,
                                                int index, const std::wstring& name, char* const view)
    {
        {
            TestSupport::MessageBoxCapture boxes;
            EXPECT_EQ(growth.call(scope, areaPrefix, index, name), 0);
            const auto calls = boxes.Calls();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].text.rfind(growth.exportOpening, 0), 0u) << calls[0].text;
            EXPECT_NE(calls[0].text.find(L"\nВ файловом отображении \"" +
                                         TestSupport::AreaKernelName(static_cast<unsigned short>(scope), areaPrefix,
                                                                     name) +
                                         L"\"\nразмер не изменён: отображение уже существует с меньшим размером."
                                         L"\nЗапрошенный размер: " +
                                         std::to_wstring(growth.requested) +
                                         L"\nРазмер существующего отображения: 4096"),
                      std::wstring::npos)
                << calls[0].text;
        }
        EXPECT_TRUE(TestSupport::ScopeMutexesFree(static_cast<unsigned short>(scope)));
        EXPECT_EQ(VARROWIN(MemorySizeW, IntByNameFn<wchar_t>)(scope, areaPrefix.c_str(), index, name.c_str()), 4096);

        ExpectTheHostsViewKept(scope, areaPrefix, index, name, view, 0x55667788, true);
    }
};

// Slot 0 makes the area with one page; slot 1, bound by index to the same
// name, finds that section and holds the projection. Slot 0 keeps the section
// at one page, so slot 1 cannot grow it.
TEST_F(RefusedGrowthTest, OfASecondSlotKeepsTheHostsProjection)
{
    for (const Growth& growth : Growths) {
        SCOPED_TRACE(Narrow(growth.tag));
        const std::wstring areaPrefix = prefix + growth.tag;  // a slot table of its own
        ASSERT_NE(Create(Terminal, areaPrefix, 0, L"Held"), nullptr);
        ASSERT_NE(Create(Terminal, areaPrefix, 1, L"Held"), nullptr);
        ASSERT_EQ(WriteInt(Terminal, areaPrefix, 1, L"Held", 0, 0x11223344), 1);
        ASSERT_EQ(WriteInt(Terminal, areaPrefix, 1, L"Held", 4092, 0x55667788), 1);
        char* const view =
            ProjectBetweenFreedRanges([&] { return CreateProjection(Terminal, areaPrefix, 1, L"Held"); });
        ASSERT_NE(view, nullptr);
        ExpectRefusedGrowthKeepsTheView(growth, Terminal, areaPrefix, 1, L"Held", view);
    }
}

// The refusal is decided before the slot lets anything go: the section
// handles the host was given stay open and stay the slot's, and no temporary
// file is made. The rows are the two growths above and an access that the
// slot's size holds but its section does not.
TEST_F(RefusedGrowthTest, LeavesTheHostsHandlesOpen)
{
    using CloseHandleFn = int(int, const wchar_t*, void*);
    struct Row {
        const wchar_t* tag;
        std::function<int(const std::wstring& areaPrefix)> call;
    };
    const Row rows[] = {
        {Growths[0].tag, [](const std::wstring& areaPrefix) { return Growths[0].call(Terminal, areaPrefix, 1, L"Held"); }},
        {Growths[1].tag, [](const std::wstring& areaPrefix) { return Growths[1].call(Terminal, areaPrefix, 1, L"Held"); }},
        {L"Read", [](const std::wstring& areaPrefix) { return ReadInt(Terminal, areaPrefix, 1, L"Held", 5000); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Narrow(row.tag));
        const std::wstring areaPrefix = prefix + L"Handles" + row.tag;
        ASSERT_NE(Create(Terminal, areaPrefix, 0, L"Held"), nullptr);
        void* const created = VARROWIN(MemoryCreateW, CreateFn<wchar_t>)(Terminal, areaPrefix.c_str(), nullptr, 1,
                                                                          L"Held", 8192);
        void* const opened = VARROWIN(MemoryOpenW, HandleByNameFn<wchar_t>)(Terminal, areaPrefix.c_str(), 1, L"Held");
        ASSERT_NE(created, nullptr);
        ASSERT_NE(opened, nullptr);
        const auto files = TestSupport::FilesIn(folder.Path());
        {
            TestSupport::MessageBoxCapture boxes;
            EXPECT_EQ(row.call(areaPrefix), 0);
            EXPECT_EQ(boxes.Calls().size(), 1u);
        }
        EXPECT_EQ(TestSupport::FilesIn(folder.Path()), files) << "no temporary file was made";
        TestSupport::MessageBoxCapture boxes;
        const auto closeHandle = VARROWIN(MemoryCloseHandleW, CloseHandleFn);
        EXPECT_EQ(closeHandle(Terminal, areaPrefix.c_str(), opened), 1) << "the newest handle is the slot's still";
        EXPECT_EQ(closeHandle(Terminal, areaPrefix.c_str(), created), 1) << "and so is the one before it";
        EXPECT_TRUE(boxes.Calls().empty());
        EXPECT_EQ(VARROWIN(MemoryCheckIndexW, int(int, const wchar_t*, int))(Terminal, areaPrefix.c_str(), 1), 1)
            << "the slot is free with its last handle";
    }
}

// arguments: prefix, area name, "ready" event, "go" event. Opens the global
// area by name at one page, so that its section stays at that size until
// this process is told to go.
TEST_CHILD(HoldTheGlobalAreaAtOnePage)
{
    if (VARROWIN(MemoryCreateW, CreateFn<wchar_t>)(Global, arguments.at(0).c_str(), nullptr, -1,
                                                   arguments.at(1).c_str(), 4096) == nullptr)
        return 1;
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, arguments.at(2).c_str());
    const HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, arguments.at(3).c_str());
    if (ready == nullptr || go == nullptr)
        return 2;
    SetEvent(ready);
    return WaitForSingleObject(go, 60000) == WAIT_OBJECT_0 ? 0 : 3;
}

// The other process that holds the area while it lives; told to go, and
// waited for, when it goes.
class OtherProcessHolding {
public:
    OtherProcessHolding(const std::wstring& prefix, const std::wstring& name)
        : readyName_(prefix + L"." + name + L".ready"),
          goName_(prefix + L"." + name + L".go"),
          ready_(CreateEventW(nullptr, TRUE, FALSE, readyName_.c_str())),
          go_(CreateEventW(nullptr, TRUE, FALSE, goName_.c_str())),
          child_(L"HoldTheGlobalAreaAtOnePage", {prefix, name, readyName_, goName_})
    {
    }
    OtherProcessHolding(const OtherProcessHolding&) = delete;
    OtherProcessHolding& operator=(const OtherProcessHolding&) = delete;
    ~OtherProcessHolding()
    {
        SetEvent(go_);
        child_.Wait();
        CloseHandle(ready_);
        CloseHandle(go_);
    }

    bool Holds() { return WaitForSingleObject(ready_, 20000) == WAIT_OBJECT_0; }
    int Go()
    {
        SetEvent(go_);
        return child_.Wait();
    }

private:
    std::wstring readyName_, goName_;
    HANDLE ready_, go_;
    TestSupport::ChildProcess child_;
};

// This process makes the global area on its own temporary file and projects
// it; another process opens it by name and keeps its section at one page.
TEST_F(RefusedGrowthTest, WhileAnotherProcessHoldsTheAreaKeepsTheHostsProjection)
{
    for (const Growth& growth : Growths) {
        SCOPED_TRACE(Narrow(growth.tag));
        const std::wstring name = std::wstring(L"Held") + growth.tag;
        ASSERT_NE(Create(Global, prefix, -1, name), nullptr);
        ASSERT_EQ(WriteInt(Global, prefix, -1, name, 0, 0x11223344), 1);
        ASSERT_EQ(WriteInt(Global, prefix, -1, name, 4092, 0x55667788), 1);
        OtherProcessHolding other(prefix, name);
        ASSERT_TRUE(other.Holds());
        char* const view = ProjectBetweenFreedRanges([&] { return CreateProjection(Global, prefix, -1, name); });
        ASSERT_NE(view, nullptr);
        ExpectRefusedGrowthKeepsTheView(growth, Global, prefix, -1, name, view);
        EXPECT_EQ(other.Go(), 0);
    }
}

}  // namespace
}  // namespace Lifecycle
