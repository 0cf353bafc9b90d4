#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FailureText.h"
#include "TempFolder.h"
#include "Utils.Memory.ManagerMaps.h"

namespace {

using TestSupport::CaughtFailure;
using TestSupport::ExpectedFailure;
using TestSupport::FileExists;
using TestSupport::IsOpenHandle;
using TestSupport::NextHandleValue;
using TestSupport::SectionExists;
using Utils::Memory::ManagerMaps;
using Utils::Memory::Mapping;

constexpr const char* Source = "Utils.Memory";
constexpr const char* InitSignature = "void __cdecl Utils::Memory::ManagerMaps::Init(const unsigned __int64,const bool)";
constexpr const char* ByIndexSignature =
    "class Utils::Memory::Mapping *__cdecl Utils::Memory::ManagerMaps::InitClassCopy(const unsigned long,void *const ,"
    "const " TEST_WSTRING " &,const unsigned __int64)";
constexpr const char* ByNameSignature =
    "class Utils::Memory::Mapping *__cdecl Utils::Memory::ManagerMaps::InitClassCopy(void *const ,"
    "const " TEST_WSTRING " &,const unsigned __int64)";
constexpr const char* PointerByIndexSignature =
    "class Utils::Memory::Mapping *__cdecl Utils::Memory::ManagerMaps::PointerClassByIndex(const unsigned long)";
constexpr const char* IndexFreeSignature = "bool __cdecl Utils::Memory::ManagerMaps::IndexFreeClass(const unsigned long)";
constexpr const char* SetPathTempSignature =
    "void __cdecl Utils::Memory::Mapping::SetPathTemp(const " TEST_WSTRING " &)";

const std::wstring kIndexText = L"Индекс больше размера массива указателей на классы.";
const std::wstring kLimitText = L"Достигнуто предельное количество используемых файловых отображений.";

// The refusal of a folder that does not exist, which it names with a backslash.
std::wstring MissingFolderText(const std::wstring& folder)
{
    return L"Установлен несуществующий путь к каталогу временных файлов:\r\n\"" + folder + L"\\\"";
}

// Every test gets a TEMP folder of its own (the table's temporary files land
// there) and area names of its own, since tests run side by side.
class ManagerMapsTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::make_unique<TestSupport::TempFolder>();
        wchar_t saved[MAX_PATH + 1] = {};
        GetEnvironmentVariableW(L"TEMP", saved, MAX_PATH);
        savedTemp_ = saved;
        SetEnvironmentVariableW(L"TEMP", folder_->Path().c_str());
    }

    void TearDown() override
    {
        table = nullptr;
        SetEnvironmentVariableW(L"TEMP", savedTemp_.c_str());
        folder_.reset();
    }

    ManagerMaps& Table(unsigned long long slots)
    {
        table = new ManagerMaps();
        table->Init(slots, false);
        return *table;
    }

    static std::wstring Name(const std::wstring& user)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = test->name();
        return L"Global\\LumeaTest.Maps" + std::to_wstring(GetCurrentProcessId()) + L"." +
               std::wstring(name.begin(), name.end()) + L"." + user;
    }

    // The temporary files in the test's folder.
    unsigned TempFiles() const
    {
        unsigned count = 0;
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW((*folder_ / L"*.tmp").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return 0;
        do
            ++count;
        while (FindNextFileW(search, &found));
        FindClose(search);
        return count;
    }

    // A file of the caller's in the test's folder (not a temporary file).
    HANDLE CallerFile(const std::wstring& name, DWORD access, const std::string& bytes = std::string(16, 'x'))
    {
        TestSupport::WriteFileBytes(*folder_ / name, bytes);
        return CreateFileW((*folder_ / name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    Utils::Smart::Pointer<ManagerMaps> table;
    std::unique_ptr<TestSupport::TempFolder> folder_;

private:
    std::wstring savedTemp_;
};

void WriteInt(Mapping& map, unsigned long long offset, int value)
{
    ASSERT_TRUE(map.GeneralWrite(offset, &value, sizeof value));
}

int ReadInt(Mapping& map, unsigned long long offset)
{
    int value = 0;
    map.GeneralRead(offset, &value, sizeof value);
    return value;
}

TEST_F(ManagerMapsTest, InitGrowsTheTableWithFreeAutoClosingSlotsAndRefusesZero)
{
    ManagerMaps& maps = Table(3);
    const std::wstring zero = CaughtFailure([&] { maps.Init(0, false); });
    EXPECT_EQ(zero, ExpectedFailure(zero, InitSignature, Source,
                                    L"Инициализировано нулевым количеством копий пользовательских классов."));
    ASSERT_EQ(maps.Classes.size(), 3u);
    Mapping* const first = maps.PointerClassByIndex(0);

    maps.Init(5, false);
    maps.Init(5, false);
    ASSERT_EQ(maps.Classes.size(), 5u);
    EXPECT_EQ(maps.PointerClassByIndex(0), first);
    for (auto& slot : maps.Classes) {
        EXPECT_TRUE(slot->AutoClose);
        EXPECT_TRUE(slot->NameMapping.empty());
    }
    EXPECT_EQ(maps.CountFreeClasses(), 5u);
    EXPECT_EQ(maps.CountActiveClasses(), 0u);

    const std::wstring byIndex = CaughtFailure([&] { maps.InitClassCopy(5, nullptr, Name(L"A"), 8); });
    EXPECT_EQ(byIndex, ExpectedFailure(byIndex, ByIndexSignature, Source, kIndexText));
    const std::wstring pointer = CaughtFailure([&] { maps.PointerClassByIndex(5); });
    EXPECT_EQ(pointer, ExpectedFailure(pointer, PointerByIndexSignature, Source, kIndexText));
    const std::wstring free = CaughtFailure([&] { maps.IndexFreeClass(0xFFFFFFFF); });
    EXPECT_EQ(free, ExpectedFailure(free, IndexFreeSignature, Source, kIndexText));
}

TEST_F(ManagerMapsTest, ByNameTakesTheLowestFreeSlotAndOnlyEverEnlarges)
{
    ManagerMaps& maps = Table(3);
    EXPECT_EQ(maps.InitClassCopy(nullptr, L"", 8), nullptr);

    Mapping* const a = maps.InitClassCopy(nullptr, Name(L"A"), 100);
    Mapping* const b = maps.InitClassCopy(nullptr, Name(L"B"), 100);
    EXPECT_EQ(a, maps.PointerClassByIndex(0));
    EXPECT_EQ(b, maps.PointerClassByIndex(1));
    EXPECT_EQ(a->SizeMemory, 4096u);
    EXPECT_EQ(TempFiles(), 2u);
    WriteInt(*a, 100, 0x5A5A1234);

    EXPECT_EQ(maps.InitClassCopy(nullptr, Name(L"A"), 10000), a);
    EXPECT_EQ(a->SizeMemory, 12288u);
    EXPECT_EQ(maps.InitClassCopy(nullptr, Name(L"A"), 10), a);
    EXPECT_EQ(a->SizeMemory, 12288u);
    EXPECT_EQ(ReadInt(*a, 100), 0x5A5A1234);

    // Freeing slot 0 gives it to the next new name.
    maps.CloseAll(L".A");
    EXPECT_EQ(maps.InitClassCopy(nullptr, Name(L"C"), 8), a);
    Mapping* const d = maps.InitClassCopy(nullptr, Name(L"D"), 8);
    EXPECT_EQ(d, maps.PointerClassByIndex(2));

    const std::wstring full = CaughtFailure([&] { maps.InitClassCopy(nullptr, Name(L"E"), 8); });
    EXPECT_EQ(full, ExpectedFailure(full, ByNameSignature, Source, kLimitText));
    EXPECT_EQ(maps.InitClassCopy(nullptr, Name(L"D"), 8), d);
    EXPECT_EQ(maps.CountActiveClasses(), 3u);
    EXPECT_EQ(maps.CountFreeClasses(), 0u);
}

TEST_F(ManagerMapsTest, FindsByIndexNameViewAddressAndNewestHandle)
{
    ManagerMaps& maps = Table(4);
    Mapping* const a = maps.InitClassCopy(nullptr, Name(L"Quotes"), 8);
    Mapping* const b = maps.InitClassCopy(2, nullptr, Name(L"Ticks"), 8);

    EXPECT_NE(maps.PointerClassByIndex(1), nullptr);  // a free slot has its Mapping too
    EXPECT_TRUE(maps.IndexFreeClass(1));
    EXPECT_FALSE(maps.IndexFreeClass(2));
    EXPECT_EQ(maps.PointerClassByName(Name(L"Ticks")), b);
    EXPECT_EQ(maps.IndexByName(Name(L"Ticks")), 2);
    EXPECT_EQ(maps.PointerClassByName(Name(L"ticks")), nullptr);
    EXPECT_EQ(maps.IndexByName(Name(L"TICKS")), -1);
    EXPECT_EQ(maps.PointerClassByName(L""), nullptr);
    EXPECT_EQ(maps.IndexByName(L""), -1);

    EXPECT_EQ(maps.PointerClassByAddress(nullptr), nullptr);
    void* const view = b->ViewOfFile(0, 0);
    EXPECT_EQ(maps.PointerClassByAddress(view), b);

    // Create, then Open: only the newest handle finds the area; closing it
    // makes the created handle the current one again.
    void* const created = a->Handles.back();
    void* const opened = a->Open(a->NameMapping);
    EXPECT_EQ(a->Handles, (std::vector<void*>{nullptr, created, opened}));
    EXPECT_EQ(maps.PointerClassByHandle(created), nullptr);
    EXPECT_EQ(maps.PointerClassByHandle(opened), a);
    a->Close(opened);
    EXPECT_EQ(a->Handles, (std::vector<void*>{nullptr, created}));
    EXPECT_EQ(maps.PointerClassByHandle(created), a);
    EXPECT_EQ(maps.PointerClassByHandle(nullptr), nullptr);
}

TEST_F(ManagerMapsTest, ByIndexKeepsTheAreaTheSlotAlreadyHolds)
{
    ManagerMaps& maps = Table(2);
    EXPECT_EQ(maps.InitClassCopy(0, nullptr, L"", 8), nullptr);
    EXPECT_TRUE(maps.IndexFreeClass(0));

    Mapping* const a = maps.InitClassCopy(0, nullptr, Name(L"A"), 100);
    EXPECT_FALSE(a->AutoClose);
    const std::vector<void*> handles = a->Handles;
    WriteInt(*a, 8, 77);
    char* const view = static_cast<char*>(a->ViewOfFile(0, 0));

    EXPECT_EQ(maps.InitClassCopy(0, nullptr, Name(L"A"), 100), a);
    EXPECT_EQ(a->Handles, handles);
    EXPECT_EQ(a->AddressProjection, view);  // the held view is neither dropped nor orphaned
    EXPECT_EQ(ReadInt(*a, 8), 77);
    EXPECT_EQ(TempFiles(), 1u);

    EXPECT_EQ(maps.InitClassCopy(0, nullptr, Name(L"A"), 5000), a);
    EXPECT_EQ(a->SizeMemory, 8192u);
    EXPECT_EQ(ReadInt(*a, 8), 77);
    EXPECT_EQ(maps.InitClassCopy(0, nullptr, Name(L"A"), 10), a);
    EXPECT_EQ(a->SizeMemory, 8192u);
}

TEST_F(ManagerMapsTest, ByIndexWithAnotherNameClosesTheOldAreaOnceTheNewStands)
{
    ManagerMaps& maps = Table(2);
    Mapping* const slot = maps.InitClassCopy(0, nullptr, Name(L"Old"), 100);
    void* const oldHandle = slot->Handles.back();
    slot->ViewOfFile(0, 0);

    EXPECT_EQ(maps.InitClassCopy(0, nullptr, Name(L"New"), 100), slot);
    EXPECT_EQ(slot->NameMapping, Name(L"New"));
    EXPECT_EQ(slot->Handles.size(), 2u);
    EXPECT_EQ(slot->AddressProjection, nullptr);
    EXPECT_FALSE(IsOpenHandle(oldHandle));
    EXPECT_FALSE(SectionExists(Name(L"Old")));
    EXPECT_TRUE(SectionExists(Name(L"New")));
    EXPECT_EQ(maps.PointerClassByName(Name(L"Old")), nullptr);
    EXPECT_EQ(TempFiles(), 1u) << "the old area's temporary file went with it";
    EXPECT_TRUE(FileExists(slot->FileTemp));
}

TEST_F(ManagerMapsTest, TenThousandAccessesByIndexLeaveNoHandleBehind)
{
    ManagerMaps& maps = Table(2);
    maps.InitClassCopy(0, nullptr, Name(L"A"), 8);
    maps.InitClassCopy(1, nullptr, Name(L"B"), 8);
    const HANDLE before = NextHandleValue();
    for (int i = 0; i < 10000; ++i) {
        Mapping* const map = maps.InitClassCopy(i % 2, nullptr, Name(i % 2 ? L"B" : L"A"), 8);
        WriteInt(*map, 0, i);
    }
    EXPECT_EQ(NextHandleValue(), before);
    EXPECT_EQ(maps.PointerClassByIndex(0)->Handles.size(), 2u);
    EXPECT_EQ(ReadInt(*maps.PointerClassByIndex(1), 0), 9999);
    EXPECT_EQ(TempFiles(), 2u);
}

TEST_F(ManagerMapsTest, AFailedFirstCreationLeavesTheSlotFreeWithNothingBehind)
{
    ManagerMaps& maps = Table(2);
    const HANDLE readOnly = CallerFile(L"readonly.dat", GENERIC_READ);
    const HANDLE empty = CallerFile(L"empty.dat", GENERIC_READ | GENERIC_WRITE, "");
    ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
    ASSERT_NE(empty, INVALID_HANDLE_VALUE);
    struct Case {
        const char* name;
        HANDLE file;
        std::wstring area;
        unsigned long long size;
    };
    const Case cases[] = {
        {"read-only caller's file", readOnly, Name(L"ReadOnly"), 4096},
        {"empty caller's file", empty, Name(L"Empty"), 0},
        {"refused name", nullptr, L"NoSuchNamespace\\" + Name(L"Refused"), 4096},
    };
    // The runtime makes objects of its own at the first exception of a process.
    try {
        throw std::wstring();
    } catch (const std::wstring&) {
    }
    for (const Case& c : cases) {
        for (const bool byIndex : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (byIndex ? " by index" : " by name"));
            const HANDLE before = NextHandleValue();  // after the trace, which may start a thread
            const std::wstring failure = CaughtFailure([&] {
                if (byIndex)
                    maps.InitClassCopy(1, c.file, c.area, c.size);
                else
                    maps.InitClassCopy(c.file, c.area, c.size);
            });
            EXPECT_NE(failure.find(L"не создано."), std::wstring::npos) << failure;
            EXPECT_EQ(maps.CountActiveClasses(), 0u);
            EXPECT_EQ(maps.PointerClassByIndex(byIndex ? 1 : 0)->Handles, std::vector<void*>{nullptr});
            EXPECT_EQ(TempFiles(), 0u);
            EXPECT_EQ(NextHandleValue(), before);
        }
    }
    // Both slots still take an area afterwards.
    EXPECT_NE(maps.InitClassCopy(nullptr, Name(L"After"), 8), nullptr);
    EXPECT_NE(maps.InitClassCopy(1, nullptr, Name(L"AfterIndex"), 8), nullptr);
    CloseHandle(readOnly);
    CloseHandle(empty);
}

// The slot had given up its old area for the new name; when the new one cannot
// be made, the old handle is closed all the same and the slot is free.
TEST_F(ManagerMapsTest, AFailedRebindingByIndexFreesTheSlotAndClosesTheOldArea)
{
    ManagerMaps& maps = Table(2);
    const HANDLE readOnly = CallerFile(L"readonly.dat", GENERIC_READ);
    ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
    Mapping* const slot = maps.InitClassCopy(1, nullptr, Name(L"Held"), 8);
    void* const held = slot->Handles.back();
    slot->ViewOfFile(0, 0);

    EXPECT_FALSE(CaughtFailure([&] { maps.InitClassCopy(1, readOnly, Name(L"Other"), 4096); }).empty());
    EXPECT_TRUE(maps.IndexFreeClass(1));
    EXPECT_EQ(slot->Handles, std::vector<void*>{nullptr});
    EXPECT_EQ(slot->AddressProjection, nullptr);
    EXPECT_FALSE(IsOpenHandle(held));
    EXPECT_FALSE(SectionExists(Name(L"Held")));
    CloseHandle(readOnly);
}

TEST_F(ManagerMapsTest, CloseAllMatchesItsTextAnywhereAndDeletesOnlyOwnTemporaryFiles)
{
    ManagerMaps& maps = Table(5);
    const HANDLE caller = CallerFile(L"caller.dat", GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(caller, INVALID_HANDLE_VALUE);
    Mapping* const quotes = maps.InitClassCopy(nullptr, Name(L"Quotes"), 8);
    Mapping* const q2 = maps.InitClassCopy(1, nullptr, Name(L"Q2"), 8);
    Mapping* const ticks = maps.InitClassCopy(nullptr, Name(L"Ticks"), 8);
    Mapping* const onFile = maps.InitClassCopy(caller, Name(L"Qfile"), 4096);
    const std::wstring quotesFile = quotes->FileTemp, q2File = q2->FileTemp, ticksFile = ticks->FileTemp;
    quotes->ViewOfFile(0, 0);
    ASSERT_EQ(TempFiles(), 3u);

    EXPECT_TRUE(maps.CloseAll(L".Q"));
    for (Mapping* closed : {quotes, q2, onFile}) {
        EXPECT_TRUE(closed->NameMapping.empty());
        EXPECT_TRUE(closed->AutoClose);
        EXPECT_EQ(closed->AddressProjection, nullptr);
    }
    EXPECT_FALSE(FileExists(quotesFile));
    EXPECT_FALSE(FileExists(q2File));
    EXPECT_FALSE(SectionExists(Name(L"Quotes")));
    EXPECT_FALSE(SectionExists(Name(L"Qfile")));
    EXPECT_TRUE(FileExists(*folder_ / L"caller.dat"));
    EXPECT_TRUE(IsOpenHandle(caller));
    EXPECT_EQ(ticks->NameMapping, Name(L"Ticks"));
    EXPECT_TRUE(FileExists(ticksFile));

    EXPECT_TRUE(maps.CloseAll(L""));
    EXPECT_EQ(maps.CountActiveClasses(), 0u);
    EXPECT_EQ(TempFiles(), 0u);
    CloseHandle(caller);
}

TEST_F(ManagerMapsTest, CloseByFileHandleFreesTheSlotsOfThatFileAndDeletesNothing)
{
    ManagerMaps& maps = Table(5);
    const HANDLE caller = CallerFile(L"caller.dat", GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(caller, INVALID_HANDLE_VALUE);
    // A section another holder made first: its area has no file of this table's.
    const HANDLE outside = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                              Name(L"Outside").c_str());
    Mapping* const a = maps.InitClassCopy(caller, Name(L"A"), 4096);
    Mapping* const c = maps.InitClassCopy(caller, Name(L"C"), 4096);
    Mapping* const temp = maps.InitClassCopy(nullptr, Name(L"Temp"), 8);
    Mapping* const found = maps.InitClassCopy(nullptr, Name(L"Outside"), 8);
    void* const handleOfA = a->Handles.back();
    ASSERT_EQ(found->HandleFile, nullptr);

    EXPECT_TRUE(maps.CloseByFileHandle(caller));
    EXPECT_TRUE(a->NameMapping.empty());
    EXPECT_TRUE(c->NameMapping.empty());
    EXPECT_FALSE(a->AutoClose);
    EXPECT_FALSE(IsOpenHandle(handleOfA));
    EXPECT_TRUE(IsOpenHandle(caller));
    EXPECT_EQ(found->NameMapping, Name(L"Outside"));

    // Null: every slot without a backing file, the free ones included.
    EXPECT_TRUE(maps.CloseByFileHandle(nullptr));
    EXPECT_TRUE(found->NameMapping.empty());
    EXPECT_EQ(temp->NameMapping, Name(L"Temp"));
    EXPECT_EQ(maps.CountActiveClasses(), 1u);
    for (auto& slot : maps.Classes)
        if (slot.Get() != temp) {
            EXPECT_FALSE(slot->AutoClose);
        }
    EXPECT_EQ(TempFiles(), 1u);
    CloseHandle(outside);
    CloseHandle(caller);
}

TEST_F(ManagerMapsTest, DestroyingTheTableClosesEverySlotAndDeletesItsTemporaryFiles)
{
    const HANDLE caller = CallerFile(L"caller.dat", GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(caller, INVALID_HANDLE_VALUE);
    const HANDLE before = NextHandleValue();
    {
        ManagerMaps& maps = Table(4);
        maps.InitClassCopy(nullptr, Name(L"A"), 8)->ViewOfFile(0, 0);
        maps.InitClassCopy(1, nullptr, Name(L"B"), 8);
        maps.InitClassCopy(caller, Name(L"C"), 4096);
        ASSERT_EQ(TempFiles(), 2u);
        table = nullptr;
    }
    EXPECT_EQ(TempFiles(), 0u);
    for (const wchar_t* user : {L"A", L"B", L"C"})
        EXPECT_FALSE(SectionExists(Name(user))) << user;
    EXPECT_TRUE(FileExists(*folder_ / L"caller.dat"));
    EXPECT_TRUE(IsOpenHandle(caller));
    EXPECT_EQ(NextHandleValue(), before);
    CloseHandle(caller);
}

// A table takes the folder that "TEMP" names when it is set up or enlarged,
// and a bulk close takes it afresh for the slots it frees; a close never fails
// for it, and a slot freed while "TEMP" was wrong takes it at its next
// temporary file.
TEST_F(ManagerMapsTest, SetupAndBulkClosesTakeTheTempFolderOfTheirTime)
{
    const auto folders = [](ManagerMaps& maps) {
        std::vector<std::wstring> paths;
        for (auto& slot : maps.Classes)
            paths.push_back(slot->PathTemp);
        return paths;
    };
    const std::wstring first = folder_->Path() + L"\\";
    ManagerMaps& maps = Table(2);
    TestSupport::TempFolder other(L"ManagerMapsOther");
    const std::wstring second = other.Path() + L"\\";
    SetEnvironmentVariableW(L"TEMP", other.Path().c_str());
    maps.Init(4, false);
    EXPECT_EQ(folders(maps), (std::vector<std::wstring>{first, first, second, second}));
    Mapping* const made = maps.InitClassCopy(3, nullptr, Name(L"InSecond"), 8);
    EXPECT_EQ(made->FileTemp.rfind(second, 0), 0u) << made->FileTemp;

    EXPECT_TRUE(maps.CloseAll(L""));
    EXPECT_EQ(folders(maps), std::vector<std::wstring>(4, second));
    EXPECT_FALSE(FileExists(made->FileTemp));

    const std::wstring missing = *folder_ / L"missing";
    SetEnvironmentVariableW(L"TEMP", missing.c_str());
    maps.InitClassCopy(nullptr, Name(L"A"), 8);
    EXPECT_TRUE(maps.CloseAll(L""));
    EXPECT_TRUE(maps.CloseByFileHandle(nullptr));
    EXPECT_EQ(folders(maps), std::vector<std::wstring>(4, L""));
    const std::wstring refused = CaughtFailure([&] { maps.InitClassCopy(nullptr, Name(L"B"), 8); });
    EXPECT_EQ(refused, ExpectedFailure(refused, SetPathTempSignature, Source, MissingFolderText(missing)));
    EXPECT_EQ(maps.CountActiveClasses(), 0u);

    SetEnvironmentVariableW(L"TEMP", folder_->Path().c_str());
    Mapping* const later = maps.InitClassCopy(nullptr, Name(L"B"), 8);
    EXPECT_EQ(later->PathTemp, first);
    EXPECT_TRUE(FileExists(later->FileTemp));
}

TEST_F(ManagerMapsTest, ASetupWithAWrongTempFailsBeforeAnySlotIsAdded)
{
    ManagerMaps& maps = Table(2);
    const std::wstring missing = *folder_ / L"missing";
    SetEnvironmentVariableW(L"TEMP", missing.c_str());
    const std::wstring grown = CaughtFailure([&] { maps.Init(5, false); });
    EXPECT_EQ(grown, ExpectedFailure(grown, SetPathTempSignature, Source, MissingFolderText(missing)));
    EXPECT_EQ(maps.Classes.size(), 2u);
    maps.Init(2, false);  // nothing to add: "TEMP" is not asked

    Utils::Smart::Pointer<ManagerMaps> fresh(new ManagerMaps());
    const std::wstring made = CaughtFailure([&] { fresh->Init(3, false); });
    EXPECT_EQ(made, ExpectedFailure(made, SetPathTempSignature, Source, MissingFolderText(missing)));
    EXPECT_TRUE(fresh->Classes.empty());
}

// The largest table a scope can have is set up, closed in bulk, and let go.
TEST_F(ManagerMapsTest, ATableOfTheLargestSizeIsSetUpClosedAndLetGo)
{
    ManagerMaps& maps = Table(65535);
    EXPECT_EQ(maps.CountFreeClasses(), 65535u);
    Mapping* const last = maps.InitClassCopy(65534, nullptr, Name(L"Last"), 8);
    EXPECT_EQ(last->PathTemp, folder_->Path() + L"\\");
    EXPECT_TRUE(maps.CloseByFileHandle(nullptr));
    EXPECT_EQ(maps.CountActiveClasses(), 1u);
    EXPECT_TRUE(maps.CloseAll(L""));
    EXPECT_EQ(maps.CountFreeClasses(), 65535u);
    EXPECT_EQ(TempFiles(), 0u);
    maps.InitClassCopy(65534, nullptr, Name(L"Again"), 8);
    EXPECT_EQ(TempFiles(), 1u);
    table = nullptr;
    EXPECT_EQ(TempFiles(), 0u);
    EXPECT_FALSE(SectionExists(Name(L"Again")));
}

}  // namespace
