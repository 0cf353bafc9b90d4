#pragma once
// The shape of an export that works on one area: the frame, the lookup that
// finds (or makes) the area and hands over the scope's RW_, one operation on
// the area while RW_ is held, and RW_ released before the result goes back.
//
//   return Varrowin::OnArea(site, 0, scope, prefix, name, Varrowin::BySearch(index),
//                           [](Utils::Memory::Mapping& area) { area.Clear(); return 1; });
//
// The lookups below are the registry's four ways to find an area, each
// carrying the arguments of its export; RequestedSize is the byte count an
// export that writes or reads at an offset may ask for.
#include <cstdint>

#include "Utils.Error.h"
#include "Utils.Memory.h"
#include "Varrowin.Frame.h"

namespace Varrowin {

// The byte count an export asks of the registry: offset (its 32 bits, as an
// unsigned number) plus the bytes it touches (a fill: its count). A size
// asked is rounded up to whole pages, and the exports tell an area's size in
// 32 bits: a sum beyond 32 bits would wrap to a size that does not hold the
// access (the access would be cut, or refused after the area was made), and
// one that whole pages take to 4 GiB would make an area whose size reads 0;
// either is refused before any area is made or enlarged.
inline unsigned long RequestedSize(const int offset, const unsigned __int64 bytes)
{
    const unsigned __int64 size = static_cast<unsigned __int64>(static_cast<unsigned long>(offset)) + bytes;
    if (size > 0x100000000ull - Utils::Memory::PageSize())
        throw Utils::Error::ExceptionTextW(
            UTILS_PLACE("unsigned long __cdecl Varrowin::RequestedSize(const int,const unsigned __int64)[f]",
                        "Varrowin"),
            L"Размер области памяти превышает 4 Гбайт.", false);
    return static_cast<unsigned long>(size);
}

// The area found or made: by slot, or by name with at least `size` bytes;
// an area made anew gets a temporary file.
inline auto ByInit(const int index, const unsigned long size)
{
    return [=](MT::Memory& registry, unsigned short scope, const std::wstring& name, MT::Memory::AccessLock& access) {
        return registry.InitIndexOrName(scope, index, name, size, access);
    };
}

// The same, where `file` backs an area made anew (null: a temporary file).
inline auto ByInit(void* const file, const int index, const unsigned long size)
{
    return [=](MT::Memory& registry, unsigned short scope, const std::wstring& name, MT::Memory::AccessLock& access) {
        return registry.InitIndexOrName(scope, file, index, name, size, access);
    };
}

// The area of a slot (free or not) or of a name.
inline auto BySearch(const int index)
{
    return [=](MT::Memory& registry, unsigned short scope, const std::wstring& name, MT::Memory::AccessLock& access) {
        return registry.SearchIndexOrName(scope, index, name, access);
    };
}

// ... or, without index and name, the area whose held view starts at `address`.
inline auto ByAddress(const int index, const unsigned __int64 address)
{
    return [=](MT::Memory& registry, unsigned short scope, const std::wstring& name, MT::Memory::AccessLock& access) {
        return registry.SearchIndexOrNameOrAddress(scope, index, name,
                                                   reinterpret_cast<void*>(static_cast<uintptr_t>(address)), access);
    };
}

// The area of a slot, or the one whose newest section handle is `handle`.
inline auto ByHandle(const int index, void* const handle)
{
    return [=](MT::Memory& registry, unsigned short scope, const std::wstring&, MT::Memory::AccessLock& access) {
        return registry.SearchIndexOrHandle(scope, index, handle, access);
    };
}

// Runs `operation` on the area that `lookup` yields, while the scope's RW_
// that the lookup handed over is held; RW_ is let go before the result goes
// back, and a failure to let it go is reported like any other. No area:
// failureValue without a message. Runs inside an export's frame.
template <class Result, class Char, class Lookup, class Operation>
Result WithArea(const int scope, const Char* prefix, const Char* name, Lookup&& lookup, const Result failureValue,
                Operation&& operation)
{
    MT::Memory::AccessLock access;
    Utils::Memory::Mapping* const area = FindArea(scope, prefix, name, access, lookup);
    if (area == nullptr)
        return failureValue;
    const Result result = operation(*area);
    access.Release();
    return result;
}

// The same as a whole export: WithArea inside the frame.
template <class Result, class Char, class Lookup, class Operation>
Result OnArea(const ExportSite& site, const Result failureValue, const int scope, const Char* prefix,
              const Char* name, Lookup&& lookup, Operation&& operation) noexcept
{
    return ExportFrame(site, failureValue, [&]() -> Result {
        return WithArea(scope, prefix, name, lookup, failureValue, operation);
    });
}

// WithArea on the area of the slot `index`, or of the name, that holds at
// least `size` bytes: found, enlarged or made (on a temporary file).
template <class Result, class Char, class Operation>
Result OnInitArea(const int scope, const Char* prefix, const int index, const Char* name, const unsigned long size,
                  const Result failureValue, Operation&& operation)
{
    return WithArea(scope, prefix, name, ByInit(index, size), failureValue, operation);
}

}  // namespace Varrowin
