#pragma once
// The frame that every export of Varrowin.dll runs: wide copies of the string
// arguments, the switch of the scope to the caller's prefix, one registry call,
// at most one operation on the area found (under the scope's RW_ mutex, which
// the lookup hands over), and the three handlers that show a failure in a
// message box and answer with the export's failure value. Nothing thrown ever
// leaves an export: a failure inside a handler is dropped too.
#include <string>

#include "MT.Memory.h"

namespace Varrowin {

// Where an export reports from: its signature text (as MSVC spells the
// prototype) and the line that its place text names.
struct ExportSite {
    const char* signature;
    long line;
};

// The site of the export whose body this is written in.
#define VARROWIN_SITE(signature) (::Varrowin::ExportSite{signature, __LINE__})

// Refuses the export's arguments before it does anything else: the message
// composed under the export's own signature and `line` (its place, or the
// line of a refusal of its own), which the frame then shows inside the
// export's heading like any inner failure.
[[noreturn]] void Refuse(const ExportSite& site, long line, const wchar_t* message);

// The three handlers. Each shows the box of its row and never throws.
void ReportNarrow(const ExportSite& site, const std::string& caught) noexcept;
void ReportWide(const ExportSite& site, const std::wstring& caught) noexcept;
void ReportUnknown(const ExportSite& site) noexcept;

// Runs the body of an export: its result, or failureValue after the box of a
// failure.
template <class Result, class Body>
Result ExportFrame(const ExportSite& site, const Result failureValue, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::string& caught) {
        ReportNarrow(site, caught);
    } catch (const std::wstring& caught) {
        ReportWide(site, caught);
    } catch (...) {
        ReportUnknown(site);
    }
    return failureValue;
}

// A string argument as a wide text cut at its first NUL: A forms convert from
// the ANSI code page. A null pointer reads as an empty text.
std::wstring WideArgument(const char* text);
std::wstring WideArgument(const wchar_t* text);

// Only the low 16 bits of an export's first argument choose the scope.
inline unsigned short ScopeOf(const int scope)
{
    return static_cast<unsigned short>(scope);
}

// The registry of this process; each step takes it afresh.
inline MT::Memory& Registry()
{
    return *MT::Memory::Instance();
}

// Switches the scope to the caller's prefix and makes the export's one
// registry call: ask(registry, scopeNumber). A further string argument is
// converted inside `ask`, while the commutation's General_ is still owned;
// the registry call releases General_ (the holder does when a failure comes
// first).
template <class Char, class Ask>
auto AskRegistry(const int scope, const Char* prefix, Ask&& ask)
{
    const unsigned short scopeNumber = ScopeOf(scope);
    MT::Memory::Commutation commuted(Registry(), scopeNumber, WideArgument(prefix));
    return ask(Registry(), scopeNumber);
}

// A whole export that only asks the registry: AskRegistry inside the frame.
template <class Result, class Char, class Ask>
Result AskInFrame(const ExportSite& site, const Result failureValue, const int scope, const Char* prefix,
                  Ask&& ask) noexcept
{
    return ExportFrame(site, failureValue, [&]() -> Result { return AskRegistry(scope, prefix, ask); });
}

// What an export that works on one area does: the prefix and the scope's
// switch, then its further string argument, then the lookup, which hands the
// scope's RW_ to `access` when it yields an area.
//   lookup(registry, scope, wideName, access) -> Utils::Memory::Mapping*
template <class Char, class Lookup>
Utils::Memory::Mapping* FindArea(const int scope, const Char* prefix, const Char* name,
                                 MT::Memory::AccessLock& access, Lookup&& lookup)
{
    return AskRegistry(scope, prefix, [&](MT::Memory& registry, const unsigned short scopeNumber) {
        return lookup(registry, scopeNumber, WideArgument(name), access);
    });
}

}  // namespace Varrowin

// Expands EXPORT once for each twin: its suffix, its character type and the
// spelling of its string parameters in the signature texts.
#define VARROWIN_TWINS(EXPORT)           \
    EXPORT(A, char, "const char *")      \
    EXPORT(W, wchar_t, "const wchar_t *")

// The twin of an int export that takes scope, prefix and one string of the
// twin's width, and passes them with its site to the template Name. The line
// of its site is the line of its expansion.
#define VARROWIN_INT_BY_TEXT(Name, Argument, Suffix, Char, Str)                                                \
    int Name##Suffix(const int scope, const Char* prefix, const Char* Argument)                               \
    {                                                                                                          \
        return Name(VARROWIN_SITE("int __cdecl " #Name #Suffix "(const int," Str "," Str ")"), scope, prefix,  \
                    Argument);                                                                                 \
    }
