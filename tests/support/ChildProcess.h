#pragma once
// Helper processes for tests: a test starts its own program again in "child"
// mode, naming a routine registered with TEST_CHILD, and waits for its exit code.
#include <windows.h>

#include <string>
#include <vector>

namespace TestSupport {

using ChildArguments = std::vector<std::wstring>;
using ChildRoutine = int (*)(const ChildArguments& arguments);

struct ChildRegistrar {
    ChildRegistrar(const wchar_t* name, ChildRoutine routine);
};

// Runs the routine named on the command line when this process is a child.
// Returns true and sets the exit code when it is one.
bool RunChildIfAsked(int& exitCode);

// A started helper process; the destructor waits for it (bounded) and closes it.
class ChildProcess {
public:
    ChildProcess(const std::wstring& routine, const ChildArguments& arguments = {});
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Waits for the child to end; returns its exit code, or -1 on time-out.
    int Wait(DWORD milliseconds = 60000);
    HANDLE Handle() const { return process_; }

private:
    HANDLE process_ = nullptr;
};

// Starts the routine in a child process and returns its exit code.
int RunChild(const std::wstring& routine, const ChildArguments& arguments = {});

}  // namespace TestSupport

// Defines a routine that a child process can run:
//   TEST_CHILD(OpenAndRead) { ... return 0; }   // arguments: const ChildArguments&
#define TEST_CHILD(name)                                                              \
    static int name##_Child(const ::TestSupport::ChildArguments& arguments);          \
    static const ::TestSupport::ChildRegistrar name##_Registrar(L## #name, name##_Child); \
    static int name##_Child([[maybe_unused]] const ::TestSupport::ChildArguments& arguments)
