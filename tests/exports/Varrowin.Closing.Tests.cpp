// The closing exports of the real Varrowin.dll: every area whose full name
// contains a piece, one area by name, one section handle, and every area on a
// caller's file; what each leaves of the kernel section, the slot and the
// temporary file.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "Varrowin.Queries.Fixture.h"

namespace ExportTests {
namespace {

// ---------------------------------------------------------------- failures

const char* const CloseAllSignatureW = "int __cdecl MemoryCloseAllW(const int,const wchar_t *,const wchar_t *)";
const char* const CloseNameSignatureW = "int __cdecl MemoryCloseNameW(const int,const wchar_t *,const wchar_t *)";
const char* const CloseHandleSignatureW = "int __cdecl MemoryCloseHandleW(const int,const wchar_t *,void *const )";
const char* const CloseFileSignatureW = "int __cdecl MemoryCloseHandleFileW(const int,const wchar_t *,void *const )";

auto CloseAllWith(int scope, const wchar_t* closePrefix, const wchar_t* fixedPrefix = nullptr)
{
    return [=](const std::wstring& prefix) -> std::intptr_t {
        return VARROWIN(MemoryCloseAllW, ByNameW)(scope, fixedPrefix ? fixedPrefix : prefix.c_str(), closePrefix);
    };
}
auto CloseNameWith(int scope, const wchar_t* name, const wchar_t* fixedPrefix = nullptr)
{
    return [=](const std::wstring& prefix) -> std::intptr_t {
        return VARROWIN(MemoryCloseNameW, ByNameW)(scope, fixedPrefix ? fixedPrefix : prefix.c_str(), name);
    };
}
auto CloseHandleWith(int scope, void* handle, const wchar_t* fixedPrefix = nullptr)
{
    return [=](const std::wstring& prefix) -> std::intptr_t {
        return VARROWIN(MemoryCloseHandleW, ByHandleW)(scope, fixedPrefix ? fixedPrefix : prefix.c_str(), handle);
    };
}
auto CloseFileWith(int scope, void* file, const wchar_t* fixedPrefix = nullptr)
{
    return [=](const std::wstring& prefix) -> std::intptr_t {
        return VARROWIN(MemoryCloseHandleFileW, ByHandleW)(scope, fixedPrefix ? fixedPrefix : prefix.c_str(), file);
    };
}

// A value no section handle of this process has.
void* const StrangerHandle = reinterpret_cast<void*>(static_cast<std::intptr_t>(0x7FFC));

const FailingCall CloseFailures[] = {
    {"CloseAllScope3", CloseAllWith(3, L""), 0, Global, CloseAllSignatureW, CommutationSignature, "MT.Memory",
     ScopeText},
    {"CloseAllReserved", CloseAllWith(Global, L"", ReservedPrefix), 0, Global, CloseAllSignatureW,
     CommutationSignature, "MT.Memory", ReservedText},
    {"CloseNameScope3", CloseNameWith(3, L"A"), 0, Global, CloseNameSignatureW, CommutationSignature, "MT.Memory",
     ScopeText},
    {"CloseNameReserved", CloseNameWith(Terminal, L"A", ReservedPrefix), 0, Terminal, CloseNameSignatureW,
     CommutationSignature, "MT.Memory", ReservedText},
    {"CloseHandleScope3", CloseHandleWith(3, StrangerHandle), 0, Global, CloseHandleSignatureW,
     CommutationSignature, "MT.Memory", ScopeText},
    {"CloseHandleReserved", CloseHandleWith(Global, StrangerHandle, ReservedPrefix), 0, Global,
     CloseHandleSignatureW, CommutationSignature, "MT.Memory", ReservedText},
    {"CloseFileScope3", CloseFileWith(3, nullptr), 0, Global, CloseFileSignatureW, CommutationSignature,
     "MT.Memory", ScopeText},
    {"CloseFileReserved", CloseFileWith(Window, nullptr, ReservedPrefix), 0, Window, CloseFileSignatureW,
     CommutationSignature, "MT.Memory", ReservedText},
    // No key to search by: an empty name, a null handle.
    {"CloseNameEmpty", CloseNameWith(Global, L""), 0, Global, CloseNameSignatureW, SearchByNameSignature,
     "MT.Memory", NotSetGlobalText},
    {"CloseNameNullPointer", CloseNameWith(Global, nullptr), 0, Global, CloseNameSignatureW, SearchByNameSignature,
     "MT.Memory", NotSetGlobalText},
    {"CloseHandleNull", CloseHandleWith(Global, nullptr), 0, Global, CloseHandleSignatureW,
     SearchByHandleSignature, "MT.Memory", NotSetGlobalText},
    // Nothing found: 0 without a box.
    WithoutBox("CloseNameNotFound", CloseNameWith(Global, L"NoSuchArea"), 0, Global),
    WithoutBox("CloseHandleNotFound", CloseHandleWith(Global, StrangerHandle), 0, Global),
    // The A twins report under their own signatures.
    {"CloseAllANarrow",
     [](const std::wstring&) -> std::intptr_t { return VARROWIN(MemoryCloseAllA, ByNameA)(3, "", ""); }, 0, Global,
     "int __cdecl MemoryCloseAllA(const int,const char *,const char *)", CommutationSignature, "MT.Memory",
     ScopeText},
    {"CloseNameANarrow",
     [](const std::wstring&) -> std::intptr_t { return VARROWIN(MemoryCloseNameA, ByNameA)(3, "", "A"); }, 0,
     Global, "int __cdecl MemoryCloseNameA(const int,const char *,const char *)", CommutationSignature,
     "MT.Memory", ScopeText},
    {"CloseHandleANarrow",
     [](const std::wstring&) -> std::intptr_t {
         return VARROWIN(MemoryCloseHandleA, ByHandleA)(3, "", StrangerHandle);
     },
     0, Global, "int __cdecl MemoryCloseHandleA(const int,const char *,void *const )", CommutationSignature,
     "MT.Memory", ScopeText},
    {"CloseFileANarrow",
     [](const std::wstring&) -> std::intptr_t {
         return VARROWIN(MemoryCloseHandleFileA, ByHandleA)(3, "", nullptr);
     },
     0, Global, "int __cdecl MemoryCloseHandleFileA(const int,const char *,void *const )", CommutationSignature,
     "MT.Memory", ScopeText},
};

// ---------------------------------------------------------------- closing

class CloseExports : public ExportTest {
protected:
    std::wstring Kernel(const std::wstring& name) const { return NamePrefix(Terminal, prefix) + name; }

    int CloseAll(const std::wstring& closePrefix)
    {
        return VARROWIN(MemoryCloseAllW, ByNameW)(Terminal, prefix.c_str(), closePrefix.c_str());
    }
};

TEST_F(CloseExports, FailingCallsGiveZeroWithTheirBoxAndLeaveTheScopeFree)
{
    for (const FailingCall& row : CloseFailures)
        CheckFailingCall(row, prefix);
}

// The piece is matched as "." + piece anywhere in the full name, the name
// prefix included; the areas closed lose their sections and temporary files.
TEST_F(CloseExports, CloseAllMatchesItsPieceAnywhereInTheFullName)
{
    const std::wstring names[] = {L"ab", L"abc", L"x.ab", L"xab"};
    for (const std::wstring& name : names)
        MakeArea(Terminal, prefix, name);
    const std::wstring other = OtherPrefix(L"Other");
    MakeArea(Terminal, other, L"ab");
    ASSERT_EQ(TempFiles().size(), 5u);

    TestSupport::MessageBoxCapture boxes;
    EXPECT_EQ(CloseAll(L"zz"), 1);  // matches nothing, changes nothing
    EXPECT_EQ(VARROWIN(MemoryActiveW, ActiveW)(Terminal, prefix.c_str()), 4);

    EXPECT_EQ(CloseAll(L"ab"), 1);
    for (const std::wstring& name : names) {
        SCOPED_TRACE(name.c_str());
        const bool kept = name == L"xab";
        EXPECT_EQ(NameInUse(Terminal, prefix, name), kept);
        EXPECT_EQ(SectionExists(Kernel(name)), kept);
    }
    EXPECT_EQ(TempFiles().size(), 2u);  // xab's and the other table's
    EXPECT_TRUE(NameInUse(Terminal, other, L"ab"));

    // The caller's own prefix is part of every full name of its table.
    MakeArea(Terminal, prefix, L"late");
    EXPECT_EQ(CloseAll(prefix), 1);
    EXPECT_EQ(VARROWIN(MemoryActiveW, ActiveW)(Terminal, prefix.c_str()), 0);
    EXPECT_EQ(TempFiles().size(), 1u);
    EXPECT_TRUE(NameInUse(Terminal, other, L"ab"));
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(CloseExports, CloseAllWithAnEmptyPieceClosesTheWholeTable)
{
    MakeArea(Global, prefix, L"one");
    MakeArea(Global, prefix, L"two", 9);
    EXPECT_EQ(VARROWIN(MemoryCloseAllA, ByNameA)(Global, std::string(prefix.begin(), prefix.end()).c_str(), nullptr), 1);
    EXPECT_EQ(VARROWIN(MemoryActiveW, ActiveW)(Global, prefix.c_str()), 0);
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_FALSE(SectionExists(NamePrefix(Global, prefix) + L"two"));
}

// Only the exact name is closed; its section and its temporary file go.
TEST_F(CloseExports, CloseNameClosesTheExactNameAndItsTemporaryFile)
{
    MakeArea(Terminal, prefix, L"Log");
    Sleep(5);  // apart in time: their temporary files' names differ only in case otherwise
    MakeArea(Terminal, prefix, L"log");
    ASSERT_EQ(TempFiles().size(), 2u);

    EXPECT_EQ(VARROWIN(MemoryCloseNameW, ByNameW)(Terminal, prefix.c_str(), L"log"), 1);
    EXPECT_FALSE(NameInUse(Terminal, prefix, L"log"));
    EXPECT_FALSE(SectionExists(Kernel(L"log")));
    EXPECT_TRUE(NameInUse(Terminal, prefix, L"Log"));
    EXPECT_EQ(VARROWIN(MemoryActiveW, ActiveW)(Terminal, prefix.c_str()), 1);
    EXPECT_EQ(TempFiles().size(), 1u);
    // Closed already: found no more, no box.
    TestSupport::MessageBoxCapture boxes;
    EXPECT_EQ(VARROWIN(MemoryCloseNameA, ByNameA)(Terminal, std::string(prefix.begin(), prefix.end()).c_str(), "log"), 0);
    EXPECT_TRUE(boxes.Calls().empty());

    EXPECT_EQ(CloseAll(L""), 1);
    EXPECT_TRUE(TempFiles().empty());
}

// Areas closed one at a time, by name, by handle or by setting their slot up
// for another name, take their temporary files with them: a long-running host
// does not fill the folder.
TEST_F(CloseExports, AreasClosedOneByOneLeaveNoTemporaryFile)
{
    TestSupport::MessageBoxCapture boxes;
    for (int i = 0; i < 100; ++i) {
        const std::wstring name = L"one" + std::to_wstring(i);
        MakeArea(Terminal, prefix, name);
        EXPECT_EQ(VARROWIN(MemoryCloseNameW, ByNameW)(Terminal, prefix.c_str(), name.c_str()), 1);
    }
    EXPECT_TRUE(TempFiles().empty()) << TempFiles().size() << " files left by closes by name";

    void* handle = VARROWIN(MemoryCreateW, CreateW)(Terminal, prefix.c_str(), nullptr, -1, L"ByHandle", 100);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(VARROWIN(MemoryCloseHandleW, ByHandleW)(Terminal, prefix.c_str(), handle), 1);
    EXPECT_TRUE(TempFiles().empty()) << "left by a close by handle";

    MakeArea(Terminal, prefix, L"before", 0);
    MakeArea(Terminal, prefix, L"after", 0);
    EXPECT_EQ(TempFiles().size(), 1u) << "the slot's earlier area left its file";
    EXPECT_TRUE(boxes.Calls().empty());
}

// A close closes, whatever "TEMP" says meanwhile: the slot's reset does not
// take a folder that is not there, and the slot takes "TEMP" again when it
// next makes a temporary file, refused only while "TEMP" is still wrong.
TEST_F(CloseExports, ClosesSucceedWhileTempIsWrongAndTheSlotsTakeItAgainLater)
{
    for (const wchar_t* name : {L"byName", L"byAll", L"kept"})
        MakeArea(Terminal, prefix, name);
    const std::wstring missing = folder / L"missing";
    SetEnvironmentVariableW(L"TEMP", missing.c_str());

    TestSupport::MessageBoxCapture boxes;
    EXPECT_EQ(VARROWIN(MemoryCloseNameW, ByNameW)(Terminal, prefix.c_str(), L"byName"), 1);
    EXPECT_EQ(CloseAll(L"byAll"), 1);
    EXPECT_EQ(VARROWIN(MemoryCloseHandleFileW, ByHandleW)(Terminal, prefix.c_str(), nullptr), 1);
    EXPECT_TRUE(boxes.Calls().empty()) << boxes.Calls()[0].text.c_str();
    EXPECT_EQ(TempFiles().size(), 1u);
    EXPECT_TRUE(NameInUse(Terminal, prefix, L"kept"));

    const auto set = VARROWIN(MemorySetW, SetW);
    EXPECT_EQ(set(Terminal, prefix.c_str(), -1, L"new", 0, 0, 1), 0);
    const auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].text.find(L"Установлен несуществующий путь к каталогу временных файлов:\r\n\"" + missing +
                                 L"\\\""),
              std::wstring::npos)
        << calls[0].text.c_str();

    SetEnvironmentVariableW(L"TEMP", folder.Path().c_str());
    EXPECT_EQ(set(Terminal, prefix.c_str(), -1, L"new", 0, 0, 1), 1);
    EXPECT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(TempFiles().size(), 2u);
}

// File names are case-insensitive: two areas whose names differ only in case,
// made within one millisecond, must not share one temporary file. Pairs are
// made back to back for a while, so that some fall within one millisecond.
TEST_F(CloseExports, NamesDifferingOnlyInCaseMadeAtOnceGetTwoTemporaryFiles)
{
    constexpr int slots = 1000;
    VARROWIN(MemoryActiveW, ActiveW)(Window, prefix.c_str());  // the window scope now uses this table
    VARROWIN(MemoryInit, void(int, int, int))(25, 50, slots);
    ASSERT_EQ(VARROWIN(MemoryFreeClassesW, ActiveW)(Window, prefix.c_str()), slots);
    const auto set = VARROWIN(MemorySetW, SetW);

    TestSupport::MessageBoxCapture boxes;
    const ULONGLONG end = GetTickCount64() + 2000;
    int made = 0;
    int pairs = 0;
    for (; pairs < slots / 2 && made == 2 * pairs && GetTickCount64() < end; ++pairs) {
        const std::wstring number = std::to_wstring(pairs);
        made += set(Window, prefix.c_str(), -1, (L"case" + number).c_str(), 0, 0, 1);
        made += set(Window, prefix.c_str(), -1, (L"CASE" + number).c_str(), 0, 0, 1);
    }
    EXPECT_EQ(made, 2 * pairs);
    EXPECT_EQ(TempFiles().size(), static_cast<size_t>(made));
    const auto calls = boxes.Calls();
    EXPECT_TRUE(calls.empty()) << (calls.empty() ? std::wstring() : calls[0].text).c_str();
}

// A handle is found only as the newest of its area; the slot is freed with its
// last handle, and the temporary file goes with it.
TEST_F(CloseExports, CloseHandleClosesNewestFirstAndFreesTheSlotWithTheLast)
{
    const auto closeHandle = VARROWIN(MemoryCloseHandleW, ByHandleW);
    void* created = VARROWIN(MemoryCreateW, CreateW)(Terminal, prefix.c_str(), nullptr, -1, L"Twice", 100);
    ASSERT_NE(created, nullptr);
    void* opened = VARROWIN(MemoryOpenW, OpenW)(Terminal, prefix.c_str(), -1, L"Twice");
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened, created);

    TestSupport::MessageBoxCapture boxes;
    EXPECT_EQ(closeHandle(Terminal, prefix.c_str(), created), 0);
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_TRUE(TestSupport::AnotherThreadTakesScope(Terminal));

    EXPECT_EQ(closeHandle(Terminal, prefix.c_str(), opened), 1);
    EXPECT_TRUE(NameInUse(Terminal, prefix, L"Twice"));
    EXPECT_TRUE(SectionExists(Kernel(L"Twice")));
    EXPECT_EQ(TempFiles().size(), 1u);

    EXPECT_EQ(VARROWIN(MemoryCloseHandleA, ByHandleA)(Terminal, std::string(prefix.begin(), prefix.end()).c_str(), created), 1);
    EXPECT_FALSE(NameInUse(Terminal, prefix, L"Twice"));
    EXPECT_FALSE(SectionExists(Kernel(L"Twice")));
    EXPECT_TRUE(TempFiles().empty()) << testing::PrintToString(TempFiles());
    EXPECT_TRUE(boxes.Calls().empty());
}

// Whether the address lies in committed pages of this process.
bool Mapped(unsigned long long address)
{
    MEMORY_BASIC_INFORMATION info{};
    return VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) == sizeof info &&
           info.State == MEM_COMMIT;
}

// A projection's view goes with a close by name; a close by handle leaves it
// mapped and usable, though the slot is free.
TEST_F(CloseExports, AProjectionGoesWithCloseNameAndStaysAfterCloseHandle)
{
    using ProjectionW = unsigned long long(int, const wchar_t*, void*, int, const wchar_t*, int);
    const auto project = VARROWIN(MemoryCreateProjectionW, ProjectionW);

    const unsigned long long byName = project(Terminal, prefix.c_str(), nullptr, -1, L"ByName", 100);
    ASSERT_NE(byName, 0u);
    EXPECT_EQ(VARROWIN(MemoryCloseNameW, ByNameW)(Terminal, prefix.c_str(), L"ByName"), 1);
    EXPECT_FALSE(Mapped(byName));

    void* handle = VARROWIN(MemoryCreateW, CreateW)(Terminal, prefix.c_str(), nullptr, -1, L"ByHandle", 100);
    const unsigned long long byHandle = project(Terminal, prefix.c_str(), nullptr, -1, L"ByHandle", 100);
    ASSERT_NE(byHandle, 0u);
    EXPECT_EQ(VARROWIN(MemoryCloseHandleW, ByHandleW)(Terminal, prefix.c_str(), handle), 1);
    EXPECT_FALSE(NameInUse(Terminal, prefix, L"ByHandle"));
    ASSERT_TRUE(Mapped(byHandle));
    auto* bytes = reinterpret_cast<volatile unsigned char*>(byHandle);
    bytes[5] = 0x5A;
    EXPECT_EQ(bytes[5], 0x5A);
}

// Every area on the caller's file is closed; the file stays open and on disk,
// and areas on temporary files are left alone.
TEST_F(CloseExports, CloseHandleFileClosesTheAreasOnTheFileAndKeepsTheFile)
{
    const std::wstring path = folder / L"caller.bin";
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_NE(VARROWIN(MemoryCreateW, CreateW)(Terminal, prefix.c_str(), file, -1, L"OnFile", 4096), nullptr);
    MakeArea(Terminal, prefix, L"OnTemp");

    EXPECT_EQ(VARROWIN(MemoryCloseHandleFileW, ByHandleW)(Terminal, prefix.c_str(), file), 1);
    EXPECT_FALSE(NameInUse(Terminal, prefix, L"OnFile"));
    EXPECT_FALSE(SectionExists(Kernel(L"OnFile")));
    EXPECT_TRUE(NameInUse(Terminal, prefix, L"OnTemp"));
    EXPECT_TRUE(TestSupport::IsOpenOn(file, path));
    CloseHandle(file);
    EXPECT_TRUE(TestSupport::FileExists(path));
}

// A null file handle matches the free slots and the areas that have no file of
// their own: the second slot set up under one name finds its section made.
TEST_F(CloseExports, CloseHandleFileWithNullClosesTheAreasWithoutAFile)
{
    MakeArea(Window, prefix, L"Shared", 0);
    MakeArea(Window, prefix, L"Shared", 1);
    EXPECT_EQ(VARROWIN(MemoryCloseHandleFileW, ByHandleW)(Window, prefix.c_str(), nullptr), 1);
    EXPECT_EQ(VARROWIN(MemoryCheckIndexW, CheckIndexW)(Window, prefix.c_str(), 0), 0);
    EXPECT_EQ(VARROWIN(MemoryCheckIndexW, CheckIndexW)(Window, prefix.c_str(), 1), 1);
    EXPECT_EQ(VARROWIN(MemoryFreeClassesW, ActiveW)(Window, prefix.c_str()), 99);
}

// Areas made and closed again and again, in every way, leave no handle open.
TEST_F(CloseExports, RepeatedClosesLeaveNoHandleOpen)
{
    const auto round = [&] {
        void* created = VARROWIN(MemoryCreateW, CreateW)(Terminal, prefix.c_str(), nullptr, -1, L"Again", 100);
        void* opened = VARROWIN(MemoryOpenW, OpenW)(Terminal, prefix.c_str(), -1, L"Again");
        EXPECT_EQ(VARROWIN(MemoryCloseHandleW, ByHandleW)(Terminal, prefix.c_str(), opened), 1);
        EXPECT_EQ(VARROWIN(MemoryCloseHandleW, ByHandleW)(Terminal, prefix.c_str(), created), 1);
        MakeArea(Terminal, prefix, L"Again");
        EXPECT_EQ(VARROWIN(MemoryCloseNameW, ByNameW)(Terminal, prefix.c_str(), L"Again"), 1);
        MakeArea(Terminal, prefix, L"Again");
        EXPECT_EQ(CloseAll(L"Again"), 1);
    };
    round();  // the first round makes what stays for the process (table, buffers)
    const HANDLE before = TestSupport::NextHandleValue();
    for (int repeat = 0; repeat < 10; ++repeat)
        round();
    EXPECT_EQ(TestSupport::NextHandleValue(), before);
    EXPECT_EQ(VARROWIN(MemoryActiveW, ActiveW)(Terminal, prefix.c_str()), 0);
}

}  // namespace
}  // namespace ExportTests
