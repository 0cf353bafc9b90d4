#pragma once
// The bytes of an area of this process seen from outside the library: the
// area's section opened by its kernel name, and a look at the first bytes.
// Used to check exactly what an export left in an area, and whether an
// export made an area at all.
#include <windows.h>

#include <optional>
#include <string>

#include "Utils.Error.h"

namespace TestSupport {

// The kernel name of an area of the global (0) or terminal (1) scope.
inline std::wstring AreaKernelName(unsigned short scope, const std::wstring& prefix, const std::wstring& name)
{
    std::wstring kernelName =
        scope == 0 ? L"Global\\LumeaGlobal." : L"Global\\LumeaTerminal." + std::to_wstring(GetCurrentProcessId()) + L".";
    if (!prefix.empty())
        kernelName += prefix + L".";
    return kernelName + name;
}

inline bool AreaExists(unsigned short scope, const std::wstring& prefix, const std::wstring& name)
{
    const HANDLE section = OpenFileMappingW(FILE_MAP_READ, FALSE, AreaKernelName(scope, prefix, name).c_str());
    if (section == nullptr)
        return false;
    CloseHandle(section);
    return true;
}

// The first `count` bytes of the area, or nothing when it does not exist.
inline std::optional<std::string> AreaBytes(unsigned short scope, const std::wstring& prefix,
                                            const std::wstring& name, size_t count)
{
    const HANDLE section = OpenFileMappingW(FILE_MAP_READ, FALSE, AreaKernelName(scope, prefix, name).c_str());
    if (section == nullptr)
        return std::nullopt;
    std::optional<std::string> bytes;
    if (const auto* view = static_cast<const char*>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, count))) {
        bytes = std::string(view, count);
        UnmapViewOfFile(view);
    }
    CloseHandle(section);
    return bytes;
}

// The raw bytes of a value or of a run of elements.
template <class T>
std::string BytesOf(const T* first, size_t count = 1)
{
    return std::string(reinterpret_cast<const char*>(first), count * sizeof(T));
}

// The text of an export's box: its heading (signature, file "Varrowin", the
// export's line) around the caught text.
inline std::wstring ExportBoxText(const std::string& signature, long line, const std::wstring& caught)
{
    return Utils::Error::ExceptionTextW(Utils::Error::PlaceW(signature + "[f]", "Varrowin", line), caught, false);
}

}  // namespace TestSupport
