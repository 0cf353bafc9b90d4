// The registry: scope names, mutex names, commutation and its tables, the
// lookups and their hand-over of RW_, the registry operations and the slot
// counts; and that every failure leaves the scope's mutexes free.
#include <cstring>
#include <functional>
#include <vector>

#include "ChildProcess.h"
#include "MT.Memory.Fixture.h"
#include "Utils.Handle.h"

using namespace RegistryTests;

namespace {

struct NameCase {
    unsigned short scope;
    std::wstring prefix;
    std::wstring key;
    std::wstring namePrefix;
    unsigned long slots;
};

const std::wstring& KeyOf(const Memory& memory, unsigned short scope)
{
    return scope == Global ? memory.KeyGlobal : scope == Terminal ? memory.KeyTerminal : memory.KeyWindow;
}

const std::wstring& NamePrefixOf(const Memory& memory, unsigned short scope)
{
    return scope == Global     ? memory.NamePrefixGlobal
           : scope == Terminal ? memory.NamePrefixTerminal
                               : memory.NamePrefixWindow;
}

}  // namespace

TEST_F(RegistryTest, CommutationBuildsTheScopeNamesAndATableOfTheScopeCount)
{
    const std::wstring pid = Pid();
    const std::wstring global = L"Global\\LumeaGlobal.";
    const std::wstring terminal = L"Global\\LumeaTerminal.";
    const std::wstring window = L"Global\\LumeaWindow.";
    const NameCase cases[] = {
        {Global, L"", global + pid, global, 25},
        {Global, L"EA", global + pid + L".EA", global + L"EA.", 25},
        {Terminal, L"", terminal + pid, terminal + pid + L".", 50},
        {Terminal, L"EA", terminal + pid + L".EA", terminal + pid + L".EA.", 50},
        {Window, L"", window + pid, window + pid + L".", 100},
        {Window, L"EA", window + pid + L".EA", window + pid + L".EA.", 100},
        // The frame passes the low 16 bits of its scope argument.
        {static_cast<unsigned short>(65536 + Terminal), L"x", terminal + pid + L".x", terminal + pid + L".x.", 50},
        // Only the exact reserved word is refused.
        {Terminal, L"<resize>", terminal + pid + L".<resize>", terminal + pid + L".<resize>.", 50},
        {Terminal, L"<RESIZE>x", terminal + pid + L".<RESIZE>x", terminal + pid + L".<RESIZE>x.", 50},
        {Terminal, L" <RESIZE>", terminal + pid + L". <RESIZE>", terminal + pid + L". <RESIZE>.", 50},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "scope " << c.scope << ", prefix \"" << std::string(c.prefix.begin(), c.prefix.end()) << "\"");
        const int free = Frame(c.scope, c.prefix, [&] {
            EXPECT_EQ(KeyOf(*memory, c.scope), c.key);
            EXPECT_EQ(NamePrefixOf(*memory, c.scope), c.namePrefix);
            EXPECT_EQ(memory->NameUserToFull(c.scope, L"Ticks"), c.namePrefix + L"Ticks");
            EXPECT_EQ(memory->ShiftNameUser(c.scope), static_cast<int>(c.namePrefix.size()));
            return memory->SynchronMemoryFree(c.scope);
        });
        EXPECT_EQ(free, static_cast<int>(c.slots));
    }
}

TEST_F(RegistryTest, TheNineMutexesCarryTheirNamesAndExistInTheKernel)
{
    const std::wstring base = L"class MT::Memory * __ptr64::Mutex_";
    const std::wstring pid = Pid();
    const std::pair<const Utils::Sync::Mutex*, std::wstring> expected[] = {
        {&memory->General_Global, base + L"General_Global_" + pid},
        {&memory->General_Terminal, base + L"General_Terminal_" + pid},
        {&memory->General_Window, base + L"General_Window_" + pid},
        {&memory->RW_Global, base + L"RW_Global"},
        {&memory->Search_Global, base + L"Search_Global"},
        {&memory->RW_Terminal, base + L"RW_Terminal_" + pid},
        {&memory->Search_Terminal, base + L"Search_Terminal_" + pid},
        {&memory->RW_Window, base + L"RW_Window_" + pid},
        {&memory->Search_Window, base + L"Search_Window_" + pid},
    };
    for (const auto& [mutex, name] : expected) {
        EXPECT_EQ(mutex->Name(), name);
        const HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
        EXPECT_NE(opened, nullptr) << std::string(name.begin(), name.end());
        if (opened)
            CloseHandle(opened);
    }
}

TEST_F(RegistryTest, TheReservedPrefixIsRefusedBeforeTheScope)
{
    const auto signature = "void __cdecl MT::Memory::CommutationMemory(const unsigned short,const " TEST_WSTRING " &)";
    const std::wstring reserved =
        L"В качестве префикса области памяти выбрано зарезервированное слово \"<RESIZE>\".\r\nВыберите другой префикс.";
    for (const unsigned short scope : {Terminal, static_cast<unsigned short>(3)}) {
        const std::wstring failure = TestSupport::CaughtFailure([&] { memory->CommutationMemory(scope, L"<RESIZE>"); });
        EXPECT_EQ(failure, TestSupport::ExpectedFailure(failure, signature, Source, reserved));
    }
    EXPECT_TRUE(memory->KeyTerminal.empty());
}

// Every operation that takes a scope refuses an unknown one with its own
// signature, before it waits for anything.
TEST_F(RegistryTest, AnUnknownScopeIsRefusedByEveryOperation)
{
    constexpr unsigned short bad = 3;
    Memory::AccessLock access;
    Mapping* const none = nullptr;
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"void __cdecl MT::Memory::CommutationMemory(const unsigned short,const " TEST_WSTRING " &)",
         [&] { memory->CommutationMemory(bad, L""); }},
        {"unsigned long __cdecl MT::Memory::WaitAll(const unsigned short)", [&] { memory->WaitAll(bad); }},
        {"void __cdecl MT::Memory::ReleaseAll(const unsigned short)", [&] { memory->ReleaseAll(bad); }},
        {"unsigned long __cdecl MT::Memory::WaitRW(const unsigned short)", [&] { memory->WaitRW(bad); }},
        {"void __cdecl MT::Memory::ReleaseRW(const unsigned short)", [&] { memory->ReleaseRW(bad); }},
        {"class Utils::Memory::Mapping *__cdecl MT::Memory::InitIndexOrName(const unsigned short,const int,const " TEST_WSTRING
         " &,const unsigned long)",
         [&] { memory->InitIndexOrName(bad, 0, L"a", 8, access); }},
        {"class Utils::Memory::Mapping *__cdecl MT::Memory::InitIndexOrName(const unsigned short,void *const ,const int,const " TEST_WSTRING
         " &,const unsigned long)",
         [&] { memory->InitIndexOrName(bad, nullptr, 0, L"a", 8, access); }},
        {"class Utils::Memory::Mapping *__cdecl MT::Memory::SearchIndexOrName(const unsigned short,const int,const " TEST_WSTRING " &)",
         [&] { memory->SearchIndexOrName(bad, 0, L"a", access); }},
        {"class Utils::Memory::Mapping *__cdecl MT::Memory::SearchIndexOrNameOrAddress(const unsigned short,const int,const " TEST_WSTRING
         " &,void *)",
         [&] { memory->SearchIndexOrNameOrAddress(bad, 0, L"a", nullptr, access); }},
        {"class Utils::Memory::Mapping *__cdecl MT::Memory::SearchIndexOrHandle(const unsigned short,const int,void *const )",
         [&] { memory->SearchIndexOrHandle(bad, 0, nullptr, access); }},
        {TEST_WSTRING " __cdecl MT::Memory::ReadStringW(const unsigned short,class Utils::Memory::Mapping *,const unsigned long,const unsigned long)",
         [&] { memory->ReadStringW(bad, none, 0, 1); }},
        {"class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > __cdecl "
         "MT::Memory::ReadStringA(const unsigned short,class Utils::Memory::Mapping *,const unsigned long,const unsigned long)",
         [&] { memory->ReadStringA(bad, none, 0, 1); }},
        {"int __cdecl MT::Memory::ShiftNameUser(const unsigned short)", [&] { memory->ShiftNameUser(bad); }},
        {TEST_WSTRING " __cdecl MT::Memory::NameUserToFull(const unsigned short,const " TEST_WSTRING " &)",
         [&] { memory->NameUserToFull(bad, L"a"); }},
        {"int __cdecl MT::Memory::SynchronIndexByName(const unsigned short,const " TEST_WSTRING " &)",
         [&] { memory->SynchronIndexByName(bad, L"a"); }},
        {"bool __cdecl MT::Memory::SynchronCheckName(const unsigned short,const " TEST_WSTRING " &)",
         [&] { memory->SynchronCheckName(bad, L"a"); }},
        {"bool __cdecl MT::Memory::SynchronCheckIndex(const unsigned short,const int)",
         [&] { memory->SynchronCheckIndex(bad, 0); }},
        {"int __cdecl MT::Memory::SynchronMemoryActive(const unsigned short)", [&] { memory->SynchronMemoryActive(bad); }},
        {"int __cdecl MT::Memory::SynchronMemoryFree(const unsigned short)", [&] { memory->SynchronMemoryFree(bad); }},
        {"bool __cdecl MT::Memory::SynchronCloseHandleFile(const unsigned short,void *const )",
         [&] { memory->SynchronCloseHandleFile(bad, nullptr); }},
        {"bool __cdecl MT::Memory::SynchronCloseAll(const unsigned short,const " TEST_WSTRING " &)",
         [&] { memory->SynchronCloseAll(bad, L""); }},
        {"bool __cdecl MT::Memory::CloseMapping(const unsigned short,class Utils::Memory::Mapping *)",
         [&] { memory->CloseMapping(bad, none); }},
        {"bool __cdecl MT::Memory::CloseMappingHandle(const unsigned short,class Utils::Memory::Mapping *,void *)",
         [&] { memory->CloseMappingHandle(bad, none, nullptr); }},
    };
    for (const auto& [signature, operation] : operations) {
        SCOPED_TRACE(signature);
        const std::wstring failure = TestSupport::CaughtFailure(operation);
        EXPECT_EQ(failure, TestSupport::ExpectedFailure(failure, signature, Source, L"Неверно выбрана область памяти."));
    }
    for (const unsigned short scope : {Global, Terminal, Window})
        EXPECT_TRUE(AnotherThreadTakes(ScopeMutexes(scope)));
}

// ---------------------------------------------------------------- failures leave the mutexes free

TEST_F(RegistryTest, AfterEveryFailedCallOtherThreadsAndProcessesTakeTheScopeMutexes)
{
    const std::wstring prefix = TestTag();
    struct FailingCall {
        const char* what;
        std::function<void(unsigned short scope)> call;
    };
    const FailingCall calls[] = {
        {"reserved prefix", [&](unsigned short scope) { Frame(scope, L"<RESIZE>", [] { return 0; }); }},
        {"slot index equal to the slot count",
         [&](unsigned short scope) {
             Memory::AccessLock access;
             Frame(scope, prefix, [&] { return memory->InitIndexOrName(scope, 100, L"x", 8, access); });
         }},
        {"no key to search by",
         [&](unsigned short scope) {
             Memory::AccessLock access;
             Frame(scope, prefix, [&] { return memory->SearchIndexOrName(scope, -1, L"", access); });
         }},
        {"an area of 0 bytes",
         [&](unsigned short scope) {
             Memory::AccessLock access;
             Frame(scope, prefix, [&] { return memory->InitIndexOrName(scope, -1, L"Empty", 0, access); });
         }},
        {"negative slot index in a registry operation",
         [&](unsigned short scope) { Frame(scope, prefix, [&] { return memory->SynchronCheckIndex(scope, -1); }); }},
        {"a failure between the commutation and the registry call",
         [&](unsigned short scope) {
             Frame(scope, prefix, []() -> int { throw std::wstring(L"the name could not be converted"); });
         }},
        {"a string read past the area, after the lookup handed RW_ over",
         [&](unsigned short scope) {
             Memory::AccessLock access;
             Mapping* area = Area(scope, prefix, L"Small", 16, access);
             memory->ReadStringW(scope, area, 1 << 20, 4);
         }},
        {"a refused slot count", [&](unsigned short) { memory->InitMemory(70000, 1, 1); }},
    };
    for (const unsigned short scope : {Global, Terminal}) {
        for (const FailingCall& failing : calls) {
            SCOPED_TRACE(testing::Message() << "scope " << scope << ": " << failing.what);
            EXPECT_FALSE(TestSupport::CaughtFailure([&] { failing.call(scope); }).empty());
            EXPECT_TRUE(AnotherThreadTakes(ScopeMutexes(scope)));
            if (scope == Global) {
                EXPECT_EQ(TestSupport::RunChild(L"TakeScopeMutexes", {memory->General_Global.Name(), memory->RW_Global.Name(),
                                                                       memory->Search_Global.Name()}),
                          0);
            }
        }
    }
}

TEST_F(RegistryTest, ALookupHandsRWToItsCallerAndKeepsNothingWhenItFindsNothing)
{
    const std::vector<HANDLE> mutexes = ScopeMutexes(Window);
    const HANDLE general = mutexes[0], rw = mutexes[1], search = mutexes[2];
    {
        Memory::AccessLock access;
        ASSERT_NE(Area(Window, L"", L"Handed", 8, access), nullptr);
        EXPECT_TRUE(access.Owns());
        EXPECT_TRUE(AnotherThreadTakes({general, search}));
        EXPECT_FALSE(AnotherThreadTakes({rw}, 100));
        access.Release();
        EXPECT_FALSE(access.Owns());
        EXPECT_TRUE(AnotherThreadTakes(mutexes));
    }
    {
        Memory::AccessLock access;
        EXPECT_EQ(Frame(Window, L"", [&] { return memory->SearchIndexOrName(Window, -1, L"Missing", access); }), nullptr);
        EXPECT_FALSE(access.Owns());
        EXPECT_TRUE(AnotherThreadTakes(mutexes));
    }
    {
        // The holder releases what it was handed when it goes.
        Memory::AccessLock access;
        Area(Window, L"", L"Handed", 8, access);
    }
    EXPECT_TRUE(AnotherThreadTakes(mutexes));
}

// ---------------------------------------------------------------- prefixes and tables

TEST_F(RegistryTest, PrefixesKeepSeparateTablesWhoseNamesMayMeet)
{
    // Prefix "a" with user name "b.c" and prefix "a.b" with "c" give one full
    // name: two tables reach one kernel area.
    Mapping* first = nullptr;
    Mapping* second = nullptr;
    {
        Memory::AccessLock access;
        first = Area(Terminal, L"a", L"b.c", 8, access);
        ASSERT_NE(first, nullptr);
        first->Write<unsigned long, unsigned __int64>(0, 0x1122334455667788ull);
    }
    {
        Memory::AccessLock access;
        second = Area(Terminal, L"a.b", L"c", 8, access);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_EQ(second->NameMapping, first->NameMapping);
        EXPECT_EQ((second->Read<unsigned __int64, unsigned long>(0)), 0x1122334455667788ull);
    }
    // Switching back finds the first prefix's table as it was left.
    EXPECT_TRUE(Frame(Terminal, L"a", [&] { return memory->SynchronCheckName(Terminal, L"b.c"); }));
    EXPECT_FALSE(Frame(Terminal, L"a", [&] { return memory->SynchronCheckName(Terminal, L"c"); }));
    EXPECT_EQ(Frame(Terminal, L"a.b", [&] { return memory->SynchronIndexByName(Terminal, L"c"); }), 0);
    EXPECT_EQ(memory->MapsTerminal.size(), 2u);
}

TEST_F(RegistryTest, SlotCountsGrowTheTablesInUseOnly)
{
    // Before any commutation: the tables of the empty prefix are made with the counts.
    memory->InitMemory(30, 60, 120);
    for (const auto& [scope, count] : {std::pair{Global, 30}, {Terminal, 60}, {Window, 120}})
        EXPECT_EQ(Frame(scope, L"", [&] { return memory->SynchronMemoryFree(scope); }), count);

    // A table made later starts from the defaults again; smaller counts change nothing.
    EXPECT_EQ(Frame(Terminal, L"Later", [&] { return memory->SynchronMemoryFree(Terminal); }), 50);
    memory->InitMemory(10, 10, 10);
    EXPECT_EQ(Frame(Terminal, L"Later", [&] { return memory->SynchronMemoryFree(Terminal); }), 50);
    memory->InitMemory(10, 70, 10);
    EXPECT_EQ(Frame(Terminal, L"Later", [&] { return memory->SynchronMemoryFree(Terminal); }), 70);
    EXPECT_EQ(Frame(Terminal, L"", [&] { return memory->SynchronMemoryFree(Terminal); }), 60);
    EXPECT_EQ(memory->CountTerminal, 50);

    // A grown table keeps its slots and its areas when the scope's count is smaller.
    {
        Memory::AccessLock access;
        ASSERT_NE(Frame(Terminal, L"Later", [&] { return memory->InitIndexOrName(Terminal, 65, L"High", 8, access); }),
                  nullptr);
    }
    EXPECT_EQ(Frame(Terminal, L"Later", [&] { return memory->SynchronIndexByName(Terminal, L"High"); }), 65);

    // Counts beyond 16 bits (a negative count among them) are refused before anything is taken.
    const auto signature = "void __cdecl MT::Memory::InitMemory(const unsigned long,const unsigned long,const unsigned long)";
    const std::wstring refused = L"Неверно задано количество копий пользовательских классов: допустимо от 0 до 65535.";
    for (const unsigned long bad : {65536ul, static_cast<unsigned long>(-1)}) {
        const std::wstring failure = TestSupport::CaughtFailure([&] { memory->InitMemory(100, bad, 100); });
        EXPECT_EQ(failure, TestSupport::ExpectedFailure(failure, signature, Source, refused));
    }
    EXPECT_EQ(Frame(Global, L"", [&] { return memory->SynchronMemoryFree(Global); }), 30);
    memory->InitMemory(40, 0, 0);  // 0 leaves an existing table alone
    EXPECT_EQ(Frame(Global, L"", [&] { return memory->SynchronMemoryFree(Global); }), 40);
    EXPECT_EQ(Frame(Window, L"", [&] { return memory->SynchronMemoryFree(Window); }), 120);
}

// ---------------------------------------------------------------- lookups

TEST_F(RegistryTest, LookupsSelectBySlotNameAddressOrHandle)
{
    Memory::AccessLock access;
    // One call after another: RW_ from the previous lookup goes before the
    // next commutation, as no thread waits for General_ while it owns RW_.
    auto frame = [&](auto call) {
        access.Release();
        return Frame(Terminal, L"", call);
    };

    Mapping* named = frame([&] { return memory->InitIndexOrName(Terminal, -1, L"Quotes", 100, access); });
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->NameMapping, L"Global\\LumeaTerminal." + Pid() + L".Quotes");
    const unsigned __int64 size = named->SizeMemory;
    EXPECT_EQ(frame([&] { return memory->InitIndexOrName(Terminal, -1, L"Quotes", 10, access); }), named);
    EXPECT_EQ(named->SizeMemory, size);  // a larger area is returned unchanged
    EXPECT_EQ(frame([&] { return memory->InitIndexOrName(Terminal, -1, L"Quotes", 3 * 4096 + 1, access); }), named);
    EXPECT_EQ(named->SizeMemory, 4u * 4096);  // a smaller one is enlarged

    // By slot: any slot, a free one too; an empty user name binds the bare name prefix.
    Mapping* bare = frame([&] { return memory->InitIndexOrName(Terminal, 7, L"", 8, access); });
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->NameMapping, L"Global\\LumeaTerminal." + Pid() + L".");
    EXPECT_EQ(frame([&] { return memory->SynchronIndexByName(Terminal, L""); }), 7);
    Mapping* freeSlot = frame([&] { return memory->SearchIndexOrName(Terminal, 3, L"ignored", access); });
    ASSERT_NE(freeSlot, nullptr);
    EXPECT_TRUE(freeSlot->NameMapping.empty());

    // By name: exact and case-sensitive.
    EXPECT_EQ(frame([&] { return memory->SearchIndexOrName(Terminal, -1, L"Quotes", access); }), named);
    EXPECT_EQ(frame([&] { return memory->SearchIndexOrName(Terminal, -1, L"quotes", access); }), nullptr);

    // By view address, only when no name is given.
    {
        Memory::AccessLock held;
        frame([&] { return memory->SearchIndexOrName(Terminal, -1, L"Quotes", held); });
        ASSERT_NE(named->ViewOfFile(0, 0), nullptr);
    }
    void* const address = named->AddressProjection;
    EXPECT_EQ(frame([&] { return memory->SearchIndexOrNameOrAddress(Terminal, -1, L"", address, access); }), named);
    EXPECT_EQ(frame([&] { return memory->SearchIndexOrNameOrAddress(Terminal, -1, L"Missing", address, access); }),
              nullptr);

    // By section handle: the newest one only.
    void* const handle = named->Handles.back();
    EXPECT_EQ(frame([&] { return memory->SearchIndexOrHandle(Terminal, -1, handle, access); }), named);
    EXPECT_EQ(frame([&] { return memory->SearchIndexOrHandle(Terminal, -1, reinterpret_cast<void*>(0x7ff0), access); }),
              nullptr);
}

TEST_F(RegistryTest, ALookupWithoutAKeyRaisesTheScopesNotSetText)
{
    const std::wstring texts[] = {
        L"Не установлен параметр для поиска в глобальной области памяти.",
        L"Не установлен параметр для поиска в области памяти терминала.",
        L"Не установлен параметр для поиска в области памяти окна.",
    };
    const std::wstring prefix = TestTag();
    Memory::AccessLock access;
    for (const unsigned short scope : {Global, Terminal, Window}) {
        const std::pair<const char*, std::function<void()>> lookups[] = {
            {"class Utils::Memory::Mapping *__cdecl MT::Memory::InitIndexOrName(const unsigned short,const int,const " TEST_WSTRING
             " &,const unsigned long)",
             [&] { memory->InitIndexOrName(scope, -1, L"", 8, access); }},
            {"class Utils::Memory::Mapping *__cdecl MT::Memory::InitIndexOrName(const unsigned short,void *const ,const int,const " TEST_WSTRING
             " &,const unsigned long)",
             [&] { memory->InitIndexOrName(scope, nullptr, -1, L"", 8, access); }},
            {"class Utils::Memory::Mapping *__cdecl MT::Memory::SearchIndexOrName(const unsigned short,const int,const " TEST_WSTRING " &)",
             [&] { memory->SearchIndexOrName(scope, -1, L"", access); }},
            {"class Utils::Memory::Mapping *__cdecl MT::Memory::SearchIndexOrNameOrAddress(const unsigned short,const int,const " TEST_WSTRING
             " &,void *)",
             [&] { memory->SearchIndexOrNameOrAddress(scope, -1, L"", nullptr, access); }},
            {"class Utils::Memory::Mapping *__cdecl MT::Memory::SearchIndexOrHandle(const unsigned short,const int,void *const )",
             [&] { memory->SearchIndexOrHandle(scope, -1, nullptr, access); }},
        };
        for (const auto& [signature, lookup] : lookups) {
            SCOPED_TRACE(signature);
            const std::wstring failure = TestSupport::CaughtFailure([&] { Frame(scope, prefix, [&] { lookup(); return 0; }); });
            EXPECT_EQ(failure, TestSupport::ExpectedFailure(failure, signature, Source, texts[scope]));
        }
    }
}

TEST_F(RegistryTest, StringReadsTakeAHeldViewOnlyForOffsetsInsideIt)
{
    Memory::AccessLock access;
    Mapping* area = Area(Terminal, L"", L"Text", 2 * 4096, access);
    ASSERT_NE(area, nullptr);
    area->WriteW<unsigned long>(100, std::wstring(L"Hi \t\0", 5), 0, 5);
    area->WriteA<unsigned long>(300, std::string("ab \0", 4), 0, 4);
    area->WriteW<unsigned long>(5000, std::wstring(L"Far\0", 4), 0, 4);
    area->WriteW<unsigned long>(4090, std::wstring(L"abcdef"), 0, 6);  // runs past the first page
    access.Release();

    // No view: count characters read within the area, trailing blanks and zeros removed.
    EXPECT_EQ(memory->ReadStringW(Terminal, area, 100, 10), L"Hi");
    EXPECT_EQ(memory->ReadStringA(Terminal, area, 300, 10), "ab");

    // A held view over the first page: the text up to its zero, padded or cut to count.
    ASSERT_NE(area->ViewOfFile(0, 4096), nullptr);
    ASSERT_EQ(area->SizeProjection, 4096u);
    EXPECT_EQ(memory->ReadStringW(Terminal, area, 100, 6), std::wstring(L"Hi \t\0\0", 6));
    EXPECT_EQ(memory->ReadStringW(Terminal, area, 100, 2), L"Hi");
    EXPECT_EQ(memory->ReadStringW(Terminal, area, 100, 0), L"");
    EXPECT_EQ(memory->ReadStringA(Terminal, area, 300, 5), std::string("ab \0\0", 5));

    // A text that the view's end cuts is read on in the area.
    EXPECT_EQ(memory->ReadStringW(Terminal, area, 4090, 8), std::wstring(L"abcdef\0\0", 8));

    // An offset beyond the held view is read within the area, not taken as empty.
    area->UnViewOfFile();
    ASSERT_NE(area->ViewOfFile(0, 4096), nullptr);
    EXPECT_EQ(memory->ReadStringW(Terminal, area, 5000, 8), L"Far");
}

// An access far into an area moves the held view there: the view then serves
// the offsets inside it, measured from its own start, and no others.
TEST_F(RegistryTest, AHeldViewPastTheAreasStartServesOnlyTheOffsetsInsideIt)
{
    Memory::AccessLock access;
    Mapping* area = Area(Terminal, L"", L"MovedView", 3 * 65536, access);
    ASSERT_NE(area, nullptr);
    ASSERT_NE(area->ViewOfFile(70000, 100), nullptr);
    const unsigned long start = static_cast<unsigned long>(area->StartProjection);
    const unsigned long end = start + static_cast<unsigned long>(area->SizeProjection);
    ASSERT_GT(start, 0u);
    ASSERT_LT(end + 20, area->SizeMemory);
    // Each write maps a view of its own; the last one lies in the first page.
    area->WriteW<unsigned long>(end - 4, std::wstring(L"abcdef"), 0, 6);  // runs past the view
    area->WriteA<unsigned long>(end + 10, std::string("Far \0", 5), 0, 5);
    area->WriteW<unsigned long>(70000, std::wstring(L"Mid \0", 5), 0, 5);
    area->WriteW<unsigned long>(100, std::wstring(L"Low \0", 5), 0, 5);
    access.Release();
    ASSERT_NE(area->ViewOfFile(70000, 100), nullptr);
    ASSERT_EQ(area->StartProjection, start);
    ASSERT_EQ(area->StartProjection + area->SizeProjection, end);

    EXPECT_EQ(memory->ReadStringW(Terminal, area, 70000, 6), std::wstring(L"Mid \0\0", 6));
    // Before and behind the view: read within the area.
    EXPECT_EQ(memory->ReadStringW(Terminal, area, 100, 6), L"Low");
    EXPECT_EQ(memory->ReadStringA(Terminal, area, end + 10, 8), "Far");

    // From inside the view on past its end (those reads moved the view).
    area->UnViewOfFile();
    ASSERT_NE(area->ViewOfFile(70000, 100), nullptr);
    ASSERT_EQ(area->StartProjection + area->SizeProjection, end);
    EXPECT_EQ(memory->ReadStringW(Terminal, area, end - 4, 6), L"abcdef");
}

// Equal texts; otherwise their lengths and the first character that differs
// (the texts may be thousands of characters long).
template <class C>
testing::AssertionResult SameText(const std::basic_string<C>& read, const std::basic_string<C>& expected)
{
    if (read == expected)
        return testing::AssertionSuccess();
    size_t first = 0;
    while (first < read.size() && first < expected.size() && read[first] == expected[first])
        ++first;
    return testing::AssertionFailure() << "read " << read.size() << " characters, expected " << expected.size()
                                       << "; the first difference at character " << first;
}

// A held view that covers only part of the area (the area grew while the view
// was held, as a projection's does): the text read is the one stored at the
// offset, read on in the area where the view ends first, cut by count and by
// the area's end, padded to count.
TEST_F(RegistryTest, AStringReadInsideAHeldViewGoesOnInTheAreaWhereTheViewEnds)
{
    struct Case {
        const char* what;
        unsigned long areaSize;
        unsigned long viewed;  // the held view: the area's first bytes
        unsigned long offset;
        std::string narrow;    // stored as it is; or
        std::wstring wide;     // stored as UTF-16
        unsigned long count;
        std::string narrowRead;
        std::wstring wideRead;
    };
    const std::string longNarrow(10000, 'n');
    const std::wstring longWide(8000, L'w');
    const Case cases[] = {
        {"10,000 narrow characters at 66,000, the view ending at 73,728", 90112, 73728, 66000,
         longNarrow + '\0', {}, 10000, longNarrow, {}},
        {"8,000 wide characters at 67,712", 90112, 73728, 67712, {}, longWide + L'\0', 8000, {}, longWide},
        {"count cuts the text read on", 90112, 73728, 66000, longNarrow + '\0', {}, 9000,
         std::string(9000, 'n'), {}},
        {"a narrow text ending exactly at the view's end", 8192, 4096, 4090, std::string("abcdef\0", 7), {}, 10,
         std::string("abcdef\0\0\0\0", 10), {}},
        {"a wide text ending exactly at the view's end", 8192, 4096, 4090, {}, std::wstring(L"abc\0", 4), 5, {},
         std::wstring(L"abc\0\0", 5)},
        {"a wide character that the view's end cuts", 8192, 4096, 4095, {}, std::wstring(L"xyz\0", 4), 6, {},
         std::wstring(L"xyz\0\0\0", 6)},
        {"no zero before the area's end", 8192, 8192, 8186, "qqqqqq", {}, 10, std::string("qqqqqq\0\0\0\0", 10), {}},
        {"count 0", 8192, 4096, 4090, std::string("abcdef\0", 7), {}, 0, {}, {}},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Memory::AccessLock access;
        Mapping* area = Area(Terminal, L"", L"PartView" + std::to_wstring(made++), c.areaSize, access);
        ASSERT_NE(area, nullptr);
        ASSERT_EQ(area->SizeMemory, c.areaSize);
        if (c.wide.empty())
            area->WriteA<unsigned long>(c.offset, c.narrow, 0, c.narrow.size());
        else
            area->WriteW<unsigned long>(c.offset, c.wide, 0, c.wide.size());
        area->UnViewOfFile();
        ASSERT_NE(area->ViewOfFile(0, c.viewed), nullptr);
        ASSERT_EQ(area->StartProjection, 0u);
        ASSERT_EQ(area->SizeProjection, c.viewed);
        // Read while the lookup's RW_ is still held, as the exports read.
        if (c.wide.empty())
            EXPECT_TRUE(SameText(memory->ReadStringA(Terminal, area, c.offset, c.count), c.narrowRead));
        else
            EXPECT_TRUE(SameText(memory->ReadStringW(Terminal, area, c.offset, c.count), c.wideRead));
    }
}

namespace {

// The views of sections that this process has mapped now.
size_t MappedViews()
{
    size_t views = 0;
    MEMORY_BASIC_INFORMATION info{};
    for (const char* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;
         at = static_cast<const char*>(info.BaseAddress) + info.RegionSize)
        if (info.Type == MEM_MAPPED && info.BaseAddress == info.AllocationBase)
            ++views;
    return views;
}

}  // namespace

// A text read on past the held view is read through a view of the read's own:
// the held view, the address the host keeps for it and the bytes behind that
// address stay the area's first bytes, and no handle or view is left behind.
TEST_F(RegistryTest, AStringReadOnPastAHeldViewLeavesTheViewWhereItWas)
{
    constexpr unsigned long AreaSize = 90112, Viewed = 73728;
    struct Case {
        const char* what;
        unsigned long offset;
        std::string narrow;  // stored with its zero; or
        std::wstring wide;
    };
    const Case cases[] = {
        {"10,000 narrow characters at 66,000", 66000, std::string(10000, 'n'), {}},
        {"8,000 wide characters at 67,712", 67712, {}, std::wstring(8000, L'w')},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Memory::AccessLock access;
        Mapping* area = Area(Terminal, L"", L"ReadAside" + std::to_wstring(made++), AreaSize, access);
        ASSERT_NE(area, nullptr);
        // No two pages of the pattern are alike, so a view moved by whole
        // pages would not show it.
        std::vector<unsigned char> bytes(AreaSize);
        for (size_t k = 0; k < AreaSize; ++k)
            bytes[k] = static_cast<unsigned char>(k ^ (k >> 8) ^ (k >> 16));
        if (c.wide.empty())
            std::memcpy(bytes.data() + c.offset, c.narrow.c_str(), c.narrow.size() + 1);
        else
            std::memcpy(bytes.data() + c.offset, c.wide.c_str(), (c.wide.size() + 1) * sizeof(wchar_t));
        area->Write<unsigned long, const unsigned char>(0, bytes.data(), AreaSize, 0, AreaSize);
        area->UnViewOfFile();
        ASSERT_NE(area->ViewOfFile(0, Viewed), nullptr);
        char* const address = area->AddressProjection;
        ASSERT_EQ(area->StartProjection, 0u);
        ASSERT_EQ(area->SizeProjection, Viewed);

        const auto read = [&] {
            if (c.wide.empty())
                EXPECT_TRUE(SameText(memory->ReadStringA(Terminal, area, c.offset, c.narrow.size()), c.narrow));
            else
                EXPECT_TRUE(SameText(memory->ReadStringW(Terminal, area, c.offset, c.wide.size()), c.wide));
        };
        read();
        const HANDLE handleBefore = TestSupport::NextHandleValue();
        const size_t viewsBefore = MappedViews();
        for (int i = 0; i < 20; ++i)
            read();
        EXPECT_EQ(TestSupport::NextHandleValue(), handleBefore);
        EXPECT_EQ(MappedViews(), viewsBefore);

        EXPECT_EQ(area->AddressProjection, address);
        EXPECT_EQ(area->StartProjection, 0u);
        EXPECT_EQ(area->SizeProjection, Viewed);
        EXPECT_TRUE(area->ProjectionActive);
        EXPECT_EQ(std::memcmp(address, bytes.data(), Viewed), 0) << "the bytes behind the host's address";
        // The address still writes the area's bytes.
        address[Viewed - 1] = 'H';
        EXPECT_EQ((area->Read<char, unsigned long>(Viewed - 1)), 'H');
    }
}

// A read through a held view touches no character beyond count: the pages
// behind the counted characters of a large view full of text without a zero
// are made unreadable, and the reads still give exactly count characters.
TEST_F(RegistryTest, AStringReadInsideAHeldViewTouchesNoCharacterBeyondCount)
{
    constexpr unsigned long Size = 8 << 20;
    Memory::AccessLock access;
    Mapping* area = Area(Terminal, L"", L"NoZeroForMegabytes", Size, access);
    ASSERT_NE(area, nullptr);
    ASSERT_NE(area->ViewOfFile(0, 0), nullptr);
    area->Set<unsigned long>(0, 'x', Size);
    char* const view = area->AddressProjection;
    ASSERT_EQ(area->SizeProjection, Size);
    DWORD before = 0;
    ASSERT_TRUE(VirtualProtect(view + 4096, Size - 4096, PAGE_NOACCESS, &before));

    EXPECT_EQ(memory->ReadStringA(Terminal, area, 4088, 8), std::string(8, 'x'));
    EXPECT_EQ(memory->ReadStringW(Terminal, area, 4080, 8), std::wstring(8, static_cast<wchar_t>(0x7878)));
    EXPECT_EQ(memory->ReadStringA(Terminal, area, 4096, 0), "");
    EXPECT_EQ(memory->ReadStringW(Terminal, area, 5000, 0), L"");
    EXPECT_EQ(area->AddressProjection, view);

    ASSERT_TRUE(VirtualProtect(view + 4096, Size - 4096, before, &before));
    EXPECT_EQ(memory->ReadStringA(Terminal, area, 0, 8), std::string(8, 'x'));
}

// ---------------------------------------------------------------- registry operations

TEST_F(RegistryTest, CountsAndChecksOfTheCurrentTable)
{
    auto frame = [&](auto call) { return Frame(Window, L"Checks", call); };
    EXPECT_EQ(frame([&] { return memory->SynchronMemoryActive(Window); }), 0);
    EXPECT_EQ(frame([&] { return memory->SynchronMemoryFree(Window); }), 100);
    {
        Memory::AccessLock access;
        frame([&] { return memory->InitIndexOrName(Window, -1, L"One", 8, access); });
    }
    EXPECT_EQ(frame([&] { return memory->SynchronMemoryActive(Window); }), 1);
    EXPECT_EQ(frame([&] { return memory->SynchronMemoryFree(Window); }), 99);
    // The two checks have opposite senses: a slot check is true when the slot is free.
    EXPECT_TRUE(frame([&] { return memory->SynchronCheckName(Window, L"One"); }));
    EXPECT_FALSE(frame([&] { return memory->SynchronCheckIndex(Window, 0); }));
    EXPECT_TRUE(frame([&] { return memory->SynchronCheckIndex(Window, 1); }));
    EXPECT_EQ(frame([&] { return memory->SynchronIndexByName(Window, L"One"); }), 0);
    EXPECT_EQ(frame([&] { return memory->SynchronIndexByName(Window, L"one"); }), -1);
    EXPECT_FALSE(frame([&] { return memory->SynchronCheckName(Window, L"one"); }));
}

TEST_F(RegistryTest, CloseAllMatchesDotAndTextAnywhereInTheFullName)
{
    const auto create = [&](const std::wstring& prefix, const std::wstring& name) {
        Memory::AccessLock access;
        ASSERT_NE(Area(Terminal, prefix, name, 8, access), nullptr);
    };
    const auto exists = [&](const std::wstring& prefix, const std::wstring& name) {
        return Frame(Terminal, prefix, [&] { return memory->SynchronCheckName(Terminal, name); });
    };
    for (const wchar_t* name : {L"ab", L"abc", L"x.ab", L"xab"})
        create(L"EA", name);
    create(L"Other", L"ab");
    EXPECT_TRUE(Frame(Terminal, L"EA", [&] { return memory->SynchronCloseAll(Terminal, L"ab"); }));
    EXPECT_FALSE(exists(L"EA", L"ab"));
    EXPECT_FALSE(exists(L"EA", L"abc"));
    EXPECT_FALSE(exists(L"EA", L"x.ab"));
    EXPECT_TRUE(exists(L"EA", L"xab"));
    EXPECT_TRUE(exists(L"Other", L"ab"));  // another prefix's table is left alone

    // A prefix that begins with the text puts every area of its table in reach.
    create(L"abc", L"q");
    create(L"abc", L"r");
    Frame(Terminal, L"abc", [&] { return memory->SynchronCloseAll(Terminal, L"ab"); });
    EXPECT_EQ(Frame(Terminal, L"abc", [&] { return memory->SynchronMemoryActive(Terminal); }), 0);

    // An empty text closes the whole current table, and the temporary files go with it.
    Frame(Terminal, L"EA", [&] { return memory->SynchronCloseAll(Terminal, L""); });
    EXPECT_EQ(Frame(Terminal, L"EA", [&] { return memory->SynchronMemoryActive(Terminal); }), 0);
    EXPECT_EQ(Frame(Terminal, L"Other", [&] { return memory->SynchronMemoryActive(Terminal); }), 1);
    Frame(Terminal, L"Other", [&] { return memory->SynchronCloseAll(Terminal, L""); });
    EXPECT_TRUE(FilesIn(folder.Path()).empty());
}

TEST_F(RegistryTest, ClosingOneAreaOrOneOfItsHandlesFreesTheSlotWithTheLastHandle)
{
    Mapping* area = nullptr;
    {
        Memory::AccessLock access;
        area = Area(Window, L"", L"Twice", 8, access);
        ASSERT_NE(area, nullptr);
        area->Open(area->NameMapping);
    }
    ASSERT_EQ(area->Handles.size(), 3u);
    void* const older = area->Handles[1];
    void* const newer = area->Handles[2];
    EXPECT_TRUE(memory->CloseMappingHandle(Window, area, newer));
    EXPECT_EQ(area->NameMapping, L"Global\\LumeaWindow." + Pid() + L".Twice");
    EXPECT_TRUE(memory->CloseMappingHandle(Window, area, nullptr));  // nothing to close
    EXPECT_FALSE(area->NameMapping.empty());
    EXPECT_TRUE(memory->CloseMappingHandle(Window, area, older));
    EXPECT_TRUE(area->NameMapping.empty());
    EXPECT_FALSE(area->AutoClose);

    Memory::AccessLock access;
    area = Area(Window, L"", L"Once", 8, access);
    access.Release();
    EXPECT_TRUE(memory->CloseMapping(Window, area));
    EXPECT_TRUE(area->NameMapping.empty());
    EXPECT_EQ(area->Handles.size(), 1u);
    EXPECT_FALSE(Frame(Window, L"", [&] { return memory->SynchronCheckName(Window, L"Once"); }));
}

TEST_F(RegistryTest, ARegistryThatGoesClosesEveryAreaAndDeletesItsTemporaryFiles)
{
    const std::wstring name = L"Global\\LumeaTerminal." + Pid() + L".Owned";
    {
        // A registry of its own shares the process's mutexes by name.
        Utils::Smart::Pointer<Memory> own(new Memory());
        Memory::Commutation commuted(*own, Terminal, L"");
        Memory::AccessLock access;
        ASSERT_NE(own->InitIndexOrName(Terminal, -1, L"Owned", 8, access), nullptr);
        access.Release();
        EXPECT_EQ(FilesIn(folder.Path()).size(), 1u);
    }
    EXPECT_TRUE(FilesIn(folder.Path()).empty());
    EXPECT_FALSE(TestSupport::SectionExists(name));
}

// ---------------------------------------------------------------- failed waits

namespace {

// Makes every wait on the mutex fail: its handle value is closed and taken
// again (the system gives out the lowest free value) by a handle that lacks
// the right to wait. The mutex object closes that stand-in when it goes.
bool SpoilWaits(const Utils::Sync::Mutex& mutex)
{
    const HANDLE value = mutex.Handle();
    CloseHandle(value);
    return OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId()) == value;
}

}  // namespace

// Each operation raises its own family of synchronisation texts, which differ
// by scope in a word or a letter, with the description of the failed wait.
TEST_F(RegistryTest, AFailedWaitRaisesTheOperationsSynchronisationText)
{
    const std::wstring global = L"Ошибка синхронизации в глобальной области памяти.";
    const std::wstring waits[] = {global, L"Ошибка синхронизации в области памяти терминала.",
                                  L"Ошибка синхронизации в области памяти окна терминала."};
    const std::wstring commutations[] = {global, L"Ошибка синхронизации в области памяти теминала.",
                                         L"Ошибка синхронизации в области памяти окна терминала."};
    const std::wstring registry[] = {global, L"Ошибка синхронизации в области памяти терминала.",
                                     L"Ошибка синхронизации в области памяти окна."};
    for (const unsigned short scope : {Global, Terminal, Window}) {
        SCOPED_TRACE(testing::Message() << "scope " << scope);
        // A registry of its own, whose handles alone are spoiled.
        Utils::Smart::Pointer<Memory> own(new Memory());
        Utils::Sync::Mutex& rw = scope == Global ? own->RW_Global : scope == Terminal ? own->RW_Terminal : own->RW_Window;
        Utils::Sync::Mutex& general =
            scope == Global ? own->General_Global : scope == Terminal ? own->General_Terminal : own->General_Window;
        own->InitMemory(25, 50, 100);  // the tables of the scopes before this one exist
        ASSERT_TRUE(SpoilWaits(rw));

        std::wstring failure = TestSupport::CaughtFailure([&] { own->WaitRW(scope); });
        EXPECT_EQ(failure, TestSupport::ExpectedFailure(failure, "unsigned long __cdecl MT::Memory::WaitRW(const unsigned short)",
                                                        Source, waits[scope], ERROR_ACCESS_DENIED));
        failure = TestSupport::CaughtFailure([&] { own->WaitAll(scope); });
        EXPECT_EQ(failure, TestSupport::ExpectedFailure(failure, "unsigned long __cdecl MT::Memory::WaitAll(const unsigned short)",
                                                        Source, waits[scope], ERROR_ACCESS_DENIED));
        failure = TestSupport::CaughtFailure([&] {
            Memory::Commutation commuted(*own, scope, L"");
            own->SynchronMemoryActive(scope);
        });
        EXPECT_EQ(failure, TestSupport::ExpectedFailure(failure, "int __cdecl MT::Memory::SynchronMemoryActive(const unsigned short)",
                                                        Source, registry[scope], ERROR_ACCESS_DENIED));
        failure = TestSupport::CaughtFailure([&] { own->InitMemory(25, 50, 100); });
        EXPECT_EQ(failure,
                  TestSupport::ExpectedFailure(
                      failure, "void __cdecl MT::Memory::InitMemory(const unsigned long,const unsigned long,const unsigned long)",
                      Source, commutations[scope], ERROR_ACCESS_DENIED));
        // The commutation reports its failed wait without the description.
        ASSERT_TRUE(SpoilWaits(general));
        failure = TestSupport::CaughtFailure([&] { own->CommutationMemory(scope, L""); });
        EXPECT_EQ(failure, TestSupport::ExpectedFailure(
                               failure, "void __cdecl MT::Memory::CommutationMemory(const unsigned short,const " TEST_WSTRING " &)",
                               Source, commutations[scope]));
        EXPECT_TRUE(AnotherThreadTakes(ScopeMutexes(scope)));
    }
}

TEST_F(RegistryTest, AnAreaOnTheCallersFileIsClosedByThatFileHandleAlone)
{
    const std::wstring path = folder / L"backing.bin";
    const Utils::Handle::File file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.Valid());
    {
        Memory::AccessLock access;
        Mapping* onFile = Frame(Terminal, L"", [&] {
            return memory->InitIndexOrName(Terminal, file.Get(), -1, L"OnFile", 4096, access);
        });
        ASSERT_NE(onFile, nullptr);
        EXPECT_EQ(onFile->HandleFile, file.Get());
        EXPECT_TRUE(onFile->UserFile);
    }
    {
        Memory::AccessLock access;
        ASSERT_NE(Area(Terminal, L"", L"OnTemp", 8, access), nullptr);
    }
    EXPECT_TRUE(Frame(Terminal, L"", [&] { return memory->SynchronCloseHandleFile(Terminal, file.Get()); }));
    EXPECT_FALSE(Frame(Terminal, L"", [&] { return memory->SynchronCheckName(Terminal, L"OnFile"); }));
    EXPECT_TRUE(Frame(Terminal, L"", [&] { return memory->SynchronCheckName(Terminal, L"OnTemp"); }));
    EXPECT_TRUE(TestSupport::IsOpenOn(file.Get(), path));  // the caller's file stays the caller's
    EXPECT_TRUE(AnotherThreadTakes(ScopeMutexes(Terminal)));
}
