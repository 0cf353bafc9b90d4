// A small host of Varrowin.dll: two processes share one global area by name.
//
// Started without arguments, the program writes an int, a double, a text and
// an array of ints into a global area, then starts a second copy of itself
// with the area's name. The second copy reads everything back by that name,
// prints it and exits non-zero when anything differs from what was written;
// the first one passes that exit code on.
//
// The area lives as long as a process holds it: the writer keeps it alive by
// waiting for the reader.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// What both processes agree on: the global scope, a prefix of this program's
// own, where each value lies in the area, and the values themselves.
constexpr int kGlobalScope = 0;
constexpr int kByName = -1;  // a negative index selects the area by its name
constexpr wchar_t kPrefix[] = L"ExampleHost";
constexpr int kIntAt = 0;
constexpr int kDoubleAt = 8;
constexpr int kArrayAt = 16;  // four ints: bytes 16 to 31
constexpr int kTextAt = 32;
constexpr int kTextLength = 64;  // characters a read looks at

constexpr int kInt = 42;
constexpr double kDouble = 3.25;
constexpr int kArrayLength = 4;
constexpr int kArray[kArrayLength] = {1, -2, 30000, 2147483647};
constexpr wchar_t kText[] = L"Hello from the writing process";

// The W exports used here (wide prefix and name), as Varrowin.dll defines them.
using WriteInt = int(int scope, const wchar_t* prefix, int index, const wchar_t* name, int offset, int value);
using ReadInt = int(int scope, const wchar_t* prefix, int index, const wchar_t* name, int offset);
using WriteDouble = int(int scope, const wchar_t* prefix, int index, const wchar_t* name, int offset, double value);
using ReadDouble = double(int scope, const wchar_t* prefix, int index, const wchar_t* name, int offset);
using WriteString = int(int scope, const wchar_t* prefix, int index, const wchar_t* name, int offset,
                        const wchar_t* text);
using ReadString = wchar_t*(int scope, const wchar_t* prefix, int index, const wchar_t* name, int offset, int count);
using IntArray = int(int scope, const wchar_t* prefix, int index, const wchar_t* name, int offset, int* array,
                     int arraySize, int start, int count);

std::wstring OwnPath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Varrowin.dll from this program's own folder, its exports found by name.
class Varrowin {
public:
    Varrowin()
    {
        const std::wstring own = OwnPath();
        const std::wstring path = own.substr(0, own.find_last_of(L'\\') + 1) + L"Varrowin.dll";
        module_ = LoadLibraryW(path.c_str());
        if (module_ == nullptr)
            std::wprintf(L"Cannot load %ls (error %lu)\n", path.c_str(), GetLastError());
    }

    bool Loaded() const { return module_ != nullptr; }

    // The export as a typed function pointer, or null (and a message).
    template <class Function>
    Function* Get(const char* name) const
    {
        const FARPROC address = GetProcAddress(module_, name);
        if (address == nullptr)
            std::printf("Varrowin.dll has no export %s\n", name);
        return reinterpret_cast<Function*>(reinterpret_cast<void*>(address));
    }

private:
    HMODULE module_ = nullptr;
};

// The writing process: stores the four values, then lets a second process read them.
int Write(const Varrowin& dll)
{
    const auto writeInt = dll.Get<WriteInt>("MemoryWriteIntW");
    const auto writeDouble = dll.Get<WriteDouble>("MemoryWriteDoubleW");
    const auto writeString = dll.Get<WriteString>("MemoryWriteStringW");
    const auto writeArray = dll.Get<IntArray>("MemoryWriteIntArrayW");
    if (!writeInt || !writeDouble || !writeString || !writeArray)
        return 2;

    // A name of this run's own, so that runs side by side do not meet.
    const std::wstring name = L"Shared." + std::to_wstring(GetCurrentProcessId());
    int array[kArrayLength];
    std::copy(kArray, kArray + kArrayLength, array);
    // Each write returns 1, or 0 after a message box.
    const bool written = writeInt(kGlobalScope, kPrefix, kByName, name.c_str(), kIntAt, kInt) == 1 &&
                         writeDouble(kGlobalScope, kPrefix, kByName, name.c_str(), kDoubleAt, kDouble) == 1 &&
                         writeString(kGlobalScope, kPrefix, kByName, name.c_str(), kTextAt, kText) == 1 &&
                         writeArray(kGlobalScope, kPrefix, kByName, name.c_str(), kArrayAt, array, kArrayLength, 0,
                                    kArrayLength) == 1;
    if (!written) {
        std::printf("A write failed\n");
        return 1;
    }
    std::wprintf(L"Wrote the global area %ls.%ls; starting the reader\n", kPrefix, name.c_str());
    std::fflush(stdout);

    std::wstring commandLine = L"\"" + OwnPath() + L"\" read " + name;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION reader = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &reader)) {
        std::printf("Cannot start the reader (error %lu)\n", GetLastError());
        return 1;
    }
    WaitForSingleObject(reader.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(reader.hProcess, &exitCode);
    CloseHandle(reader.hThread);
    CloseHandle(reader.hProcess);
    std::printf(exitCode == 0 ? "The reader saw every value\n" : "The reader saw a difference\n");
    return static_cast<int>(exitCode);
}

// The reading process: reads the four values by the area's name and compares them.
int Read(const Varrowin& dll, const std::wstring& name)
{
    const auto readInt = dll.Get<ReadInt>("MemoryReadIntW");
    const auto readDouble = dll.Get<ReadDouble>("MemoryReadDoubleW");
    const auto readString = dll.Get<ReadString>("MemoryReadStringW");
    const auto readArray = dll.Get<IntArray>("MemoryReadIntArrayW");
    if (!readInt || !readDouble || !readString || !readArray)
        return 2;

    int differences = 0;
    const auto report = [&](const char* what, const bool same) {
        std::printf("  %-6s %s\n", what, same ? "as written" : "DIFFERS");
        differences += same ? 0 : 1;
    };

    const int number = readInt(kGlobalScope, kPrefix, kByName, name.c_str(), kIntAt);
    std::printf("int:    %d\n", number);
    report("int", number == kInt);

    const double real = readDouble(kGlobalScope, kPrefix, kByName, name.c_str(), kDoubleAt);
    std::printf("double: %g\n", real);
    report("double", real == kDouble);

    // The returned text lies in the library's buffer: copy it before the next string read.
    const wchar_t* text = readString(kGlobalScope, kPrefix, kByName, name.c_str(), kTextAt, kTextLength);
    const std::wstring copy = text != nullptr ? text : L"<null>";
    std::wprintf(L"text:   %ls\n", copy.c_str());
    report("text", copy == kText);

    int array[kArrayLength] = {};
    const int read = readArray(kGlobalScope, kPrefix, kByName, name.c_str(), kArrayAt, array, kArrayLength, 0,
                               kArrayLength);
    std::printf("array:  %d %d %d %d\n", array[0], array[1], array[2], array[3]);
    report("array", read == 1 && std::equal(array, array + kArrayLength, kArray));

    return differences == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const Varrowin dll;
    if (!dll.Loaded())
        return 2;
    if (argc == 3 && std::wstring(argv[1]) == L"read")
        return Read(dll, argv[2]);
    return Write(dll);
}
