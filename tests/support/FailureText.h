#pragma once
// Exact checks of failure texts. A raising site names the line of its own
// statement, which a test cannot know; these helpers read that line out of
// the caught text and compose what a raise at that line must give, so a test
// compares the whole text: opening, signature, tags, source file and message.
#include <gtest/gtest.h>
#include <windows.h>

#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "Utils.Error.h"

// std::wstring as MSVC spells it inside a signature text.
#define TEST_WSTRING \
    "class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> >"

namespace TestSupport {

// The failure text that the call throws, or nothing (and a test failure)
// when it returns normally.
template <class Call>
std::wstring CaughtFailure(Call&& call)
{
    try {
        call();
    } catch (const std::wstring& failure) {
        return failure;
    }
    ADD_FAILURE() << "no failure text was thrown";
    return {};
}

// What the call throws (as CaughtFailure) and what it writes to std::wcout
// meanwhile; the console is kept quiet and given back afterwards.
template <class Call>
std::pair<std::wstring, std::wstring> CaughtFailureAndConsole(Call&& call)
{
    std::wstringbuf console;
    struct Restore {
        std::wstreambuf* original;
        ~Restore() { std::wcout.rdbuf(original); }
    } restore{std::wcout.rdbuf(&console)};
    std::wstring failure = CaughtFailure(std::forward<Call>(call));
    return {std::move(failure), console.str()};
}

// The text with every line number masked, for texts whose raising lines are
// not fixed.
inline std::wstring WithoutLines(const std::wstring& text)
{
    return std::regex_replace(text, std::wregex(L"Line: \\d+"), L"Line: #");
}

// The line that the failure's first file-and-line piece of sourceName names.
inline std::optional<long> FailureLine(const std::wstring& failure, std::string_view sourceName)
{
    const std::wstring marker =
        L"File: \"" + std::wstring(sourceName.begin(), sourceName.end()) + L"\"\r\nLine: ";
    const auto at = failure.find(marker);
    if (at == std::wstring::npos)
        return std::nullopt;
    return std::wcstol(failure.c_str() + at + marker.size(), nullptr, 10);
}

// What a raise in sourceName at the line the failure names composes. For a
// failure with the last-error part, lastError is the code it must describe.
inline std::wstring ExpectedFailure(const std::wstring& failure, std::string_view signatureAndTags,
                                    std::string_view sourceName, const std::wstring& message,
                                    std::optional<DWORD> lastError = std::nullopt)
{
    const auto line = FailureLine(failure, sourceName);
    if (!line)
        return L"<no file-and-line piece of " + std::wstring(sourceName.begin(), sourceName.end()) + L">";
    if (lastError)
        SetLastError(*lastError);
    return Utils::Error::ExceptionTextW(Utils::Error::PlaceW(signatureAndTags, sourceName, *line), message,
                                        lastError.has_value());
}

}  // namespace TestSupport
