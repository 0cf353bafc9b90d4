// The query and name exports of Varrowin.dll: how many slots of a scope's table
// hold an area and how many are free, whether a slot is free, whether a name
// is in use and in which slot, and the full or user name that a slot holds.
// None of them creates, changes or closes an area. Each family is one template
// over the character type; the A and W twins only pass their site.
#include <windows.h>

#include "Utils.CodingStr.h"
#include "Utils.Strings.h"
#include "Varrowin.Frame.h"

using Varrowin::ExportFrame;
using Varrowin::ExportSite;
using Varrowin::WideArgument;
using Utils::Memory::Mapping;

namespace {

// Switches the scope to the prefix and makes the one registry operation:
// ask(registry, scopeNumber). A further string argument is converted inside
// ask, while the commutation's General_ is still owned.
template <class Char, class Ask>
auto AskRegistry(const int scope, const Char* prefix, Ask&& ask)
{
    const unsigned short scopeNumber = Varrowin::ScopeOf(scope);
    MT::Memory::Commutation commuted(Varrowin::Registry(), scopeNumber, WideArgument(prefix));
    return ask(Varrowin::Registry(), scopeNumber);
}

template <class Char>
int MemoryActive(const ExportSite& site, const int scope, const Char* prefix)
{
    return ExportFrame(site, -1, [&] {
        return AskRegistry(scope, prefix, [](MT::Memory& registry, const unsigned short scopeNumber) {
            return registry.SynchronMemoryActive(scopeNumber);
        });
    });
}

template <class Char>
int MemoryFreeClasses(const ExportSite& site, const int scope, const Char* prefix)
{
    return ExportFrame(site, -1, [&] {
        return AskRegistry(scope, prefix, [](MT::Memory& registry, const unsigned short scopeNumber) {
            return registry.SynchronMemoryFree(scopeNumber);
        });
    });
}

// 1 when the slot is FREE (the opposite sense of MemoryCheckName).
template <class Char>
int MemoryCheckIndex(const ExportSite& site, const int scope, const Char* prefix, const int index)
{
    return ExportFrame(site, 0, [&] {
        return AskRegistry(scope, prefix, [&](MT::Memory& registry, const unsigned short scopeNumber) {
            return registry.SynchronCheckIndex(scopeNumber, index) ? 1 : 0;
        });
    });
}

// 1 when an area of the name EXISTS.
template <class Char>
int MemoryCheckName(const ExportSite& site, const int scope, const Char* prefix, const Char* name)
{
    return ExportFrame(site, 0, [&] {
        return AskRegistry(scope, prefix, [&](MT::Memory& registry, const unsigned short scopeNumber) {
            return registry.SynchronCheckName(scopeNumber, WideArgument(name)) ? 1 : 0;
        });
    });
}

// The lowest slot of the name, or -1 (also the failure value).
template <class Char>
int MemoryIndexByName(const ExportSite& site, const int scope, const Char* prefix, const Char* name)
{
    return ExportFrame(site, -1, [&] {
        return AskRegistry(scope, prefix, [&](MT::Memory& registry, const unsigned short scopeNumber) {
            return registry.SynchronIndexByName(scopeNumber, WideArgument(name));
        });
    });
}

// The name handed to the host lives in the calling thread's returned-string
// buffer of its width; names are cut in their wide form, the A text is
// converted last.
template <class Char>
Char* StoreReturned(const std::wstring& text)
{
    if constexpr (sizeof(Char) == sizeof(char))
        return MT::SyncText::Instance()->StoreA(Utils::CodingStr::UnicodeToAnsiZ(text));
    else
        return MT::SyncText::Instance()->StoreW(Utils::String::CutAtNullW(text));
}

// How much of a slot's full name is handed out.
enum class NamePart { Full, User };

// The full name of a slot, or the part after the scope's name prefix. An
// index of 0 or more reaches a free slot too (an empty text); a negative
// index has no name to search by and fails.
template <class Char>
Char* NameByIndex(const ExportSite& site, const int scope, const Char* prefix, const int index, const NamePart part)
{
    return ExportFrame(site, static_cast<Char*>(nullptr), [&]() -> Char* {
        MT::Memory::AccessLock access;
        size_t prefixLength = 0;
        const auto lookup = [&](MT::Memory& registry, const unsigned short scopeNumber, const std::wstring& noName,
                                MT::Memory::AccessLock& held) {
            // Read while the commutation's General_ is owned: it is then this
            // call's own name prefix.
            if (part == NamePart::User)
                prefixLength = static_cast<size_t>(registry.ShiftNameUser(scopeNumber));
            return registry.SearchIndexOrName(scopeNumber, index, noName, held);
        };
        Mapping* area = Varrowin::FindArea(scope, prefix, static_cast<const Char*>(nullptr), access, lookup);
        if (area == nullptr)
            return nullptr;
        const std::wstring fullName = area->Name();
        access.Release();
        const std::wstring returned =
            fullName.size() > prefixLength ? fullName.substr(prefixLength) : std::wstring();
        return StoreReturned<Char>(returned);
    });
}

}  // namespace

extern "C" {

int MemoryActiveA(const int scope, const char* prefix)
{
    return MemoryActive(VARROWIN_SITE("int __cdecl MemoryActiveA(const int,const char *)"), scope, prefix);
}

int MemoryActiveW(const int scope, const wchar_t* prefix)
{
    return MemoryActive(VARROWIN_SITE("int __cdecl MemoryActiveW(const int,const wchar_t *)"), scope, prefix);
}

int MemoryFreeClassesA(const int scope, const char* prefix)
{
    return MemoryFreeClasses(VARROWIN_SITE("int __cdecl MemoryFreeClassesA(const int,const char *)"), scope, prefix);
}

int MemoryFreeClassesW(const int scope, const wchar_t* prefix)
{
    return MemoryFreeClasses(VARROWIN_SITE("int __cdecl MemoryFreeClassesW(const int,const wchar_t *)"), scope,
                             prefix);
}

int MemoryCheckIndexA(const int scope, const char* prefix, const int index)
{
    return MemoryCheckIndex(VARROWIN_SITE("int __cdecl MemoryCheckIndexA(const int,const char *,const int)"), scope,
                            prefix, index);
}

int MemoryCheckIndexW(const int scope, const wchar_t* prefix, const int index)
{
    return MemoryCheckIndex(VARROWIN_SITE("int __cdecl MemoryCheckIndexW(const int,const wchar_t *,const int)"),
                            scope, prefix, index);
}

int MemoryCheckNameA(const int scope, const char* prefix, const char* name)
{
    return MemoryCheckName(VARROWIN_SITE("int __cdecl MemoryCheckNameA(const int,const char *,const char *)"), scope,
                           prefix, name);
}

int MemoryCheckNameW(const int scope, const wchar_t* prefix, const wchar_t* name)
{
    return MemoryCheckName(
        VARROWIN_SITE("int __cdecl MemoryCheckNameW(const int,const wchar_t *,const wchar_t *)"), scope, prefix,
        name);
}

int MemoryIndexByNameA(const int scope, const char* prefix, const char* name)
{
    return MemoryIndexByName(VARROWIN_SITE("int __cdecl MemoryIndexByNameA(const int,const char *,const char *)"),
                             scope, prefix, name);
}

int MemoryIndexByNameW(const int scope, const wchar_t* prefix, const wchar_t* name)
{
    return MemoryIndexByName(
        VARROWIN_SITE("int __cdecl MemoryIndexByNameW(const int,const wchar_t *,const wchar_t *)"), scope, prefix,
        name);
}

char* MemoryFullNameByIndexA(const int scope, const char* prefix, const int index)
{
    return NameByIndex(VARROWIN_SITE("char *__cdecl MemoryFullNameByIndexA(const int,const char *,const int)"),
                       scope, prefix, index, NamePart::Full);
}

wchar_t* MemoryFullNameByIndexW(const int scope, const wchar_t* prefix, const int index)
{
    return NameByIndex(
        VARROWIN_SITE("wchar_t *__cdecl MemoryFullNameByIndexW(const int,const wchar_t *,const int)"), scope,
        prefix, index, NamePart::Full);
}

char* MemoryUserNameByIndexA(const int scope, const char* prefix, const int index)
{
    return NameByIndex(VARROWIN_SITE("char *__cdecl MemoryUserNameByIndexA(const int,const char *,const int)"),
                       scope, prefix, index, NamePart::User);
}

wchar_t* MemoryUserNameByIndexW(const int scope, const wchar_t* prefix, const int index)
{
    return NameByIndex(
        VARROWIN_SITE("wchar_t *__cdecl MemoryUserNameByIndexW(const int,const wchar_t *,const int)"), scope,
        prefix, index, NamePart::User);
}

}  // extern "C"
