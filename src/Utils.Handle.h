#pragma once
// Move-only owners of kernel handles and mapped views. Each kind knows its own
// invalid value; closing keeps the thread's last-error value, so a failure text
// built after a cleanup still describes the call that failed.
#include <windows.h>

#include <utility>

namespace Utils::Handle {

template <class Traits>
class Unique {
public:
    using Type = typename Traits::Type;

    Unique() noexcept = default;
    explicit Unique(Type value) noexcept : value_(value) {}
    Unique(Unique&& other) noexcept : value_(other.Release()) {}
    Unique& operator=(Unique&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    ~Unique() { Reset(); }

    Type Get() const noexcept { return value_; }
    bool Valid() const noexcept { return value_ != Traits::Invalid(); }
    explicit operator bool() const noexcept { return Valid(); }

    // Gives up ownership without closing.
    Type Release() noexcept { return std::exchange(value_, Traits::Invalid()); }

    // Closes the owned value (if any) and takes the new one.
    void Reset(Type value = Traits::Invalid()) noexcept
    {
        const Type old = std::exchange(value_, value);
        if (old != Traits::Invalid()) {
            const DWORD lastError = GetLastError();
            Traits::Close(old);
            SetLastError(lastError);
        }
    }

private:
    Type value_ = Traits::Invalid();
};

// Mutexes, events, file mappings, processes: null when there is none.
struct KernelTraits {
    using Type = HANDLE;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type handle) noexcept { CloseHandle(handle); }
};

// Files: INVALID_HANDLE_VALUE when there is none.
struct FileTraits {
    using Type = HANDLE;
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Type handle) noexcept { CloseHandle(handle); }
};

// A mapped view of a file mapping, unmapped on close.
struct ViewTraits {
    using Type = void*;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type address) noexcept { UnmapViewOfFile(address); }
};

using Kernel = Unique<KernelTraits>;
using File = Unique<FileTraits>;
using View = Unique<ViewTraits>;

}  // namespace Utils::Handle
