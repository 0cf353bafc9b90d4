#pragma once
// The per-process registry of areas and the home of the texts returned to the
// host.
//
// MT::Memory keeps, for each of the three scopes (0 global, 1 terminal,
// 2 window), the current key and name prefix, a map from key to slot table and
// three named mutexes:
//   General_  one per process and scope: guards the scope's key, name prefix
//             and map, from a commutation to the end of the registry
//             operation that follows it;
//   RW_       guards every area of the scope (its fields, handles, view, bytes);
//   Search_   taken together with RW_ by every registry operation.
// The global scope's RW_ and Search_ are shared by every process of the
// Windows session; the seven others carry the process id in their names.
//
// The road of one call of the export frame:
//
//   MT::Memory::Commutation commuted(*MT::Memory::Instance(), scope, prefix);
//                                   // General_ owned; released below, or by
//                                   // the holder when something fails first
//   MT::Memory::AccessLock access;
//   Utils::Memory::Mapping* area =
//       MT::Memory::Instance()->InitIndexOrName(scope, index, name, size, access);
//                                   // RW_ + Search_ taken together; Search_ and
//                                   // General_ released; RW_ handed to access
//   if (!area) return failureValue; // nothing owned any more
//   area->Write<unsigned long, int>(offset, value);   // under RW_
//   access.Release();               // or let the holder go
//
// The lookup keeps RW_ for its caller so that no other thread can close or
// rebind the slot between the lookup and the access. A thread that owns RW_
// waits for no other mutex of the registry. The string reads and the closes
// run under RW_: a thread that holds it through a lookup's access holder
// goes straight on (the holder releases it), any other waits for it and
// releases it itself.
//
// Every operation checks its scope before it waits for anything, and releases
// every mutex it took on every path before a failure leaves it.
#include <windows.h>

#include <map>
#include <string>

#include "Utils.Memory.h"
#include "Utils.Smart.h"
#include "Utils.Synchronize.h"

namespace Utils::Memory {
class ManagerMaps;
}

namespace MT {

class Memory : public virtual Utils::Smart::Base {
public:
    // The scope numbers: the low 16 bits of an export's first argument.
    struct Scope {
        static constexpr unsigned short Global = 0;
        static constexpr unsigned short Terminal = 1;
        static constexpr unsigned short Window = 2;
    };

    // The slot counts that a new table of a scope gets.
    static constexpr unsigned short DefaultCountGlobal = 25;
    static constexpr unsigned short DefaultCountTerminal = 50;
    static constexpr unsigned short DefaultCountWindow = 100;

    // The scope's RW_ mutex that a lookup handed over to its caller. Empty
    // when made; a lookup fills it when it returns an area, and it releases
    // that RW_ when destroyed or by Release(). Release it before the thread's
    // next commutation: no thread may wait for General_ while it owns RW_.
    // A lookup given a holder that still owns RW_ releases it first.
    class AccessLock {
    public:
        AccessLock() noexcept = default;
        AccessLock(const AccessLock&) = delete;
        AccessLock& operator=(const AccessLock&) = delete;
        ~AccessLock();  // a failure to release is dropped

        // Releases RW_ now; a failure to release is raised (the holder owns
        // nothing afterwards either way).
        void Release();
        bool Owns() const noexcept { return memory_ != nullptr; }

    private:
        friend class Memory;
        void Adopt(Memory& memory, unsigned short scope) noexcept;

        Memory* memory_ = nullptr;
        unsigned short scope_ = 0;
    };

    // Switches a scope to a prefix (CommutationMemory) and answers for the
    // General_ mutex that this leaves owned: the registry operation that
    // follows takes it over and releases it; when none did (a failure came
    // between), the holder releases it when destroyed.
    class Commutation {
    public:
        Commutation(Memory& memory, const unsigned short scope, const std::wstring& prefix);
        Commutation(const Commutation&) = delete;
        Commutation& operator=(const Commutation&) = delete;
        ~Commutation();

    private:
        Memory& memory_;
        unsigned short scope_;
        unsigned ownedBefore_;
    };

    using Maps = std::map<std::wstring, Utils::Smart::Pointer<Utils::Memory::ManagerMaps>>;

    // The process-wide registry, made on the first call (its nine mutexes
    // created or opened; each scope's map emptied under its RW_ and Search_).
    static Utils::Smart::Pointer<Memory> Instance();

    Memory();
    // Closes every area of every table (after each scope's RW_ and Search_);
    // a failure is dropped.
    ~Memory() override;

    // Default counts, the nine mutexes created anew, keys and name prefixes
    // emptied, and every map cleared under its scope's RW_ and Search_.
    void Init();

    // Switches the scope to the prefix: the scope's key and name prefix are
    // built for it and its slot table made or grown to the scope's count.
    // Returns with the scope's General_ owned by the calling thread.
    void CommutationMemory(const unsigned short scope, const std::wstring& prefix);
    // The same on one scope's fields, taking no lock: the caller owns General_.
    // "<RESIZE>" keeps the key and name prefix of the latest commutation.
    void CommutationGlobal(const std::wstring& prefix, const unsigned long count);
    void CommutationTerminal(const std::wstring& prefix, const unsigned long count);
    void CommutationWindow(const std::wstring& prefix, const unsigned long count);

    // RW_ and Search_ in one wait / released RW_ then Search_.
    unsigned long WaitAll(const unsigned short scope);
    void ReleaseAll(const unsigned short scope);
    // RW_ alone.
    unsigned long WaitRW(const unsigned short scope);
    void ReleaseRW(const unsigned short scope);

    // Finding and creating areas. Each follows the calling thread's
    // commutation and ends its General_. When an area is returned, the
    // scope's RW_ is handed over to access; a null result (nothing found)
    // leaves nothing owned. Index 0 or more selects a slot; a negative index
    // selects by user name, then (where there is one) by view address or
    // section handle; nothing of these is the not-set failure.
    //
    // Finds the area or creates it (in the slot, or in the first free slot for
    // a new name) with at least size bytes; a named area smaller than size is
    // enlarged. file backs a new area (null: a temporary file).
    Utils::Memory::Mapping* InitIndexOrName(const unsigned short scope, const int index, const std::wstring& name,
                                            const unsigned long size, AccessLock& access);
    Utils::Memory::Mapping* InitIndexOrName(const unsigned short scope, void* const file, const int index,
                                            const std::wstring& name, const unsigned long size,
                                            AccessLock& access);
    // Only finds: by index any slot (free ones too), by name or null.
    Utils::Memory::Mapping* SearchIndexOrName(const unsigned short scope, const int index, const std::wstring& name,
                                              AccessLock& access);
    // A name that is not found gives null without trying the address.
    Utils::Memory::Mapping* SearchIndexOrNameOrAddress(const unsigned short scope, const int index,
                                                       const std::wstring& name, void* address,
                                                       AccessLock& access);
    // The handle must be the area's newest section handle.
    Utils::Memory::Mapping* SearchIndexOrHandle(const unsigned short scope, const int index, void* const handle,
                                                AccessLock& access);

    // The text at a byte offset of an area, under the scope's RW_. Inside a
    // held view: up to the first zero and at most count characters (read on
    // in the area when the view ends first, never past the area), padded with
    // zeros to exactly count characters. Otherwise count characters read
    // within the area, trailing zero, TAB, LF, CR and space removed. No
    // character beyond count is touched.
    std::wstring ReadStringW(const unsigned short scope, Utils::Memory::Mapping* area, const unsigned long offset,
                             const unsigned long count);
    std::string ReadStringA(const unsigned short scope, Utils::Memory::Mapping* area, const unsigned long offset,
                            const unsigned long count);

    // The length of the scope's current name prefix, and a full name; no lock
    // (meaningful while the calling thread owns General_).
    int ShiftNameUser(const unsigned short scope);
    std::wstring NameUserToFull(const unsigned short scope, const std::wstring& name);

    // Registry operations on the current table; each follows a commutation,
    // takes RW_ and Search_ together and releases RW_, Search_, General_.
    int SynchronIndexByName(const unsigned short scope, const std::wstring& name);
    bool SynchronCheckName(const unsigned short scope, const std::wstring& name);
    // True when the slot is FREE (the opposite sense of SynchronCheckName).
    bool SynchronCheckIndex(const unsigned short scope, const int index);
    int SynchronMemoryActive(const unsigned short scope);
    int SynchronMemoryFree(const unsigned short scope);
    bool SynchronCloseHandleFile(const unsigned short scope, void* const file);
    // Closes every area whose full name contains "." + text anywhere; their
    // temporary files go with the last holders of their sections.
    bool SynchronCloseAll(const unsigned short scope, const std::wstring& text);

    // Close one area that a lookup found, under RW_ alone; its slot becomes
    // free (its temporary file goes with the last holder of its section).
    bool CloseMapping(const unsigned short scope, Utils::Memory::Mapping* area);
    // Closes one of the area's section handles; the slot becomes free when
    // the last one is closed.
    bool CloseMappingHandle(const unsigned short scope, Utils::Memory::Mapping* area, void* handle);

    // Grows the tables that the scopes use at the moment to the counts (never
    // shrinks; the scope's counts for later tables stay the defaults). A
    // count above 65535 (a negative one among them) is refused before any
    // mutex is taken.
    void InitMemory(const unsigned long countGlobal, const unsigned long countTerminal,
                    const unsigned long countWindow);

    unsigned short CountGlobal = DefaultCountGlobal;
    unsigned short CountTerminal = DefaultCountTerminal;
    unsigned short CountWindow = DefaultCountWindow;
    std::wstring KeyGlobal;
    std::wstring KeyTerminal;
    std::wstring KeyWindow;
    std::wstring NamePrefixGlobal;
    std::wstring NamePrefixTerminal;
    std::wstring NamePrefixWindow;
    Maps MapsGlobal;
    Maps MapsTerminal;
    Maps MapsWindow;
    Utils::Sync::Mutex General_Global;
    Utils::Sync::Mutex General_Terminal;
    Utils::Sync::Mutex General_Window;
    Utils::Sync::Mutex RW_Global;
    Utils::Sync::Mutex RW_Terminal;
    Utils::Sync::Mutex RW_Window;
    Utils::Sync::Mutex Search_Global;
    Utils::Sync::Mutex Search_Terminal;
    Utils::Sync::Mutex Search_Window;

    // The process-wide holder of Instance(), made and destroyed in the order
    // of Utils::Module::StaticOrder.
    static Utils::Smart::Pointer<Memory> Holder;

private:
    struct ScopeFields;
    struct Site;
    class RegistryLock;

    ScopeFields Fields(const unsigned short scope);
    void Commute(const unsigned short scope, const std::wstring& prefix, const unsigned long count);
    Utils::Memory::ManagerMaps& CurrentTable(const unsigned short scope);

    Utils::Memory::Mapping* FindOrCreate(const unsigned short scope, void* const file, const int index,
                                         const std::wstring& name, const unsigned long size, AccessLock& access,
                                         const Site& site);
    template <class Find>
    Utils::Memory::Mapping* Lookup(const unsigned short scope, const Site& site, AccessLock& access, Find&& find);
    template <class Work>
    auto Registry(const unsigned short scope, const Site& site, Work&& work);
    template <class Work>
    auto UnderRW(const unsigned short scope, const Site& site, Work&& work);
    template <class C>
    std::basic_string<C> ReadString(const unsigned short scope, Utils::Memory::Mapping* area,
                                    const unsigned long offset, const unsigned long count, const Site& site);
    void GrowInUse(const unsigned short scope, const unsigned long count, const Site& site);
};

}  // namespace MT
