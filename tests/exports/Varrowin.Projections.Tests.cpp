// Projections through the real Varrowin.dll: a view of an area held for the
// host, whose address plus a byte offset is the area's byte at that offset.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "Varrowin.Lifecycle.Fixture.h"

namespace Lifecycle {
namespace {

// A handle that no area has.
void* const UnknownHandle = reinterpret_cast<void*>(0x7FF0);

// ---------------------------------------------------------------- failing calls

#define PROJECTION_ROWS(Suffix, C, Str)                                                                           \
    ExportRow{"CreateProjection" #Suffix,                                                                         \
              "unsigned __int64 __cdecl MemoryCreateProjection" #Suffix "(const int," Str                         \
              ",void *const ,const int," Str ",const int)",                                                       \
              SlotSetUpSignature, InitFileSignature, true,                                                        \
              [](int scope, const std::wstring& prefix, int index, const std::wstring& name) {                    \
                  return VARROWIN(MemoryCreateProjection##Suffix, CreateProjectionFn<C>)(                         \
                      scope, Text<C>(prefix).c_str(), nullptr, index, Text<C>(name).c_str(), 4096);               \
              }},                                                                                                 \
        ExportRow{"OpenProjection" #Suffix,                                                                       \
                  "unsigned __int64 __cdecl MemoryOpenProjection" #Suffix "(const int," Str ",const int," Str ")", \
                  PointerByIndexSignature, SearchByNameSignature, false,                                           \
                  [](int scope, const std::wstring& prefix, int index, const std::wstring& name) {                \
                      return VARROWIN(MemoryOpenProjection##Suffix, AddressByNameFn<C>)(                          \
                          scope, Text<C>(prefix).c_str(), index, Text<C>(name).c_str());                          \
                  }},                                                                                             \
        ExportRow{"ProjectionByName" #Suffix,                                                                     \
                  "unsigned __int64 __cdecl MemoryProjectionByName" #Suffix "(const int," Str ",const int," Str   \
                  ")",                                                                                            \
                  PointerByIndexSignature, SearchByNameSignature, false,                                          \
                  [](int scope, const std::wstring& prefix, int index, const std::wstring& name) {                \
                      return VARROWIN(MemoryProjectionByName##Suffix, AddressByNameFn<C>)(                        \
                          scope, Text<C>(prefix).c_str(), index, Text<C>(name).c_str());                          \
                  }},                                                                                             \
        ExportRow{"ProjectionByHandle" #Suffix,                                                                   \
                  "unsigned __int64 __cdecl MemoryProjectionByHandle" #Suffix "(const int," Str                   \
                  ",const int,void *const )",                                                                     \
                  PointerByIndexSignature, SearchByHandleSignature, false,                                        \
                  [](int scope, const std::wstring& prefix, int index, const std::wstring& name) {                \
                      /* no name: no handle; any name: a handle no area has */                                    \
                      return VARROWIN(MemoryProjectionByHandle##Suffix, ByHandleFn<C>)(                           \
                          scope, Text<C>(prefix).c_str(), index, name.empty() ? nullptr : UnknownHandle);         \
                  }},                                                                                             \
        ExportRow{"UnProjection" #Suffix,                                                                         \
                  "int __cdecl MemoryUnProjection" #Suffix "(const int," Str ",const int," Str                    \
                  ",const unsigned __int64)",                                                                     \
                  PointerByIndexSignature, SearchAddressSignature, false,                                         \
                  [](int scope, const std::wstring& prefix, int index, const std::wstring& name) {                \
                      return AsNumber(VARROWIN(MemoryUnProjection##Suffix, UnProjectionFn<C>)(                    \
                          scope, Text<C>(prefix).c_str(), index, Text<C>(name).c_str(), 0));                      \
                  }}

using ProjectionFailures = FailingCalls;

// Each row built by PROJECTION_ROWS is one export called so that it must fail; CheckFailingCalls
// judges the row against the test's own prefix, and the test's name states what it demands: the
// failure value, the row's box and the mutexes free afterwards.
TEST_P(ProjectionFailures, GiveTheFailureValueTheirBoxAndFreeMutexes)
{
    CheckFailingCalls(GetParam(), prefix);
}

// Each PROJECTION_ROWS expansion yields five rows (create, open, by name, by handle,
// unprojection), so the suite runs ten: the W set with wide texts and the A set with narrow ones,
// each row carrying the exact signature its box must name; PrintRow gives each instance its label.
INSTANTIATE_TEST_SUITE_P(Exports, ProjectionFailures,
                         testing::Values(PROJECTION_ROWS(W, wchar_t, "const wchar_t *"),
                                         PROJECTION_ROWS(A, char, "const char *")),
                         PrintRow);

// ---------------------------------------------------------------- the calls that work

class ProjectionTest : public AreaTest {
protected:
    // Index -1 picks the area by its name, 0 or more that slot; the returned 64-bit address is
    // turned into a pointer, and a null pointer is how the tests see a failed call.
    char* CreateProjection(int scope, const std::wstring& name, int size, int index = -1)
    {
        return Pointer(VARROWIN(MemoryCreateProjectionW, CreateProjectionFn<wchar_t>)(
            scope, prefix.c_str(), nullptr, index, name.c_str(), size));
    }
    // Opens a projection of an area that already exists, by name or by slot, through the wide twin
    // and the fixture's prefix.
    char* OpenProjection(int scope, const std::wstring& name, int index = -1)
    {
        return Pointer(VARROWIN(MemoryOpenProjectionW, AddressByNameFn<wchar_t>)(scope, prefix.c_str(), index,
                                                                                  name.c_str()));
    }
    // The address goes to the export as an integer; the tests below expect 1 when a held view is
    // released or none is held, and 0 when no area holds that address.
    int UnProjection(int scope, const std::wstring& name, const void* address, int index = -1)
    {
        return VARROWIN(MemoryUnProjectionW, UnProjectionFn<wchar_t>)(
            scope, prefix.c_str(), index, name.c_str(), reinterpret_cast<std::uintptr_t>(address));
    }
    // Always selects the area by name (index -1); offset, value and count go to the export
    // unchanged.
    int Set(int scope, const std::wstring& name, int offset, int value, int count)
    {
        return VARROWIN(MemorySetW, SetFn<wchar_t>)(scope, prefix.c_str(), -1, name.c_str(), offset, value, count);
    }
    // Changes the size of the named area; the tests check the views handed out afterwards against
    // the new size.
    int Resize(int scope, const std::wstring& name, int size)
    {
        return VARROWIN(MemoryResizeW, ResizeFn<wchar_t>)(scope, prefix.c_str(), -1, name.c_str(), size);
    }

    // Goes through uintptr_t so the 64-bit result becomes a pointer without sign change; a 0
    // result becomes nullptr.
    static char* Pointer(std::uint64_t address) { return reinterpret_cast<char*>(static_cast<std::uintptr_t>(address)); }

    // Whether nothing is mapped at the address any more.
    static bool Unmapped(const void* address)
    {
        // VirtualQuery returns 0 for an address outside the process's range, and MEM_FREE marks a
        // range with no reservation at all; any other state, reserved or committed, counts as
        // still mapped.
        MEMORY_BASIC_INFORMATION info{};
        return VirtualQuery(address, &info, sizeof(info)) == 0 || info.State == MEM_FREE;
    }
};

// Bytes must match both ways: what the DLL writes shows through the view, and what the host writes
// through the view is what the DLL reads back.
TEST_F(ProjectionTest, TheAddressPlusAnOffsetIsTheAreasByteBothWays)
{
    TestSupport::MessageBoxCapture boxes;
    // The capture taken before this line lets the last check prove that none of these calls raised
    // a box.
    char* const view = CreateProjection(Terminal, L"Bytes", 8192);
    ASSERT_NE(view, nullptr);

    // The fill goes by name through the DLL, not through the view, yet the next line reads its
    // result through the view with no new projection.
    ASSERT_EQ(Set(Terminal, L"Bytes", 5000, 70000, 1), 1);
    EXPECT_EQ(std::string(view + 5000, 4), std::string("\x70\x11\x01\0", 4));

    // Offsets 8189 to 8191 are the last three bytes of the 8192 asked for, so the view must reach
    // the area's very end.
    std::memcpy(view + 8189, "xyz", 3);
    EXPECT_EQ(AreaBytes(Terminal, prefix, L"Bytes", 8189, 3), "xyz");
    std::memset(view, 'Q', 10);
    // The expectation after this line holds Clear to the area's first eight bytes: bytes 8 and 9
    // keep the 'Q' written through the view.
    EXPECT_EQ(VARROWIN(MemoryClearW, IntByNameFn<wchar_t>)(Terminal, prefix.c_str(), -1, L"Bytes"), 1);
    EXPECT_EQ(std::string(view, 10), std::string(8, '\0') + "QQ");

    // The whole view held is handed out again, by either twin.
    EXPECT_EQ(CreateProjection(Terminal, L"Bytes", 8192), view);
    // The narrow twin asks for only 100 bytes and still gets the same address: the held whole view
    // is handed out whatever size is asked.
    EXPECT_EQ(Pointer(VARROWIN(MemoryCreateProjectionA, CreateProjectionFn<char>)(
                  Terminal, Narrow(prefix).c_str(), nullptr, -1, "Bytes", 100)),
              view);
    EXPECT_TRUE(boxes.Calls().empty());
}

// A fill makes the area first, so opening finds an existing area; each later lookup, by name or by
// handle, must hand out a whole view that still shows the bytes written through the earlier one.
TEST_F(ProjectionTest, OpeningReplacesTheViewWithAFreshWholeOne)
{
    TestSupport::MessageBoxCapture boxes;
    // Offset 0 with count 8192 makes the area of that name and gives it the bytes that the write
    // at offset 8000 later needs.
    ASSERT_EQ(Set(Terminal, L"Fresh", 0, 0, 8192), 1);
    char* const first = OpenProjection(Terminal, L"Fresh");
    ASSERT_NE(first, nullptr);
    std::memcpy(first + 8000, "first", 5);

    const auto byName = VARROWIN(MemoryProjectionByNameA, AddressByNameFn<char>);
    // The narrow by-name twin replaces the held view; the five bytes written through the first
    // view must show through the second.
    char* const second = Pointer(byName(Terminal, Narrow(prefix).c_str(), -1, "Fresh"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::string(second + 8000, 5), "first");
    // A new view may land at the old address; only when the addresses differ can the test demand
    // that the replaced view is gone.
    if (second != first) {
        EXPECT_TRUE(Unmapped(first));
    }

    // MemoryCreateW on a name that already has an area yields a value the next call uses as that
    // area's handle; the size of 1 is far below the area's bytes.
    void* const handle = VARROWIN(MemoryCreateW, CreateFn<wchar_t>)(Terminal, prefix.c_str(), nullptr, -1, L"Fresh", 1);
    const auto byHandle = VARROWIN(MemoryProjectionByHandleW, ByHandleFn<wchar_t>);
    // The view found by handle still shows the bytes at 8000, so it covers the whole area, not the
    // single byte asked for at creation.
    char* const third = Pointer(byHandle(Terminal, prefix.c_str(), -1, handle));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(std::string(third + 8000, 5), "first");
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(ProjectionTest, ResizeMovesTheViewAndCreateProjectionHandsOutAWholeOneAgain)
{
    TestSupport::MessageBoxCapture boxes;
    char* const before = CreateProjection(Terminal, L"Resized", 4096);
    ASSERT_NE(before, nullptr);
    before[100] = 'M';
    // The area grows from 4096 to 20000 bytes while the host still holds the view made at 4096.
    ASSERT_EQ(Resize(Terminal, L"Resized", 20000), 1);

    // Asking again with the old size of 4096 must hand out a view over the grown area, carrying
    // the byte written before the resize.
    char* const after = CreateProjection(Terminal, L"Resized", 4096);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after[100], 'M');
    // Byte 20000 lies past the 4096 asked for at creation; seeing the fill through the view shows
    // the view spans the grown area.
    ASSERT_EQ(Set(Terminal, L"Resized", 20000, 65, 1), 1);
    EXPECT_EQ(after[20000], 'A') << "the view covers the added bytes";
    // When the view moved, the old address belongs to no area, so releasing it gives 0; the
    // current one is released with 1.
    if (after != before) {
        EXPECT_EQ(UnProjection(Terminal, L"", before), 0) << "the old address is no area's view";
    }
    EXPECT_EQ(UnProjection(Terminal, L"", after), 1);
    EXPECT_TRUE(boxes.Calls().empty());
}

// A view that an access moved away from the area's start must not be handed
// out: the host would write its offsets into the wrong bytes.
TEST_F(ProjectionTest, CreateProjectionReplacesAViewThatAnAccessMoved)
{
    TestSupport::MessageBoxCapture boxes;
    char* const first = CreateProjection(Terminal, L"Moved", 4096);
    ASSERT_NE(first, nullptr);
    first[0] = 'M';
    // With the area at 200000 bytes, a fill at 150000 reaches beyond the first page the view
    // covers, so the access has to move the view.
    ASSERT_EQ(Resize(Terminal, L"Moved", 200000), 1);      // the view stays over the first page
    ASSERT_EQ(Set(Terminal, L"Moved", 150000, 66, 1), 1);   // the access moves it away from byte 0

    // The moved view may not be handed out: the result must start at byte 0 (the 'M') and reach
    // byte 150000 (66, the 'B').
    char* const view = CreateProjection(Terminal, L"Moved", 4096);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[0], 'M');
    EXPECT_EQ(view[150000], 'B');
    // Bytes written at 200000 through the view must land in the area at that same offset, so view
    // and area agree past the old page.
    std::memcpy(view + 200000, "end", 3);
    EXPECT_EQ(AreaBytes(Terminal, prefix, L"Moved", 200000, 3), "end");
    // Once the held view is whole again, it is handed out unchanged.
    EXPECT_EQ(CreateProjection(Terminal, L"Moved", 4096), view) << "a whole view is kept";
    EXPECT_TRUE(boxes.Calls().empty());
}

// An area set up on a section that already exists with fewer bytes than it
// asked for (here the section of slot 0, made first) gets a view up to the
// section's end, the most of it there is. Asking again must hand out that
// view as it is: a view unmapped and mapped anew, even at the same address,
// pulls the pages from under a host thread that works through the address.
TEST_F(ProjectionTest, CreateProjectionKeepsAViewThatReachesTheEndOfASmallerSection)
{
    TestSupport::MessageBoxCapture boxes;
    // Slot 0 is made first with 4096 bytes, so its section exists when slot 1 asks for 8192 under
    // the same name.
    ASSERT_NE(CreateProjection(Terminal, L"Small", 4096, 0), nullptr);
    char* const view = CreateProjection(Terminal, L"Small", 8192, 1);
    ASSERT_NE(view, nullptr);

    // The host thread polls the view's state while the main thread asks for the projection 200
    // times; a single moment seen unmapped fails the test, even if the same address comes back.
    std::atomic<bool> done{false};
    std::atomic<int> unmapped{0};
    std::thread host([&] {
        while (!done)
            unmapped += Unmapped(view) ? 1 : 0;
    });
    int moved = 0;
    // Each of the 200 calls must return the very address of the first, counted in moved.
    for (int call = 0; call < 200; ++call)
        moved += CreateProjection(Terminal, L"Small", 8192, 1) != view ? 1 : 0;
    done = true;
    host.join();
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(unmapped, 0) << "the view was unmapped between calls";
    // Byte 4095 is the last of the 4096-byte section, the most that the view can reach, and the
    // write must show in the area.
    view[4095] = 'S';
    EXPECT_EQ(AreaBytes(Terminal, prefix, L"Small", 4095, 1), "S");
    EXPECT_TRUE(boxes.Calls().empty());
}

// A fill at a negative offset is refused before the registry is asked; the
// refusal leaves the host's projection mapped and held: the host goes on
// using it. (A refusal in the storage layer leaves a held view alike: the
// storage tests show it.)
TEST_F(ProjectionTest, AFillRefusedForItsOffsetLeavesTheProjectionInPlace)
{
    TestSupport::MessageBoxCapture boxes;
    // OpenProjection after CreateProjection replaces the held view, so view is the one the area
    // holds when the fills are refused.
    ASSERT_NE(CreateProjection(Terminal, L"Kept", 8192), nullptr);
    char* const view = OpenProjection(Terminal, L"Kept");
    ASSERT_NE(view, nullptr);
    const char* const signature =
        "int __cdecl MemorySetW(const int,const wchar_t *,const int,const wchar_t *,const int,const int,const int)";

    // Each offset comes with the count -offset (1 and 8192), so the refused fill would end exactly
    // at byte 0.
    for (const int offset : {-1, -8192}) {
        SCOPED_TRACE(offset);
        boxes.Clear();
        EXPECT_EQ(Set(Terminal, L"Kept", offset, 65, -offset), 0);
        const auto calls = boxes.Calls();
        ASSERT_EQ(calls.size(), 1u);
        const std::wstring& shown = calls[0].text;
        // The box names a line that is not fixed here; FailureLine takes it from the shown text so
        // the expected text can be built around it.
        const auto line = TestSupport::FailureLine(shown, "Varrowin");
        ASSERT_TRUE(line.has_value()) << shown;
        // The refusal text is wrapped with the same signature and line, and the result wrapped
        // once more: the box must carry that nesting exactly.
        const std::wstring refusal = TestSupport::ExportBoxText(signature, *line, L"Смещение меньше нуля.");
        EXPECT_EQ(shown, TestSupport::ExportBoxText(signature, *line, refusal));
        // The refusal must leave the scope's mutexes free for other callers.
        EXPECT_TRUE(TestSupport::ScopeMutexesFree(Terminal));

        // After each refusal the same view must stay mapped and live both ways: a write through it
        // reaches the area, and a fill through the DLL shows in it.
        ASSERT_FALSE(Unmapped(view)) << "the host's projection was let go";
        view[8191] = 'K';
        EXPECT_EQ(AreaBytes(Terminal, prefix, L"Kept", 8191, 1), "K");
        ASSERT_EQ(Set(Terminal, L"Kept", 8190, 66, 1), 1);
        EXPECT_EQ(view[8190], 'B');
    }
    // The release by address succeeds only if the area still holds the very view opened before the
    // refusals.
    EXPECT_EQ(UnProjection(Terminal, L"", view), 1) << "the area still holds the view at that address";
}

TEST_F(ProjectionTest, UnProjectionReleasesTheHeldViewFoundByAddressIndexOrName)
{
    TestSupport::MessageBoxCapture boxes;
    char* const byAddress = CreateProjection(Terminal, L"Released", 4096);
    ASSERT_NE(byAddress, nullptr);
    // An empty name with an address finds the area by the view it holds; releasing unmaps the
    // view.
    EXPECT_EQ(UnProjection(Terminal, L"", byAddress), 1);
    EXPECT_TRUE(Unmapped(byAddress));
    // The address is now held by no area, so a second release gives 0.
    EXPECT_EQ(UnProjection(Terminal, L"", byAddress), 0) << "no area holds it any more";
    // Releasing by name when that area holds no view counts as success.
    EXPECT_EQ(UnProjection(Terminal, L"Released", nullptr), 1) << "no view held is no failure";

    // By index the slot's view goes, whatever the address says.
    char* const byIndex = CreateProjection(Terminal, L"", 4096, 2);
    ASSERT_NE(byIndex, nullptr);
    // With index 2 the slot decides; the address 0x12345 is ignored, and the slot's view is
    // unmapped all the same.
    EXPECT_EQ(UnProjection(Terminal, L"", reinterpret_cast<void*>(0x12345), 2), 1);
    EXPECT_TRUE(Unmapped(byIndex));
    EXPECT_EQ(UnProjection(Terminal, L"", byIndex), 0);
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(ProjectionTest, AFreeSlotHasNoSectionToProject)
{
    TestSupport::MessageBoxCapture boxes;
    // Slot 3 was never set up, so opening it fails with null and a single box.
    EXPECT_EQ(OpenProjection(Terminal, L"", 3), nullptr);
    const auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 1u);
    // ExpectedExportBox takes the shown text so the parts that are not fixed can be matched; the
    // inner failure is the mapping call of Utils.Memory, wrapped by the export's own signature.
    EXPECT_EQ(calls[0].text,
              ExpectedExportBox(calls[0].text,
                                "unsigned __int64 __cdecl MemoryOpenProjectionW(const int,const wchar_t *,const int,"
                                "const wchar_t *)",
                                "void *__cdecl Utils::Memory::Mapping::ViewOfFile(const unsigned __int64,"
                                "unsigned __int64)",
                                "Utils.Memory", L"В файловом отображении \"\" отсутствуют системные дескрипторы."));
    // Even a failure deep in the mapping code must leave the scope's mutexes free.
    EXPECT_TRUE(TestSupport::ScopeMutexesFree(Terminal));
}

TEST_F(ProjectionTest, RepeatedProjectionsKeepOneViewAndNoHandle)
{
    TestSupport::MessageBoxCapture boxes;
    ASSERT_NE(CreateProjection(Terminal, L"Repeated", 8192), nullptr);
    // Each round opens (replacing the held view), fills one byte, and makes one failing open of
    // free slot 3, which raises exactly one box.
    const auto round = [&] {
        char* const view = OpenProjection(Terminal, L"Repeated");
        Set(Terminal, L"Repeated", 100, 65, 1);
        OpenProjection(Terminal, L"", 3);  // a free slot: a box
        return view;
    };
    round();  // the first failure text loads what it needs for good
    // Measured after the first round, so the test demands that 20 more rounds of opens, fills and
    // failures leave this value where it was.
    const HANDLE before = TestSupport::NextHandleValue();
    std::vector<char*> views;
    for (int i = 0; i < 20; ++i)
        views.push_back(round());
    EXPECT_EQ(TestSupport::NextHandleValue(), before);
    // 21 boxes: one from the round before the measurement and one from each of the 20 rounds after
    // it.
    EXPECT_EQ(boxes.Calls().size(), 21u);
    // Every view but the last was replaced and must be unmapped; views that reused the last one's
    // address are skipped.
    for (char* const view : views)
        if (view != views.back()) {
            EXPECT_TRUE(Unmapped(view));
        }
    // The last fill (65 at offset 100) must show through the view still held.
    EXPECT_EQ(views.back()[100], 'A');
}

// Fills from several threads while another keeps replacing the held view:
// each fill runs under RW_ on the view of the moment, so none is lost.
TEST_F(ProjectionTest, FillsFromManyThreadsMeetViewsReplacedMeanwhile)
{
    TestSupport::MessageBoxCapture boxes;
    // The area is 3 × 65536 = 196608 bytes; the highest fill offset is (199 × 4 + 3) × 200 =
    // 159800, well inside.
    ASSERT_NE(CreateProjection(Terminal, L"Busy", 65536 * 3), nullptr);
    constexpr int writers = 4;
    constexpr int fills = 200;
    std::atomic<bool> done{false};
    // The projector keeps replacing the held view until all writers are done, so fills meet views
    // that change under them.
    std::thread projector([&] {
        while (!done)
            OpenProjection(Terminal, L"Busy");
    });
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer)
        threads.emplace_back([&, writer] {
            for (int fill = 0; fill < fills; ++fill)
                Set(Terminal, L"Busy", (fill * writers + writer) * 200, 'a' + writer, 1);
        });
    for (std::thread& thread : threads)
        thread.join();
    done = true;
    projector.join();

    // Reads 800 × 200 = 160000 bytes; a missing area yields a text the checks below cannot match.
    const std::string bytes = AreaBytes(Terminal, prefix, L"Busy", 0, fills * writers * 200).value_or("<no area>");
    for (int index = 0; index < fills * writers; ++index)
        ASSERT_EQ(bytes[static_cast<size_t>(index) * 200], 'a' + index % writers) << "fill " << index;
    EXPECT_TRUE(boxes.Calls().empty());
}

// Runs in a child process with the parent's prefix as its first argument; each non-zero exit code
// names the step that failed, 0 means all held.
TEST_CHILD(ProjectAGlobalAreaAndWrite)
{
    const std::wstring& prefix = arguments.at(0);
    // In the global scope the same prefix and name reach the parent's area from this other
    // process.
    const auto address = VARROWIN(MemoryCreateProjectionW, CreateProjectionFn<wchar_t>)(
        Global, prefix.c_str(), nullptr, -1, L"Seen", 8192);
    char* const view = reinterpret_cast<char*>(static_cast<std::uintptr_t>(address));
    if (view == nullptr)
        return 10;
    // The parent wrote "parent" at offset 10 before starting the child, so this view must already
    // see it.
    if (std::string(view + 10, 6) != "parent")
        return 11;
    std::memcpy(view + 20, "child", 5);
    // Fills two bytes at 30 with 65, which the parent reads as "AA" followed by an untouched zero.
    if (VARROWIN(MemorySetW, SetFn<wchar_t>)(Global, prefix.c_str(), -1, L"Seen", 30, 65, 2) != 1)
        return 12;
    return 0;
}

TEST_F(ProjectionTest, AProjectionSeesTheWritesOfAnotherProcess)
{
    TestSupport::MessageBoxCapture boxes;
    // The area is global so the child process can reach it with the same prefix and name.
    char* const view = CreateProjection(Global, L"Seen", 8192);
    ASSERT_NE(view, nullptr);
    std::memcpy(view + 10, "parent", 6);
    // The child is run to completion with the prefix before the parent reads its writes.
    EXPECT_EQ(TestSupport::RunChild(L"ProjectAGlobalAreaAndWrite", {prefix}), 0);
    EXPECT_EQ(std::string(view + 20, 5), "child");
    // Byte 32 stays zero, so the child's fill covered only its two bytes.
    EXPECT_EQ(std::string(view + 30, 3), std::string("AA\0", 3));
    EXPECT_TRUE(boxes.Calls().empty());
}

}  // namespace
}  // namespace Lifecycle
