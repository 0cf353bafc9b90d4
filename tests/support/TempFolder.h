#pragma once
// A new folder of its own for one test, inside the TEMP folder, named after
// the running test and the process id (tests run in parallel processes). It and
// the files in it are removed when the object goes. Beside it, checks of the
// files, handles and sections that a test leaves behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestName.h"

namespace TestSupport {

// The files in a folder (names only, no subfolders).
inline std::vector<std::wstring> FilesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

class TempFolder {
public:
    // Named after the running test (parameterised tests carry "/" in their
    // names, which no folder name may).
    TempFolder() : TempFolder(FolderTag()) {}
    // Named after the tag given.
    explicit TempFolder(const std::wstring& tag)
    {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, temp);
        // Always a new, empty folder: one left by an earlier run whose files
        // were still open when it ended (and whose process id this one took
        // over) is passed by.
        const std::wstring stem = std::wstring(temp) + L"Varrowin." + tag + L"." + std::to_wstring(GetCurrentProcessId());
        path_ = stem;
        for (int attempt = 1; !CreateDirectoryW(path_.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS;
             ++attempt)
            path_ = stem + L"." + std::to_wstring(attempt);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder()
    {
        for (const std::wstring& name : FilesIn(path_))
            DeleteFileW((path_ + L"\\" + name).c_str());
        RemoveDirectoryW(path_.c_str());
    }

    // The folder, without a trailing backslash.
    const std::wstring& Path() const { return path_; }
    // A path of the given name inside the folder.
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    static std::wstring FolderTag()
    {
        std::wstring tag = TestTag();
        std::replace(tag.begin(), tag.end(), L'/', L'.');
        return tag;
    }

    std::wstring path_;
};

// True when a file (not a folder) exists at the path.
inline bool FileExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The length of the file at the path, or -1 when it cannot be read.
inline long long FileLength(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Writes the bytes to a new file at the path (replacing any).
inline bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

// True while the handle value names an open handle of this process. A closed
// value may be taken again by the next handle the process opens (failure
// texts can open system files); IsOpenOn is the sure check for a file.
inline bool IsOpenHandle(HANDLE handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

// True while the handle is open on the file at the path. A closed handle's
// value may soon name another object (the system reuses free slots), so the
// check asks what the handle opens, not only whether it is open.
inline bool IsOpenOn(HANDLE handle, const std::wstring& path)
{
    wchar_t opened[1024] = {};
    const DWORD length = GetFinalPathNameByHandleW(handle, opened, 1024, 0);
    if (length == 0 || length >= 1024)
        return false;
    const std::wstring text(opened, length);
    const std::wstring name = path.substr(path.rfind(L'\\') + 1);
    return text.size() > name.size() && text.compare(text.size() - name.size(), name.size(), name) == 0 &&
           text[text.size() - name.size() - 1] == L'\\';
}

// Whether a section of that kernel name exists for anyone.
inline bool SectionExists(const std::wstring& kernelName)
{
    const HANDLE section = OpenFileMappingW(FILE_MAP_READ, FALSE, kernelName.c_str());
    if (section == nullptr)
        return false;
    CloseHandle(section);
    return true;
}

// The value a fresh kernel handle takes now: the lowest free slot. Equal values
// before and after a loop show that the loop left no handle open.
inline HANDLE NextHandleValue()
{
    const HANDLE probe = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(probe);
    return probe;
}

}  // namespace TestSupport
