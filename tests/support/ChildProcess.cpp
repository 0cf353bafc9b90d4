/*
 * Runs a named routine of this test program in a fresh copy of the program. ChildRegistrar entries
 * fill one name-to-routine table during static initialization. ChildProcess starts the program
 * with the child switch, the routine name and the quoted arguments. In the child, RunChildIfAsked
 * parses that command line back, runs the routine, and reports its result as the exit code, which
 * the parent reads through Wait.
 */
#include "ChildProcess.h"

#include <shellapi.h>

#include <map>
#include <stdexcept>

namespace TestSupport {
namespace {

constexpr wchar_t kChildSwitch[] = L"--child";

std::map<std::wstring, ChildRoutine>& Routines()
{
    // A function-local static, so registrars in other files can insert before main whatever their
    // initialization order.
    static std::map<std::wstring, ChildRoutine> routines;
    return routines;
}

std::wstring OwnPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // When the path does not fit, the call truncates it and returns the buffer size, so only a
        // shorter length proves the whole path was read; otherwise the buffer doubles, 260 then
        // 520.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Quotes one argument for CommandLineToArgvW.
std::wstring Quoted(const std::wstring& argument)
{
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are doubled only before a quote, which also gets one of its own: a\" gives
        // a\\\".
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // Trailing backslashes are doubled so the closing quote still ends the argument.
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

}  // namespace

ChildRegistrar::ChildRegistrar(const wchar_t* name, ChildRoutine routine)
{
    Routines()[name] = routine;
}

bool RunChildIfAsked(int& exitCode)
{
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr)
        return false;
    ChildArguments words(argv, argv + count);
    LocalFree(argv);
    if (words.size() < 3 || words[1] != kChildSwitch)
        return false;

    const auto routine = Routines().find(words[2]);
    if (routine == Routines().end()) {
        // An unknown name still counts as child mode, so the caller stops, and 255 tells the
        // parent that it failed.
        exitCode = 255;
        return true;
    }
    exitCode = routine->second(ChildArguments(words.begin() + 3, words.end()));
    return true;
}

ChildProcess::ChildProcess(const std::wstring& routine, const ChildArguments& arguments)
{
    std::wstring commandLine = Quoted(OwnPath()) + L" " + kChildSwitch + L" " + Quoted(routine);
    for (const auto& argument : arguments)
        commandLine += L" " + Quoted(argument);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        throw std::runtime_error("CreateProcessW failed");
    CloseHandle(info.hThread);
    process_ = info.hProcess;
}

ChildProcess::~ChildProcess()
{
    if (process_ == nullptr)
        return;
    // Bounded: a child still running after 60 seconds is ended with exit code 254.
    if (WaitForSingleObject(process_, 60000) != WAIT_OBJECT_0)
        TerminateProcess(process_, 254);
    CloseHandle(process_);
}

int ChildProcess::Wait(DWORD milliseconds)
{
    if (WaitForSingleObject(process_, milliseconds) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<int>(code);
}

int RunChild(const std::wstring& routine, const ChildArguments& arguments)
{
    return ChildProcess(routine, arguments).Wait();
}

}  // namespace TestSupport
