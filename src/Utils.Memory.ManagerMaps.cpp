#include "Utils.Memory.ManagerMaps.h"

#include <windows.h>

#include "Utils.Error.h"
#include "Utils.Handle.h"

namespace Utils::Memory {
namespace {

using Detail::SourceName;

constexpr const char* InitSignature = "void __cdecl Utils::Memory::ManagerMaps::Init(const unsigned __int64,const bool)";
constexpr const char* InitClassCopyIndexSignature =
    "class Utils::Memory::Mapping *__cdecl Utils::Memory::ManagerMaps::InitClassCopy(const unsigned long,void *const ,"
    "const class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,"
    "const unsigned __int64)";
constexpr const char* InitClassCopyNameSignature =
    "class Utils::Memory::Mapping *__cdecl Utils::Memory::ManagerMaps::InitClassCopy(void *const ,"
    "const class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,"
    "const unsigned __int64)";
constexpr const char* PointerClassByIndexSignature =
    "class Utils::Memory::Mapping *__cdecl Utils::Memory::ManagerMaps::PointerClassByIndex(const unsigned long)";
constexpr const char* IndexFreeClassSignature =
    "bool __cdecl Utils::Memory::ManagerMaps::IndexFreeClass(const unsigned long)";

[[noreturn]] void Raise(const char* signature, long line, const wchar_t* message)
{
    throw Utils::Error::ExceptionTextW(Utils::Error::PlaceW(signature, SourceName, line), message, false);
}

// The folder of temporary files for the slots that one bulk operation resets:
// "TEMP" is read and checked once, when the first slot needs it, not once a
// slot. Empty when it cannot be taken: a close never fails for its sake, and
// each slot then takes "TEMP" when it next makes a temporary file.
class TempFolderForResets {
public:
    const std::wstring& Get()
    {
        if (!taken_) {
            folder_ = Mapping::TempFolderOrNone();
            taken_ = true;
        }
        return folder_;
    }

private:
    bool taken_ = false;
    std::wstring folder_;
};

// Takes the section handles out of the Mapping, leaving the placeholder; the
// returned owners close them when they go.
std::vector<Utils::Handle::Kernel> TakeHandles(Mapping& map)
{
    std::vector<Utils::Handle::Kernel> taken;
    for (size_t i = 1; i < map.Handles.size(); ++i)
        if (map.Handles[i] != nullptr)
            taken.emplace_back(map.Handles[i]);
    map.Handles.assign(1, nullptr);
    return taken;
}

// An area that serves fewer bytes than an access needs grows. One whose size
// already holds them, but whose section is smaller, grows to its size once no
// other holder keeps that section; while one does, the area stays as it is
// and the access is refused where it passes the section's end.
void GrowToHold(Mapping& map, const unsigned __int64 size)
{
    if (map.SizeServed() >= size)
        return;
    if (map.SizeMemory < size)
        map.Resize(size);
    else
        map.TryResize(map.SizeMemory);
}

}  // namespace

ManagerMaps::ManagerMaps()
{
    Clear();
}

ManagerMaps::~ManagerMaps()
{
    // One slot that cannot be closed must not keep the others open. The slots
    // are not reset: each Mapping lets its temporary file go as it is
    // destroyed, and none needs a folder any more.
    for (Utils::Smart::Pointer<Mapping>& slot : Classes) {
        try {
            slot->UnViewOfFile();
            if (Initialized)
                slot->Close();
        } catch (...) {
        }
    }
    Classes.clear();
}

void ManagerMaps::Init(const unsigned __int64 count, const bool)
{
    if (count == 0)
        Raise(InitSignature, __LINE__, L"Инициализировано нулевым количеством копий пользовательских классов.");
    Initialized = true;
    while (Classes.size() > count)
        Classes.pop_back();
    if (Classes.size() == count)
        return;
    // Every new slot takes the folder that "TEMP" names now, read and checked
    // once for all of them; a wrong "TEMP" fails the setup before any slot.
    const std::wstring tempFolder = Mapping::CheckedTempFolder(L"");
    Classes.reserve(static_cast<size_t>(count));
    while (Classes.size() < count) {
        Utils::Smart::Pointer<Mapping> slot(new Mapping(tempFolder));
        slot->AutoClose = true;
        Classes.push_back(slot);
    }
}

Mapping* ManagerMaps::InitClassCopy(const unsigned long slot, void* const file, const std::wstring& name,
                                    const unsigned __int64 size)
{
    CheckIndex(slot, InitClassCopyIndexSignature, __LINE__);
    if (name.empty())
        return nullptr;
    Mapping& map = *Classes[slot];
    // Every access by index lands here: the area the slot already holds is
    // kept, so no access opens a further handle on its section.
    if (map.NameMapping == name && map.HoldsSection()) {
        GrowToHold(map, size);
        return &map;
    }
    Rebind(map, file, name, size);
    return &map;
}

Mapping* ManagerMaps::InitClassCopy(void* const file, const std::wstring& name, const unsigned __int64 size)
{
    if (name.empty())
        return nullptr;
    Mapping* firstFree = nullptr;
    for (Utils::Smart::Pointer<Mapping>& slot : Classes) {
        Mapping& map = *slot;
        if (map.NameMapping == name) {
            GrowToHold(map, size);
            return &map;
        }
        if (firstFree == nullptr && map.NameMapping.empty())
            firstFree = &map;
    }
    if (firstFree == nullptr)
        Raise(InitClassCopyNameSignature, __LINE__,
              L"Достигнуто предельное количество используемых файловых отображений.");
    CreateOrFree(*firstFree, file, name, size);
    return firstFree;
}

Mapping* ManagerMaps::PointerClassByIndex(const unsigned long slot)
{
    CheckIndex(slot, PointerClassByIndexSignature, __LINE__);
    return Classes[slot].Get();
}

Mapping* ManagerMaps::PointerClassByName(const std::wstring& name)
{
    const int index = IndexByName(name);
    return index < 0 ? nullptr : Classes[index].Get();
}

Mapping* ManagerMaps::PointerClassByAddress(const void* const address)
{
    if (address == nullptr)
        return nullptr;
    for (Utils::Smart::Pointer<Mapping>& slot : Classes)
        if (slot->AddressProjection == address)
            return slot.Get();
    return nullptr;
}

Mapping* ManagerMaps::PointerClassByHandle(const void* const handle)
{
    if (handle == nullptr)
        return nullptr;
    for (Utils::Smart::Pointer<Mapping>& slot : Classes)
        if (!slot->Handles.empty() && slot->Handles.back() == handle)
            return slot.Get();
    return nullptr;
}

int ManagerMaps::IndexByName(const std::wstring& name)
{
    if (name.empty())
        return -1;
    for (size_t i = 0; i < Classes.size(); ++i)
        if (Classes[i]->NameMapping == name)
            return static_cast<int>(i);
    return -1;
}

bool ManagerMaps::IndexFreeClass(const unsigned long slot)
{
    CheckIndex(slot, IndexFreeClassSignature, __LINE__);
    return Classes[slot]->NameMapping.empty();
}

unsigned long ManagerMaps::CountFreeClasses()
{
    unsigned long free = 0;
    for (Utils::Smart::Pointer<Mapping>& slot : Classes)
        free += slot->NameMapping.empty();
    return free;
}

unsigned long ManagerMaps::CountActiveClasses()
{
    return static_cast<unsigned long>(Classes.size()) - CountFreeClasses();
}

bool ManagerMaps::CloseByFileHandle(void* const file)
{
    TempFolderForResets tempFolder;
    for (Utils::Smart::Pointer<Mapping>& slot : Classes) {
        Mapping& map = *slot;
        if (map.HandleFile != file)
            continue;
        if (map.HoldsAnyHandle())
            map.Close();
        map.CloseAndReset(false, tempFolder.Get());
    }
    return true;
}

bool ManagerMaps::CloseAll(const std::wstring& text)
{
    TempFolderForResets tempFolder;
    for (Utils::Smart::Pointer<Mapping>& slot : Classes)
        if (text.empty() || slot->NameMapping.find(text) != std::wstring::npos)
            slot->CloseAndReset(true, tempFolder.Get());
    return true;
}

void ManagerMaps::Clear()
{
    Initialized = false;
    Classes.clear();
}

void ManagerMaps::CloseClasses(const bool flag)
{
    TempFolderForResets tempFolder;
    for (Utils::Smart::Pointer<Mapping>& slot : Classes) {
        slot->UnViewOfFile();
        slot->CloseAndReset(flag, tempFolder.Get());
    }
}

void ManagerMaps::CheckIndex(const unsigned long slot, const char* signature, long line) const
{
    if (slot >= Classes.size())
        Raise(signature, line, L"Индекс больше размера массива указателей на классы.");
}

// The slot takes another area. The handles of the area it held are closed
// when this returns: after the new area stands, so that the new section
// handle never takes the value an old one had (a host may still hold that
// value), or after its creation failed (the slot is then free). A held view
// of the old area is unmapped first, so no projection outlives its slot.
void ManagerMaps::Rebind(Mapping& map, void* const file, const std::wstring& name, const unsigned __int64 size)
{
    map.UnViewOfFile();
    const std::vector<Utils::Handle::Kernel> previous = TakeHandles(map);
    map.CloseAndReset(false);
    CreateOrFree(map, file, name, size);
}

// Creates the area in a slot that is free at this moment. A failed creation
// leaves it free again: no section handle, no temporary file, its AutoClose
// as it was.
void ManagerMaps::CreateOrFree(Mapping& map, void* const file, const std::wstring& name,
                               const unsigned __int64 size)
{
    try {
        map.Create(file, name, size, true);
    } catch (...) {
        const bool autoClose = map.AutoClose;
        try {
            map.CloseAndReset(true);
        } catch (...) {
            // The creation's own failure is the one to report.
        }
        map.AutoClose = autoClose;
        throw;
    }
}

}  // namespace Utils::Memory
