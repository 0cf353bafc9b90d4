#pragma once
// What the sources of MT::Memory share: the signature texts and messages of
// its failures, the holders of the mutexes it owns, and the lock of one
// registry operation. Not for the exports.
#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "MT.Memory.h"
#include "Utils.Error.h"
#include "Utils.Memory.ManagerMaps.h"

// Signature texts are written in MSVC's spelling: the failure texts must read
// the same whichever compiler built the library.
#define MT_MAPPING "class Utils::Memory::Mapping *"
#define MT_MEMBER(result, name, arguments) result "__cdecl MT::Memory::" name "(" arguments ")"
#define MT_SITE(signature) Site{signature, __LINE__}

namespace MT::Detail {

namespace Signature {
inline constexpr const char* CommutationMemory =
    MT_MEMBER("void ", "CommutationMemory", "const unsigned short,const " UTILS_WSTRING_SPELLING " &");
inline constexpr const char* WaitAll = MT_MEMBER("unsigned long ", "WaitAll", "const unsigned short");
inline constexpr const char* ReleaseAll = MT_MEMBER("void ", "ReleaseAll", "const unsigned short");
inline constexpr const char* WaitRW = MT_MEMBER("unsigned long ", "WaitRW", "const unsigned short");
inline constexpr const char* ReleaseRW = MT_MEMBER("void ", "ReleaseRW", "const unsigned short");
inline constexpr const char* InitIndexOrName =
    MT_MEMBER(MT_MAPPING, "InitIndexOrName",
              "const unsigned short,const int,const " UTILS_WSTRING_SPELLING " &,const unsigned long");
inline constexpr const char* InitIndexOrNameFile =
    MT_MEMBER(MT_MAPPING, "InitIndexOrName",
              "const unsigned short,void *const ,const int,const " UTILS_WSTRING_SPELLING " &,const unsigned long");
inline constexpr const char* SearchIndexOrName =
    MT_MEMBER(MT_MAPPING, "SearchIndexOrName", "const unsigned short,const int,const " UTILS_WSTRING_SPELLING " &");
inline constexpr const char* SearchIndexOrNameOrAddress =
    MT_MEMBER(MT_MAPPING, "SearchIndexOrNameOrAddress",
              "const unsigned short,const int,const " UTILS_WSTRING_SPELLING " &,void *");
inline constexpr const char* SearchIndexOrHandle =
    MT_MEMBER(MT_MAPPING, "SearchIndexOrHandle", "const unsigned short,const int,void *const ");
inline constexpr const char* ReadStringW =
    MT_MEMBER(UTILS_WSTRING_SPELLING " ", "ReadStringW", "const unsigned short," MT_MAPPING ",const unsigned long,const unsigned long");
inline constexpr const char* ReadStringA =
    MT_MEMBER(UTILS_STRING_SPELLING " ", "ReadStringA", "const unsigned short," MT_MAPPING ",const unsigned long,const unsigned long");
inline constexpr const char* ShiftNameUser = MT_MEMBER("int ", "ShiftNameUser", "const unsigned short");
inline constexpr const char* NameUserToFull =
    MT_MEMBER(UTILS_WSTRING_SPELLING " ", "NameUserToFull", "const unsigned short,const " UTILS_WSTRING_SPELLING " &");
inline constexpr const char* SynchronIndexByName =
    MT_MEMBER("int ", "SynchronIndexByName", "const unsigned short,const " UTILS_WSTRING_SPELLING " &");
inline constexpr const char* SynchronCheckName =
    MT_MEMBER("bool ", "SynchronCheckName", "const unsigned short,const " UTILS_WSTRING_SPELLING " &");
inline constexpr const char* SynchronCheckIndex = MT_MEMBER("bool ", "SynchronCheckIndex", "const unsigned short,const int");
inline constexpr const char* SynchronMemoryActive = MT_MEMBER("int ", "SynchronMemoryActive", "const unsigned short");
inline constexpr const char* SynchronMemoryFree = MT_MEMBER("int ", "SynchronMemoryFree", "const unsigned short");
inline constexpr const char* SynchronCloseHandleFile =
    MT_MEMBER("bool ", "SynchronCloseHandleFile", "const unsigned short,void *const ");
inline constexpr const char* SynchronCloseAll =
    MT_MEMBER("bool ", "SynchronCloseAll", "const unsigned short,const " UTILS_WSTRING_SPELLING " &");
inline constexpr const char* CloseMapping = MT_MEMBER("bool ", "CloseMapping", "const unsigned short," MT_MAPPING);
inline constexpr const char* CloseMappingHandle =
    MT_MEMBER("bool ", "CloseMappingHandle", "const unsigned short," MT_MAPPING ",void *");
inline constexpr const char* InitMemory =
    MT_MEMBER("void ", "InitMemory", "const unsigned long,const unsigned long,const unsigned long");
}  // namespace Signature

inline constexpr const char* SourceName = "MT.Memory";
inline constexpr unsigned short ScopeCount = 3;
inline constexpr unsigned long LargestCount = 65535;  // the scopes' counts are 16-bit
inline const std::wstring ReservedPrefix = L"<RESIZE>";

inline const wchar_t* const ScopeInvalidText = L"Неверно выбрана область памяти.";
inline const wchar_t* const ReservedPrefixText =
    L"В качестве префикса области памяти выбрано зарезервированное слово \"<RESIZE>\".\r\n"
    L"Выберите другой префикс.";
inline const wchar_t* const CountInvalidText =
    L"Неверно задано количество копий пользовательских классов: допустимо от 0 до 65535.";

// The synchronisation texts by scope; the three families differ in a word or
// a letter, and each operation raises its own.
inline const wchar_t* const WaitTexts[ScopeCount] = {
    L"Ошибка синхронизации в глобальной области памяти.",
    L"Ошибка синхронизации в области памяти терминала.",
    L"Ошибка синхронизации в области памяти окна терминала.",
};
inline const wchar_t* const CommutationTexts[ScopeCount] = {
    L"Ошибка синхронизации в глобальной области памяти.",
    L"Ошибка синхронизации в области памяти теминала.",
    L"Ошибка синхронизации в области памяти окна терминала.",
};
inline const wchar_t* const RegistryTexts[ScopeCount] = {
    L"Ошибка синхронизации в глобальной области памяти.",
    L"Ошибка синхронизации в области памяти терминала.",
    L"Ошибка синхронизации в области памяти окна.",
};
inline const wchar_t* const NotSetTexts[ScopeCount] = {
    L"Не установлен параметр для поиска в глобальной области памяти.",
    L"Не установлен параметр для поиска в области памяти терминала.",
    L"Не установлен параметр для поиска в области памяти окна.",
};

// How many General_ ownerships of each scope this thread has from
// commutations that no registry operation has taken over yet.
inline thread_local unsigned GeneralFromCommutation[ScopeCount] = {};

// How many RW_ ownerships of each scope this thread holds through access
// holders that a lookup filled. While there is one, the thread owns RW_ and
// need not ask the kernel for it again.
inline thread_local unsigned RWFromLookup[ScopeCount] = {};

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

[[noreturn]] inline void Raise(const char* signature, long line, const wchar_t* message, bool withLastError)
{
    throw Utils::Error::ExceptionTextW(Utils::Error::PlaceW(signature, SourceName, line), message, withLastError);
}

inline void CheckScope(const unsigned short scope, const char* signature, long line)
{
    if (scope >= ScopeCount)
        Raise(signature, line, ScopeInvalidText, false);
}

// RW_ and Search_ in one wait, so that the thread never holds one of them
// while it waits for the other. An abandoned mutex counts as taken.
inline unsigned long WaitRWAndSearch(const Utils::Sync::Mutex& rw, const Utils::Sync::Mutex& search)
{
    SetLastError(0);
    return Utils::Sync::WaitForMultiple(TRUE, INFINITE, rw.Handle(), search.Handle(), nullptr);
}

}  // namespace MT::Detail

namespace MT {

using namespace Detail;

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

// The work on one area that a lookup found, under the scope's RW_. A thread
// that still owns RW_ through the lookup's access holder works at once: the
// holder releases it. Any other thread waits for RW_ and releases it after
// the work, also when the work fails.
template <class Work>
auto Memory::UnderRW(const unsigned short scope, const Site& site, Work&& work)
{
    CheckScope(scope, site.Signature, site.Line);
    if (RWFromLookup[scope] > 0)
        return work();
    WaitRW(scope);
    Owned rw(Fields(scope).RW);
    auto result = work();
    rw.Release();
    return result;
}

}  // namespace MT
