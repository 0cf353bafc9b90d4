/*
 * Turns each export of the library into a call of one shape, so that a test can walk the table and
 * call them all alike. A Caller takes an export name and an Arguments, converts prefix and name to
 * the export's character type through Strings and Text, fetches the export through Get with the
 * function type it spells out, and calls it with the fields its shape needs plus fixed values for
 * the rest. AsNumber then folds the result into one uint64_t. Entry pairs that Caller with the
 * signature and line that a failure box should name and with the number that a failing call
 * returns, so that box text and result can be checked together. UniformFailure supplies one
 * Arguments for every caller, backed by one static buffer that all its calls share.
 */
#pragma once
// Every export of the real Varrowin.dll, as the test knows it: its name, the
// signature text and line that head its failure boxes, its failure value,
// for the array exports the line of the refusals of the caller's array, and
// a way to call it by name with given arguments. The texts and lines are the
// test's own: a change in what a box names shows here.
//
//   for (const ExportTable::Entry& entry : ExportTable::Exports)
//       entry.call(entry.name, ExportTable::UniformFailure());
#include <windows.h>

#include <bit>
#include <cstdint>
#include <string>
#include <type_traits>

#include "VarrowinDll.h"

namespace ExportTable {

using std::int64_t;
using std::uint64_t;

// What a call passes; each export takes the arguments it has. The area is
// chosen by name (index -1).
struct Arguments {
    // 0 is the first of AreaKernelName's three scopes (global, terminal, window); UniformFailure
    // sets 3, which has no row in that list.
    int scope = 0;
    // Text converts each code unit on its own, so only ASCII reaches an A export and its W twin as
    // the same text; a wider character would keep only its low byte in the char twin.
    std::wstring prefix;  // ASCII, as is name
    // An empty name is still passed as a string, never as null: c_str of an empty string points at
    // a lone terminator.
    std::wstring name;
    // Doubles as a size: Create passes it where the export takes the area's size, and Resize
    // passes it as the new size; Set and the value, string and array callers pass it as the
    // offset.
    int offset = 0;
    // Untyped so that one Arguments serves every element type; WriteArray and ReadArray cast it to
    // the row's T, so it must hold arraySize elements of the widest T it is used with (8 bytes for
    // __int64, unsigned __int64 and double).
    void* array = nullptr;
    // Passed unchanged as the first of the three trailing int parameters of the array exports; no
    // other caller reads it.
    int arraySize = 0;
    // Passed as the second of those three trailing ints; nothing else uses it.
    int start = 0;
    // Read by more than the array callers: Set passes it as the fill count (a negative one fills
    // to the area's end), ReadString passes it as its last argument, and the array exports take it
    // as the third trailing int.
    int count = 0;
};

// The export's result as a number: a pointer as its address, a floating
// value as its bits, an integer sign-extended.
template <class Result>
std::uint64_t AsNumber(const Result result)
{
    // The branch is chosen at compile time, so each instantiation keeps one conversion. Floating
    // results go through bit_cast, so 0.0 and -0.0, or NaNs of different bits, stay distinct
    // numbers; a float fills only the low 32 bits. Integers pass through int64_t: a short of -1
    // becomes 0xFFFFFFFFFFFFFFFF, while an unsigned short of 65535 stays 0xFFFF, since only signed
    // types carry a sign to extend. A bool gives 0 or 1.
    if constexpr (std::is_pointer_v<Result>)
        return reinterpret_cast<std::uintptr_t>(result);
    else if constexpr (std::is_same_v<Result, float>)
        return std::bit_cast<std::uint32_t>(result);
    else if constexpr (std::is_same_v<Result, double>)
        return std::bit_cast<std::uint64_t>(result);
    else
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(result));
}

// An ASCII text in the character type of an A (char) or W export.
template <class C>
std::basic_string<C> Text(const std::wstring& ascii)
{
    // Built from the iterator range one code unit at a time: L"Headings" becomes "Headings" for an
    // A export, and with C = wchar_t the copy is unchanged.
    return std::basic_string<C>(ascii.begin(), ascii.end());
}

// Prefix and name in the export's character type.
template <class C>
struct Strings {
    // Holds the converted texts for as long as the caller's local lives, so the c_str pointers
    // handed to the export stay valid until the call returns.
    explicit Strings(const Arguments& arguments) : prefix(Text<C>(arguments.prefix)), name(Text<C>(arguments.name)) {}
    std::basic_string<C> prefix;
    std::basic_string<C> name;
};

// Function is a plain function type such as int(int, const char*, int). Top-level const on
// parameters is not part of a function type, so int here matches the export's const int. The call
// goes through this type, so its parameter and result types must agree with the export's own.
template <class Function>
Function* Get(const char* exportName)
{
    // The export is fetched anew on every call, by the name that the Entry holds.
    return TestSupport::Export<Function>(exportName);
}

// ------------------------------------------------------------ callers, by shape

using Caller = std::uint64_t (*)(const char* exportName, const Arguments& arguments);

// MemoryInit has no scope: it is given a count past 65535 whatever the arguments.
inline std::uint64_t Init(const char* exportName, const Arguments&)
{
    // The Arguments are ignored, so Init still fits the Caller type. All three counts get the same
    // number, so the outcome does not depend on which of them the export looks at first.
    Get<void(int, int, int)>(exportName)(65536, 65536, 65536);
    // The export has no result, so the caller reports 0, which equals the default failure value of
    // its Entry.
    return 0;
}

// C is char for the A row and wchar_t for the W row; nothing else differs between the two
// instantiations.
template <class C>
std::uint64_t Set(const char* exportName, const Arguments& a)
{
    const Strings<C> s(a);
    // The fill value is fixed at 1, so a fill that works leaves nonzero bytes that AreaBytes can
    // tell from a newly made area, which reads as zeros; a.count is the fill count.
    return AsNumber(Get<int(int, const C*, int, const C*, int, int, int)>(exportName)(
        a.scope, s.prefix.c_str(), -1, s.name.c_str(), a.offset, 1, a.count));
}

// MemoryCreate and MemoryCreateProjection: no file of the caller's.
template <class C, class Result>
std::uint64_t Create(const char* exportName, const Arguments& a)
{
    // Result picks the return type: void* for MemoryCreate and uint64_t for
    // MemoryCreateProjection, both folded into numbers by AsNumber.
    const Strings<C> s(a);
    // No file handle is passed, index -1 names the area, and a.offset goes where the export takes
    // the size: with UniformFailure that asks for 8 bytes.
    return AsNumber(Get<Result(int, const C*, void*, int, const C*, int)>(exportName)(
        a.scope, s.prefix.c_str(), nullptr, -1, s.name.c_str(), a.offset));
}

// The exports that take the area alone.
template <class C, class Result>
std::uint64_t ByArea(const char* exportName, const Arguments& a)
{
    // Shared by the Open, Clear, Size, OpenProjection and ProjectionByName rows, which differ only
    // in Result.
    const Strings<C> s(a);
    // Only four arguments go in: scope, prefix, index -1 and name. Offset, array and counts are
    // not read.
    return AsNumber(Get<Result(int, const C*, int, const C*)>(exportName)(a.scope, s.prefix.c_str(), -1,
                                                                         s.name.c_str()));
}

// The new size comes from a.offset. MemoryResize reads it as an unsigned 32-bit number, so an
// offset of -1 would ask for 4294967295 bytes.
template <class C>
std::uint64_t Resize(const char* exportName, const Arguments& a)
{
    const Strings<C> s(a);
    return AsNumber(Get<int(int, const C*, int, const C*, int)>(exportName)(a.scope, s.prefix.c_str(), -1,
                                                                           s.name.c_str(), a.offset));
}

// The fifth parameter is a 64-bit number (unsigned __int64 in the signature text) and is given as
// 0. Passing it as std::uint64_t keeps the argument the width that the export takes.
template <class C>
std::uint64_t UnProjection(const char* exportName, const Arguments& a)
{
    const Strings<C> s(a);
    return AsNumber(Get<int(int, const C*, int, const C*, std::uint64_t)>(exportName)(
        a.scope, s.prefix.c_str(), -1, s.name.c_str(), 0));
}

template <class C>
std::uint64_t ProjectionByHandle(const char* exportName, const Arguments& a)
{
    // The lookup is by handle, with index -1 and a null handle; a.name is converted here but never
    // passed.
    const Strings<C> s(a);
    return AsNumber(Get<std::uint64_t(int, const C*, int, void*)>(exportName)(a.scope, s.prefix.c_str(), -1,
                                                                             nullptr));
}

// The string writes store a text of one character.
template <class C, class T>
std::uint64_t WriteString(const char* exportName, const Arguments& a)
{
    // C is the character type of prefix and name, and T that of the stored text. They differ in
    // the cross-converting rows: MemoryWriteStringAnsiToUnicodeW takes wchar_t names and a char
    // text.
    const Strings<C> s(a);
    // The text has one character and stays alive until the call returns; Text<T> gives it in
    // either character width.
    const std::basic_string<T> text = Text<T>(L"x");
    return AsNumber(Get<int(int, const C*, int, const C*, int, const T*)>(exportName)(
        a.scope, s.prefix.c_str(), -1, s.name.c_str(), a.offset, text.c_str()));
}

// Result is the character type of the returned pointer, which AsNumber reports as an address; a
// null pointer becomes 0, the table's default failure value.
template <class C, class Result>
std::uint64_t ReadString(const char* exportName, const Arguments& a)
{
    const Strings<C> s(a);
    // a.offset and a.count are the read's last two arguments: offset 8 and count 1 with
    // UniformFailure.
    return AsNumber(Get<Result*(int, const C*, int, const C*, int, int)>(exportName)(
        a.scope, s.prefix.c_str(), -1, s.name.c_str(), a.offset, a.count));
}

// Only scope and prefix are passed. Both rows that use this caller, MemoryActive and
// MemoryFreeClasses, have -1 as their table failure, which AsNumber gives for an int result of -1.
template <class C>
std::uint64_t ByScope(const char* exportName, const Arguments& a)
{
    // The converted prefix is a temporary that lasts to the end of the full expression, and the
    // export call is part of that expression.
    return AsNumber(Get<int(int, const C*)>(exportName)(a.scope, Text<C>(a.prefix).c_str()));
}

// The exports that take a slot: index 0.
template <class C, class Result>
std::uint64_t ByIndex(const char* exportName, const Arguments& a)
{
    // The index is fixed at 0 rather than -1: these exports take a slot number and have no name to
    // choose by.
    return AsNumber(Get<Result(int, const C*, int)>(exportName)(a.scope, Text<C>(a.prefix).c_str(), 0));
}

// The exports that take one more text: the name (MemoryCloseAll: the prefix
// of the areas to close).
template <class C>
std::uint64_t ByText(const char* exportName, const Arguments& a)
{
    // The second text is a.name. The table's failure value for MemoryIndexByName is -1; for the
    // other rows that use this caller it is 0.
    const Strings<C> s(a);
    return AsNumber(Get<int(int, const C*, const C*)>(exportName)(a.scope, s.prefix.c_str(), s.name.c_str()));
}

template <class C>
std::uint64_t ByHandle(const char* exportName, const Arguments& a)
{
    // A null handle is the only handle value passed, and a.name is not used.
    return AsNumber(Get<int(int, const C*, void*)>(exportName)(a.scope, Text<C>(a.prefix).c_str(), nullptr));
}

// T{} is passed, so a write that works stores sizeof(T) zero bytes at a.offset.
template <class C, class T>
std::uint64_t WriteValue(const char* exportName, const Arguments& a)
{
    // The value parameter has the type T itself and is passed by value, as the export's signature
    // takes it.
    const Strings<C> s(a);
    return AsNumber(Get<int(int, const C*, int, const C*, int, T)>(exportName)(a.scope, s.prefix.c_str(), -1,
                                                                              s.name.c_str(), a.offset, T{}));
}

// The read's result goes through AsNumber. T{} of every type in the table gives 0 there, which is
// the failure value these rows keep.
template <class C, class T>
std::uint64_t ReadValue(const char* exportName, const Arguments& a)
{
    const Strings<C> s(a);
    return AsNumber(Get<T(int, const C*, int, const C*, int)>(exportName)(a.scope, s.prefix.c_str(), -1,
                                                                         s.name.c_str(), a.offset));
}

// The cast picks the row's element type. arraySize, start and count reach the export unchanged, so
// any range check against the caller's array is made by the export.
template <class C, class T>
std::uint64_t WriteArray(const char* exportName, const Arguments& a)
{
    const Strings<C> s(a);
    return AsNumber(Get<int(int, const C*, int, const C*, int, const T*, int, int, int)>(exportName)(
        a.scope, s.prefix.c_str(), -1, s.name.c_str(), a.offset, static_cast<const T*>(a.array), a.arraySize,
        a.start, a.count));
}

// The pointer is T* rather than const T* because a read export may store into the caller's buffer.
// With UniformFailure that buffer is the static one, so whatever a read stores there stays for
// later calls.
template <class C, class T>
std::uint64_t ReadArray(const char* exportName, const Arguments& a)
{
    const Strings<C> s(a);
    return AsNumber(Get<int(int, const C*, int, const C*, int, T*, int, int, int)>(exportName)(
        a.scope, s.prefix.c_str(), -1, s.name.c_str(), a.offset, static_cast<T*>(a.array), a.arraySize, a.start,
        a.count));
}

// A call that every export fails in the same way: scope 3, which the switch
// of the scope refuses (MemoryInit: a count past 65535). Everything else is
// as a working call would pass it.
inline Arguments UniformFailure()
{
    // alignas(8) suits the widest element types (__int64, unsigned __int64, double), and 4 * 8
    // bytes hold four of them, matching arraySize 4. The buffer is static, so the pointer in the
    // returned Arguments outlives the call, and every call hands out the same buffer, zeroed at
    // the start.
    alignas(8) static unsigned char elements[4 * 8] = {};
    // In field order: scope 3, an empty prefix (AreaKernelName then adds no prefix part), name
    // "Headings", offset 8 (also the size for Create and Resize), the buffer, arraySize 4, start 0
    // and count 1. Start 0 and count 1 stay inside the four elements.
    return Arguments{3, L"", L"Headings", 8, elements, 4, 0, 1};
}

// ------------------------------------------------------------ the table

struct Entry {
    // The exported symbol, handed to call as exportName, so one Caller instantiation can serve
    // several exports of the same shape: ByArea<char, int> serves both MemoryClearA and
    // MemorySizeA.
    const char* name;
    // Lifecycle rows give an A export and its W twin the same line, because both expand from one
    // macro line. Value and array rows have separate A and W lines, as in the library's type table
    // (MemoryWriteBoolA 1064, MemoryWriteBoolW 1089).
    long line;  // of the export's heading
    // The caller's template arguments must agree with the signature text: for
    // MemoryWriteStringAnsiToUnicodeW, that means wchar_t names and a char text.
    Caller call;
    // The text as the library's site spells it, spaces included ("void *const "). ExportBoxText
    // appends "[f]" to it when it builds the expected heading.
    const char* signature;
    // Signed so that -1 can be written. Converted to uint64_t it equals AsNumber of an int -1,
    // that is 0xFFFFFFFFFFFFFFFF.
    long long failure = 0;  // the failure value, as AsNumber gives it
    // 0 in rows that are not array exports. In array rows it comes from the range-error column of
    // the library's type table, while line comes from the failure column (MemoryWriteBoolArrayA:
    // 2415 and 2421).
    long rangeLine = 0;     // array exports: the line of the refusals of the caller's array
};

// In the order of the module definition.
inline const Entry Exports[] = {
    {"MemoryInit", 103, Init,
     "void __cdecl MemoryInit(const int,const int,const int)"},
    {"MemorySetA", 119, Set<char>,
     "int __cdecl MemorySetA(const int,const char *,const int,const char *,const int,const int,const int)"},
    {"MemorySetW", 119, Set<wchar_t>,
     "int __cdecl MemorySetW(const int,const wchar_t *,const int,const wchar_t *,const int,const int,const int)"},
    {"MemoryCreateA", 129, Create<char, void*>,
     "void *__cdecl MemoryCreateA(const int,const char *,void *const ,const int,const char *,const int)"},
    {"MemoryCreateW", 129, Create<wchar_t, void*>,
     "void *__cdecl MemoryCreateW(const int,const wchar_t *,void *const ,const int,const wchar_t *,const int)"},
    {"MemoryOpenA", 138, ByArea<char, void*>,
     "void *__cdecl MemoryOpenA(const int,const char *,const int,const char *)"},
    {"MemoryOpenW", 138, ByArea<wchar_t, void*>,
     "void *__cdecl MemoryOpenW(const int,const wchar_t *,const int,const wchar_t *)"},
    {"MemoryClearA", 150, ByArea<char, int>,
     "int __cdecl MemoryClearA(const int,const char *,const int,const char *)"},
    {"MemoryClearW", 150, ByArea<wchar_t, int>,
     "int __cdecl MemoryClearW(const int,const wchar_t *,const int,const wchar_t *)"},
    {"MemoryResizeA", 160, Resize<char>,
     "int __cdecl MemoryResizeA(const int,const char *,const int,const char *,const int)"},
    {"MemoryResizeW", 160, Resize<wchar_t>,
     "int __cdecl MemoryResizeW(const int,const wchar_t *,const int,const wchar_t *,const int)"},
    {"MemorySizeA", 163, ByArea<char, int>,
     "int __cdecl MemorySizeA(const int,const char *,const int,const char *)"},
    {"MemorySizeW", 163, ByArea<wchar_t, int>,
     "int __cdecl MemorySizeW(const int,const wchar_t *,const int,const wchar_t *)"},
    {"MemoryCreateProjectionA", 94, Create<char, uint64_t>,
     "unsigned __int64 __cdecl MemoryCreateProjectionA(const int,const char *,void *const ,const int,"
     "const char *,const int)"},
    {"MemoryCreateProjectionW", 94, Create<wchar_t, uint64_t>,
     "unsigned __int64 __cdecl MemoryCreateProjectionW(const int,const wchar_t *,void *const ,const int,"
     "const wchar_t *,const int)"},
    {"MemoryOpenProjectionA", 107, ByArea<char, uint64_t>,
     "unsigned __int64 __cdecl MemoryOpenProjectionA(const int,const char *,const int,const char *)"},
    {"MemoryOpenProjectionW", 107, ByArea<wchar_t, uint64_t>,
     "unsigned __int64 __cdecl MemoryOpenProjectionW(const int,const wchar_t *,const int,const wchar_t *)"},
    {"MemoryUnProjectionA", 129, UnProjection<char>,
     "int __cdecl MemoryUnProjectionA(const int,const char *,const int,const char *,const unsigned __int64)"},
    {"MemoryUnProjectionW", 129, UnProjection<wchar_t>,
     "int __cdecl MemoryUnProjectionW(const int,const wchar_t *,const int,const wchar_t *,const unsigned __int64)"},
    {"MemoryProjectionByHandleA", 119, ProjectionByHandle<char>,
     "unsigned __int64 __cdecl MemoryProjectionByHandleA(const int,const char *,const int,void *const )"},
    {"MemoryProjectionByHandleW", 119, ProjectionByHandle<wchar_t>,
     "unsigned __int64 __cdecl MemoryProjectionByHandleW(const int,const wchar_t *,const int,void *const )"},
    {"MemoryProjectionByNameA", 108, ByArea<char, uint64_t>,
     "unsigned __int64 __cdecl MemoryProjectionByNameA(const int,const char *,const int,const char *)"},
    {"MemoryProjectionByNameW", 108, ByArea<wchar_t, uint64_t>,
     "unsigned __int64 __cdecl MemoryProjectionByNameW(const int,const wchar_t *,const int,const wchar_t *)"},
    {"MemoryWriteStringA", 1606, WriteString<char, char>,
     "int __cdecl MemoryWriteStringA(const int,const char *,const int,const char *,const int,const char *)"},
    {"MemoryWriteStringW", 1631, WriteString<wchar_t, wchar_t>,
     "int __cdecl MemoryWriteStringW(const int,const wchar_t *,const int,const wchar_t *,const int,const wchar_t *)"},
    {"MemoryWriteStringAnsiToUnicodeA", 1657, WriteString<char, char>,
     "int __cdecl MemoryWriteStringAnsiToUnicodeA(const int,const char *,const int,const char *,const int,"
     "const char *)"},
    {"MemoryWriteStringAnsiToUnicodeW", 1683, WriteString<wchar_t, char>,
     "int __cdecl MemoryWriteStringAnsiToUnicodeW(const int,const wchar_t *,const int,const wchar_t *,"
     "const int,const char *)"},
    {"MemoryWriteStringUnicodeToAnsiA", 1709, WriteString<char, wchar_t>,
     "int __cdecl MemoryWriteStringUnicodeToAnsiA(const int,const char *,const int,const char *,const int,"
     "const wchar_t *)"},
    {"MemoryWriteStringUnicodeToAnsiW", 1735, WriteString<wchar_t, wchar_t>,
     "int __cdecl MemoryWriteStringUnicodeToAnsiW(const int,const wchar_t *,const int,const wchar_t *,"
     "const int,const wchar_t *)"},
    {"MemoryReadStringA", 2267, ReadString<char, char>,
     "char *__cdecl MemoryReadStringA(const int,const char *,const int,const char *,const int,const int)"},
    {"MemoryReadStringW", 2291, ReadString<wchar_t, wchar_t>,
     "wchar_t *__cdecl MemoryReadStringW(const int,const wchar_t *,const int,const wchar_t *,const int,const int)"},
    {"MemoryReadStringAnsiToUnicodeA", 2316, ReadString<char, wchar_t>,
     "wchar_t *__cdecl MemoryReadStringAnsiToUnicodeA(const int,const char *,const int,const char *,const int,"
     "const int)"},
    {"MemoryReadStringAnsiToUnicodeW", 2341, ReadString<wchar_t, wchar_t>,
     "wchar_t *__cdecl MemoryReadStringAnsiToUnicodeW(const int,const wchar_t *,const int,const wchar_t *,"
     "const int,const int)"},
    {"MemoryReadStringUnicodeToAnsiA", 2366, ReadString<char, char>,
     "char *__cdecl MemoryReadStringUnicodeToAnsiA(const int,const char *,const int,const char *,const int,"
     "const int)"},
    {"MemoryReadStringUnicodeToAnsiW", 2391, ReadString<wchar_t, char>,
     "char *__cdecl MemoryReadStringUnicodeToAnsiW(const int,const wchar_t *,const int,const wchar_t *,"
     "const int,const int)"},
    {"MemoryActiveA", 120, ByScope<char>,
     "int __cdecl MemoryActiveA(const int,const char *)", -1},
    {"MemoryActiveW", 120, ByScope<wchar_t>,
     "int __cdecl MemoryActiveW(const int,const wchar_t *)", -1},
    {"MemoryCheckIndexA", 130, ByIndex<char, int>,
     "int __cdecl MemoryCheckIndexA(const int,const char *,const int)"},
    {"MemoryCheckIndexW", 130, ByIndex<wchar_t, int>,
     "int __cdecl MemoryCheckIndexW(const int,const wchar_t *,const int)"},
    {"MemoryCheckNameA", 134, ByText<char>,
     "int __cdecl MemoryCheckNameA(const int,const char *,const char *)"},
    {"MemoryCheckNameW", 134, ByText<wchar_t>,
     "int __cdecl MemoryCheckNameW(const int,const wchar_t *,const wchar_t *)"},
    {"MemoryFreeClassesA", 121, ByScope<char>,
     "int __cdecl MemoryFreeClassesA(const int,const char *)", -1},
    {"MemoryFreeClassesW", 121, ByScope<wchar_t>,
     "int __cdecl MemoryFreeClassesW(const int,const wchar_t *)", -1},
    {"MemoryFullNameByIndexA", 148, ByIndex<char, char*>,
     "char *__cdecl MemoryFullNameByIndexA(const int,const char *,const int)"},
    {"MemoryFullNameByIndexW", 148, ByIndex<wchar_t, wchar_t*>,
     "wchar_t *__cdecl MemoryFullNameByIndexW(const int,const wchar_t *,const int)"},
    {"MemoryIndexByNameA", 135, ByText<char>,
     "int __cdecl MemoryIndexByNameA(const int,const char *,const char *)", -1},
    {"MemoryIndexByNameW", 135, ByText<wchar_t>,
     "int __cdecl MemoryIndexByNameW(const int,const wchar_t *,const wchar_t *)", -1},
    {"MemoryUserNameByIndexA", 149, ByIndex<char, char*>,
     "char *__cdecl MemoryUserNameByIndexA(const int,const char *,const int)"},
    {"MemoryUserNameByIndexW", 149, ByIndex<wchar_t, wchar_t*>,
     "wchar_t *__cdecl MemoryUserNameByIndexW(const int,const wchar_t *,const int)"},
    {"MemoryCloseAllA", 88, ByText<char>,
     "int __cdecl MemoryCloseAllA(const int,const char *,const char *)"},
    {"MemoryCloseAllW", 88, ByText<wchar_t>,
     "int __cdecl MemoryCloseAllW(const int,const wchar_t *,const wchar_t *)"},
    {"MemoryCloseHandleA", 90, ByHandle<char>,
     "int __cdecl MemoryCloseHandleA(const int,const char *,void *const )"},
    {"MemoryCloseHandleW", 90, ByHandle<wchar_t>,
     "int __cdecl MemoryCloseHandleW(const int,const wchar_t *,void *const )"},
    {"MemoryCloseHandleFileA", 91, ByHandle<char>,
     "int __cdecl MemoryCloseHandleFileA(const int,const char *,void *const )"},
    {"MemoryCloseHandleFileW", 91, ByHandle<wchar_t>,
     "int __cdecl MemoryCloseHandleFileW(const int,const wchar_t *,void *const )"},
    {"MemoryCloseNameA", 89, ByText<char>,
     "int __cdecl MemoryCloseNameA(const int,const char *,const char *)"},
    {"MemoryCloseNameW", 89, ByText<wchar_t>,
     "int __cdecl MemoryCloseNameW(const int,const wchar_t *,const wchar_t *)"},
    {"MemoryWriteBoolA", 1064, WriteValue<char, bool>,
     "int __cdecl MemoryWriteBoolA(const int,const char *,const int,const char *,const int,const bool)"},
    {"MemoryWriteBoolW", 1089, WriteValue<wchar_t, bool>,
     "int __cdecl MemoryWriteBoolW(const int,const wchar_t *,const int,const wchar_t *,const int,const bool)"},
    {"MemoryReadBoolA", 1760, ReadValue<char, bool>,
     "bool __cdecl MemoryReadBoolA(const int,const char *,const int,const char *,const int)"},
    {"MemoryReadBoolW", 1783, ReadValue<wchar_t, bool>,
     "bool __cdecl MemoryReadBoolW(const int,const wchar_t *,const int,const wchar_t *,const int)"},
    {"MemoryWriteBoolArrayA", 2421, WriteArray<char, bool>,
     "int __cdecl MemoryWriteBoolArrayA(const int,const char *,const int,const char *,const int,const bool *,"
     "const int,const int,const int)", 0, 2415},
    {"MemoryWriteBoolArrayW", 2449, WriteArray<wchar_t, bool>,
     "int __cdecl MemoryWriteBoolArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "const bool *,const int,const int,const int)", 0, 2443},
    {"MemoryReadBoolArrayA", 3030, ReadArray<char, bool>,
     "int __cdecl MemoryReadBoolArrayA(const int,const char *,const int,const char *,const int,bool *,"
     "const int,const int,const int)", 0, 3024},
    {"MemoryReadBoolArrayW", 3057, ReadArray<wchar_t, bool>,
     "int __cdecl MemoryReadBoolArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,bool *,"
     "const int,const int,const int)", 0, 3051},
    {"MemoryWriteCharA", 1114, WriteValue<char, char>,
     "int __cdecl MemoryWriteCharA(const int,const char *,const int,const char *,const int,const char)"},
    {"MemoryWriteCharW", 1139, WriteValue<wchar_t, char>,
     "int __cdecl MemoryWriteCharW(const int,const wchar_t *,const int,const wchar_t *,const int,const char)"},
    {"MemoryReadCharA", 1806, ReadValue<char, char>,
     "char __cdecl MemoryReadCharA(const int,const char *,const int,const char *,const int)"},
    {"MemoryReadCharW", 1829, ReadValue<wchar_t, char>,
     "char __cdecl MemoryReadCharW(const int,const wchar_t *,const int,const wchar_t *,const int)"},
    {"MemoryWriteCharArrayA", 2477, WriteArray<char, char>,
     "int __cdecl MemoryWriteCharArrayA(const int,const char *,const int,const char *,const int,char *const ,"
     "const int,const int,const int)", 0, 2471},
    {"MemoryWriteCharArrayW", 2505, WriteArray<wchar_t, char>,
     "int __cdecl MemoryWriteCharArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "char *const ,const int,const int,const int)", 0, 2499},
    {"MemoryReadCharArrayA", 3084, ReadArray<char, char>,
     "int __cdecl MemoryReadCharArrayA(const int,const char *,const int,const char *,const int,char *,"
     "const int,const int,const int)", 0, 3078},
    {"MemoryReadCharArrayW", 3112, ReadArray<wchar_t, char>,
     "int __cdecl MemoryReadCharArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,char *,"
     "const int,const int,const int)", 0, 3105},
    {"MemoryWriteUCharA", 1164, WriteValue<char, unsigned char>,
     "int __cdecl MemoryWriteUCharA(const int,const char *,const int,const char *,const int,const unsigned char)"},
    {"MemoryWriteUCharW", 1189, WriteValue<wchar_t, unsigned char>,
     "int __cdecl MemoryWriteUCharW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "const unsigned char)"},
    {"MemoryReadUCharA", 1852, ReadValue<char, unsigned char>,
     "unsigned char __cdecl MemoryReadUCharA(const int,const char *,const int,const char *,const int)"},
    {"MemoryReadUCharW", 1875, ReadValue<wchar_t, unsigned char>,
     "unsigned char __cdecl MemoryReadUCharW(const int,const wchar_t *,const int,const wchar_t *,const int)"},
    {"MemoryWriteUCharArrayA", 2533, WriteArray<char, unsigned char>,
     "int __cdecl MemoryWriteUCharArrayA(const int,const char *,const int,const char *,const int,"
     "unsigned char *const ,const int,const int,const int)", 0, 2527},
    {"MemoryWriteUCharArrayW", 2561, WriteArray<wchar_t, unsigned char>,
     "int __cdecl MemoryWriteUCharArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "unsigned char *const ,const int,const int,const int)", 0, 2555},
    {"MemoryReadUCharArrayA", 3139, ReadArray<char, unsigned char>,
     "int __cdecl MemoryReadUCharArrayA(const int,const char *,const int,const char *,const int,"
     "unsigned char *,const int,const int,const int)", 0, 3133},
    {"MemoryReadUCharArrayW", 3166, ReadArray<wchar_t, unsigned char>,
     "int __cdecl MemoryReadUCharArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "unsigned char *,const int,const int,const int)", 0, 3160},
    {"MemoryWriteShortA", 1214, WriteValue<char, short>,
     "int __cdecl MemoryWriteShortA(const int,const char *,const int,const char *,const int,const short)"},
    {"MemoryWriteShortW", 1239, WriteValue<wchar_t, short>,
     "int __cdecl MemoryWriteShortW(const int,const wchar_t *,const int,const wchar_t *,const int,const short)"},
    {"MemoryReadShortA", 1898, ReadValue<char, short>,
     "short __cdecl MemoryReadShortA(const int,const char *,const int,const char *,const int)"},
    {"MemoryReadShortW", 1921, ReadValue<wchar_t, short>,
     "short __cdecl MemoryReadShortW(const int,const wchar_t *,const int,const wchar_t *,const int)"},
    {"MemoryWriteShortArrayA", 2589, WriteArray<char, short>,
     "int __cdecl MemoryWriteShortArrayA(const int,const char *,const int,const char *,const int,"
     "short *const ,const int,const int,const int)", 0, 2583},
    {"MemoryWriteShortArrayW", 2617, WriteArray<wchar_t, short>,
     "int __cdecl MemoryWriteShortArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "short *const ,const int,const int,const int)", 0, 2611},
    {"MemoryReadShortArrayA", 3193, ReadArray<char, short>,
     "int __cdecl MemoryReadShortArrayA(const int,const char *,const int,const char *,const int,short *,"
     "const int,const int,const int)", 0, 3187},
    {"MemoryReadShortArrayW", 3220, ReadArray<wchar_t, short>,
     "int __cdecl MemoryReadShortArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,short *,"
     "const int,const int,const int)", 0, 3214},
    {"MemoryWriteUShortA", 1264, WriteValue<char, unsigned short>,
     "int __cdecl MemoryWriteUShortA(const int,const char *,const int,const char *,const int,const unsigned short)"},
    {"MemoryWriteUShortW", 1289, WriteValue<wchar_t, unsigned short>,
     "int __cdecl MemoryWriteUShortW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "const unsigned short)"},
    {"MemoryReadUShortA", 1944, ReadValue<char, unsigned short>,
     "unsigned short __cdecl MemoryReadUShortA(const int,const char *,const int,const char *,const int)"},
    {"MemoryReadUShortW", 1967, ReadValue<wchar_t, unsigned short>,
     "unsigned short __cdecl MemoryReadUShortW(const int,const wchar_t *,const int,const wchar_t *,const int)"},
    {"MemoryWriteUShortArrayA", 2645, WriteArray<char, unsigned short>,
     "int __cdecl MemoryWriteUShortArrayA(const int,const char *,const int,const char *,const int,"
     "unsigned short *const ,const int,const int,const int)", 0, 2639},
    {"MemoryWriteUShortArrayW", 2673, WriteArray<wchar_t, unsigned short>,
     "int __cdecl MemoryWriteUShortArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "unsigned short *const ,const int,const int,const int)", 0, 2667},
    {"MemoryReadUShortArrayA", 3247, ReadArray<char, unsigned short>,
     "int __cdecl MemoryReadUShortArrayA(const int,const char *,const int,const char *,const int,"
     "unsigned short *,const int,const int,const int)", 0, 3241},
    {"MemoryReadUShortArrayW", 3274, ReadArray<wchar_t, unsigned short>,
     "int __cdecl MemoryReadUShortArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "unsigned short *,const int,const int,const int)", 0, 3268},
    {"MemoryWriteIntA", 1313, WriteValue<char, int>,
     "int __cdecl MemoryWriteIntA(const int,const char *,const int,const char *,const int,const int)"},
    {"MemoryWriteIntW", 1337, WriteValue<wchar_t, int>,
     "int __cdecl MemoryWriteIntW(const int,const wchar_t *,const int,const wchar_t *,const int,const int)"},
    {"MemoryReadIntA", 1990, ReadValue<char, int>,
     "int __cdecl MemoryReadIntA(const int,const char *,const int,const char *,const int)"},
    {"MemoryReadIntW", 2013, ReadValue<wchar_t, int>,
     "int __cdecl MemoryReadIntW(const int,const wchar_t *,const int,const wchar_t *,const int)"},
    {"MemoryWriteIntArrayA", 2700, WriteArray<char, int>,
     "int __cdecl MemoryWriteIntArrayA(const int,const char *,const int,const char *,const int,int *const ,"
     "const int,const int,const int)", 0, 2694},
    {"MemoryWriteIntArrayW", 2727, WriteArray<wchar_t, int>,
     "int __cdecl MemoryWriteIntArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "int *const ,const int,const int,const int)", 0, 2721},
    {"MemoryReadIntArrayA", 3301, ReadArray<char, int>,
     "int __cdecl MemoryReadIntArrayA(const int,const char *,const int,const char *,const int,int *,const int,"
     "const int,const int)", 0, 3295},
    {"MemoryReadIntArrayW", 3328, ReadArray<wchar_t, int>,
     "int __cdecl MemoryReadIntArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,int *,"
     "const int,const int,const int)", 0, 3322},
    {"MemoryWriteUIntA", 1361, WriteValue<char, unsigned int>,
     "int __cdecl MemoryWriteUIntA(const int,const char *,const int,const char *,const int,const unsigned int)"},
    {"MemoryWriteUIntW", 1385, WriteValue<wchar_t, unsigned int>,
     "int __cdecl MemoryWriteUIntW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "const unsigned int)"},
    {"MemoryReadUIntA", 2036, ReadValue<char, unsigned int>,
     "unsigned int __cdecl MemoryReadUIntA(const int,const char *,const int,const char *,const int)"},
    {"MemoryReadUIntW", 2059, ReadValue<wchar_t, unsigned int>,
     "unsigned int __cdecl MemoryReadUIntW(const int,const wchar_t *,const int,const wchar_t *,const int)"},
    {"MemoryWriteUIntArrayA", 2754, WriteArray<char, unsigned int>,
     "int __cdecl MemoryWriteUIntArrayA(const int,const char *,const int,const char *,const int,"
     "unsigned int *const ,const int,const int,const int)", 0, 2748},
    {"MemoryWriteUIntArrayW", 2781, WriteArray<wchar_t, unsigned int>,
     "int __cdecl MemoryWriteUIntArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "unsigned int *const ,const int,const int,const int)", 0, 2775},
    {"MemoryReadUIntArrayA", 3355, ReadArray<char, unsigned int>,
     "int __cdecl MemoryReadUIntArrayA(const int,const char *,const int,const char *,const int,unsigned int *,"
     "const int,const int,const int)", 0, 3349},
    {"MemoryReadUIntArrayW", 3382, ReadArray<wchar_t, unsigned int>,
     "int __cdecl MemoryReadUIntArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "unsigned int *,const int,const int,const int)", 0, 3376},
    {"MemoryWriteLongA", 1409, WriteValue<char, int64_t>,
     "int __cdecl MemoryWriteLongA(const int,const char *,const int,const char *,const int,const __int64)"},
    {"MemoryWriteLongW", 1433, WriteValue<wchar_t, int64_t>,
     "int __cdecl MemoryWriteLongW(const int,const wchar_t *,const int,const wchar_t *,const int,const __int64)"},
    {"MemoryReadLongA", 2082, ReadValue<char, int64_t>,
     "__int64 __cdecl MemoryReadLongA(const int,const char *,const int,const char *,const int)"},
    {"MemoryReadLongW", 2105, ReadValue<wchar_t, int64_t>,
     "__int64 __cdecl MemoryReadLongW(const int,const wchar_t *,const int,const wchar_t *,const int)"},
    {"MemoryWriteLongArrayA", 2808, WriteArray<char, int64_t>,
     "int __cdecl MemoryWriteLongArrayA(const int,const char *,const int,const char *,const int,"
     "__int64 *const ,const int,const int,const int)", 0, 2802},
    {"MemoryWriteLongArrayW", 2835, WriteArray<wchar_t, int64_t>,
     "int __cdecl MemoryWriteLongArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "__int64 *const ,const int,const int,const int)", 0, 2829},
    {"MemoryReadLongArrayA", 3409, ReadArray<char, int64_t>,
     "int __cdecl MemoryReadLongArrayA(const int,const char *,const int,const char *,const int,__int64 *,"
     "const int,const int,const int)", 0, 3403},
    {"MemoryReadLongArrayW", 3436, ReadArray<wchar_t, int64_t>,
     "int __cdecl MemoryReadLongArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "__int64 *,const int,const int,const int)", 0, 3430},
    {"MemoryWriteULongA", 1457, WriteValue<char, uint64_t>,
     "int __cdecl MemoryWriteULongA(const int,const char *,const int,const char *,const int,const unsigned __int64)"},
    {"MemoryWriteULongW", 1481, WriteValue<wchar_t, uint64_t>,
     "int __cdecl MemoryWriteULongW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "const unsigned __int64)"},
    {"MemoryReadULongA", 2128, ReadValue<char, uint64_t>,
     "unsigned __int64 __cdecl MemoryReadULongA(const int,const char *,const int,const char *,const int)"},
    {"MemoryReadULongW", 2151, ReadValue<wchar_t, uint64_t>,
     "unsigned __int64 __cdecl MemoryReadULongW(const int,const wchar_t *,const int,const wchar_t *,const int)"},
    {"MemoryWriteULongArrayA", 2862, WriteArray<char, uint64_t>,
     "int __cdecl MemoryWriteULongArrayA(const int,const char *,const int,const char *,const int,"
     "unsigned __int64 *const ,const int,const int,const int)", 0, 2856},
    {"MemoryWriteULongArrayW", 2889, WriteArray<wchar_t, uint64_t>,
     "int __cdecl MemoryWriteULongArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "unsigned __int64 *const ,const int,const int,const int)", 0, 2883},
    {"MemoryReadULongArrayA", 3463, ReadArray<char, uint64_t>,
     "int __cdecl MemoryReadULongArrayA(const int,const char *,const int,const char *,const int,"
     "unsigned __int64 *,const int,const int,const int)", 0, 3457},
    {"MemoryReadULongArrayW", 3490, ReadArray<wchar_t, uint64_t>,
     "int __cdecl MemoryReadULongArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "unsigned __int64 *,const int,const int,const int)", 0, 3484},
    {"MemoryWriteFloatA", 1506, WriteValue<char, float>,
     "int __cdecl MemoryWriteFloatA(const int,const char *,const int,const char *,const int,const float)"},
    {"MemoryWriteFloatW", 1531, WriteValue<wchar_t, float>,
     "int __cdecl MemoryWriteFloatW(const int,const wchar_t *,const int,const wchar_t *,const int,const float)"},
    {"MemoryReadFloatA", 2174, ReadValue<char, float>,
     "float __cdecl MemoryReadFloatA(const int,const char *,const int,const char *,const int)"},
    {"MemoryReadFloatW", 2197, ReadValue<wchar_t, float>,
     "float __cdecl MemoryReadFloatW(const int,const wchar_t *,const int,const wchar_t *,const int)"},
    {"MemoryWriteFloatArrayA", 2917, WriteArray<char, float>,
     "int __cdecl MemoryWriteFloatArrayA(const int,const char *,const int,const char *,const int,"
     "float *const ,const int,const int,const int)", 0, 2911},
    {"MemoryWriteFloatArrayW", 2945, WriteArray<wchar_t, float>,
     "int __cdecl MemoryWriteFloatArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "float *const ,const int,const int,const int)", 0, 2939},
    {"MemoryReadFloatArrayA", 3518, ReadArray<char, float>,
     "int __cdecl MemoryReadFloatArrayA(const int,const char *,const int,const char *,const int,float *,"
     "const int,const int,const int)", 0, 3512},
    {"MemoryReadFloatArrayW", 3546, ReadArray<wchar_t, float>,
     "int __cdecl MemoryReadFloatArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,float *,"
     "const int,const int,const int)", 0, 3540},
    {"MemoryWriteDoubleA", 1556, WriteValue<char, double>,
     "int __cdecl MemoryWriteDoubleA(const int,const char *,const int,const char *,const int,const double)"},
    {"MemoryWriteDoubleW", 1581, WriteValue<wchar_t, double>,
     "int __cdecl MemoryWriteDoubleW(const int,const wchar_t *,const int,const wchar_t *,const int,const double)"},
    {"MemoryReadDoubleA", 2220, ReadValue<char, double>,
     "double __cdecl MemoryReadDoubleA(const int,const char *,const int,const char *,const int)"},
    {"MemoryReadDoubleW", 2243, ReadValue<wchar_t, double>,
     "double __cdecl MemoryReadDoubleW(const int,const wchar_t *,const int,const wchar_t *,const int)"},
    {"MemoryWriteDoubleArrayA", 2973, WriteArray<char, double>,
     "int __cdecl MemoryWriteDoubleArrayA(const int,const char *,const int,const char *,const int,"
     "const double *,const int,const int,const int)", 0, 2967},
    {"MemoryWriteDoubleArrayW", 3001, WriteArray<wchar_t, double>,
     "int __cdecl MemoryWriteDoubleArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "const double *,const int,const int,const int)", 0, 2995},
    {"MemoryReadDoubleArrayA", 3573, ReadArray<char, double>,
     "int __cdecl MemoryReadDoubleArrayA(const int,const char *,const int,const char *,const int,double *,"
     "const int,const int,const int)", 0, 3567},
    {"MemoryReadDoubleArrayW", 3600, ReadArray<wchar_t, double>,
     "int __cdecl MemoryReadDoubleArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,"
     "double *,const int,const int,const int)", 0, 3594},
};

}  // namespace ExportTable
