// The projection exports of Varrowin.dll: a view of an area held for the host,
// whose address the host reads and writes directly. A projection address is
// the start of the area's held view as a number; the host adds byte offsets
// of the area to it, so every view handed out starts at the area's first byte
// and covers the whole area.
#include <windows.h>

#include "Varrowin.Area.h"

using Utils::Memory::Mapping;
using Varrowin::ByAddress;
using Varrowin::ByHandle;
using Varrowin::ByInit;
using Varrowin::BySearch;
using Varrowin::ExportSite;
using Varrowin::OnArea;

namespace {

constexpr unsigned __int64 NoProjection = 0;

unsigned __int64 AddressOf(const void* view)
{
    return static_cast<unsigned __int64>(reinterpret_cast<uintptr_t>(view));
}

// A new view from the area's first byte to its end replaces the held one.
unsigned __int64 WholeView(Mapping& area)
{
    return AddressOf(area.ViewOfFile(0, 0));
}

// The area found or made, and the address of a view of the whole area. The
// held view is kept when it already starts at the area's first byte and
// reaches its end (or the end of a smaller section the area was found on), so
// that repeated calls hand out the same address while the host works through
// it; a view that an access moved, or that a resize kept over the old size, is
// replaced by a whole one. (An access of the whole area is served from the
// held view when that view covers it; a count of 0 would always map anew.)
template <class Char>
unsigned __int64 MemoryCreateProjection(const ExportSite& site, const int scope, const Char* prefix,
                                        void* const fileHandle, const int index, const Char* name, const int size)
{
    return OnArea(site, NoProjection, scope, prefix, name,
                  ByInit(fileHandle, index, static_cast<unsigned long>(size)),
                  [](Mapping& area) { return AddressOf(area.ViewOfFile(0, area.SizeMemory)); });
}

// A fresh whole view of the area found by slot or name (MemoryOpenProjection
// and MemoryProjectionByName are one operation under two names).
template <class Char>
unsigned __int64 MemoryOpenProjection(const ExportSite& site, const int scope, const Char* prefix, const int index,
                                      const Char* name)
{
    return OnArea(site, NoProjection, scope, prefix, name, BySearch(index), WholeView);
}

// A fresh whole view of the area found by slot or by its newest section handle.
template <class Char>
unsigned __int64 MemoryProjectionByHandle(const ExportSite& site, const int scope, const Char* prefix,
                                          const int index, void* const handle)
{
    return OnArea(site, NoProjection, scope, prefix, static_cast<const Char*>(nullptr), ByHandle(index, handle),
                  WholeView);
}

// Lets the area's held view go, whatever `address` says once the area was
// found by slot or name; `address` is only the last way to find it.
template <class Char>
int MemoryUnProjection(const ExportSite& site, const int scope, const Char* prefix, const int index,
                       const Char* name, const unsigned __int64 address)
{
    return OnArea(site, 0, scope, prefix, name, ByAddress(index, address), [](Mapping& area) {
        area.UnViewOfFile();
        return 1;
    });
}

}  // namespace

extern "C" {

// Each twin passes its site and arguments on; the line of its site is the
// line of its expansion.
#define VARROWIN_CREATE_PROJECTION(Suffix, Char, Str)                                                             \
    unsigned __int64 MemoryCreateProjection##Suffix(const int scope, const Char* prefix, void* const fileHandle,  \
                                                    const int index, const Char* name, const int size)            \
    {                                                                                                             \
        return MemoryCreateProjection(                                                                            \
            VARROWIN_SITE("unsigned __int64 __cdecl MemoryCreateProjection" #Suffix "(const int," Str             \
                          ",void *const ,const int," Str ",const int)"),                                          \
            scope, prefix, fileHandle, index, name, size);                                                        \
    }
VARROWIN_TWINS(VARROWIN_CREATE_PROJECTION)

#define VARROWIN_OPEN_PROJECTION(Name, Suffix, Char, Str)                                                         \
    unsigned __int64 Name##Suffix(const int scope, const Char* prefix, const int index, const Char* name)         \
    {                                                                                                             \
        return MemoryOpenProjection(VARROWIN_SITE("unsigned __int64 __cdecl " #Name #Suffix "(const int," Str     \
                                                  ",const int," Str ")"),                                         \
                                    scope, prefix, index, name);                                                  \
    }
#define VARROWIN_OPEN_PROJECTION_NAMED(Suffix, Char, Str) \
    VARROWIN_OPEN_PROJECTION(MemoryOpenProjection, Suffix, Char, Str)
#define VARROWIN_PROJECTION_BY_NAME(Suffix, Char, Str) \
    VARROWIN_OPEN_PROJECTION(MemoryProjectionByName, Suffix, Char, Str)
VARROWIN_TWINS(VARROWIN_OPEN_PROJECTION_NAMED)
VARROWIN_TWINS(VARROWIN_PROJECTION_BY_NAME)

#define VARROWIN_PROJECTION_BY_HANDLE(Suffix, Char, Str)                                                          \
    unsigned __int64 MemoryProjectionByHandle##Suffix(const int scope, const Char* prefix, const int index,       \
                                                      void* const handle)                                         \
    {                                                                                                             \
        return MemoryProjectionByHandle<Char>(                                                                    \
            VARROWIN_SITE("unsigned __int64 __cdecl MemoryProjectionByHandle" #Suffix "(const int," Str           \
                          ",const int,void *const )"),                                                            \
            scope, prefix, index, handle);                                                                        \
    }
VARROWIN_TWINS(VARROWIN_PROJECTION_BY_HANDLE)

#define VARROWIN_UN_PROJECTION(Suffix, Char, Str)                                                                 \
    int MemoryUnProjection##Suffix(const int scope, const Char* prefix, const int index, const Char* name,        \
                                   const unsigned __int64 address)                                                \
    {                                                                                                             \
        return MemoryUnProjection(VARROWIN_SITE("int __cdecl MemoryUnProjection" #Suffix "(const int," Str       \
                                                ",const int," Str ",const unsigned __int64)"),                    \
                                  scope, prefix, index, name, address);                                           \
    }
VARROWIN_TWINS(VARROWIN_UN_PROJECTION)

}  // extern "C"
