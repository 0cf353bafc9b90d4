// Refused accesses to an area that holds a view. A host keeps the address of
// a held view (a projection) and goes on using it after one of its calls
// failed: a refused access must leave that view, its address and its fields
// exactly as they were, so the bytes behind the address stay mapped.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "FailureText.h"
#include "Utils.Memory.Fixture.h"
#include "Utils.Memory.h"

namespace {

using MemoryTests::AreaTest;
using MemoryTests::Bytes;
using MemoryTests::GeneralSetSignature;
using MemoryTests::OffsetTooLarge;
using MemoryTests::Source;
using MemoryTests::ViewOfFileSignature;
using TestSupport::CaughtFailure;
using TestSupport::ExpectedFailure;
using Utils::Memory::Mapping;

constexpr const char* GeneralReadSignature =
    "bool __cdecl Utils::Memory::Mapping::GeneralRead(const unsigned __int64,void *,unsigned __int64)";
constexpr const char* CountSignature =
    "unsigned __int64 __cdecl Utils::Checking::CountDirect<unsigned __int64,unsigned __int64,unsigned __int64>"
    "(const class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,"
    "const unsigned __int64,const unsigned __int64,const unsigned __int64)[f][d]";

constexpr unsigned __int64 AllOnes = ~0ULL;
constexpr unsigned __int64 AreaSize = 1048576;

// The view keeper's refusal as the access reports it: read and write pass it
// on, the fill wraps it into its not-filled text.
std::wstring ExpectedRefusal(const std::wstring& failure, const std::wstring& name, bool fill,
                             const std::wstring& message)
{
    if (!fill)
        return ExpectedFailure(failure, ViewOfFileSignature, Source, message);
    const std::wstring notFilled = L"В файловом отображении \"" + name + L"\" память не заполнена.";
    const size_t at = failure.find(notFilled);
    if (at == std::wstring::npos)
        return L"<no not-filled text>";
    // The caught text follows the not-filled text and names its own line.
    const std::wstring cause = failure.substr(at + notFilled.size());
    return ExpectedFailure(failure, GeneralSetSignature, Source,
                           notFilled + ExpectedFailure(cause, ViewOfFileSignature, Source, message));
}

struct Access {
    const char* what;
    bool fill;
    std::function<void(Mapping&, unsigned __int64)> run;
};

const Access Accesses[] = {
    {"read", false,
     [](Mapping& map, unsigned __int64 offset) {
         unsigned char buffer[4] = {};
         map.GeneralRead(offset, buffer, sizeof buffer);
     }},
    {"write", false, [](Mapping& map, unsigned __int64 offset) { map.GeneralWrite(offset, "abcd", 4); }},
    {"fill", true, [](Mapping& map, unsigned __int64 offset) { map.GeneralSet(offset, 300, 2); }},
};

class HeldViewTest : public AreaTest {
protected:
    void SetUp() override
    {
        area.AutoClose = true;
        area.Create(nullptr, AreaName(), AreaSize, true);
    }

    struct Held {
        char* address;
        unsigned __int64 start, size;
    };

    // The whole area's view, held as the projection exports hold it.
    static Held HoldWholeView(Mapping& map)
    {
        map.ViewOfFile(0, 0);
        return {map.AddressProjection, map.StartProjection, map.SizeProjection};
    }

    // The view is still the one held, and the bytes behind its address are
    // the area's in both directions; witness holds a handle on the section.
    static void ExpectStillHeld(Mapping& map, const Held& held, Mapping& witness)
    {
        ASSERT_EQ(map.AddressProjection, held.address) << "the host's address was let go";
        EXPECT_TRUE(map.ProjectionActive);
        EXPECT_EQ(map.StartProjection, held.start);
        EXPECT_EQ(map.SizeProjection, held.size);
        const unsigned __int64 last = held.size - 1;
        held.address[last] = 'H';
        EXPECT_EQ(Peek(witness, held.start + last, 1), Bytes{'H'});
        ASSERT_TRUE(map.GeneralWrite(held.start + last, "w", 1));
        EXPECT_EQ(held.address[last], 'w');
        EXPECT_EQ(map.AddressProjection, held.address);
    }

    Mapping area;
};

// Offsets at or past the area's end, and accesses that do not fit in a
// section that is smaller than the size recorded for the area (it existed
// before with that size): every access is refused and the held view stays.
TEST_F(HeldViewTest, AccessRefusedPastTheEndKeepsTheHeldViewAndItsAddress)
{
    Mapping owner;  // makes the small section that the larger areas then find
    owner.AutoClose = true;
    owner.Create(nullptr, AreaName(L".small"), 8192, true);
    Mapping larger, partly;
    for (Mapping* map : {&larger, &partly}) {
        map->AutoClose = true;
        map->Create(nullptr, AreaName(L".small"), 200000, true);
    }

    const Held wholeArea = HoldWholeView(area);
    ASSERT_EQ(wholeArea.size, AreaSize);
    const Held wholeSection = HoldWholeView(larger);
    ASSERT_EQ(wholeSection.size, 8192u);
    partly.ViewOfFile(0, 100);  // the section's first page only
    const Held firstPage{partly.AddressProjection, partly.StartProjection, partly.SizeProjection};
    ASSERT_EQ(firstPage.size, 4096u);

    struct Case {
        Mapping* map;
        const Held* held;
        unsigned __int64 offset, end;
    };
    const Case cases[] = {
        {&area, &wholeArea, AreaSize, AreaSize},
        {&area, &wholeArea, AreaSize + 1, AreaSize},
        {&area, &wholeArea, AreaSize + 70000, AreaSize},
        {&area, &wholeArea, AllOnes, AreaSize},
        {&larger, &wholeSection, 8190, 8192},  // starts inside the section, ends past it
        {&larger, &wholeSection, 8192, 8192},
        {&larger, &wholeSection, 100000, 8192},
        {&partly, &firstPage, 8190, 8192},  // outside the held view, and past the section's end
    };
    for (const Case& c : cases)
        for (const Access& access : Accesses) {
            SCOPED_TRACE(std::string(access.what) + " at " + std::to_string(c.offset));
            const std::wstring failure = CaughtFailure([&] { access.run(*c.map, c.offset); });
            EXPECT_EQ(failure, ExpectedRefusal(failure, c.map->NameMapping, access.fill,
                                               OffsetTooLarge(c.map->NameMapping, c.offset, c.end)));
            ExpectStillHeld(*c.map, *c.held, *c.map);
        }
    partly.CloseAndReset(true);
    larger.CloseAndReset(true);
    owner.CloseAndReset(true);
}

// A text that runs on past a partial held view is read on aside from it, and
// ends where the bytes the area serves end: on a section smaller than the
// area, at the section's end, as at an area's end. Without a section handle
// left it is refused as the byte read refuses it. The held view stays in
// every case.
TEST_F(HeldViewTest, StringReadOnPastThePartialHeldViewKeepsItAndEndsWithTheSection)
{
    Mapping owner;  // makes the small section that the larger area then finds
    owner.AutoClose = true;
    owner.Create(nullptr, AreaName(L".small"), 8192, true);
    Mapping larger;
    larger.AutoClose = true;
    larger.Create(nullptr, AreaName(L".small"), 200000, true);
    Mapping witness;
    witness.Open(AreaName());
    for (Mapping* map : {&larger, &area}) {
        map->GeneralSet(0, 'x', 8192);  // no zero before the section's end
        map->ViewOfFile(0, 100);        // the first page only
        ASSERT_EQ(map->SizeProjection, 4096u);
    }
    const Held smallerSection{larger.AddressProjection, larger.StartProjection, larger.SizeProjection};
    const Held noHandle{area.AddressProjection, area.StartProjection, area.SizeProjection};

    EXPECT_EQ(larger.ReadViewA(4000, 4192), std::string(4192, 'x')) << "to the section's end";
    EXPECT_EQ(larger.ReadViewW(4000, 2096), std::wstring(2096, static_cast<wchar_t>(0x7878)));
    EXPECT_EQ(larger.ReadViewA(4000, 4193), std::string(4192, 'x')) << "past the section's end";
    EXPECT_EQ(larger.ReadViewW(4000, 2500), std::wstring(2096, static_cast<wchar_t>(0x7878)));
    ExpectStillHeld(larger, smallerSection, larger);

    area.Close(area.Handles.back());
    ASSERT_FALSE(area.HoldsSection());
    const std::wstring noHandles = L"В файловом отображении \"" + AreaName() + L"\" отсутствуют системные дескрипторы.";
    const std::wstring failure = CaughtFailure([&] { area.ReadViewA(4000, 200); });
    EXPECT_EQ(failure, ExpectedRefusal(failure, area.NameMapping, false, noHandles));
    ExpectStillHeld(area, noHandle, witness);
    area.UnViewOfFile();
    witness.Close();
    larger.CloseAndReset(true);
    owner.CloseAndReset(true);
}

// A missing count is refused before the view is touched: with it the view
// would be moved to the offset, away from the host's address.
TEST_F(HeldViewTest, MissingCountKeepsTheHeldView)
{
    const Held held = HoldWholeView(area);
    unsigned char buffer[4] = {};
    const std::wstring failure = CaughtFailure([&] { area.GeneralRead(70000, buffer, 0); });
    const auto line = TestSupport::FailureLine(failure, Source);
    ASSERT_TRUE(line);
    EXPECT_EQ(failure, ExpectedFailure(failure, CountSignature, "Utils.Checking", L"\r\n") + L"В методе\r\n" +
                           Utils::Error::PlaceW(GeneralReadSignature, Source, *line) +
                           L"\r\n\r\nОтсутствует количество элементов.");
    ExpectStillHeld(area, held, area);
}

// The area's last section handle is closed while the view keeps the section
// alive: an access outside the view is refused for want of a handle, and the
// view it cannot replace stays.
TEST_F(HeldViewTest, AreaWithoutASectionHandleKeepsTheHeldView)
{
    Mapping witness;
    witness.Open(AreaName());
    const Held held = HoldWholeView(area);
    area.Close(area.Handles.back());
    ASSERT_FALSE(area.HoldsSection());

    for (const Access& access : Accesses) {
        SCOPED_TRACE(access.what);
        const std::wstring failure = CaughtFailure([&] { access.run(area, AreaSize); });
        EXPECT_EQ(failure, ExpectedRefusal(failure, AreaName(), access.fill,
                                           L"В файловом отображении \"" + AreaName() +
                                               L"\" отсутствуют системные дескрипторы."));
        ExpectStillHeld(area, held, witness);
    }
    area.UnViewOfFile();
    witness.Close();
}

}  // namespace
