// The query and name exports of Varrowin.dll: how many slots of a scope's table
// hold an area and how many are free, whether a slot is free, whether a name
// is in use and in which slot, and the full or user name that a slot holds.
// None of them creates, changes or closes an area. Each family is one template
// over the character type; the A and W twins only pass their site.
#include <windows.h>

#include "Utils.CodingStr.h"
#include "Utils.Strings.h"
#include "MT.SyncText.h"
#include "Varrowin.Frame.h"

using Varrowin::AskInFrame;
using Varrowin::ExportFrame;
using Varrowin::ExportSite;
using Varrowin::WideArgument;
using Utils::Memory::Mapping;

namespace {

template <class Char>
int MemoryActive(const ExportSite& site, const int scope, const Char* prefix)
{
    return AskInFrame(site, -1, scope, prefix, [](MT::Memory& registry, const unsigned short scopeNumber) {
        return registry.SynchronMemoryActive(scopeNumber);
    });
}

template <class Char>
int MemoryFreeClasses(const ExportSite& site, const int scope, const Char* prefix)
{
    return AskInFrame(site, -1, scope, prefix, [](MT::Memory& registry, const unsigned short scopeNumber) {
        return registry.SynchronMemoryFree(scopeNumber);
    });
}

// 1 when the slot is FREE (the opposite sense of MemoryCheckName).
template <class Char>
int MemoryCheckIndex(const ExportSite& site, const int scope, const Char* prefix, const int index)
{
    return AskInFrame(site, 0, scope, prefix, [&](MT::Memory& registry, const unsigned short scopeNumber) {
        return registry.SynchronCheckIndex(scopeNumber, index) ? 1 : 0;
    });
}

// 1 when an area of the name EXISTS.
template <class Char>
int MemoryCheckName(const ExportSite& site, const int scope, const Char* prefix, const Char* name)
{
    return AskInFrame(site, 0, scope, prefix, [&](MT::Memory& registry, const unsigned short scopeNumber) {
        return registry.SynchronCheckName(scopeNumber, WideArgument(name)) ? 1 : 0;
    });
}

// The lowest slot of the name, or -1 (also the failure value).
template <class Char>
int MemoryIndexByName(const ExportSite& site, const int scope, const Char* prefix, const Char* name)
{
    return AskInFrame(site, -1, scope, prefix, [&](MT::Memory& registry, const unsigned short scopeNumber) {
        return registry.SynchronIndexByName(scopeNumber, WideArgument(name));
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

// Each twin passes its site and arguments on; the line of its site is the
// line of its expansion. The counts take scope and prefix alone.
#define VARROWIN_INT_BY_SCOPE(Name, Suffix, Char, Str)                                                         \
    int Name##Suffix(const int scope, const Char* prefix)                                                     \
    {                                                                                                          \
        return Name(VARROWIN_SITE("int __cdecl " #Name #Suffix "(const int," Str ")"), scope, prefix);         \
    }
#define VARROWIN_ACTIVE(Suffix, Char, Str) VARROWIN_INT_BY_SCOPE(MemoryActive, Suffix, Char, Str)
#define VARROWIN_FREE_CLASSES(Suffix, Char, Str) VARROWIN_INT_BY_SCOPE(MemoryFreeClasses, Suffix, Char, Str)
VARROWIN_TWINS(VARROWIN_ACTIVE)
VARROWIN_TWINS(VARROWIN_FREE_CLASSES)

#define VARROWIN_CHECK_INDEX(Suffix, Char, Str)                                                                \
    int MemoryCheckIndex##Suffix(const int scope, const Char* prefix, const int index)                        \
    {                                                                                                          \
        return MemoryCheckIndex(                                                                               \
            VARROWIN_SITE("int __cdecl MemoryCheckIndex" #Suffix "(const int," Str ",const int)"), scope,      \
            prefix, index);                                                                                    \
    }
VARROWIN_TWINS(VARROWIN_CHECK_INDEX)

#define VARROWIN_CHECK_NAME(Suffix, Char, Str) VARROWIN_INT_BY_TEXT(MemoryCheckName, name, Suffix, Char, Str)
#define VARROWIN_INDEX_BY_NAME(Suffix, Char, Str) VARROWIN_INT_BY_TEXT(MemoryIndexByName, name, Suffix, Char, Str)
VARROWIN_TWINS(VARROWIN_CHECK_NAME)
VARROWIN_TWINS(VARROWIN_INDEX_BY_NAME)

// The result is a text of the twin's own width: "char *" or "wchar_t *".
#define VARROWIN_NAME_BY_INDEX(Name, Part, Suffix, Char, Str)                                                  \
    Char* Name##Suffix(const int scope, const Char* prefix, const int index)                                  \
    {                                                                                                          \
        return NameByIndex(VARROWIN_SITE(#Char " *__cdecl " #Name #Suffix "(const int," Str ",const int)"),   \
                           scope, prefix, index, NamePart::Part);                                              \
    }
#define VARROWIN_FULL_NAME_BY_INDEX(Suffix, Char, Str) \
    VARROWIN_NAME_BY_INDEX(MemoryFullNameByIndex, Full, Suffix, Char, Str)
#define VARROWIN_USER_NAME_BY_INDEX(Suffix, Char, Str) \
    VARROWIN_NAME_BY_INDEX(MemoryUserNameByIndex, User, Suffix, Char, Str)
VARROWIN_TWINS(VARROWIN_FULL_NAME_BY_INDEX)
VARROWIN_TWINS(VARROWIN_USER_NAME_BY_INDEX)

}  // extern "C"
