#pragma once
// What the tests of the query, name and closing exports share: the exports'
// types, a fixture that gives each test its own TEMP folder and prefix (and
// closes its areas at the end), and a table-driven check of a failing call:
// its failure value, the exact text of its box (or no box) and the scope's
// mutexes free afterwards for another thread and, for the global scope,
// another process.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "AreaBytes.h"
#include "ExportFailures.h"
#include "FailureText.h"
#include "MessageBoxCapture.h"
#include "ScopeMutexes.h"
#include "TempFolder.h"
#include "TestName.h"
#include "Utils.Error.h"
#include "VarrowinDll.h"

namespace ExportTests {

using namespace ExportFailures;

using ActiveW = int(int, const wchar_t*);
using ActiveA = int(int, const char*);
using CheckIndexW = int(int, const wchar_t*, int);
using CheckIndexA = int(int, const char*, int);
using ByNameW = int(int, const wchar_t*, const wchar_t*);
using ByNameA = int(int, const char*, const char*);
using NameByIndexW = wchar_t*(int, const wchar_t*, int);
using NameByIndexA = char*(int, const char*, int);
using ByHandleW = int(int, const wchar_t*, void*);
using ByHandleA = int(int, const char*, void*);
using SetW = int(int, const wchar_t*, int, const wchar_t*, int, int, int);
using CreateW = void*(int, const wchar_t*, void*, int, const wchar_t*, int);
using OpenW = void*(int, const wchar_t*, int, const wchar_t*);

constexpr int Global = 0;
constexpr int Terminal = 1;
constexpr int Window = 2;

// The name prefix of a scope and prefix in this process, as the areas' kernel
// names begin.
inline std::wstring NamePrefix(int scope, const std::wstring& prefix)
{
    return TestSupport::AreaKernelName(static_cast<unsigned short>(scope), prefix, L"");
}

// Makes (or finds) the area of a user name through the DLL: index -1 selects
// it by name, 0 or more sets that slot up for it.
inline void MakeArea(int scope, const std::wstring& prefix, const std::wstring& name, int index = -1)
{
    TestSupport::MessageBoxCapture boxes;
    const int made = VARROWIN(MemorySetW, SetW)(scope, prefix.c_str(), index, name.c_str(), 0, 0, 1);
    const auto calls = boxes.Calls();
    ASSERT_EQ(made, 1) << name.c_str() << "\n" << (calls.empty() ? std::wstring() : calls[0].text).c_str();
}

inline bool NameInUse(int scope, const std::wstring& prefix, const std::wstring& name)
{
    return VARROWIN(MemoryCheckNameW, ByNameW)(scope, prefix.c_str(), name.c_str()) == 1;
}

using TestSupport::FilesIn;
using TestSupport::SectionExists;

// A TEMP folder of the test's own, set before the DLL makes any area (it reads
// the process environment), and a prefix unique to the test: global areas are
// shared by every test process. Every area of the test's prefixes is closed,
// and its temporary file deleted, before the folder goes.
class ExportTest : public testing::Test {
protected:
    ExportTest()
    {
        SetEnvironmentVariableW(L"TEMP", folder.Path().c_str());
        usedPrefixes.push_back(prefix);
    }

    void TearDown() override
    {
        for (const std::wstring& used : usedPrefixes)
            for (const int scope : {Global, Terminal, Window})
                VARROWIN(MemoryCloseAllW, ByNameW)(scope, used.c_str(), L"");
    }

    // Another prefix of the test's own, closed at the end as well.
    std::wstring OtherPrefix(const std::wstring& tail)
    {
        usedPrefixes.push_back(prefix + tail);
        return usedPrefixes.back();
    }

    std::vector<std::wstring> TempFiles() const { return FilesIn(folder.Path()); }

    TestSupport::TempFolder folder;
    std::wstring prefix = TestSupport::TestPrefix();
    std::vector<std::wstring> usedPrefixes;
};

// One failing call of an export. The box is the export's report around the
// inner failure: export signature with "[f]", source "Varrowin", then the
// inner text of innerSignature in innerSource. No exportSignature: the call
// must give its failure value without any box.
struct FailingCall {
    const char* label = "";
    std::function<std::intptr_t(const std::wstring& prefix)> call;
    std::intptr_t failureValue = 0;
    int scope = 0;  // the scope whose mutexes must be free afterwards
    const char* exportSignature = nullptr;
    const char* innerSignature = nullptr;
    const char* innerSource = "MT.Memory";
    std::wstring message;
};

// A call that finds nothing: its failure value and no box.
inline FailingCall WithoutBox(const char* label, std::function<std::intptr_t(const std::wstring&)> call,
                              std::intptr_t failureValue, int scope)
{
    FailingCall row;
    row.label = label;
    row.call = std::move(call);
    row.failureValue = failureValue;
    row.scope = scope;
    return row;
}

inline void CheckFailingCall(const FailingCall& row, const std::wstring& prefix)
{
    SCOPED_TRACE(row.label);
    TestSupport::MessageBoxCapture boxes;
    EXPECT_EQ(row.call(prefix), row.failureValue);
    const auto calls = boxes.Calls();
    if (row.exportSignature == nullptr) {
        EXPECT_TRUE(calls.empty()) << (calls.empty() ? std::wstring() : calls[0].text).c_str();
    } else {
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].style, Utils::MessageBoxStyleError);
        EXPECT_EQ(calls[0].text, ExpectedExportBox(calls[0].text, row.exportSignature, row.innerSignature,
                                                   row.innerSource, row.message));
    }
    // Other test processes use the global mutexes too, some for long: a
    // generous time before the scope counts as held.
    const auto scope = static_cast<unsigned short>(row.scope);
    EXPECT_TRUE(TestSupport::AnotherThreadTakesScope(scope, 20000));
    if (scope == Global) {
        EXPECT_TRUE(TestSupport::AnotherProcessTakesScope(scope));
    }
}

// The reserved prefix, the literal the registry refuses.
inline const wchar_t* const ReservedPrefix = L"<RESIZE>";

inline constexpr const char* IndexFreeSignature =
    "bool __cdecl Utils::Memory::ManagerMaps::IndexFreeClass(const unsigned long)";

}  // namespace ExportTests
