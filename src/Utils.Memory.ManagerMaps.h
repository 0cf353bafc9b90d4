#pragma once
// A numbered table of areas. Every slot holds one Mapping for the whole life of
// the table; a slot is free while its Mapping's NameMapping is empty. The
// registry keeps one table per scope and prefix and does everything that names,
// finds, counts, creates or closes areas through it.
//
// The table has no lock of its own: its callers hold the scope's RW_ and
// Search_ mutexes around every call. Mappings returned are plain pointers into
// the table; they stay valid while the table lives and is not cut.
//
//   Utils::Smart::Pointer<ManagerMaps> table(new ManagerMaps());
//   table->Init(25, false);
//   Mapping* area = table->InitClassCopy(nullptr, fullName, size);   // by name
//   Mapping* slot = table->InitClassCopy(3, nullptr, fullName, size); // by index
#include <string>
#include <vector>

#include "Utils.Memory.h"
#include "Utils.Smart.h"

namespace Utils::Memory {

class ManagerMaps : public virtual Utils::Smart::Base {
public:
    // An empty table; Init gives it its slots.
    ManagerMaps();
    // Closes every slot (views unmapped, section handles closed, own temporary
    // files let go) when the table was set up; reads no "TEMP", raises nothing.
    ~ManagerMaps() override;

    // Grows (or cuts) the table to count slots; each new slot is a free
    // Mapping with AutoClose set, whose folder of temporary files is the one
    // "TEMP" names now (read and checked once; a wrong one raises before any
    // slot is added). A count of 0 raises. The flag is not read.
    void Init(const unsigned __int64 count, const bool unused);

    // Binds the slot to the area of that full name with at least size bytes.
    // A slot that already holds the name keeps its section (enlarged when
    // smaller); another name replaces the slot's area, whose handles are closed
    // once the new one stands. An empty name gives null and touches nothing.
    // A failed creation leaves the slot free. Raises for a slot out of range.
    Mapping* InitClassCopy(const unsigned long slot, void* const file, const std::wstring& name,
                           const unsigned __int64 size);
    // The slot holding the name (enlarged to size when smaller), or a new area
    // in the first free slot. No free slot raises. Empty name: null.
    Mapping* InitClassCopy(void* const file, const std::wstring& name, const unsigned __int64 size);

    // The slot's Mapping, free or not; a slot out of range raises.
    Mapping* PointerClassByIndex(const unsigned long slot);
    // First exact, case-sensitive match of the full name; null when none.
    Mapping* PointerClassByName(const std::wstring& name);
    // The Mapping whose view begins at the address; null when none.
    Mapping* PointerClassByAddress(const void* const address);
    // The Mapping whose current (newest) section handle it is; null when none.
    Mapping* PointerClassByHandle(const void* const handle);
    // Slot number of the first exact match of the full name, or -1.
    int IndexByName(const std::wstring& name);
    // Whether the slot is free; a slot out of range raises.
    bool IndexFreeClass(const unsigned long slot);
    unsigned long CountFreeClasses();
    unsigned long CountActiveClasses();

    // Closes and frees every slot recorded with that file handle, whether the
    // file backs its section or was only given for a section that existed
    // (null: every slot without one). The file is neither closed nor deleted.
    // True. Like CloseAll, it reads "TEMP" once for all the slots it frees and
    // never fails for it.
    bool CloseByFileHandle(void* const file);
    // Closes and frees every slot whose full name contains the text (every slot
    // when it is empty), letting the slot's own temporary file go: the system
    // removes it once no process holds its section. True.
    bool CloseAll(const std::wstring& text);

    // Lets every slot go; Initialized back to false.
    void Clear();
    // Unmaps every view and closes and resets every slot, closing what each
    // owns when the flag is set. Raises the first failure.
    void CloseClasses(const bool flag);

    bool Initialized = false;
    std::vector<Utils::Smart::Pointer<Mapping>> Classes;

private:
    void CheckIndex(const unsigned long slot, const char* signature, long line) const;
    void Rebind(Mapping& map, void* const file, const std::wstring& name, const unsigned __int64 size);
    static void CreateOrFree(Mapping& map, void* const file, const std::wstring& name,
                             const unsigned __int64 size);
};

}  // namespace Utils::Memory
