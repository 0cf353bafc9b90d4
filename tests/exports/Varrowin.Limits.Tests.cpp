// The 4 GiB limit of the value, string and array exports, and of the fill,
// through the real Varrowin.dll. An export asks the registry for offset + the
// bytes it touches (the fill: offset + its count), and a size asked is rounded
// up to whole pages: a request of 2^32 - 4096 + 1 bytes or more gives 4 GiB,
// a size that no 32-bit size or offset can state (MemorySize would read 0).
// Such a request is refused before any area is made or enlarged, and before
// a fill writes anything.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cwchar>
#include <functional>
#include <map>
#include <string>

#include "Varrowin.Lifecycle.Fixture.h"

namespace Lifecycle {
namespace {

using ReadNarrowTextFn = char*(int, const char*, int, const char*, int, int);
using ReadWideTextFn = wchar_t*(int, const wchar_t*, int, const wchar_t*, int, int);
using ReadIntArrayFn = int(int, const wchar_t*, int, const wchar_t*, int, int*, int, int, int);
using WriteIntFn = int(int, const wchar_t*, int, const wchar_t*, int, int);

const char* const RequestedSizeSignature =
    "unsigned long __cdecl Varrowin::RequestedSize(const int,const unsigned __int64)";
const std::wstring TooLargeText = L"Размер области памяти превышает 4 Гбайт.";

// One request: the export's place (signature and the line its box names),
// the call, true when it answered its failure value, and the scope of its
// areas.
struct Request {
    const char* label;
    const char* signature;
    long line;
    std::function<bool(int scope, const std::wstring& prefix, const std::wstring& name)> failsWithItsValue;
    unsigned short scope = Global;
};

void PrintTo(const Request& request, std::ostream* out)
{
    *out << request.label;
}

// The whole box of the refusal: the export's heading around the size check's
// failure, at the inner line that the shown text names.
std::wstring RefusalBox(const Request& request, const std::wstring& shown)
{
    return TestSupport::ExportBoxText(request.signature, request.line, RequestedSizeSignature, TooLargeText, shown);
}

// The length of every file in the folder.
std::map<std::wstring, long long> FileLengths(const TestSupport::TempFolder& folder)
{
    std::map<std::wstring, long long> lengths;
    for (const std::wstring& name : TestSupport::FilesIn(folder.Path()))
        lengths[name] = TestSupport::FileLength(folder / name);
    return lengths;
}

class FourGiBRequests : public AreaTest, public testing::WithParamInterface<Request> {
protected:
    static unsigned short Scope() { return GetParam().scope; }
    int Size(const std::wstring& name)
    {
        return VARROWIN(MemorySizeW, IntByNameFn<wchar_t>)(Scope(), prefix.c_str(), -1, name.c_str());
    }

    // The call answers its failure value with the one box of the refusal,
    // and leaves the scope's mutexes free.
    void ExpectRefused(const std::wstring& name)
    {
        TestSupport::MessageBoxCapture boxes;
        EXPECT_TRUE(GetParam().failsWithItsValue(Scope(), prefix, name));
        const auto calls = boxes.Calls();
        EXPECT_EQ(calls.size(), 1u);
        if (!calls.empty()) {
            EXPECT_EQ(calls[0].style, Utils::MessageBoxStyleError);
            EXPECT_EQ(calls[0].text, RefusalBox(GetParam(), calls[0].text));
        }
        EXPECT_TRUE(TestSupport::ScopeMutexesFree(Scope()));
    }
};

// On an existing 4 KiB area the request is refused and the area keeps its
// size and every byte; no file grows. On a name no area has, none is made.
TEST_P(FourGiBRequests, AreRefused)
{
    ASSERT_NE(VARROWIN(MemoryCreateW, CreateFn<wchar_t>)(Scope(), prefix.c_str(), nullptr, -1, L"Kept", 4096), nullptr);
    ASSERT_EQ(VARROWIN(MemorySetW, SetFn<wchar_t>)(Scope(), prefix.c_str(), -1, L"Kept", 0, 'K', 4096), 1);
    ASSERT_EQ(VARROWIN(MemorySetW, SetFn<wchar_t>)(Scope(), prefix.c_str(), -1, L"Kept", 4092, 'E', 4), 1);
    const std::string bytes = std::string(4092, 'K') + "EEEE";
    const auto lengths = FileLengths(folder);

    ExpectRefused(L"Kept");
    EXPECT_EQ(Size(L"Kept"), 4096);
    EXPECT_EQ(AreaBytes(Scope(), prefix, L"Kept", 4096), bytes);

    ExpectRefused(L"NotMade");
    EXPECT_FALSE(TestSupport::AreaExists(Scope(), prefix, L"NotMade"));

    for (const auto& [file, length] : FileLengths(folder)) {
        const auto before = lengths.find(file);
        EXPECT_LE(length, before == lengths.end() ? 0 : before->second) << Narrow(file);
    }
}

const Request Requests[] = {
    // A count of 0 at offset -1: 2^32 - 1 bytes asked, nothing touched.
    {"ReadStringACount0AtMinus1",
     "char *__cdecl MemoryReadStringA(const int,const char *,const int,const char *,const int,const int)", 2267,
     [](int scope, const std::wstring& prefix, const std::wstring& name) {
         return VARROWIN(MemoryReadStringA, ReadNarrowTextFn)(scope, Narrow(prefix).c_str(), -1,
                                                              Narrow(name).c_str(), -1, 0) == nullptr;
     }},
    {"ReadIntArrayWCount0AtMinus1",
     "int __cdecl MemoryReadIntArrayW(const int,const wchar_t *,const int,const wchar_t *,const int,int *,"
     "const int,const int,const int)",
     3328,
     [](int scope, const std::wstring& prefix, const std::wstring& name) {
         int target[1] = {7};
         return VARROWIN(MemoryReadIntArrayW, ReadIntArrayFn)(scope, prefix.c_str(), -1, name.c_str(), -1, target,
                                                              1, 0, 0) == 0 &&
                target[0] == 7;
     }},
    // 4 bytes whose end, the size asked, is 2^32 (one past the largest 32-bit
    // size), 2^32 - 1, and 2^32 - 4095: the smallest size that whole pages
    // round up to 4 GiB.
    {"WriteIntWAtMinus4",
     "int __cdecl MemoryWriteIntW(const int,const wchar_t *,const int,const wchar_t *,const int,const int)", 1337,
     [](int scope, const std::wstring& prefix, const std::wstring& name) {
         return VARROWIN(MemoryWriteIntW, WriteIntFn)(scope, prefix.c_str(), -1, name.c_str(), -4, 0x5A5A5A5A) == 0;
     }},
    {"WriteIntWAtMinus5",
     "int __cdecl MemoryWriteIntW(const int,const wchar_t *,const int,const wchar_t *,const int,const int)", 1337,
     [](int scope, const std::wstring& prefix, const std::wstring& name) {
         return VARROWIN(MemoryWriteIntW, WriteIntFn)(scope, prefix.c_str(), -1, name.c_str(), -5, 0x5A5A5A5A) == 0;
     }},
    {"WriteIntWAtMinus4099",
     "int __cdecl MemoryWriteIntW(const int,const wchar_t *,const int,const wchar_t *,const int,const int)", 1337,
     [](int scope, const std::wstring& prefix, const std::wstring& name) {
         return VARROWIN(MemoryWriteIntW, WriteIntFn)(scope, prefix.c_str(), -1, name.c_str(), -4099, 0x5A5A5A5A) ==
                0;
     }},
    // 2 x (2^31 - 1) = 2^32 - 2 bytes from offset 0.
    {"ReadStringWCountMaxAt0",
     "wchar_t *__cdecl MemoryReadStringW(const int,const wchar_t *,const int,const wchar_t *,const int,const int)",
     2291,
     [](int scope, const std::wstring& prefix, const std::wstring& name) {
         return VARROWIN(MemoryReadStringW, ReadWideTextFn)(scope, prefix.c_str(), -1, name.c_str(), 0, INT_MAX) ==
                nullptr;
     }},
    // A fill of 2^31 - 2047 bytes from 2^31 - 2048: offset and count are
    // both positive ints, and their sum, the size asked, is 2^32 - 4095. In
    // the terminal scope: a fill that is let through writes 2 GiB while it
    // holds its scope's mutexes, and the global ones are every test
    // process's.
    {"SetWPast4GiB",
     "int __cdecl MemorySetW(const int,const wchar_t *,const int,const wchar_t *,const int,const int,const int)", 119,
     [](int scope, const std::wstring& prefix, const std::wstring& name) {
         return VARROWIN(MemorySetW, SetFn<wchar_t>)(scope, prefix.c_str(), -1, name.c_str(), 0x7FFFF800, 'Z',
                                                     0x7FFFF801) == 0;
     },
     Terminal},
};

INSTANTIATE_TEST_SUITE_P(Exports, FourGiBRequests, testing::ValuesIn(Requests),
                         [](const testing::TestParamInfo<Request>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace Lifecycle
