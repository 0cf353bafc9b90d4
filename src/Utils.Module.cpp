#include "Utils.Module.h"

#include "Utils.Error.h"
#include "Utils.Smart.h"
#include "Utils.StringBuffer.h"
#include "Utils.Strings.h"

// The image base of the module this code is linked into (provided by the linker).
extern "C" IMAGE_DOS_HEADER __ImageBase;

std::wstring g_ModuleName UTILS_STATIC_ORDER(ModuleName);

namespace Utils::Module {
namespace {

// The first buffer; a longer path makes it grow.
constexpr unsigned long kFirstPathBuffer = 260;
// No path of the system is longer (long-form paths included).
constexpr unsigned long kLongestPathBuffer = 0x10000;

}  // namespace

HINSTANCE Self() noexcept
{
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

void Init()
{
    g_ModuleName = NameFile();
    if (g_ModuleName.find(L".exe") != std::wstring::npos) {
        g_ModuleName = Utils::String::ReplaceW(g_ModuleName, L".exe", L".dll");
        return;
    }
    // Pinned through its own image, which no cut or ambiguous name can miss.
    Increment(g_ModuleName, Self());
}

std::wstring FullPath(HINSTANCE const module)
{
    Utils::_STRINGBUF<wchar_t> buffer(kFirstPathBuffer);
    for (;;) {
        const auto size = static_cast<DWORD>(buffer.Size());
        SetLastError(0);
        const DWORD length = GetModuleFileNameW(module, buffer.Pointer<wchar_t>(0), size);
        if (length == 0)
            throw Utils::Error::ExceptionTextW(
                UTILS_PLACE("class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,"
                            "class std::allocator<wchar_t> > __cdecl Utils::Module::FullPath(struct HINSTANCE__ *const )"
                            "[f]",
                            "Utils.Module"),
                L"Путь к исполняемому файлу модуля не получен.", true);
        // A path that filled the whole buffer may have been cut: ask again with more room.
        if (length < size || size >= kLongestPathBuffer)
            break;
        buffer.Resize(size * 2ULL);
        buffer.Clear();
    }
    return buffer.CopyTrimRight();
}

std::wstring NameFile()
{
    return Utils::String::Path::NameFileW(FullPath(Self()));
}

HINSTANCE Increment(const std::wstring& name, const void* addressInside)
{
    HMODULE module = nullptr;
    SetLastError(0);
    const BOOL taken =
        addressInside ? GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                           static_cast<LPCWSTR>(addressInside), &module)
                      : GetModuleHandleExW(0, name.empty() ? nullptr : name.c_str(), &module);
    if (!taken || module == nullptr)
        throw Utils::Error::ExceptionTextW(
            UTILS_PLACE("struct HINSTANCE__ *__cdecl Utils::Module::Increment(const class std::basic_string<wchar_t,"
                        "struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &)"
                        "[f]",
                        "Utils.Module"),
            L"Не загружен модуль \"" + name + L"\".", true);
    return module;
}

void Detach()
{
    Utils::Smart::DeleteGlobalLock();
}

}  // namespace Utils::Module

// The library's entry function. A failure cannot leave it: when the name or
// the extra reference cannot be had the library still loads, with an empty
// caption or without the pin, since both only matter later and neither keeps
// the exports from working.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        try {
            Utils::Module::Init();
        } catch (...) {
        }
        break;
    case DLL_PROCESS_DETACH:
        Utils::Module::Detach();
        break;
    default:
        break;
    }
    return TRUE;
}
