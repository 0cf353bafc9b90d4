/*
 * Builds and throws the two failures that the type templates raise: a type without a code, and a
 * type given where only a string type will do. Neither function returns.
 */
#include "Utils.Type.h"

#include "Utils.CodingStr.h"
#include "Utils.Error.h"

namespace Utils::Type {

void RaiseNoCode(const std::string& signature, const std::wstring& functionName, const char* typeName)
{
    const std::wstring unknownType =
        L"Неопознанный тип данных: \"" + Utils::CodingStr::AnsiToUnicode(typeName) + L"\".";
    // With no function name the place carries only the [f] tag and the text names just the type;
    // otherwise the place gets [f][d] and the text puts the function's name on a line before it.
    if (functionName.empty())
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(signature + "[f]", "Utils.Type"), unknownType, false);
    throw Utils::Error::ExceptionTextW(UTILS_PLACE(signature + "[f][d]", "Utils.Type"),
                                       L"В функции \"" + functionName + L"\"\r\n" + unknownType, false);
}

void RaiseNotString(const std::string& signature, const std::wstring& callerPlace)
{
    // An empty callerPlace is shown as Unknown, so the text always names some place.
    throw Utils::Error::ExceptionTextW(
        UTILS_PLACE(signature + "[f][d]", "Utils.Type"),
        L"Ошибка в\r\n" + (callerPlace.empty() ? std::wstring(L"Unknown") : callerPlace) +
            L"\r\n\r\nПрименён неправильный тип данных.\r\n"
            L"Возможны только типы: CHAR, WCHAR, TCHAR, std::string, std::wstring.",
        false);
}

}  // namespace Utils::Type
