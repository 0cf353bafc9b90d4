#include "Utils.Checking.h"

#include <sstream>

#include "Utils.Error.h"

namespace Utils::Checking {
namespace {

// The opening of every refusal: the counting function's own failure text,
// followed by the place of the caller that asked.
std::wstring Head(const char* signature, long line)
{
    return Utils::Error::ExceptionTextW(
               Utils::Error::PlaceW(std::string(signature) + "[f][d]", "Utils.Checking", line), L"\r\n", false) +
           L"В методе\r\n";
}

// A range report is shown on the console as well, because it usually means a
// caller computed a position wrongly and the text helps to find which one.
[[noreturn]] void ReportAndThrow(const std::wstringstream& report)
{
    std::wstring text = report.str();
    Utils::Error::WriteToConsole(text);
    throw text;
}

}  // namespace

void RaiseMissingCount(const char* signature, const std::wstring& callerPlace)
{
    throw Head(signature, __LINE__) + callerPlace + L"\r\n\r\nОтсутствует количество элементов.";
}

void RaiseRange(const char* signature, const std::wstring& callerPlace, unsigned long long total,
                const std::wstring& start, const std::wstring& count)
{
    std::wstringstream report;
    report << L'\n' << Head(signature, __LINE__) << callerPlace;
    if (total == 0)
        report << L"Количество всех элементов равно нулю." << L'\n';
    report << L"Номер стартового элемента больше или равен количеству всех элементов." << L'\n'
           << L"\n\n"
           << L"Количество всех элементов: " << total << L'\n'
           << L"Стартовый элемент: " << start << L'\n'
           << L"Количество элементов: " << count << L'\n';
    ReportAndThrow(report);
}

void RaiseReverseRange(const char* signature, const std::wstring& callerPlace, unsigned long long total,
                       const std::wstring& start, const std::wstring& count)
{
    std::wstringstream report;
    report << L'\n' << Head(signature, __LINE__) << callerPlace << L"\n\n"
           << L"Количество всех элементов равно нулю." << L"\n\n"
           << L"Количество всех элементов: " << total << L'\n'
           << L"Стартовый элемент: " << start << L'\n'
           << L"Количество элементов: " << count << L'\n';
    ReportAndThrow(report);
}

}  // namespace Utils::Checking
