#include "MT.Memory.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "Utils.CodingStr.h"
#include "Utils.Error.h"
#include "Utils.Handle.h"
#include "Utils.Memory.ManagerMaps.h"
#include "Utils.Module.h"

// The singletons' holders: made before, and destroyed after, every other static
// object of the library, in the order the module fixes.
Utils::Smart::Pointer<MT::Memory> MT::Memory::Holder UTILS_STATIC_ORDER(MemoryHolder);
Utils::Smart::Pointer<MT::SyncText> MT::SyncText::Holder UTILS_STATIC_ORDER(SyncTextHolder);

// Signature texts are written in MSVC's spelling: the failure texts must read
// the same whichever compiler built the library.
#define MT_MAPPING "class Utils::Memory::Mapping *"
#define MT_MEMBER(result, name, arguments) result "__cdecl MT::Memory::" name "(" arguments ")"
#define MT_SITE(signature) Site{signature, __LINE__}

namespace {

namespace Signature {
constexpr const char* CommutationMemory =
    MT_MEMBER("void ", "CommutationMemory", "const unsigned short,const " UTILS_WSTRING_SPELLING " &");
constexpr const char* WaitAll = MT_MEMBER("unsigned long ", "WaitAll", "const unsigned short");
constexpr const char* ReleaseAll = MT_MEMBER("void ", "ReleaseAll", "const unsigned short");
constexpr const char* WaitRW = MT_MEMBER("unsigned long ", "WaitRW", "const unsigned short");
constexpr const char* ReleaseRW = MT_MEMBER("void ", "ReleaseRW", "const unsigned short");
constexpr const char* InitIndexOrName =
    MT_MEMBER(MT_MAPPING, "InitIndexOrName",
              "const unsigned short,const int,const " UTILS_WSTRING_SPELLING " &,const unsigned long");
constexpr const char* InitIndexOrNameFile =
    MT_MEMBER(MT_MAPPING, "InitIndexOrName",
              "const unsigned short,void *const ,const int,const " UTILS_WSTRING_SPELLING " &,const unsigned long");
constexpr const char* SearchIndexOrName =
    MT_MEMBER(MT_MAPPING, "SearchIndexOrName", "const unsigned short,const int,const " UTILS_WSTRING_SPELLING " &");
constexpr const char* SearchIndexOrNameOrAddress =
    MT_MEMBER(MT_MAPPING, "SearchIndexOrNameOrAddress",
              "const unsigned short,const int,const " UTILS_WSTRING_SPELLING " &,void *");
constexpr const char* SearchIndexOrHandle =
    MT_MEMBER(MT_MAPPING, "SearchIndexOrHandle", "const unsigned short,const int,void *const ");
constexpr const char* ReadStringW =
    MT_MEMBER(UTILS_WSTRING_SPELLING " ", "ReadStringW", "const unsigned short," MT_MAPPING ",const unsigned long,const unsigned long");
constexpr const char* ReadStringA =
    MT_MEMBER(UTILS_STRING_SPELLING " ", "ReadStringA", "const unsigned short," MT_MAPPING ",const unsigned long,const unsigned long");
constexpr const char* ShiftNameUser = MT_MEMBER("int ", "ShiftNameUser", "const unsigned short");
constexpr const char* NameUserToFull =
    MT_MEMBER(UTILS_WSTRING_SPELLING " ", "NameUserToFull", "const unsigned short,const " UTILS_WSTRING_SPELLING " &");
constexpr const char* SynchronIndexByName =
    MT_MEMBER("int ", "SynchronIndexByName", "const unsigned short,const " UTILS_WSTRING_SPELLING " &");
constexpr const char* SynchronCheckName =
    MT_MEMBER("bool ", "SynchronCheckName", "const unsigned short,const " UTILS_WSTRING_SPELLING " &");
constexpr const char* SynchronCheckIndex = MT_MEMBER("bool ", "SynchronCheckIndex", "const unsigned short,const int");
constexpr const char* SynchronMemoryActive = MT_MEMBER("int ", "SynchronMemoryActive", "const unsigned short");
constexpr const char* SynchronMemoryFree = MT_MEMBER("int ", "SynchronMemoryFree", "const unsigned short");
constexpr const char* SynchronCloseHandleFile =
    MT_MEMBER("bool ", "SynchronCloseHandleFile", "const unsigned short,void *const ");
constexpr const char* SynchronCloseAll =
    MT_MEMBER("bool ", "SynchronCloseAll", "const unsigned short,const " UTILS_WSTRING_SPELLING " &");
constexpr const char* CloseMapping = MT_MEMBER("bool ", "CloseMapping", "const unsigned short," MT_MAPPING);
constexpr const char* CloseMappingHandle =
    MT_MEMBER("bool ", "CloseMappingHandle", "const unsigned short," MT_MAPPING ",void *");
constexpr const char* InitMemory =
    MT_MEMBER("void ", "InitMemory", "const unsigned long,const unsigned long,const unsigned long");
}  // namespace Signature

constexpr const char* SourceName = "MT.Memory";
constexpr unsigned short ScopeCount = 3;
constexpr unsigned long LargestCount = 65535;  // the scopes' counts are 16-bit
const std::wstring ReservedPrefix = L"<RESIZE>";

const wchar_t* const ScopeInvalidText = L"Неверно выбрана область памяти.";
const wchar_t* const ReservedPrefixText =
    L"В качестве префикса области памяти выбрано зарезервированное слово \"<RESIZE>\".\r\n"
    L"Выберите другой префикс.";
const wchar_t* const CountInvalidText =
    L"Неверно задано количество копий пользовательских классов: допустимо от 0 до 65535.";

// The synchronisation texts by scope; the three families differ in a word or
// a letter, and each operation raises its own.
const wchar_t* const WaitTexts[ScopeCount] = {
    L"Ошибка синхронизации в глобальной области памяти.",
    L"Ошибка синхронизации в области памяти терминала.",
    L"Ошибка синхронизации в области памяти окна терминала.",
};
const wchar_t* const CommutationTexts[ScopeCount] = {
    L"Ошибка синхронизации в глобальной области памяти.",
    L"Ошибка синхронизации в области памяти теминала.",
    L"Ошибка синхронизации в области памяти окна терминала.",
};
const wchar_t* const RegistryTexts[ScopeCount] = {
    L"Ошибка синхронизации в глобальной области памяти.",
    L"Ошибка синхронизации в области памяти терминала.",
    L"Ошибка синхронизации в области памяти окна.",
};
const wchar_t* const NotSetTexts[ScopeCount] = {
    L"Не установлен параметр для поиска в глобальной области памяти.",
    L"Не установлен параметр для поиска в области памяти терминала.",
    L"Не установлен параметр для поиска в области памяти окна.",
};

// How a scope's names are built: the literal that begins its key and name
// prefix, and whether the name prefix carries the process id (the global one
// does not, so every process reaches the same global areas).
struct ScopeNames {
    const wchar_t* Literal;
    bool PidInNamePrefix;
};
const ScopeNames Names[ScopeCount] = {
    {L"Global\\LumeaGlobal.", false},
    {L"Global\\LumeaTerminal.", true},
    {L"Global\\LumeaWindow.", true},
};

// Every mutex name begins with this text. It is the run-time type name of a
// pointer to MT::Memory as the platform compiler of 64-bit builds spells it,
// fixed here so that every process and every build names the shared global
// mutexes alike.
const std::wstring MutexNameBase = L"class MT::Memory * __ptr64";

// The nine mutexes in the order they are created, with their name suffixes;
// only the global RW_ and Search_ carry no process id.
struct MutexSpec {
    Utils::Sync::Mutex MT::Memory::*Member;
    const wchar_t* Suffix;
    bool WithPid;
};
const MutexSpec Mutexes[] = {
    {&MT::Memory::General_Global, L"General_Global_", true},
    {&MT::Memory::General_Terminal, L"General_Terminal_", true},
    {&MT::Memory::General_Window, L"General_Window_", true},
    {&MT::Memory::RW_Global, L"RW_Global", false},
    {&MT::Memory::Search_Global, L"Search_Global", false},
    {&MT::Memory::RW_Terminal, L"RW_Terminal_", true},
    {&MT::Memory::Search_Terminal, L"Search_Terminal_", true},
    {&MT::Memory::RW_Window, L"RW_Window_", true},
    {&MT::Memory::Search_Window, L"Search_Window_", true},
};

// How many General_ ownerships of each scope this thread has from
// commutations that no registry operation has taken over yet.
thread_local unsigned GeneralFromCommutation[ScopeCount] = {};

std::wstring ProcessIdText()
{
    return Utils::NumToStrW(static_cast<unsigned long>(GetCurrentProcessId()), Utils::NumRadixDecimal);
}

// One mutex that the calling thread owns, released when the holder goes
// unless it was kept (handed on) or released before.
class Owned {
public:
    Owned() noexcept = default;
    explicit Owned(const Utils::Sync::Mutex& mutex) noexcept : mutex_(&mutex) {}
    Owned(Owned&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept
    {
        std::swap(mutex_, other.mutex_);
        return *this;
    }
    ~Owned()
    {
        try {
            Release();
        } catch (...) {
        }
    }

    void Release()
    {
        if (const Utils::Sync::Mutex* mutex = std::exchange(mutex_, nullptr))
            mutex->Release();
    }
    void Keep() noexcept { mutex_ = nullptr; }

private:
    const Utils::Sync::Mutex* mutex_ = nullptr;
};

// Releases every holder in the order given, also after one of them fails,
// then raises the first failure.
template <class... Holders>
void ReleaseInOrder(Holders&... holders)
{
    std::optional<std::wstring> first;
    auto releaseOne = [&first](Owned& holder) {
        try {
            holder.Release();
        } catch (const std::wstring& failure) {
            if (!first)
                first = failure;
        }
    };
    (releaseOne(holders), ...);
    if (first)
        throw *first;
}

template <class C>
std::basic_string<C> FitTo(std::basic_string<C> text, const unsigned long count)
{
    text.resize(count, C(0));
    return text;
}

bool HeldViewHolds(const Utils::Memory::Mapping& area, const unsigned long offset)
{
    return area.AddressProjection != nullptr && offset >= area.StartProjection &&
           offset - area.StartProjection < area.SizeProjection;
}

template <class C>
std::basic_string<C> ReadFromView(Utils::Memory::Mapping& area, const unsigned long offset)
{
    if constexpr (sizeof(C) == sizeof(wchar_t))
        return area.ReadViewW(offset);
    else
        return area.ReadViewA(offset);
}

template <class C>
std::basic_string<C> ReadBounded(Utils::Memory::Mapping& area, const unsigned long offset, const unsigned long count)
{
    if constexpr (sizeof(C) == sizeof(wchar_t))
        return area.ReadW<unsigned long>(offset, count);
    else
        return area.ReadA<unsigned long>(offset, count);
}

void ResetToFree(Utils::Memory::Mapping& area)
{
    area.SetDefault();
    area.Protection = PAGE_READWRITE;
    area.AccessView = FILE_MAP_ALL_ACCESS;
    area.AutoClose = false;
}

bool HoldsNoHandle(const Utils::Memory::Mapping& area)
{
    for (void* handle : area.Handles)
        if (handle != nullptr)
            return false;
    return true;
}

}  // namespace

namespace MT {

// Where a failure is raised: the operation's signature text and the line.
struct Memory::Site {
    const char* Signature;
    long Line;
};

// One scope's fields.
struct Memory::ScopeFields {
    unsigned short& Count;
    std::wstring& Key;
    std::wstring& NamePrefix;
    Maps& Tables;
    Utils::Sync::Mutex& General;
    Utils::Sync::Mutex& RW;
    Utils::Sync::Mutex& Search;
};

namespace {

[[noreturn]] void Raise(const char* signature, long line, const wchar_t* message, bool withLastError)
{
    throw Utils::Error::ExceptionTextW(Utils::Error::PlaceW(signature, SourceName, line), message, withLastError);
}

void CheckScope(const unsigned short scope, const char* signature, long line)
{
    if (scope >= ScopeCount)
        Raise(signature, line, ScopeInvalidText, false);
}

// RW_ and Search_ in one wait, so that the thread never holds one of them
// while it waits for the other. An abandoned mutex counts as taken.
unsigned long WaitRWAndSearch(const Utils::Sync::Mutex& rw, const Utils::Sync::Mutex& search)
{
    SetLastError(0);
    return Utils::Sync::WaitForMultiple(TRUE, INFINITE, rw.Handle(), search.Handle(), nullptr);
}

}  // namespace

// What a registry operation (and each scope's step of InitMemory) owns: the
// scope's General_, then RW_ and Search_ taken together. Released RW_,
// Search_, General_ on every path.
class Memory::RegistryLock {
public:
    // After the calling thread's commutation: takes over the General_ it left.
    RegistryLock(Memory& memory, const unsigned short scope, const Site& site)
        : RegistryLock(memory.Fields(scope), TakeOverGeneral(memory, scope), site, RegistryTexts[scope])
    {
    }

    // With a General_ that the caller owns already; a failed wait for RW_ and
    // Search_ raises waitText.
    RegistryLock(const ScopeFields& fields, Owned general, const Site& site, const wchar_t* waitText)
        : general_(std::move(general))
    {
        if (WaitRWAndSearch(fields.RW, fields.Search) == WAIT_FAILED)
            Raise(site.Signature, site.Line, waitText, true);
        rw_ = Owned(fields.RW);
        search_ = Owned(fields.Search);
    }

    void Finish() { ReleaseInOrder(rw_, search_, general_); }

    // Ends the operation but keeps RW_ for the caller's access to the area.
    void HandOver(Memory& memory, const unsigned short scope, AccessLock& access)
    {
        rw_.Keep();
        access.Adopt(memory, scope);
        ReleaseInOrder(search_, general_);
    }

private:
    static Owned TakeOverGeneral(Memory& memory, const unsigned short scope)
    {
        if (GeneralFromCommutation[scope] > 0)
            --GeneralFromCommutation[scope];
        return Owned(memory.Fields(scope).General);
    }

    // Destroyed in reverse: RW_, Search_, then General_.
    Owned general_;
    Owned search_;
    Owned rw_;
};

// ---------------------------------------------------------------- holders

Memory::AccessLock::~AccessLock()
{
    try {
        Release();
    } catch (...) {
    }
}

void Memory::AccessLock::Release()
{
    if (Memory* memory = std::exchange(memory_, nullptr))
        memory->ReleaseRW(scope_);
}

void Memory::AccessLock::Adopt(Memory& memory, unsigned short scope) noexcept
{
    memory_ = &memory;
    scope_ = scope;
}

Memory::Commutation::Commutation(Memory& memory, const unsigned short scope, const std::wstring& prefix)
    : memory_(memory), scope_(scope), ownedBefore_(scope < ScopeCount ? GeneralFromCommutation[scope] : 0)
{
    memory.CommutationMemory(scope, prefix);
}

Memory::Commutation::~Commutation()
{
    if (scope_ >= ScopeCount)
        return;
    while (GeneralFromCommutation[scope_] > ownedBefore_) {
        --GeneralFromCommutation[scope_];
        try {
            memory_.Fields(scope_).General.Release();
        } catch (...) {
        }
    }
}

// ---------------------------------------------------------------- object

Utils::Smart::Pointer<Memory> Memory::Instance()
{
    return Utils::Smart::GetOrCreate(Holder);
}

Memory::Memory()
{
    Init();
}

Memory::~Memory()
{
    try {
        Init();
    } catch (...) {
    }
}

Memory::ScopeFields Memory::Fields(const unsigned short scope)
{
    switch (scope) {
    case Scope::Global:
        return {CountGlobal, KeyGlobal, NamePrefixGlobal, MapsGlobal, General_Global, RW_Global, Search_Global};
    case Scope::Terminal:
        return {CountTerminal, KeyTerminal,  NamePrefixTerminal, MapsTerminal,
                General_Terminal, RW_Terminal, Search_Terminal};
    default:
        return {CountWindow, KeyWindow, NamePrefixWindow, MapsWindow, General_Window, RW_Window, Search_Window};
    }
}

void Memory::Init()
{
    const std::wstring pid = ProcessIdText();
    CountGlobal = DefaultCountGlobal;
    CountTerminal = DefaultCountTerminal;
    CountWindow = DefaultCountWindow;
    for (const MutexSpec& spec : Mutexes)
        (this->*spec.Member).Create(MutexNameBase + L"::Mutex_" + spec.Suffix + (spec.WithPid ? pid : L""), 0, INFINITE);
    for (unsigned short scope = 0; scope < ScopeCount; ++scope) {
        const ScopeFields fields = Fields(scope);
        fields.Key.clear();
        fields.NamePrefix.clear();
    }
    for (unsigned short scope = 0; scope < ScopeCount; ++scope) {
        const ScopeFields fields = Fields(scope);
        WaitAll(scope);
        Owned rw(fields.RW);
        Owned search(fields.Search);
        fields.Tables.clear();  // the last release of a table closes its areas
        ReleaseInOrder(rw, search);
    }
}

// ---------------------------------------------------------------- commutation

void Memory::CommutationMemory(const unsigned short scope, const std::wstring& prefix)
{
    if (prefix == ReservedPrefix)
        Raise(Signature::CommutationMemory, __LINE__, ReservedPrefixText, false);
    CheckScope(scope, Signature::CommutationMemory, __LINE__);
    const ScopeFields fields = Fields(scope);
    if (fields.General.Wait(INFINITE) == WAIT_FAILED)
        Raise(Signature::CommutationMemory, __LINE__, CommutationTexts[scope], false);
    Owned general(fields.General);
    Commute(scope, prefix, fields.Count);
    general.Keep();
    ++GeneralFromCommutation[scope];
}

void Memory::CommutationGlobal(const std::wstring& prefix, const unsigned long count)
{
    Commute(Scope::Global, prefix, count);
}

void Memory::CommutationTerminal(const std::wstring& prefix, const unsigned long count)
{
    Commute(Scope::Terminal, prefix, count);
}

void Memory::CommutationWindow(const std::wstring& prefix, const unsigned long count)
{
    Commute(Scope::Window, prefix, count);
}

void Memory::Commute(const unsigned short scope, const std::wstring& prefix, const unsigned long count)
{
    const ScopeFields fields = Fields(scope);
    const bool resize = prefix == ReservedPrefix;
    // "<RESIZE>" addresses the table in use: the names stay as the latest
    // commutation left them, unless there are none yet.
    if (!resize || fields.Key.empty() || fields.NamePrefix.empty()) {
        const std::wstring pid = ProcessIdText();
        const ScopeNames& names = Names[scope];
        fields.Key = names.Literal + pid;
        fields.NamePrefix = names.Literal + (names.PidInNamePrefix ? pid + L"." : std::wstring());
        if (!resize && !prefix.empty()) {
            fields.Key += L"." + prefix;
            fields.NamePrefix += prefix + L".";
        }
    }
    const auto found = fields.Tables.find(fields.Key);
    if (found != fields.Tables.end()) {
        if (count > found->second->Classes.size())
            found->second->Init(count, true);
        return;
    }
    Utils::Smart::Pointer<Utils::Memory::ManagerMaps> table(new Utils::Memory::ManagerMaps());
    fields.Tables.emplace(fields.Key, table);
    table->Init(count, true);
}

Utils::Memory::ManagerMaps& Memory::CurrentTable(const unsigned short scope)
{
    const ScopeFields fields = Fields(scope);
    return *fields.Tables.at(fields.Key);
}

// ---------------------------------------------------------------- waits

unsigned long Memory::WaitAll(const unsigned short scope)
{
    CheckScope(scope, Signature::WaitAll, __LINE__);
    const ScopeFields fields = Fields(scope);
    const unsigned long result = WaitRWAndSearch(fields.RW, fields.Search);
    if (result == WAIT_FAILED)
        Raise(Signature::WaitAll, __LINE__, WaitTexts[scope], true);
    return result;
}

void Memory::ReleaseAll(const unsigned short scope)
{
    CheckScope(scope, Signature::ReleaseAll, __LINE__);
    const ScopeFields fields = Fields(scope);
    Owned rw(fields.RW);
    Owned search(fields.Search);
    ReleaseInOrder(rw, search);
}

unsigned long Memory::WaitRW(const unsigned short scope)
{
    CheckScope(scope, Signature::WaitRW, __LINE__);
    SetLastError(0);
    const unsigned long result = Fields(scope).RW.Wait(INFINITE);
    if (result == WAIT_FAILED)
        Raise(Signature::WaitRW, __LINE__, WaitTexts[scope], true);
    return result;
}

void Memory::ReleaseRW(const unsigned short scope)
{
    CheckScope(scope, Signature::ReleaseRW, __LINE__);
    Fields(scope).RW.Release();
}

// ---------------------------------------------------------------- lookups

template <class Find>
Utils::Memory::Mapping* Memory::Lookup(const unsigned short scope, const Site& site, AccessLock& access, Find&& find)
{
    access.Release();  // the thread must own no RW_ while it waits for RW_ and Search_
    CheckScope(scope, site.Signature, site.Line);
    RegistryLock lock(*this, scope, site);
    // No value: nothing was given to search by.
    const std::optional<Utils::Memory::Mapping*> found = find(CurrentTable(scope), Fields(scope).NamePrefix);
    if (!found) {
        lock.Finish();
        Raise(site.Signature, site.Line, NotSetTexts[scope], false);
    }
    if (*found == nullptr) {
        lock.Finish();
        return nullptr;
    }
    lock.HandOver(*this, scope, access);
    return *found;
}

Utils::Memory::Mapping* Memory::InitIndexOrName(const unsigned short scope, const int index, const std::wstring& name,
                                                const unsigned long size, AccessLock& access)
{
    return FindOrCreate(scope, nullptr, index, name, size, access, MT_SITE(Signature::InitIndexOrName));
}

Utils::Memory::Mapping* Memory::InitIndexOrName(const unsigned short scope, void* const file, const int index,
                                                const std::wstring& name, const unsigned long size,
                                                AccessLock& access)
{
    return FindOrCreate(scope, file, index, name, size, access, MT_SITE(Signature::InitIndexOrNameFile));
}

Utils::Memory::Mapping* Memory::FindOrCreate(const unsigned short scope, void* const file, const int index,
                                             const std::wstring& name, const unsigned long size, AccessLock& access,
                                             const Site& site)
{
    return Lookup(scope, site, access,
                  [&](Utils::Memory::ManagerMaps& table,
                      const std::wstring& namePrefix) -> std::optional<Utils::Memory::Mapping*> {
                      if (index >= 0)
                          return table.InitClassCopy(static_cast<unsigned long>(index), file, namePrefix + name, size);
                      if (!name.empty())
                          return table.InitClassCopy(file, namePrefix + name, size);
                      return std::nullopt;
                  });
}

Utils::Memory::Mapping* Memory::SearchIndexOrName(const unsigned short scope, const int index,
                                                  const std::wstring& name, AccessLock& access)
{
    return Lookup(scope, MT_SITE(Signature::SearchIndexOrName), access,
                  [&](Utils::Memory::ManagerMaps& table,
                      const std::wstring& namePrefix) -> std::optional<Utils::Memory::Mapping*> {
                      if (index >= 0)
                          return table.PointerClassByIndex(static_cast<unsigned long>(index));
                      if (!name.empty())
                          return table.PointerClassByName(namePrefix + name);
                      return std::nullopt;
                  });
}

Utils::Memory::Mapping* Memory::SearchIndexOrNameOrAddress(const unsigned short scope, const int index,
                                                           const std::wstring& name, void* address,
                                                           AccessLock& access)
{
    return Lookup(scope, MT_SITE(Signature::SearchIndexOrNameOrAddress), access,
                  [&](Utils::Memory::ManagerMaps& table,
                      const std::wstring& namePrefix) -> std::optional<Utils::Memory::Mapping*> {
                      if (index >= 0)
                          return table.PointerClassByIndex(static_cast<unsigned long>(index));
                      if (!name.empty())
                          return table.PointerClassByName(namePrefix + name);
                      if (address != nullptr)
                          return table.PointerClassByAddress(address);
                      return std::nullopt;
                  });
}

Utils::Memory::Mapping* Memory::SearchIndexOrHandle(const unsigned short scope, const int index, void* const handle,
                                                    AccessLock& access)
{
    return Lookup(scope, MT_SITE(Signature::SearchIndexOrHandle), access,
                  [&](Utils::Memory::ManagerMaps& table, const std::wstring&) -> std::optional<Utils::Memory::Mapping*> {
                      if (index >= 0)
                          return table.PointerClassByIndex(static_cast<unsigned long>(index));
                      if (handle != nullptr)
                          return table.PointerClassByHandle(handle);
                      return std::nullopt;
                  });
}

// ---------------------------------------------------------------- work under RW_ alone

// The work on one area that a lookup found, between a wait for the scope's
// RW_ (re-entered at once when the thread still owns it from that lookup) and
// its release, also when the work fails.
template <class Work>
auto Memory::UnderRW(const unsigned short scope, const Site& site, Work&& work)
{
    CheckScope(scope, site.Signature, site.Line);
    WaitRW(scope);
    Owned rw(Fields(scope).RW);
    auto result = work();
    rw.Release();
    return result;
}

// ---------------------------------------------------------------- string reads

template <class C>
std::basic_string<C> Memory::ReadString(const unsigned short scope, Utils::Memory::Mapping* area,
                                        const unsigned long offset, const unsigned long count, const Site& site)
{
    return UnderRW(scope, site, [&] {
        // A held view serves only the offsets inside it; any other offset (the
        // view may cover only part of an enlarged area) is read within the area.
        return HeldViewHolds(*area, offset) ? FitTo(ReadFromView<C>(*area, offset), count)
                                            : ReadBounded<C>(*area, offset, count);
    });
}

std::wstring Memory::ReadStringW(const unsigned short scope, Utils::Memory::Mapping* area, const unsigned long offset,
                                 const unsigned long count)
{
    return ReadString<wchar_t>(scope, area, offset, count, MT_SITE(Signature::ReadStringW));
}

std::string Memory::ReadStringA(const unsigned short scope, Utils::Memory::Mapping* area, const unsigned long offset,
                                const unsigned long count)
{
    return ReadString<char>(scope, area, offset, count, MT_SITE(Signature::ReadStringA));
}

int Memory::ShiftNameUser(const unsigned short scope)
{
    CheckScope(scope, Signature::ShiftNameUser, __LINE__);
    return static_cast<int>(Fields(scope).NamePrefix.size());
}

std::wstring Memory::NameUserToFull(const unsigned short scope, const std::wstring& name)
{
    CheckScope(scope, Signature::NameUserToFull, __LINE__);
    return Fields(scope).NamePrefix + name;
}

// ---------------------------------------------------------------- registry operations

template <class Work>
auto Memory::Registry(const unsigned short scope, const Site& site, Work&& work)
{
    CheckScope(scope, site.Signature, site.Line);
    RegistryLock lock(*this, scope, site);
    const auto result = work(CurrentTable(scope), Fields(scope).NamePrefix);
    lock.Finish();
    return result;
}

int Memory::SynchronIndexByName(const unsigned short scope, const std::wstring& name)
{
    return Registry(scope, MT_SITE(Signature::SynchronIndexByName),
                    [&](Utils::Memory::ManagerMaps& table, const std::wstring& namePrefix) {
                        return table.IndexByName(namePrefix + name);
                    });
}

bool Memory::SynchronCheckName(const unsigned short scope, const std::wstring& name)
{
    return Registry(scope, MT_SITE(Signature::SynchronCheckName),
                    [&](Utils::Memory::ManagerMaps& table, const std::wstring& namePrefix) {
                        return table.IndexByName(namePrefix + name) != -1;
                    });
}

bool Memory::SynchronCheckIndex(const unsigned short scope, const int index)
{
    return Registry(scope, MT_SITE(Signature::SynchronCheckIndex),
                    [&](Utils::Memory::ManagerMaps& table, const std::wstring&) {
                        return table.IndexFreeClass(static_cast<unsigned long>(index));
                    });
}

int Memory::SynchronMemoryActive(const unsigned short scope)
{
    return Registry(scope, MT_SITE(Signature::SynchronMemoryActive),
                    [](Utils::Memory::ManagerMaps& table, const std::wstring&) {
                        return static_cast<int>(table.CountActiveClasses());
                    });
}

int Memory::SynchronMemoryFree(const unsigned short scope)
{
    return Registry(scope, MT_SITE(Signature::SynchronMemoryFree),
                    [](Utils::Memory::ManagerMaps& table, const std::wstring&) {
                        return static_cast<int>(table.CountFreeClasses());
                    });
}

bool Memory::SynchronCloseHandleFile(const unsigned short scope, void* const file)
{
    return Registry(scope, MT_SITE(Signature::SynchronCloseHandleFile),
                    [&](Utils::Memory::ManagerMaps& table, const std::wstring&) {
                        table.CloseByFileHandle(file);
                        return true;
                    });
}

bool Memory::SynchronCloseAll(const unsigned short scope, const std::wstring& text)
{
    const std::wstring search = L"." + text;
    return Registry(scope, MT_SITE(Signature::SynchronCloseAll),
                    [&](Utils::Memory::ManagerMaps& table, const std::wstring&) {
                        table.CloseAll(search);
                        return true;
                    });
}

// ---------------------------------------------------------------- closing one area

bool Memory::CloseMapping(const unsigned short scope, Utils::Memory::Mapping* area)
{
    return UnderRW(scope, MT_SITE(Signature::CloseMapping), [&] {
        const bool closed = area->Close();
        if (closed)
            ResetToFree(*area);
        return closed;
    });
}

bool Memory::CloseMappingHandle(const unsigned short scope, Utils::Memory::Mapping* area, void* handle)
{
    return UnderRW(scope, MT_SITE(Signature::CloseMappingHandle), [&] {
        const bool closed = handle == nullptr || area->Close(handle);
        // An area opened more than once stays in use while it holds another handle.
        if (closed && HoldsNoHandle(*area))
            ResetToFree(*area);
        return closed;
    });
}

// ---------------------------------------------------------------- slot counts

void Memory::InitMemory(const unsigned long countGlobal, const unsigned long countTerminal,
                        const unsigned long countWindow)
{
    const unsigned long counts[ScopeCount] = {countGlobal, countTerminal, countWindow};
    // Refused before any mutex is taken: a negative count arrives as a huge
    // one, which would otherwise build that many slots under the global mutexes.
    for (const unsigned long count : counts)
        if (count > LargestCount)
            Raise(Signature::InitMemory, __LINE__, CountInvalidText, false);
    for (unsigned short scope = 0; scope < ScopeCount; ++scope)
        GrowInUse(scope, counts[scope], MT_SITE(Signature::InitMemory));
}

void Memory::GrowInUse(const unsigned short scope, const unsigned long count, const Site& site)
{
    const ScopeFields fields = Fields(scope);
    SetLastError(0);
    if (fields.General.Wait(INFINITE) == WAIT_FAILED)
        Raise(site.Signature, site.Line, CommutationTexts[scope], true);
    RegistryLock lock(fields, Owned(fields.General), site, CommutationTexts[scope]);
    Commute(scope, ReservedPrefix, count);
    lock.Finish();
}

// ---------------------------------------------------------------- returned strings

Utils::Smart::Pointer<SyncText> SyncText::Instance()
{
    return Utils::Smart::GetOrCreate(Holder);
}

SyncText::SyncText() = default;

SyncText::~SyncText() = default;

wchar_t* SyncText::StoreW(const std::wstring& text)
{
    Utils::Sync::Lock<Utils::Sync::CriticalSection> lock(Section);
    Buffers& own = OwnBuffers();
    own.Wide.Set(text);
    return own.Wide.Pointer<wchar_t>(0);
}

char* SyncText::StoreA(const std::string& text)
{
    Utils::Sync::Lock<Utils::Sync::CriticalSection> lock(Section);
    Buffers& own = OwnBuffers();
    own.Narrow.Set(text);
    return own.Narrow.Pointer<char>(0);
}

SyncText::Buffers& SyncText::OwnBuffers()
{
    const DWORD thread = GetCurrentThreadId();
    const auto found = PerThread.find(thread);
    if (found != PerThread.end())
        return found->second;
    if (PerThread.size() >= PruneAt)
        ForgetEndedThreads();
    return PerThread[thread];
}

// The buffers of threads that have ended are let go, so that a host that keeps
// starting threads does not keep every text they were ever given.
void SyncText::ForgetEndedThreads()
{
    for (auto entry = PerThread.begin(); entry != PerThread.end();) {
        SetLastError(0);
        const Utils::Handle::Kernel thread(OpenThread(SYNCHRONIZE, FALSE, entry->first));
        // Only a thread known to be gone loses its texts: one that cannot be
        // opened for another reason (no handles left) may still use them.
        const bool ended = thread ? WaitForSingleObject(thread.Get(), 0) == WAIT_OBJECT_0
                                  : GetLastError() == ERROR_INVALID_PARAMETER;
        entry = ended ? PerThread.erase(entry) : std::next(entry);
    }
    PruneAt = std::max<size_t>(16, 2 * PerThread.size());
}

}  // namespace MT
