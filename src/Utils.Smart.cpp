#include "Utils.Smart.h"

#include <string>

#include "Utils.Error.h"

namespace Utils::Smart {

namespace {

constexpr char kSource[] = "Utils.Smart";

// Signature texts of the raising operations, as the failure texts name them.
constexpr char kReleaseSignature[] = "void __cdecl Utils::Smart::Base::Release(void)";
constexpr char kEqualsSignature[] = "bool __cdecl Utils::Smart::Base::Equals(class Utils::Smart::Base *)";
constexpr char kLessSignature[] = "bool __cdecl Utils::Smart::Base::Less(class Utils::Smart::Base *)";

// The refusal of a comparison that a derived class has to define itself.
std::wstring UndefinedComparisonText(const wchar_t* condition, const wchar_t* method)
{
    return std::wstring(L"Метод позволяет сравнивать объекты по условию \"") + condition +
           L"\" внутри класса умного указателя.\r\n"
           L"Для использования этого метода необходимо определить его в своём коде.\r\n"
           L"Основной метод \"Utils::Smart::Base::" +
           method +
           L"()\".\r\n"
           L"Тщательно проверьте этот метод, если он нужен.";
}

// Zero before any static object is made, so the holders built at load find it.
constinit Utils::Sync::CriticalSection* volatile globalLock = nullptr;

}  // namespace

Utils::Sync::CriticalSection* GlobalLock()
{
    if (Utils::Sync::CriticalSection* existing = globalLock)
        return existing;
    auto* made = new Utils::Sync::CriticalSection();
    // Only one lock may ever serve the process: a thread that loses the race
    // to install its section uses the winner's.
    void* winner = InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&globalLock), made, nullptr);
    if (winner) {
        delete made;
        return static_cast<Utils::Sync::CriticalSection*>(winner);
    }
    return made;
}

void DeleteGlobalLock() noexcept
{
    delete static_cast<Utils::Sync::CriticalSection*>(
        InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&globalLock), nullptr));
}

bool Base::Equals(Base*)
{
    throw Utils::Error::ExceptionTextW(UTILS_PLACE(kEqualsSignature, kSource),
                                       UndefinedComparisonText(L"равно", L"Equals"), false);
}

bool Base::Less(Base*)
{
    throw Utils::Error::ExceptionTextW(UTILS_PLACE(kLessSignature, kSource),
                                       UndefinedComparisonText(L"меньше", L"Less"), false);
}

void Base::AddReference()
{
    Utils::Sync::Lock<Utils::Sync::CriticalSection> lock(*GlobalLock());
    ++referenceCount_;
}

void Base::Release()
{
    bool reachedZero = false;
    {
        Utils::Sync::Lock<Utils::Sync::CriticalSection> lock(*GlobalLock());
        --referenceCount_;
        reachedZero = referenceCount_ == 0;
        if (referenceCount_ < 0)
            throw Utils::Error::ExceptionTextW(UTILS_PLACE(kReleaseSignature, kSource),
                                               L"Отрицательное значение счётчика указателей.", false);
    }
    // Outside the lock: the destructor may release other counted objects.
    if (reachedZero)
        delete this;
}

}  // namespace Utils::Smart
