// The closing exports of Varrowin.dll: close areas of the table that a scope
// and a prefix select in this process, by user name, by the area's newest
// section handle, by the backing file it was made on, or every area whose full
// name contains a given piece. Closing ends this process's hold on the kernel
// section and frees the slot; other processes keep theirs. Each family is one
// template over the character type; the A and W twins only pass their site.
#include <windows.h>

#include "Varrowin.Area.h"

using Varrowin::AskInFrame;
using Varrowin::ExportFrame;
using Varrowin::ExportSite;
using Varrowin::WideArgument;
using Utils::Memory::Mapping;

namespace {

// Closes every area whose full name contains "." + closePrefix anywhere (an
// empty one: every area); a temporary file goes with its section's last holder.
template <class Char>
int MemoryCloseAll(const ExportSite& site, const int scope, const Char* prefix, const Char* closePrefix)
{
    return AskInFrame(site, 0, scope, prefix, [&](MT::Memory& registry, const unsigned short scopeNumber) {
        return registry.SynchronCloseAll(scopeNumber, WideArgument(closePrefix)) ? 1 : 0;
    });
}

// Closes the area of the name (its temporary file goes with its section's last
// holder); 0 without a box when no slot bears the name. The close runs under
// the RW_ that the lookup handed over, so the slot found is the slot closed:
// no other thread can rebind it in between.
template <class Char>
int MemoryCloseName(const ExportSite& site, const int scope, const Char* prefix, const Char* name)
{
    return Varrowin::OnArea(site, 0, scope, prefix, name, Varrowin::BySearch(-1), [&](Mapping& area) {
        return Varrowin::Registry().CloseMapping(Varrowin::ScopeOf(scope), &area) ? 1 : 0;
    });
}

// Closes one section handle of the area whose NEWEST handle it is; the slot is
// freed with its last handle. 0 without a box when no area has it as newest.
template <class Char>
int MemoryCloseHandle(const ExportSite& site, const int scope, const Char* prefix, void* const handle)
{
    return ExportFrame(site, 0, [&] {
        MT::Memory::AccessLock access;
        Mapping* area =
            Varrowin::AskRegistry(scope, prefix, [&](MT::Memory& registry, const unsigned short scopeNumber) {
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
    return AskInFrame(site, 0, scope, prefix, [&](MT::Memory& registry, const unsigned short scopeNumber) {
        return registry.SynchronCloseHandleFile(scopeNumber, fileHandle) ? 1 : 0;
    });
}

}  // namespace

extern "C" {

// Each twin passes its site and arguments on; the line of its site is the
// line of its expansion. The closes by name take a string of the twin's
// width, the closes by handle a handle.
#define VARROWIN_CLOSE_BY_HANDLE(Name, Argument, Suffix, Char, Str)                                            \
    int Name##Suffix(const int scope, const Char* prefix, void* const Argument)                               \
    {                                                                                                          \
        return Name<Char>(VARROWIN_SITE("int __cdecl " #Name #Suffix "(const int," Str ",void *const )"), scope, \
                          prefix, Argument);                                                                   \
    }
#define VARROWIN_CLOSE_ALL(Suffix, Char, Str) VARROWIN_INT_BY_TEXT(MemoryCloseAll, closePrefix, Suffix, Char, Str)
#define VARROWIN_CLOSE_NAME(Suffix, Char, Str) VARROWIN_INT_BY_TEXT(MemoryCloseName, name, Suffix, Char, Str)
#define VARROWIN_CLOSE_HANDLE(Suffix, Char, Str) \
    VARROWIN_CLOSE_BY_HANDLE(MemoryCloseHandle, handle, Suffix, Char, Str)
#define VARROWIN_CLOSE_HANDLE_FILE(Suffix, Char, Str) \
    VARROWIN_CLOSE_BY_HANDLE(MemoryCloseHandleFile, fileHandle, Suffix, Char, Str)
VARROWIN_TWINS(VARROWIN_CLOSE_ALL)
VARROWIN_TWINS(VARROWIN_CLOSE_NAME)
VARROWIN_TWINS(VARROWIN_CLOSE_HANDLE)
VARROWIN_TWINS(VARROWIN_CLOSE_HANDLE_FILE)

}  // extern "C"
