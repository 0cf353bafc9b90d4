#include <gtest/gtest.h>
#include <windows.h>

#include <string_view>

#include "ChildProcess.h"
#include "FailureText.h"
#include "Utils.Hash.h"
#include "Utils.Module.h"

namespace {

std::wstring ProgramPath()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// The real library, built next to the test program.
std::wstring LibraryPath()
{
    const std::wstring program = ProgramPath();
    return program.substr(0, program.rfind(L'\\') + 1) + L"Varrowin.dll";
}

std::wstring Lower(std::wstring text)
{
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// Whether a std::wstring holding exactly text lies in the module's writable
// data: how a test sees the module name that the library recorded at attach.
bool ModuleHoldsString(HMODULE module, const std::wstring& text)
{
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* headers =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(headers);
    for (WORD i = 0; i < headers->FileHeader.NumberOfSections; ++i, ++section) {
        if (!(section->Characteristics & IMAGE_SCN_MEM_WRITE))
            continue;
        const auto* start = base + section->VirtualAddress;
        for (size_t offset = 0; offset + sizeof(std::wstring) <= section->Misc.VirtualSize; offset += 8) {
            const auto* candidate = reinterpret_cast<const std::wstring*>(start + offset);
            const auto* words = reinterpret_cast<const size_t*>(candidate);
            if (words[1] != text.size())
                continue;
            MEMORY_BASIC_INFORMATION memory{};
            const auto* characters = reinterpret_cast<const wchar_t*>(words[0]);
            if (VirtualQuery(characters, &memory, sizeof memory) == 0 || memory.State != MEM_COMMIT ||
                !(memory.Protect & (PAGE_READWRITE | PAGE_READONLY)))
                continue;
            if (std::wstring_view(characters, text.size()) == text && characters[text.size()] == L'\0')
                return true;
        }
    }
    return false;
}

// A folder of its own under the temp folder, removed with its files when the
// test ends. Paths are in long form, so they may exceed MAX_PATH.
class TempFolder {
public:
    explicit TempFolder(const std::wstring& testName)
    {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        root_ = L"\\\\?\\" + std::wstring(temp) + L"VarrowinModule_" + testName + L"_" +
                std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(root_.c_str(), nullptr);
        folders_.push_back(root_);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    ~TempFolder()
    {
        for (const auto& file : files_)
            DeleteFileW(file.c_str());
        for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder)
            RemoveDirectoryW(folder->c_str());
    }

    // Makes nested folders under the root until the path is at least minLength long.
    std::wstring Deep(size_t minLength)
    {
        std::wstring path = root_;
        while (path.size() < minLength) {
            path += L"\\" + std::wstring(60, static_cast<wchar_t>(L'a' + folders_.size() % 26));
            EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << GetLastError();
            folders_.push_back(path);
        }
        return path;
    }

    // Copies the library into folder under the given file name.
    std::wstring CopyLibrary(const std::wstring& folder, const std::wstring& name)
    {
        const std::wstring copy = folder + L"\\" + name;
        EXPECT_TRUE(CopyFileW(LibraryPath().c_str(), copy.c_str(), FALSE)) << GetLastError();
        files_.push_back(copy);
        return copy;
    }

    const std::wstring& Root() const { return root_; }

private:
    std::wstring root_;
    std::vector<std::wstring> folders_;
    std::vector<std::wstring> files_;
};

// The path as the loader reports it: without the long-form prefix.
std::wstring Plain(const std::wstring& path)
{
    return path.rfind(L"\\\\?\\", 0) == 0 ? path.substr(4) : path;
}

TEST(Module, LoadedLibraryPinsItselfAndSurvivesFreeLibrary)
{
    const std::wstring path = LibraryPath();
    ASSERT_EQ(GetModuleHandleW(path.c_str()), nullptr);
    const HMODULE library = LoadLibraryW(path.c_str());
    ASSERT_NE(library, nullptr) << GetLastError();
    EXPECT_EQ(Lower(Utils::Module::FullPath(library)), Lower(path));
    EXPECT_TRUE(ModuleHoldsString(library, L"Varrowin.dll"));

    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_EQ(GetModuleHandleW(path.c_str()), library);
}

// With ".exe" in its file name the library records ".dll" in its place and
// takes no reference: freeing it unloads it.
TEST(Module, LibraryWithExeInItsNameIsNotPinned)
{
    TempFolder folder(L"ExeName");
    const std::wstring copy = folder.CopyLibrary(folder.Root(), L"Varrowin.exe.dll");
    const HMODULE library = LoadLibraryW(copy.c_str());
    ASSERT_NE(library, nullptr) << GetLastError();
    EXPECT_TRUE(ModuleHoldsString(library, L"Varrowin.dll.dll"));
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_EQ(GetModuleHandleW(copy.c_str()), nullptr);
}

// Loads the copy at the path given, checks that it pins itself, and stays
// loaded (its file cannot be removed until this process has ended).
TEST_CHILD(LoadLibraryAtLongPath)
{
    const std::wstring& path = arguments.at(0);
    const HMODULE library = LoadLibraryW(path.c_str());
    if (library == nullptr)
        return 10;
    if (Lower(Utils::Module::FullPath(library)) != Lower(Plain(path)))
        return 11;
    FreeLibrary(library);
    return GetModuleHandleW(path.c_str()) == library ? 0 : 12;
}

TEST(Module, LibraryUnderAPathLongerThanMaxPathIsNamedWholeAndPinned)
{
    TempFolder folder(L"LongPath");
    const std::wstring copy = folder.CopyLibrary(folder.Deep(2 * MAX_PATH), L"Varrowin.dll");
    ASSERT_GT(Plain(copy).size(), 2u * MAX_PATH);
    EXPECT_EQ(TestSupport::RunChild(L"LoadLibraryAtLongPath", {copy}), 0);
}

TEST(Module, InitInAProgramShowsItsNameAsDll)
{
    const std::wstring saved = g_ModuleName;
    Utils::Module::Init();
    EXPECT_EQ(g_ModuleName, L"FoundationTests.dll");
    EXPECT_EQ(Utils::Module::NameFile(), L"FoundationTests.exe");
    g_ModuleName = saved;
}

TEST(Module, FailuresCarryTheLastError)
{
    const std::wstring increment = TestSupport::CaughtFailure([] { Utils::Module::Increment(L"NoSuchModule.dll"); });
    EXPECT_EQ(increment, TestSupport::ExpectedFailure(
                             increment,
                             "struct HINSTANCE__ *__cdecl Utils::Module::Increment(const class std::basic_string<"
                             "wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > &)[f]",
                             "Utils.Module", L"Не загружен модуль \"NoSuchModule.dll\".", ERROR_MOD_NOT_FOUND));

    const std::wstring fullPath =
        TestSupport::CaughtFailure([] { Utils::Module::FullPath(reinterpret_cast<HINSTANCE>(0x1000)); });
    EXPECT_EQ(fullPath, TestSupport::ExpectedFailure(
                            fullPath,
                            "class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<"
                            "wchar_t> > __cdecl Utils::Module::FullPath(struct HINSTANCE__ *const )[f]",
                            "Utils.Module", L"Путь к исполняемому файлу модуля не получен.", ERROR_MOD_NOT_FOUND));
}

TEST(Module, IncrementByAddressTakesTheModuleThatHoldsIt)
{
    TempFolder folder(L"ByAddress");
    const std::wstring copy = folder.CopyLibrary(folder.Root(), L"Varrowin.exe.dll");
    const HMODULE library = LoadLibraryW(copy.c_str());
    ASSERT_NE(library, nullptr) << GetLastError();

    // The name only names the module in a failure text; the address decides.
    EXPECT_EQ(Utils::Module::Increment(L"cut name", reinterpret_cast<const char*>(library) + 0x1000), library);
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_EQ(GetModuleHandleW(copy.c_str()), library);
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_EQ(GetModuleHandleW(copy.c_str()), nullptr);
}

// After the detach step has deleted the smart-pointer lock, the static
// holders destroyed at exit still release their objects under a new lock.
TEST_CHILD(ExitAfterDetach)
{
    const auto crc = Utils::Hash::CRC32Q::Instance();
    Utils::Module::Detach();
    return crc->Evaluate(std::wstring(L"abc")) == 0x04C5A6CD ? 7 : 1;
}

TEST(Module, HoldersAreReleasedAfterTheDetachStep)
{
    EXPECT_EQ(TestSupport::RunChild(L"ExitAfterDetach"), 7);
}

}  // namespace
