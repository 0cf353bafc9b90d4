/*
 * Backs the failure handling that ExportFrame runs and the conversion of string arguments. Each
 * handler builds a place text from the export's signature tagged "[f]", the source name and a
 * line, wraps the caught text in it, and shows the result in a timed message box captioned with
 * the module name. Any exception raised while composing or showing that box is swallowed, so
 * nothing leaves an export. Refuse instead throws a wide exception text, which ExportFrame catches
 * and hands to ReportWide.
 */
#include "Varrowin.Frame.h"

#include "Utils.CodingStr.h"
#include "Utils.Error.h"
#include "Utils.Module.h"
#include "Utils.Strings.h"

namespace Varrowin {
namespace {

constexpr char kSourceName[] = "Varrowin";

// An export reports as a function: its signature with the tag "[f]".
std::string Tagged(const ExportSite& site)
{
    return std::string(site.signature) + "[f]";
}

std::wstring WidePlace(const ExportSite& site)
{
    return Utils::Error::PlaceW(Tagged(site), kSourceName, site.line);
}

}  // namespace

void Refuse(const ExportSite& site, const long line, const wchar_t* message)
{
    // The place uses the given line rather than site.line, so a refusal can name its own line.
    throw Utils::Error::ExceptionTextW(Utils::Error::PlaceW(Tagged(site), kSourceName, line), message, false);
}

void ReportNarrow(const ExportSite& site, const std::string& caught) noexcept
{
    try {
        const std::string text =
            Utils::Error::ExceptionTextA(Utils::Error::PlaceA(Tagged(site), kSourceName, site.line), caught);
        // The narrow box needs an ANSI caption, so the wide module name is converted here.
        const std::string caption = Utils::CodingStr::UnicodeToAnsiZ(g_ModuleName);
        Utils::MessageBoxTimeoutA(text.c_str(), caption.c_str());
    } catch (...) {
        // Nothing may leave an export; a box that cannot be shown is dropped.
    }
}

void ReportWide(const ExportSite& site, const std::wstring& caught) noexcept
{
    try {
        const std::wstring text = Utils::Error::ExceptionTextW(WidePlace(site), caught, false);
        const std::wstring caption = Utils::String::CutAtNullW(g_ModuleName);
        Utils::MessageBoxTimeoutW(text.c_str(), caption.c_str(), Utils::MessageBoxStyleError, 0);
    } catch (...) {
    }
}

void ReportUnknown(const ExportSite& site) noexcept
{
    try {
        const std::wstring text = Utils::Error::ExceptionTextW(WidePlace(site), L"Unknown exception!", true);
        Utils::MessageBoxTimeoutW(text.c_str(), g_ModuleName.c_str(), Utils::MessageBoxStyleInfo, 0);
    } catch (...) {
    }
}

std::wstring WideArgument(const char* text)
{
    return text == nullptr ? std::wstring() : Utils::CodingStr::AnsiToUnicodeZ(text);
}

std::wstring WideArgument(const wchar_t* text)
{
    return text == nullptr ? std::wstring() : Utils::String::CutAtNullW(text);
}

}  // namespace Varrowin
