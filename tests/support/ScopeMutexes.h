#pragma once
// Whether the three mutexes of a scope of this process are free after a call:
// another thread, or another process, opens General_, RW_ and Search_ of the
// scope by name and takes all three in one wait with a short time-out.
//
//   EXPECT_TRUE(TestSupport::AnotherThreadTakesScope(0));
//   EXPECT_TRUE(TestSupport::AnotherProcessTakesScope(0));
//   EXPECT_TRUE(TestSupport::ScopeMutexesFree(0));   // both of the above
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"

namespace TestSupport {

// The kernel names of the scope's General_, RW_ and Search_ mutexes in the
// process `pid`. The global RW_ and Search_ are one pair for every process.
inline std::vector<std::wstring> ScopeMutexNames(unsigned short scope, DWORD pid = GetCurrentProcessId())
{
    const std::wstring base = L"class MT::Memory * __ptr64::Mutex_";
    const std::wstring id = std::to_wstring(pid);
    switch (scope) {
    case 0:
        return {base + L"General_Global_" + id, base + L"RW_Global", base + L"Search_Global"};
    case 1:
        return {base + L"General_Terminal_" + id, base + L"RW_Terminal_" + id, base + L"Search_Terminal_" + id};
    default:
        return {base + L"General_Window_" + id, base + L"RW_Window_" + id, base + L"Search_Window_" + id};
    }
}

// Waits for all the mutexes at once and releases them again; true when they
// were taken within the time. An abandoned mutex counts as taken: its owner
// was a thread that has ended (the global ones are shared with every test
// process, and one registry test abandons the global RW_ on purpose), never
// the live thread whose failed call is being checked.
inline bool TakeAllAtOnce(const std::vector<HANDLE>& mutexes, DWORD milliseconds)
{
    const DWORD count = static_cast<DWORD>(mutexes.size());
    const DWORD result = WaitForMultipleObjects(count, mutexes.data(), TRUE, milliseconds);
    const bool taken =
        result < WAIT_OBJECT_0 + count || (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count);
    if (taken)
        for (HANDLE mutex : mutexes)
            ReleaseMutex(mutex);
    return taken;
}

// Opens the named mutexes and takes them all at once.
// 0: taken (and released again); 1: not free within the time; 2: a mutex does
// not exist.
inline int TakeMutexesAtOnce(const std::vector<std::wstring>& names, DWORD milliseconds)
{
    std::vector<HANDLE> mutexes;
    for (const std::wstring& name : names)
        if (const HANDLE mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str()))
            mutexes.push_back(mutex);
    const int outcome = mutexes.size() != names.size() ? 2 : TakeAllAtOnce(mutexes, milliseconds) ? 0 : 1;
    for (HANDLE mutex : mutexes)
        CloseHandle(mutex);
    return outcome;
}

inline bool AnotherThreadTakesScope(unsigned short scope, DWORD milliseconds = 5000)
{
    int outcome = -1;
    std::thread([&] { outcome = TakeMutexesAtOnce(ScopeMutexNames(scope), milliseconds); }).join();
    return outcome == 0;
}

// The helper process: the mutex names are its arguments.
inline int TakeScopeMutexesInChild(const ChildArguments& arguments)
{
    return TakeMutexesAtOnce(arguments, 10000);
}
inline const ChildRegistrar TakeScopeMutexesRegistrar(L"TakeScopeMutexes", &TakeScopeMutexesInChild);

inline bool AnotherProcessTakesScope(unsigned short scope)
{
    return RunChild(L"TakeScopeMutexes", ScopeMutexNames(scope)) == 0;
}

inline testing::AssertionResult ScopeMutexesFree(unsigned short scope)
{
    if (!AnotherThreadTakesScope(scope))
        return testing::AssertionFailure() << "another thread cannot take the mutexes of scope " << scope;
    if (!AnotherProcessTakesScope(scope))
        return testing::AssertionFailure() << "another process cannot take the mutexes of scope " << scope;
    return testing::AssertionSuccess();
}

}  // namespace TestSupport
