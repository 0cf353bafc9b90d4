// The value exports of Varrowin.dll: MemoryWrite<T>A/W and MemoryRead<T>A/W
// for the eleven type words. A value lies in the area as its raw bytes at the
// offset, nothing added and nothing converted (a bool is its one byte, kept
// whatever it holds), so any type word of the same size reads back what
// another one wrote. One template per direction; the 44 exports differ only in
// the rows of the type table.
#include <windows.h>

#include "Varrowin.Types.h"

using Utils::Memory::Mapping;
using Varrowin::ExportFrame;
using Varrowin::ExportSite;

namespace {

template <class T, class Char>
int WriteValue(const ExportSite& site, const int scope, const Char* prefix, const int index, const Char* name,
               const int offset, const T& value)
{
    return ExportFrame(site, 0, [&] {
        const unsigned long size = Varrowin::RequestedSize(offset, sizeof(T));
        return Varrowin::OnInitArea(scope, prefix, index, name, size, 0, [&](Mapping& area) {
            area.Write<unsigned long, T>(static_cast<unsigned long>(offset), value);
            return 1;
        });
    });
}

// A read of an area that it has just made gives zeros: a missing name is
// made, not refused.
template <class T, class Char>
T ReadValue(const ExportSite& site, const int scope, const Char* prefix, const int index, const Char* name,
            const int offset)
{
    return ExportFrame(site, T{}, [&] {
        const unsigned long size = Varrowin::RequestedSize(offset, sizeof(T));
        return Varrowin::OnInitArea(scope, prefix, index, name, size, T{}, [&](Mapping& area) {
            return area.Read<T, unsigned long>(static_cast<unsigned long>(offset));
        });
    });
}

}  // namespace

extern "C" {

#define VARROWIN_VALUE_TWIN(Word, CType, Spell, Suffix, Char, Head, writeLine, readLine)                        \
    int MemoryWrite##Word##Suffix(const int scope, const Char* prefix, const int index, const Char* name,      \
                                  const int offset, const CType value)                                         \
    {                                                                                                          \
        return WriteValue<CType>(                                                                              \
            ExportSite{"int __cdecl MemoryWrite" #Word #Suffix "(" Head ",const " Spell ")", writeLine}, scope, \
            prefix, index, name, offset, value);                                                              \
    }                                                                                                          \
    CType MemoryRead##Word##Suffix(const int scope, const Char* prefix, const int index, const Char* name,     \
                                   const int offset)                                                           \
    {                                                                                                          \
        return ReadValue<CType>(ExportSite{Spell " __cdecl MemoryRead" #Word #Suffix "(" Head ")", readLine},   \
                                scope, prefix, index, name, offset);                                           \
    }

#define VARROWIN_VALUE_EXPORTS(Word, CType, Spell, ArrayParam, ArraySpell, writeA, writeW, readA, readW, ...) \
    VARROWIN_VALUE_TWIN(Word, CType, Spell, A, char, VARROWIN_HEAD_A, writeA, readA)                          \
    VARROWIN_VALUE_TWIN(Word, CType, Spell, W, wchar_t, VARROWIN_HEAD_W, writeW, readW)

VARROWIN_VALUE_TYPES(VARROWIN_VALUE_EXPORTS)

}  // extern "C"
