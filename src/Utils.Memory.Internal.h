#pragma once
// What the sources of Utils::Memory::Mapping share: the pieces of its failure
// texts, the arithmetic of sizes and views, and the record of what a creation
// changes. Not for the layers above.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "Utils.Handle.h"
#include "Utils.Memory.h"

namespace Utils::Memory::Detail {

inline constexpr unsigned __int64 AllOnes = std::numeric_limits<unsigned __int64>::max();
// Counts from here up stand for "to the end of the area" when a view is placed.
inline constexpr unsigned __int64 WholeRestCount = 0xFFFFFFFFULL;

inline std::wstring Hex16(const void* value)
{
    wchar_t text[17];
    std::swprintf(text, 17, L"%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(value)));
    return text;
}

inline std::wstring Decimal(unsigned __int64 value) { return std::to_wstring(value); }

inline unsigned __int64 RoundUp(unsigned __int64 value, unsigned __int64 unit)
{
    if (unit == 0)
        return 0;
    const unsigned __int64 rest = value % unit;
    if (rest == 0)
        return value;
    return value > AllOnes - (unit - rest) ? AllOnes - AllOnes % unit : value + (unit - rest);
}

// The length of the mapped view that begins at address: the run of pages the
// system really mapped, which can be shorter than the length asked for.
inline unsigned __int64 MappedLength(const void* address) noexcept
{
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(address, &info, sizeof info) == 0)
        return 0;
    return info.RegionSize;
}

// A view of the section; at `address` when one is given (null when the
// system will not map it there).
inline void* MapRaw(void* handle, unsigned long access, unsigned __int64 start, unsigned __int64 bytes,
                    void* address = nullptr) noexcept
{
    return MapViewOfFileEx(handle, access, static_cast<DWORD>(start >> 32), static_cast<DWORD>(start),
                           static_cast<SIZE_T>(bytes), address);
}

// The place of Create's failures, which a resize raises too.
inline constexpr const char* SignatureCreate =
    "void *__cdecl Utils::Memory::Mapping::Create(void *const ,const " UTILS_WSTRING_SPELLING
    " &,const unsigned __int64,const bool)";

inline std::wstring InMapping(const std::wstring& name) { return L"В файловом отображении \"" + name + L"\""; }

// The report of an offset at or past the end of what can be reached.
inline std::wstring OffsetTooLarge(const std::wstring& name, unsigned __int64 offset, unsigned __int64 size)
{
    return L"\n" + InMapping(name) +
           L"\nустановлено слишком большое смещение файлового указателя."
           L"\nСмещение больше или равно размеру файлового отображения."
           L"\nСмещение файлового указателя в байтах: " +
           Decimal(offset) + L"\nРазмер файлового отображения: " + Decimal(size);
}

}  // namespace Utils::Memory::Detail

namespace Utils::Memory {

// What Create changes, so that a failure can put it back.
struct Mapping::CreateState {
    std::wstring Name;
    void* File;
    void* SectionFile;
    bool UserFile;
    unsigned __int64 Size;
    unsigned __int64 SizeSection;
    std::wstring FileTemp;
};

// A held view taken out of the Mapping while its section is made again. It
// stays mapped until the new section stands, so that its range stays taken
// and a resize that fails meanwhile, with the old bytes still behind the
// view, hands this very view back at the host's address; the owner unmaps it
// should nobody take it back. Host is the address the host keeps for it, also
// once the view is unmapped, so that the held range can be mapped there
// again: there when the system gives that range back, elsewhere when another
// mapping or allocation of the process (any thread's) took it in between.
struct Mapping::DetachedView {
    Utils::Handle::View Address;
    void* Host = nullptr;
    unsigned __int64 Start = 0;
    unsigned __int64 Size = 0;
    unsigned __int64 Offset = 0;
    unsigned __int64 Pointer = 0;
};

// What a resize found: another holder keeps the section at fewer bytes than
// the area was to have.
struct Mapping::SmallerSection {
    unsigned __int64 Asked;
    unsigned __int64 Existing;
};

}  // namespace Utils::Memory
