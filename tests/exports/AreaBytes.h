#pragma once
// The bytes of an area of this process seen from outside the library: the
// area's section opened by its kernel name, and a look at its bytes.
// Used to check exactly what an export left in an area, and whether an
// export made an area at all; and checks of the boxes an export showed.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "MessageBoxCapture.h"
#include "TempFolder.h"
#include "Utils.Error.h"

namespace TestSupport {

// The kernel name of an area of the global (0), terminal (1) or window (2)
// scope; with no name, the start that the names of the scope and prefix share.
inline std::wstring AreaKernelName(unsigned short scope, const std::wstring& prefix, const std::wstring& name)
{
    static const wchar_t* const scopeNames[] = {L"Global\\LumeaGlobal.", L"Global\\LumeaTerminal.",
                                                L"Global\\LumeaWindow."};
    std::wstring kernelName = scopeNames[scope];
    if (scope != 0)
        kernelName += std::to_wstring(GetCurrentProcessId()) + L".";
    if (!prefix.empty())
        kernelName += prefix + L".";
    return kernelName + name;
}

inline bool AreaExists(unsigned short scope, const std::wstring& prefix, const std::wstring& name)
{
    return SectionExists(AreaKernelName(scope, prefix, name));
}

// count bytes of the area from offset, read through a view of the test's
// own, or nothing when the area does not exist.
inline std::optional<std::string> AreaBytes(unsigned short scope, const std::wstring& prefix,
                                            const std::wstring& name, size_t offset, size_t count)
{
    const HANDLE section = OpenFileMappingW(FILE_MAP_READ, FALSE, AreaKernelName(scope, prefix, name).c_str());
    if (section == nullptr)
        return std::nullopt;
    std::optional<std::string> bytes;
    if (const auto* view = static_cast<const char*>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, offset + count))) {
        bytes = std::string(view + offset, count);
        UnmapViewOfFile(view);
    }
    CloseHandle(section);
    return bytes;
}

// The first count bytes of the area.
inline std::optional<std::string> AreaBytes(unsigned short scope, const std::wstring& prefix,
                                            const std::wstring& name, size_t count)
{
    return AreaBytes(scope, prefix, name, 0, count);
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

// The box that an export shows for a failure raised at a second site of
// source "Varrowin": its own heading around the inner failure text. The inner
// line is read out of the text shown.
inline std::wstring ExportBoxText(const std::string& signature, const long line, const std::string& innerSignature,
                                  const std::wstring& message, const std::wstring& shown)
{
    const std::wstring marker = L"File: \"Varrowin\"\r\nLine: ";
    const size_t first = shown.find(marker);
    const size_t second = first == std::wstring::npos ? first : shown.find(marker, first + 1);
    if (second == std::wstring::npos)
        return L"<no inner file-and-line piece>";
    const long innerLine = std::wcstol(shown.c_str() + second + marker.size(), nullptr, 10);
    return ExportBoxText(signature, line, ExportBoxText(innerSignature, innerLine, message));
}

// The refusal of an access at or past the end of the area's kernel object.
inline const std::wstring OffsetPastTheEndText = L"Смещение больше или равно размеру файлового отображения.";

// There are count boxes, and each holds the piece of text. (Fatal when the
// count is off: wrap the call in ASSERT_NO_FATAL_FAILURE to stop there.)
inline void ExpectBoxesHolding(const std::vector<MessageBoxCall>& calls, size_t count, const std::wstring& piece)
{
    ASSERT_EQ(calls.size(), count);
    for (const auto& call : calls)
        EXPECT_NE(call.text.find(piece), std::wstring::npos) << call.text;
}

}  // namespace TestSupport
