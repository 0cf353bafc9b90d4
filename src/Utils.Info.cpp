#include "Utils.Info.h"

#include <windows.h>

#include <string_view>

#include "Utils.Error.h"
#include "Utils.StringBuffer.h"

namespace Utils::EnvironVariable {

namespace {

constexpr std::string_view GetSignatureAndTags =
    "class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > __cdecl "
    "Utils::EnvironVariable::Get(const class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class "
    "std::allocator<wchar_t> > &)"
    "[f]";

}  // namespace

std::wstring Get(const std::wstring& name)
{
    _STRINGBUF<wchar_t> buffer(1);
    SetLastError(0);
    // With a buffer too small for the value the system answers the size it
    // needs, its terminating zero included.
    DWORD needed = GetEnvironmentVariableW(name.c_str(), buffer.Pointer<wchar_t>(0), 1);
    if (needed == 0)
        throw Error::ExceptionTextW(UTILS_PLACE(GetSignatureAndTags, "Utils.Info"),
                                    L"Не получено количество символов для переменной окружения \"" + name +
                                        L"\".\nВозможно, переменная с таким именем отсутствует.",
                                    true);
    // Another thread may lengthen the value between two calls; then the
    // system fills nothing and answers the new size, so ask again with that.
    for (;;) {
        buffer.Resize(needed);
        buffer.Clear();
        const DWORD answer = GetEnvironmentVariableW(name.c_str(), buffer.Pointer<wchar_t>(0), needed);
        if (answer == 0)
            throw Error::ExceptionTextW(UTILS_PLACE(GetSignatureAndTags, "Utils.Info"),
                                        L"Не получено значение переменной окружения \"" + name + L"\".", true);
        if (answer < needed)
            return buffer.CopyTrimRight();
        needed = answer;
    }
}

std::wstring GetTemp()
{
    return Get(L"TEMP");
}

}  // namespace Utils::EnvironVariable
