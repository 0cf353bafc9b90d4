#pragma once
// What the tests of areas share: a TEMP folder of the test's own (areas keep
// their temporary files there), area names unique to the test and process,
// and readers of an area's raw bytes.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "FailureText.h"
#include "TempFolder.h"
#include "TestName.h"
#include "Utils.Memory.h"

namespace MemoryTests {

constexpr const char* Source = "Utils.Memory";

// The places where a view of an area is refused, and the refusal of an
// offset at or past the area's end.
constexpr const char* ViewOfFileSignature =
    "void *__cdecl Utils::Memory::Mapping::ViewOfFile(const unsigned __int64,unsigned __int64)";
constexpr const char* GeneralSetSignature =
    "bool __cdecl Utils::Memory::Mapping::GeneralSet(const unsigned __int64,const __int64,const unsigned __int64)";

inline std::wstring OffsetTooLarge(const std::wstring& name, unsigned __int64 offset, unsigned __int64 size)
{
    return L"\nВ файловом отображении \"" + name +
           L"\"\nустановлено слишком большое смещение файлового указателя."
           L"\nСмещение больше или равно размеру файлового отображения."
           L"\nСмещение файлового указателя в байтах: " +
           std::to_wstring(offset) + L"\nРазмер файлового отображения: " + std::to_wstring(size);
}

using Bytes = std::vector<unsigned char>;

class AreaTest : public testing::Test {
protected:
    AreaTest() { SetEnvironmentVariableW(L"TEMP", folder.Path().c_str()); }

    // A kernel name unique to this test and process, in the global namespace
    // as the registry's names are.
    std::wstring AreaName(const std::wstring& suffix = L"") const
    {
        return L"Global\\UtilsMemoryTest." + TestSupport::TestTag() + L"." + std::to_wstring(GetCurrentProcessId()) +
               suffix;
    }

    // count bytes of the area from offset, read through a view of their own.
    static Bytes Peek(Utils::Memory::Mapping& area, unsigned __int64 offset, size_t count)
    {
        Bytes bytes(count);
        const HANDLE section = area.Handles.back();
        const unsigned __int64 start = offset - offset % 65536;
        void* const view = MapViewOfFile(section, FILE_MAP_READ, static_cast<DWORD>(start >> 32),
                                         static_cast<DWORD>(start), static_cast<SIZE_T>(offset - start + count));
        if (view == nullptr) {
            ADD_FAILURE() << "the area's bytes cannot be viewed";
            return bytes;
        }
        memcpy(bytes.data(), static_cast<const char*>(view) + (offset - start), count);
        UnmapViewOfFile(view);
        return bytes;
    }

    TestSupport::TempFolder folder;
};

}  // namespace MemoryTests
