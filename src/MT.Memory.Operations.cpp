// The registry operations on a whole slot table, and the closing of one area.
#include "MT.Memory.Internal.h"

using namespace MT::Detail;

namespace {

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

}  // namespace MT
