/*
 * Implements the owning wrappers of a critical section, a kernel mutex and a kernel event, and the
 * multi-handle wait. Create on either kernel object first closes the handle held before, then
 * stores the time-out and name and makes the object. Close hands the handle back to the system and
 * only then drops it, and each destructor routes its close through one helper that swallows a
 * failure. Every raising call clears the last error first, so a last error read after a failure
 * comes from this call, not an earlier one.
 */
#include "Utils.Synchronize.h"

#include <vector>

#include "Utils.Error.h"

namespace Utils::Sync {

namespace {

// The module name that every failure place in this file carries next to its signature text.
constexpr char kSource[] = "Utils.Synchronize";

// Signature texts of the raising operations, as the failure texts name them.
constexpr char kInitSignature[] = "void __cdecl Utils::Sync::CriticalSection::Init(unsigned long)";
constexpr char kMutexCreateSignature[] =
    "void *__cdecl Utils::Sync::Mutex::Create(const class std::basic_string<wchar_t,struct "
    "std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,const int,const unsigned long)";
constexpr char kMutexCloseSignature[] = "void __cdecl Utils::Sync::Mutex::Close(void)";
constexpr char kMutexReleaseSignature[] = "void __cdecl Utils::Sync::Mutex::Release(void) const";
constexpr char kEventCreateSignature[] =
    "void *__cdecl Utils::Sync::Event::Create(const class std::basic_string<wchar_t,struct "
    "std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,const int,const int,const unsigned long)";
constexpr char kEventCloseSignature[] = "void __cdecl Utils::Sync::Event::Close(void)";

constexpr wchar_t kMutexBefore[] = L"Объект синхроизации \"Мьютекс\" с именем \"";
constexpr wchar_t kEventBefore[] = L"Объект синхроизации \"Событие\" с именем \"";

// Puts the name between two fixed texts: with name L"Q" and after L"\" не создан.", the name ends
// up inside the quotes that before opens.
std::wstring NamedMessage(const wchar_t* before, const std::wstring& name, const wchar_t* after)
{
    return before + name + after;
}

// The system makes an unnamed object for a null name, never for an empty one.
const wchar_t* NameOrNull(const std::wstring& name) noexcept
{
    return name.empty() ? nullptr : name.c_str();
}

// A destructor's close: a failure cannot leave it, and a handle the system
// refused to close is let go, never tried a second time.
template <class Object>
void CloseInDestructor(Object& object, Utils::Handle::Kernel& handle) noexcept
{
    try {
        // Close drops the handle itself once it succeeds, so the catch runs only when a close
        // failed and left the handle held.
        object.Close();
    } catch (...) {
        handle.Release();
    }
}

}  // namespace

// --- CriticalSection ---------------------------------------------------------

CriticalSection::CriticalSection()
{
    // Init runs only here, so every section gets spin count 1; if it throws, the constructor fails
    // and the destructor never runs, so DeleteCriticalSection never meets an uninitialised
    // section.
    Init(1);
}

CriticalSection::~CriticalSection()
{
    DeleteCriticalSection(&section_);
}

void CriticalSection::Init(unsigned long spinCount)
{
    SetLastError(0);
    if (!InitializeCriticalSectionAndSpinCount(&section_, spinCount))
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(kInitSignature, kSource),
                                           L"Неудачная инициализация критической секции.", true);
}

// --- Mutex -------------------------------------------------------------------

Mutex::~Mutex()
{
    CloseInDestructor(*this, handle_);
}

void* Mutex::Create(const std::wstring& name, const int initialOwner, const unsigned long timeOut)
{
    // Closing first keeps a second Create from leaking the earlier handle; if that close throws,
    // name and time-out still belong to the old object.
    Close();
    timeOut_ = timeOut;
    name_ = name;
    SetLastError(0);
    // Any nonzero initialOwner asks for ownership at creation; an empty name passes null and makes
    // an unnamed mutex.
    handle_.Reset(CreateMutexW(nullptr, initialOwner != 0, NameOrNull(name_)));
    if (!handle_)
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(kMutexCreateSignature, kSource),
                                           NamedMessage(kMutexBefore, name_, L"\" не создан."), true);
    return handle_.Get();
}

void Mutex::Close()
{
    SetLastError(0);
    // A handle the system no longer knows is as good as closed.
    if (handle_ && !CloseHandle(handle_.Get()) && GetLastError() != ERROR_INVALID_HANDLE)
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(kMutexCloseSignature, kSource),
                                           NamedMessage(kMutexBefore, name_, L"\" не закрыт."), true);
    // Reached only when the handle closed, was already null, or was reported invalid; the wrapper
    // then holds no handle.
    handle_.Release();
}

void Mutex::Release() const
{
    SetLastError(0);
    if (handle_ && !ReleaseMutex(handle_.Get()))
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(kMutexReleaseSignature, kSource),
                                           NamedMessage(kMutexBefore, name_, L"\" не освобождён."), true);
}

unsigned long Mutex::Wait(unsigned long timeOut) const noexcept
{
    // Without a handle it reports WAIT_OBJECT_0 at once, and a Lock taken after it later finds
    // nothing to release, since Release does nothing without a handle.
    return handle_ ? WaitForSingleObject(handle_.Get(), timeOut) : WAIT_OBJECT_0;
}

// --- Event -------------------------------------------------------------------

Event::~Event()
{
    CloseInDestructor(*this, handle_);
}

void* Event::Create(const std::wstring& name, const int manualReset, const int initialState,
                    const unsigned long timeOut)
{
    Close();
    timeOut_ = timeOut;
    name_ = name;
    SetLastError(0);
    handle_.Reset(CreateEventW(nullptr, manualReset != 0, initialState != 0, NameOrNull(name_)));
    if (!handle_)
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(kEventCreateSignature, kSource),
                                           NamedMessage(kEventBefore, name_, L"\" не создано."), true);
    return handle_.Get();
}

void Event::Close()
{
    SetLastError(0);
    // Unlike Mutex::Close, an invalid-handle error is raised here too, and the handle stays held.
    if (handle_ && !CloseHandle(handle_.Get()))
        throw Utils::Error::ExceptionTextW(UTILS_PLACE(kEventCloseSignature, kSource),
                                           NamedMessage(kEventBefore, name_, L"\" не закрыто."), true);
    handle_.Release();
}

// --- Waits -------------------------------------------------------------------

unsigned long WaitForHandles(int waitAll, unsigned long timeOut, std::initializer_list<HANDLE> handles)
{
    std::vector<HANDLE> list;
    for (HANDLE handle : handles) {
        // The list stops at the first null handle, so {a, nullptr, b} waits on a only and b is
        // never seen.
        if (!handle)
            break;
        list.push_back(handle);
    }
    // Handles keep their order, so the i in WAIT_OBJECT_0 + i is the handle's place among those
    // given.
    return WaitForMultipleObjects(static_cast<DWORD>(list.size()), list.data(), waitAll, timeOut);
}

}  // namespace Utils::Sync
