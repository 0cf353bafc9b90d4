// The registry operations on a whole slot table, and the closing of one area.
#include "MT.Memory.Internal.h"

using namespace MT::Detail;

namespace MT {

// ---------------------------------------------------------------- registry operations

template <class Work>
auto Memory::Registry(const unsigned short scope, const Site& site, Work&& work)
{
    // Checked before the lock for the same reason as in Lookup: RegistryLock indexes per-scope
    // arrays by the scope.
    CheckScope(scope, site.Signature, site.Line);
    RegistryLock lock(*this, scope, site);
    // If work throws, the lock's holders release RW_, Search_ and General_ in their destructors,
    // and any release failure is dropped.
    const auto result = work(CurrentTable(scope), Fields(scope).NamePrefix);
    // An explicit Finish raises the first release failure instead of losing it.
    lock.Finish();
    return result;
}

int Memory::SynchronIndexByName(const unsigned short scope, const std::wstring& name)
{
    return Registry(scope, MT_SITE(Signature::SynchronIndexByName),
                    [&](Utils::Memory::ManagerMaps& table, const std::wstring& namePrefix) {
                        // IndexByName gives -1 for a name that is not in the table, as
                        // SynchronCheckName relies on.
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
                        // Whatever IndexFreeClass reports is returned unchanged.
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
                        // Always returns true once the lock was taken; any failure arrives as an
                        // exception.
                        table.CloseByFileHandle(file);
                        return true;
                    });
}

bool Memory::SynchronCloseAll(const unsigned short scope, const std::wstring& text)
{
    // The search text is built before the lock, so no allocation happens under the mutexes. A text
    // of "ExampleHost" becomes ".ExampleHost".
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
        // The area is reset only after Close succeeds. A failed close leaves it as it was and
        // returns false.
        const bool closed = area->Close();
        if (closed)
            area->CloseAndReset(false);
        return closed;
    });
}

bool Memory::CloseMappingHandle(const unsigned short scope, Utils::Memory::Mapping* area, void* handle)
{
    return UnderRW(scope, MT_SITE(Signature::CloseMappingHandle), [&] {
        // A null handle counts as closed without closing anything, so the area is then reset if it
        // holds no handle at all.
        const bool closed = handle == nullptr || area->Close(handle);
        // An area opened more than once stays in use while it holds another handle.
        if (closed && !area->HoldsAnyHandle())
            area->CloseAndReset(false);
        return closed;
    });
}

}  // namespace MT
