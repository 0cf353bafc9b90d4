/*
 * Tests the Utils::Sync wrappers. Critical sections are held through nested Lock holders, and
 * mutexes and events are created unnamed or shared by name. The tests check mutex ownership across
 * threads and processes, and the failure texts of refused create, release and close calls. They
 * also check that no handle is leaked, that WaitForMultiple stops at the first null handle, and
 * that Lock holders over mutexes release them. Work that needs its own thread runs through Worker,
 * since mutex ownership is per thread. Cross-process cases run as TEST_CHILD bodies through
 * RunChild, and kernel names are made unique per test by TestName.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FailureText.h"
#include "TestName.h"
#include "Utils.Handle.h"
#include "Utils.Synchronize.h"

namespace {

using TestSupport::CaughtFailure;
using TestSupport::ExpectedFailure;
using Utils::Sync::CriticalSection;
using Utils::Sync::Event;
using Utils::Sync::Lock;
using Utils::Sync::Mutex;
using Utils::Sync::WaitForMultiple;

constexpr char kSource[] = "Utils.Synchronize";
// The value Result reports when the thread has not ended in time; it matches none of the results
// the tests expect, so a hang fails the comparison.
constexpr DWORD kStillRunning = 0xDEAD;

// Signatures exactly as the failure texts quote them.
const std::string kMutexCreate =
    "void *__cdecl Utils::Sync::Mutex::Create(const class std::basic_string<wchar_t,struct "
    "std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,const int,const unsigned long)";
const std::string kEventCreate =
    "void *__cdecl Utils::Sync::Event::Create(const class std::basic_string<wchar_t,struct "
    "std::char_traits<wchar_t>,class std::allocator<wchar_t> > &,const int,const int,const unsigned long)";
const std::string kMutexRelease = "void __cdecl Utils::Sync::Mutex::Release(void) const";
const std::string kEventClose = "void __cdecl Utils::Sync::Event::Close(void)";

std::wstring MutexMessage(const std::wstring& name, const std::wstring& after)
{
    // The caller's suffix closes the quote around the name and states the outcome.
    return L"Объект синхроизации \"Мьютекс\" с именем \"" + name + after;
}

std::wstring EventMessage(const std::wstring& name, const std::wstring& after)
{
    return L"Объект синхроизации \"Событие\" с именем \"" + name + after;
}

// A kernel object name of this test alone (tests run in parallel under one server).
std::wstring TestName(const std::wstring& suffix)
{
    return L"Varrowin.Tests." + TestSupport::TestTag() + L"." + suffix;
}

// Work on a thread of its own: ownership of a mutex is per thread.
class Worker {
public:
    explicit Worker(std::function<DWORD()> work)
    {
        // The job lives on the heap so it outlives this frame. Run takes ownership of it; when
        // CreateThread fails, the unique_ptr still owns it and deletes it here.
        auto job = std::make_unique<std::function<DWORD()>>(std::move(work));
        thread_.Reset(CreateThread(nullptr, 0, &Worker::Run, job.get(), 0, nullptr));
        if (thread_)
            job.release();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    // Waits so that locals captured by reference outlive the work, up to 10 s.
    ~Worker() { WaitForSingleObject(thread_.Get(), 10000); }

    // A wait result of 0 is WAIT_OBJECT_0, meaning the thread has ended.
    bool EndsWithin(DWORD milliseconds) const { return WaitForSingleObject(thread_.Get(), milliseconds) == 0; }

    // The thread's result, or kStillRunning when it does not end within 10 s.
    DWORD Result() const
    {
        DWORD code = kStillRunning;
        if (EndsWithin(10000))
            GetExitCodeThread(thread_.Get(), &code);
        return code;
    }

private:
    static DWORD WINAPI Run(void* job)
    {
        const std::unique_ptr<std::function<DWORD()>> work(static_cast<std::function<DWORD()>*>(job));
        return (*work)();
    }

    Utils::Handle::Kernel thread_;
};

DWORD OnOtherThread(std::function<DWORD()> work)
{
    // Result waits for the end, and the temporary's destructor then returns at once.
    return Worker(std::move(work)).Result();
}

// Takes the mutex without waiting and gives it back: 0 when it was free.
DWORD TakeAndGiveBack(const Mutex& mutex)
{
    const DWORD result = mutex.Wait(0);
    // WAIT_ABANDONED also grants ownership, so both results must be released. Any other result
    // took nothing.
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
        mutex.Release();
    return result;
}

// --- critical sections --------------------------------------------------------

TEST(CriticalSection, NestedHoldersExcludeOtherThreads)
{
    CriticalSection section;
    int counter = 0;  // a plain read-modify-write: only the lock keeps it exact
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < 4; ++i)
        workers.push_back(std::make_unique<Worker>([&] {
            for (int n = 0; n < 2000; ++n) {
                Lock<CriticalSection> outer(section);
                // The pointer form of the holder; re-entering on the same thread must not block.
                Lock<CriticalSection> inner(&section);
                const int seen = counter;
                // Yielding inside the lock widens the window in which missing exclusion would lose
                // increments.
                if (n % 64 == 0)
                    SwitchToThread();
                counter = seen + 1;
            }
            return DWORD{0};
        }));
    for (auto& worker : workers)
        EXPECT_EQ(worker->Result(), 0u);
    // 4 workers times 2000 passes.
    EXPECT_EQ(counter, 8000);
}

TEST(CriticalSection, IsHeldUntilTheOutermostHolderLeavesAndLeftWhenAFailurePasses)
{
    CriticalSection section;
    {
        Lock<CriticalSection> outer(section);
        { Lock<CriticalSection> inner(section); }
        Worker contender([&] {
            Lock<CriticalSection> lock(section);
            return DWORD{1};
        });
        // The inner holder has already left, yet the section stays held by the outer one.
        EXPECT_FALSE(contender.EndsWithin(200)) << "entered while the outer holder still held the section";
        // An early Release frees the section, so the contender then enters and returns 1.
        outer.Release();
        EXPECT_FALSE(outer.Holds());
        EXPECT_EQ(contender.Result(), 1u);
    }

    try {
        Lock<CriticalSection> lock(section);
        throw std::wstring(L"failure");
    } catch (const std::wstring&) {
    }
    // The throw unwound the holder, so another thread can enter at once.
    EXPECT_EQ(OnOtherThread([&] {
                  Lock<CriticalSection> lock(section);
                  return DWORD{1};
              }),
              1u);
}

// --- mutexes ------------------------------------------------------------------

TEST(Mutex, WithoutHandleWaitsAndReleasesNothing)
{
    Mutex mutex;
    EXPECT_EQ(mutex.Handle(), nullptr);
    EXPECT_EQ(mutex.Name(), L"");
    EXPECT_EQ(mutex.TimeOut(), INFINITE);
    // Without a handle, Wait returns 0 at once, and Release and Close do nothing.
    EXPECT_EQ(mutex.Wait(0), 0u);
    EXPECT_NO_THROW(mutex.Release());
    EXPECT_NO_THROW(mutex.Close());
}

TEST(Mutex, EmptyNameMakesAnUnnamedMutexOwnedOnlyByItsWaiter)
{
    Mutex mutex;
    // An empty name gives an unnamed mutex, and Create returns its handle.
    ASSERT_NE(mutex.Create(L"", 0, INFINITE), nullptr);
    EXPECT_EQ(mutex.Name(), L"");
    EXPECT_EQ(mutex.TimeOut(), INFINITE);

    ASSERT_EQ(mutex.Wait(INFINITE), WAIT_OBJECT_0);
    // This thread owns it, so another thread's zero wait times out.
    EXPECT_EQ(OnOtherThread([&] { return mutex.Wait(0); }), static_cast<DWORD>(WAIT_TIMEOUT));
    mutex.Release();
    EXPECT_EQ(OnOtherThread([&] { return TakeAndGiveBack(mutex); }), 0u);
}

TEST(Mutex, ObjectsOfOneNameShareTheKernelMutex)
{
    const std::wstring name = TestName(L"Shared");
    Mutex first;
    Mutex second;
    first.Create(name);
    second.Create(name);
    // Two opens of one name give two handles to one kernel mutex, as the cross-thread waits below
    // show.
    EXPECT_NE(first.Handle(), second.Handle());
    EXPECT_EQ(second.Name(), name);

    ASSERT_EQ(first.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(OnOtherThread([&] { return second.Wait(0); }), static_cast<DWORD>(WAIT_TIMEOUT));
    first.Release();
    EXPECT_EQ(OnOtherThread([&] { return TakeAndGiveBack(second); }), 0u);
}

// Tries the named mutex without waiting; exits still owning it when it got it.
TEST_CHILD(TryNamedMutex)
{
    Mutex mutex;
    mutex.Create(arguments.at(0));
    // The wait result is the exit code; on success the mutex is never released, so it is abandoned
    // when the process ends.
    return static_cast<int>(mutex.Wait(0));
}

TEST(Mutex, IsSharedByNameWithAnotherProcessAndAbandonedByItsEnd)
{
    const std::wstring name = TestName(L"Process");
    Mutex mutex;
    mutex.Create(name);
    ASSERT_EQ(mutex.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(TestSupport::RunChild(L"TryNamedMutex", {name}), static_cast<int>(WAIT_TIMEOUT));
    mutex.Release();

    // Free now, so the child takes it and ends while owning it.
    EXPECT_EQ(TestSupport::RunChild(L"TryNamedMutex", {name}), static_cast<int>(WAIT_OBJECT_0));
    // The child ended owning it: the next waiter gets it, flagged abandoned.
    EXPECT_EQ(mutex.Wait(INFINITE), static_cast<DWORD>(WAIT_ABANDONED));
    EXPECT_NO_THROW(mutex.Release());
}

TEST(Mutex, CreateClosesTheHandleItHeldBefore)
{
    const std::wstring oldName = TestName(L"Old");
    Mutex mutex;
    mutex.Create(oldName);
    mutex.Create(TestName(L"New"));
    EXPECT_EQ(mutex.Name(), TestName(L"New"));

    // Clears the last error so the code checked below is set by OpenMutexW alone.
    SetLastError(0);
    const Utils::Handle::Kernel reopened(OpenMutexW(SYNCHRONIZE, FALSE, oldName.c_str()));
    // The second Create closed the only handle to the old name, so the object is gone and opening
    // it fails.
    EXPECT_FALSE(reopened) << "the first mutex is still open";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Mutex, ReleaseByAThreadThatDoesNotOwnItRaises)
{
    const std::wstring name = TestName(L"NotOwned");
    Mutex mutex;
    mutex.Create(name);
    const std::wstring failure = CaughtFailure([&] { mutex.Release(); });
    EXPECT_EQ(failure, ExpectedFailure(failure, kMutexRelease, kSource, MutexMessage(name, L"\" не освобождён."),
                                       ERROR_NOT_OWNER));
    // The mutex is still free after the failed release.
    EXPECT_EQ(TakeAndGiveBack(mutex), 0u) << "a failed release changes nothing";
}

// Another kind of object already holds the name: the system refuses it.
TEST(Mutex, CreateRefusedForANameOfAnotherKindRaisesAndKeepsTheName)
{
    const std::wstring name = TestName(L"Taken");
    Event event;
    event.Create(name);
    Mutex mutex;
    // An existing handle shows whether the refused Create drops it.
    mutex.Create(L"");

    const std::wstring failure = CaughtFailure([&] { mutex.Create(name); });
    EXPECT_EQ(failure, ExpectedFailure(failure, kMutexCreate, kSource, MutexMessage(name, L"\" не создан."),
                                       ERROR_INVALID_HANDLE));
    // After the refusal the wrapper holds no handle but records the requested name.
    EXPECT_EQ(mutex.Handle(), nullptr);
    EXPECT_EQ(mutex.Name(), name);
}

TEST(Event, CreateRefusedForANameOfAnotherKindRaisesAndKeepsTheName)
{
    const std::wstring name = TestName(L"Taken");
    Mutex mutex;
    mutex.Create(name);
    Event event;

    const std::wstring failure = CaughtFailure([&] { event.Create(name, 0, 1, INFINITE); });
    EXPECT_EQ(failure, ExpectedFailure(failure, kEventCreate, kSource, EventMessage(name, L"\" не создано."),
                                       ERROR_INVALID_HANDLE));
    EXPECT_EQ(event.Handle(), nullptr);
    EXPECT_EQ(event.Name(), name);
}

// A handle closed behind the wrapper's back is one the system calls invalid.
TEST(Mutex, CloseDropsAHandleTheSystemCallsInvalid)
{
    Mutex mutex;
    mutex.Create(TestName(L"Closed"));
    // The handle is closed directly, so the wrapper's copy becomes invalid.
    ASSERT_TRUE(CloseHandle(mutex.Handle()));
    // Mutex::Close tolerates the invalid handle and drops it, unlike Event::Close below.
    EXPECT_NO_THROW(mutex.Close());
    EXPECT_EQ(mutex.Handle(), nullptr);
    EXPECT_EQ(mutex.Name(), TestName(L"Closed")) << "Close keeps the name";
}

TEST(Event, CloseRaisesForAHandleTheSystemCallsInvalidAndKeepsIt)
{
    const std::wstring name = TestName(L"Closed");
    Event event;
    event.Create(name);
    const HANDLE stale = event.Handle();
    ASSERT_TRUE(CloseHandle(stale));

    const std::wstring failure = CaughtFailure([&] { event.Close(); });
    EXPECT_EQ(failure, ExpectedFailure(failure, kEventClose, kSource, EventMessage(name, L"\" не закрыто."),
                                       ERROR_INVALID_HANDLE));
    // Event::Close raises and leaves the stale handle in place.
    EXPECT_EQ(event.Handle(), stale);
}

TEST(Event, IsAutoResetSignalledWhenMadeAndSharedByName)
{
    const std::wstring name = TestName(L"Shared");
    Event first;
    Event second;
    first.Create(name);
    second.Create(name, 0, 1, INFINITE);
    // The second object opens the event made by the first, whose defaults leave it signalled; this
    // wait consumes the signal.
    EXPECT_EQ(WaitForSingleObject(second.Handle(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(first.Handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "not reset by the wait";
    SetEvent(first.Handle());
    EXPECT_EQ(WaitForSingleObject(second.Handle(), 0), WAIT_OBJECT_0);
}

// A fresh handle takes the lowest free slot: a leak shows as a different slot.
TEST(SyncObjects, RecreatingAndDestroyingLeaveNoHandleOpen)
{
    // Creates an event and closes it at once, returning the slot value it had; the system hands
    // out the lowest free slot.
    const auto probe = [] { return Utils::Handle::Kernel(CreateEventW(nullptr, TRUE, FALSE, nullptr)).Get(); };
    const HANDLE before = probe();
    for (int i = 0; i < 20; ++i) {
        Mutex mutex;
        mutex.Create(TestName(L"First"));
        mutex.Create(TestName(L"Second"));
        Event event;
        event.Create(TestName(L"Event"));
        event.Create(L"");
        mutex.Wait(INFINITE);
        // The holder releases the ownership taken by the wait at scope end, before the objects
        // close.
        Lock<Mutex> held(mutex);
    }
    // A handle left open by any iteration would take the slot, and the probe would get a different
    // value.
    EXPECT_EQ(probe(), before);
}

// --- waits on several handles ---------------------------------------------------

TEST(WaitForMultiple, WaitsOnTheHandlesBeforeTheFirstNull)
{
    Event set;
    Event unset;
    set.Create(L"", 1, 1);
    // The third argument sets the initial state: set starts signalled and unset does not. set
    // stays signalled through the waits that see it.
    unset.Create(L"", 1, 0);

    EXPECT_EQ(WaitForMultiple(1, 0, nullptr), WAIT_FAILED) << "no handle at all";
    // Handles after the first null are ignored, so waiting for all (first argument 1) covers only
    // set.
    EXPECT_EQ(WaitForMultiple(1, 0, set.Handle(), nullptr, unset.Handle()), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultiple(1, 0, set.Handle(), unset.Handle(), nullptr), static_cast<DWORD>(WAIT_TIMEOUT));
    // With 0, any handle satisfies the wait, and the result is the index of the signalled one, 1.
    EXPECT_EQ(WaitForMultiple(0, 0, unset.Handle(), set.Handle(), nullptr), WAIT_OBJECT_0 + 1);
}

// --- scoped holders of mutexes ------------------------------------------------------

TEST(LockOverMutex, ReleasesTheMutexItWasHandedAndDropsAFailureWhenDestroyed)
{
    Mutex mutex;
    mutex.Create(TestName(L"Handed"));
    ASSERT_EQ(mutex.Wait(INFINITE), WAIT_OBJECT_0);
    {
        // The mutex is already owned when the holder is made; leaving the scope releases it, and
        // another thread can then take it.
        Lock<Mutex> held(mutex);
        EXPECT_EQ(OnOtherThread([&] { return mutex.Wait(0); }), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    EXPECT_EQ(OnOtherThread([&] { return TakeAndGiveBack(mutex); }), 0u);

    // Not owned by this thread: Release raises, the destructor must not.
    Lock<Mutex> handed(mutex);
    // This thread no longer owns the mutex, so the holder's Release raises and still marks itself
    // as not holding.
    EXPECT_THROW(handed.Release(), std::wstring);
    EXPECT_FALSE(handed.Holds());
    // Destroying a holder whose release fails must not let the failure escape.
    EXPECT_NO_THROW({ Lock<Mutex> notOwned(mutex); });
}

}  // namespace
