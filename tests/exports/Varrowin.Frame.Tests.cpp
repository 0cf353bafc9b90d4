// The frame that every export runs, seen through MemorySet and MemoryInit of
// the real Varrowin.dll.
#include <gtest/gtest.h>
#include <windows.h>

#include <new>
#include <string>

#include "AreaBytes.h"
#include "MessageBoxCapture.h"
#include "Utils.CodingStr.h"
#include "Utils.Module.h"
#include "VarrowinDll.h"
// The frame's handlers, built into this test program as well: no export of
// the library raises anything but a wide text, so the narrow and the unknown
// handler are reached here with bodies of the test's own.
#include "Varrowin.Frame.cpp"

namespace {

using SetW = int(int, const wchar_t*, int, const wchar_t*, int, int, int);
using SetA = int(int, const char*, int, const char*, int, int, int);

TEST(ExportFrame, SetFillsATerminalAreaByName)
{
    TestSupport::MessageBoxCapture boxes;
    ASSERT_EQ(VARROWIN(MemorySetW, SetW)(1, L"", -1, L"FrameSetByName", 0, 65, 3), 1);
    EXPECT_EQ(TestSupport::AreaBytes(1, L"", L"FrameSetByName", 4), std::string("AAA\0", 4));
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST(ExportFrame, NarrowTwinReachesTheSameArea)
{
    ASSERT_EQ(VARROWIN(MemorySetA, SetA)(1, nullptr, -1, "FrameTwins", 0, 200, 2), 1);
    EXPECT_EQ(TestSupport::AreaBytes(1, L"", L"FrameTwins", 4), std::string("\xC8\0\xC8\0", 4));
}

// A narrow text, and anything that is not a text (a standard exception, a
// number): each ends in the box of its handler, named after the export's
// place, and in the failure value. The caption is the module name up to its
// first NUL.
TEST(ExportFrame, NarrowTextsAndOtherThrowsShowTheirBoxesAndGiveTheFailureValue)
{
    const std::wstring moduleName = g_ModuleName;
    g_ModuleName = std::wstring(L"Frame.dll\0tail", 14);
    const Varrowin::ExportSite site{"int __cdecl MemoryFrameW(const int,const wchar_t *)", 77};
    const std::wstring heading = L"Ошибка в функции \"int __cdecl MemoryFrameW(const int,const wchar_t *)\"!\r\n"
                                 L"File: \"Varrowin\"\r\nLine: 77\r\n";

    TestSupport::MessageBoxCapture boxes;
    EXPECT_EQ(Varrowin::ExportFrame(site, -1, []() -> int { throw std::string("Узкий текст."); }), -1);
    EXPECT_EQ(Varrowin::ExportFrame(site, -1, []() -> int { throw std::bad_alloc(); }), -1);
    EXPECT_EQ(Varrowin::ExportFrame(site, -1, []() -> int { throw 5; }), -1);
    const auto calls = boxes.Calls();
    g_ModuleName = moduleName;

    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FALSE(calls[0].wide);
    EXPECT_EQ(calls[0].style, Utils::MessageBoxStyleError);
    EXPECT_EQ(calls[0].timeOut, 0u);
    EXPECT_EQ(calls[0].captionBytes, "Frame.dll");
    EXPECT_EQ(calls[0].textBytes.rfind(Utils::CodingStr::UnicodeToAnsiZ(heading), 0), 0u) << calls[0].textBytes;
    EXPECT_NE(calls[0].textBytes.find("Узкий текст."), std::string::npos) << calls[0].textBytes;
    for (const auto& call : {calls[1], calls[2]}) {
        EXPECT_TRUE(call.wide);
        EXPECT_EQ(call.style, Utils::MessageBoxStyleInfo);
        EXPECT_EQ(call.timeOut, 0u);
        EXPECT_EQ(call.caption, L"Frame.dll");
        EXPECT_EQ(call.text.rfind(heading, 0), 0u) << call.text;
        EXPECT_NE(call.text.find(L"Unknown exception!"), std::wstring::npos) << call.text;
    }
}

}  // namespace
