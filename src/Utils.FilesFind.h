#pragma once
// The status of a path (absent, directory or file) and the silent removal of
// a file through the shell.
#include <windows.h>

#include <string>

#include "Utils.Synchronize.h"

namespace Utils {

class FilesFind {
public:
    // Where a search looks.
    enum : unsigned short { ModeNone = 0, ModeLocal = 1, ModeInternet = 2 };
    // What a path names.
    enum : unsigned short { StatusAbsent = 0, StatusDirectory = 1, StatusFile = 2 };

    FilesFind();
    FilesFind(const FilesFind&) = delete;
    FilesFind& operator=(const FilesFind&) = delete;
    virtual ~FilesFind();

    // The status of a local path, through an object made for this one call.
    static unsigned short StatusLocal(const std::wstring& path);

    // The status of the path in the object's mode. Only the local mode
    // searches; without it the object is not set up for searching and the
    // call raises. A path that cannot be searched has status 0.
    unsigned short Status(const std::wstring& path);

    // Back to no mode, no connection, no flags.
    void Clear();

    unsigned long FindFlags = 0;
    ULONG_PTR FindContext = 0;
    void* Connection = nullptr;
    unsigned short Mode = ModeNone;
    Utils::Sync::CriticalSection Section;

private:
    void SetLocal();
};

// Removes the one file (or folder) named by from, without any window and not
// into the recycle bin; to takes no part in a deletion. A path holding a NUL
// or a wildcard is refused, so exactly the named path can be removed.
// Returns true only when the shell removed it; nothing is raised.
bool ShellDeleteFiles(const std::wstring& from, const std::wstring& to);
bool ShellDeleteFile(const std::wstring& path);

}  // namespace Utils
