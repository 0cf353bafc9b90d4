#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "FailureText.h"
#include "Utils.Handle.h"
#include "Utils.Smart.h"

namespace {

using TestSupport::CaughtFailure;
using TestSupport::ExpectedFailure;
using Utils::Smart::Base;
using Utils::Smart::GlobalLock;
using Utils::Smart::Pointer;
using Guard = Utils::Sync::Lock<Utils::Sync::CriticalSection>;

constexpr char kSource[] = "Utils.Smart";

// A first base ahead of the counted part, so that part is not at offset 0.
struct Payload {
    virtual ~Payload() = default;
    int value = 7;
};

// Counts its own deletions.
class Probe : public Payload, public virtual Base {
public:
    explicit Probe(int& deletions) : deletions_(deletions) {}
    ~Probe() override { ++deletions_; }

private:
    int& deletions_;
};

// Runs work on count threads at once and waits for all of them.
void OnThreads(int count, const std::function<void()>& work)
{
    std::vector<Utils::Handle::Kernel> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back(CreateThread(
            nullptr, 0,
            [](void* job) -> DWORD {
                (*static_cast<const std::function<void()>*>(job))();
                return 0;
            },
            const_cast<std::function<void()>*>(&work), 0, nullptr));
    for (const auto& thread : threads)
        EXPECT_EQ(WaitForSingleObject(thread.Get(), 30000), WAIT_OBJECT_0);
}

// Whether another thread can take the global lock now.
bool GlobalLockIsFree()
{
    bool entered = false;
    OnThreads(1, [&] {
        Guard lock(*GlobalLock());
        entered = true;
    });
    return entered;
}

// --- pointers and counts --------------------------------------------------------

TEST(SmartPointer, EveryHolderAccountsForOneUnitAndTheLastDeletes)
{
    int deletions = 0;
    auto* object = new Probe(deletions);
    EXPECT_EQ(object->ReferenceCount(), 0);
    EXPECT_EQ(object->WeakId(), -1);
    {
        Pointer<Probe> first(object);
        EXPECT_EQ(object->ReferenceCount(), 1);
        EXPECT_EQ(first->value, 7);

        Pointer<Probe> copy(first);
        Pointer<Probe> assigned;
        assigned = copy;
        EXPECT_EQ(object->ReferenceCount(), 3);

        Pointer<Probe> moved(std::move(copy));
        EXPECT_FALSE(copy);
        Pointer<Probe> moveAssigned;
        moveAssigned = std::move(assigned);
        EXPECT_FALSE(assigned);
        EXPECT_EQ(object->ReferenceCount(), 3) << "moves hand a unit over";

        first = object;
        first = first;
        moved = moved.Get();
        EXPECT_EQ(object->ReferenceCount(), 3) << "assigning the held object keeps its count";
        EXPECT_EQ(deletions, 0);

        moved = nullptr;
        moveAssigned = nullptr;
        EXPECT_FALSE(moved);
        EXPECT_EQ(object->ReferenceCount(), 1);
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(SmartPointer, EmptyPointersCountNothing)
{
    int deletions = 0;
    Pointer<Probe> empty;
    Pointer<Probe> fromNull(static_cast<Probe*>(nullptr));
    Pointer<Probe> copy(empty);
    EXPECT_FALSE(empty);
    EXPECT_FALSE(fromNull);
    EXPECT_FALSE(copy);

    Pointer<Probe> holder(new Probe(deletions));
    holder = empty;
    EXPECT_FALSE(holder);
    EXPECT_EQ(deletions, 1) << "assigning an empty pointer releases the old object";
}

TEST(SmartPointer, CountsStayExactUnderConcurrentCopies)
{
    int deletions = 0;
    Pointer<Probe> shared(new Probe(deletions));
    OnThreads(8, [&] {
        for (int i = 0; i < 5000; ++i) {
            Pointer<Probe> copy(shared);
            Pointer<Probe> other;
            other = copy;
        }
    });
    EXPECT_EQ(shared->ReferenceCount(), 1);
    EXPECT_EQ(deletions, 0);
    shared = nullptr;
    EXPECT_EQ(deletions, 1);
}

// A Probe whose memory outlives its deletion, so that a pointer that counts
// it again after it was deleted shows up as a fault of the test, not as heap
// damage.
class KeptProbe : public Probe {
public:
    using Probe::Probe;
    // One object at a time.
    static void* operator new(size_t) { return Storage; }
    static void operator delete(void*) noexcept {}

private:
    alignas(std::max_align_t) static inline unsigned char Storage[128];
};
static_assert(sizeof(KeptProbe) <= 128);

// A copy assignment reads its source under the lock: while the lock is taken,
// another thread drops the source's last unit, and the assignment that was
// waiting then finds the source empty instead of counting a deleted object.
TEST(SmartPointer, ACopyAssignmentReadsItsSourceUnderTheLock)
{
    int deletions = 0;
    Pointer<Probe> source(new KeptProbe(deletions));
    // Left alone when the assignment took the deleted object: releasing it
    // would delete that object a second time.
    auto* target = new Pointer<Probe>();
    Utils::Handle::Kernel started(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread assigner;
    {
        Guard lock(*GlobalLock());
        assigner = std::thread([&] {
            SetEvent(started.Get());
            *target = source;
        });
        EXPECT_EQ(WaitForSingleObject(started.Get(), 5000), WAIT_OBJECT_0);
        Sleep(200);  // the assignment is now waiting for the lock
        source = nullptr;
        EXPECT_EQ(deletions, 1);
    }
    assigner.join();
    EXPECT_FALSE(*target) << "the assignment counted an object that was deleted meanwhile";
    if (!*target)
        delete target;
    EXPECT_EQ(deletions, 1);
}

TEST(CountedObject, ReleaseBelowZeroRaisesAndLeavesTheLockFree)
{
    int deletions = 0;
    Probe object(deletions);
    const std::wstring failure = CaughtFailure([&] { object.Release(); });
    EXPECT_EQ(failure, ExpectedFailure(failure, "void __cdecl Utils::Smart::Base::Release(void)", kSource,
                                       L"Отрицательное значение счётчика указателей."));
    EXPECT_EQ(object.ReferenceCount(), -1);
    EXPECT_EQ(deletions, 0);
    EXPECT_TRUE(GlobalLockIsFree());
}

struct ComparisonCase {
    const char* name;
    bool (Base::*compare)(Base*);
    const char* signature;
    std::wstring message;
};

void PrintTo(const ComparisonCase& comparison, std::ostream* out)
{
    *out << comparison.name;
}

class Comparison : public testing::TestWithParam<ComparisonCase> {};

TEST_P(Comparison, AlwaysRaises)
{
    int deletions = 0;
    Probe object(deletions);
    Base& base = object;
    const std::wstring failure = CaughtFailure([&] { (base.*GetParam().compare)(&base); });
    EXPECT_EQ(failure, ExpectedFailure(failure, GetParam().signature, kSource, GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    BaseMethods, Comparison,
    testing::Values(
        ComparisonCase{"Equals", &Base::Equals, "bool __cdecl Utils::Smart::Base::Equals(class Utils::Smart::Base *)",
                       L"Метод позволяет сравнивать объекты по условию \"равно\" внутри класса умного указателя.\r\n"
                       L"Для использования этого метода необходимо определить его в своём коде.\r\n"
                       L"Основной метод \"Utils::Smart::Base::Equals()\".\r\n"
                       L"Тщательно проверьте этот метод, если он нужен."},
        ComparisonCase{"Less", &Base::Less, "bool __cdecl Utils::Smart::Base::Less(class Utils::Smart::Base *)",
                       L"Метод позволяет сравнивать объекты по условию \"меньше\" внутри класса умного указателя.\r\n"
                       L"Для использования этого метода необходимо определить его в своём коде.\r\n"
                       L"Основной метод \"Utils::Smart::Base::Less()\".\r\n"
                       L"Тщательно проверьте этот метод, если он нужен."}),
    [](const testing::TestParamInfo<ComparisonCase>& info) { return info.param.name; });

// --- singletons -------------------------------------------------------------------

// A singleton whose constructions and deletions are counted; it can be told to fail.
class Single : public virtual Base {
public:
    static inline int constructions = 0;
    static inline int deletions = 0;
    static inline bool failNext = false;

    Single()
    {
        Sleep(20);  // widens the window in which two first calls could both construct
        if (std::exchange(failNext, false))
            throw std::wstring(L"constructor failed");
        ++constructions;
    }
    ~Single() override { ++deletions; }
};

class Singleton : public testing::Test {
protected:
    void SetUp() override
    {
        Single::constructions = 0;
        Single::deletions = 0;
        Single::failNext = false;
    }
};

TEST_F(Singleton, IsMadeOnceSharedAndDeletedAfterTheHolder)
{
    Pointer<Single> holder;
    {
        Pointer<Single> first = Utils::Smart::GetOrCreate(holder);
        EXPECT_EQ(first->ReferenceCount(), 2) << "holder and result";
        Pointer<Single> second = Utils::Smart::GetOrCreate(holder);
        EXPECT_EQ(second.Get(), first.Get());
        EXPECT_EQ(first->ReferenceCount(), 3);
    }
    EXPECT_EQ(holder->ReferenceCount(), 1);
    EXPECT_EQ(Single::constructions, 1);
    EXPECT_EQ(Single::deletions, 0);
    holder = nullptr;
    EXPECT_EQ(Single::deletions, 1);
}

TEST_F(Singleton, AFailingConstructorLeavesTheHolderEmptyAndTheNextCallRetries)
{
    Pointer<Single> holder;
    Single::failNext = true;
    EXPECT_THROW(Utils::Smart::GetOrCreate(holder), std::wstring);
    EXPECT_FALSE(holder);
    EXPECT_TRUE(GlobalLockIsFree());

    EXPECT_TRUE(Utils::Smart::GetOrCreate(holder));
    EXPECT_EQ(Single::constructions, 1);
}

TEST_F(Singleton, FirstCallsFromManyThreadsGetOneObject)
{
    Pointer<Single> holder;
    Utils::Sync::CriticalSection resultsLock;
    std::vector<Single*> seen;
    OnThreads(8, [&] {
        Pointer<Single> mine = Utils::Smart::GetOrCreate(holder);
        Guard lock(resultsLock);
        seen.push_back(mine.Get());
    });
    EXPECT_EQ(Single::constructions, 1);
    ASSERT_EQ(seen.size(), 8u);
    for (Single* object : seen)
        EXPECT_EQ(object, holder.Get());
    EXPECT_EQ(holder->ReferenceCount(), 1);
}

// --- the global lock around detach -------------------------------------------------

TEST(GlobalLock, IsOneLockUntilDeletedThenMadeAgainByTheNextUse)
{
    EXPECT_EQ(GlobalLock(), GlobalLock());
    int deletions = 0;
    auto holder = std::make_unique<Pointer<Probe>>(new Probe(deletions));

    Utils::Smart::DeleteGlobalLock();
    holder.reset();  // a holder destroyed after the detach step
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(GlobalLock(), GlobalLock());
    EXPECT_TRUE(GlobalLockIsFree());
}

// Signals a named event when deleted, so the parent sees that it was.
class Notifier : public virtual Base {
public:
    explicit Notifier(const std::wstring& eventName) : eventName_(eventName) {}
    ~Notifier() override
    {
        const Utils::Handle::Kernel event(OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName_.c_str()));
        SetEvent(event.Get());
    }

private:
    std::wstring eventName_;
};

// The library's unload order: the detach step deletes the lock, then the
// static holders are destroyed.
TEST_CHILD(StaticHolderAfterDetach)
{
    static Pointer<Notifier> holder;
    holder = new Notifier(arguments.at(0));
    Utils::Smart::DeleteGlobalLock();
    return 0;
}

TEST(GlobalLock, AStaticHolderDestroyedAfterTheDetachStepStillReleasesItsObject)
{
    const std::wstring name = L"Varrowin.Tests.GlobalLock.StaticHolderAfterDetach";
    const Utils::Handle::Kernel deleted(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
    ASSERT_TRUE(deleted);
    EXPECT_EQ(TestSupport::RunChild(L"StaticHolderAfterDetach", {name}), 0);
    EXPECT_EQ(WaitForSingleObject(deleted.Get(), 0), WAIT_OBJECT_0);
}

}  // namespace
