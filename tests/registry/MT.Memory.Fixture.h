#pragma once
// What the registry tests share: a TEMP folder of the test's own (the areas
// keep their temporary files there), the process's registry, one call of the
// registry as the export frame makes it, and checks that other threads and
// processes can take a scope's mutexes.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "FailureText.h"
#include "MT.Memory.h"
#include "ScopeMutexes.h"
#include "TempFolder.h"
#include "TestName.h"
#include "Utils.Memory.ManagerMaps.h"

namespace RegistryTests {

using Memory = MT::Memory;
using Mapping = Utils::Memory::Mapping;

constexpr const char* Source = "MT.Memory";
constexpr unsigned short Global = Memory::Scope::Global;
constexpr unsigned short Terminal = Memory::Scope::Terminal;
constexpr unsigned short Window = Memory::Scope::Window;

inline std::wstring Pid()
{
    return std::to_wstring(GetCurrentProcessId());
}

using TestSupport::FilesIn;
using TestSupport::TestTag;

// Whether a thread other than the caller can own all the mutexes at once
// within the time; it releases them again.
inline bool AnotherThreadTakes(const std::vector<HANDLE>& mutexes, DWORD milliseconds = 5000)
{
    bool taken = false;
    std::thread([&] { taken = TestSupport::TakeAllAtOnce(mutexes, milliseconds); }).join();
    return taken;
}

class RegistryTest : public testing::Test {
protected:
    RegistryTest()
    {
        SetEnvironmentVariableW(L"TEMP", folder.Path().c_str());
        memory = Memory::Instance();
    }

    // Every area closed (and its temporary file deleted) before the folder goes.
    void TearDown() override { memory->Init(); }

    // One registry call as the export frame makes it: the scope switched to
    // the prefix, then the call, which ends the General_ of the commutation.
    template <class Call>
    auto Frame(unsigned short scope, const std::wstring& prefix, Call&& call)
    {
        Memory::Commutation commuted(*memory, scope, prefix);
        return call();
    }

    // The area of a user name, found or made with at least size bytes; RW_
    // stays with access.
    Mapping* Area(unsigned short scope, const std::wstring& prefix, const std::wstring& name, unsigned long size,
                  Memory::AccessLock& access)
    {
        return Frame(scope, prefix, [&] { return memory->InitIndexOrName(scope, -1, name, size, access); });
    }

    std::vector<HANDLE> ScopeMutexes(unsigned short scope) const
    {
        switch (scope) {
        case Global:
            return {memory->General_Global.Handle(), memory->RW_Global.Handle(), memory->Search_Global.Handle()};
        case Terminal:
            return {memory->General_Terminal.Handle(), memory->RW_Terminal.Handle(),
                    memory->Search_Terminal.Handle()};
        default:
            return {memory->General_Window.Handle(), memory->RW_Window.Handle(), memory->Search_Window.Handle()};
        }
    }

    TestSupport::TempFolder folder;
    Utils::Smart::Pointer<Memory> memory;
};

}  // namespace RegistryTests
