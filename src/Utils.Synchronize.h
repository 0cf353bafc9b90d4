#pragma once
// Owning wrappers of the Windows synchronisation objects and the scoped holders
// that release them on every path, also when a failure passes.
//
// Every failure is a thrown std::wstring (Utils.Error). The waits raise nothing:
// they hand back the system's wait result and the caller decides. An abandoned
// mutex (its owner thread ended) is owned by the waiter that receives
// WAIT_ABANDONED, so a caller counts that result as taken.
#include <windows.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "Utils.Handle.h"

namespace Utils::Sync {

// An in-process critical section, always with a spin count of 1. Re-entrant for
// the owning thread; each Enter needs its own Leave.
class CriticalSection {
public:
    CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    virtual ~CriticalSection();

    void Enter() noexcept { EnterCriticalSection(&section_); }
    void Leave() noexcept { LeaveCriticalSection(&section_); }

private:
    void Init(unsigned long spinCount);

    CRITICAL_SECTION section_;
};

// A named kernel mutex (an empty name makes an unnamed one). Creating a name
// that already exists opens the existing mutex: both objects then refer to the
// same kernel mutex, in one process or several.
class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    virtual ~Mutex();  // closes; a failure to close is dropped

    // Closes the handle held before, then creates or opens the mutex. Returns
    // the handle; raises when the system refuses (the handle is then null and
    // the name is the new one).
    void* Create(const std::wstring& name, const int initialOwner = 0, const unsigned long timeOut = INFINITE);

    // Closes the handle. A handle the system reports as invalid is dropped
    // without a failure; any other failure is raised and keeps the handle.
    void Close();

    // Releases the calling thread's ownership; raises when the system refuses
    // (for example when the thread does not own the mutex). No handle: nothing.
    void Release() const;

    // WaitForSingleObject on the handle: WAIT_OBJECT_0, WAIT_ABANDONED (owned
    // all the same), WAIT_TIMEOUT or WAIT_FAILED. No handle: 0 at once.
    unsigned long Wait(unsigned long timeOut) const noexcept;

    HANDLE Handle() const noexcept { return handle_.Get(); }
    const std::wstring& Name() const noexcept { return name_; }
    unsigned long TimeOut() const noexcept { return timeOut_; }

private:
    unsigned long timeOut_ = INFINITE;
    Utils::Handle::Kernel handle_;
    std::wstring name_;
};

// A named kernel event. It has no wait, set or reset of its own: its users
// work on Handle().
class Event {
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    virtual ~Event();  // closes; a failure to close is dropped

    // Closes the handle held before, then creates or opens the event (manual
    // reset and initial state as given; every user passes 0 and 1: an
    // auto-reset event, signalled when created). Raises when refused.
    void* Create(const std::wstring& name, const int manualReset = 0, const int initialState = 1,
                 const unsigned long timeOut = INFINITE);

    // Closes the handle; every failure is raised and keeps the handle.
    void Close();

    HANDLE Handle() const noexcept { return handle_.Get(); }
    const std::wstring& Name() const noexcept { return name_; }
    unsigned long TimeOut() const noexcept { return timeOut_; }

private:
    unsigned long timeOut_ = INFINITE;
    Utils::Handle::Kernel handle_;
    std::wstring name_;
};

namespace Detail {
inline void Take(CriticalSection& section) noexcept { section.Enter(); }
inline void Give(CriticalSection& section) { section.Leave(); }

// A mutex is handed to its holder already owned: the holder only releases it.
inline void Take(const Mutex&) noexcept {}
inline void Give(const Mutex& mutex) { mutex.Release(); }
}  // namespace Detail

// Scoped holder, for T = CriticalSection or Mutex. Over a critical section it
// enters when made; over a mutex it takes over the ownership that the calling
// thread already has (after Mutex::Wait or Utils::Sync::WaitForMultiple). Both
// are released when the holder is destroyed, or earlier by Release(). A null
// pointer makes a holder of nothing.
template <class T>
class Lock {
public:
    explicit Lock(T& object) noexcept : object_(&object) { Detail::Take(object); }
    explicit Lock(T* object) noexcept : object_(object)
    {
        if (object_)
            Detail::Take(*object_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    // A failure to release cannot leave a destructor: it is dropped.
    virtual ~Lock()
    {
        try {
            Release();
        } catch (...) {
        }
    }

    // Releases now; a mutex's release failure is raised (the holder holds
    // nothing afterwards either way).
    void Release()
    {
        if (T* object = std::exchange(object_, nullptr))
            Detail::Give(*object);
    }

    bool Holds() const noexcept { return object_ != nullptr; }

private:
    T* object_;
};

// One wait on the handles given up to the first null handle:
//   WaitForMultiple(1, INFINITE, rw.Handle(), search.Handle(), nullptr)
// Returns the system's result unchanged (WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i,
// WAIT_TIMEOUT or WAIT_FAILED); no handle before the null one is a failed wait.
// The last error is neither cleared nor read.
unsigned long WaitForHandles(int waitAll, unsigned long timeOut, std::initializer_list<HANDLE> handles);

template <class... Handles>
unsigned long WaitForMultiple(int waitAll, unsigned long timeOut, Handles... handles)
{
    return WaitForHandles(waitAll, timeOut, {static_cast<HANDLE>(handles)...});
}

}  // namespace Utils::Sync
