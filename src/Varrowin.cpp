// The lifecycle, management and projection exports of Varrowin.dll. Each
// export is one ExportFrame: what differs between exports is only its site,
// its registry call, its operation on the area and its failure value; the A
// and W twins share one template and differ in their string type and site.
#include <windows.h>

#include "Varrowin.Frame.h"

using Varrowin::ExportFrame;
using Varrowin::FindArea;
using Varrowin::ScopeOf;
using Utils::Memory::Mapping;

namespace {

// Fills `count` elements of the width that `value` needs from `offset` on.
template <class Char>
int MemorySet(const Varrowin::ExportSite& site, const int scope, const Char* prefix, const int index,
              const Char* name, const int offset, const int value, const int count)
{
    return ExportFrame(site, 0, [&] {
        MT::Memory::AccessLock access;
        const auto lookup = [&](MT::Memory& registry, unsigned short scopeNumber, const std::wstring& wideName,
                                MT::Memory::AccessLock& held) {
            // The size asked wraps at 2^32, as every size of an export does.
            const unsigned long size = static_cast<unsigned long>(offset) + static_cast<unsigned long>(count);
            return registry.InitIndexOrName(scopeNumber, index, wideName, size, held);
        };
        Mapping* area = FindArea(scope, prefix, name, access, lookup);
        if (area == nullptr)
            return 0;
        // The value arrives as its 32 bits, zero-extended: -1 fills 8-byte elements.
        area->Set<unsigned long>(static_cast<unsigned long>(offset),
                                 static_cast<unsigned __int64>(static_cast<unsigned long>(value)),
                                 static_cast<unsigned long>(count));
        return 1;
    });
}

}  // namespace

extern "C" {

void MemoryInit(const int globalCount, const int terminalCount, const int windowCount)
{
    ExportFrame(VARROWIN_SITE("void __cdecl MemoryInit(const int,const int,const int)"), 0, [&] {
        Varrowin::Registry().InitMemory(static_cast<unsigned long>(globalCount),
                                        static_cast<unsigned long>(terminalCount),
                                        static_cast<unsigned long>(windowCount));
        return 0;
    });
}

int MemorySetA(const int scope, const char* prefix, const int index, const char* name,
                  const int offset, const int value, const int count)
{
    return MemorySet(
        VARROWIN_SITE("int __cdecl MemorySetA(const int,const char *,const int,const char *,const int,const int,const int)"),
        scope, prefix, index, name, offset, value, count);
}

int MemorySetW(const int scope, const wchar_t* prefix, const int index, const wchar_t* name,
                  const int offset, const int value, const int count)
{
    return MemorySet(
        VARROWIN_SITE("int __cdecl MemorySetW(const int,const wchar_t *,const int,const wchar_t *,const int,const int,const int)"),
        scope, prefix, index, name, offset, value, count);
}

}  // extern "C"
