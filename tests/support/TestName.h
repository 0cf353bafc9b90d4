#pragma once
// Names taken from the running test. Tests run in parallel processes under
// one server, so every kernel object, area and folder a test makes carries
// one of these to stay its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <string>

namespace TestSupport {

// "Suite.Test" of the running test ("NoTest" outside any test).
inline std::wstring TestTag()
{
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string tag = test ? std::string(test->test_suite_name()) + "." + test->name() : "NoTest";
    return std::wstring(tag.begin(), tag.end());
}

// The letters and digits of the running test's suite and name, run together,
// then the process id (so that copies of one test may run at once): a prefix
// that holds no dot, slash or other separator.
inline std::wstring TestPrefix()
{
    std::wstring prefix;
    for (const wchar_t c : TestTag())
        if (isalnum(static_cast<unsigned char>(c)))
            prefix += c;
    return prefix + std::to_wstring(GetCurrentProcessId());
}

}  // namespace TestSupport
