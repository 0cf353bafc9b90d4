#pragma once
// A file on disk reached through a system file handle: created at a path with
// fixed creation parameters, its pointer moved, its end fixed, its size read,
// read and written in chunks, and closed. Every operation runs under the
// object's own critical section and raises a composed wide failure text.
#include <windows.h>

#include <string>

#include "Utils.Handle.h"
#include "Utils.Smart.h"
#include "Utils.Synchronize.h"

namespace Utils {

// What every file kind has: the open handle and the path it was opened by,
// and the four low-level operations on a handle.
template <typename H>
class FileOperation;

template <>
class FileOperation<void*> {
public:
    FileOperation() = default;
    FileOperation(const FileOperation&) = delete;
    FileOperation& operator=(const FileOperation&) = delete;
    virtual ~FileOperation() = default;

    virtual void _Close(void* const handle) = 0;
    virtual unsigned __int64 _Read(void* const handle, void* const buffer, const unsigned __int64 count) = 0;
    virtual __int64 _SetPointer(void* const handle, const int origin, const __int64 distance) = 0;
    virtual unsigned __int64 _Write(void* const handle, const void* const buffer, const unsigned __int64 count) = 0;

    // The open file; holds no handle when none is open.
    Utils::Handle::File Handle;
    std::wstring Path;
};

class FileHdd : public FileOperation<void*>, public virtual Utils::Smart::Base {
public:
    // Chunk of one ReadFile/WriteFile call: one byte less than 4 GiB.
    static constexpr unsigned __int64 ChunkSize = 0xFFFFFFFFULL;

    FileHdd();
    // Releases the handle (closing it only when the object owns it) and
    // closes the event; failures are dropped.
    ~FileHdd() override;

    // Back to the defaults below; the handle is dropped without being closed.
    void SetDefault();

    // Binds the object to a file by path or by handle: checks the path, closes
    // the handle held (whoever owns it), resets, takes the arguments, splits
    // the path and creates the file's named event. The last flag has no effect.
    void Init(const std::wstring& path, void* const handle, const bool ownsHandle, const bool unused = false);
    // Fills Directory, NameFile, NameFileNoExt and Extension from Path.
    void SplitPath();

    // Asks that the next Create make a file the system removes once its last
    // handle is gone, a section made on it included; the file is shared for
    // deletion too, so that nobody who opens it meanwhile locks that out.
    // Init resets it: call it after Init.
    void DeleteOnClose();

    // Closes the file held and creates the file at Path anew (CREATE_ALWAYS);
    // returns the new handle (null when the system gave none without an error).
    void* Create();
    // Checks the path and calls CreateFileW with the object's parameters.
    void* _Create(const std::wstring& path, const unsigned long disposition);
    // The name of a creation disposition (the system's code; 0 stands for none).
    static std::wstring NameDisposition(const unsigned long disposition);

    // Sets the file's length by the pointer and the physical end; returns the
    // length reached. Only int is defined.
    template <typename T>
    __int64 Resize(const T size);

    // origin: 0 FILE_BEGIN, 1 FILE_CURRENT, 2 FILE_END. Returns the new position.
    __int64 _SetPointer(void* const handle, const int origin, const __int64 distance) override;
    // Makes the pointer position the file's end.
    void SetEndPhysical(void* const handle);
    __int64 _SizeEx64(void* const handle);

    unsigned __int64 _Read(void* const handle, void* const buffer, const unsigned __int64 count) override;
    unsigned __int64 _Write(void* const handle, const void* const buffer, const unsigned __int64 count) override;

    // Closes the handle given (null does nothing); Handle is left alone.
    void _Close(void* const handle) override;
    // Closes the object's own handle through _Close and clears Handle.
    void Close();

    // Returns when the handle is not null, raises otherwise; context is the
    // caller's place text.
    void CheckHandle(const std::wstring& context, void* const handle);
    std::wstring PathByHandle(void* const handle);

    // Closes Handle when the object owns it, then clears it and resets.
    void Release();

    // The open handle, null when none is open.
    void* HandleValue() const noexcept;

    bool OwnsHandle = true;
    unsigned long Access = GENERIC_READ | GENERIC_WRITE;
    unsigned long Attributes = FILE_ATTRIBUTE_NORMAL;
    unsigned long Share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    void* Template = nullptr;
    std::wstring Extension;
    std::wstring NameFile;
    std::wstring NameFileNoExt;
    std::wstring Directory;
    Utils::Sync::CriticalSection Section;
    // Named after the path, for other processes to open; nothing here waits on it.
    Utils::Sync::Event EventFile;

private:
    // Raises the failure composed in text after closing the handle it concerns.
    [[noreturn]] void CloseAndThrow(void* const handle, std::wstring text);

    // The whole of _Read and _Write: moves count bytes in chunks through move;
    // a chunk the system fails or cuts short closes the handle and raises with
    // the chunk's number, failedText and the path.
    template <class Move>
    unsigned __int64 MoveWhole(void* const handle, const unsigned __int64 count, const char* signature,
                               const wchar_t* failedText, Move move);
};

template <>
__int64 FileHdd::Resize<int>(const int size);

}  // namespace Utils
