// The frame that every export runs, seen through MemorySet and MemoryInit of
// the real Varrowin.dll.
#include <gtest/gtest.h>
#include <windows.h>

#include <new>
#include <string>

#include "AreaBytes.h"
#include "ChildProcess.h"
#include "FailureText.h"
#include "MessageBoxCapture.h"
#include "TempFolder.h"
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

// The kernel name of the terminal scope's RW_ mutex in the process `pid`.
std::wstring TerminalRWName(DWORD pid)
{
    return L"class MT::Memory * __ptr64::Mutex_RW_Terminal_" + std::to_wstring(pid);
}

// A fresh process whose first call meets an event under the name of one of
// the registry's mutexes: the registry, made on that call, cannot make the
// mutex. The box text goes to the file named by the first argument.
TEST_CHILD(FirstCallMeetsAnEventNamedLikeAMutex)
{
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, TerminalRWName(GetCurrentProcessId()).c_str());
    if (event == nullptr)
        return 10;
    TestSupport::MessageBoxCapture boxes;
    const int active = VARROWIN(MemoryActiveW, int(int, const wchar_t*))(1, L"");
    const auto calls = boxes.Calls();
    CloseHandle(event);
    if (calls.size() != 1u)
        return 11;
    const std::wstring& text = calls[0].text;
    if (!TestSupport::WriteFileBytes(arguments.at(0),
                                     std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2)))
        return 12;
    return active == -1 ? 0 : 13;
}

// The UTF-16 text that a file holds.
std::wstring WideFileText(const std::wstring& path)
{
    std::wstring text;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    text.resize(GetFileSize(file, nullptr) / 2);
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size() * 2), &read, nullptr);
    CloseHandle(file);
    text.resize(read / 2);
    return text;
}

// The system's text for an error code, as FormatMessageW gives it.
std::wstring SystemText(DWORD code)
{
    wchar_t buffer[2048] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer, 2048,
                   nullptr);
    return buffer;
}

// A failure of the library that carries the system's last error keeps it
// through the export's box: its number and the system's description of it
// lie between the inner heading and the inner message.
TEST(ExportFrame, ALibraryFailureShowsTheSystemErrorItMet)
{
    TestSupport::TempFolder folder;
    const std::wstring boxFile = folder / L"box.txt";
    DWORD childId = 0;
    {
        TestSupport::ChildProcess child(L"FirstCallMeetsAnEventNamedLikeAMutex", {boxFile});
        childId = GetProcessId(child.Handle());
        ASSERT_EQ(child.Wait(), 0);
    }
    const std::wstring shown = WideFileText(boxFile);

    // A mutex name held by an object of another type: the handle is invalid.
    const std::wstring lastErrorPart = L"\nLast Error: 6.\n" + SystemText(ERROR_INVALID_HANDLE) + L"\n";
    const std::wstring message =
        L"Объект синхроизации \"Мьютекс\" с именем \"" + TerminalRWName(childId) + L"\" не создан.";
    EXPECT_NE(shown.find(lastErrorPart + message + L"\n"), std::wstring::npos) << shown;
    const std::wstring inner = TestSupport::ExpectedFailure(
        shown,
        "void *__cdecl Utils::Sync::Mutex::Create(const class std::basic_string<wchar_t,struct "
        "std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,const int,const unsigned long)",
        "Utils.Synchronize", message, ERROR_INVALID_HANDLE);
    const auto line = TestSupport::FailureLine(shown, "Varrowin");
    ASSERT_TRUE(line.has_value()) << shown;
    EXPECT_EQ(shown, TestSupport::ExportBoxText("int __cdecl MemoryActiveW(const int,const wchar_t *)", *line, inner));
}

}  // namespace
