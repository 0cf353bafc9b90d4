#pragma once
// What the tests of the lifecycle and projection exports share: the exports'
// types, a fixture with a TEMP folder and a prefix of the test's own, and the
// table of failing calls that every export that finds an area goes through.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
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

namespace Lifecycle {

using namespace ExportFailures;

template <class C>
using CreateFn = void*(int, const C*, void*, int, const C*, int);
template <class C>
using HandleByNameFn = void*(int, const C*, int, const C*);
template <class C>
using IntByNameFn = int(int, const C*, int, const C*);
template <class C>
using AddressByNameFn = std::uint64_t(int, const C*, int, const C*);
template <class C>
using ResizeFn = int(int, const C*, int, const C*, int);
template <class C>
using SetFn = int(int, const C*, int, const C*, int, int, int);
template <class C>
using CreateProjectionFn = std::uint64_t(int, const C*, void*, int, const C*, int);
template <class C>
using ByHandleFn = std::uint64_t(int, const C*, int, void*);
template <class C>
using UnProjectionFn = int(int, const C*, int, const C*, std::uint64_t);
using InitFn = void(int, int, int);

constexpr int Global = 0;
constexpr int Terminal = 1;

using TestSupport::AreaBytes;
using TestSupport::AreaKernelName;

inline std::string Narrow(const std::wstring& ascii)
{
    return std::string(ascii.begin(), ascii.end());
}

// An ASCII text in the character type of an export's A (char) or W twin.
template <class C>
std::basic_string<C> Text(const std::wstring& ascii)
{
    if constexpr (sizeof(C) == 1)
        return Narrow(ascii);
    else
        return ascii;
}

// A TEMP folder of the test's own, set before the library makes an area (its
// slots read the environment), and a prefix unique to the test: the global
// areas of every test process meet in one namespace.
class AreaTest : public testing::Test {
protected:
    AreaTest() { SetEnvironmentVariableW(L"TEMP", folder.Path().c_str()); }

    std::wstring prefix = TestSupport::TestPrefix();
    TestSupport::TempFolder folder{prefix};
};

// ------------------------------------------------------------ failing calls

#define LIFECYCLE_REGISTRY(name, arguments) \
    "class Utils::Memory::Mapping *__cdecl MT::Memory::" name "(const unsigned short," arguments ")"

// The inner places of the failures that the rows meet, beside the shared ones.
inline constexpr const char* InitSignature =
    LIFECYCLE_REGISTRY("InitIndexOrName", "const int,const " TEST_WSTRING " &,const unsigned long");
inline constexpr const char* InitFileSignature = LIFECYCLE_REGISTRY(
    "InitIndexOrName", "void *const ,const int,const " TEST_WSTRING " &,const unsigned long");
inline constexpr const char* SearchAddressSignature =
    LIFECYCLE_REGISTRY("SearchIndexOrNameOrAddress", "const int,const " TEST_WSTRING " &,void *");
inline constexpr const char* SlotSetUpSignature =
    "class Utils::Memory::Mapping *__cdecl Utils::Memory::ManagerMaps::InitClassCopy(const unsigned long,void *const "
    ",const " TEST_WSTRING " &,const unsigned __int64)";

// One export of the table: how to call it (scope, prefix, index, name; the
// result as a number) and where its failures come from.
struct ExportRow {
    const char* label;
    const char* signature;        // the export's own place
    const char* indexSignature;   // where an index past the table is refused
    const char* lookupSignature;  // the lookup that finds no key to search by
    bool makesMissingArea;        // a name no slot has is made, not missed
    std::function<std::uint64_t(int, const std::wstring&, int, const std::wstring&)> call;
};

inline std::string PrintRow(const testing::TestParamInfo<ExportRow>& info)
{
    return info.param.label;
}

inline void PrintTo(const ExportRow& row, std::ostream* out)
{
    *out << row.label;
}

// Every failing call of the row gives 0 (the failure value of every export
// here), shows its box or none, and leaves the global scope's three mutexes
// free for another thread and another process.
inline void CheckFailingCalls(const ExportRow& row, const std::wstring& prefix)
{
    struct Case {
        const char* what;
        int scope;
        std::wstring prefix;
        int index;
        std::wstring name;
        const char* innerSignature;  // null: no box at all
        const char* innerSource;
        std::wstring message;
    };
    std::vector<Case> cases = {
        {"scope 3", 3, prefix, -1, L"Area", CommutationSignature, "MT.Memory", ScopeText},
        {"reserved prefix", Global, L"<RESIZE>", -1, L"Area", CommutationSignature, "MT.Memory", ReservedText},
        {"index past the table", Global, prefix, 25, L"Area", row.indexSignature, "Utils.Memory", IndexText},
        {"no key", Global, prefix, -1, L"", row.lookupSignature, "MT.Memory", NotSetGlobalText},
    };
    if (!row.makesMissingArea)
        cases.push_back({"name not found", Global, prefix, -1, L"Missing", nullptr, nullptr, L""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::MessageBoxCapture boxes;
        EXPECT_EQ(row.call(c.scope, c.prefix, c.index, c.name), 0u);
        const auto calls = boxes.Calls();
        if (c.innerSignature == nullptr) {
            EXPECT_TRUE(calls.empty()) << (calls.empty() ? std::wstring() : calls[0].text).c_str();
        } else if (calls.size() != 1u) {
            ADD_FAILURE() << calls.size() << " boxes";
        } else {
            EXPECT_EQ(calls[0].style, Utils::MessageBoxStyleError);
            EXPECT_EQ(calls[0].text,
                      ExpectedExportBox(calls[0].text, row.signature, c.innerSignature, c.innerSource, c.message));
        }
        EXPECT_TRUE(TestSupport::ScopeMutexesFree(Global));
    }
}

class FailingCalls : public AreaTest, public testing::WithParamInterface<ExportRow> {};

// An export's result as the table compares it.
template <class Result>
std::uint64_t AsNumber(Result result)
{
    if constexpr (std::is_pointer_v<Result>)
        return reinterpret_cast<std::uintptr_t>(result);
    else
        return static_cast<std::uint64_t>(result);
}

}  // namespace Lifecycle
