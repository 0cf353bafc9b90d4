#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "ChildProcess.h"

namespace {

// A fault that nothing handles ends the process with a failing exit code of
// its own. Left to Wine's crash debugger, a test process under a persistent
// wine server ends with exit code 0, and its test would count as passed.
LONG WINAPI EndAsFailed(EXCEPTION_POINTERS* exception)
{
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    std::fprintf(stderr, "unhandled exception 0x%08lX\n", code);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv)
{
    SetUnhandledExceptionFilter(EndAsFailed);
    int exitCode = 0;
    if (TestSupport::RunChildIfAsked(exitCode))
        return exitCode;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
