#pragma once
// The real Varrowin.dll, loaded the way a host loads it: LoadLibraryW on the
// file next to the test program, every export found by name with
// GetProcAddress. The library pins itself, so it stays for the whole process.
#include <windows.h>

#include <stdexcept>
#include <string>

namespace TestSupport {

class VarrowinDll {
public:
    // The process-wide instance, loaded on first use.
    static VarrowinDll& Get();

    // The export of that name as a typed function pointer; throws when missing.
    template <class Function>
    Function* Export(const char* name) const
    {
        const FARPROC address = GetProcAddress(module_, name);
        if (address == nullptr)
            throw std::runtime_error(std::string("missing export ") + name);
        return reinterpret_cast<Function*>(reinterpret_cast<void*>(address));
    }

    HMODULE Module() const { return module_; }

    // Full path of Varrowin.dll next to this program.
    static std::wstring Path();

private:
    VarrowinDll();
    HMODULE module_ = nullptr;
};

// An export whose name is put together at run time, e.g. from a type word:
// Export<int(int, const char*)>("MemoryRead" + word + "A").
template <class Function>
Function* Export(const std::string& name)
{
    return VarrowinDll::Get().Export<Function>(name.c_str());
}

}  // namespace TestSupport

// Calls an export by name: VARROWIN(MemorySetW, int(int, const wchar_t*, ...))(args...)
#define VARROWIN(name, type) (::TestSupport::VarrowinDll::Get().Export<type>(#name))
