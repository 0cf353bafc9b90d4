#pragma once
// Reference-counted objects, their smart pointers and lazily made singletons.
//
// A shared class derives from Utils::Smart::Base as a VIRTUAL base and is held
// through Utils::Smart::Pointer<T>. Every count change and every change of the
// object a pointer holds happens inside one process-wide critical section,
// GlobalLock(); the lock is re-entrant, so these operations nest. An object is
// deleted (outside the lock) by the release that brings its count to 0.
#include <utility>

#include "Utils.Synchronize.h"

namespace Utils::Smart {

// The one process-wide lock of all counted objects, made on the first call.
// The first call happens while the library loads (the static singleton holders
// are built then); after DeleteGlobalLock the next call makes a new one.
Utils::Sync::CriticalSection* GlobalLock();

// The detach step: deletes the lock and clears its pointer. Holders destroyed
// afterwards make a new lock through GlobalLock().
void DeleteGlobalLock() noexcept;

class Base {
public:
    Base() noexcept = default;
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;
    virtual ~Base() = default;

    // Comparisons a counted class may define for itself; here they always raise.
    virtual bool Equals(Base* other);
    virtual bool Less(Base* other);

    // Lowers the count under the lock and deletes the object when it reaches 0.
    // A count below 0 raises (and stays negative).
    void Release();

    int ReferenceCount() const noexcept { return referenceCount_; }
    int WeakId() const noexcept { return weakId_; }

private:
    template <class T>
    friend class Pointer;

    // Raises the count under the lock; callers already hold it, so this nests.
    void AddReference();

    int referenceCount_ = 0;
    int weakId_ = -1;
};

// Holds one unit of its object's count; null when empty. Reading the object
// takes no lock and nothing checks it for null.
template <class T>
class Pointer {
public:
    Pointer() { Guard lock(*GlobalLock()); }

    explicit Pointer(T* object)
    {
        Guard lock(*GlobalLock());
        Take(object);
    }

    Pointer(const Pointer& other)
    {
        Guard lock(*GlobalLock());
        Take(other.object_);
    }

    // Moves the other pointer's unit over; no count changes.
    Pointer(Pointer&& other)
    {
        Guard lock(*GlobalLock());
        object_ = std::exchange(other.object_, nullptr);
    }

    // The old object is released after the lock is left; assigning the object
    // already held leaves its count as it was.
    Pointer& operator=(T* object)
    {
        return Replace([object] { return object; });
    }

    // The source is read under the lock too: read before it, its object could
    // lose its last unit to another thread and be counted again after deletion.
    Pointer& operator=(const Pointer& other)
    {
        return Replace([&other] { return other.object_; });
    }

    Pointer& operator=(Pointer&& other)
    {
        if (this == &other)
            return *this;
        T* old = nullptr;
        {
            Guard lock(*GlobalLock());
            old = std::exchange(object_, std::exchange(other.object_, nullptr));
        }
        ReleaseObject(old);
        return *this;
    }

    // A failure cannot leave a destructor: a negative count is dropped here.
    virtual ~Pointer()
    {
        try {
            T* old = nullptr;
            {
                Guard lock(*GlobalLock());
                old = std::exchange(object_, nullptr);
            }
            ReleaseObject(old);
        } catch (...) {
        }
    }

    T* Get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    using Guard = Utils::Sync::Lock<Utils::Sync::CriticalSection>;

    // Under the lock: counts and stores the object (null gives an empty pointer).
    void Take(T* object)
    {
        if (object)
            static_cast<Base*>(object)->AddReference();
        object_ = object;
    }

    static void ReleaseObject(T* object)
    {
        if (object)
            static_cast<Base*>(object)->Release();
    }

    // Holds the object that `source` reads under the lock, and lets the old
    // one go after the lock is left.
    template <class Source>
    Pointer& Replace(Source source)
    {
        T* old = nullptr;
        {
            Guard lock(*GlobalLock());
            T* const object = source();
            old = std::exchange(object_, nullptr);
            Take(object);
        }
        ReleaseObject(old);
        return *this;
    }

    T* object_ = nullptr;
};

// Get-or-create of a process-wide singleton kept in holder (a static
// Pointer<T> that is empty after load): under the lock, makes the object on
// the first call and returns a counted copy. A failing constructor leaves the
// holder empty, and the next call tries again; two threads calling at once get
// the same object.
template <class T>
Pointer<T> GetOrCreate(Pointer<T>& holder)
{
    Utils::Sync::Lock<Utils::Sync::CriticalSection> lock(*GlobalLock());
    if (!holder)
        holder = new T();
    return Pointer<T>(holder);
}

}  // namespace Utils::Smart
