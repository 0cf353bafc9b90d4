#pragma once
// What the exports' failure boxes share: the inner places and messages that
// the registry and the slot table raise for every export that finds an area,
// and the whole text of an export's box around such an inner failure.
#include <string>

#include "FailureText.h"
#include "Utils.Error.h"

namespace ExportFailures {

inline constexpr const char* CommutationSignature =
    "void __cdecl MT::Memory::CommutationMemory(const unsigned short,const " TEST_WSTRING " &)";
inline constexpr const char* SearchByNameSignature =
    "class Utils::Memory::Mapping *__cdecl MT::Memory::SearchIndexOrName(const unsigned short,const int,const "
    TEST_WSTRING " &)";
inline constexpr const char* SearchByHandleSignature =
    "class Utils::Memory::Mapping *__cdecl MT::Memory::SearchIndexOrHandle(const unsigned short,const int,void *const )";
inline constexpr const char* PointerByIndexSignature =
    "class Utils::Memory::Mapping *__cdecl Utils::Memory::ManagerMaps::PointerClassByIndex(const unsigned long)";

inline const std::wstring ScopeText = L"Неверно выбрана область памяти.";
inline const std::wstring ReservedText =
    L"В качестве префикса области памяти выбрано зарезервированное слово \"<RESIZE>\".\r\nВыберите другой префикс.";
inline const std::wstring IndexText = L"Индекс больше размера массива указателей на классы.";
inline const std::wstring NotSetGlobalText = L"Не установлен параметр для поиска в глобальной области памяти.";

// The whole text of the export's box around an inner failure, composed at the
// lines that the shown text itself names.
inline std::wstring ExpectedExportBox(const std::wstring& shown, const char* exportSignature,
                                      const char* innerSignature, const char* innerSource,
                                      const std::wstring& message)
{
    const std::wstring inner = TestSupport::ExpectedFailure(shown, innerSignature, innerSource, message);
    const auto line = TestSupport::FailureLine(shown, "Varrowin");
    if (!line)
        return L"<no file-and-line piece of Varrowin>";
    return Utils::Error::ExceptionTextW(
        Utils::Error::PlaceW(std::string(exportSignature) + "[f]", "Varrowin", *line), inner, false);
}

}  // namespace ExportFailures
