// The array exports of Varrowin.dll: MemoryWrite<T>ArrayA/W and
// MemoryRead<T>ArrayA/W for the eleven type words. The run array[start] ..
// array[start + count - 1] of the caller's array of arraySize elements lies in
// the area from offset on, element after element as raw bytes, with nothing
// added. One template serves both directions; the 44 exports differ only in
// the rows of the type table.
#include <windows.h>

#include <type_traits>

#include "Varrowin.Types.h"

using Utils::Memory::Mapping;
using Varrowin::ExportFrame;
using Varrowin::ExportSite;

namespace {

// Where an array export reports from: its own site, and the line that its
// range error names.
struct ArraySite {
    ExportSite frame;
    long rangeLine;
};

// The run must lie inside the caller's array: every number not negative and
// start + count (without wrap-around) not beyond arraySize. A run outside it
// would make the copy read or write elements the caller never named, and a
// negative count would ask the registry for an area of up to 4 GiB; so it is
// refused before anything is converted, locked, made or moved.
void RefuseRunOutsideArray(const ArraySite& site, const int arraySize, const int start, const int count,
                           const wchar_t* message)
{
    const bool inside = arraySize >= 0 && start >= 0 && count >= 0 &&
                        static_cast<__int64>(start) + static_cast<__int64>(count) <= arraySize;
    if (!inside)
        Varrowin::Refuse(site.frame, site.rangeLine, message);
}

// A null array with elements to move would fault inside the copy and end the
// host, in the global scope while it owns the RW_ that every process shares;
// so it is refused as early as a run outside the array. With nothing to move
// the array is never touched, and a null one is as good as any.
void RefuseNullArray(const ArraySite& site, const void* array, const int count)
{
    if (array == nullptr && count > 0)
        Varrowin::Refuse(site.frame, site.rangeLine, L"Указатель на массив равен нулю.");
}

template <class T>
unsigned __int64 RunBytes(const int count)
{
    return static_cast<unsigned __int64>(static_cast<unsigned long>(count)) * sizeof(T);
}

// A run of const elements goes from the caller's array into the area (the
// writes), a run of plain elements from the area into the caller's array (the
// reads).
template <class T, class Char>
int MoveRun(const ArraySite& site, const int scope, const Char* prefix, const int index, const Char* name,
            const int offset, T* array, const int arraySize, const int start, const int count)
{
    constexpr bool intoArea = std::is_const_v<T>;
    return ExportFrame(site.frame, 0, [&] {
        RefuseRunOutsideArray(site, arraySize, start, count,
                              intoArea ? L"Указано слишком много элементов массива для записи."
                                       : L"Указано слишком много элементов массива для чтения.");
        RefuseNullArray(site, array, count);
        const unsigned long size = Varrowin::RequestedSize(offset, RunBytes<T>(count));
        return Varrowin::OnInitArea(scope, prefix, index, name, size, 0, [&](Mapping& area) {
            const auto at = static_cast<unsigned long>(offset);
            const auto total = static_cast<unsigned long>(arraySize);
            const auto first = static_cast<unsigned long>(start);
            const auto elements = static_cast<unsigned long>(count);
            if constexpr (intoArea)
                area.Write<unsigned long, T>(at, array, total, first, elements);
            else
                area.Read<unsigned long, T>(at, array, total, first, elements);
            return 1;
        });
    });
}

}  // namespace

extern "C" {

#define VARROWIN_ARRAY_TWIN(Word, CType, Spell, ArrayParam, ArraySpell, Suffix, Char, Head, writeRange, writeLine, \
                            readRange, readLine)                                                                   \
    int MemoryWrite##Word##Array##Suffix(const int scope, const Char* prefix, const int index, const Char* name,   \
                                         const int offset, ArrayParam array, const int arraySize, const int start, \
                                         const int count)                                                          \
    {                                                                                                              \
        return MoveRun<const CType>(                                                                               \
            ArraySite{{"int __cdecl MemoryWrite" #Word "Array" #Suffix "(" Head "," ArraySpell                     \
                       ",const int,const int,const int)",                                                          \
                       writeLine},                                                                                 \
                      writeRange},                                                                                 \
            scope, prefix, index, name, offset, array, arraySize, start, count);                                   \
    }                                                                                                              \
    int MemoryRead##Word##Array##Suffix(const int scope, const Char* prefix, const int index, const Char* name,    \
                                        const int offset, CType* array, const int arraySize, const int start,      \
                                        const int count)                                                           \
    {                                                                                                              \
        return MoveRun<CType>(                                                                                     \
            ArraySite{{"int __cdecl MemoryRead" #Word "Array" #Suffix "(" Head "," Spell                           \
                       " *,const int,const int,const int)",                                                        \
                       readLine},                                                                                  \
                      readRange},                                                                                  \
            scope, prefix, index, name, offset, array, arraySize, start, count);                                   \
    }

#define VARROWIN_ARRAY_EXPORTS(Word, CType, Spell, ArrayParam, ArraySpell, writeA, writeW, readA, readW,             \
                               writeRangeA, writeRangeW, writeLineA, writeLineW, readRangeA, readRangeW, readLineA, \
                               readLineW)                                                                           \
    VARROWIN_ARRAY_TWIN(Word, CType, Spell, ArrayParam, ArraySpell, A, char, VARROWIN_HEAD_A, writeRangeA,          \
                        writeLineA, readRangeA, readLineA)                                                          \
    VARROWIN_ARRAY_TWIN(Word, CType, Spell, ArrayParam, ArraySpell, W, wchar_t, VARROWIN_HEAD_W, writeRangeW,       \
                        writeLineW, readRangeW, readLineW)

VARROWIN_VALUE_TYPES(VARROWIN_ARRAY_EXPORTS)

}  // extern "C"
