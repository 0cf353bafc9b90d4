/*
 * Exercises Utils::EnvironVariable against the process environment, which the tests set directly
 * with SetEnvironmentVariableW. Get must cut trailing blanks but keep leading ones, and must read
 * very long values whole. When the value has no characters, Get raises a failure naming the
 * variable, the function and the last system error. A second thread keeps rewriting one variable
 * to check that a read never returns a cut or mixed value. GetTemp is checked to trim TEMP the
 * same way.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "FailureText.h"
#include "Utils.Info.h"

namespace {

using TestSupport::CaughtFailure;
using TestSupport::ExpectedFailure;

// The signature text, followed by the [f] tag, from which ExpectedFailure builds the failure
// raised in Get.
constexpr const char* GetSignatureAndTags =
    "class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > __cdecl "
    "Utils::EnvironVariable::Get(const class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class "
    "std::allocator<wchar_t> > &)[f]";

TEST(EnvironVariable, ReadsTheValueWithoutTrailingBlanks)
{
    const struct {
        const wchar_t* value;
        std::wstring expected;
    } cases[] = {
        {L"value", L"value"},
        {L"v a l \t\r\n ", L"v a l"},
        {L" \tleading", L" \tleading"},
        {L"   ", L""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SetEnvironmentVariableW(L"VarrowinInfoReads", c.value));
        EXPECT_EQ(Utils::EnvironVariable::Get(L"VarrowinInfoReads"), c.expected) << c.value;
    }
}

TEST(EnvironVariable, ReadsALongValueWhole)
{
    // 32003 characters; the trailing "end" shows the read was not cut short.
    const std::wstring value = std::wstring(32000, L'x') + L"end";
    ASSERT_TRUE(SetEnvironmentVariableW(L"VarrowinInfoLong", value.c_str()));
    EXPECT_EQ(Utils::EnvironVariable::Get(L"VarrowinInfoLong"), value);
}

TEST(EnvironVariable, AbsentOrEmptyVariableRaisesNoSizeWithTheSystemError)
{
    ASSERT_TRUE(SetEnvironmentVariableW(L"VarrowinInfoEmpty", L""));
    for (const std::wstring name : {L"VarrowinInfoAbsent", L"VarrowinInfoEmpty"}) {
        // Clearing the last error makes the expected code 0 for the empty variable, while the
        // absent one must leave ERROR_ENVVAR_NOT_FOUND.
        SetLastError(0);
        const auto failure = CaughtFailure([&] { Utils::EnvironVariable::Get(name); });
        const DWORD code = name == L"VarrowinInfoAbsent" ? ERROR_ENVVAR_NOT_FOUND : 0;
        EXPECT_EQ(failure,
                  ExpectedFailure(failure, GetSignatureAndTags, "Utils.Info",
                                  L"Не получено количество символов для переменной окружения \"" + name +
                                      L"\".\nВозможно, переменная с таким именем отсутствует.",
                                  code))
            << name;
    }
}

// Another thread lengthens the value between the call that asks for its size
// and the call that reads it; the read must still come back whole.
TEST(EnvironVariable, ValueThatGrowsMeanwhileIsReadWhole)
{
    const std::wstring shortValue = L"short";
    const std::wstring longValue(4000, L'L');
    std::atomic<bool> stop = false;
    // Alternates between the short and the long value as fast as it can, so the length often
    // changes between Get's two calls.
    std::thread flipper([&] {
        while (!stop) {
            SetEnvironmentVariableW(L"VarrowinInfoGrows", shortValue.c_str());
            SetEnvironmentVariableW(L"VarrowinInfoGrows", longValue.c_str());
        }
    });
    ASSERT_TRUE(SetEnvironmentVariableW(L"VarrowinInfoGrows", shortValue.c_str()));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int wrong = 0;
    // Stops at the first wrong read or after two seconds, whichever comes first.
    while (std::chrono::steady_clock::now() < until && wrong == 0) {
        const std::wstring read = Utils::EnvironVariable::Get(L"VarrowinInfoGrows");
        // Anything other than one of the two whole values counts as wrong, such as a cut copy of
        // the long one.
        wrong += read != shortValue && read != longValue;
    }
    stop = true;
    flipper.join();
    EXPECT_EQ(wrong, 0);
}

TEST(EnvironVariable, TempFolderComesFromTemp)
{
    // Only the trailing blank goes; the backslash before it stays.
    ASSERT_TRUE(SetEnvironmentVariableW(L"TEMP", L"C:\\VarrowinInfoTemp\\ "));
    EXPECT_EQ(Utils::EnvironVariable::GetTemp(), L"C:\\VarrowinInfoTemp\\");
}

}  // namespace
