// The closing exports of Varrowin.dll: close areas of the table that a scope
// and a prefix select in this process, by user name, by the area's newest
// section handle, by the backing file it was made on, or every area whose full
// name contains a given piece. Closing ends this process's hold on the kernel
// section and frees the slot; other processes keep theirs. Each family is one
// template over the character type; the A and W twins only pass their site.
#include <windows.h>

#include "Varrowin.Frame.h"

using Varrowin::ExportFrame;
using Varrowin::ExportSite;
using Varrowin::WideArgument;
using Utils::Memory::Mapping;

namespace {

// Switches the scope to the prefix and makes the one registry operation:
// act(registry, scopeNumber). A further string argument is converted inside
// act, while the commutation's General_ is still owned.
template <class Char, class Act>
auto ActOnRegistry(const int scope, const Char* prefix, Act&& act)
{
    const unsigned short scopeNumber = Varrowin::ScopeOf(scope);
    MT::Memory::Commutation commuted(Varrowin::Registry(), scopeNumber, WideArgument(prefix));
    return act(Varrowin::Registry(), scopeNumber);
}

// Closes every area whose full name contains "." + closePrefix anywhere (an
// empty one: every area of the table) and deletes their temporary files.
template <class Char>
int MemoryCloseAll(const ExportSite& site, const int scope, const Char* prefix, const Char* closePrefix)
{
    return ExportFrame(site, 0, [&] {
        return ActOnRegistry(scope, prefix, [&](MT::Memory& registry, const unsigned short scopeNumber) {
            return registry.SynchronCloseAll(scopeNumber, WideArgument(closePrefix)) ? 1 : 0;
        });
    });
}

// Closes the area of the name; its temporary file stays on disk. 0 without a
// box when no slot bears the name.
template <class Char>
int MemoryCloseName(const ExportSite& site, const int scope, const Char* prefix, const Char* name)
{
    return ExportFrame(site, 0, [&] {
        MT::Memory::AccessLock access;
        const auto lookup = [](MT::Memory& registry, const unsigned short scopeNumber, const std::wstring& wideName,
                               MT::Memory::AccessLock& held) {
            return registry.SearchIndexOrName(scopeNumber, -1, wideName, held);
        };
        Mapping* area = Varrowin::FindArea(scope, prefix, name, access, lookup);
        if (area == nullptr)
            return 0;
        // RW_ is still held from the lookup, so the slot found is the slot
        // closed: no other thread can rebind it in between.
        const bool closed = Varrowin::Registry().CloseMapping(Varrowin::ScopeOf(scope), area);
        access.Release();
        return closed ? 1 : 0;
    });
}

// Closes one section handle of the area whose NEWEST handle it is; the slot is
// freed with its last handle. 0 without a box when no area has it as newest.
template <class Char>
int MemoryCloseHandle(const ExportSite& site, const int scope, const Char* prefix, void* const handle)
{
    return ExportFrame(site, 0, [&] {
        MT::Memory::AccessLock access;
        Mapping* area = ActOnRegistry(scope, prefix, [&](MT::Memory& registry, const unsigned short scopeNumber) {
            return registry.SearchIndexOrHandle(scopeNumber, -1, handle, access);
        });
        if (area == nullptr)
            return 0;
        const bool closed = Varrowin::Registry().CloseMappingHandle(Varrowin::ScopeOf(scope), area, handle);
        access.Release();
        return closed ? 1 : 0;
    });
}

// Closes every area made on the file; the file itself stays open.
template <class Char>
int MemoryCloseHandleFile(const ExportSite& site, const int scope, const Char* prefix, void* const fileHandle)
{
    return ExportFrame(site, 0, [&] {
        return ActOnRegistry(scope, prefix, [&](MT::Memory& registry, const unsigned short scopeNumber) {
            return registry.SynchronCloseHandleFile(scopeNumber, fileHandle) ? 1 : 0;
        });
    });
}

}  // namespace

extern "C" {

int MemoryCloseAllA(const int scope, const char* prefix, const char* closePrefix)
{
    return MemoryCloseAll(VARROWIN_SITE("int __cdecl MemoryCloseAllA(const int,const char *,const char *)"), scope,
                          prefix, closePrefix);
}

int MemoryCloseAllW(const int scope, const wchar_t* prefix, const wchar_t* closePrefix)
{
    return MemoryCloseAll(VARROWIN_SITE("int __cdecl MemoryCloseAllW(const int,const wchar_t *,const wchar_t *)"),
                          scope, prefix, closePrefix);
}

int MemoryCloseNameA(const int scope, const char* prefix, const char* name)
{
    return MemoryCloseName(VARROWIN_SITE("int __cdecl MemoryCloseNameA(const int,const char *,const char *)"), scope,
                           prefix, name);
}

int MemoryCloseNameW(const int scope, const wchar_t* prefix, const wchar_t* name)
{
    return MemoryCloseName(
        VARROWIN_SITE("int __cdecl MemoryCloseNameW(const int,const wchar_t *,const wchar_t *)"), scope, prefix,
        name);
}

int MemoryCloseHandleA(const int scope, const char* prefix, void* const handle)
{
    return MemoryCloseHandle(VARROWIN_SITE("int __cdecl MemoryCloseHandleA(const int,const char *,void *const )"),
                             scope, prefix, handle);
}

int MemoryCloseHandleW(const int scope, const wchar_t* prefix, void* const handle)
{
    return MemoryCloseHandle(
        VARROWIN_SITE("int __cdecl MemoryCloseHandleW(const int,const wchar_t *,void *const )"), scope, prefix,
        handle);
}

int MemoryCloseHandleFileA(const int scope, const char* prefix, void* const fileHandle)
{
    return MemoryCloseHandleFile(
        VARROWIN_SITE("int __cdecl MemoryCloseHandleFileA(const int,const char *,void *const )"), scope, prefix,
        fileHandle);
}

int MemoryCloseHandleFileW(const int scope, const wchar_t* prefix, void* const fileHandle)
{
    return MemoryCloseHandleFile(
        VARROWIN_SITE("int __cdecl MemoryCloseHandleFileW(const int,const wchar_t *,void *const )"), scope, prefix,
        fileHandle);
}

}  // extern "C"
