/*
 * Loads Varrowin.dll from the test program's own folder once per process, on the first Get, and
 * throws when it does not load.
 */
#include "VarrowinDll.h"

namespace TestSupport {

std::wstring VarrowinDll::Path()
{
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = 0;
    // A length equal to the buffer size means the path was cut short, so the buffer doubles and
    // the call repeats.
    while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) >= path.size())
        path.resize(path.size() * 2);
    path.resize(length);
    return path.substr(0, path.find_last_of(L'\\') + 1) + L"Varrowin.dll";
}

VarrowinDll& VarrowinDll::Get()
{
    static VarrowinDll dll;
    return dll;
}

VarrowinDll::VarrowinDll() : module_(LoadLibraryW(Path().c_str()))
{
    if (module_ == nullptr)
        throw std::runtime_error("Varrowin.dll did not load");
}

}  // namespace TestSupport
