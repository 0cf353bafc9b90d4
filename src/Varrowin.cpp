// The lifecycle exports of Varrowin.dll: the slot counts, and the creation,
// opening, filling, clearing, resizing and sizing of areas. Each export is one
// ExportFrame: what differs between exports is only its site, its registry
// call, its operation on the area and its failure value; the A and W twins
// share one template and differ in their string type and site.
#include <windows.h>

#include "Varrowin.Area.h"

using Utils::Memory::Mapping;
using Varrowin::ByInit;
using Varrowin::BySearch;
using Varrowin::ExportSite;
using Varrowin::OnArea;

namespace {

// Every size an export takes is an unsigned 32-bit number: a negative one
// asks for 2^31 bytes or more.
unsigned long Unsigned32(const int number)
{
    return static_cast<unsigned long>(number);
}

// Fills `count` elements of the width that `value` needs from `offset` on; a
// negative count fills to the end of the area.
template <class Char>
int MemorySet(const ExportSite& site, const int scope, const Char* prefix, const int index, const Char* name,
              const int offset, const int value, const int count)
{
    return Varrowin::ExportFrame(site, 0, [&] {
        // Taken as unsigned, a negative offset would make or grow an area of
        // 2 GiB or more only for the fill to miss it.
        if (offset < 0)
            Varrowin::Refuse(site, site.line, L"Смещение меньше нуля.");
        // To the end: the area has only to reach the offset (an existing larger
        // one keeps its size), and a count of all ones runs the fill to its end.
        const bool toTheEnd = count < 0;
        const unsigned long size = Varrowin::RequestedSize(offset, toTheEnd ? 1 : Unsigned32(count));
        const unsigned __int64 elements = toTheEnd ? ~0ull : Unsigned32(count);
        return Varrowin::OnInitArea(scope, prefix, index, name, size, 0, [&](Mapping& area) {
            // The value arrives as its 32 bits, zero-extended: -1 fills 8-byte elements.
            area.Set<unsigned long>(Unsigned32(offset), static_cast<unsigned __int64>(Unsigned32(value)), elements);
            return 1;
        });
    });
}

// The area found or made; its newest section handle.
template <class Char>
void* MemoryCreate(const ExportSite& site, const int scope, const Char* prefix, void* const fileHandle,
                   const int index, const Char* name, const int size)
{
    return OnArea(site, static_cast<void*>(nullptr), scope, prefix, name, ByInit(fileHandle, index, Unsigned32(size)),
                  [](Mapping& area) { return area.Handles.empty() ? nullptr : area.Handles.back(); });
}

// One more handle on the area's section; from now on it is the one that finds
// the area by handle.
template <class Char>
void* MemoryOpen(const ExportSite& site, const int scope, const Char* prefix, const int index, const Char* name)
{
    return OnArea(site, static_cast<void*>(nullptr), scope, prefix, name, BySearch(index),
                  [](Mapping& area) { return area.Open(area.NameMapping); });
}

// Zeroes the first 8 bytes of the area, whatever its size.
template <class Char>
int MemoryClear(const ExportSite& site, const int scope, const Char* prefix, const int index, const Char* name)
{
    return OnArea(site, 0, scope, prefix, name, BySearch(index), [](Mapping& area) {
        area.Clear();
        return 1;
    });
}

// 1 while the area keeps a size after the resize; 0 for an area resized to
// nothing on its file.
template <class Char>
int MemoryResize(const ExportSite& site, const int scope, const Char* prefix, const int index, const Char* name,
                 const int size)
{
    return OnArea(site, 0, scope, prefix, name, BySearch(index),
                  [&](Mapping& area) { return area.Resize(Unsigned32(size)) != 0 ? 1 : 0; });
}

// The low 32 bits of the bytes the area can serve (fewer than its size when
// its section is held elsewhere at a smaller size): 2 GiB reads negative,
// 4 GiB reads 0.
template <class Char>
int MemorySize(const ExportSite& site, const int scope, const Char* prefix, const int index, const Char* name)
{
    return OnArea(site, 0, scope, prefix, name, BySearch(index),
                  [](Mapping& area) { return static_cast<int>(static_cast<unsigned long>(area.SizeServed())); });
}

}  // namespace

extern "C" {

void MemoryInit(const int globalCount, const int terminalCount, const int windowCount)
{
    Varrowin::ExportFrame(VARROWIN_SITE("void __cdecl MemoryInit(const int,const int,const int)"), 0, [&] {
        Varrowin::Registry().InitMemory(Unsigned32(globalCount), Unsigned32(terminalCount), Unsigned32(windowCount));
        return 0;
    });
}

// Each twin passes its site and arguments on; the line of its site is the
// line of its expansion.
#define VARROWIN_SET(Suffix, Char, Str)                                                                          \
    int MemorySet##Suffix(const int scope, const Char* prefix, const int index, const Char* name,               \
                          const int offset, const int value, const int count)                                   \
    {                                                                                                            \
        return MemorySet(VARROWIN_SITE("int __cdecl MemorySet" #Suffix "(const int," Str ",const int," Str      \
                                       ",const int,const int,const int)"),                                       \
                         scope, prefix, index, name, offset, value, count);                                      \
    }
VARROWIN_TWINS(VARROWIN_SET)

#define VARROWIN_CREATE(Suffix, Char, Str)                                                                       \
    void* MemoryCreate##Suffix(const int scope, const Char* prefix, void* const fileHandle, const int index,    \
                               const Char* name, const int size)                                                 \
    {                                                                                                            \
        return MemoryCreate(VARROWIN_SITE("void *__cdecl MemoryCreate" #Suffix "(const int," Str                \
                                          ",void *const ,const int," Str ",const int)"),                         \
                            scope, prefix, fileHandle, index, name, size);                                       \
    }
VARROWIN_TWINS(VARROWIN_CREATE)

#define VARROWIN_OPEN(Suffix, Char, Str)                                                                         \
    void* MemoryOpen##Suffix(const int scope, const Char* prefix, const int index, const Char* name)            \
    {                                                                                                            \
        return MemoryOpen(VARROWIN_SITE("void *__cdecl MemoryOpen" #Suffix "(const int," Str ",const int," Str  \
                                        ")"),                                                                    \
                          scope, prefix, index, name);                                                           \
    }
VARROWIN_TWINS(VARROWIN_OPEN)

// The int exports that take nothing beyond the area's scope, prefix, index
// and name.
#define VARROWIN_INT_BY_AREA(Name, Suffix, Char, Str)                                                            \
    int Name##Suffix(const int scope, const Char* prefix, const int index, const Char* name)                    \
    {                                                                                                            \
        return Name(VARROWIN_SITE("int __cdecl " #Name #Suffix "(const int," Str ",const int," Str ")"), scope,  \
                    prefix, index, name);                                                                        \
    }

#define VARROWIN_CLEAR(Suffix, Char, Str) VARROWIN_INT_BY_AREA(MemoryClear, Suffix, Char, Str)
VARROWIN_TWINS(VARROWIN_CLEAR)

#define VARROWIN_RESIZE(Suffix, Char, Str)                                                                       \
    int MemoryResize##Suffix(const int scope, const Char* prefix, const int index, const Char* name,            \
                             const int size)                                                                     \
    {                                                                                                            \
        return MemoryResize(VARROWIN_SITE("int __cdecl MemoryResize" #Suffix "(const int," Str ",const int," Str \
                                          ",const int)"),                                                        \
                            scope, prefix, index, name, size);                                                   \
    }
VARROWIN_TWINS(VARROWIN_RESIZE)

#define VARROWIN_SIZE(Suffix, Char, Str) VARROWIN_INT_BY_AREA(MemorySize, Suffix, Char, Str)
VARROWIN_TWINS(VARROWIN_SIZE)

}  // extern "C"
