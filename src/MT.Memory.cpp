// The registry object: its scopes, names and mutexes, the commutation of a
// scope to a prefix, the holders of the mutexes it hands out, and the slot
// counts.
#include "MT.Memory.Internal.h"

#include "Utils.CodingStr.h"
#include "Utils.Module.h"

// The registry's holder: made before, and destroyed after, every other static
// object of the library, in the order the module fixes.
Utils::Smart::Pointer<MT::Memory> MT::Memory::Holder UTILS_STATIC_ORDER(MemoryHolder);

using namespace MT::Detail;

namespace {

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

std::wstring ProcessIdText()
{
    return Utils::NumToStrW(static_cast<unsigned long>(GetCurrentProcessId()), Utils::NumRadixDecimal);
}

}  // namespace

namespace MT {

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
    if (Memory* memory = std::exchange(memory_, nullptr)) {
        --RWFromLookup[scope_];
        memory->ReleaseRW(scope_);
    }
}

void Memory::AccessLock::Adopt(Memory& memory, unsigned short scope) noexcept
{
    memory_ = &memory;
    scope_ = scope;
    ++RWFromLookup[scope];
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

}  // namespace MT
